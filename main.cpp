/*
 * Applies process-wide startup settings before QApplication exists, then returns Startup::run's
 * result as the exit code.
 */
#include "core/AppResources.h"
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Startup::treatFileSizeLimitAsWriteFailure();
    registerProgramResources();
    Startup::useRasterDrawingOnly();
    Startup::keepProgramFolderOffPluginPath();
    QApplication app(argc, argv);
    return Startup::run(app, app.arguments());
}
