#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

// The start-up steps of the program that stand on the application services.
namespace Startup {

extern const char *const OrganisationName;
extern const char *const OrganisationDomain;
extern const char *const ApplicationName;
extern const char *const ApplicationVersion;

// Logging rules, the four services, the program folder, style sheet, icon
// paths, the UI font at 9 points and the application's identity.
void initServices(const QString &programDir);

// Application/Language, else the system locale's name.
QString languageCode();

// Loads ":/translations/Tombra_<code>.qm" (the code in lower case, as the
// catalogues are named) with Qt's usual fall-back to shorter names.
bool loadFormTranslator(QTranslator &translator, const QString &code);

// The document named on the command line (first argument only), or empty.
// A path whose suffix is not exactly "tmb" is refused with a warning box.
QString commandLineDocument(const QStringList &arguments);

} // namespace Startup
