#include "core/AppResources.h"
#include "app/MainWindow.h"
#include "app/Startup.h"

#include <QApplication>
#include <QIcon>
#include <QTextCodec>
#include <QTranslator>

int main(int argc, char *argv[])
{
    Startup::treatFileSizeLimitAsWriteFailure();
    registerProgramResources();
    Startup::useRasterDrawingOnly();
    Startup::keepProgramFolderOffPluginPath();
    QApplication app(argc, argv);

    Startup::initServices(QCoreApplication::applicationDirPath());
    // A logout ends the program as closing it would, without questions.
    Startup::endInOrderOnTerminationSignals();

    const QString language = Startup::languageCode();
    QTranslator formTranslator;
    if (Startup::loadFormTranslator(formTranslator, language))
        app.installTranslator(&formTranslator);
    Startup::loadTranslationTable(language);
    // Settings that could not be read may require a login: nothing starts
    // on them.
    if (!Startup::reportSettingsProblems())
        return 1;

    // Without a login nobody is logged in and nothing is denied.
    Startup::Session session;
    if (!Startup::login(&session))
        return 0;

    app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.ico")));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const QString document = Startup::commandLineDocument(app.arguments());

    int result = 0;
    {
        const std::unique_ptr<MainWindow> window = Startup::openMainWindow(document, session);
        result = app.exec();
    }
    // Changes made since the window closed, or that ended it without the
    // window (the updater).
    Startup::writeSettingsAtExit(nullptr);
    return result;
}
