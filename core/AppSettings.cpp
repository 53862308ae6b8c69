#include "core/AppSettings.h"
#include "core/Wait.h"

#include "core/FileLock.h"
#include "core/IniFile.h"
#include "core/PendingChanges.h"
#include "core/PrivateFolder.h"
#include "core/SafeFile.h"
#include "core/SettingsGeneration.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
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
#include <time.h>
#include <unistd.h>

namespace {
QMutex s_createMutex;
AppSettings *s_instance = nullptr;
// The values, in memory only: the toolkit never reads or writes the file.
// The store is never inside a group: every key it is given is a full key.
QSettings *s_settings = nullptr;
AppSettings::StoreState s_state;
// What the file held after our last reading or writing of it, by key.
IniFile::Values s_written;
// The changes the settings file held when this program last read or wrote
// it, by key digest (see keyDigest): the stamp and the place of each.
using FileStamps = QMap<QString, PendingChanges::Change>;
FileStamps s_fileStamps;
// The writes of the settings file this program has seen: the count the
// file held when it last read or wrote it, or a higher one it wrote or saw
// earlier.
quint64 s_fileWrites = 0;
// The stamps of the changes kept for later that the start found (taken in
// or not), by key.
QMap<QString, QList<PendingChanges::Stamp>> s_keptFound;
// This program's changes that are not in the file yet, by key: the stamp of
// each and what it was made after. The change itself is the store's value,
// or the key's absence for a removal.
using Made = QMap<QString, PendingChanges::Change>;
Made s_changes;
// Of those, the changes that earlier runs kept for later and the start took
// in, with their values: they are not this run's, and stay kept (in the
// files of those runs) until they are written.
Made s_taken;
std::function<qint64()> s_clock;
// The last write failed (or the start foresaw that writes fail): a failure
// is told once until a write succeeds again.
bool s_writeFailing = false;
// The operator chose to leave the changes unwritten (at exit), until the
// next change.
bool s_leftUnwritten = false;
int s_storeNumber = 0;
// Counts the changes of the store's values (SettingsGeneration).
std::atomic<quint64> s_changeCount{0};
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

bool sameValue(const IniFile::Values &a, const IniFile::Values &b, const QString &key)
{
    const auto inA = a.constFind(key);
    const auto inB = b.constFind(key);
    if (inA == a.cend() || inB == b.cend())
        return (inA == a.cend()) == (inB == b.cend());
    return streamed(inA.value()) == streamed(inB.value());
}

// ---- When changes were made ---------------------------------------------
//
// The order of the changes of a key is the order in which the operator
// made them. What each program knows is its own clock, the changes of each
// key it has seen (in the settings file when it last read it, in the
// pending files it found at its start or beside the file when it made a
// change), that each of its changes comes after all of that, and the
// settings file's count of its writes, which every program sees alike
// whatever its clock says. So every change carries its stamp (the moment
// its program's clock showed, as it was, and a number drawn for it), the
// stamps of the changes of its key that its program knew of when it made
// it, and its place among the file's writes: a change written as it was
// made stands at the write that wrote it; one kept for later stands after
// the last write its program saw when it kept it (reading the file then),
// so before every write after that. A change is made after the ones it
// knew of; else after the ones of an earlier place: a change kept for later
// never wins over one made after it was kept and written meanwhile, also
// when its clock is a day ahead, and a change always wins over what was
// written before it was made, also when a clock is set back or stands at
// the last moment there is.
// Two changes kept between the same two writes, neither of whose programs
// had seen the other (made at nearly the same moment), are ordered by
// those writes too: the one written first stands. Only changes of an
// earlier version, without a place, and two such changes both still kept
// follow their clocks, where a moment the judging program's clock has not
// reached counts before every moment it has (PendingChanges::madeAfter).
// The settings file keeps the stamp and place of each key's last change; a
// change goes in only when it was made after that one, and otherwise the
// store takes the file's.

qint64 clockNow()
{
    if (s_clock)
        return s_clock();
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString keyDigest(const QString &key);

// The place of a change of this program's not kept for later yet: it is
// placed when it is kept, or at the write that writes it.
constexpr quint64 kNotPlaced = ~quint64(0);

// The changes of each key that other programs keep for later beside the
// settings file now (none for a store that writes nowhere).
using KeptElsewhere = QMap<QString, QList<PendingChanges::Stamp>>;
KeptElsewhere keptElsewhereNow()
{
    return s_state.refused ? KeptElsewhere() : PendingChanges::keptBeside(s_state.file);
}

// A change of a key made now by this program: after every change of the
// key it knows of (`elsewhere`: keptElsewhereNow()). Called with the access
// mutex held.
PendingChanges::Change changeNow(const QString &key, const KeptElsewhere &elsewhere)
{
    PendingChanges::Change made;
    made.stamp = PendingChanges::newStamp(clockNow());
    made.after = s_keptFound.value(key);
    QList<PendingChanges::Stamp> known = elsewhere.value(key);
    known << s_fileStamps.value(keyDigest(key)).stamp;
    for (const PendingChanges::Stamp &stamp : qAsConst(known)) {
        if (!stamp.isNull() && stamp != made.stamp && !made.after.contains(stamp))
            made.after << stamp;
    }
    made.place = kNotPlaced;
    return made;
}

// Keys changed now (set or removed) by this program. Called with the
// access mutex held.
void recordChanges(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    const KeptElsewhere elsewhere = keptElsewhereNow();
    for (const QString &key : keys) {
        const QString full = IniFile::normalizedKey(key);
        if (!full.isEmpty())
            s_changes.insert(full, changeNow(full, elsewhere));
    }
}

// Changes made to the store other than through this class (a test's, the
// toolkit's own) are stamped when they are found. Called with the access
// mutex held.
void collectUntracked()
{
    const IniFile::Values now = valuesOf(s_settings);
    QStringList found;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!s_changes.contains(it.key()) && !sameValue(now, s_written, it.key()))
            found << it.key();
    }
    for (auto it = s_written.cbegin(); it != s_written.cend(); ++it) {
        if (!now.contains(it.key()) && !s_changes.contains(it.key()))
            found << it.key();
    }
    recordChanges(found);
}

// The stamps of the settings file are comment lines after its values,
// "; changed <key> <stamp>", which every INI reader skips, with the place
// of each change, "; placed <key> <place>", and the count of the file's
// writes, "; writes <count>". A key is named there by the first 16
// hexadecimal digits of the SHA-256 digest of its name, so that a key
// removed from the file stays out of its text.
const QByteArray kStampLine = " changed ";
const QByteArray kPlaceLine = " placed ";
const QByteArray kWritesLine = " writes ";

QString keyDigest(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// A whole number in its shortest form, 1 to `most`; 0 for anything else.
quint64 countOf(const QByteArray &text, quint64 most)
{
    bool ok = false;
    const quint64 number = text.toULongLong(&ok);
    return ok && number <= most && text == QByteArray::number(number) ? number : 0;
}

// The stamps and places of the comment lines, by key digest, and the count
// of writes. A line an earlier version wrote holds a moment alone, and no
// place or count: those are not known then. Of a key named twice, the
// later line stands; a place without a stamp tells nothing.
FileStamps stampsOf(const QList<QByteArray> &comments, quint64 *writes)
{
    FileStamps stamps;
    QMap<QString, quint64> places;
    *writes = 0;
    for (const QByteArray &comment : comments) {
        if (comment.startsWith(kWritesLine)) {
            *writes = countOf(comment.mid(kWritesLine.size()), PendingChanges::MaxWrites);
            continue;
        }
        const bool stampLine = comment.startsWith(kStampLine);
        if (!stampLine && !comment.startsWith(kPlaceLine))
            continue;
        const QList<QByteArray> words = comment.mid((stampLine ? kStampLine : kPlaceLine).size()).split(' ');
        if (words.size() != 2 || words.at(0).size() != 16)
            continue;
        const QString digest = QString::fromLatin1(words.at(0));
        if (!stampLine) {
            places.insert(digest, countOf(words.at(1), PendingChanges::MaxPlace));
            continue;
        }
        PendingChanges::Change change;
        if (PendingChanges::Stamp::fromText(words.at(1), &change.stamp))
            stamps.insert(digest, change);
    }
    for (auto it = stamps.begin(); it != stamps.end(); ++it)
        it->place = places.value(it.key());
    return stamps;
}

QByteArray stampLines(const FileStamps &stamps, quint64 writes)
{
    QByteArray lines;
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
        lines += ';' + kStampLine + it.key().toLatin1() + ' ' + it->stamp.text() + '\n';
        if (it->place != 0)
            lines += ';' + kPlaceLine + it.key().toLatin1() + ' ' + QByteArray::number(it->place) + '\n';
    }
    return lines + ';' + kWritesLine + QByteArray::number(writes) + '\n';
}

// Reads the settings file as at start: its values by store key, the stamps
// and places of its keys, by key digest, and the count of its writes.
IniFile::Result readSettingsFile(const QString &path, IniFile::Values *values, FileStamps *stamps, quint64 *writes,
                                 QString *why)
{
    QList<QByteArray> comments;
    const IniFile::Result result = IniFile::read(path, IniFile::OwnFileOnly, values, why, nullptr, &comments);
    *values = storeKeys(*values);
    *stamps = stampsOf(comments, writes);
    return result;
}

// ---- Changes kept for later ---------------------------------------------
//
// Changes that could not be written to the file are kept in a pending file
// of this program beside it (PendingChanges) as soon as a write fails or
// waits for another program's lock, and again with each change while it
// does: whatever ends the program then (a signal, a lost display, a crash),
// the next start takes them in, each change with its stamp, and writes
// them. A write that succeeds, or the operator leaving the changes
// unwritten, removes the file.

// What this program's pending file holds (empty: there is none).
QByteArray s_pendingKept;
// Pending files of ended runs taken in at start; removed once written.
QStringList s_pendingMerged;

// The changes not written yet, for a pending file. Called with the access
// mutex held.
PendingChanges::Changes unwrittenChanges()
{
    PendingChanges::Changes changes;
    for (auto it = s_changes.cbegin(); it != s_changes.cend(); ++it) {
        PendingChanges::Change change = it.value();
        change.removed = !s_settings->contains(it.key());
        if (!change.removed)
            change.value = s_settings->value(it.key());
        changes.insert(it.key(), change);
    }
    return changes;
}

// The mode of the settings file, which files holding its changes share;
// 0600 while there is none (it can hold keys).
int settingsFileMode(const QString &file)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return int(st.st_mode & 07777);
    return 0600;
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

// A change an earlier run kept for later, taken into the store as one of
// its changes to write: the key set to its value or removed, and the
// change (without the value, which the store holds) with its stamp and
// place.
void takeIn(QSettings *store, const QString &key, const PendingChanges::Change &kept, Made *changes)
{
    if (kept.removed)
        store->remove(key);
    else
        store->setValue(key, kept.value);
    PendingChanges::Change change = kept;
    change.value = QVariant();
    changes->insert(key, change);
}

// Takes in the pending files of programs that ended: each file in whole or
// not at all (one that cannot be taken is kept aside and told), and of each
// key the latest change among them, unless the file holds a later one. The
// changes taken become the store's changes to write, with their stamps and
// places, and *taken receives them with their values (they are not this
// run's own); *found receives the stamps of every change found, by key
// (this program's later changes are made after them). The leftovers of
// pending writes that were killed go.
void takePendingChanges(QSettings *store, const QString &settingsFile, const FileStamps &fileStamps,
                        Made *changes, Made *taken, QMap<QString, QList<PendingChanges::Stamp>> *found,
                        QStringList *merged, QList<AppSettings::SetAside> *setAside)
{
    SafeFile::removeLeftovers(settingsFile);
    PendingChanges::removeLeftovers(settingsFile);
    const qint64 now = clockNow();
    PendingChanges::Changes latest;
    for (const PendingChanges::Found &pending : PendingChanges::filesBeside(settingsFile)) {
        if (pending.ownerRuns)
            continue;
        PendingChanges::Changes kept;
        QString why;
        const PendingChanges::FileRead read = PendingChanges::readFile(pending, &kept, &why);
        if (read == PendingChanges::FileRead::Gone)
            continue; // taken by another start meanwhile
        if (read != PendingChanges::FileRead::Whole) {
            const QString aside = PendingChanges::keepAside(pending.path);
            if (!aside.isEmpty()) {
                qWarning().noquote() << "Changes of settings kept in" << pending.path << "cannot be taken:" << why;
                setAside->append({pending.path, aside, why});
            }
            continue;
        }
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            QList<PendingChanges::Stamp> &known = (*found)[it.key()];
            if (!known.contains(it->stamp))
                known << it->stamp;
            const auto before = latest.constFind(it.key());
            if (before == latest.cend() || PendingChanges::madeAfter(*it, *before, false, now, false))
                latest.insert(it.key(), *it);
        }
        *merged << pending.path;
    }
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        // The file's change stands unless this one was made after it; one
        // of the same moment is not taken over it.
        if (!PendingChanges::madeAfter(*it, fileStamps.value(keyDigest(it.key())), true, now, false))
            continue;
        takeIn(store, it.key(), *it, changes);
        taken->insert(it.key(), *it);
    }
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
    IniFile::Values written;
    FileStamps fileStamps;
    quint64 fileWrites = 0;
    QString unreadable;
    const IniFile::Result read = readSettingsFile(state.file, &written, &fileStamps, &fileWrites, &unreadable);
    if (read != IniFile::Read && read != IniFile::Missing) {
        state.refused = true;
        state.unread = true;
        state.problem = unreadable;
    } else if (folder != PrivateFolder::Ready) {
        state.refused = true;
        state.problem = PrivateFolder::reason(folder);
    }
    QSettings *store = makeMemoryStore();
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        store->setValue(it.key(), it.value());
    // Changes earlier runs could not write: the store holds them as its own
    // changes, written with the next write.
    Made changes;
    Made taken;
    QMap<QString, QList<PendingChanges::Stamp>> keptFound;
    QStringList merged;
    if (!state.refused)
        takePendingChanges(store, state.file, fileStamps, &changes, &taken, &keptFound, &merged, &state.setAside);
    if (!state.refused) {
        const QString target = read == IniFile::Read ? state.file : state.folder;
        if (::access(QFile::encodeName(target).constData(), W_OK) != 0)
            state.problem = QString::fromLocal8Bit(std::strerror(errno));
    }
    QMutexLocker lock(&AppSettings::accessMutex());
    delete s_settings;
    s_settings = store;
    ++s_changeCount;
    s_state = state;
    s_written = written;
    s_changes = changes;
    s_taken = taken;
    s_fileStamps = fileStamps;
    s_fileWrites = fileWrites;
    s_keptFound = keptFound;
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
// How long the write at the end of a program asked to end by a signal waits
// for the lock (ms): the program ends within a second.
constexpr int kEndingLockWaitMs = 500;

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
    collectUntracked();
    return !s_changes.isEmpty();
}

// Whether changes this run made are among the store's changes, not only
// those that earlier runs kept for later and the start took in (each of
// which is among them). Called with the access mutex held.
bool hasOwnChanges()
{
    for (auto it = s_changes.cbegin(); it != s_changes.cend(); ++it) {
        if (s_taken.value(it.key()).stamp != it->stamp)
            return true;
    }
    return false;
}

// Writes the store's changes into what the file holds now, by a new file
// renamed into its place, under the lock given (taken by takeWriteLock), or
// else under one taken here, waiting up to waitMs. Each change goes in
// unless the file holds a later change of its key, which the store then
// takes. NotWritten with *why, and *refusedFile when the file is no longer
// a regular file of the user's; LockBusy (with *why) when another program
// held the lock for the whole wait. Called with the access mutex held.
WriteResult writeStore(QString *why, bool *refusedFile, int waitMs, const WriteLock *taken = nullptr)
{
    *refusedFile = false;
    if (!hasChanges())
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
    FileStamps stamps;
    quint64 writes = 0;
    const IniFile::Result result = readSettingsFile(s_state.file, &read, &stamps, &writes, why);
    *refusedFile = result != IniFile::Read && result != IniFile::Missing;
    if (*refusedFile)
        return NotWritten;
    // What the file holds now is known from here on, whatever comes of the
    // write: changes made later are made after it.
    s_fileStamps = stamps;
    s_fileWrites = qMax(s_fileWrites, writes);
    // This write's count: one more than any this program has seen (a file
    // made anew, or put back as it was, counts on).
    const quint64 thisWrite = qMin(s_fileWrites + 1, PendingChanges::MaxWrites);
    const IniFile::Values now = valuesOf(s_settings);
    // Changes made in the file by others since stay, unless this store
    // changed the same key after them; a file that is gone gets the whole
    // store.
    IniFile::Values merged = result == IniFile::Missing ? now : read;
    const qint64 clock = clockNow();
    for (auto it = s_changes.cbegin(); it != s_changes.cend(); ++it) {
        const QString digest = keyDigest(it.key());
        PendingChanges::Change change = it.value();
        // A change written as it was made stands at this write.
        if (change.place == kNotPlaced)
            change.place = 2 * thisWrite;
        // Of one moment, the change being written goes in.
        if (!PendingChanges::madeAfter(change, stamps.value(digest), true, clock, true))
            continue;
        if (now.contains(it.key()))
            merged.insert(it.key(), now.value(it.key()));
        else
            merged.remove(it.key());
        PendingChanges::Change inFile;
        inFile.stamp = change.stamp;
        inFile.place = change.place;
        stamps.insert(digest, inFile);
    }
    QString error;
    const int mode = result == IniFile::Missing ? 0600 : -1;
    if (!SafeFile::replace(s_state.file, IniFile::format(merged) + stampLines(stamps, thisWrite), &error, nullptr,
                           mode)) {
        *why = error.isEmpty() ? whyNotWritable(s_state.folder, s_state.file) : error;
        return NotWritten;
    }
    // The store holds what the file holds now.
    bool adopted = false;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!merged.contains(it.key())) {
            s_settings->remove(it.key());
            adopted = true;
        }
    }
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
        if (!sameValue(now, merged, it.key())) {
            s_settings->setValue(it.key(), it.value());
            adopted = true;
        }
    }
    if (adopted)
        ++s_changeCount;
    s_written = merged;
    s_fileStamps = stamps;
    s_fileWrites = thisWrite;
    s_changes.clear();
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

// This program's pending file goes. Called with the access mutex held.
void dropOwnPendingFile()
{
    if (!s_state.refused && !s_pendingKept.isEmpty())
        QFile::remove(PendingChanges::fileOf(s_state.file));
    s_pendingKept.clear();
    s_state.pendingFile.clear();
}

// Once everything is in the file: the pending files go, this program's and
// those taken in at start. Called with the access mutex held.
void dropPendingChanges()
{
    dropOwnPendingFile();
    for (const QString &merged : qAsConst(s_pendingMerged))
        QFile::remove(merged);
    s_pendingMerged.clear();
    s_taken.clear();
}

// This program's changes kept for later now get their place: after the
// last write of the settings file it sees (read now; the file is only ever
// replaced whole). Called with the access mutex held.
void placeKeptChanges()
{
    bool unplaced = false;
    for (const PendingChanges::Change &change : qAsConst(s_changes))
        unplaced = unplaced || change.place == kNotPlaced;
    if (!unplaced)
        return;
    IniFile::Values values;
    FileStamps stamps;
    quint64 writes = 0;
    if (readSettingsFile(s_state.file, &values, &stamps, &writes, nullptr) == IniFile::Read)
        s_fileWrites = qMax(s_fileWrites, writes);
    for (auto it = s_changes.begin(); it != s_changes.end(); ++it) {
        if (it->place == kNotPlaced)
            it->place = 2 * s_fileWrites + 1;
    }
}

// After a write: changes that are still not in the file are kept in this
// program's pending file (those taken in at start with them), with the
// settings file's mode; once none are left, the pending files go. Called
// with the access mutex held.
void keepPendingChanges(WriteResult result)
{
    if (s_state.refused)
        return;
    if (result == Written || result == NothingToWrite) {
        dropPendingChanges();
        return;
    }
    collectUntracked();
    placeKeptChanges();
    const QByteArray kept = PendingChanges::format(unwrittenChanges());
    if (kept == s_pendingKept)
        return;
    // Kept as the file is written: a new file renamed into its place.
    const QString file = PendingChanges::fileOf(s_state.file);
    if (SafeFile::replace(file, kept, nullptr, nullptr, settingsFileMode(s_state.file))) {
        s_pendingKept = kept;
        s_state.pendingFile = file;
    }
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

// Sets or removes a key of the store (a full key) as a change of this
// program. Called with the access mutex held.
void changeValue(const QString &key, const QVariant &value)
{
    s_settings->setValue(key, value);
    ++s_changeCount;
    recordChanges({key});
    syncSoon();
}

void removeKey(const QString &key)
{
    // The key and every key below it.
    const QString full = IniFile::normalizedKey(key);
    const QStringList keys = s_settings->allKeys();
    QStringList removed;
    for (const QString &stored : keys) {
        if (full.isEmpty() || stored == full || stored.startsWith(full + QLatin1Char('/')))
            removed << stored;
    }
    recordChanges(removed << full);
    s_settings->remove(full);
    ++s_changeCount;
    syncSoon();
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
    if (Wait::ending()) {
        // The program ends on a signal: a short wait for the lock, here;
        // what cannot be written is kept for the next start.
        taken = takeWriteLock(file, kEndingLockWaitMs);
    } else if (app && QThread::currentThread() == app->thread()) {
        // The waiter gives up early once the program is asked to end.
        QThread *waiter = QThread::create([&taken, file] {
            QDeadlineTimer deadline(kLockWaitMs);
            do {
                taken = takeWriteLock(file, int(qMin<qint64>(kLockRetryMs, deadline.remainingTime())));
            } while (!taken.file->held() && taken.file->result() == FileLock::Busy && !Wait::ending()
                     && !deadline.hasExpired());
        });
        waiter->start();
        Wait::Steps steps;
        steps.over = [waiter] { return waiter->isFinished(); };
        Wait::run(steps);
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

bool AppSettings::writeNow()
{
    instance();
    QMutexLocker lock(&accessMutex());
    if (s_state.refused || s_waitingWrite)
        return !s_state.refused && !hasChanges();
    QString why;
    bool refusedFile = false;
    const WriteResult result = writeStore(&why, &refusedFile, 0);
    keepPendingChanges(result);
    noteOutcome(result, why, refusedFile);
    return result == Written || result == NothingToWrite;
}

bool AppSettings::hasOwnUnwrittenChanges()
{
    instance();
    QMutexLocker lock(&accessMutex());
    return !s_state.refused && !s_leftUnwritten && hasChanges() && hasOwnChanges();
}

void AppSettings::leaveUnwritten()
{
    QMutexLocker lock(&accessMutex());
    s_leftUnwritten = true;
    s_lockWaiting = false;
    collectUntracked();
    // This run's changes go: the store holds what the file held when it was
    // last read or written, and what earlier runs kept for later. Those stay
    // kept, each in the file of its run, whole, until they are written.
    if (hasOwnChanges()) {
        s_settings->clear();
        for (auto it = s_written.cbegin(); it != s_written.cend(); ++it)
            s_settings->setValue(it.key(), it.value());
        s_changes.clear();
        for (auto it = s_taken.cbegin(); it != s_taken.cend(); ++it)
            takeIn(s_settings, it.key(), *it, &s_changes);
        ++s_changeCount;
    }
    // Not kept for a later run either.
    dropOwnPendingFile();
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
    // Whoever has the store may change it.
    ++s_changeCount;
    return s_settings;
}

quint64 SettingsGeneration::current()
{
    return s_changeCount;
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

namespace {
// "Security/<name>" as the settings file holds it now, read from the file's
// own bytes each time, as keys.ini is: an edit of the file while the
// program runs counts at once. This program's own change of the key that
// is not in the file yet is the store's value, and so is the value of a
// store whose file is not written or was not read. False, with *problem,
// when the file is there but cannot be read now.
bool securitySetting(const QString &name, QVariant *value, QString *problem)
{
    AppSettings::instance();
    QMutexLocker lock(&AppSettings::accessMutex());
    const QString key = QStringLiteral("Security/") + name;
    collectUntracked();
    if (s_state.refused || s_state.unread || s_changes.contains(key)) {
        *value = s_settings->value(key);
        return true;
    }
    IniFile::Values read;
    FileStamps stamps;
    quint64 writes = 0;
    const IniFile::Result result = readSettingsFile(s_state.file, &read, &stamps, &writes, problem);
    *value = read.value(key);
    return result == IniFile::Read || result == IniFile::Missing;
}
} // namespace

AppSettings::KeyState AppSettings::readSecurityKey(const QString &name, quint64 *key, QString *source,
                                                   QString *fileProblem)
{
    quint64 found = 0;
    QVariant setting;
    QString problem;
    KeyState state = securitySetting(name, &setting, &problem) ? readKeyValue(setting, &found) : KeyUnreadable;
    QString from = filePath();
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
    QVariant configured;
    QString problem;
    if (!securitySetting(name, &configured, &problem))
        return QString();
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
    instance();
    QMutexLocker lock(&accessMutex());
    QSettings *store = s_settings;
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
            removeKey(key);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!store->contains(it.key()) || streamed(store->value(it.key())) != streamed(it.value()))
            changeValue(it.key(), it.value());
    }
}

void AppSettings::setClock(std::function<qint64()> clock)
{
    QMutexLocker lock(&accessMutex());
    s_clock = std::move(clock);
}

AppSettings::Group::Group(const QString &group)
    : m_settings((AppSettings::instance(), s_settings))
    , m_prefix(IniFile::normalizedKey(group))
{
    accessMutex().lock();
}

AppSettings::Group::~Group()
{
    accessMutex().unlock();
}

QString AppSettings::Group::fullKey(const QString &key) const
{
    // The group's name is normal already; so is the whole when the key is.
    if (!m_prefix.isEmpty() && !key.isEmpty() && IniFile::isNormalizedKey(key))
        return m_prefix + QLatin1Char('/') + key;
    return IniFile::normalizedKey(m_prefix + QLatin1Char('/') + key);
}

QVariant AppSettings::Group::value(const QString &key, const QVariant &defaultValue) const
{
    return m_settings->value(fullKey(key), defaultValue);
}

void AppSettings::Group::setValue(const QString &key, const QVariant &value)
{
    changeValue(fullKey(key), value);
}

bool AppSettings::Group::contains(const QString &key) const
{
    return m_settings->contains(fullKey(key));
}

void AppSettings::Group::remove(const QString &key)
{
    removeKey(fullKey(key));
}

QStringList AppSettings::Group::childKeys() const
{
    // The store enters the group only for the length of this call.
    m_settings->beginGroup(m_prefix);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return keys;
}

QStringList AppSettings::Group::childGroups() const
{
    m_settings->beginGroup(m_prefix);
    const QStringList groups = m_settings->childGroups();
    m_settings->endGroup();
    return groups;
}
