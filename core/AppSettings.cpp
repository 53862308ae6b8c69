#include "core/AppSettings.h"

#include "core/FileLock.h"
#include "core/IniFile.h"
#include "core/PrivateFolder.h"
#include "core/SafeFile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
QMutex s_createMutex;
AppSettings *s_instance = nullptr;
// The values, in memory only: the toolkit never reads or writes the file.
QSettings *s_settings = nullptr;
AppSettings::StoreState s_state;
// What the file held after our last reading or writing of it, by key.
IniFile::Values s_written;
// The last write failed (or the start foresaw that writes fail): a failure
// is told once until a write succeeds again.
bool s_writeFailing = false;
// The operator chose to leave the changes unwritten (at exit), until the
// next change.
bool s_leftUnwritten = false;
int s_storeNumber = 0;
std::atomic<bool> s_syncPending{false};
AppSettings::ProblemHandler s_problemHandler;
QString s_uiFontFamily;
QString s_uiFontPath;
bool s_uiFontLoaded = false;

// A store of the toolkit that holds values in memory: named below a device
// file, where no file can ever be, and a new name each time, so that no
// values the toolkit keeps for an earlier name come back.
QSettings *makeMemoryStore()
{
    return new QSettings(QStringLiteral("/dev/null/Halvex/%1/TOMBRA.ini").arg(++s_storeNumber),
                         QSettings::IniFormat);
}

IniFile::Values valuesOf(const QSettings *store)
{
    IniFile::Values values;
    const QStringList keys = store->allKeys();
    for (const QString &key : keys)
        values.insert(key, store->value(key));
    return values;
}

// The file's values under the keys a store uses for them.
IniFile::Values storeKeys(const IniFile::Values &read)
{
    IniFile::Values values;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        const QString key = IniFile::normalizedKey(it.key());
        if (!key.isEmpty() && (key == it.key() || !values.contains(key)))
            values.insert(key, it.value());
    }
    return values;
}

// Equal values, whatever their type's own comparison says.
QByteArray streamed(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

bool sameValues(const IniFile::Values &a, const IniFile::Values &b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (streamed(it.value()) != streamed(b.value(it.key())))
            return false;
    }
    return true;
}

// Changes that could not be written to the file are kept in a file of
// their own beside it, ".TOMBRA.ini.pending.<process id>" in the private
// settings folder, as soon as a write fails or waits for another program's
// lock, and again with each change while it does: whatever ends the
// program then (a signal, a lost display, a crash), they are merged into
// the store at the next start and written with it. A write that succeeds,
// or the operator leaving the changes unwritten, removes the file.
const QString kPendingMark = QStringLiteral(".pending.");
const QString kPendingSet = QStringLiteral("Set/");
const QString kPendingRemoved = QStringLiteral("Removed/");
// What this process's pending file holds (empty: there is none).
QByteArray s_pendingKept;
// Pending files of ended runs merged at start; removed once written.
QStringList s_pendingMerged;

QString pendingPrefix(const QString &settingsFile)
{
    const QFileInfo file(settingsFile);
    return QStringLiteral(".") + file.fileName() + kPendingMark;
}

QString ownPendingFile(const QString &settingsFile)
{
    return QFileInfo(settingsFile).absolutePath() + QLatin1Char('/') + pendingPrefix(settingsFile)
           + QString::number(::getpid());
}

// The changes of now since written: each key set, with its value, and
// each key removed.
IniFile::Values changesSince(const IniFile::Values &written, const IniFile::Values &now)
{
    IniFile::Values changes;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!written.contains(it.key()) || streamed(written.value(it.key())) != streamed(it.value()))
            changes.insert(kPendingSet + it.key(), it.value());
    }
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        if (!now.contains(it.key()))
            changes.insert(kPendingRemoved + it.key(), true);
    }
    return changes;
}

// Whether the process of that id still runs (another program of the same
// user whose pending file is still its own).
bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid == ::getpid())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The settings folder private to the user, the folders above it made as
// usual.
PrivateFolder::Result makePrivate(const QString &dir)
{
    QDir().mkpath(QFileInfo(dir).absolutePath());
    return PrivateFolder::make(dir);
}

// Where Qt keeps the user-scope INI file of organisation "Halvex" and
// application "TOMBRA".
QString userSettingsFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::cleanPath(base + QStringLiteral("/Halvex/TOMBRA.ini"));
}

// Why the file (or, while it does not exist, its folder) cannot be written:
// the system's reason, a full disk, or a plain statement.
QString whyNotWritable(const QString &folder, const QString &file)
{
    const QString target = QFileInfo::exists(file) ? file : folder;
    // access() reports a read-only file system also to root.
    if (::access(QFile::encodeName(target).constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && disk.f_bavail == 0)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    return QStringLiteral("The settings file cannot be written");
}

void syncSoon();

// Makes the store, examining its folder and its file first. The file is
// read only when it is a regular file of the user's in a folder that only
// the user can change; a store kept in a refused folder writes nowhere,
// holding what could be read.
void openStore()
{
    AppSettings::StoreState state;
    state.file = userSettingsFile();
    state.folder = QFileInfo(state.file).absolutePath();
    const PrivateFolder::Result folder = makePrivate(state.folder);
    IniFile::Values values;
    QString unreadable;
    const IniFile::Result read = IniFile::read(state.file, IniFile::OwnFileOnly, &values, &unreadable);
    if (read != IniFile::Read && read != IniFile::Missing) {
        state.refused = true;
        state.unread = true;
        state.problem = unreadable;
    } else if (folder != PrivateFolder::Ready) {
        state.refused = true;
        state.problem = PrivateFolder::reason(folder);
    }
    const IniFile::Values written = storeKeys(values);
    QSettings *store = makeMemoryStore();
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        store->setValue(it.key(), it.value());
    // Changes an earlier run could not write, oldest first: the store holds
    // them as its own changes, written with the next write.
    QStringList merged;
    if (!state.refused) {
        const QFileInfoList pending =
            QDir(state.folder).entryInfoList({pendingPrefix(state.file) + QLatin1Char('*')},
                                             QDir::Files | QDir::Hidden | QDir::System, QDir::Time | QDir::Reversed);
        for (const QFileInfo &file : pending) {
            bool number = false;
            const qint64 pid = file.fileName().mid(pendingPrefix(state.file).size()).toLongLong(&number);
            IniFile::Values changes;
            if (!number || processRuns(pid)
                || IniFile::read(file.absoluteFilePath(), IniFile::OwnFileOnly, &changes) != IniFile::Read)
                continue;
            for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
                if (it.key().startsWith(kPendingSet))
                    store->setValue(it.key().mid(kPendingSet.size()), it.value());
                else if (it.key().startsWith(kPendingRemoved))
                    store->remove(it.key().mid(kPendingRemoved.size()));
            }
            merged << file.absoluteFilePath();
        }
    }
    if (!state.refused) {
        const QString target = read == IniFile::Read ? state.file : state.folder;
        if (::access(QFile::encodeName(target).constData(), W_OK) != 0)
            state.problem = QString::fromLocal8Bit(std::strerror(errno));
    }
    QMutexLocker lock(&AppSettings::accessMutex());
    delete s_settings;
    s_settings = store;
    s_state = state;
    s_written = written;
    s_writeFailing = !state.problem.isEmpty();
    s_leftUnwritten = false;
    s_pendingKept.clear();
    s_pendingMerged = merged;
    if (!merged.isEmpty())
        syncSoon();
}

// How long a write waits, in all, for another program's lock of the
// settings file (ms). The writes that follow changes on the GUI thread
// never wait: they try again this often (ms) until that time has passed,
// so the window keeps painting.
constexpr int kLockWaitMs = 3000;
constexpr int kLockRetryMs = 100;

// The lock that every program holds while it reads, merges and replaces
// the settings file, so that no program's write is lost under another's:
// "flock" on ".TOMBRA.ini.lock" beside the file, a hidden file of the
// program's own in the private settings folder (FileLock::LockFile). A lock
// that cannot be had, whatever the cause (something else in its place, a
// lock file this account may not open, a folder that takes no file, a file
// system without such locks), means the file is not written, since no
// other program's change would be safe from the write; the reason says
// which.
struct WriteLock
{
    std::unique_ptr<FileLock::LockFile> file;
    QString why; // why it is not held, for the operator
};

WriteLock takeWriteLock(const QString &settingsFile, int waitMs)
{
    const QFileInfo file(settingsFile);
    WriteLock lock;
    lock.file = std::make_unique<FileLock::LockFile>(
        file.absolutePath() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".lock"), waitMs);
    if (lock.file->result() == FileLock::Busy) {
        lock.why = QStringLiteral("Another program holds the settings file locked");
        return lock;
    }
    switch (lock.file->refusal()) {
    case FileLock::LockFile::NotRefused:
        break;
    case FileLock::LockFile::NotOwnRegularFile:
        lock.why = QStringLiteral("The lock file .TOMBRA.ini.lock beside it is not a regular file of this account");
        break;
    case FileLock::LockFile::MayNotOpen:
        lock.why = QStringLiteral("This account may not open the lock file .TOMBRA.ini.lock beside it");
        break;
    case FileLock::LockFile::SystemRefused:
        lock.why = lock.file->reason();
        break;
    }
    return lock;
}

enum WriteResult { NothingToWrite, Written, NotWritten, LockBusy };

// Whether the store holds changes that are not in the file. Called with
// the access mutex held.
bool hasChanges()
{
    return !sameValues(valuesOf(s_settings), s_written);
}

// Writes the store's changes since the last reading or writing into what
// the file holds now, by a new file renamed into its place, under the lock
// given (taken by takeWriteLock), or else under one taken here, waiting up
// to waitMs. NotWritten with *why, and *refusedFile when the file is no
// longer a regular file of the user's; LockBusy (with *why) when another
// program held the lock for the whole wait. Called with the access mutex
// held.
WriteResult writeStore(QString *why, bool *refusedFile, int waitMs, const WriteLock *taken = nullptr)
{
    *refusedFile = false;
    const IniFile::Values now = valuesOf(s_settings);
    if (sameValues(now, s_written))
        return NothingToWrite;
    // Read, merged and replaced under the lock of every program, until the
    // new file has its name.
    WriteLock made;
    if (!taken) {
        made = takeWriteLock(s_state.file, waitMs);
        taken = &made;
    }
    if (!taken->file->held()) {
        *why = taken->why;
        return taken->file->result() == FileLock::Busy ? LockBusy : NotWritten;
    }
    IniFile::Values read;
    const IniFile::Result result = IniFile::read(s_state.file, IniFile::OwnFileOnly, &read, why);
    *refusedFile = result != IniFile::Read && result != IniFile::Missing;
    if (*refusedFile)
        return NotWritten;
    // Changes made in the file by others since stay, unless this store
    // changed the same key; a file that is gone gets the whole store.
    IniFile::Values merged = result == IniFile::Missing ? now : storeKeys(read);
    for (auto it = s_written.cbegin(); it != s_written.cend(); ++it) {
        if (!now.contains(it.key()))
            merged.remove(it.key());
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!s_written.contains(it.key()) || streamed(s_written.value(it.key())) != streamed(it.value()))
            merged.insert(it.key(), it.value());
    }
    QString error;
    if (!SafeFile::replace(s_state.file, IniFile::format(merged), &error)) {
        *why = error.isEmpty() ? whyNotWritable(s_state.folder, s_state.file) : error;
        return NotWritten;
    }
    // The store holds what the file holds now.
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!merged.contains(it.key()))
            s_settings->remove(it.key());
    }
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
        if (!now.contains(it.key()) || streamed(now.value(it.key())) != streamed(it.value()))
            s_settings->setValue(it.key(), it.value());
    }
    s_written = merged;
    return Written;
}

// A write that found the lock held by another program, while it tries
// again without waiting (GUI thread only).
bool s_lockWaiting = false;
QDeadlineTimer s_lockDeadline;
bool s_retryScheduled = false;
// A write that waits for the lock while the event loop runs
// (AppSettings::writeWaiting): the writes after changes leave it to that one.
bool s_waitingWrite = false;

void syncWith(int waitMs, bool tryAgainLater);

void retrySoon()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || s_retryScheduled)
        return;
    s_retryScheduled = true;
    QTimer::singleShot(kLockRetryMs, app, [] {
        s_retryScheduled = false;
        syncWith(0, true);
    });
}

// Keeps the outcome of a write in the store's state. True for a failure
// after a write that succeeded (or after a start that foresaw none
// failing): the one to tell. Called with the access mutex held.
bool noteOutcome(WriteResult result, const QString &why, bool refusedFile)
{
    if (result == NothingToWrite)
        return false;
    if (result == Written) {
        // Whatever stood in the way is gone.
        s_state.writeFailed = false;
        s_state.fileRefused = false;
        s_state.problem.clear();
        s_writeFailing = false;
        return false;
    }
    s_state.problem = why;
    s_state.fileRefused = refusedFile;
    s_state.writeFailed = !refusedFile;
    if (s_writeFailing)
        return false;
    s_writeFailing = true;
    return true;
}

// The pending files go: this process's, and those merged at start. Called
// with the access mutex held.
void dropPendingChanges()
{
    if (!s_state.refused && !s_pendingKept.isEmpty())
        QFile::remove(ownPendingFile(s_state.file));
    s_pendingKept.clear();
    for (const QString &merged : qAsConst(s_pendingMerged))
        QFile::remove(merged);
    s_pendingMerged.clear();
}

// After a write: changes that are still not in the file are kept in this
// process's pending file (those of the runs merged at start with them);
// once none are left, the pending files go. Called with the access mutex
// held.
void keepPendingChanges(WriteResult result)
{
    if (s_state.refused)
        return;
    if (result == Written || result == NothingToWrite) {
        dropPendingChanges();
        return;
    }
    const QByteArray kept = IniFile::format(changesSince(s_written, valuesOf(s_settings)));
    if (kept == s_pendingKept)
        return;
    // Kept as the file is written: a new file renamed into its place.
    if (SafeFile::replace(ownPendingFile(s_state.file), kept))
        s_pendingKept = kept;
}

// Writes the store. A lock held by another program is waited for waitMs;
// with tryAgainLater, a write that finds it held is tried again soon, and
// told only once kLockWaitMs have passed since the first such try. A
// failure is told once until a write succeeds again.
void syncWith(int waitMs, bool tryAgainLater)
{
    AppSettings::instance();
    AppSettings::StoreState told;
    {
        QMutexLocker lock(&AppSettings::accessMutex());
        // A refused folder is never written: changes are kept for the run.
        // A write that waits for the lock writes these changes too.
        if (s_state.refused || s_waitingWrite)
            return;
        QString why;
        bool refusedFile = false;
        const WriteResult result = writeStore(&why, &refusedFile, waitMs);
        keepPendingChanges(result);
        if (result == LockBusy && tryAgainLater) {
            if (!s_lockWaiting) {
                s_lockWaiting = true;
                s_lockDeadline = QDeadlineTimer(kLockWaitMs);
            }
            if (!s_lockDeadline.hasExpired()) {
                retrySoon();
                return;
            }
        }
        s_lockWaiting = false;
        if (!noteOutcome(result, why, refusedFile))
            return;
        told = s_state;
    }
    qWarning().noquote() << "Settings cannot be written to" << told.file << ":" << told.problem;
    AppSettings::ProblemHandler handler;
    {
        QMutexLocker lock(&AppSettings::accessMutex());
        handler = s_problemHandler;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!handler || !app)
        return;
    if (QThread::currentThread() == app->thread())
        handler(told);
    else
        QMetaObject::invokeMethod(app, [handler, told] { handler(told); }, Qt::QueuedConnection);
}

// After a change: the store is written, and checked, soon after on the GUI
// thread; several changes in a row make one write. That write never waits
// on another program's lock. Called with the access mutex held.
void syncSoon()
{
    s_leftUnwritten = false;
    // While writes fail or wait for the lock, a change is kept at once.
    if (s_lockWaiting || s_state.writeFailed || s_state.fileRefused)
        keepPendingChanges(NotWritten);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || s_syncPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            s_syncPending = false;
            syncWith(0, true);
        },
        Qt::QueuedConnection);
}

} // namespace

AppSettings *AppSettings::instance()
{
    QMutexLocker lock(&s_createMutex);
    if (!s_instance) {
        s_instance = new AppSettings;
        openStore();
    }
    return s_instance;
}

void AppSettings::reopen()
{
    instance();
    openStore();
}

AppSettings::StoreState AppSettings::storeState()
{
    instance();
    QMutexLocker lock(&accessMutex());
    return s_state;
}

void AppSettings::setWriteProblemHandler(ProblemHandler handler)
{
    QMutexLocker lock(&accessMutex());
    s_problemHandler = std::move(handler);
}

// Programs running at once read, merge and replace the file under one lock
// (".TOMBRA.ini.lock" beside it). sync() waits for another program's lock a
// few seconds at most; the writes after changes never wait: they try again
// from the event loop for as long, so the window keeps painting. A lock
// still held then, or one that cannot be taken (something other than a
// regular file of the user's in its place, a lock file this account may not
// open), is a failed write: the file is not written, the changes are kept
// for a later write, and the operator is told once.
void AppSettings::sync()
{
    syncWith(kLockWaitMs, false);
}

bool AppSettings::hasUnwrittenChanges()
{
    instance();
    QMutexLocker lock(&accessMutex());
    return !s_state.refused && !s_leftUnwritten && hasChanges();
}

bool AppSettings::writeWaiting()
{
    QString file;
    {
        QMutexLocker lock(&accessMutex());
        if (s_state.refused || s_waitingWrite)
            return !s_state.refused && !hasChanges();
        s_waitingWrite = true;
        file = s_state.file;
    }
    // The lock is waited for on a thread of its own while the event loop
    // runs here; the write itself is done here once it is held.
    WriteLock taken;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QThread *waiter = QThread::create([&taken, file] { taken = takeWriteLock(file, kLockWaitMs); });
        QEventLoop loop;
        QObject::connect(waiter, &QThread::finished, &loop, &QEventLoop::quit);
        waiter->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        waiter->wait();
        delete waiter;
    } else {
        taken = takeWriteLock(file, kLockWaitMs);
    }
    QMutexLocker lock(&accessMutex());
    s_waitingWrite = false;
    s_lockWaiting = false;
    QString why;
    bool refusedFile = false;
    const WriteResult result = writeStore(&why, &refusedFile, 0, &taken);
    keepPendingChanges(result);
    noteOutcome(result, why, refusedFile);
    return result == Written || result == NothingToWrite;
}

void AppSettings::leaveUnwritten()
{
    QMutexLocker lock(&accessMutex());
    s_leftUnwritten = true;
    s_lockWaiting = false;
    // Not kept for a later run either.
    dropPendingChanges();
}

bool AppSettings::makeSettingsDirPrivate()
{
    const StoreState state = storeState();
    // A refused folder stays refused for the run.
    if (state.refused)
        return false;
    return makePrivate(state.folder) == PrivateFolder::Ready;
}

QSettings *AppSettings::settings()
{
    instance();
    return s_settings;
}

QRecursiveMutex &AppSettings::accessMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

QString AppSettings::programDir()
{
    const QString dir = instance()->appDirPath;
    if (!dir.isEmpty())
        return dir;
    return QCoreApplication::applicationDirPath();
}

QString AppSettings::uiFontFamily()
{
    QMutexLocker lock(&s_createMutex);
    const QString path = (s_instance ? s_instance->appDirPath : QString())
                         + QStringLiteral("/fonts/UIFont.ttf");
    if (!s_uiFontLoaded || path != s_uiFontPath) {
        s_uiFontLoaded = true;
        s_uiFontPath = path;
        s_uiFontFamily = QStringLiteral("Arial");
        if (QFile::exists(path)) {
            const int id = QFontDatabase::addApplicationFont(path);
            if (id != -1) {
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty())
                    s_uiFontFamily = families.first();
            }
        }
    }
    return s_uiFontFamily;
}

QString AppSettings::filePath()
{
    instance();
    QMutexLocker lock(&accessMutex());
    return s_state.file;
}

QString AppSettings::settingsDirPath()
{
    instance();
    QString dir;
    {
        QMutexLocker lock(&accessMutex());
        dir = s_state.folder;
    }
    qDebug().noquote() << "Settings file path:" << dir;
    return dir;
}

QVariant AppSettings::value(const QString &group, const QString &key, const QVariant &defaultValue)
{
    Group g(group);
    return g.value(key, defaultValue);
}

void AppSettings::setValue(const QString &group, const QString &key, const QVariant &value)
{
    Group g(group);
    g.setValue(key, value);
}

bool AppSettings::contains(const QString &group, const QString &key)
{
    Group g(group);
    return g.contains(key);
}

void AppSettings::remove(const QString &group, const QString &key)
{
    Group g(group);
    g.remove(key);
}

bool AppSettings::parseKeyText(const QString &text, quint64 *key)
{
    const QString t = text.trimmed();
    if (t.size() != 16)
        return false;
    // Digits only: no sign, no "0x", no blanks inside.
    for (const QChar c : t) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    bool ok = false;
    const quint64 v = t.toULongLong(&ok, 16);
    if (ok)
        *key = v;
    return ok;
}

namespace {
// One source's value: absent when missing or empty; a list (a value with a
// comma) or anything but 16 hexadecimal digits is unreadable.
AppSettings::KeyState readKeyValue(const QVariant &value, quint64 *key)
{
    if (!value.isValid())
        return AppSettings::KeyAbsent;
    if (value.userType() == QMetaType::QString && value.toString().isEmpty())
        return AppSettings::KeyAbsent;
    if (value.userType() == QMetaType::QStringList || !value.canConvert<QString>())
        return AppSettings::KeyUnreadable;
    return AppSettings::parseKeyText(value.toString(), key) ? AppSettings::KeyValid : AppSettings::KeyUnreadable;
}
} // namespace

namespace {
// The value of "Security/<name>" in keys.ini of the program folder; false
// with *problem when keys.ini is there but cannot be read (then nothing of
// it is used).
bool readDefault(const QString &name, QVariant *value, QString *path, QString *problem = nullptr)
{
    *path = AppSettings::programDir() + QStringLiteral("/keys.ini");
    IniFile::Values values;
    const IniFile::Result result = IniFile::read(*path, IniFile::AnyRegularFile, &values, problem);
    *value = values.value(QStringLiteral("Security/") + name);
    return result == IniFile::Read || result == IniFile::Missing;
}
} // namespace

AppSettings::KeyState AppSettings::readSecurityKey(const QString &name, quint64 *key, QString *source,
                                                   QString *fileProblem)
{
    quint64 found = 0;
    KeyState state = readKeyValue(value(QStringLiteral("Security"), name), &found);
    QString from = filePath();
    QString problem;
    // Settings that could not be read may hold this key: the default is no
    // stand-in for it.
    const StoreState store = storeState();
    if (state == KeyAbsent && store.unread) {
        state = KeyUnreadable;
        problem = store.problem;
    }
    if (state == KeyAbsent) {
        QVariant configured;
        state = readDefault(name, &configured, &from, &problem) ? readKeyValue(configured, &found) : KeyUnreadable;
    }
    *key = state == KeyValid ? found : 0;
    if (source)
        *source = from;
    if (fileProblem)
        *fileProblem = state == KeyUnreadable ? problem : QString();
    return state;
}

QString AppSettings::securityValue(const QString &name)
{
    const QVariant configured = value(QStringLiteral("Security"), name);
    if (configured.isValid())
        return configured.toString();
    if (storeState().unread)
        return QString();
    QVariant fallback;
    QString path;
    return readDefault(name, &fallback, &path) ? fallback.toString() : QString();
}

quint64 AppSettings::securityKey(const QString &name, bool *ok)
{
    quint64 key = 0;
    const KeyState state = readSecurityKey(name, &key);
    const bool found = state == KeyValid;
    if (state == KeyUnreadable)
        qWarning() << "The key setting" << name << "cannot be read";
    else if (!found)
        qWarning() << "No valid key configured for" << name;
    if (ok)
        *ok = found;
    return key;
}

AppSettings::Snapshot AppSettings::snapshot()
{
    QMutexLocker lock(&accessMutex());
    QSettings *store = settings();
    Snapshot values;
    const QStringList keys = store->allKeys();
    for (const QString &key : keys)
        values.insert(key, store->value(key));
    return values;
}

void AppSettings::restore(const Snapshot &values)
{
    QMutexLocker lock(&accessMutex());
    QSettings *store = settings();
    const QStringList keys = store->allKeys();
    for (const QString &key : keys) {
        if (!values.contains(key))
            store->remove(key);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (store->value(it.key()) != it.value())
            store->setValue(it.key(), it.value());
    }
    syncSoon();
}

AppSettings::Group::Group(const QString &group)
    : m_settings(AppSettings::settings())
{
    accessMutex().lock();
    m_settings->beginGroup(group);
}

AppSettings::Group::~Group()
{
    m_settings->endGroup();
    accessMutex().unlock();
}

QVariant AppSettings::Group::value(const QString &key, const QVariant &defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

void AppSettings::Group::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    syncSoon();
}

bool AppSettings::Group::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void AppSettings::Group::remove(const QString &key)
{
    m_settings->remove(key);
    syncSoon();
}

QStringList AppSettings::Group::childKeys() const
{
    return m_settings->childKeys();
}

QStringList AppSettings::Group::childGroups() const
{
    return m_settings->childGroups();
}
