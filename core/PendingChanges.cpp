#include "core/PendingChanges.h"

#include "core/IniFile.h"
#include "core/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace PendingChanges {

namespace {

const QString kSet = QStringLiteral("Set/");
const QString kRemoved = QStringLiteral("Removed/");
const QString kStamp = QStringLiteral("Stamp/");
// The changes of the key a change was made after: their stamps, separated
// by blanks (none: no such entry).
const QString kAfter = QStringLiteral("After/");
// Its place among the writes of the settings file (none: not known).
const QString kPlace = QStringLiteral("Place/");
// The last line: the digest of every byte before it.
const QByteArray kWhole = "; whole ";
const QString kMark = QStringLiteral(".pending.");
const QString kAside = QStringLiteral(".damaged");

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A stamp kept as a text value.
bool parseStamp(const QVariant &value, Stamp *stamp)
{
    return value.userType() == QMetaType::QString && Stamp::fromText(value.toString().toLatin1(), stamp)
           && value.toString() == QString::fromLatin1(stamp->text());
}

// The stamps of an "After/" entry: one or more, each once.
bool parseStamps(const QVariant &value, QList<Stamp> *stamps)
{
    if (value.userType() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    const QList<QByteArray> words = text.toLatin1().split(' ');
    if (text.isEmpty() || QString::fromLatin1(text.toLatin1()) != text)
        return false;
    // Each once: a stamp has one text (checked below), so its text tells
    // it from the others already read, in time linear in their number.
    QSet<QByteArray> seen;
    seen.reserve(words.size());
    stamps->reserve(words.size());
    for (const QByteArray &word : words) {
        Stamp stamp;
        if (!Stamp::fromText(word, &stamp) || word != stamp.text() || seen.contains(word))
            return false;
        seen.insert(word);
        stamps->append(stamp);
    }
    return true;
}

// A place as kept: a whole number above 0 in its shortest form.
bool parsePlace(const QVariant &value, quint64 *place)
{
    if (value.userType() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    bool ok = false;
    const quint64 number = text.toULongLong(&ok);
    if (!ok || number == 0 || number > MaxPlace || text != QString::number(number))
        return false;
    *place = number;
    return true;
}

QByteArray readSmallFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// When the process started, in clock ticks since the boot (the 22nd field
// of its stat line, after the name in parentheses); -1 when it cannot be
// told.
qint64 startOf(qint64 pid)
{
    const QByteArray stat = readSmallFile(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData());
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Fields from the third (the state) on.
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qint64 start = fields.at(19).toLongLong(&ok);
    return ok ? start : -1;
}

// The first letters of the system's boot id, or "0" where it cannot be read.
QString bootMark()
{
    static const QString mark = [] {
        QByteArray id = readSmallFile("/proc/sys/kernel/random/boot_id").trimmed();
        id.replace('-', QByteArray());
        return id.size() >= 8 ? QString::fromLatin1(id.left(8).toLower()) : QStringLiteral("0");
    }();
    return mark;
}

// This process as the owner of a pending file: "<pid>.<start>.<boot>".
QString ownOwner()
{
    const qint64 pid = ::getpid();
    static qint64 knownPid = 0;
    static QString owner;
    if (pid != knownPid) {
        knownPid = pid;
        owner = QStringLiteral("%1.%2.%3").arg(pid).arg(qMax<qint64>(0, startOf(pid))).arg(bootMark());
    }
    return owner;
}

bool allDigits(const QString &text, int maxSize = 19)
{
    if (text.isEmpty() || text.size() > maxSize)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool processExists(qint64 pid)
{
    if (pid <= 0 || pid > 0x7fffffff)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString prefixOf(const QString &settingsFile)
{
    return QStringLiteral(".") + QFileInfo(settingsFile).fileName() + kMark;
}

// The names of the files in the folder (every entry but a folder, hidden
// ones too), sorted, that begin with `prefix`, its letters in either case:
// what QDir lists for the name filter "<prefix>*". Matched here rather than
// by a name filter, which makes a pattern matcher anew for each listing:
// the pending files are looked for with every change of a setting.
QStringList namesStartingWith(const QDir &folder, const QString &prefix)
{
    QStringList names;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

} // namespace

QByteArray Stamp::text() const
{
    QByteArray text = QByteArray::number(at);
    if (mark != 0)
        text += ':' + QByteArray::number(mark, 16).rightJustified(16, '0');
    return text;
}

bool Stamp::fromText(const QByteArray &text, Stamp *stamp)
{
    const int colon = text.indexOf(':');
    const QByteArray moment = colon < 0 ? text : text.left(colon);
    if (moment.isEmpty() || moment.size() > 19)
        return false;
    for (const char c : moment) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    const qint64 at = moment.toLongLong(&ok);
    if (!ok || at <= 0)
        return false;
    quint64 mark = 0;
    if (colon >= 0) {
        const QByteArray digits = text.mid(colon + 1);
        if (digits.size() != 16)
            return false;
        for (const char c : digits) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        }
        mark = digits.toULongLong(&ok, 16);
        if (!ok)
            return false;
    }
    stamp->at = at;
    stamp->mark = mark;
    return true;
}

Stamp newStamp(qint64 now)
{
    Stamp stamp;
    stamp.at = qMax<qint64>(1, now);
    while (stamp.mark == 0)
        stamp.mark = QRandomGenerator::system()->generate64();
    return stamp;
}

bool madeAfter(const Change &change, const Change &other, bool otherWritten, qint64 now, bool onTie)
{
    if (other.stamp.isNull())
        return true;
    if (other.stamp == change.stamp || other.after.contains(change.stamp))
        return false;
    if (change.after.contains(other.stamp))
        return true;
    // Made without knowing of each other: the writes of the settings file,
    // which every program sees alike, tell where they can. A change kept
    // after the write that wrote another, or written as it was made after
    // another was kept, is the later one.
    if (change.place != 0 && other.place != 0) {
        if (change.place != other.place)
            return change.place > other.place;
        // Both kept between the same two writes: the one in the file was
        // written after this one was kept.
        if (otherWritten)
            return false;
    }
    // Else the clocks tell, as far as they can. A moment the judging clock
    // has not reached tells nothing against one it has (a clock set back
    // since, another machine's).
    const bool reached = change.stamp.at <= now;
    if (reached != (other.stamp.at <= now))
        return reached;
    if (change.stamp.at != other.stamp.at)
        return change.stamp.at > other.stamp.at;
    return onTie;
}

QByteArray format(const Changes &changes)
{
    IniFile::Values values;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it->removed)
            values.insert(kRemoved + it.key(), QStringLiteral("true"));
        else
            values.insert(kSet + it.key(), it->value);
        values.insert(kStamp + it.key(), QString::fromLatin1(it->stamp.text()));
        if (!it->after.isEmpty()) {
            QByteArrayList after;
            for (const Stamp &stamp : it->after)
                after << stamp.text();
            values.insert(kAfter + it.key(), QString::fromLatin1(after.join(' ')));
        }
        if (it->place != 0)
            values.insert(kPlace + it.key(), QString::number(it->place));
    }
    const QByteArray body = IniFile::format(values);
    return body + kWhole + digestOf(body) + '\n';
}

bool parse(const QByteArray &bytes, Changes *changes, QString *why)
{
    changes->clear();
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString cut = QString::fromLatin1(QT_TR_NOOP("The file is cut short or was changed"));
    if (!bytes.endsWith('\n'))
        return refuse(cut);
    const int lastLine = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
    const QByteArray last = bytes.mid(lastLine, bytes.size() - 1 - lastLine);
    const QByteArray body = bytes.left(lastLine);
    if (!last.startsWith(kWhole) || last.mid(kWhole.size()) != digestOf(body))
        return refuse(cut);
    IniFile::Values values;
    QString unreadable;
    if (!IniFile::parse(body, &values, &unreadable))
        return refuse(unreadable);
    const QString notChanges = QString::fromLatin1(QT_TR_NOOP("The file holds no changes of settings"));
    Changes read;
    QMap<QString, Stamp> stamps;
    QMap<QString, QList<Stamp>> afters;
    QMap<QString, quint64> places;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &entry = it.key();
        const bool set = entry.startsWith(kSet);
        const bool removed = entry.startsWith(kRemoved);
        const bool stamp = entry.startsWith(kStamp);
        const bool after = entry.startsWith(kAfter);
        const bool place = entry.startsWith(kPlace);
        const QString key = entry.mid(set       ? kSet.size()
                                      : removed ? kRemoved.size()
                                      : stamp   ? kStamp.size()
                                      : after   ? kAfter.size()
                                                : kPlace.size());
        if ((!set && !removed && !stamp && !after && !place) || key.isEmpty() || IniFile::normalizedKey(key) != key)
            return refuse(notChanges);
        if (place) {
            quint64 where = 0;
            if (!parsePlace(it.value(), &where))
                return refuse(notChanges);
            places.insert(key, where);
            continue;
        }
        if (stamp) {
            Stamp when;
            if (!parseStamp(it.value(), &when))
                return refuse(notChanges);
            stamps.insert(key, when);
            continue;
        }
        if (after) {
            QList<Stamp> known;
            if (!parseStamps(it.value(), &known))
                return refuse(notChanges);
            afters.insert(key, known);
            continue;
        }
        if (read.contains(key) || (removed && it.value() != QVariant(QStringLiteral("true"))))
            return refuse(notChanges);
        Change change;
        change.removed = removed;
        if (set)
            change.value = it.value();
        read.insert(key, change);
    }
    // Each change has its stamp, and each stamp (and what a change was made
    // after) its change.
    if (stamps.keys() != read.keys())
        return refuse(notChanges);
    for (auto it = afters.cbegin(); it != afters.cend(); ++it) {
        if (!read.contains(it.key()))
            return refuse(notChanges);
    }
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        if (!read.contains(it.key()))
            return refuse(notChanges);
    }
    for (auto it = read.begin(); it != read.end(); ++it) {
        it->stamp = stamps.value(it.key());
        it->after = afters.value(it.key());
        it->place = places.value(it.key());
        // No change is made after itself.
        if (it->after.contains(it->stamp))
            return refuse(notChanges);
    }
    *changes = read;
    return true;
}

bool parseEarlierForm(const QByteArray &bytes, qint64 keptAt, Changes *changes, QString *why)
{
    changes->clear();
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    IniFile::Values values;
    QString unreadable;
    if (!IniFile::parse(bytes, &values, &unreadable))
        return refuse(unreadable);
    const QString notChanges = QString::fromLatin1(QT_TR_NOOP("The file holds no changes of settings"));
    Changes read;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &entry = it.key();
        const bool set = entry.startsWith(kSet);
        const bool removed = entry.startsWith(kRemoved);
        const QString key = entry.mid(set ? kSet.size() : kRemoved.size());
        if ((!set && !removed) || key.isEmpty() || IniFile::normalizedKey(key) != key || read.contains(key)
            || (removed && it.value() != QVariant(QStringLiteral("true"))))
            return refuse(notChanges);
        Change change;
        change.removed = removed;
        if (set)
            change.value = it.value();
        change.stamp.at = qMax<qint64>(1, keptAt);
        read.insert(key, change);
    }
    // A file of nothing at all holds no changes.
    *changes = read;
    return true;
}

qint64 modifiedAt(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_mtim.tv_sec < 0)
        return 0;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString fileOf(const QString &settingsFile)
{
    return QFileInfo(settingsFile).absolutePath() + QLatin1Char('/') + prefixOf(settingsFile) + ownOwner();
}

QList<Found> filesBeside(const QString &settingsFile)
{
    const QString prefix = prefixOf(settingsFile);
    const QString own = QFileInfo(fileOf(settingsFile)).fileName();
    const QDir folder = QFileInfo(settingsFile).absoluteDir();
    QList<Found> found;
    const QStringList names = namesStartingWith(folder, prefix);
    for (const QString &name : names) {
        if (name == own)
            continue;
        const QStringList owner = name.mid(prefix.size()).split(QLatin1Char('.'));
        Found file;
        file.path = folder.absoluteFilePath(name);
        if (owner.size() == 1 && allDigits(owner.at(0), 10)) {
            // Kept by an earlier version of the program, by process id alone.
            file.ownerRuns = processExists(owner.at(0).toLongLong());
            file.earlierForm = true;
        } else if (owner.size() == 3 && allDigits(owner.at(0), 10) && allDigits(owner.at(1))
                   && !owner.at(2).isEmpty()) {
            const qint64 pid = owner.at(0).toLongLong();
            const qint64 start = startOf(pid);
            file.ownerRuns = owner.at(2) == bootMark() && processExists(pid)
                             && (start < 0 || start == owner.at(1).toLongLong());
        } else {
            // A file kept aside, or of no owner this program writes.
            continue;
        }
        found << file;
    }
    return found;
}

FileRead readFile(const Found &pending, Changes *changes, QString *why)
{
    changes->clear();
    QByteArray bytes;
    const IniFile::Result read = IniFile::readBytes(pending.path, IniFile::OwnFileOnly, &bytes, why);
    if (read == IniFile::Missing)
        return FileRead::Gone;
    const bool parsed = read == IniFile::Read
                        && (pending.earlierForm ? parseEarlierForm(bytes, modifiedAt(pending.path), changes, why)
                                                : parse(bytes, changes, why));
    return parsed ? FileRead::Whole : FileRead::NotWhole;
}

namespace {

// What keptBeside found last, kept while the system tells of nothing named
// like a pending file changing in the folder.
struct BesideFound
{
    QMutex mutex;
    QString settingsFile;
    QString ownName;
    qint64 pid = 0;  // the process that watches (a forked one watches anew)
    int events = -1; // the system's notices of changes in the folder
    bool valid = false;
    QMap<QString, QList<Stamp>> kept;

    ~BesideFound() { stopWatching(); }

    void stopWatching()
    {
        if (events >= 0 && pid == ::getpid())
            ::close(events);
        events = -1;
        valid = false;
    }
};

BesideFound &besideFound()
{
    static BesideFound found;
    return found;
}

std::atomic<int> s_besideListings{0};

// File systems shared over the network, on which the system tells nothing
// of another machine's changes.
bool sharedOverNetwork(const QString &folder)
{
    struct statfs fs {};
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs and others)
    case 0x00C36400UL: // Ceph
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x01021997UL: // 9P
    case 0x564CUL:     // NCP
    case 0x01161970UL: // GFS2
    case 0x7461636FUL: // OCFS2
    case 0x0BD00BD0UL: // Lustre
        return true;
    default:
        return false;
    }
}

// Takes the notices that came since the last call: false when one of them
// may concern a pending file (one named so, other than this program's own)
// or the watch of the folder ended.
bool nothingChanged(BesideFound &found, const QString &prefix)
{
    bool unchanged = true;
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(found.events, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN) {
                found.stopWatching();
                return false;
            }
            break;
        }
        for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event)) + ssize_t(event->len);
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                found.stopWatching();
                return false;
            }
            if (event->mask & IN_Q_OVERFLOW) {
                unchanged = false;
                continue;
            }
            if (event->len == 0)
                continue;
            const QString name = QFile::decodeName(QByteArray(event->name));
            if (name.startsWith(prefix, Qt::CaseInsensitive) && name != found.ownName)
                unchanged = false;
        }
    }
    return unchanged;
}

} // namespace

QMap<QString, QList<Stamp>> keptBeside(const QString &settingsFile)
{
    BesideFound &found = besideFound();
    QMutexLocker lock(&found.mutex);
    const QString own = QFileInfo(fileOf(settingsFile)).fileName();
    if (found.settingsFile != settingsFile || found.ownName != own || found.pid != ::getpid()) {
        found.stopWatching();
        found.settingsFile = settingsFile;
        found.ownName = own;
        found.pid = ::getpid();
    }
    const QString folder = QFileInfo(settingsFile).absolutePath();
    const QString prefix = prefixOf(settingsFile);
    if (found.events < 0 && !sharedOverNetwork(folder)) {
        found.events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (found.events >= 0
            && ::inotify_add_watch(found.events, QFile::encodeName(folder).constData(),
                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE
                                       | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR)
                   < 0)
            found.stopWatching();
        found.valid = false;
    }
    // The notices are taken before the folder is listed: what changes while
    // it is listed is told at the next call.
    if (found.events >= 0 && nothingChanged(found, prefix) && found.valid)
        return found.kept;

    QMap<QString, QList<Stamp>> kept;
    ++s_besideListings;
    for (const Found &pending : filesBeside(settingsFile)) {
        Changes changes;
        if (readFile(pending, &changes) != FileRead::Whole)
            continue;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            QList<Stamp> &stamps = kept[it.key()];
            if (!stamps.contains(it->stamp))
                stamps << it->stamp;
        }
    }
    found.kept = kept;
    found.valid = found.events >= 0;
    return kept;
}

int besideListings()
{
    return s_besideListings;
}

QString keepAside(const QString &path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 100; ++n) {
        const QString aside = path + kAside + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        const QByteArray to = QFile::encodeName(aside);
        struct stat there {};
        if (::lstat(to.constData(), &there) == 0)
            continue;
        return ::rename(from.constData(), to.constData()) == 0 ? aside : QString();
    }
    return QString();
}

int removeLeftovers(const QString &settingsFile)
{
    const QString stem = QStringLiteral(".") + prefixOf(settingsFile);
    const QString mark = QStringLiteral(".tombra-");
    const QDir folder = QFileInfo(settingsFile).absoluteDir();
    const QStringList names = namesStartingWith(folder, stem);
    QStringList targets;
    for (const QString &name : names) {
        const int at = name.lastIndexOf(mark);
        if (at > stem.size())
            targets << name.mid(1, at - 1);
    }
    targets.removeDuplicates();
    int removed = 0;
    for (const QString &target : qAsConst(targets))
        removed += SafeFile::removeLeftovers(folder.absoluteFilePath(target));
    return removed;
}

} // namespace PendingChanges
