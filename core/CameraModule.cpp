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
    if (!loader) {
        loader = std::make_unique<QPluginLoader>(path);
        // Every symbol is bound while loading: a module that needs a
        // function this program lacks is refused here, not met on its
        // first call (where the process would end).
        loader->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    }
    auto *module = qobject_cast<CameraModule *>(loader->instance());
    if (module)
        return module;
    qDebug().noquote() << "Camera module not loaded:"
                       << (loader->isLoaded() ? QStringLiteral("it was built for another program version")
                                              : loader->errorString());
    // Nothing of a refused module stays: the next call loads the file
    // afresh, so a module put back is found without a restart.
    loader->unload();
    loaders.erase(path);
    return nullptr;
}
