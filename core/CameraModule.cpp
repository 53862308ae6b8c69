#include "core/CameraModule.h"

#include "core/AppSettings.h"

#include <QDebug>
#include <QHash>
#include <QPluginLoader>

QString CameraModule::filePath()
{
    return AppSettings::programDir() + QStringLiteral("/tombra-camera.so");
}

CameraModule *CameraModule::instance()
{
    // One loader for each path: a loaded module stays loaded.
    static QHash<QString, QPluginLoader *> loaders;
    const QString path = filePath();
    QPluginLoader *&loader = loaders[path];
    if (!loader)
        loader = new QPluginLoader(path);
    auto *module = qobject_cast<CameraModule *>(loader->instance());
    if (!module)
        qDebug().noquote() << "Camera module not loaded:" << loader->errorString();
    return module;
}
