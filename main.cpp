#include "app/AppResources.h"
#include "app/AppTranslation.h"
#include "app/Startup.h"

#include <QApplication>
#include <QIcon>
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

    app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.ico")));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const QString document = Startup::commandLineDocument(app.arguments());
    Q_UNUSED(document);

    return 0;
}
