#include "app/AppResources.h"
#include "app/AppTranslation.h"
#include "app/MainWindow.h"
#include "app/Startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTextCodec>
#include <QTranslator>

int main(int argc, char *argv[])
{
    registerProgramResources();
    QApplication app(argc, argv);

    Startup::initServices(QCoreApplication::applicationDirPath());

    const QString language = Startup::languageCode();
    QTranslator formTranslator;
    if (Startup::loadFormTranslator(formTranslator, language))
        app.installTranslator(&formTranslator);
    AppTranslation::instance()->load(language);

    // Without a login the four denied lists stay empty.
    const QString userName;
    const QStringList deniedMenuActions;
    const QStringList deniedPropertyGroups;
    const QStringList deniedDocks;
    const QStringList deniedDialogItems;

    app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.ico")));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const QString document = Startup::commandLineDocument(app.arguments());

    int result = 0;
    {
        MainWindow window(document.isEmpty() ? nullptr : &document, nullptr);
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.setLoggedInUser(userName);
        window.applyPermissions(deniedMenuActions, deniedPropertyGroups, deniedDocks, deniedDialogItems,
                                false);
        window.retranslateUi(&window);
        window.show();
        result = app.exec();
    }
    return result;
}
