#include "app/Startup.h"

#include "core/AppEvent.h"
#include "core/AppResources.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "core/IniFile.h"
#include "app/MainWindow.h"
#include "document/DocumentFile.h"
#include "core/UiPrompt.h"
#include "core/Wait.h"
#include "smartcardui/PrintChipLink.h"
#include "users/QLoginDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace Startup {

const char *const OrganisationName = "Halvex";
const char *const OrganisationDomain = "halvex.com";
const char *const ApplicationName = "TOMBRA";
const char *const ApplicationVersion = "1.4.0.26";

namespace {
// How often the exit box about settings that cannot be written tries them
// again while it waits for the operator (ms).
constexpr int ExitRetryMs = 500;
} // namespace

void useRasterDrawingOnly()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void treatFileSizeLimitAsWriteFailure()
{
    // Ignored dispositions are inherited by threads made later and by
    // programs started from this one.
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {
void dropProgramFolderFromPluginPath()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString real = QFileInfo(folder).canonicalFilePath();
    QStringList paths = QCoreApplication::libraryPaths();
    const int before = paths.size();
    paths.removeAll(folder);
    if (!real.isEmpty())
        paths.removeAll(real);
    if (paths.size() != before)
        QCoreApplication::setLibraryPaths(paths);
}
} // namespace

void keepProgramFolderOffPluginPath()
{
    // Run inside the application object's constructor, once its paths are
    // known and before it makes its style (the first plugin of a kind the
    // program folder holds a folder of).
    qAddPreRoutine(dropProgramFolderFromPluginPath);
}

void initServices(const QString &programDir)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.png.warning=false"));

    AppEvent::instance();
    AppSettings::instance();
    AppUnit::instance();
    AppTranslation::instance();

    AppSettings::instance()->appDirPath = programDir;

    loadStyleSheet();
    initIconPaths(programDir);

    QApplication::setFont(QFont(AppSettings::uiFontFamily(), 9));

    QCoreApplication::setOrganizationName(QString::fromLatin1(OrganisationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(OrganisationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(ApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ApplicationVersion));

    installPrintChipLink();
    watchSettingsWrites();
}

namespace {
// What to do about a settings file with a value the reader will not take,
// found at start or while the program runs: mend that one line. The rest of
// the file holds the account's other settings, whether a login is required
// among them, so nothing here advises a step that would lose them.
QString unreadableValueAdvice(const IniFile::BadValue &bad, bool starting)
{
    QString holds;
    switch (bad.kind) {
    case IniFile::BadValue::DateTime:
        holds = tr_("a date and time in Qt's stored form (@DateTime(...)), which this program never keeps");
        break;
    case IniFile::BadValue::KindNotKept:
        holds = tr_("a value in Qt's stored form (@Variant(...)) of a kind this program does not keep");
        break;
    case IniFile::BadValue::DeclaresMore:
        holds = tr_("a value in Qt's stored form (@Variant(...)) that declares more than it holds");
        break;
    }
    const QString takes = IniFile::normalizedKey(bad.key).compare(QLatin1String("Application/UseLogin"),
                                                                  Qt::CaseInsensitive) == 0
                              ? tr_("true (a login is required) or false")
                              : tr_("a plain value (a text, a number, true or false), or a colour, a size, or a list "
                                    "of texts or plain values as this program writes them");
    const QString key = bad.key.size() > 80 ? bad.key.left(80) + QStringLiteral("...") : bad.key;
    const QString mend = tr_("Line %1 holds for %2 %3; there the program takes %4.")
                             .arg(QString::number(bad.line), key, holds, takes)
                         + QLatin1Char(' ')
                         + tr_("Mend that line, and keep the rest of the file as it is: it holds the account's "
                               "other settings, whether a login is required among them.");
    if (starting)
        return tr_("Whether a login is required cannot be told, so the program does not start.") + QLatin1Char(' ')
               + mend + QLatin1Char(' ') + tr_("Then start the program again.");
    return mend + QLatin1Char(' ')
           + tr_("Until then nothing is read from the file or written to it; changes of settings are kept while the "
                 "program runs, and written once the line is mended.");
}
} // namespace

QString settingsProblemText(const AppSettings::StoreState &state)
{
    const QString reason = AppTranslation::translate(state.problem);
    // A file refused for a value in it, at start or since: which value,
    // where, and what it holds.
    IniFile::BadValue bad;
    IniFile::Values values;
    if ((state.unread || state.fileRefused)
        && IniFile::read(state.file, IniFile::OwnFileOnly, &values, nullptr, nullptr, nullptr, &bad)
               == IniFile::Unreadable
        && !bad.key.isEmpty())
        return QStringLiteral("%1 %2:\n%3.\n%4")
            .arg(tr_("Settings cannot be read from the file"), state.file, reason,
                 unreadableValueAdvice(bad, state.unread));
    if (state.unread)
        return QStringLiteral("%1 %2:\n%3.\n%4")
            .arg(tr_("Settings cannot be read from the file"), state.file, reason,
                 tr_("Whether a login is required cannot be told, so the program does not start. Make the file a "
                     "regular file of this account, or remove it, and start the program again."));
    if (state.fileRefused)
        return QStringLiteral("%1 %2:\n%3.\n%4")
            .arg(tr_("Settings cannot be read from the file"), state.file, reason,
                 tr_("Nothing is read from it or written to it. Changes of settings are kept while the program "
                     "runs, and written once the file is a regular file of this account again or is removed."));
    if (state.writeFailed)
        return QStringLiteral("%1 %2:\n%3.\n%4")
            .arg(tr_("Settings cannot be written to the file"), state.file, reason,
                 tr_("Changes of settings are kept while the program runs, and written with the next change, "
                     "when the program ends or at its next start, once the file can be written again."));
    QString text = QStringLiteral("%1 %2:\n%3.\n").arg(tr_("Settings cannot be kept in the folder"), state.folder, reason);
    if (state.refused)
        text += tr_("Nothing is written there and no login is possible.") + QLatin1Char(' ');
    return text + tr_("Changes of settings are lost when the program ends.");
}

void watchSettingsWrites()
{
    AppSettings::setWriteProblemHandler([](const AppSettings::StoreState &state) {
        UiPrompt::warning(nullptr, tr_("Settings"), settingsProblemText(state));
    });
}

namespace {
// The pair of sockets that carries a termination signal from the handler to
// the event loop. The signal itself is kept by the waits (Wait::askToEnd):
// a wait under way ends at once, without the event loop.
int s_signalSockets[2] = {-1, -1};

void onTerminationSignal(int signal)
{
    const int saved = errno;
    Wait::askToEnd(signal);
    const char number = char(signal);
    if (::write(s_signalSockets[1], &number, 1) < 0) {
        // The event loop has the signal already.
    }
    errno = saved;
}
} // namespace

void endInOrderOnTerminationSignals()
{
    if (s_signalSockets[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_signalSockets) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalSockets[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char number = 0;
        while (::read(s_signalSockets[0], &number, 1) == 1) {
            Wait::askToEnd(number);
            // Every event loop running now ends, a box's or a dialog's too,
            // and none started later runs until the program ends; a later
            // signal ends them again.
            QCoreApplication::exit(endingCode());
        }
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

int endingCode()
{
    return Wait::ending() ? 128 + Wait::endingSignal() : 0;
}

int exec()
{
    // A signal that came while a start-up box was up ended that box's
    // loop: the program ends without starting its own.
    if (endingCode() != 0)
        return endingCode();
    const int code = QApplication::exec();
    return endingCode() != 0 ? endingCode() : code;
}

int run(QApplication &app, const QStringList &arguments)
{
    // A logout ends the program as closing it would, without questions,
    // from here on: a signal that comes while a start-up box is up ends the
    // start after that step.
    endInOrderOnTerminationSignals();
    const auto endInOrder = [] {
        writeSettingsAtExit(nullptr);
        return endingCode();
    };
    initServices(QCoreApplication::applicationDirPath());

    const QString language = languageCode();
    QTranslator formTranslator;
    if (loadFormTranslator(formTranslator, language))
        app.installTranslator(&formTranslator);
    loadTranslationTable(language);
    // Settings that could not be read may require a login: nothing starts
    // on them.
    const bool settingsRead = reportSettingsProblems();
    if (endingCode() != 0)
        return endInOrder();
    if (!settingsRead)
        return 1;
    // What saves killed midway left beside the documents goes, as the
    // settings' own leftovers went when they were read.
    DocumentFile::removeKilledSaves();

    // Without a login nobody is logged in and nothing is denied.
    Session session;
    const bool loggedIn = login(&session);
    if (endingCode() != 0)
        return endInOrder();
    if (!loggedIn)
        return 0;

    app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.ico")));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const QString document = commandLineDocument(arguments);
    if (endingCode() != 0)
        return endInOrder();

    int result = 0;
    {
        const std::unique_ptr<MainWindow> window = openMainWindow(document, session);
        result = exec();
    }
    // Changes made since the window closed, or that ended it without the
    // window (the updater).
    writeSettingsAtExit(nullptr);
    return result;
}

bool writeSettingsAtExit(QMainWindow *window)
{
    static bool running = false;
    if (running)
        return false;
    // Ended by a signal: one bounded write, no question (nobody may be
    // there to answer); what is left waits for the next start.
    if (Wait::ending()) {
        AppSettings::writeWaiting();
        return true;
    }
    running = true;
    while (AppSettings::hasUnwrittenChanges()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (window)
            window->statusBar()->showMessage(tr_("Writing the settings..."));
        const bool written = AppSettings::writeWaiting();
        if (window)
            window->statusBar()->clearMessage();
        QApplication::restoreOverrideCursor();
        if (written)
            break;
        // Asked to end meanwhile (a logout): nothing is asked and nothing
        // discarded; one bounded write more, and what is left is kept for
        // the next start.
        if (Wait::ending()) {
            AppSettings::writeWaiting();
            break;
        }
        // Only what earlier runs kept for later is left: it stays kept for
        // the next start, and nothing of this run is lost, so nothing is
        // asked.
        if (!AppSettings::hasOwnUnwrittenChanges()) {
            AppSettings::leaveUnwritten();
            break;
        }
        const AppSettings::StoreState state = AppSettings::storeState();
        const QString text =
            QStringLiteral("%1 %2:\n%3.\n%4")
                .arg(tr_("Settings cannot be written to the file"), state.file,
                     AppTranslation::translate(state.problem),
                     tr_("Changes of settings made while the program ran are not in the file, and are lost when "
                         "it ends. Retry waits for the file and tries again; Discard ends the program without "
                         "them."));
        // While the box is up the changes are tried again now and then: once
        // they are written (the lock let go), the box has nothing left to
        // ask and goes, as if Retry had been pressed.
        QTimer again;
        again.setInterval(ExitRetryMs);
        QObject::connect(&again, &QTimer::timeout, [&again, text] {
            if (!AppSettings::writeNow() && AppSettings::hasOwnUnwrittenChanges())
                return;
            again.stop();
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                box && box->text() == text)
                box->done(QMessageBox::Retry);
        });
        again.start();
        const QMessageBox::StandardButton answer = UiPrompt::warning(
            window, tr_("Settings"), text, QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Retry);
        again.stop();
        // The box ended by a termination signal: nobody answered it.
        if (Wait::ending()) {
            AppSettings::writeWaiting();
            break;
        }
        // Judged again as it is answered: changes written behind the box
        // meanwhile are neither retried nor discarded.
        if (!AppSettings::hasOwnUnwrittenChanges())
            continue;
        if (answer != QMessageBox::Retry) {
            AppSettings::leaveUnwritten();
            break;
        }
    }
    running = false;
    return true;
}

bool reportSettingsProblems()
{
    const QString title = AppTranslation::translate(QStringLiteral("Settings"));
    const AppSettings::StoreState store = AppSettings::storeState();
    if (!store.problem.isEmpty())
        UiPrompt::warning(nullptr, title, settingsProblemText(store));
    if (store.unread)
        return false;
    for (const AppSettings::SetAside &aside : store.setAside)
        UiPrompt::warning(nullptr, title,
                          QStringLiteral("%1 %2:\n%3.\n%4 %5.")
                              .arg(tr_("Changes of settings kept for later cannot be taken from the file"),
                                   aside.file, AppTranslation::translate(aside.reason),
                                   tr_("None of them is taken. The file is kept as"), aside.keptAs));
    for (const char *name : {"DocumentKey", "PasswordKey"}) {
        quint64 key = 0;
        QString source;
        QString fileProblem;
        const QString setting = QString::fromLatin1(name);
        if (AppSettings::readSecurityKey(setting, &key, &source, &fileProblem) != AppSettings::KeyUnreadable)
            continue;
        // The file is the fault, or else the value in it.
        const QString why = fileProblem.isEmpty()
                                ? tr_("A key is 16 hexadecimal digits without 0x. Nothing is enciphered or "
                                      "deciphered with this key until it is corrected.")
                                : QStringLiteral("%1.\n%2").arg(AppTranslation::translate(fileProblem),
                                                                tr_("Nothing is enciphered or deciphered with this "
                                                                    "key until the file is corrected."));
        const QString text = QStringLiteral("%1 Security/%2 (%3):\n%4")
                                 .arg(tr_("The key setting cannot be read"), setting, source, why);
        UiPrompt::warning(nullptr, title, text);
    }
    return true;
}

QString languageCode()
{
    const QString code = AppSettings::value(QStringLiteral("Application"), QStringLiteral("Language"))
                             .toString();
    if (!code.isEmpty())
        return code;
    return QLocale::system().name();
}

void loadTranslationTable(const QString &code)
{
    AppTranslation::instance()->loadIfPresent(code);
}

bool loadFormTranslator(QTranslator &translator, const QString &code)
{
    return translator.load(QStringLiteral(":/translations/Tombra_") + code.toLower());
}

QString commandLineDocument(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return QString();
    const QString path = arguments.at(1);
    if (path.isEmpty())
        return QString();
    if (DocumentFile::hasDocumentSuffix(path))
        return path;
    const QString text = QStringLiteral("%1 %2:\n%3.")
                             .arg(AppTranslation::translate(QStringLiteral("Cannot read file")), path,
                                  DocumentFile::suffixReason());
    UiPrompt::warning(nullptr, AppTranslation::translate(QStringLiteral("Load File")), text);
    return QString();
}

bool login(Session *session)
{
    *session = Session();
    // Unknown settings never stand for "no login".
    if (AppSettings::storeState().unread)
        return false;
    if (!AppSettings::value(QStringLiteral("Application"), QStringLiteral("UseLogin"), false).toBool())
        return true;
    QLoginDialog dialog(nullptr);
    if (UiPrompt::exec(&dialog) != 1)
        return false;
    session->userName = dialog.userName();
    session->userId = dialog.userId();
    session->deniedMenuActions = dialog.deniedMenuActions(session->userName);
    session->deniedPropertyGroups = dialog.deniedPropertyGroups(session->userName);
    session->deniedDocks = dialog.deniedDocks(session->userName);
    session->deniedDialogItems = dialog.deniedDialogItems(session->userName);
    return true;
}

std::unique_ptr<MainWindow> openMainWindow(const QString &document, const Session &session)
{
    // A document named on the command line is opened as Open opens it: only
    // for an account whose group may open documents (the action's name is
    // the key of the permission table).
    const bool mayOpen = !session.deniedMenuActions.contains(QStringLiteral("OpenAct"));
    auto window = std::make_unique<MainWindow>(document.isEmpty() || !mayOpen ? nullptr : &document, nullptr);
    window->setGeometry(QGuiApplication::primaryScreen()->geometry());
    window->setLoggedInUser(session.userName, session.userId);
    window->applyPermissions(session.deniedMenuActions, session.deniedPropertyGroups, session.deniedDocks,
                             session.deniedDialogItems, false);
    window->retranslateUi(window.get());
    window->show();
    return window;
}

} // namespace Startup
