#include "core/PendingChanges.h"

#include "core/IniFile.h"
#include "core/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace PendingChanges {

namespace {

const QString kSet = QStringLiteral("Set/");
const QString kRemoved = QStringLiteral("Removed/");
const QString kStamp = QStringLiteral("Stamp/");
// The last line: the digest of every byte before it.
const QByteArray kWhole = "; whole ";
const QString kMark = QStringLiteral(".pending.");
const QString kAside = QStringLiteral(".damaged");

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A whole number above 0 written in decimal digits only.
bool parseStamp(const QVariant &value, qint64 *stamp)
{
    if (value.userType() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > 19)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    *stamp = text.toLongLong(&ok);
    return ok && *stamp > 0;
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

} // namespace

QByteArray format(const Changes &changes)
{
    IniFile::Values values;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it->removed)
            values.insert(kRemoved + it.key(), QStringLiteral("true"));
        else
            values.insert(kSet + it.key(), it->value);
        values.insert(kStamp + it.key(), QString::number(it->stamp));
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
    QMap<QString, qint64> stamps;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &entry = it.key();
        const bool set = entry.startsWith(kSet);
        const bool removed = entry.startsWith(kRemoved);
        const bool stamp = entry.startsWith(kStamp);
        const QString key = entry.mid(set ? kSet.size() : removed ? kRemoved.size() : kStamp.size());
        if ((!set && !removed && !stamp) || key.isEmpty() || IniFile::normalizedKey(key) != key)
            return refuse(notChanges);
        if (stamp) {
            qint64 when = 0;
            if (!parseStamp(it.value(), &when))
                return refuse(notChanges);
            stamps.insert(key, when);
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
    // Each change has its moment, and each moment its change.
    if (stamps.keys() != read.keys())
        return refuse(notChanges);
    for (auto it = read.begin(); it != read.end(); ++it)
        it->stamp = stamps.value(it.key());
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
        change.stamp = qMax<qint64>(1, keptAt);
        read.insert(key, change);
    }
    if (read.isEmpty())
        return refuse(notChanges);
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
    const QStringList names = folder.entryList({prefix + QLatin1Char('*')},
                                               QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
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
    const QStringList names =
        folder.entryList({stem + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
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
