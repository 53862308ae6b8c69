#include "core/CameraModule.h"

#include "core/AppSettings.h"

#include <QDebug>
#include <QPluginLoader>

#include <map>
#include <memory>

QString CameraModule::filePath()
{
    return AppSettings::programDir() + QStringLiteral("/tombra-camera.so");
}

CameraModule *CameraModule::instance()
{
    // One loader for each path: a loaded module stays loaded.
    static std::map<QString, std::unique_ptr<QPluginLoader>> loaders;
    const QString path = filePath();
    std::unique_ptr<QPluginLoader> &loader = loaders[path];
    if (!loader)
        loader = std::make_unique<QPluginLoader>(path);
    auto *module = qobject_cast<CameraModule *>(loader->instance());
    if (!module)
        qDebug().noquote() << "Camera module not loaded:" << loader->errorString();
    return module;
}
