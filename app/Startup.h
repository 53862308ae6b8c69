#pragma once

#include "core/AppSettings.h"

#include <QString>
#include <QStringList>

#include <memory>

class MainWindow;
class QApplication;
class QMainWindow;
class QTranslator;

// The start-up steps of the program that stand on the application services.
namespace Startup {

// Before the application object: the program paints with the raster engine
// alone, so no OpenGL integration is loaded with the first window (on X11
// that would map GLX with a software rasteriser for nothing). A choice made
// in the environment (QT_XCB_GL_INTEGRATION) is left as it stands.
void useRasterDrawingOnly();

// Before the application object: the toolkit looks for its plugins in the
// program folder too (in a subfolder for each kind, such as "styles"), and
// the program folder holds the program's data (its "styles" folder holds
// the style sheet). From the moment the application object has its paths,
// the program folder is no longer on the plugin path, so that no folder of
// program data is opened as a plugin folder (a FIFO there would hold the
// start). The toolkit's own plugin folders stay.
void keepProgramFolderOffPluginPath();

// First thing at start: a write that meets the process's file size limit
// ("ulimit -f") fails as any write that cannot be done (EFBIG), and the
// program tells it and keeps the old file, instead of being ended by the
// signal the system sends then (SIGXFSZ) with unsaved documents lost.
void treatFileSizeLimitAsWriteFailure();

extern const char *const OrganisationName;
extern const char *const OrganisationDomain;
extern const char *const ApplicationName;
extern const char *const ApplicationVersion;

// Logging rules, the four services, the program folder, style sheet, icon
// paths, the UI font at 9 points, the application's identity and the link of
// the print run to the card reader.
void initServices(const QString &programDir);

// The warning for a settings store with a problem, in the current language:
// for settings that were not read at start, the file, why and what to fix;
// for a settings file that is no longer a regular file of the user's, or a
// write that failed while the program runs, the file, why, and that changes
// are kept and written once the file can take them; else the folder, the
// reason and that changes are lost.
QString settingsProblemText(const AppSettings::StoreState &state);

// From now on the operator is told when a write of the settings fails after
// one that succeeded (a disk filled up since, a file put in the settings
// file's place).
void watchSettingsWrites();

// Warns, once at start and in the current language, of settings that cannot
// be kept (naming the settings folder and the reason) and of each key
// setting that is present but cannot be read (naming the setting, where it
// is, and the form a key needs), and of each pending file of an ended
// program that could not be taken (the file, why, and where it is kept
// now). Settings that could not be read at all
// leave unknown whether a login is required: then the one warning says why
// and what to fix, and the result is false: the program must not start.
bool reportSettingsProblems();

// From now on SIGTERM and SIGHUP (a logout, a service manager) end the
// program in order: its event loops end (exit code 128 + the signal), and
// main's steps after the event loop run: the window goes and
// writeSettingsAtExit() writes the settings, waiting a few seconds for the
// lock and asking nothing; what still cannot be written is kept for the
// next start (see AppSettings). Each signal ends the event loops running
// when it comes (a box's, a dialog's): a second one is never ignored. A
// signal that comes during start-up (a box of a start-up step up) ends the
// start after that step (see run). Needs the application object.
void endInOrderOnTerminationSignals();

// 128 + the termination signal that ends the program, or 0 while none came.
int endingCode();

// The program's event loop: endingCode() at once when a termination signal
// came before it; else it runs, and gives endingCode() when a signal ended
// it, else the loop's own exit code.
int exec();

// The program from the application object on: the services, the language,
// the settings check, the login, the document named on the command line
// (the first of the arguments after the program), the main window and its
// event loop, and the settings written at exit.
// A termination signal at any step ends it in order: what is left of the
// start is not done, the settings are written, and the result is
// endingCode(). Else the program's exit code.
int run(QApplication &app, const QStringList &arguments);

// At exit (the main window closing once every document has closed, and
// again when the event loop has ended): changes of settings not in the file
// yet are written, waiting for another program's lock a few seconds while
// the window keeps painting (a wait cursor and, with a window, a line in
// its status bar show that it waits). What still cannot be written is told
// with the reason: Retry waits and tries again, Discard ends without the
// changes made while the program ran (what earlier runs kept for later and
// the start took in stays kept for the next start; when only such changes
// are left, nothing is asked). A termination signal meanwhile (during the
// wait or the box) discards nothing: one write more, waiting for the lock
// a moment, and what is left is kept for the next start. False only when called again while
// it waits (a second close): the caller does not end then.
bool writeSettingsAtExit(QMainWindow *window);

// Application/Language, else the system locale's name.
QString languageCode();

// Loads the translation table of the start-up language; a code without a
// table (the locale "C", a language the program has no table for) leaves the
// texts in English without a word in the log.
void loadTranslationTable(const QString &code);

// Loads ":/translations/Tombra_<code>.qm" (the code in lower case, as the
// catalogues are named) with Qt's usual fall-back to shorter names.
bool loadFormTranslator(QTranslator &translator, const QString &code);

// The document named on the command line (first argument only), or empty.
// A path whose suffix is not exactly "tmb" is refused with a warning box.
QString commandLineDocument(const QStringList &arguments);

// Who is logged in for this run and what the user's group may not use; all
// empty without a login.
struct Session
{
    QString userName;
    qint64 userId = -1;
    QStringList deniedMenuActions;
    QStringList deniedPropertyGroups;
    QStringList deniedDocks;
    QStringList deniedDialogItems;
};

// With Application/UseLogin on, runs the login dialog and fills the session
// from it. False when the login was cancelled, or when the settings could
// not be read: the program then ends without a main window. Without the
// setting the session stays empty.
bool login(Session *session);

// The main window over the primary screen, with the session's permissions
// applied, its texts in the current language, shown. The document path (may
// be empty) has passed the command-line rule.
std::unique_ptr<MainWindow> openMainWindow(const QString &document, const Session &session);

} // namespace Startup
