// What the program makes of its settings file at start: whatever stands in
// its place (a FIFO, a link, another account's file, a read-only mount, a
// disk that fills up later), the start never waits on it, says what is
// wrong, and never starts with every right on settings it could not read.
#include "support/ChildProcess.h"
#include "support/FifoGuard.h"
#include "support/IniOracle.h"
#include "support/PaintCount.h"
#include "support/SettingsStoreAt.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/AppResources.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/FileLock.h"
#include "core/IniFile.h"
#include "core/PendingChanges.h"
#include "core/SafeFile.h"
#include "core/UiPrompt.h"
#include "core/Wait.h"
#include "database/SchemaIni.h"
#include "editor/DrawView.h"
#include "users/CUserGroupDataBase.h"
#include "users/QLoginDialog.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include <sodium.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray LoginOn = "[Application]\nUseLogin=true\n";

// Gives the path to another account; false where this process may not.
bool giveAway(const QString &path)
{
    return ::lchown(QFile::encodeName(path).constData(), ::getuid() + 1, gid_t(-1)) == 0;
}

// One modification time for every file that must look alike.
bool setSameTime(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
           && file.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC),
                               QFileDevice::FileModificationTime);
}

// INI-like text drawn from the pieces that mean something to a reader.
QByteArray drawIniText(QRandomGenerator &random)
{
    static const char *const pieces[] = {
        "[", "]", "=", ";", "\"", "\\", ",", "%", "%U", "%2F", "%U00e4", "%zz", "\n", "\r", "\r\n", " ",
        "\t", "x", "\\x", "\\0", "\\7", "\\n", "a", "B", "9", "f", "/", "//", "@", "@@", "@Variant(",
        "@ByteArray(", "@String(", "@Rect(1 2 3 4)", "@Size(5 6)", "@Point(7)", "@Invalid()", "@DateTime(", ")",
        "general", "%General", "[General]", "[%general]", "[Security]", "Key=", "DocumentKey=", "\xEF\xBB\xBF",
        "\xC3\xA4", "\xFF", "\x80", "\0", "\x01", "\\\n", "\"a,b\"", "k=v\n", "l=1, 2 ,\"3\"\n",
        "%00", "%0", "%25", "%U0000", "%2500", "[General%00x]", "[%General%00]", "[%25General]", "[General%25]"};
    // Section names near the ones the reader treats specially, holding a
    // NUL byte or "%".
    static const QByteArray sections[] = {
        QByteArray("[General\0x]", 11),   QByteArray("[general\0]", 10), QByteArray("[%General\0]", 11),
        QByteArray("[%general\0x]", 12),  QByteArray("[\0General]", 10), QByteArray("[Gen\0eral]", 10),
        QByteArray("[ General\0 ]", 12), "[%%general]",                 "[General%]",
        "[%]"};
    const int pieceCount = int(sizeof pieces / sizeof *pieces);
    const int sectionCount = int(sizeof sections / sizeof *sections);
    QByteArray text;
    const int count = random.bounded(40);
    for (int i = 0; i < count; ++i) {
        const int drawn = random.bounded(pieceCount + sectionCount);
        if (drawn >= pieceCount) {
            text += sections[drawn - pieceCount];
            continue;
        }
        const char *piece = pieces[drawn];
        // The NUL piece is one byte.
        text += *piece ? QByteArray(piece) : QByteArray(1, '\0');
    }
    return text;
}

// A value of every kind a store keeps (the kinds the program writes).
QVariant drawValue(QRandomGenerator &random)
{
    static const char16_t characters[] = u"aZ09 ,;=\"\\@()%/\t\n\r\u0001\u007f\u00e4\u20ac\uffff\0xF";
    const auto text = [&random] {
        QString s;
        for (int n = random.bounded(8); n > 0; --n)
            s += QChar(characters[random.bounded(int(sizeof characters / sizeof *characters) - 1)]);
        return s;
    };
    switch (random.bounded(14)) {
    case 0:
        return QVariant();
    case 1:
        return int(random.generate());
    case 2:
        return random.bounded(2) == 1;
    case 3:
        return double(random.bounded(1000)) / 8;
    case 4: {
        QByteArray bytes;
        for (int n = random.bounded(8); n > 0; --n)
            bytes += char(random.bounded(256));
        return bytes;
    }
    case 5: {
        QStringList list;
        for (int n = random.bounded(4); n > 0; --n)
            list << text();
        return list;
    }
    case 6: {
        QVariantList list;
        for (int n = random.bounded(4); n > 0; --n)
            list << (random.bounded(2) ? QVariant(text()) : QVariant(int(random.bounded(100))));
        return list;
    }
    case 7:
        return QRect(random.bounded(9), -random.bounded(9), random.bounded(9), random.bounded(9));
    case 8:
        return QSize(random.bounded(9), random.bounded(9));
    case 9:
        return QPoint(-random.bounded(9), random.bounded(9));
    case 10:
        return QSizeF(double(random.bounded(1000)) / 8, -double(random.bounded(9)));
    case 11:
        return QColor(random.bounded(256), 0, 0);
    case 12:
        return QString(QLatin1Char('@') + text());
    default:
        return text();
    }
}

QString drawKey(QRandomGenerator &random)
{
    static const char *const parts[] = {"General", "general", "Security", "a b", "%", "\xC3\xA4", "\xE2\x82\xAC",
                                        "Key", "x.y-z_1", ";", "=", "[", "]", "\\"};
    QStringList path;
    for (int n = 1 + random.bounded(3); n > 0; --n)
        path << QString::fromUtf8(parts[random.bounded(int(sizeof parts / sizeof *parts))]);
    return path.join(QLatin1Char('/'));
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}


// A listening socket at path for its lifetime.
struct Socket
{
    explicit Socket(const QString &path) : path(QFile::encodeName(path))
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(this->path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, this->path.constData(), size_t(this->path.size()));
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
        ::unlink(path.constData());
    }
    QByteArray path;
    int fd = -1;
    bool bound = false;
};

// For its lifetime the process is the account (its real and effective
// user and group; root stays the saved one, to come back to), where
// `change` is set: a root test takes the identity of an account that is
// not root, whose permissions the system checks.
struct AsAccount
{
    AsAccount(bool change, uid_t account) : changed(change)
    {
        if (changed && (::setresgid(gid_t(account), gid_t(account), 0) != 0 || ::setresuid(account, account, 0) != 0))
            qFatal("cannot act as account %u", unsigned(account));
    }
    ~AsAccount()
    {
        if (changed && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
            qFatal("cannot act as root again");
    }
    AsAccount(const AsAccount &) = delete;
    AsAccount &operator=(const AsAccount &) = delete;
    const bool changed;
};

// The texts of the warnings shown so far.
QStringList warnings()
{
    QStringList texts;
    for (const UiPrompt::Request &request : UiPrompt::history())
        texts << request.text;
    return texts;
}

// What the start makes of the store as it stands: "stops", "asks for a
// login" (the dialog is cancelled) or "starts with every right". *shown
// receives the warnings of the start.
QString startOutcome(QStringList *shown)
{
    UiPrompt::clearHistory();
    const bool starts = Startup::reportSettingsProblems();
    *shown = warnings();
    if (!starts)
        return QStringLiteral("stops");
    bool loginAsked = false;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [&loginAsked](QDialog *dialog) {
        loginAsked = qobject_cast<QLoginDialog *>(dialog) != nullptr;
    }));
    Startup::Session session;
    const bool started = Startup::login(&session);
    UiPrompt::clearHistory();
    if (loginAsked)
        return QStringLiteral("asks for a login");
    if (!started)
        return QStringLiteral("stops");
    const bool everyRight = session.deniedMenuActions.isEmpty() && session.deniedPropertyGroups.isEmpty()
                            && session.deniedDocks.isEmpty() && session.deniedDialogItems.isEmpty();
    return everyRight ? QStringLiteral("starts with every right") : QStringLiteral("starts restricted");
}

// Kills a child process unless dismissed within waitMs: a test that would
// wait on the child forever goes on, and sees that it fired.
class ChildWatch
{
public:
    ChildWatch(qint64 pid, int waitMs)
        : m_thread([this, pid, waitMs] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_dismissed; })) {
                  m_fired = true;
                  ::kill(pid_t(pid), SIGKILL);
              }
          })
    {
    }
    ~ChildWatch() { dismiss(); }
    void dismiss()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dismissed = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool fired() const { return m_fired; }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_dismissed = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};


// A change of one key, by one program (or, with program -1, by the program
// that was running before the others), at a moment of the test's clock.
struct PendingStep
{
    enum Kind { Set, Remove, Events };
    Kind kind = Set;
    int program = 0;
    QString group;
    QString key;
    QVariant value;
    qint64 time = 0;
    // The pending write that keeps it (1: the first write, which finds the
    // lock held; the change of the n-th step after it: n + 1).
    int write = 0;
};

// The line that asks a changer child for a change at a moment.
QByteArray changeCommand(const char *kind, const QString &group, const QString &key, const QVariant &value,
                         qint64 time)
{
    QByteArray streamedValue;
    {
        QDataStream stream(&streamedValue, QIODevice::WriteOnly);
        stream << value;
    }
    return QByteArray(kind) + ' ' + group.toUtf8().toHex() + '.' + ' ' + key.toUtf8().toHex() + '.' + ' '
           + streamedValue.toBase64() + ' ' + QByteArray::number(time) + '\n';
}

// A value as the settings file and a pending file give it back.
QVariant asStored(const QVariant &value)
{
    IniFile::Values values;
    if (!IniFile::parse(IniFile::format({{QStringLiteral("k"), value}}), &values))
        qFatal("a value of a kind the store keeps cannot be read back");
    return values.value(QStringLiteral("k"));
}

// One case of laterChangeOfEveryKeyWinsAfterKills.
struct PendingCase
{
    int programs = 1;
    int mode = 0600;
    IniFile::Values base;
    // Changes written before any of the programs below started, each by a
    // start whose clock is drawn (a day ahead, a day behind, at its last
    // moment): every program knows of them from the settings file.
    QList<PendingStep> early;
    QList<PendingStep> steps;
    // Of each program, the pending write it is killed at (0: none; it is
    // killed after its last change) and the moment: 1 with its bytes
    // written, 2 whole before the rename, 3 renamed.
    int killWrite[2] = {0, 0};
    int killMoment[2] = {0, 0};
    QList<PendingStep> later;
    // The clocks: each changing program's (as drawn, a day ahead or
    // behind, or at its last moment), that of the program that runs through
    // it all for its later changes and the next start (a day ahead or
    // behind, behind every other, or at its last moment), and of each
    // early change's start. Whatever they say, a change made later wins over
    // one made before it, as far as the clocks can tell: a program's change
    // wins over every change its program knew of, and changes made without
    // knowing of each other follow their clocks.
    enum Clock { AsDrawn, DayAhead, FarBehind, AtLimit, DayBehind, FirstMoment };
    Clock changerClock[2] = {AsDrawn, AsDrawn};
    Clock runningClock = AsDrawn;
    Clock otherClock = FirstMoment;
    // The second program starts once the first has ended, and takes in
    // what it kept (so its changes are made after those).
    bool oneAfterTheOther = false;
    // Another program starts before the later changes and takes in what the
    // changing programs kept: the one running through it all learns of
    // their stamps only from the file.
    bool otherStart = false;
    // The settings file's stamps of the early changes as the previous
    // version wrote them: a moment alone, without places or a count of
    // writes.
    bool earlierStamps = false;
    // The moment after every step (the next start's).
    qint64 endTime = 0;

    static qint64 onClock(Clock clock, qint64 time)
    {
        constexpr qint64 day = qint64(24) * 3600 * 1000000000;
        switch (clock) {
        case AsDrawn:
            break;
        case DayAhead:
            return time + day;
        case FarBehind:
            return time - 999000;
        case AtLimit:
            return std::numeric_limits<qint64>::max();
        case DayBehind:
            return time - day;
        case FirstMoment:
            return 1;
        }
        return time;
    }
    qint64 changerTime(const PendingStep &step) const { return onClock(changerClock[step.program], step.time); }
    qint64 runningTime(const PendingStep &step) const { return onClock(runningClock, step.time); }
    // The clock of a start made at `time` with that clock.
    qint64 earlyTime(const PendingStep &step) const { return onClock(Clock(step.write), step.time); }

    static QString fullKey(const PendingStep &step)
    {
        return IniFile::normalizedKey(step.group + QLatin1Char('/') + step.key);
    }

    static PendingCase draw(int n)
    {
        static const char *const groups[] = {"Application", "Printer", "Security", "RecentFiles",
                                             "Item/Default/Text", "General", ""};
        static const char *const keys[] = {"Zoom", "UseLogin", "Name", "a b", "\xC3\xA4\xE2\x82\xAC", "File0"};
        QRandomGenerator random(9200 + quint32(n));
        PendingCase c;
        c.programs = n % 2 == 0 ? 1 : 2;
        c.mode = random.bounded(3) == 0 ? 0640 : 0600;
        // The keys a program changes: all of them, or, for two programs
        // whose changes cannot be ordered by knowledge or by one clock,
        // each its own half (no clock can tell which of two such changes of
        // one key came later).
        const auto drawStep = [&](PendingStep *step, int half) {
            const int groupCount = int(std::size(groups));
            const int group = half < 0 ? random.bounded(groupCount)
                                       : half + 2 * random.bounded((groupCount - half + 1) / 2);
            step->group = QString::fromUtf8(groups[group]);
            step->key = QString::fromUtf8(keys[random.bounded(int(std::size(keys)))]);
            step->kind = random.bounded(5) == 0 ? PendingStep::Remove : PendingStep::Set;
            step->value = drawValue(random);
        };
        for (int k = random.bounded(3, 8); k > 0; --k) {
            PendingStep step;
            drawStep(&step, -1);
            c.base.insert(fullKey(step), step.value);
        }
        qint64 time = qint64(1700000000) * 1000000000;
        // Earlier starts' changes, most of them stamped beyond the clocks
        // that follow or at the last moment there is. Their clock is kept
        // in `write`.
        static const Clock earlyClocks[] = {DayAhead, AtLimit, DayAhead, AtLimit, AsDrawn, DayBehind};
        for (int k = random.bounded(4) == 0 ? 0 : random.bounded(1, 5); k > 0; --k) {
            PendingStep step;
            step.program = -1;
            drawStep(&step, -1);
            step.write = earlyClocks[random.bounded(int(std::size(earlyClocks)))];
            step.time = (time += 1000);
            c.early << step;
        }
        c.earlierStamps = !c.early.isEmpty() && random.bounded(3) == 0;
        static const Clock changerClocks[] = {AsDrawn, DayAhead, DayBehind, AtLimit};
        c.changerClock[0] = changerClocks[random.bounded(4)];
        c.changerClock[1] = changerClocks[random.bounded(c.changerClock[0] == AtLimit ? 3 : 4)];
        if (c.programs == 2 && random.bounded(3) == 0)
            c.changerClock[1] = c.changerClock[0] == AtLimit ? AsDrawn : c.changerClock[0];
        c.oneAfterTheOther = c.programs == 2 && random.bounded(2) == 0;
        const bool ownHalves = c.programs == 2 && !c.oneAfterTheOther && c.changerClock[0] != c.changerClock[1];
        // Each program's changes: some before its first write, the event
        // loop's write that finds the lock held, the rest after it.
        QList<PendingStep> own[2];
        for (int p = 0; p < c.programs; ++p) {
            const int before = 1 + random.bounded(3);
            const int after = c.programs == 1 ? 4 : 1 + random.bounded(4);
            for (int s = 0; s < before + 1 + after; ++s) {
                PendingStep step;
                step.program = p;
                if (s == before) {
                    step.kind = PendingStep::Events;
                    step.write = 1;
                } else {
                    drawStep(&step, ownHalves ? p : -1);
                    step.write = s < before ? 1 : s - before + 1;
                }
                own[p] << step;
            }
            if (c.programs == 1) {
                // Every write and moment of one program, in turn.
                const int k = (n / 2) % 15;
                c.killWrite[p] = k / 3 + 1;
                c.killMoment[p] = k % 3 + 1;
            } else if (random.bounded(4) != 0) {
                c.killWrite[p] = 1 + random.bounded(after + 1);
                c.killMoment[p] = 1 + random.bounded(3);
            }
        }
        // The two programs' steps interleaved, each in its own order (or
        // the second's after all of the first's).
        int next[2] = {0, 0};
        while (next[0] < own[0].size() || next[1] < own[1].size()) {
            const int p = next[1] >= own[1].size()                       ? 0
                          : next[0] >= own[0].size() || c.oneAfterTheOther ? (next[0] >= own[0].size() ? 1 : 0)
                                                                         : int(random.bounded(2));
            PendingStep step = own[p].at(next[p]++);
            step.time = (time += 1000);
            c.steps << step;
        }
        if (random.bounded(2) == 0) {
            for (int k = 1 + random.bounded(3); k > 0; --k) {
                PendingStep step;
                step.program = -1;
                drawStep(&step, -1);
                step.time = (time += 1000);
                c.later << step;
            }
        }
        c.endTime = (time += 1000);
        // The running program's clock: the next start's too. Two programs'
        // changes at the last moment there is are told apart by nothing but
        // which was written last: the running program's are.
        static const Clock runningClocks[] = {AsDrawn, DayAhead, FarBehind, AtLimit, DayBehind};
        c.runningClock = runningClocks[random.bounded(int(std::size(runningClocks)))];
        c.otherStart = random.bounded(2) == 0;
        static const Clock otherClocks[] = {FirstMoment, AsDrawn, DayAhead, DayBehind, AtLimit};
        c.otherClock = otherClocks[random.bounded(int(std::size(otherClocks)))];
        return c;
    }

    // Whether the program is killed at this step (it never answers it).
    bool killedAt(const PendingStep &step) const
    {
        return step.kind != PendingStep::Set && step.kind != PendingStep::Remove
                   ? killWrite[step.program] == 1
                   : killWrite[step.program] > 1 && step.write == killWrite[step.program]
                         && step.write != 1;
    }

    // Whether the step's change reached a pending file whole.
    bool kept(const PendingStep &step) const
    {
        const int w = killWrite[step.program];
        return w == 0 || step.write < w || (step.write == w && killMoment[step.program] == 3);
    }

    // Leftovers of killed writes: one for each write killed before its
    // rename (the second program's start removes the first's).
    int killedBeforeRename() const
    {
        int count = 0;
        for (int p = oneAfterTheOther ? 1 : 0; p < programs; ++p)
            count += killWrite[p] > 0 && killMoment[p] < 3 ? 1 : 0;
        return count;
    }

    // The settings the next start holds: the base, then every change kept
    // or written, in the order they were made.
    IniFile::Values expected() const
    {
        IniFile::Values values;
        for (auto it = base.cbegin(); it != base.cend(); ++it)
            values.insert(it.key(), asStored(it.value()));
        QList<PendingStep> made = early;
        for (const PendingStep &step : steps) {
            if (step.kind != PendingStep::Events && kept(step))
                made << step;
        }
        made << later;
        for (const PendingStep &step : qAsConst(made)) {
            if (step.kind == PendingStep::Remove)
                values.remove(fullKey(step));
            else
                values.insert(fullKey(step), asStored(step.value));
        }
        return values;
    }

    QString shown() const
    {
        static const char *const clocks[] = {"as drawn", "a day ahead", "far behind", "at its limit", "a day behind",
                                             "at the first moment"};
        QStringList lines;
        lines << QStringLiteral("changers' clocks %1 and %2%3, running program's clock %4%5")
                     .arg(QLatin1String(clocks[changerClock[0]]), QLatin1String(clocks[changerClock[1]]),
                          oneAfterTheOther ? QStringLiteral(" (one after the other)") : QString(),
                          QLatin1String(clocks[runningClock]),
                          otherStart ? QStringLiteral(", another start (clock %1) takes the kept changes in")
                                           .arg(QLatin1String(clocks[otherClock]))
                                     : QString());
        if (earlierStamps)
            lines << QStringLiteral("the settings file's stamps in the previous version's form");
        for (const PendingStep &step : early)
            lines << QStringLiteral("%1: a start (clock %2) %3 %4")
                         .arg(step.time)
                         .arg(QLatin1String(clocks[step.write]))
                         .arg(step.kind == PendingStep::Remove ? QStringLiteral("removes") : QStringLiteral("sets"))
                         .arg(fullKey(step));
        for (int p = 0; p < programs; ++p)
            lines << QStringLiteral("program %1 killed at write %2, moment %3").arg(p).arg(killWrite[p]).arg(killMoment[p]);
        for (const PendingStep &step : steps + later)
            lines << QStringLiteral("%1: program %2 %3 %4 write %5")
                         .arg(step.time)
                         .arg(step.program)
                         .arg(step.kind == PendingStep::Events ? QStringLiteral("events")
                              : step.kind == PendingStep::Remove ? QStringLiteral("removes")
                                                                 : QStringLiteral("sets"))
                         .arg(fullKey(step))
                         .arg(step.write);
        return lines.join(QLatin1Char('\n'));
    }
};

// The pending files in the folder (not those kept aside), and the
// leftovers of pending writes.
QStringList pendingFiles(const QString &folder)
{
    QStringList files;
    for (const QString &name : QDir(folder).entryList({QStringLiteral(".TOMBRA.ini.pending.*")},
                                                      QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.endsWith(QLatin1String(".damaged")))
            files << folder + QLatin1Char('/') + name;
    }
    return files;
}

QStringList pendingLeftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("..TOMBRA.ini.pending.*")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Holds the settings lock of the folder as another program does: the
// descriptor, closed to let it go.
int holdLock(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/.TOMBRA.ini.lock")).constData(),
                          O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        Startup::watchSettingsWrites();
    }

    // Each settings file the start may meet: how it starts, and the one
    // warning it gives (naming the file or folder and the reason).
    void settingsFileAtStart_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason"); // empty: no warning
        QTest::newRow("no settings file yet") << "starts with every right" << QString();
        QTest::newRow("login on") << "asks for a login" << QString();
        QTest::newRow("FIFO") << "stops" << "Not a regular file";
        QTest::newRow("FIFO in a folder that is refused") << "stops" << "Not a regular file";
        QTest::newRow("folder in its place") << "stops" << "Not a regular file";
        QTest::newRow("link to a settings file") << "stops" << "The file is a link";
        QTest::newRow("link to /dev/null") << "stops" << "The file is a link";
        QTest::newRow("another account's file and folder, login on")
            << "stops" << "The file belongs to another account";
        QTest::newRow("another account's file, login off") << "stops" << "The file belongs to another account";
        // A list of texts claiming 185 million items in a few bytes: nothing
        // of the file is taken.
        QTest::newRow("a value that claims more than it holds, login on")
            << "stops"
            << "The value of Editor/Colors on line 4 cannot be read: it is of no kind this program writes there, "
               "or it declares more than it holds";
        QTest::newRow("read-only mount, login on") << "asks for a login" << systemText(EROFS);
        QTest::newRow("full disk after start, login on") << "asks for a login" << QString();
    }

    void settingsFileAtStart()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        const QString task = ChildProcess::task();
        // The rows that need a mount run in a child that sees it.
        if (!task.isEmpty()) {
            const QString base = qEnvironmentVariable("TOMBRA_CONFIG_BASE");
            if (row.startsWith(QLatin1String("full disk")))
                QVERIFY(TestHarness::writeFile(base + QStringLiteral("/Halvex/TOMBRA.ini"), LoginOn));
            SettingsStoreAt store(base);
            checkStart(base, outcome, reason);
            if (row.startsWith(QLatin1String("full disk")))
                settingsLostLaterAreTold(base);
            return;
        }

        const QString base = TestHarness::makeFolder(QStringLiteral("config ") + row);
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString elsewhere = TestHarness::makeFolder(QStringLiteral("elsewhere ") + row);
        QVERIFY(TestHarness::writeFile(elsewhere + QStringLiteral("/TOMBRA.ini"), "[Application]\nUseLogin=false\n"));

        if (row == QLatin1String("login on")) {
            QVERIFY(TestHarness::writeFile(file, LoginOn));
        } else if (row == QLatin1String("FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(file));
        } else if (row == QLatin1String("FIFO in a folder that is refused")) {
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QFile::link(elsewhere, folder));
            QVERIFY(SpecialFiles::makeFifo(elsewhere + QStringLiteral("/TOMBRA.ini")));
        } else if (row == QLatin1String("folder in its place")) {
            QVERIFY(QDir().mkpath(file));
        } else if (row == QLatin1String("link to a settings file")) {
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/TOMBRA.ini"), file));
        } else if (row == QLatin1String("link to /dev/null")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), file));
        } else if (row.startsWith(QLatin1String("another account's"))) {
            QVERIFY(TestHarness::writeFile(file, row.endsWith(QLatin1String("login on")) ? LoginOn : QByteArray()));
            if (!giveAway(file) || (row.contains(QLatin1String("folder")) && !giveAway(folder)))
                QSKIP("cannot give a file to another account here");
        } else if (row.startsWith(QLatin1String("a value that claims"))) {
            QVERIFY(TestHarness::writeFile(file, LoginOn + "[Editor]\nColors=@Variant(\\0\\0\\0\\xb\\xb\\xb\\xb\\xb"
                                                             "\\0\\0\\0\\x2\\0\\x61)\nZoom=2\n"));
        } else if (row.startsWith(QLatin1String("read-only"))) {
            QVERIFY(TestHarness::writeFile(file, LoginOn));
            runInChild(ChildProcess::onReadOnlyFolder(folder, childFunction(), row, childEnvironment(base),
                                                      &m_childOutput));
            return;
        } else if (row.startsWith(QLatin1String("full disk"))) {
            runInChild(ChildProcess::onSmallDisk(folder, QStringLiteral("1m"), childFunction(), row,
                                                 childEnvironment(base), &m_childOutput));
            return;
        }

        // A reader that waits on a FIFO is let go by the guard, and the
        // test fails.
        SpecialFiles::FifoGuard guard(file, 2000);
        {
            SettingsStoreAt store(base);
            checkStart(base, outcome, reason);
        }
        guard.dismiss();
        QVERIFY2(!guard.fired(), "the start waited on the FIFO");
    }

    // A settings file with a value the reader will not take (of each kind
    // it refuses, alone or in a list, the login requirement's own among
    // them): the box names the key and its line, what the line holds that
    // cannot be taken and what the program takes there, and advises no
    // step that loses the file's other settings. Mending the line as it
    // advises starts the program with the login requirement as it was.
    void unreadableValueIsMendedInItsLine_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("holds");
        QTest::addColumn<QByteArray>("mended"); // a value the box says the program takes there
        const QString dateTime = QStringLiteral("a date and time in Qt's stored form");
        const QString notKept = QStringLiteral("of a kind this program does not keep");
        const QString declaresMore = QStringLiteral("that declares more than it holds");
        QTest::newRow("date and time") << QByteArray(LoginOn + "Zoom=@DateTime(\\0\\0\\0\\x10\\0%\\x8b)\n")
                                       << "Application/Zoom" << 3 << dateTime << QByteArray("2");
        QTest::newRow("date and time in a list")
            << QByteArray(LoginOn + "\n[File]\nRecentFiles=a.card, @DateTime(\\0\\0\\0\\x10), b.card\n")
            << "File/RecentFiles" << 5 << dateTime << QByteArray("a.card, b.card");
        QTest::newRow("a kind not kept") << QByteArray(LoginOn + "[Editor]\nOrigin=@Variant(\\0\\0\\0\\x19\\0\\0\\0"
                                                              "\\x1\\0\\0\\0\\x2)\nZoom=2\n")
                                         << "Editor/Origin" << 4 << notKept << QByteArray("1 2");
        QTest::newRow("claims more than it holds")
            << QByteArray(LoginOn + "[Editor]\nColors=@Variant(\\0\\0\\0\\xb\\xb\\xb\\xb\\xb\\0\\0\\0\\x2\\0\\x61)\n")
            << "Editor/Colors" << 4 << declaresMore << QByteArray("red");
        QTest::newRow("the login requirement itself")
            << QByteArray("[Application]\nZoom=2\nUseLogin=@Variant(\\0\\0\\0\\x1\\x1)\n") << "Application/UseLogin"
            << 3 << notKept << QByteArray("true");
        // A text (a kind the program keeps) that claims 255 bytes and holds
        // two: cut short, whatever its kind; a list (a kind kept) holding a
        // date and time (a kind not kept), whole.
        QTest::newRow("a text cut short") << QByteArray(LoginOn + "[Printer]\nName=@Variant(\\0\\0\\0\\n\\0\\0\\0\\xff\\0\\x61)\n")
                                          << "Printer/Name" << 4 << declaresMore << QByteArray("Card printer");
        QTest::newRow("a list holding a kind not kept")
            << QByteArray(LoginOn + "[File]\nRecent=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\x10"
                                    "\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n")
            << "File/Recent" << 4 << notKept << QByteArray("a.card");
    }

    void unreadableValueIsMendedInItsLine()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, key);
        QFETCH(int, line);
        QFETCH(QString, holds);
        QFETCH(QByteArray, mended);
        const QString base = TestHarness::makeFolder(QStringLiteral("unreadable value ") +
                                                     QString::fromLatin1(QTest::currentDataTag()));
        const QString file = base + QStringLiteral("/Halvex/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, ini));
        SettingsStoreAt store(base);
        const AppSettings::StoreState state = AppSettings::storeState();
        QVERIFY(state.unread);
        QCOMPARE(state.problem, QStringLiteral("The value of %1 on line %2 cannot be read: it is of no kind this "
                                               "program writes there, or it declares more than it holds")
                                    .arg(key)
                                    .arg(line));
        const QString text = Startup::settingsProblemText(state);
        const QString said = QStringLiteral("Line %1 holds for %2 ").arg(line).arg(key);
        QVERIFY2(text.contains(said) && text.contains(holds), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("remove"), Qt::CaseInsensitive)
                     && !text.contains(QLatin1String("delete"), Qt::CaseInsensitive),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("there the program takes ")
                               + (key.endsWith(QLatin1String("UseLogin")) ? QStringLiteral("true")
                                                                          : QStringLiteral("a plain value"))),
                 qPrintable(text));
        QCOMPARE(readAll(file), ini);
        // The advice on the line, as the box of a running program gives it too.
        const auto advice = [&said](const QString &box) {
            const int from = box.indexOf(said);
            const QString end = QStringLiteral("whether a login is required among them.");
            const int to = box.indexOf(end, from);
            return from < 0 || to < 0 ? QString() : box.mid(from, to + end.size() - from);
        };
        const QString atStart = advice(text);
        QVERIFY2(atStart.contains(QLatin1String("Mend that line")), qPrintable(text));

        // The line mended as advised, the rest of the file as it was.
        QList<QByteArray> lines = ini.split('\n');
        QByteArray &bad = lines[line - 1];
        const QByteArray badLine = bad;
        bad = bad.left(bad.indexOf('=') + 1) + mended;
        QVERIFY(TestHarness::writeFile(file, lines.join('\n')));
        AppSettings::reopen();
        QVERIFY2(!AppSettings::storeState().unread, qPrintable(AppSettings::storeState().problem));
        QVERIFY(AppSettings::value(QStringLiteral("Application"), QStringLiteral("UseLogin")).toBool());

        // The same value put in while the program runs: the next change is
        // not written, and the box names the line as the start's does,
        // advises mending it, and no step that loses the file's other
        // settings. Mended, the change is written with the next one.
        bad = badLine;
        const QByteArray unreadable = lines.join('\n');
        QVERIFY(TestHarness::writeFile(file, unreadable));
        UiPrompt::clearHistory();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Settings cannot be written to ")));
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Unit"), 2);
        AppSettings::sync();
        QCOMPARE(readAll(file), unreadable);
        QCOMPARE(warnings().size(), 1);
        const QString running = warnings().first();
        QCOMPARE(advice(running), atStart);
        QVERIFY2(!running.contains(QLatin1String("remove"), Qt::CaseInsensitive)
                     && !running.contains(QLatin1String("delete"), Qt::CaseInsensitive),
                 qPrintable(running));
        bad = bad.left(bad.indexOf('=') + 1) + mended;
        QVERIFY(TestHarness::writeFile(file, lines.join('\n')));
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QStringLiteral("de_de"));
        AppSettings::sync();
        QVERIFY(AppSettings::storeState().problem.isEmpty());
        QVERIFY(readAll(file).contains("Unit=2"));
        QVERIFY(readAll(file).contains("UseLogin=true"));
        QCOMPARE(warnings().size(), 1);
    }

    // Every reader of a settings file of the program, against every kind of
    // thing in the file's place: each reads a regular file (its own user's
    // and no link, where the file can hold keys), and anything else it
    // refuses without waiting on it. The rows are every reader with every
    // kind; the oracle is that rule.
    void everySettingsReaderTakesOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("kind");
        for (const char *reader : {"settings file", "keys.ini", "Schema.ini", "style sheet", "translation table"}) {
            for (const char *kind : {"regular file", "link to a regular file", "another account's file", "FIFO",
                                     "link to a FIFO", "link to /dev/null", "link to /dev/zero", "folder", "socket",
                                     "dangling link"})
                QTest::addRow("%s, %s", reader, kind) << QString::fromLatin1(reader) << QString::fromLatin1(kind);
        }
    }

    void everySettingsReaderTakesOnlyRegularFiles()
    {
        QFETCH(QString, reader);
        QFETCH(QString, kind);
        const QString folder = TestHarness::makeFolder(QStringLiteral("r%1").arg(++m_readerRun));
        const QString program = folder + QStringLiteral("/p");
        QString path;
        QByteArray content;
        if (reader == QLatin1String("settings file")) {
            path = folder + QStringLiteral("/Halvex/TOMBRA.ini");
            content = "[Application]\nLanguage=marker\n";
        } else if (reader == QLatin1String("keys.ini")) {
            path = program + QStringLiteral("/keys.ini");
            content = "[Security]\nDocumentKey=0123456789ABCDEF\n";
        } else if (reader == QLatin1String("Schema.ini")) {
            path = folder + QStringLiteral("/Schema.ini");
            content = "[data.csv]\nFormat=Delimited(;)\n";
        } else if (reader == QLatin1String("style sheet")) {
            path = program + QStringLiteral("/styles/tombra_styles.qss");
            content = "QWidget { color: #123456; }";
        } else {
            path = program + QStringLiteral("/translations/zz.dat");
            content = "Open = Marker\n";
        }
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::setPermissions(QFileInfo(path).path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString elsewhere = folder + QStringLiteral("/t");
        std::unique_ptr<Socket> socket;
        if (kind == QLatin1String("regular file") || kind == QLatin1String("another account's file")) {
            QVERIFY(TestHarness::writeFile(path, content));
            if (kind.startsWith(QLatin1String("another")) && !giveAway(path))
                QSKIP("cannot give a file to another account here");
        } else if (kind == QLatin1String("link to a regular file")) {
            QVERIFY(TestHarness::writeFile(elsewhere, content));
            QVERIFY(QFile::link(elsewhere, path));
        } else if (kind == QLatin1String("FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(path));
        } else if (kind == QLatin1String("link to a FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(elsewhere));
            QVERIFY(QFile::link(elsewhere, path));
        } else if (kind.startsWith(QLatin1String("link to /dev/"))) {
            QVERIFY(QFile::link(kind.mid(8), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("socket")) {
            socket.reset(new Socket(path));
            if (!socket->bound)
                QSKIP("no socket can be made at this path");
        } else {
            QVERIFY(QFile::link(elsewhere, path));
        }
        // What the rule says.
        const bool regular = kind == QLatin1String("regular file") || kind == QLatin1String("link to a regular file")
                             || kind == QLatin1String("another account's file");
        const bool holdsKeys = reader == QLatin1String("settings file");
        const bool expected = regular && (!holdsKeys || kind == QLatin1String("regular file"));

        SpecialFiles::FifoGuard guard(path, 2000);
        UiPrompt::clearHistory();
        bool read = false;
        // What a reader that does not read the file says of it.
        bool toldAsFileProblem = false;
        if (reader == QLatin1String("settings file")) {
            SettingsStoreAt store(folder);
            read = AppSettings::value(QStringLiteral("Application"), QStringLiteral("Language")).toString()
                   == QLatin1String("marker");
            QCOMPARE(AppSettings::storeState().unread, !expected);
        } else if (reader == QLatin1String("keys.ini")) {
            const QString before = AppSettings::instance()->appDirPath;
            AppSettings::instance()->appDirPath = program;
            quint64 key = 0;
            read = AppSettings::readSecurityKey(QStringLiteral("DocumentKey"), &key) == AppSettings::KeyValid
                   && key == Q_UINT64_C(0x0123456789ABCDEF);
            // The start names the file and why, not the form of a key.
            QVERIFY(Startup::reportSettingsProblems());
            const QStringList shown = warnings();
            toldAsFileProblem = !shown.isEmpty();
            for (const QString &text : shown)
                toldAsFileProblem = toldAsFileProblem && text.contains(QStringLiteral("(%1):\n").arg(path))
                                    && !text.contains(QLatin1String("16 hexadecimal digits"));
            AppSettings::instance()->appDirPath = before;
        } else if (reader == QLatin1String("Schema.ini")) {
            QString error;
            read = SchemaIni::read(folder + QStringLiteral("/data.csv"), &error).delimiter == QLatin1Char(';');
            toldAsFileProblem = !error.isEmpty();
        } else if (reader == QLatin1String("style sheet")) {
            const QString before = AppSettings::instance()->appDirPath;
            AppSettings::instance()->appDirPath = program;
            qApp->setStyleSheet(QString());
            loadStyleSheet();
            read = qApp->styleSheet().contains(QLatin1String("#123456"));
            toldAsFileProblem = warnings().size() == 1
                                && warnings().first().startsWith(QStringLiteral("Cannot read file %1:\n").arg(path));
            qApp->setStyleSheet(QString());
            AppSettings::instance()->appDirPath = before;
        } else {
            const QString before = AppSettings::instance()->appDirPath;
            AppSettings::instance()->appDirPath = program;
            AppTranslation::instance()->load(QStringLiteral("zz"));
            read = AppTranslation::translate(QStringLiteral("Open")) == QLatin1String("Marker");
            toldAsFileProblem = warnings().size() == 1
                                && warnings().first().startsWith(QStringLiteral("Cannot read file %1:\n").arg(path));
            AppTranslation::instance()->load(QStringLiteral("none"));
            AppSettings::instance()->appDirPath = before;
        }
        guard.dismiss();
        QVERIFY2(!guard.fired(), "a reader waited on the FIFO");
        QCOMPARE(read, expected);
        // A file that is not read is told (the settings file's own rows are
        // the start's, above).
        if (reader != QLatin1String("settings file"))
            QCOMPARE(toldAsFileProblem, !expected);
    }

    // A settings file is parsed from the bytes read through its descriptor:
    // two files of the same size and time read one after the other each
    // give their own values, and keys.ini edited to another key of the same
    // length with its time kept gives the new key.
    void readerParsesTheBytesItRead()
    {
        const QString folder = TestHarness::makeFolder(QStringLiteral("same size and time"));
        const QString a = folder + QStringLiteral("/a.ini");
        const QString b = folder + QStringLiteral("/b.ini");
        QVERIFY(TestHarness::writeFile(a, "[Security]\nDocumentKey=1111111111111111\n"));
        QVERIFY(TestHarness::writeFile(b, "[Security]\nDocumentKey=2222222222222222\n"));
        QVERIFY(setSameTime(a) && setSameTime(b));
        for (const QString &path : {a, b, a}) {
            IniFile::Values values;
            QCOMPARE(IniFile::read(path, IniFile::OwnFileOnly, &values), IniFile::Read);
            QCOMPARE(values.value(QStringLiteral("Security/DocumentKey")).toString(),
                     QString(16, path == a ? QLatin1Char('1') : QLatin1Char('2')));
        }

        const QString program = TestHarness::makeFolder(QStringLiteral("program with keys"));
        const QString keysIni = program + QStringLiteral("/keys.ini");
        const QString before = AppSettings::instance()->appDirPath;
        AppSettings::instance()->appDirPath = program;
        for (const char digit : {'1', '2', '3'}) {
            QVERIFY(TestHarness::writeFile(keysIni, "[Security]\nDocumentKey=" + QByteArray(16, digit) + '\n'));
            QVERIFY(setSameTime(keysIni));
            quint64 key = 0;
            QCOMPARE(AppSettings::readSecurityKey(QStringLiteral("DocumentKey"), &key), AppSettings::KeyValid);
            QCOMPARE(key, QByteArray(16, digit).toULongLong(nullptr, 16));
        }
        AppSettings::instance()->appDirPath = before;
    }

    // The reader against Qt's own, over generated INI text in both
    // encodings the program reads (Qt's reader meets no value the
    // program's reader refuses: IniOracle::agreement), and the writer
    // against Qt's own over generated keys and values of every kind the
    // store keeps, which the reader reads back. A fixed seed here;
    // TOMBRA_INI_ROUNDS=N runs N rounds.
    void readerAndWriterAgreeWithQt()
    {
        const QString folder = TestHarness::makeFolder(QStringLiteral("ini oracle"));
        const int rounds = qMax(600, qEnvironmentVariableIntValue("TOMBRA_INI_ROUNDS"));
        QRandomGenerator random(58);
        int refused = 0;
        for (int round = 0; round < rounds; ++round) {
            const QByteArray text = drawIniText(random);
            for (const char *codec : {static_cast<const char *>(nullptr), "UTF-8"}) {
                int refusedHere = 0;
                const QString difference = IniOracle::agreement(text, codec, folder, nullptr, &refusedHere);
                refused += refusedHere;
                QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("round %1, %2: %3 in %4")
                                                              .arg(round)
                                                              .arg(QLatin1String(codec ? codec : "Latin-1"),
                                                                   difference, QString::fromLatin1(text.toPercentEncoding()))));
            }

            IniFile::Values values;
            for (int n = random.bounded(6); n > 0; --n)
                values.insert(drawKey(random), drawValue(random));
            const QByteArray written = IniFile::format(values);
            QCOMPARE(written, IniOracle::qtWriting(values, folder));
            int refusedWritten = 0;
            const QString difference = IniOracle::agreement(written, nullptr, folder, nullptr, &refusedWritten);
            QVERIFY2(difference.isEmpty() && refusedWritten == 0,
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(difference)));
        }
        qInfo("%d generated values refused", refused);
    }

private:
    QByteArray m_childOutput;
    // Leftovers of killed pending writes the last case saw.
    int m_leftoversSeen = 0;
    int m_readerRun = 0;

    static QString childFunction()
    {
        return QStringLiteral("settingsFileAtStart:") + QString::fromLatin1(QTest::currentDataTag());
    }

    static QProcessEnvironment childEnvironment(const QString &base)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        return env;
    }

    void runInChild(int code)
    {
        if (code == ChildProcess::NoSmallDisk || code == ChildProcess::NoReadOnlyMount)
            QSKIP("no mount namespace here");
        QVERIFY2(code == 0, m_childOutput.constData());
    }

    // The start's outcome and warning for the store at <base>/Halvex, and
    // the real file and folder in what it says.
    void checkStart(const QString &base, const QString &outcome, const QString &reason)
    {
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QStringList shown;
        QCOMPARE(startOutcome(&shown), outcome);
        if (reason.isEmpty()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
            return;
        }
        QCOMPARE(shown.size(), 1);
        const AppSettings::StoreState state = AppSettings::storeState();
        QCOMPARE(state.problem, reason);
        if (outcome == QLatin1String("stops")) {
            QVERIFY(state.unread);
            const QString head = QStringLiteral("Settings cannot be read from the file %1:\n%2.\nWhether a login is "
                                                "required cannot be told, so the program does not start. ")
                                     .arg(file, reason);
            // A value that cannot be taken is mended in its line (see
            // unreadableValueIsMendedInItsLine), the file kept.
            const bool valueUnread = reason.startsWith(QLatin1String("The value of "));
            QCOMPARE(shown.first(),
                     head + (valueUnread ? Startup::settingsProblemText(state).mid(head.size())
                                         : QStringLiteral("Make the file a regular file of this account, or remove "
                                                          "it, and start the program again.")));
            QVERIFY(!valueUnread || !shown.first().contains(QLatin1String("remove")));
            // What else names the settings names the real places, never a
            // stand-in: the key settings (unknown, so no default key is
            // used) and the users database.
            quint64 key = 1;
            QString source;
            QCOMPARE(AppSettings::readSecurityKey(QStringLiteral("DocumentKey"), &key, &source),
                     AppSettings::KeyUnreadable);
            QCOMPARE(key, quint64(0));
            QCOMPARE(source, file);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Read database fail!")));
            CUserGroupDataBase users;
            QVERIFY(!users.database().isOpen());
            QCOMPARE(users.errorText(), QStringLiteral("Read database fail!%1/users.db: The settings file cannot be "
                                                       "read: %2")
                                            .arg(folder, reason));
        } else {
            QVERIFY(shown.first().startsWith(
                QStringLiteral("Settings cannot be kept in the folder %1:\n%2.\n").arg(folder, reason)));
        }
    }

    // A settings write that fails after a start that foresaw none (the
    // disk filled up since) is told, with the reason and what becomes of
    // the change: kept, and written once there is space again.
    void settingsLostLaterAreTold(const QString &base)
    {
        AppSettings::sync();
        QVERIFY(AppSettings::storeState().problem.isEmpty());
        // Fill the disk.
        QFile filler(base + QStringLiteral("/Halvex/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        UiPrompt::clearHistory();
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QStringLiteral("de_de"));
        QTRY_COMPARE(warnings().size(), 1);
        QCOMPARE(warnings().first(), writeFailureText(base + QStringLiteral("/Halvex/TOMBRA.ini"), systemText(ENOSPC)));
        QCOMPARE(AppSettings::storeState().problem, systemText(ENOSPC));
        // Space again: the change is written.
        QVERIFY(filler.remove());
        AppSettings::sync();
        QVERIFY(AppSettings::storeState().problem.isEmpty());
        QVERIFY(readAll(base + QStringLiteral("/Halvex/TOMBRA.ini")).contains("Language=de_de"));
        QCOMPARE(warnings().size(), 1);
    }

    static QString writeFailureText(const QString &file, const QString &reason)
    {
        return QStringLiteral("Settings cannot be written to the file %1:\n%2.\nChanges of settings are kept while "
                              "the program runs, and written with the next change, when the program ends or at its "
                              "next start, once the file can be written again.")
            .arg(file, reason);
    }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // A write of the settings that fails is told each time it fails after
    // one that succeeded, and never says the change is lost: it is kept and
    // written by the next write that can. (A file size limit of the process
    // makes the writes fail.)
    void failedWritesAreToldAfterEachSuccess()
    {
        const QString base = TestHarness::makeFolder(QStringLiteral("writes fail"));
        const QString file = base + QStringLiteral("/Halvex/TOMBRA.ini");
        SettingsStoreAt store(base);
        UiPrompt::clearHistory();
        const auto change = [](const char *key, int value) {
            AppSettings::setValue(QStringLiteral("Application"), QString::fromLatin1(key), value);
            AppSettings::sync();
        };
        const auto limitFileSize = [](rlim_t bytes) {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        };
        struct rlimit before {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, SIG_IGN);
        change("First", 1);
        QVERIFY(readAll(file).contains("First=1"));
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(limitFileSize(8));
            change("Failed", round);
            change("AlsoFailed", round);
            QVERIFY(limitFileSize(before.rlim_cur));
            // Told once for the two failures in a row, each round.
            QCOMPARE(warnings().size(), round);
            QCOMPARE(warnings().last(), writeFailureText(file, systemText(EFBIG)));
            QVERIFY(AppSettings::storeState().writeFailed);
            QVERIFY(!readAll(file).contains(QByteArray("Failed=") + QByteArray::number(round)));
            // The next write that can writes what failed.
            change("Later", round);
            const QByteArray text = readAll(file);
            QVERIFY(text.contains(QByteArray("\nFailed=") + QByteArray::number(round)));
            QVERIFY(text.contains(QByteArray("AlsoFailed=") + QByteArray::number(round)));
            QVERIFY(AppSettings::storeState().problem.isEmpty());
        }
        ::signal(SIGXFSZ, SIG_DFL);
    }

    // The settings file replaced while the program runs: the next write
    // reads what is there as at start, never waits on a FIFO, never writes
    // through a link or into another account's file, takes nothing from
    // it, and tells which file and why; the changes are kept and written
    // once the file is mended. A write that can goes to a new file renamed
    // into place (a hard link to the old file keeps the old text).
    void settingsFileReplacedWhileRunning_data()
    {
        QTest::addColumn<QString>("reason"); // empty: written
        QTest::newRow("regular file") << QString();
        QTest::newRow("FIFO") << "Not a regular file";
        QTest::newRow("folder") << "Not a regular file";
        QTest::newRow("link to another settings file") << "The file is a link";
        QTest::newRow("link to a FIFO") << "The file is a link";
        QTest::newRow("another account's file, login off") << "The file belongs to another account";
    }

    void settingsFileReplacedWhileRunning()
    {
        QFETCH(QString, reason);
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        const QString base = TestHarness::makeFolder(QStringLiteral("replaced ") + row);
        const QString file = base + QStringLiteral("/Halvex/TOMBRA.ini");
        QVERIFY(QDir().mkpath(base + QStringLiteral("/Halvex")));
        QVERIFY(TestHarness::writeFile(file, LoginOn));
        const QString elsewhere = base + QStringLiteral("/elsewhere.ini");
        const QByteArray foreign = "[Application]\nUseLogin=false\n";
        QVERIFY(TestHarness::writeFile(elsewhere, foreign));
        SettingsStoreAt store(base);
        QVERIFY(AppSettings::value(QStringLiteral("Application"), QStringLiteral("UseLogin")).toBool());

        const QString kept = base + QStringLiteral("/kept");
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(kept).constData()) == 0);
        if (row == QLatin1String("FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(file));
        } else if (row == QLatin1String("folder")) {
            QVERIFY(QFile::remove(file) && QDir().mkpath(file));
        } else if (row == QLatin1String("link to another settings file")) {
            QVERIFY(QFile::remove(file) && QFile::link(elsewhere, file));
        } else if (row == QLatin1String("link to a FIFO")) {
            QVERIFY(SpecialFiles::makeFifo(base + QStringLiteral("/fifo")));
            QVERIFY(QFile::remove(file) && QFile::link(base + QStringLiteral("/fifo"), file));
        } else if (row.startsWith(QLatin1String("another account's"))) {
            QVERIFY(QFile::remove(file) && TestHarness::writeFile(file, foreign));
            if (!giveAway(file))
                QSKIP("cannot give a file to another account here");
        }

        UiPrompt::clearHistory();
        SpecialFiles::FifoGuard guard(file, 2000);
        SpecialFiles::FifoGuard linkedGuard(base + QStringLiteral("/fifo"), 2000);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QStringLiteral("de_de"));
        AppSettings::sync();
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Unit"), 2);
        AppSettings::sync();
        guard.dismiss();
        linkedGuard.dismiss();
        QVERIFY2(!guard.fired() && !linkedGuard.fired(), "a settings write waited on a FIFO");
        // Nothing of what stands there is taken.
        QVERIFY(AppSettings::value(QStringLiteral("Application"), QStringLiteral("UseLogin")).toBool());
        QCOMPARE(readAll(elsewhere), foreign);
        QCOMPARE(readAll(kept), LoginOn);

        if (reason.isEmpty()) {
            QVERIFY(warnings().isEmpty());
            QVERIFY(readAll(file).contains("Language=de_de"));
            QVERIFY(readAll(file).contains("UseLogin=true"));
            return;
        }
        // Told once, as at start: the file and why.
        QCOMPARE(warnings().size(), 1);
        QCOMPARE(warnings().first(),
                 QStringLiteral("Settings cannot be read from the file %1:\n%2.\nNothing is read from it or written "
                                "to it. Changes of settings are kept while the program runs, and written once the "
                                "file is a regular file of this account again or is removed.")
                     .arg(file, reason));
        QFileInfo info(file);
        QVERIFY(info.isSymLink() || !info.isFile() || info.ownerId() != ::getuid());
        // Mended: the kept changes are written with the next one.
        QVERIFY(QFile::remove(file) || QDir(file).removeRecursively());
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Unit"), 3);
        AppSettings::sync();
        const QByteArray text = readAll(file);
        QVERIFY(text.contains("Language=de_de"));
        QVERIFY(text.contains("Unit=3"));
        QVERIFY2(text.contains("UseLogin=true"), text.constData());
        QVERIFY(QFileInfo(file).isFile() && !QFileInfo(file).isSymLink());
        QCOMPARE(warnings().size(), 1);
    }

    // Two programs change the settings at once, each change written at once
    // (the file read, the change merged in, a new file renamed into place):
    // afterwards the file holds each key's last value of the program that
    // alone changed it, one of the two programs' last values of a key both
    // changed (a key removed last is absent), and no write failed, none
    // told as failed. Keys shared and each program's own, values of every
    // shape a text can hold (blank, line breaks, control characters,
    // separators, characters beyond Latin-1). TOMBRA_SETTINGS_CHANGES=N
    // makes N changes in each program (500 here).
    void twoProgramsLoseNoSettingsChange()
    {
        if (ChildProcess::task() == QLatin1String("settings writer")) {
            changeSettingsAsOneOfTwo();
            return;
        }
        const QString base = TestHarness::makeFolder(QStringLiteral("two programs"));
        const QString folder = base + QStringLiteral("/Halvex");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const int changes = qMax(500, qEnvironmentVariableIntValue("TOMBRA_SETTINGS_CHANGES"));
        QProcess writers[2];
        for (int n = 0; n < 2; ++n) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
            env.insert(QStringLiteral("TOMBRA_WRITER"), QString::number(n + 1));
            env.insert(QStringLiteral("TOMBRA_CHANGES"), QString::number(changes));
            ChildProcess::start(&writers[n], {QStandardPaths::findExecutable(QStringLiteral("env"))},
                                QStringLiteral("twoProgramsLoseNoSettingsChange"), QStringLiteral("settings writer"),
                                env);
        }
        for (QProcess &writer : writers) {
            QByteArray output;
            QVERIFY2(ChildProcess::finish(&writer, &output, 600000) == 0, output.constData());
        }

        IniFile::Values file;
        QCOMPARE(IniFile::read(folder + QStringLiteral("/TOMBRA.ini"), IniFile::OwnFileOnly, &file), IniFile::Read);
        IniFile::Values last[2];
        for (int n = 0; n < 2; ++n) {
            QFile kept(base + QStringLiteral("/last-%1").arg(n + 1));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QDataStream stream(&kept);
            stream >> last[n];
        }
        const auto shown = [](const QVariant &value) {
            return value.isValid() ? QString::fromLatin1(value.toString().toUtf8().toPercentEncoding())
                                   : QStringLiteral("(absent)");
        };
        for (const IniFile::Values &values : last) {
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                const QVariant now = file.value(it.key());
                const QVariant first = last[0].value(it.key(), QStringLiteral("(unchanged)"));
                const QVariant second = last[1].value(it.key(), QStringLiteral("(unchanged)"));
                const auto same = [&now](const QVariant &value) {
                    return now.isValid() == value.isValid() && now.toString() == value.toString();
                };
                QVERIFY2(same(first) || same(second),
                         qPrintable(QStringLiteral("%1: the file holds %2, the programs' last values are %3 and %4")
                                        .arg(it.key(), shown(now), shown(first), shown(second))));
            }
        }
        // Nothing else is in the file, and nothing is left beside it.
        for (auto it = file.cbegin(); it != file.cend(); ++it)
            QVERIFY2(last[0].contains(it.key()) || last[1].contains(it.key()), qPrintable(it.key()));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral(".TOMBRA.ini.lock"), QStringLiteral("TOMBRA.ini")}));
    }

    // Changes kept for later, from one program and from two, each made in
    // several groups while the write waits for the lock another program
    // holds: some before the first write finds it held, the rest after, each
    // of those kept in the program's pending file at once. Each program is
    // killed (SIGKILL, in the same step) at a drawn moment of one of its
    // pending writes: after its bytes, when it is whole before its rename,
    // or once renamed; a program not killed then is killed after its last
    // change. Before them, earlier starts may have written changes stamped
    // a day ahead, at the last moment there is (2^63-1), or a day behind,
    // which every program then knows of from the settings file; each
    // program's clock is drawn (as is, a day ahead or behind, at its last
    // moment), two programs run at once or the second after the first
    // ended (taking in what it kept); another start with a clock of its own
    // may take the kept changes in. Meanwhile a program that was running
    // before may make later changes of some keys and write them, on a clock
    // of its own. The next start holds, for every key, the change the
    // operator made last among those that reached a pending file whole or
    // were written (the oracle: the operator's order of the changes), over
    // the settings file as it was; it tells nothing, leaves no leftover of a
    // killed write, and once it has written them no pending file is left.
    // The pending files have the settings file's mode.
    // TOMBRA_PENDING_CASES asks for more cases (160 here: every pending write
    // and moment of one program, and drawn ones of two), dealt out to eight
    // shares.
    void laterChangeOfEveryKeyWinsAfterKills_data() { TestParts::addShares(8); }
    void laterChangeOfEveryKeyWinsAfterKills()
    {
        if (ChildProcess::task() == QLatin1String("pending changer")) {
            changeSettingsWhileLockHeld();
            return;
        }
        const int cases = TestHarness::envNumber("TOMBRA_PENDING_CASES", 160);
        int twoPrograms = 0;
        int oneAfterTheOther = 0;
        int apart = 0;
        int laterWrites = 0;
        int leftovers = 0;
        int beyond = 0;
        int atLimit = 0;
        int run = 0;
        for (int n = 0; n < cases; ++n) {
            // Each share takes cases of one program and of two.
            if (!TestParts::inShare(n / 2))
                continue;
            ++run;
            const PendingCase drawn = PendingCase::draw(n);
            runPendingCase(drawn, n);
            if (QTest::currentTestFailed())
                return;
            twoPrograms += drawn.programs == 2 ? 1 : 0;
            oneAfterTheOther += drawn.oneAfterTheOther ? 1 : 0;
            apart += drawn.programs == 2 && drawn.changerClock[0] != drawn.changerClock[1] ? 1 : 0;
            laterWrites += drawn.later.isEmpty() ? 0 : 1;
            leftovers += m_leftoversSeen;
            bool ahead = false;
            bool limit = false;
            for (const PendingStep &step : drawn.early) {
                ahead = ahead || step.write == PendingCase::DayAhead;
                limit = limit || step.write == PendingCase::AtLimit;
            }
            beyond += ahead ? 1 : 0;
            atLimit += limit ? 1 : 0;
        }
        qInfo("%d cases (%d of two programs: %d one after the other, %d on clocks apart; %d after a change stamped "
              "a day ahead, %d after one at the last moment; %d with later changes written meanwhile; %d killed "
              "writes left a file behind that the next start removed)",
              run, twoPrograms, oneAfterTheOther, apart, beyond, atLimit, laterWrites, leftovers);
    }

    // Programs run one after another and at once on one settings file, each
    // with a clock of its own (as it is, a day ahead or behind, at its last
    // moment, at the first moment there is, or jumping between those from
    // one change to the next), while another program takes the settings
    // lock and lets it go at drawn moments. Each makes changes of a few
    // keys shared by all (set and removed, values of every kind the store
    // keeps): written at once while the lock is free, kept for later while
    // it is held. Programs start (taking in what ended ones kept), are
    // killed, or end, with the lock held through their exit or not; a box
    // at such an exit is answered Discard, Retry (the lock let go meanwhile)
    // or not at all (a termination signal ends it: the changes are kept).
    // The program that runs the check changes keys while the lock is free
    // and starts again at drawn moments. The oracle is the order in which
    // the changes were made: every start holds, for each key, the last
    // change made among those written or kept by a program that has ended,
    // without those dropped by a Discard (the discarding program's own; an
    // earlier run's that it took in stay), whatever the clocks say; a box is
    // asked at an exit exactly when changes of the exiting program's own
    // would be lost; the last start writes everything and leaves no pending
    // file. TOMBRA_MADE_LAST_CASES asks for more cases (40 here), dealt out
    // to eight shares.
    void everyStartHoldsTheChangeMadeLast_data() { TestParts::addShares(8); }
    void everyStartHoldsTheChangeMadeLast()
    {
        if (ChildProcess::task() == QLatin1String("settings program")) {
            runSettingsProgram();
            return;
        }
        const int cases = TestHarness::envNumber("TOMBRA_MADE_LAST_CASES", 40);
        m_madeLast = MadeLastCounts();
        int run = 0;
        for (int n = 0; n < cases; ++n) {
            if (!TestParts::inShare(n))
                continue;
            ++run;
            runMadeLastCase(n);
            if (QTest::currentTestFailed())
                return;
        }
        const MadeLastCounts &c = m_madeLast;
        qInfo("%d cases: %d starts checked (%d taking in what ended programs kept), %d changes (%d kept for later, "
              "%d written by this program over another's kept one), %d kills; exits with the lock held: %d "
              "Discard (%d with an earlier run's changes taken in), %d Retry, %d unanswered, %d that asked "
              "nothing; clocks: %d as they are, %d ahead, %d behind, %d at the limit, %d at the first moment, %d "
              "jumping",
              run, c.starts, c.startsTaking, c.changes, c.kept, c.keptOverridden, c.kills, c.discards,
              c.discardsWithEarlier, c.retries, c.unanswered, c.notAsked, c.clocks[0], c.clocks[1], c.clocks[2],
              c.clocks[3], c.clocks[4], c.clocks[5]);
    }

    // A pending file of a program that ended is taken in at the next start
    // whatever process has its process id now (one of another program that
    // runs, started at another moment), and never over a change written
    // after it: a day-old zoom kept for later does not win over the
    // operator's later one, written by a program that was already running.
    // The pending file of a program that still runs is left to it.
    // A change stamped beyond the clock (made by a program whose clock was
    // ahead, or at the last moment there is) stands over no change made
    // since by a program whose clock has not reached it, and no stamp
    // freezes a key: each of the running program's later changes is
    // written and kept.
    void aStampBeyondTheClockStandsOverNoChange_data()
    {
        QTest::addColumn<int>("ahead"); // 0: a day; 1: the last moment there is
        QTest::addColumn<int>("running"); // 0: the real moment; 1: far behind; 2: the last moment
        for (int ahead = 0; ahead < 2; ++ahead)
            for (int running = 0; running < 3; ++running)
                QTest::addRow("ahead %s, running %s", ahead == 0 ? "a day" : "at the limit",
                              running == 0 ? "now" : running == 1 ? "far behind" : "at the limit")
                    << ahead << running;
    }

    void aStampBeyondTheClockStandsOverNoChange()
    {
        QFETCH(int, ahead);
        QFETCH(int, running);
        const QString base = TestHarness::makeFolder(QStringLiteral("stamp beyond the clock"));
        const QString file = base + QStringLiteral("/Halvex/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, "[Application]\nZoom=0.5\nUseLogin=true\n"));
        constexpr qint64 last = std::numeric_limits<qint64>::max();
        const qint64 day = qint64(24) * 3600 * 1000000000;
        const qint64 real = qint64(1700000000) * 1000000000;
        const auto resetClock = qScopeGuard([] { AppSettings::setClock({}); });
        SettingsStoreAt store(base);

        // Another program, its clock ahead, changes the key and writes it.
        const qint64 otherNow = ahead == 0 ? real + day : last;
        AppSettings::setClock([otherNow] { return otherNow; });
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 3.33);
        AppSettings::sync();
        QVERIFY(readAll(file).contains("Zoom=3.33"));

        // The operator's program, running all along (it knows no moment of
        // the other's), whose clock has not reached that moment (or stands
        // at the last one), changes the key three times.
        qint64 now = running == 0 ? real : running == 1 ? real - 999 * day : last;
        AppSettings::setClock([&now] { return now; });
        for (const double zoom : {1.25, 2.0, 3.0}) {
            if (running != 2)
                now += 1000;
            AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), zoom);
            AppSettings::sync();
            QVERIFY(AppSettings::storeState().problem.isEmpty());
            const QByteArray written = readAll(file);
            QVERIFY2(written.contains("Zoom=" + QByteArray::number(zoom)), written.constData());
            QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), zoom);
            QVERIFY2(written.contains("UseLogin=true"), written.constData());
        }
        // The next start reads the last of them.
        AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 3.0);
    }

    void pendingFileOfAnEndedProgramIsTakenByItsTime()
    {
        if (ChildProcess::task() == QLatin1String("pending changer")) {
            changeSettingsWhileLockHeld();
            return;
        }
        const QString base = TestHarness::makeFolder(QStringLiteral("ended program"));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, "[Application]\nZoom=1\nUseLogin=true\n"));
        const qint64 day = qint64(24) * 3600 * 1000000000;
        qint64 now = qint64(1700000000) * 1000000000;
        AppSettings::setClock([&now] { return now; });
        const auto resetClock = qScopeGuard([] { AppSettings::setClock({}); });
        // The program that runs through it all.
        SettingsStoreAt store(base);

        // Another program runs now with a process id that an ended program
        // had: that one's day-old changes are beside it.
        QProcess other;
        other.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("600")});
        QVERIFY(other.waitForStarted());
        const auto endOther = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished();
        });
        const QString ownName = QFileInfo(PendingChanges::fileOf(file)).fileName();
        const QString boot = ownName.section(QLatin1Char('.'), -1);
        const QString ended = folder + QStringLiteral("/.TOMBRA.ini.pending.%1.1.%2").arg(other.processId()).arg(boot);
        PendingChanges::Changes kept;
        kept.insert(QStringLiteral("Application/Zoom"), {false, 3.33, {now - day, 0}, {}});
        kept.insert(QStringLiteral("Printer/Name"), {false, QStringLiteral("Kept"), {now - day, 0}, {}});
        QVERIFY(TestHarness::writeFile(ended, PendingChanges::format(kept)));
        // The operator's later change, written.
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 1.25);
        AppSettings::sync();
        QVERIFY(AppSettings::storeState().problem.isEmpty());

        // The next start: the later change stands, the day-old one of
        // another key is taken, and the file goes once written.
        now += 1000;
        AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 1.25);
        QCOMPARE(AppSettings::value(QStringLiteral("Printer"), QStringLiteral("Name")).toString(),
                 QStringLiteral("Kept"));
        QVERIFY(AppSettings::storeState().setAside.isEmpty());
        AppSettings::sync();
        QVERIFY(!QFileInfo::exists(ended));
        IniFile::Values written;
        QCOMPARE(IniFile::read(file, IniFile::OwnFileOnly, &written), IniFile::Read);
        QCOMPARE(written.value(QStringLiteral("Application/Zoom")).toDouble(), 1.25);
        QCOMPARE(written.value(QStringLiteral("Printer/Name")).toString(), QStringLiteral("Kept"));

        // A program that still runs keeps its pending file: a start leaves
        // it alone, and takes it once the program is gone.
        const int lock = holdLock(folder);
        QVERIFY(lock >= 0);
        auto closeLock = qScopeGuard([lock] { ::close(lock); });
        QProcess changer;
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        ChildProcess::start(&changer, {QStandardPaths::findExecutable(QStringLiteral("env"))},
                            QStringLiteral("pendingFileOfAnEndedProgramIsTakenByItsTime"),
                            QStringLiteral("pending changer"), env);
        const auto endChanger = qScopeGuard([&changer] {
            changer.kill();
            changer.waitForFinished();
        });
        QCOMPARE(ChildProcess::markedLine(&changer), QByteArray("ready"));
        now += 1000;
        changer.write(changeCommand("set", QStringLiteral("Application"), QStringLiteral("Zoom"), 2.5, now));
        QCOMPARE(ChildProcess::markedLine(&changer), QByteArray("done"));
        changer.write("events\n");
        QCOMPARE(ChildProcess::markedLine(&changer), QByteArray("done"));
        closeLock.dismiss();
        ::close(lock);
        AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 1.25);
        QCOMPARE(pendingFiles(folder).size(), 1);
        changer.kill();
        QVERIFY(changer.waitForFinished());
        AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 2.5);
        AppSettings::sync();
        QVERIFY(pendingFiles(folder).isEmpty());

        // A clock that goes back: this program's later change still wins
        // over its earlier one.
        now -= day;
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.5);
        AppSettings::sync();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 0.5);
        AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 0.5);
    }

    // Pending files as the previous build kept them (named by process id
    // alone, "Set/<key>" and "Removed/<key>" without moments or digest), left
    // by a program that crashed: the next start takes them in as that build
    // did, over what the settings file holds, except a key the file holds a
    // change of made after the pending file was last written. One whose
    // program still runs is left to it; one that holds nothing at all is
    // taken as no changes and removed quietly; one that holds other things
    // than such changes is kept aside and told.
    void pendingFileOfThePreviousBuildIsTaken()
    {
        const QString base = TestHarness::makeFolder(QStringLiteral("previous build pending"));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, "[Application]\nZoom=1\nUseLogin=true\n\n[Editor]\nGone=1\n"
                                             "\n[Printer]\nName=Old\n"));
        // Process ids of programs that ended, and of one that runs.
        qint64 ended[2];
        for (qint64 &pid : ended) {
            QProcess done;
            done.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("0.1")});
            QVERIFY(done.waitForStarted());
            pid = done.processId();
            QVERIFY(done.waitForFinished());
        }
        QProcess running;
        running.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("600")});
        QVERIFY(running.waitForStarted());
        const auto endRunning = qScopeGuard([&running] {
            running.kill();
            running.waitForFinished();
        });
        const auto pendingOf = [&folder](qint64 pid) {
            return folder + QStringLiteral("/.TOMBRA.ini.pending.%1").arg(pid);
        };
        // What the previous build wrote: its own changes since its last
        // write, in the settings file's form.
        IniFile::Values crashed;
        crashed.insert(QStringLiteral("Set/Application/Zoom"), 2.5);
        crashed.insert(QStringLiteral("Set/Printer/Name"), QStringLiteral("Card printer \u00e4"));
        crashed.insert(QStringLiteral("Set/Editor/Colors"), QVariant(QStringList{QStringLiteral("#ff0000")}));
        crashed.insert(QStringLiteral("Set/Camera/Size"), QSizeF(85.6, 54));
        crashed.insert(QStringLiteral("Removed/Editor/Gone"), true);
        const QByteArray crashedBytes = IniFile::format(crashed);
        QVERIFY(crashedBytes.contains("[Removed]\nEditor\\Gone=true\n"));
        QVERIFY(TestHarness::writeFile(pendingOf(ended[0]), crashedBytes));
        IniFile::Values stillRunning;
        stillRunning.insert(QStringLiteral("Set/Application/Unit"), 2);
        QVERIFY(TestHarness::writeFile(pendingOf(running.processId()), IniFile::format(stillRunning)));

        SettingsStoreAt store(base);
        QVERIFY(AppSettings::storeState().setAside.isEmpty());
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 2.5);
        QCOMPARE(AppSettings::value(QStringLiteral("Printer"), QStringLiteral("Name")).toString(),
                 QStringLiteral("Card printer \u00e4"));
        QCOMPARE(AppSettings::value(QStringLiteral("Editor"), QStringLiteral("Colors")).toStringList(),
                 QStringList{QStringLiteral("#ff0000")});
        QCOMPARE(AppSettings::value(QStringLiteral("Camera"), QStringLiteral("Size")).toSizeF(), QSizeF(85.6, 54));
        QVERIFY(!AppSettings::contains(QStringLiteral("Editor"), QStringLiteral("Gone")));
        QVERIFY(AppSettings::value(QStringLiteral("Application"), QStringLiteral("UseLogin")).toBool());
        QVERIFY(!AppSettings::contains(QStringLiteral("Application"), QStringLiteral("Unit")));
        AppSettings::sync();
        QVERIFY(!QFileInfo::exists(pendingOf(ended[0])));
        QVERIFY(QFileInfo::exists(pendingOf(running.processId())));
        IniFile::Values written;
        QCOMPARE(IniFile::read(file, IniFile::OwnFileOnly, &written), IniFile::Read);
        QCOMPARE(written.value(QStringLiteral("Application/Zoom")).toDouble(), 2.5);
        QVERIFY(!written.contains(QStringLiteral("Editor/Gone")));

        // A change written after the crashed program last kept its changes
        // stands over its change of that key; its other changes are taken.
        crashed.insert(QStringLiteral("Set/Printer/Port"), QStringLiteral("USB1"));
        QVERIFY(TestHarness::writeFile(pendingOf(ended[1]), IniFile::format(crashed)));
        const struct timespec dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(pendingOf(ended[1])).constData(), dayAgo, 0), 0);
        AppSettings::setValue(QStringLiteral("Printer"), QStringLiteral("Name"), QStringLiteral("Later"));
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 1);
        AppSettings::remove(QStringLiteral("Application"), QStringLiteral("Zoom"));
        AppSettings::sync();
        AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Printer"), QStringLiteral("Name")).toString(),
                 QStringLiteral("Later"));
        QVERIFY(!AppSettings::contains(QStringLiteral("Application"), QStringLiteral("Zoom")));
        QCOMPARE(AppSettings::value(QStringLiteral("Printer"), QStringLiteral("Port")).toString(),
                 QStringLiteral("USB1"));
        AppSettings::sync();
        QVERIFY(!QFileInfo::exists(pendingOf(ended[1])));

        // One of that form that holds nothing at all (that build left one
        // when a change was undone while another program held the lock) is
        // taken as no changes: nothing is told, the settings stay, and it is
        // gone once the start has written.
        const QByteArray settingsNow = readAll(file);
        for (const QByteArray &nothing : {QByteArray(), QByteArray("\n")}) {
            QVERIFY(TestHarness::writeFile(pendingOf(ended[0]), nothing));
            UiPrompt::clearHistory();
            AppSettings::reopen();
            QVERIFY(AppSettings::storeState().setAside.isEmpty());
            QVERIFY(Startup::reportSettingsProblems());
            QVERIFY(warnings().isEmpty());
            QCOMPARE(AppSettings::value(QStringLiteral("Printer"), QStringLiteral("Port")).toString(),
                     QStringLiteral("USB1"));
            for (int round = 0; round < 10 && QFileInfo::exists(pendingOf(ended[0])); ++round)
                QCoreApplication::processEvents();
            QVERIFY(!QFileInfo::exists(pendingOf(ended[0])));
            QCOMPARE(readAll(file), settingsNow);
            QVERIFY(!QFileInfo::exists(pendingOf(ended[0]) + QStringLiteral(".damaged")));
        }

        // One of that form that holds other things than changes is kept
        // aside and told.
        QVERIFY(TestHarness::writeFile(pendingOf(ended[0]), "[Application]\nZoom=3\n"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be taken")));
        AppSettings::reopen();
        const AppSettings::StoreState state = AppSettings::storeState();
        QCOMPARE(state.setAside.size(), 1);
        QCOMPARE(state.setAside.first().reason, QStringLiteral("The file holds no changes of settings"));
        QVERIFY(!AppSettings::contains(QStringLiteral("Application"), QStringLiteral("Zoom")));
        QVERIFY(QFile::remove(state.setAside.first().keptAs));
    }

    // Two programs whose clocks are apart (two machines sharing a home
    // folder) change one key, one of them while a third holds the lock, so
    // that its change is kept for later: the change the operator made last
    // is in the file and stays at the next start, whatever the clocks say. A
    // change kept before the other was made and written never overrides it
    // (the waiting program takes the later one); one kept after the other
    // was written wins over it, also where its program had not seen that
    // write. The kept change is written by its program once the lock is
    // free, or, the program ended, by the next start on the other's clock.
    void aWaitingChangeIsWrittenOnlyOverAnOlderOne_data()
    {
        QTest::addColumn<bool>("keptFirst");
        QTest::addColumn<int>("clock"); // the waiting program's (PendingCase::Clock)
        QTest::addColumn<bool>("byNextStart");
        static const struct {
            PendingCase::Clock clock;
            const char *name;
        } clocks[] = {{PendingCase::DayAhead, "a day ahead"},
                      {PendingCase::AtLimit, "at its limit"},
                      {PendingCase::DayBehind, "a day behind"},
                      {PendingCase::FirstMoment, "at the first moment"}};
        for (const bool keptFirst : {true, false})
            for (const auto &clock : clocks)
                for (const bool byNextStart : {false, true})
                    QTest::addRow("%s, waiting clock %s, written by %s", keptFirst ? "kept first" : "written first",
                                  clock.name, byNextStart ? "the next start" : "its program")
                        << keptFirst << int(clock.clock) << byNextStart;
    }

    void aWaitingChangeIsWrittenOnlyOverAnOlderOne()
    {
        if (ChildProcess::task() == QLatin1String("pending changer")) {
            changeSettingsWhileLockHeld();
            return;
        }
        QFETCH(bool, keptFirst);
        QFETCH(int, clock);
        QFETCH(bool, byNextStart);
        const QString base = TestHarness::makeFolder(QStringLiteral("waiting change"));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, "[Application]\nZoom=1\nUseLogin=true\n"));
        // The test's moments: this program's clock shows them as they are.
        qint64 time = qint64(1700000000) * 1000000000;
        qint64 now = time;
        AppSettings::setClock([&now] { return now; });
        const auto resetClock = qScopeGuard([] { AppSettings::setClock({}); });
        const auto waitingClock = [clock](qint64 moment) { return PendingCase::onClock(PendingCase::Clock(clock), moment); };
        SettingsStoreAt store(base);
        // The waiting program starts first: it has not seen this program's
        // change when it makes its own.
        QProcess waiting;
        const auto endWaiting = qScopeGuard([&waiting] {
            waiting.kill();
            waiting.waitForFinished();
        });
        startPendingChanger(&waiting, base, waitingClock(time += 1000));
        if (QTest::currentTestFailed())
            return;
        const auto writeHere = [&] {
            now = (time += 1000);
            AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 9);
            AppSettings::sync();
            QVERIFY(AppSettings::storeState().problem.isEmpty());
        };
        if (!keptFirst)
            writeHere();
        int lock = holdLock(folder);
        QVERIFY(lock >= 0);
        auto closeLock = qScopeGuard([&lock] { ::close(lock); });
        waiting.write(changeCommand("set", QStringLiteral("Application"), QStringLiteral("Zoom"), 2.5,
                                    waitingClock(time += 1000)));
        QCOMPARE(ChildProcess::markedLine(&waiting), QByteArray("done"));
        waiting.write("events\n");
        QCOMPARE(ChildProcess::markedLine(&waiting), QByteArray("done"));
        QCOMPARE(pendingFiles(folder).size(), 1);
        closeLock.dismiss();
        ::close(lock);
        if (keptFirst)
            writeHere();
        const QByteArray expected = keptFirst ? "9" : "2.5";
        if (byNextStart) {
            waiting.kill();
            QVERIFY(waiting.waitForFinished());
            now = (time += 1000);
            AppSettings::reopen();
            QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toString(),
                     QString::fromLatin1(expected));
            AppSettings::sync();
        } else {
            waiting.write("sync " + QByteArray::number(waitingClock(time += 1000)) + "\n");
            QCOMPARE(ChildProcess::markedLine(&waiting), "done " + expected);
        }
        IniFile::Values written;
        QCOMPARE(IniFile::read(file, IniFile::OwnFileOnly, &written), IniFile::Read);
        QCOMPARE(written.value(QStringLiteral("Application/Zoom")).toString(), QString::fromLatin1(expected));
        QVERIFY(pendingFiles(folder).isEmpty());
        now = (time += 1000);
        AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toString(),
                 QString::fromLatin1(expected));
    }

    // Two programs keep changes of one key between the same two writes of
    // the settings file, neither having seen the other's (the first is kept
    // only after the second was made): nothing tells which was made last,
    // so the writes do, whatever the clocks say. The change written first
    // stands: the other, kept before it was written, never overrides it.
    void twoChangesKeptUnseenFollowTheirWrites_data()
    {
        QTest::addColumn<bool>("firstWrittenFirst"); // the change made first is written first
        QTest::addColumn<bool>("secondWriterAhead"); // the clock of the program that writes second is ahead
        for (const bool firstWrittenFirst : {true, false})
            for (const bool secondWriterAhead : {true, false})
                QTest::addRow("%s written first, the other's clock %s",
                              firstWrittenFirst ? "the first made" : "the second made",
                              secondWriterAhead ? "a day ahead" : "a day behind")
                    << firstWrittenFirst << secondWriterAhead;
    }

    void twoChangesKeptUnseenFollowTheirWrites()
    {
        if (ChildProcess::task() == QLatin1String("pending changer")) {
            changeSettingsWhileLockHeld();
            return;
        }
        QFETCH(bool, firstWrittenFirst);
        QFETCH(bool, secondWriterAhead);
        const QString base = TestHarness::makeFolder(QStringLiteral("kept unseen"));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, "[Application]\nZoom=1\n"));
        const qint64 time = qint64(1700000000) * 1000000000;
        const qint64 day = qint64(24) * 3600 * 1000000000;
        // Program 0 makes its change first, program 1 second; the one that
        // writes second has its clock a day ahead of the other's or behind.
        const int writesSecond = firstWrittenFirst ? 1 : 0;
        qint64 clocks[2];
        clocks[writesSecond] = time + (secondWriterAhead ? day : -day);
        clocks[1 - writesSecond] = time;
        const int lock = holdLock(folder);
        QVERIFY(lock >= 0);
        auto closeLock = qScopeGuard([lock] { ::close(lock); });
        QProcess programs[2];
        const auto endPrograms = qScopeGuard([&programs] {
            for (QProcess &program : programs) {
                program.kill();
                program.waitForFinished();
            }
        });
        for (int p = 0; p < 2 && !QTest::currentTestFailed(); ++p)
            startPendingChanger(&programs[p], base, clocks[p]);
        if (QTest::currentTestFailed())
            return;
        const auto tell = [&programs](int p, const QByteArray &command) {
            programs[p].write(command);
            return ChildProcess::markedLine(&programs[p]);
        };
        // Program 0's change is made; program 1's is made and kept; then
        // program 0's is kept.
        QCOMPARE(tell(0, changeCommand("set", QStringLiteral("Application"), QStringLiteral("Zoom"), 2.5,
                                       clocks[0] + 1000)),
                 QByteArray("done"));
        QCOMPARE(tell(1, changeCommand("set", QStringLiteral("Application"), QStringLiteral("Zoom"), 7.5,
                                       clocks[1] + 2000)),
                 QByteArray("done"));
        QCOMPARE(tell(1, "events\n"), QByteArray("done"));
        QCOMPARE(tell(0, "events\n"), QByteArray("done"));
        QCOMPARE(pendingFiles(folder).size(), 2);
        closeLock.dismiss();
        ::close(lock);
        const QByteArray first = firstWrittenFirst ? "2.5" : "7.5";
        const int writesFirst = 1 - writesSecond;
        QCOMPARE(tell(writesFirst, "sync " + QByteArray::number(clocks[writesFirst] + 3000) + "\n"), "done " + first);
        QCOMPARE(tell(writesSecond, "sync " + QByteArray::number(clocks[writesSecond] + 4000) + "\n"),
                 "done " + first);
        QVERIFY(pendingFiles(folder).isEmpty());
        IniFile::Values written;
        QCOMPARE(IniFile::read(file, IniFile::OwnFileOnly, &written), IniFile::Read);
        QCOMPARE(written.value(QStringLiteral("Application/Zoom")).toString(), QString::fromLatin1(first));
    }

    // A program ended with its changes kept for later (the settings file
    // was held); the next start takes them in, and at its exit the file is
    // held again. Discard, the answer to the box that names the changes
    // made while the program ran, drops those alone: what the earlier run
    // kept stays kept, in its file as it was, and the start after takes it;
    // should the program write later instead, it writes that without the
    // dropped ones. With no change of its own left, nothing is asked.
    void discardAtExitKeepsWhatAnEarlierRunKept_data()
    {
        QTest::addColumn<int>("own"); // 0: none; 1: of another key; 2: of the same key
        QTest::addColumn<bool>("writesLater"); // else the next start comes
        static const char *const owns[] = {"no change of its own", "a change of another key",
                                           "a change of the same key"};
        for (int own = 0; own < 3; ++own)
            for (const bool writesLater : {false, true})
                QTest::addRow("%s, %s", owns[own], writesLater ? "written later" : "the next start")
                    << own << writesLater;
    }

    void discardAtExitKeepsWhatAnEarlierRunKept()
    {
        if (ChildProcess::task() == QLatin1String("pending changer")) {
            changeSettingsWhileLockHeld();
            return;
        }
        QFETCH(int, own);
        QFETCH(bool, writesLater);
        const QString base = TestHarness::makeFolder(QStringLiteral("discard at exit"));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, "[Application]\nZoom=1\nUseLogin=true\n"));
        const int lock = holdLock(folder);
        QVERIFY(lock >= 0);
        auto closeLock = qScopeGuard([lock] { ::close(lock); });
        // The earlier run: Zoom 3.5 kept for later, and the program ended.
        {
            QProcess earlier;
            startPendingChanger(&earlier, base);
            if (QTest::currentTestFailed())
                return;
            earlier.write(changeCommand("set", QStringLiteral("Application"), QStringLiteral("Zoom"), 3.5,
                                        qint64(1700000000) * 1000000000));
            QCOMPARE(ChildProcess::markedLine(&earlier), QByteArray("done"));
            earlier.write("events\n");
            QCOMPARE(ChildProcess::markedLine(&earlier), QByteArray("done"));
            earlier.kill();
            QVERIFY(earlier.waitForFinished());
        }
        const QStringList kept = pendingFiles(folder);
        QCOMPARE(kept.size(), 1);
        const QByteArray keptBytes = readAll(kept.first());

        // The next start takes it in; the program makes its own changes.
        SettingsStoreAt store(base);
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 3.5);
        if (own == 1)
            AppSettings::setValue(QStringLiteral("Printer"), QStringLiteral("Name"), QStringLiteral("Later"));
        if (own == 2)
            AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 2.0);
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
        QCOMPARE(AppSettings::hasOwnUnwrittenChanges(), own != 0);

        // At its exit the file is still held: Discard.
        UiPrompt::clearHistory();
        UiPrompt::setHandler([](const UiPrompt::Request &) { return UiPrompt::Reply::button_(QMessageBox::Discard); });
        const auto noHandler = qScopeGuard([] { UiPrompt::setHandler({}); });
        QVERIFY(Startup::writeSettingsAtExit(nullptr));
        QCOMPARE(UiPrompt::history().size(), own != 0 ? 1 : 0);
        if (own != 0)
            QVERIFY(UiPrompt::history().first().text.contains(
                QLatin1String("Changes of settings made while the program ran")));
        QVERIFY(!AppSettings::hasUnwrittenChanges());
        // The earlier run's file is as it was; this run's own is gone, and
        // the program holds what it held without its own changes.
        QCOMPARE(pendingFiles(folder), kept);
        QCOMPARE(readAll(kept.first()), keptBytes);
        QVERIFY(readAll(file).contains("Zoom=1\n"));
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 3.5);
        QVERIFY(!AppSettings::contains(QStringLiteral("Printer"), QStringLiteral("Name")));
        closeLock.dismiss();
        ::close(lock);
        if (writesLater)
            AppSettings::setValue(QStringLiteral("Printer"), QStringLiteral("Port"), QStringLiteral("USB1"));
        else
            AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 3.5);
        AppSettings::sync();
        IniFile::Values written;
        QCOMPARE(IniFile::read(file, IniFile::OwnFileOnly, &written), IniFile::Read);
        QCOMPARE(written.value(QStringLiteral("Application/Zoom")).toDouble(), 3.5);
        QCOMPARE(written.value(QStringLiteral("Printer/Port")).toString(),
                 writesLater ? QStringLiteral("USB1") : QString());
        QVERIFY(!written.contains(QStringLiteral("Printer/Name")));
        QVERIFY(pendingFiles(folder).isEmpty());
    }

    // A pending file of an ended program that is not whole (cut short at
    // every length, each byte changed) is taken not at all: the next start
    // holds the settings as written, tells once which file and why, and
    // keeps the file aside as it was; the start after tells nothing.
    void damagedPendingFileIsToldAndKeptAside()
    {
        const QString base = TestHarness::makeFolder(QStringLiteral("damaged pending"));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        const QByteArray settings = "[Application]\nZoom=1\nUseLogin=true\n";
        QVERIFY(TestHarness::writeFile(file, settings));
        PendingChanges::Changes kept;
        kept.insert(QStringLiteral("Application/Zoom"), {false, 7.77, {2, 0x2a}, {{1, 0x7}}, 5});
        kept.insert(QStringLiteral("Application/UseLogin"), {true, QVariant(), {3, 0}, {}, PendingChanges::MaxPlace});
        kept.insert(QStringLiteral("Security/DocumentKey"), {false, QStringLiteral("0123456789abcdef"), {4, 0xfffffffffffffffe}, {{1, 0}, {2, 0x2a}}});
        kept.insert(QStringLiteral("Printer/Name"), {false, QStringLiteral("Card printer \u00e4"), {5, 0x1}, {}});
        const QByteArray whole = PendingChanges::format(kept);
        {
            PendingChanges::Changes read;
            QVERIFY(PendingChanges::parse(whole, &read));
            QCOMPARE(read.keys(), kept.keys());
            for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
                QCOMPARE(read[it.key()].place, it->place);
                QCOMPARE(read[it.key()].after, it->after);
            }
        }
        QList<QByteArray> damaged;
        for (int size = 0; size < whole.size(); ++size)
            damaged << whole.left(size);
        for (int at = 0; at < whole.size(); ++at) {
            for (const char mask : {'\x01', '\x20', '\x80'}) {
                QByteArray changed = whole;
                changed[at] = char(changed.at(at) ^ mask);
                damaged << changed;
            }
        }
        // Whole, but holding a value that claims more than it holds (a list
        // of texts of 185 million items in a few bytes).
        {
            PendingChanges::Changes crafted = kept;
            crafted.insert(QStringLiteral("Editor/Colors"), {false, QColor(Qt::red), {6, 0}, {}});
            QByteArray bytes = PendingChanges::format(crafted);
            const int value = bytes.indexOf("@Variant(");
            QVERIFY(value > 0);
            bytes.replace(value, bytes.indexOf('\n', value) - value,
                          "@Variant(\\0\\0\\0\\xb\\xb\\xb\\xb\\xb\\0\\0\\0\\x2\\0\\x61)");
            const int lastLine = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
            const QByteArray body = bytes.left(lastLine);
            const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
            const QByteArray last = bytes.mid(lastLine);
            QVERIFY(last.endsWith('\n') && last.size() > 1 + digest.size());
            bytes = body + last.left(last.size() - 1 - digest.size()) + digest + '\n';
            PendingChanges::Changes read;
            QString why;
            QVERIFY(!PendingChanges::parse(bytes, &read, &why));
            QVERIFY2(why.startsWith(QLatin1String("The value of Set/Editor/Colors on line ")), qPrintable(why));
            damaged << bytes;
        }
        // Whole, but with a place that is no place (none, not in its
        // shortest form, beyond the highest, not a number) or one of no
        // change.
        {
            const QByteArray body = whole.left(whole.lastIndexOf('\n', whole.size() - 2) + 1);
            const QByteArray place = "[Place]\nApplication\\UseLogin=" + QByteArray::number(PendingChanges::MaxPlace)
                                     + "\nApplication\\Zoom=5\n";
            QVERIFY(body.contains(place));
            const QByteArray beyond = QByteArray::number(PendingChanges::MaxPlace + 1);
            for (const QByteArray &instead :
                 {QByteArray("Application\\Zoom=0\n"), QByteArray("Application\\Zoom=05\n"),
                  QByteArray("Application\\Zoom=-5\n"), QByteArray("Application\\Zoom=\"5 \"\n"),
                  QByteArray("Application\\Zoom=five\n"), QByteArray("Application\\Zoom=5, 6\n"),
                  "Application\\Zoom=" + beyond + "\n", QByteArray("Application\\Zoom=5\nNo\\Change=3\n")}) {
                QByteArray changed = body;
                changed.replace("Application\\Zoom=5\n", instead);
                changed += "; whole " + QCryptographicHash::hash(changed, QCryptographicHash::Sha256).toHex() + '\n';
                PendingChanges::Changes read;
                QString why;
                QVERIFY2(!PendingChanges::parse(changed, &read, &why), instead.constData());
                QCOMPARE(why, QStringLiteral("The file holds no changes of settings"));
                damaged << changed;
            }
        }
        SettingsStoreAt store(base);
        const QString pending = folder + QStringLiteral("/.TOMBRA.ini.pending.1.1.0");
        // The whole file is taken.
        QVERIFY(TestHarness::writeFile(pending, whole));
        AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 7.77);
        QVERIFY(!AppSettings::contains(QStringLiteral("Application"), QStringLiteral("UseLogin")));
        QVERIFY(AppSettings::storeState().setAside.isEmpty());
        // Leaving the changes unwritten leaves what an earlier run kept as
        // it was; it goes here by hand, so that every start below reads the
        // settings file alone.
        AppSettings::leaveUnwritten();
        QCOMPARE(readAll(pending), whole);
        QVERIFY(QFile::remove(pending));
        for (const QByteArray &bytes : qAsConst(damaged)) {
            const QString shown = QString::fromLatin1(bytes.toPercentEncoding());
            QVERIFY(TestHarness::writeFile(pending, bytes));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be taken")));
            AppSettings::reopen();
            const AppSettings::StoreState state = AppSettings::storeState();
            QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toInt(), 1);
            QVERIFY2(AppSettings::value(QStringLiteral("Application"), QStringLiteral("UseLogin")).toBool(),
                     qPrintable(shown));
            QCOMPARE(AppSettings::snapshot().size(), 2);
            QCOMPARE(state.setAside.size(), 1);
            QCOMPARE(state.setAside.first().file, pending);
            QVERIFY(!QFileInfo::exists(pending));
            QCOMPARE(readAll(state.setAside.first().keptAs), bytes);
            UiPrompt::clearHistory();
            QVERIFY(Startup::reportSettingsProblems());
            QCOMPARE(warnings(),
                     QStringList{QStringLiteral("Changes of settings kept for later cannot be taken from the file "
                                                "%1:\n%2.\nNone of them is taken. The file is kept as %3.")
                                     .arg(pending, state.setAside.first().reason, state.setAside.first().keptAs)});
            QVERIFY(QFile::remove(state.setAside.first().keptAs));
            AppSettings::reopen();
            QVERIFY(AppSettings::storeState().setAside.isEmpty());
            QCOMPARE(readAll(file), settings);
        }
        qInfo("%d damaged pending files refused", int(damaged.size()));
    }

    // Another program holds the settings lock and does not let it go (a
    // stuck program). A change waits for it without stopping the event loop
    // (timers keep firing, so the window keeps painting), and once the
    // bounded wait is over the operator is told once; the changes are kept
    // and written when the lock is free. sync() waits a bounded time too.
    void settingsLockHeldElsewhereIsToldNotWaitedOn()
    {
        if (ChildProcess::task() == QLatin1String("lock holder")) {
            holdSettingsLock();
            return;
        }
        const QString base = TestHarness::makeFolder(QStringLiteral("held lock"));
        const QString file = base + QStringLiteral("/Halvex/TOMBRA.ini");
        SettingsStoreAt store(base);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QStringLiteral("en"));
        AppSettings::sync();
        QVERIFY(AppSettings::storeState().problem.isEmpty());

        QProcess holder;
        const auto endHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        startLockHolder(&holder, base, QStringLiteral("settingsLockHeldElsewhereIsToldNotWaitedOn"));
        if (QTest::currentTestFailed())
            return;
        // Ends the holder (and with it the lock) should the program wait on
        // it; the test then fails.
        ChildWatch watch(holder.processId(), 60000);

        UiPrompt::clearHistory();
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(20);
        AppSettings::setValue(QStringLiteral("RecentFiles"), QStringLiteral("File0"), QStringLiteral("/a/card.tmb"));
        QTRY_COMPARE_WITH_TIMEOUT(warnings().size(), 1, 30000);
        ticker.stop();
        QVERIFY2(ticks >= 5, qPrintable(QStringLiteral("%1 timer ticks while the write waited").arg(ticks)));
        const QString busy = QStringLiteral("Another program holds the settings file locked");
        QCOMPARE(warnings().first(), writeFailureText(file, busy));
        QCOMPARE(AppSettings::storeState().problem, busy);
        QVERIFY(!readAll(file).contains("card.tmb"));
        // The change is kept; more changes and a direct write are not told again.
        QCOMPARE(AppSettings::value(QStringLiteral("RecentFiles"), QStringLiteral("File0")).toString(),
                 QStringLiteral("/a/card.tmb"));
        AppSettings::setValue(QStringLiteral("RecentFiles"), QStringLiteral("File1"), QStringLiteral("/b/card.tmb"));
        AppSettings::sync();
        QCoreApplication::processEvents();
        QCOMPARE(warnings().size(), 1);
        QVERIFY(!readAll(file).contains("card.tmb"));

        // The lock is let go: everything is written.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        watch.dismiss();
        QVERIFY2(!watch.fired(), "the program waited on the lock until the holder was ended");
        AppSettings::sync();
        QVERIFY(AppSettings::storeState().problem.isEmpty());
        const QByteArray written = readAll(file);
        QVERIFY(written.contains("File0=/a/card.tmb"));
        QVERIFY(written.contains("File1=/b/card.tmb"));
        QCOMPARE(warnings().size(), 1);
    }

    // Another program holds the settings lock through the program's exit.
    // Closing the main window writes the changes made while it ran (the
    // recent files and the folder of a document opened, the zoom), waiting
    // for the lock while the window keeps painting; what still cannot be
    // written is told with the reason, and the operator waits again or
    // leaves the changes unwritten. Waiting again writes every change once
    // the lock is let go; leaving them keeps the file as it was and the
    // end of the program (the same step after the event loop) asks nothing
    // more.
    void settingsLockHeldThroughExit_data()
    {
        QTest::addColumn<bool>("letGo"); // the holder lets the lock go at the first question
        QTest::newRow("left unwritten") << false;
        QTest::newRow("written once the lock is let go") << true;
    }

    void settingsLockHeldThroughExit()
    {
        if (ChildProcess::task() == QLatin1String("lock holder")) {
            holdSettingsLock();
            return;
        }
        QFETCH(bool, letGo);
        const QString base = TestHarness::makeFolder(QStringLiteral("held through exit"));
        const QString file = base + QStringLiteral("/Halvex/TOMBRA.ini");
        const QString document = base + QStringLiteral("/card.tmb");
        SettingsStoreAt store(base);
        {
            MainWindow writer(nullptr, nullptr);
            UiPrompt::queueReply(UiPrompt::Reply::file(document));
            writer.saveAs();
        }
        AppSettings::remove(QStringLiteral("File"), QStringLiteral("RecentFiles"));
        AppSettings::remove(QStringLiteral("File"), QStringLiteral("OpenPath"));
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.5);
        AppSettings::sync();
        const QByteArray before = readAll(file);
        QVERIFY(before.contains("Zoom=0.5") && !before.contains("card.tmb") && !before.contains("OpenPath"));

        QProcess holder;
        const auto endHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        startLockHolder(&holder, base, QStringLiteral("settingsLockHeldThroughExit"));
        if (QTest::currentTestFailed())
            return;
        // Ends the holder should the program wait on it for good.
        ChildWatch watch(holder.processId(), 120000);

        auto *window = new MainWindow(&document, nullptr);
        const auto deleteWindow = qScopeGuard([window] { delete window; });
        window->activeMdiChild()->zoomIn();
        const double zoom = AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble();
        QVERIFY(zoom != 0.5);

        UiPrompt::clearHistory();
        // A window asked to draw at each round of the wait: its paints are
        // the drawing the program goes on with while it waits.
        PaintCount probe;
        probe.resize(40, 40);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        int &ticks = probe.paints;
        ticks = 0;
        Wait::setRoundObserver([&probe] { probe.update(); });
        const auto noObserver = qScopeGuard([] { Wait::setRoundObserver({}); });
        QList<int> ticksAsked;
        UiPrompt::setHandler([&](const UiPrompt::Request &request) {
            ticksAsked << ticks;
            if (request.title != QLatin1String("Settings") || !letGo || ticksAsked.size() > 1)
                return UiPrompt::Reply::button_(ticksAsked.size() == 1 ? QMessageBox::Retry : QMessageBox::Discard);
            holder.closeWriteChannel();
            holder.waitForFinished(30000);
            return UiPrompt::Reply::button_(QMessageBox::Retry);
        });
        const auto noHandler = qScopeGuard([] { UiPrompt::setHandler({}); });
        window->close();
        Wait::setRoundObserver({});
        QVERIFY(!window->isVisible());

        const QString busy = QStringLiteral("Another program holds the settings file locked");
        const QString asked =
            QStringLiteral("Settings cannot be written to the file %1:\n%2.\nChanges of settings made while the "
                           "program ran are not in the file, and are lost when it ends. Retry waits for the file "
                           "and tries again; Discard ends the program without them.")
                .arg(file, busy);
        QCOMPARE(warnings(), (letGo ? QStringList{asked} : QStringList{asked, asked}));
        const QList<UiPrompt::Request> requests = UiPrompt::history();
        QCOMPARE(requests.first().buttons, (QMessageBox::Retry | QMessageBox::Discard));
        QCOMPARE(requests.first().defaultButton, QMessageBox::Retry);
        // The window painted on while the program waited, each time.
        QVERIFY2(ticksAsked.first() >= 5, qPrintable(QStringLiteral("%1 paints").arg(ticksAsked.first())));
        if (ticksAsked.size() > 1)
            QVERIFY2(ticksAsked.at(1) >= ticksAsked.at(0) + 5, "no paints while the program waited again");

        const QByteArray after = readAll(file);
        if (letGo) {
            QVERIFY2(after.contains("card.tmb") && after.contains("OpenPath=") && !after.contains("Zoom=0.5"),
                     after.constData());
            QVERIFY(AppSettings::storeState().problem.isEmpty());
        } else {
            QCOMPARE(after, before);
            QCOMPARE(AppSettings::storeState().problem, busy);
        }
        QVERIFY(!AppSettings::hasUnwrittenChanges());
        // What the program does once its event loop has ended.
        QVERIFY(Startup::writeSettingsAtExit(nullptr));
        QCOMPARE(UiPrompt::history().size(), requests.size());
        watch.dismiss();
        QVERIFY2(!watch.fired(), "the program waited on the lock until the holder was ended");
    }

    // Another program holds the settings lock while the program makes a
    // change and is ended without its orderly exit: by SIGTERM or SIGHUP (a
    // logout), SIGKILL, or an exit from inside the event loop (as a lost
    // display connection ends it). The change waits in a pending file of
    // its own in the private settings folder; the next start takes it into
    // the store, writes it once the lock is free and removes the file. A
    // change that is written removes it at once.
    void settingsChangeWaitingForTheLockOutlivesTheProgram_data()
    {
        QTest::addColumn<QString>("end");
        for (const char *end : {"SIGTERM", "SIGHUP", "SIGKILL", "exit"})
            QTest::newRow(end) << QString::fromLatin1(end);
    }

    void settingsChangeWaitingForTheLockOutlivesTheProgram()
    {
        if (ChildProcess::task() == QLatin1String("lock holder")) {
            holdSettingsLock();
            return;
        }
        if (ChildProcess::task() == QLatin1String("changer")) {
            changeSettingsUntilEnded();
            return;
        }
        QFETCH(QString, end);
        const QString base = TestHarness::makeFolder(QStringLiteral("outlives ") + end);
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        SettingsStoreAt store(base);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.5);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Gone"), 1);
        AppSettings::sync();
        QVERIFY(readAll(file).contains("Zoom=0.5"));

        QProcess holder;
        const auto endHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        startLockHolder(&holder, base, QStringLiteral("settingsChangeWaitingForTheLockOutlivesTheProgram"));
        if (QTest::currentTestFailed())
            return;

        QProcess changer;
        const auto endChanger = qScopeGuard([&changer] {
            changer.kill();
            changer.waitForFinished();
        });
        QByteArray said;
        startChildTask(&changer, base, QStringLiteral("settingsChangeWaitingForTheLockOutlivesTheProgram"),
                       QStringLiteral("changer"), "@changed\n", &said);
        if (QTest::currentTestFailed())
            return;
        if (end == QLatin1String("exit")) {
            changer.write("exit\n");
        } else {
            const int signal = end == QLatin1String("SIGTERM") ? SIGTERM : end == QLatin1String("SIGHUP") ? SIGHUP : SIGKILL;
            QCOMPARE(::kill(pid_t(changer.processId()), signal), 0);
        }
        QVERIFY(changer.waitForFinished(30000));
        QVERIFY(!readAll(file).contains("Zoom=0.75"));

        // The next start, once the lock is let go.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        AppSettings::reopen();
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 0.75);
        QVERIFY(!AppSettings::contains(QStringLiteral("Application"), QStringLiteral("Gone")));
        AppSettings::sync();
        const QByteArray written = readAll(file);
        QVERIFY2(written.contains("Zoom=0.75") && written.contains("Kept=yes") && !written.contains("Gone"),
                 written.constData());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{QStringLiteral(".TOMBRA.ini.lock"), QStringLiteral("TOMBRA.ini")}));
    }

    // SIGTERM or SIGHUP (a logout) ends the program in order: its event
    // loop ends (exit code 128 + the signal), and the settings are written
    // at exit, waiting for another program's lock a bounded time without
    // asking anything; nothing is left pending once they are written. With
    // the lock still held then, the program ends all the same, its changes
    // kept for the next start, which takes them. The child runs its own row
    // only, and the lock is let go at a moment the program's own steps
    // tell (its retries gave up), never at a guessed one.
    void terminationSignalEndsTheProgramInOrder_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("letGo");
        for (const int signal : {SIGTERM, SIGHUP})
            for (const bool letGo : {true, false})
                QTest::addRow("%s, lock %s", signal == SIGTERM ? "SIGTERM" : "SIGHUP",
                              letGo ? "let go first" : "held through")
                    << signal << letGo;
    }

    void terminationSignalEndsTheProgramInOrder()
    {
        if (ChildProcess::task() == QLatin1String("lock holder")) {
            holdSettingsLock();
            return;
        }
        if (ChildProcess::task() == QLatin1String("signalled program")) {
            runUntilSignalled();
            return;
        }
        QFETCH(int, signal);
        QFETCH(bool, letGo);
        const QString base = TestHarness::makeFolder(QStringLiteral("signalled %1").arg(signal));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        SettingsStoreAt store(base);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.5);
        AppSettings::sync();

        const QString function = QStringLiteral("terminationSignalEndsTheProgramInOrder:")
                                 + QString::fromLatin1(QTest::currentDataTag());
        QProcess holder;
        const auto endHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        startLockHolder(&holder, base, function);
        if (QTest::currentTestFailed())
            return;
        QProcess program;
        const auto endProgram = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        QByteArray said;
        startChildTask(&program, base, function, QStringLiteral("signalled program"), "@changed\n", &said);
        if (QTest::currentTestFailed())
            return;
        if (letGo) {
            // Its writes from the event loop have given up (and told so):
            // nothing but the write at exit writes the change now.
            while (!said.contains("@told\n")) {
                QVERIFY2(program.waitForReadyRead(30000), said.constData());
                said += program.readAll();
            }
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(30000));
        }
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY2(program.waitForFinished(30000), said.constData());
        said += program.readAll();
        QVERIFY2(said.contains(QByteArray("@ended ") + QByteArray::number(128 + signal)), said.constData());
        QCOMPARE(program.exitCode(), 0);
        if (!letGo) {
            // Kept for the next start: not in the file yet.
            const QByteArray kept = readAll(file);
            QVERIFY2(kept.contains("Zoom=0.5"), kept.constData());
            QCOMPARE(pendingFiles(folder).size(), 1);
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(30000));
            AppSettings::reopen();
            QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toDouble(), 0.75);
            AppSettings::sync();
        }
        const QByteArray written = readAll(file);
        QVERIFY2(written.contains("Zoom=0.75"), written.constData());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{QStringLiteral(".TOMBRA.ini.lock"), QStringLiteral("TOMBRA.ini")}));
    }

    // A termination signal while the write at exit waits for another
    // program's lock, or while its box asks whether to try again: nobody is
    // there to answer, so nothing is discarded. The program tries once more
    // for a bounded moment and ends; the changes it could not write are kept
    // for the next start, which takes them.
    void terminationSignalAtTheExitWriteKeepsTheChanges_data()
    {
        QTest::addColumn<bool>("inTheBox");
        QTest::newRow("during the wait") << false;
        QTest::newRow("during the box") << true;
    }

    void terminationSignalAtTheExitWriteKeepsTheChanges()
    {
        QFETCH(bool, inTheBox);
        const QString base = TestHarness::makeFolder(QStringLiteral("signal at the exit write"));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        SettingsStoreAt store(base);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.5);
        AppSettings::sync();
        const int lock = holdLock(folder);
        QVERIFY(lock >= 0);
        auto closeLock = qScopeGuard([lock] { ::close(lock); });
        const auto noEnding = qScopeGuard([] {
            Wait::resetEnding();
            Wait::setRoundObserver({});
            UiPrompt::setHandler({});
        });
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.75);
        QVERIFY(AppSettings::hasUnwrittenChanges());

        UiPrompt::clearHistory();
        if (!inTheBox)
            Wait::setRoundObserver([] { Wait::askToEnd(SIGTERM); });
        UiPrompt::setHandler([](const UiPrompt::Request &) {
            // What the box gives when the signal ends it: no button.
            Wait::askToEnd(SIGTERM);
            return UiPrompt::Reply::button_(QMessageBox::NoButton);
        });
        QVERIFY(Startup::writeSettingsAtExit(nullptr));
        QCOMPARE(UiPrompt::history().size(), inTheBox ? 1 : 0);
        QVERIFY(AppSettings::hasUnwrittenChanges());
        QVERIFY(readAll(file).contains("Zoom=0.5"));
        const QStringList pending = pendingFiles(folder);
        QCOMPARE(pending.size(), 1);
        PendingChanges::Changes kept;
        QVERIFY(PendingChanges::parse(readAll(pending.first()), &kept));
        QCOMPARE(kept.keys(), QStringList{QStringLiteral("Application/Zoom")});
        QCOMPARE(kept.first().value.toDouble(), 0.75);

        // Once the lock is let go, the changes are written.
        closeLock.dismiss();
        ::close(lock);
        Wait::resetEnding();
        AppSettings::sync();
        QVERIFY(readAll(file).contains("Zoom=0.75"));
        QVERIFY(pendingFiles(folder).isEmpty());
    }

    // Something other than a regular lock file of the user's in the lock's
    // place, or a lock file this account may not open: the lock cannot be
    // taken, so the file is not written (the change would be safe from no
    // other program's write); the operator is told once, with the reason,
    // the change is kept and written once the lock can be had. Root opens
    // every file, so the lock files an account may not open are tried by
    // another account in a child, where the test runs as root.
    void settingsLockThatCannotBeTakenIsTold_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString notOwn =
            QStringLiteral("The lock file .TOMBRA.ini.lock beside it is not a regular file of this account");
        for (const char *kind : {"FIFO", "folder", "link", "another account's file",
                                 "another account's file it may not open"})
            QTest::newRow(kind) << QString::fromLatin1(kind) << notOwn;
        QTest::newRow("own file it may not open")
            << "own file it may not open"
            << QStringLiteral("This account may not open the lock file .TOMBRA.ini.lock beside it");
    }

    void settingsLockThatCannotBeTakenIsTold()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (ChildProcess::task() == QLatin1String("as another account")) {
            const QString base = qEnvironmentVariable("TOMBRA_CONFIG_BASE");
            SettingsStoreAt store(base);
            checkRefusedLock(base, reason);
            return;
        }
        const bool mayNotOpen = kind.endsWith(QLatin1String("it may not open"));
        if (mayNotOpen) {
            lockFileItMayNotOpen(kind, reason);
            return;
        }
        const QString base = TestHarness::makeFolder(QStringLiteral("lock ") + kind);
        const QString lockFile = base + QStringLiteral("/Halvex/.TOMBRA.ini.lock");
        SettingsStoreAt store(base);
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QStringLiteral("en"));
        AppSettings::sync();
        QVERIFY(AppSettings::storeState().problem.isEmpty());
        QVERIFY(QFile::remove(lockFile));
        const QString elsewhere = TestHarness::makeFolder(QStringLiteral("lock target ") + kind) + "/lock";
        QVERIFY(TestHarness::writeFile(elsewhere, QByteArray()));
        if (kind == QLatin1String("FIFO"))
            QVERIFY(SpecialFiles::makeFifo(lockFile));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(lockFile));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, lockFile));
        else if (!TestHarness::writeFile(lockFile, QByteArray()) || !giveAway(lockFile))
            QSKIP("cannot give a file to another account here");
        checkRefusedLock(base, reason);
        QVERIFY(QFileInfo(elsewhere).size() == 0);
    }

    // Every lock the program takes, against every shape of what stands in
    // its place, taken by an account that is not root (root opens every
    // file: as root the test takes another account's identity for the
    // lock, seteuid): a lock file missing, a regular file of the account or
    // of another one, a FIFO, a folder, a socket or a link, at any mode;
    // a folder to lock of the account or another, at any mode, missing, a
    // file, or a link to one. The oracle is the rule: a lock file is taken
    // where none is or where a regular file of the account's may be opened
    // (another program's lock then makes it Busy); anything else is refused
    // with its reason, and a folder is locked where the account may read
    // it. Through the settings the file is written exactly when the lock
    // was had; through Schema.ini the file is written exactly when the
    // folder could be locked and written. TOMBRA_LOCK_ROUNDS=N draws N
    // shapes (300 here), TOMBRA_LOCK_SEED the first seed.
    void everyLockRefusesWhatItCannotOpen()
    {
        const bool root = ::geteuid() == 0;
        const uid_t account = root ? 65534 : ::geteuid();
        const uid_t other = 65533;
        const gid_t group = 65533; // no group of the account's: the others' bits apply
        const int rounds = qMax(300, qEnvironmentVariableIntValue("TOMBRA_LOCK_ROUNDS"));
        const quint32 seed = quint32(qEnvironmentVariableIntValue("TOMBRA_LOCK_SEED"));
        QTemporaryDir shared(QStringLiteral("/tmp/tombra-locks-XXXXXX"));
        QVERIFY(shared.isValid());
        // The store is made again as this process's own account.
        const auto reopen = qScopeGuard([] { AppSettings::reopen(); });
        const auto own = [root, account](const QString &path, uid_t owner, gid_t ownerGroup) {
            return !root || ::lchown(QFile::encodeName(path).constData(), owner, ownerGroup) == 0;
        };
        QVERIFY(own(shared.path(), account, group));
        const QString notOwn =
            QStringLiteral("The lock file .TOMBRA.ini.lock beside it is not a regular file of this account");
        const QString mayNotOpen = QStringLiteral("This account may not open the lock file .TOMBRA.ini.lock beside it");
        const QString unreadableFolder =
            QStringLiteral("This account may not read the folder, so it cannot lock it against other programs' "
                           "writes");
        QMap<QString, int> seen;
        for (int round = 0; round < rounds; ++round) {
            QRandomGenerator random(seed + quint32(round));
            const QString dir = shared.path() + QStringLiteral("/%1").arg(round);
            const QString halvex = dir + QStringLiteral("/Halvex");
            const QString lockPath = halvex + QStringLiteral("/.TOMBRA.ini.lock");
            QVERIFY(QDir().mkpath(halvex));
            QVERIFY(TestHarness::writeFile(halvex + QStringLiteral("/TOMBRA.ini"), "[Application]\nLanguage=en\n"));
            for (const QString &path : {dir, halvex, halvex + QStringLiteral("/TOMBRA.ini")})
                QVERIFY(own(path, account, gid_t(account)));
            QCOMPARE(::chmod(QFile::encodeName(halvex).constData(), 0700), 0);

            // The lock file's place: kind, owner, mode.
            static const char *const kinds[] = {"missing", "regular file", "FIFO", "folder", "socket",
                                                "link to a regular file", "link to nothing", "link to a folder"};
            const QString kind = QString::fromLatin1(kinds[random.bounded(int(sizeof kinds / sizeof *kinds))]);
            const bool ours = !root || random.bounded(2) == 0;
            const uid_t owner = ours ? account : other;
            const mode_t mode = mode_t(random.bounded(01000));
            const QByteArray lockName = QFile::encodeName(lockPath);
            std::unique_ptr<Socket> socket;
            if (kind == QLatin1String("regular file")) {
                QVERIFY(TestHarness::writeFile(lockPath, QByteArray()));
            } else if (kind == QLatin1String("FIFO")) {
                QVERIFY(SpecialFiles::makeFifo(lockPath));
            } else if (kind == QLatin1String("folder")) {
                QVERIFY(QDir().mkpath(lockPath));
            } else if (kind == QLatin1String("socket")) {
                socket = std::make_unique<Socket>(lockPath);
                QVERIFY(socket->bound);
            } else if (kind.startsWith(QLatin1String("link"))) {
                const QString target = dir + QStringLiteral("/target");
                if (kind.endsWith(QLatin1String("regular file")))
                    QVERIFY(TestHarness::writeFile(target, QByteArray()));
                else if (kind.endsWith(QLatin1String("folder")))
                    QVERIFY(QDir().mkpath(target));
                if (QFileInfo::exists(target)) {
                    QVERIFY(own(target, owner, group));
                    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode), 0);
                }
                QVERIFY(QFile::link(target, lockPath));
            }
            if (kind != QLatin1String("missing")) {
                QVERIFY(own(lockPath, owner, group));
                if (!kind.startsWith(QLatin1String("link")))
                    QCOMPARE(::chmod(lockName.constData(), mode), 0);
            }
            // The rule.
            QString expected; // empty: the lock is had
            if (kind == QLatin1String("regular file") && ours)
                expected = (mode & 0400) ? QString() : mayNotOpen;
            else if (kind != QLatin1String("missing"))
                expected = notOwn;
            const QString row = QStringLiteral("round %1: %2 of %3, mode %4")
                                    .arg(round)
                                    .arg(kind, ours ? QStringLiteral("the account") : QStringLiteral("another"))
                                    .arg(mode, 4, 8, QLatin1Char('0'));
            ++seen[kind + (expected.isEmpty()        ? QStringLiteral(", taken")
                           : expected == mayNotOpen ? QStringLiteral(", refused: may not be opened")
                                                    : QStringLiteral(", refused: not a regular file of the account"))];

            // Through the settings: written exactly when the lock was had.
            {
                AsAccount as(root, account);
                SettingsStoreAt store(dir);
                UiPrompt::clearHistory();
                if (!expected.isEmpty()) {
                    QTest::ignoreMessage(QtWarningMsg,
                                         QRegularExpression(QStringLiteral("^Settings cannot be written to .* : %1$")
                                                                .arg(QRegularExpression::escape(expected))));
                }
                AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Unit"), round);
                AppSettings::sync();
                const QByteArray text = readAll(halvex + QStringLiteral("/TOMBRA.ini"));
                const bool written = text.contains(QByteArray("Unit=") + QByteArray::number(round));
                QVERIFY2(written == expected.isEmpty(),
                         qPrintable(row + QStringLiteral(": ") + AppSettings::storeState().problem));
                QVERIFY2(AppSettings::storeState().problem == expected,
                         qPrintable(row + QStringLiteral(": ") + AppSettings::storeState().problem));
                QVERIFY2(expected.isEmpty() || text == "[Application]\nLanguage=en\n", qPrintable(row));
                if (expected.isEmpty()) {
                    struct stat lock {};
                    QVERIFY2(::lstat(lockName.constData(), &lock) == 0 && S_ISREG(lock.st_mode)
                                 && lock.st_uid == account,
                             qPrintable(row));
                }
            }
            // The lock itself, with another program holding it where it can
            // be had: Busy, never taken.
            if (expected.isEmpty()) {
                const int held = ::open(lockName.constData(), O_RDONLY | O_CLOEXEC);
                QVERIFY(held >= 0);
                QCOMPARE(::flock(held, LOCK_EX), 0);
                {
                    AsAccount as(root, account);
                    const FileLock::LockFile lock(lockPath, 0);
                    QVERIFY2(lock.result() == FileLock::Busy, qPrintable(row));
                    QCOMPARE(lock.refusal(), FileLock::LockFile::NotRefused);
                }
                ::close(held);
            }

            // A folder to lock, with a Schema.ini written in it.
            static const char *const folderKinds[] = {"folder", "missing", "file", "link to a folder"};
            const QString folderKind =
                QString::fromLatin1(folderKinds[random.bounded(int(sizeof folderKinds / sizeof *folderKinds))]);
            const bool ourFolder = !root || random.bounded(2) == 0;
            const mode_t folderMode = mode_t(random.bounded(01000));
            const QString folder = dir + QStringLiteral("/data");
            const QString real = folderKind.startsWith(QLatin1String("link")) ? dir + QStringLiteral("/real") : folder;
            if (folderKind == QLatin1String("file"))
                QVERIFY(TestHarness::writeFile(folder, QByteArray()));
            else if (folderKind != QLatin1String("missing"))
                QVERIFY(QDir().mkpath(real));
            if (real != folder)
                QVERIFY(QFile::link(real, folder));
            if (folderKind != QLatin1String("missing")) {
                QVERIFY(own(real, ourFolder ? account : other, group));
                QCOMPARE(::chmod(QFile::encodeName(real).constData(), folderMode), 0);
            }
            const bool isFolder = folderKind == QLatin1String("folder") || real != folder;
            const mode_t bits = ourFolder ? (folderMode >> 6) & 07 : folderMode & 07;
            const bool readable = isFolder && (bits & 04);
            const bool writable = isFolder && (bits & 03) == 03;
            const QString folderRow = QStringLiteral("round %1: %2 of %3, mode %4")
                                          .arg(round)
                                          .arg(folderKind,
                                               ourFolder ? QStringLiteral("the account") : QStringLiteral("another"))
                                          .arg(folderMode, 4, 8, QLatin1Char('0'));
            ++seen[QStringLiteral("folder to lock: ") + folderKind
                   + (readable ? (writable ? QStringLiteral(", locked and written") : QStringLiteral(", locked"))
                               : QStringLiteral(", refused"))];
            {
                AsAccount as(root, account);
                const FileLock::FolderLock lock(folder, 0);
                QVERIFY2(lock.held() == readable, qPrintable(folderRow + QStringLiteral(": ") + lock.reason()));
                if (isFolder && !readable)
                    QCOMPARE(lock.reason(), unreadableFolder);
            }
            {
                AsAccount as(root, account);
                QString error;
                const bool stored = SchemaIni::write(folder + QStringLiteral("/data.csv"),
                                                     QStringLiteral("CSVDelimited"), true, {}, &error);
                QVERIFY2(stored == (readable && writable), qPrintable(folderRow + QStringLiteral(": ") + error));
                if (isFolder && !readable)
                    QCOMPARE(error, QStringLiteral("The file Schema.ini cannot be written: %1.").arg(unreadableFolder));
            }
            // Every folder may be emptied again.
            for (const QString &path : {lockPath, real, dir + QStringLiteral("/target")}) {
                if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0700), 0);
            }
        }
        // What was drawn, for the log of a long run.
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            qInfo().noquote() << it.key() << it.value();
    }

    // A write that meets the process's file size limit ("ulimit -f") is a
    // failed write: the program is not ended by the system's signal, the
    // write says why, the old file is whole, and a settings write is told
    // and kept. In a child that takes the program's first step at start.
    void fileSizeLimitFailsTheWrite()
    {
        if (ChildProcess::task() == QLatin1String("file size limit")) {
            Startup::treatFileSizeLimitAsWriteFailure();
            const QString base = qEnvironmentVariable("TOMBRA_CONFIG_BASE");
            const QString settingsFile = base + QStringLiteral("/Halvex/TOMBRA.ini");
            const QString document = base + QStringLiteral("/card.tmb");
            QVERIFY(TestHarness::writeFile(document, "old document"));
            SettingsStoreAt store(base);
            AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QStringLiteral("en"));
            AppSettings::sync();
            const QByteArray settings = readAll(settingsFile);
            QVERIFY(settings.contains("Language=en"));
            UiPrompt::clearHistory();
            struct rlimit limit {};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
            const rlim_t before = limit.rlim_cur;
            limit.rlim_cur = 64;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
            QString why;
            const bool written = SafeFile::write(document, QByteArray(4096, 'd'), &why);
            AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QString(200, 'x'));
            AppSettings::sync();
            limit.rlim_cur = before;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
            QVERIFY(!written);
            QCOMPARE(why, systemText(EFBIG));
            QCOMPARE(readAll(document), QByteArray("old document"));
            QCOMPARE(warnings(), QStringList{writeFailureText(settingsFile, systemText(EFBIG))});
            QCOMPARE(readAll(settingsFile), settings);
            QCOMPARE(QDir(base).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("card.tmb")});
            QCOMPARE(QDir(base + QStringLiteral("/Halvex")).entryList(QDir::Files | QDir::Hidden),
                     (QStringList{QStringLiteral(".TOMBRA.ini.lock"), QStringLiteral("TOMBRA.ini")}));
            return;
        }
        const QString base = TestHarness::makeFolder(QStringLiteral("file size limit"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        QByteArray output;
        const int code = ChildProcess::run({QStandardPaths::findExecutable(QStringLiteral("env"))},
                                           QStringLiteral("fileSizeLimitFailsTheWrite"),
                                           QStringLiteral("file size limit"), env, &output);
        QVERIFY2(code == 0, output.isEmpty() ? "the child was ended" : output.constData());
    }

private:
    // The rows of settingsLockThatCannotBeTakenIsTold with a lock file the
    // account may not open (mode 0600 of another account, its own at mode
    // 000). As root, the settings are another account's, in the system's
    // temporary folder, and that account meets the lock file in a child.
    void lockFileItMayNotOpen(const QString &kind, const QString &reason)
    {
        const bool root = ::geteuid() == 0;
        const bool othersFile = kind.startsWith(QLatin1String("another account's"));
        if (!root && othersFile)
            QSKIP("another account's file can be made by root only");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        QVERIFY2(!root || !setpriv.isEmpty(), "setpriv is needed to run as another account");
        QTemporaryDir shared(QStringLiteral("/tmp/tombra-lock-XXXXXX"));
        QVERIFY(shared.isValid());
        const QString base = root ? shared.path() : TestHarness::makeFolder(QStringLiteral("lock ") + kind);
        const QString folder = base + QStringLiteral("/Halvex");
        const QString lockFile = folder + QStringLiteral("/.TOMBRA.ini.lock");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/TOMBRA.ini"), "[Application]\nLanguage=en\n"));
        QVERIFY(TestHarness::writeFile(lockFile, QByteArray()));
        // The account that runs the program, and the lock file's owner.
        const uid_t account = root ? 65534 : ::geteuid();
        const uid_t owner = othersFile ? 65533 : account;
        for (const QString &path : {base, folder, folder + QStringLiteral("/TOMBRA.ini"), lockFile}) {
            const uid_t id = path == lockFile ? owner : account;
            if (root)
                QCOMPARE(::chown(QFile::encodeName(path).constData(), id, gid_t(id)), 0);
        }
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        QCOMPARE(::chmod(QFile::encodeName(lockFile).constData(), othersFile ? 0600 : 0), 0);
        if (!root) {
            SettingsStoreAt store(base);
            checkRefusedLock(base, reason);
            return;
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        QByteArray output;
        const QString function = QStringLiteral("settingsLockThatCannotBeTakenIsTold:") + QTest::currentDataTag();
        const int code = ChildProcess::run({setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups")},
                                           function, QStringLiteral("as another account"), env, &output);
        QVERIFY2(code == 0, output.constData());
    }

    // With the settings at <base>/Halvex, whose file holds Language=en,
    // and a lock that cannot be taken: two changes and writes are told
    // once with the reason, the file keeps what it held and the store the
    // changes; once the lock file is removed, the next write writes both.
    void checkRefusedLock(const QString &base, const QString &reason)
    {
        const QString file = base + QStringLiteral("/Halvex/TOMBRA.ini");
        const QString lockFile = base + QStringLiteral("/Halvex/.TOMBRA.ini.lock");
        QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Language")).toString(),
                 QStringLiteral("en"));
        UiPrompt::clearHistory();
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Language"), QStringLiteral("de_de"));
        AppSettings::sync();
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Unit"), 2);
        AppSettings::sync();
        QCOMPARE(warnings(), QStringList{writeFailureText(file, reason)});
        QCOMPARE(AppSettings::storeState().problem, reason);
        QVERIFY(AppSettings::storeState().writeFailed);
        QVERIFY(AppSettings::hasUnwrittenChanges());
        QVERIFY(readAll(file).contains("Language=en"));
        QVERIFY(!readAll(file).contains("Unit"));

        // A lock file of the user's again: the kept changes are written.
        const QFileInfo lock(lockFile);
        QVERIFY(lock.isDir() && !lock.isSymLink() ? QDir(lockFile).removeRecursively() : QFile::remove(lockFile));
        AppSettings::sync();
        QVERIFY(AppSettings::storeState().problem.isEmpty());
        QVERIFY(readAll(file).contains("Language=de_de"));
        QVERIFY(readAll(file).contains("Unit=2"));
        QCOMPARE(warnings().size(), 1);
    }

    // One case of laterChangeOfEveryKeyWinsAfterKills (see there).
    void runPendingCase(const PendingCase &c, int n)
    {
        m_leftoversSeen = 0;
        const QString base = TestHarness::makeFolder(QStringLiteral("pending %1").arg(n));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, IniFile::format(c.base)));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(c.mode)), 0);
        const QString context = QStringLiteral("case %1:\n%2").arg(n).arg(c.shown());
        qint64 now = 0;
        AppSettings::setClock([&now] { return now; });
        const auto resetClock = qScopeGuard([] { AppSettings::setClock({}); });
        // A change made at that moment of this program's clock, and written.
        const auto writeChange = [&now](const PendingStep &step, qint64 moment) {
            now = moment;
            AppSettings::Group group(step.group);
            if (step.kind == PendingStep::Remove)
                group.remove(step.key);
            else
                group.setValue(step.key, step.value);
            AppSettings::sync();
            return AppSettings::storeState().problem;
        };
        // Earlier starts, each with its clock, write their changes.
        if (!c.early.isEmpty()) {
            SettingsStoreAt earlier(base);
            for (const PendingStep &step : c.early) {
                const QString problem = writeChange(step, c.earlyTime(step));
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
            }
        }
        if (c.earlierStamps) {
            // "; changed <key> <moment>:<number>" as "; changed <key> <moment>",
            // and no places or count of writes.
            QString text = QString::fromLatin1(readAll(file));
            const int marks = text.count(QRegularExpression(QStringLiteral("; changed [0-9a-f]{16} [0-9]+:")));
            QVERIFY(marks > 0);
            text.replace(QRegularExpression(QStringLiteral("(; changed [0-9a-f]{16} [0-9]+):[0-9a-f]{16}\n")),
                         QStringLiteral("\\1\n"));
            QVERIFY(text.contains(QLatin1String("\n; writes ")));
            text.remove(QRegularExpression(QStringLiteral("; (placed [0-9a-f]{16}|writes) [0-9]+\n")));
            QVERIFY(!text.contains(QRegularExpression(QStringLiteral("; changed [0-9a-f]{16} [0-9]+:"))));
            QVERIFY(TestHarness::writeFile(file, text.toLatin1()));
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(c.mode)), 0);
        }
        // The program that runs through it all started next; its later
        // changes come last.
        now = c.runningTime(c.steps.first());
        SettingsStoreAt running(base);
        const int lock = holdLock(folder);
        QVERIFY(lock >= 0);
        auto closeLock = qScopeGuard([lock] { ::close(lock); });

        QProcess children[2];
        const auto endChildren = qScopeGuard([&children] {
            for (QProcess &child : children) {
                child.kill();
                child.waitForFinished();
            }
        });
        const auto startChild = [&](int p) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
            env.insert(QStringLiteral("TOMBRA_KILL_WRITE"), QString::number(c.killWrite[p]));
            env.insert(QStringLiteral("TOMBRA_KILL_MOMENT"), QString::number(c.killMoment[p]));
            // Its clock when it starts: the moment of its first step.
            for (const PendingStep &step : c.steps) {
                if (step.program == p) {
                    env.insert(QStringLiteral("TOMBRA_START_CLOCK"), QString::number(c.changerTime(step)));
                    break;
                }
            }
            ChildProcess::start(&children[p], {QStandardPaths::findExecutable(QStringLiteral("env"))},
                                QStringLiteral("laterChangeOfEveryKeyWinsAfterKills:") + QString::fromLatin1(QTest::currentDataTag()),
                                QStringLiteral("pending changer"), env);
            QCOMPARE(ChildProcess::markedLine(&children[p]), QByteArray("ready"));
        };
        for (int p = 0; p < (c.oneAfterTheOther ? 1 : c.programs); ++p)
            startChild(p);
        bool dead[2] = {false, false};
        bool secondStarted = !c.oneAfterTheOther;
        for (const PendingStep &step : c.steps) {
            if (!secondStarted && step.program == 1) {
                // The first program ends before the second starts.
                children[0].kill();
                QVERIFY(children[0].state() == QProcess::NotRunning || children[0].waitForFinished());
                startChild(1);
                secondStarted = true;
                if (QTest::currentTestFailed())
                    return;
            }
            if (dead[step.program])
                continue;
            QProcess &child = children[step.program];
            if (step.kind == PendingStep::Events)
                child.write("events\n");
            else
                child.write(changeCommand(step.kind == PendingStep::Remove ? "remove" : "set", step.group,
                                          step.key, step.value, c.changerTime(step)));
            const QByteArray said = ChildProcess::markedLine(&child);
            dead[step.program] = said != "done";
            QVERIFY2(dead[step.program] == c.killedAt(step),
                     qPrintable(QStringLiteral("%1\nat %2: %3").arg(context).arg(step.time).arg(QString::fromUtf8(said))));
        }
        for (int p = 0; p < c.programs; ++p) {
            children[p].kill();
            QVERIFY(children[p].state() == QProcess::NotRunning || children[p].waitForFinished());
        }
        // The pending files have the settings file's mode; each write killed
        // before its rename left its new file.
        for (const QString &pending : pendingFiles(folder))
            QVERIFY2(modeOf(pending) == c.mode, qPrintable(pending));
        m_leftoversSeen = pendingLeftovers(folder).size();
        QVERIFY2(m_leftoversSeen == c.killedBeforeRename(),
                 qPrintable(QStringLiteral("leftovers: %1\n").arg(pendingLeftovers(folder).join(QLatin1Char(' '))) + context));

        closeLock.dismiss();
        ::close(lock);
        const IniFile::Values expected = c.expected();
        QString difference;
        if (c.otherStart) {
            // Another program starts (its clock drawn), takes the kept
            // changes in and writes them.
            QProcess other;
            QProcessEnvironment env;
            env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
            env.insert(QStringLiteral("TOMBRA_START_CLOCK"),
                       QString::number(PendingCase::onClock(c.otherClock, c.steps.last().time + 500)));
            ChildProcess::start(&other, {QStandardPaths::findExecutable(QStringLiteral("env"))},
                                QStringLiteral("laterChangeOfEveryKeyWinsAfterKills:") + QString::fromLatin1(QTest::currentDataTag()),
                                QStringLiteral("pending changer"), env);
            QCOMPARE(ChildProcess::markedLine(&other), QByteArray("ready"));
            other.write("sync\n");
            QVERIFY2(ChildProcess::markedLine(&other).startsWith("done"), qPrintable(context));
            other.kill();
            QVERIFY(other.waitForFinished());
            QVERIFY2(pendingFiles(folder).isEmpty(), qPrintable(context));
        }
        // The later changes of the program that was running, each written.
        for (const PendingStep &step : c.later) {
            const QString problem = writeChange(step, c.runningTime(step));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }

        // The next start, on the running program's clock.
        PendingStep end;
        end.time = c.endTime;
        now = c.runningTime(end);
        AppSettings::reopen();
        difference = IniOracle::difference(AppSettings::snapshot(), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(context + QStringLiteral("\n") + difference));
        QVERIFY(AppSettings::storeState().setAside.isEmpty());
        QVERIFY(pendingLeftovers(folder).isEmpty());
        AppSettings::sync();
        IniFile::Values written;
        QCOMPARE(IniFile::read(file, IniFile::OwnFileOnly, &written), IniFile::Read);
        difference = IniOracle::difference(written, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(context + QStringLiteral("\n") + difference));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral(".TOMBRA.ini.lock"), QStringLiteral("TOMBRA.ini")}));
        QCOMPARE(modeOf(file), c.mode);
    }

    // The changer of the tests of changes kept for later: makes the changes
    // it is sent (each at the moment given), runs the event loop's first
    // write when told (it finds the lock held), writes when told to sync
    // (and says the zoom it holds then), and is killed at the moment
    // of the pending write that TOMBRA_KILL_WRITE and TOMBRA_KILL_MOMENT
    // name (see PendingCase).
    void changeSettingsWhileLockHeld()
    {
        const int killWrite = qEnvironmentVariableIntValue("TOMBRA_KILL_WRITE");
        const int killMoment = qEnvironmentVariableIntValue("TOMBRA_KILL_MOMENT");
        qint64 now = qMax<qint64>(1, qEnvironmentVariable("TOMBRA_START_CLOCK").toLongLong());
        AppSettings::setClock([&now] { return now; });
        SettingsStoreAt store(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
        AppSettings::setWriteProblemHandler({});
        // Each pending write is one piece and then the rename.
        int calls = 0;
        SafeFile::setWriteObserver([&](qint64, qint64) {
            ++calls;
            if (killWrite > 0 && killMoment < 3 && calls == 2 * (killWrite - 1) + killMoment)
                ::raise(SIGKILL);
        });
        std::fputs("@ready\n", stdout);
        std::fflush(stdout);
        QFile input;
        QVERIFY(input.open(stdin, QIODevice::ReadOnly));
        for (;;) {
            const QList<QByteArray> words = input.readLine().trimmed().split(' ');
            if (words.first() == "events") {
                for (int round = 0; round < 1000 && AppSettings::storeState().pendingFile.isEmpty(); ++round)
                    QCoreApplication::processEvents();
            } else if (words.first() == "sync") {
                // Written (at the moment given, if one is), and the zoom the
                // store holds then.
                if (words.size() == 2)
                    now = words.at(1).toLongLong();
                AppSettings::sync();
                const QByteArray zoom =
                    AppSettings::value(QStringLiteral("Application"), QStringLiteral("Zoom")).toString().toUtf8();
                std::fputs(AppSettings::storeState().problem.isEmpty() ? "@done " + zoom + "\n" : "@failed\n", stdout);
                std::fflush(stdout);
                continue;
            } else if (words.size() == 5) {
                const auto text = [](const QByteArray &hex) { return QString::fromUtf8(QByteArray::fromHex(hex.chopped(1))); };
                QByteArray bytes = QByteArray::fromBase64(words.at(3));
                QDataStream stream(&bytes, QIODevice::ReadOnly);
                QVariant value;
                stream >> value;
                now = words.at(4).toLongLong();
                AppSettings::Group group(text(words.at(1)));
                if (words.first() == "remove")
                    group.remove(text(words.at(2)));
                else
                    group.setValue(text(words.at(2)), value);
            } else {
                return;
            }
            if (killWrite > 0 && killMoment == 3 && calls >= 2 * killWrite)
                ::raise(SIGKILL);
            std::fputs("@done\n", stdout);
            std::fflush(stdout);
        }
    }

    // Starts the "pending changer" of the running test function (and row)
    // for the store at <base>/Halvex, its clock at `clock` (0: the changer's
    // own start), and returns once it is ready.
    void startPendingChanger(QProcess *changer, const QString &base, qint64 clock = 0)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        if (clock != 0)
            env.insert(QStringLiteral("TOMBRA_START_CLOCK"), QString::number(clock));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        ChildProcess::start(changer, {QStandardPaths::findExecutable(QStringLiteral("env"))},
                            QString::fromLatin1(QTest::currentTestFunction())
                                + (tag.isEmpty() ? QString() : QStringLiteral(":") + tag),
                            QStringLiteral("pending changer"), env);
        QCOMPARE(ChildProcess::markedLine(changer), QByteArray("ready"));
    }

    // Starts the child that holds the settings lock of the store at
    // <base>/Halvex (the task "lock holder" of `function`), and returns
    // once it holds it.
    void startLockHolder(QProcess *holder, const QString &base, const QString &function)
    {
        QByteArray said;
        startChildTask(holder, base, function, QStringLiteral("lock holder"), "@locked\n", &said);
    }

    // Starts the child task of `function` for the store at <base>/Halvex,
    // and returns once it has said the mark (what it said in *said).
    void startChildTask(QProcess *child, const QString &base, const QString &function, const QString &task,
                        const QByteArray &mark, QByteArray *said)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
        ChildProcess::start(child, {QStandardPaths::findExecutable(QStringLiteral("env"))}, function, task, env);
        QVERIFY(child->waitForStarted());
        while (!said->contains(mark)) {
            QVERIFY2(child->waitForReadyRead(30000), said->constData());
            *said += child->readAll();
        }
    }

    // The program of settingsChangeWaitingForTheLockOutlivesTheProgram:
    // makes its changes while another program holds the lock, lets the
    // event loop try to write them, says so, and runs until it is ended
    // (or exits when told to).
    void changeSettingsUntilEnded()
    {
        SettingsStoreAt store(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
        AppSettings::setWriteProblemHandler({});
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.75);
        AppSettings::setValue(QStringLiteral("Other"), QStringLiteral("Kept"), QStringLiteral("yes"));
        AppSettings::remove(QStringLiteral("Application"), QStringLiteral("Gone"));
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
        QVERIFY(AppSettings::hasUnwrittenChanges());
        std::fputs("@changed\n", stdout);
        std::fflush(stdout);
        char buffer[64];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            if (std::strncmp(buffer, "exit", 4) == 0)
                std::exit(1);
        }
    }

    // The program of terminationSignalEndsTheProgramInOrder: makes a change
    // while another program holds the lock, says so (and says when its
    // writes from the event loop have given up), and runs its event loop
    // and its exit as main does.
    void runUntilSignalled()
    {
        SettingsStoreAt store(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
        AppSettings::setWriteProblemHandler([](const AppSettings::StoreState &) {
            std::fputs("@told\n", stdout);
            std::fflush(stdout);
        });
        Startup::endInOrderOnTerminationSignals();
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.75);
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
        QVERIFY(AppSettings::hasUnwrittenChanges());
        std::fputs("@changed\n", stdout);
        std::fflush(stdout);
        const int code = Startup::exec();
        QVERIFY(Startup::writeSettingsAtExit(nullptr));
        std::printf("@ended %d\n", code);
        std::fflush(stdout);
    }

    // The child of the tests with a lock held elsewhere: holds the
    // settings lock until its input ends.
    void holdSettingsLock()
    {
        const QByteArray path = QFile::encodeName(qEnvironmentVariable("TOMBRA_CONFIG_BASE")
                                                  + QStringLiteral("/Halvex/.TOMBRA.ini.lock"));
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        std::fputs("@locked\n", stdout);
        std::fflush(stdout);
        char buffer[64];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
    }

    // What everyStartHoldsTheChangeMadeLast ran through.
    struct MadeLastCounts
    {
        int starts = 0;
        int startsTaking = 0;
        int changes = 0;
        int kept = 0;
        int keptOverridden = 0;
        int kills = 0;
        int discards = 0;
        int discardsWithEarlier = 0;
        int retries = 0;
        int unanswered = 0;
        int notAsked = 0;
        int clocks[6] = {0, 0, 0, 0, 0, 0};
    };
    MadeLastCounts m_madeLast;

    // One case of everyStartHoldsTheChangeMadeLast, drawn as it runs.
    void runMadeLastCase(int n)
    {
        QRandomGenerator random(7300 + quint32(n));
        static const char *const keys[][2] = {{"Application", "Zoom"},
                                              {"Application", "UseLogin"},
                                              {"Printer", "Name"},
                                              {"a b", "\xC3\xA4\xE2\x82\xAC"}};
        const int keyCount = int(std::size(keys));
        const auto fullKey = [](int k) {
            return IniFile::normalizedKey(QString::fromUtf8(keys[k][0]) + QLatin1Char('/')
                                          + QString::fromUtf8(keys[k][1]));
        };
        const QString base = TestHarness::makeFolder(QStringLiteral("made last %1").arg(n));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        IniFile::Values first;
        for (int k = 0; k < keyCount; ++k) {
            if (random.bounded(2) == 0)
                first.insert(fullKey(k), drawValue(random));
        }
        QVERIFY(TestHarness::writeFile(file, IniFile::format(first)));

        // The clocks: PendingCase's, and one that jumps between those (and
        // an hour either way) from one change to the next.
        constexpr int Jumping = 6;
        constexpr qint64 hour = qint64(3600) * 1000000000;
        static const int clocks[] = {PendingCase::AsDrawn, PendingCase::DayAhead, PendingCase::DayBehind,
                                     PendingCase::AtLimit, PendingCase::FirstMoment, Jumping};
        static const char *const clockNames[] = {"as it is", "a day ahead", "a day behind", "at its limit",
                                                 "at the first moment", "jumping"};
        qint64 time = qint64(1700000000) * 1000000000;
        const auto clockAt = [&random](int clock, qint64 moment) {
            if (clock != Jumping)
                return PendingCase::onClock(PendingCase::Clock(clock), moment);
            static const PendingCase::Clock jumps[] = {PendingCase::AsDrawn, PendingCase::DayAhead,
                                                       PendingCase::DayBehind, PendingCase::AtLimit,
                                                       PendingCase::FirstMoment};
            const int jump = random.bounded(int(std::size(jumps)) + 1);
            return jump < int(std::size(jumps)) ? PendingCase::onClock(jumps[jump], moment)
                                                : moment + (random.bounded(2) ? hour : -hour);
        };
        // A clock drawn: its index in `clocks`.
        const auto drawClock = [&] {
            const int drawn = random.bounded(int(std::size(clocks)));
            ++m_madeLast.clocks[drawn];
            return drawn;
        };

        // The oracle: every change in the order it was made, and whether it
        // is written, kept by its program, or dropped.
        struct Made
        {
            int program = 0; // 0: the program that runs the check
            QString key;
            bool removed = false;
            QVariant value;
            bool written = false;
            bool dropped = false;
        };
        QList<Made> made;
        QSet<int> ended;
        QStringList log;
        const auto expected = [&] {
            IniFile::Values values;
            for (auto it = first.cbegin(); it != first.cend(); ++it)
                values.insert(it.key(), asStored(it.value()));
            for (const Made &change : qAsConst(made)) {
                if (change.dropped || !(change.written || ended.contains(change.program)))
                    continue;
                if (change.removed)
                    values.remove(change.key);
                else
                    values.insert(change.key, asStored(change.value));
            }
            return values;
        };
        const auto context = [&] { return QStringLiteral("case %1:\n").arg(n) + log.join(QLatin1Char('\n')); };
        // Whether changes ended programs kept wait to be written.
        const auto earlierKept = [&] {
            for (const Made &change : qAsConst(made)) {
                if (!change.written && !change.dropped && ended.contains(change.program))
                    return true;
            }
            return false;
        };
        // Once a start wrote what ended programs kept.
        const auto earlierWritten = [&] {
            for (Made &change : made) {
                if (!change.dropped && ended.contains(change.program))
                    change.written = true;
            }
        };

        // The program that runs the check, on its clock.
        qint64 ownNow = 0;
        int ownClock = drawClock();
        AppSettings::setClock([&ownNow] { return ownNow; });
        const auto resetClock = qScopeGuard([] { AppSettings::setClock({}); });
        ownNow = clockAt(clocks[ownClock], time += 1000);
        log << QStringLiteral("program 0 starts (clock %1)").arg(QLatin1String(clockNames[ownClock]));
        SettingsStoreAt store(base);
        ++m_madeLast.starts;
        QString difference = IniOracle::difference(AppSettings::snapshot(), expected());
        QVERIFY2(difference.isEmpty(), qPrintable(context() + QStringLiteral("\n") + difference));

        int lock = -1;
        const auto closeLock = qScopeGuard([&lock] {
            if (lock >= 0)
                ::close(lock);
        });
        const auto letGo = [&] {
            ::close(lock);
            lock = -1;
            log << QStringLiteral("the lock is let go");
        };

        struct Child
        {
            std::unique_ptr<QProcess> process;
            int id = 0;
            int clock = 0;
            bool tookEarlier = false;
        };
        std::vector<Child> children;
        const auto endChildren = qScopeGuard([&children] {
            for (Child &child : children) {
                child.process->kill();
                child.process->waitForFinished();
            }
        });
        int nextId = 1;
        const auto ownKept = [&](int id) {
            for (const Made &change : qAsConst(made)) {
                if (change.program == id && !change.written && !change.dropped)
                    return true;
            }
            return false;
        };
        // A program says whether its changes are written or kept for later:
        // written while the lock is free; kept while it is held, after a
        // change (at a start, only what it took in is kept then).
        const auto noteState = [&](int id, const QByteArray &state, bool changed) {
            QVERIFY2(lock >= 0 ? state == "kept" || (!changed && state == "written") : state == "written",
                     qPrintable(context() + QStringLiteral("\nprogram %1 says %2").arg(id).arg(QString::fromLatin1(state))));
            if (state != "written")
                return;
            for (Made &change : made) {
                if (change.program == id && !change.dropped)
                    change.written = true;
            }
        };
        const auto startChild = [&] {
            Child child;
            child.process = std::make_unique<QProcess>();
            child.id = nextId++;
            child.clock = drawClock();
            child.tookEarlier = lock >= 0 && earlierKept();
            const QString snapshotFile = base + QStringLiteral("/start-%1").arg(child.id);
            QProcessEnvironment env;
            env.insert(QStringLiteral("TOMBRA_CONFIG_BASE"), base);
            env.insert(QStringLiteral("TOMBRA_START_CLOCK"),
                       QString::number(clockAt(clocks[child.clock], time += 1000)));
            env.insert(QStringLiteral("TOMBRA_SNAPSHOT"), snapshotFile);
            log << QStringLiteral("program %1 starts (clock %2)%3")
                       .arg(child.id)
                       .arg(QLatin1String(clockNames[child.clock]))
                       .arg(earlierKept() ? QStringLiteral(", taking in what ended programs kept") : QString());
            m_madeLast.startsTaking += earlierKept() ? 1 : 0;
            ChildProcess::start(child.process.get(), {QStandardPaths::findExecutable(QStringLiteral("env"))},
                                QStringLiteral("everyStartHoldsTheChangeMadeLast:")
                                    + QString::fromLatin1(QTest::currentDataTag()),
                                QStringLiteral("settings program"), env);
            QProcess *process = child.process.get();
            children.push_back(std::move(child));
            const QByteArray said = ChildProcess::markedLine(process);
            QVERIFY2(said.startsWith("ready "), qPrintable(context() + QStringLiteral("\n") + QString::fromUtf8(said)));
            ++m_madeLast.starts;
            QMap<QString, QVariant> snapshot;
            {
                QFile kept(snapshotFile);
                QVERIFY(kept.open(QIODevice::ReadOnly));
                QDataStream stream(&kept);
                stream >> snapshot;
            }
            QVERIFY(QFile::remove(snapshotFile));
            const QString differs = IniOracle::difference(snapshot, expected());
            QVERIFY2(differs.isEmpty(), qPrintable(context() + QStringLiteral("\nat its start: ") + differs));
            // What ended programs kept is written by a start while the lock
            // is free.
            if (lock < 0)
                earlierWritten();
            noteState(children.back().id, said.mid(6), false);
        };
        const auto endChild = [&](size_t index) {
            ended.insert(children[index].id);
            children.erase(children.begin() + qint64(index));
        };

        const auto holdIt = [&] {
            lock = holdLock(folder);
            QVERIFY(lock >= 0);
            log << QStringLiteral("the lock is held");
        };
        // A change by a running program (`index`), or by the one that runs
        // the check (-1) while the lock is free, mostly of a key another
        // running program keeps a change of: the case of two machines.
        const auto changeBy = [&](int index) {
            const bool here = index < 0;
            Made change;
            change.program = here ? 0 : children[size_t(index)].id;
            int k = random.bounded(keyCount);
            if (here && random.bounded(3) != 0) {
                for (const Made &other : qAsConst(made)) {
                    if (!other.written && !other.dropped && other.program != 0 && !ended.contains(other.program)) {
                        for (int key = 0; key < keyCount; ++key)
                            k = fullKey(key) == other.key ? key : k;
                    }
                }
            }
            change.key = fullKey(k);
            change.removed = random.bounded(5) == 0;
            change.value = change.removed ? QVariant() : drawValue(random);
            time += 1000;
            log << QStringLiteral("%1: program %2 %3 %4")
                       .arg(time)
                       .arg(change.program)
                       .arg(change.removed ? QStringLiteral("removes") : QStringLiteral("sets"))
                       .arg(change.key);
            ++m_madeLast.changes;
            const QString group = QString::fromUtf8(keys[k][0]);
            const QString key = QString::fromUtf8(keys[k][1]);
            if (here) {
                for (const Made &other : qAsConst(made)) {
                    if (other.key == change.key && !other.written && !other.dropped && other.program != 0
                        && !ended.contains(other.program)) {
                        ++m_madeLast.keptOverridden;
                        break;
                    }
                }
                made << change;
                ownNow = clockAt(clocks[ownClock], time);
                AppSettings::Group inGroup(group);
                if (change.removed)
                    inGroup.remove(key);
                else
                    inGroup.setValue(key, change.value);
                AppSettings::sync();
                QVERIFY2(AppSettings::storeState().problem.isEmpty(), qPrintable(context()));
                made.last().written = true;
                return;
            }
            made << change;
            Child &child = children[size_t(index)];
            child.process->write(changeCommand(change.removed ? "remove" : "set", group, key, change.value,
                                               clockAt(clocks[child.clock], time)));
            const QByteArray said = ChildProcess::markedLine(child.process.get());
            QVERIFY2(said.startsWith("done "), qPrintable(context() + QStringLiteral("\n") + QString::fromUtf8(said)));
            m_madeLast.kept += lock >= 0 ? 1 : 0;
            noteState(child.id, said.mid(5), true);
        };
        // The program that runs the check starts again, on a clock drawn
        // anew (another machine), the lock free.
        const auto startAgain = [&] {
            ownClock = drawClock();
            ownNow = clockAt(clocks[ownClock], time += 1000);
            log << QStringLiteral("program 0 starts again (clock %1)").arg(QLatin1String(clockNames[ownClock]));
            m_madeLast.startsTaking += earlierKept() ? 1 : 0;
            AppSettings::reopen();
            ++m_madeLast.starts;
            const QString differs = IniOracle::difference(AppSettings::snapshot(), expected());
            QVERIFY2(differs.isEmpty(), qPrintable(context() + QStringLiteral("\n") + differs));
            AppSettings::sync();
            QVERIFY2(AppSettings::storeState().problem.isEmpty(), qPrintable(context()));
            earlierWritten();
        };
        const auto kill = [&](size_t index) {
            log << QStringLiteral("program %1 is killed").arg(children[index].id);
            children[index].process->kill();
            QVERIFY(children[index].process->waitForFinished());
            ++m_madeLast.kills;
            endChild(index);
        };
        // A running program ends: with the lock held, a box is answered
        // (`answer`) when changes of its own would be lost; with it free, it
        // writes and asks nothing.
        const auto endProgram = [&](size_t index, const QByteArray &answer) {
            Child &child = children[index];
            const bool held = lock >= 0;
            const bool own = ownKept(child.id);
            const bool withEarlier = child.tookEarlier && earlierKept();
            log << QStringLiteral("program %1 ends%2")
                       .arg(child.id)
                       .arg(held ? QStringLiteral(" with the lock held, answering ") + QString::fromLatin1(answer)
                                 : QString());
            child.process->write("exit " + answer + "\n");
            QByteArray said = ChildProcess::markedLine(child.process.get());
            const bool asked = said == "asked";
            QVERIFY2(asked == (held && own), qPrintable(context() + QStringLiteral("\n") + QString::fromUtf8(said)));
            if (asked && answer == "retry") {
                letGo();
                child.process->write("go\n");
            }
            if (asked)
                said = ChildProcess::markedLine(child.process.get());
            QVERIFY2(said == "ended", qPrintable(context() + QStringLiteral("\n") + QString::fromUtf8(said)));
            QVERIFY(child.process->waitForFinished());
            for (Made &change : made) {
                if (change.program != child.id || change.written || change.dropped)
                    continue;
                if (!held || answer == "retry")
                    change.written = true;
                else if (answer == "discard")
                    change.dropped = true;
            }
            if (held && !own)
                ++m_madeLast.notAsked;
            if (held && own) {
                m_madeLast.discards += answer == "discard" ? 1 : 0;
                m_madeLast.discardsWithEarlier += answer == "discard" && withEarlier ? 1 : 0;
                m_madeLast.retries += answer == "retry" ? 1 : 0;
                m_madeLast.unanswered += answer == "keep" ? 1 : 0;
            }
            endChild(index);
        };
        // Discard twice as often as the others.
        static const char *const answers[] = {"discard", "retry", "keep", "discard"};
        const auto drawAnswer = [&random] { return QByteArray(answers[random.bounded(4)]); };
        const auto someChild = [&] { return size_t(random.bounded(int(children.size()))); };
        const auto failed = [] { return QTest::currentTestFailed(); };

        // Programs keep changes while the lock is held; one of them may be
        // killed with its changes kept.
        holdIt();
        for (int started = 1 + random.bounded(2); started > 0 && !failed(); --started) {
            startChild();
            for (int k = 1 + random.bounded(3); k > 0 && !failed(); --k)
                changeBy(int(children.size()) - 1);
        }
        if (!failed() && random.bounded(3) != 0)
            kill(someChild());
        // The lock free: the program that runs the check changes keys
        // (mostly ones kept by another), others write theirs.
        if (!failed())
            letGo();
        for (int k = 1 + random.bounded(3); k > 0 && !failed(); --k)
            changeBy(-1);
        if (!failed() && !children.empty() && random.bounded(2) == 0)
            changeBy(int(someChild()));
        if (!failed() && random.bounded(4) == 0)
            startAgain();
        // Held again: a program starts, taking in what a killed one kept,
        // makes changes of its own, and ends, answering the box.
        if (!failed())
            holdIt();
        if (!failed() && !children.empty() && random.bounded(2) == 0)
            kill(someChild());
        if (!failed() && children.size() < 2)
            startChild();
        for (int k = random.bounded(4) == 0 ? 0 : 1 + random.bounded(2); k > 0 && !failed(); --k)
            changeBy(int(children.size()) - 1);
        if (!failed() && children.size() > 1 && random.bounded(2) == 0)
            changeBy(0);
        if (!failed())
            endProgram(random.bounded(4) == 0 ? someChild() : children.size() - 1, drawAnswer());
        // Then anything, in any order (the lock taken and let go now and
        // then; no more exits with it held: each waits a few seconds).
        for (int action = random.bounded(8); action > 0 && !failed(); --action) {
            if (random.bounded(4) == 0) {
                if (lock >= 0)
                    letGo();
                else
                    holdIt();
            }
            const int kind = random.bounded(8);
            if (kind < 2 || children.empty()) {
                if (children.size() < 2)
                    startChild();
            } else if (kind < 4 || (kind < 6 && lock >= 0)) {
                changeBy(int(someChild()));
            } else if (kind == 4) {
                changeBy(-1);
            } else if (kind == 5) {
                startAgain();
            } else if (kind == 6) {
                kill(someChild());
            } else if (lock < 0) {
                endProgram(someChild(), drawAnswer());
            }
        }
        if (QTest::currentTestFailed())
            return;

        // The end: the lock free, each program ends or is killed, and the
        // last start takes in what is left and writes it.
        if (lock >= 0)
            letGo();
        while (!children.empty()) {
            Child &child = children.back();
            if (random.bounded(2) == 0) {
                log << QStringLiteral("program %1 is killed").arg(child.id);
                child.process->kill();
                ++m_madeLast.kills;
            } else {
                log << QStringLiteral("program %1 ends").arg(child.id);
                child.process->write("exit discard\n");
                QCOMPARE(ChildProcess::markedLine(child.process.get()), QByteArray("ended"));
                for (Made &change : made) {
                    if (change.program == child.id && !change.dropped)
                        change.written = true;
                }
            }
            QVERIFY(child.process->waitForFinished());
            endChild(children.size() - 1);
        }
        ownClock = drawClock();
        ownNow = clockAt(clocks[ownClock], time += 1000);
        log << QStringLiteral("program 0 starts again (clock %1)").arg(QLatin1String(clockNames[ownClock]));
        AppSettings::reopen();
        ++m_madeLast.starts;
        const IniFile::Values last = expected();
        difference = IniOracle::difference(AppSettings::snapshot(), last);
        QVERIFY2(difference.isEmpty(), qPrintable(context() + QStringLiteral("\n") + difference));
        QVERIFY(AppSettings::storeState().setAside.isEmpty());
        AppSettings::sync();
        QVERIFY2(AppSettings::storeState().problem.isEmpty(), qPrintable(context()));
        IniFile::Values written;
        QCOMPARE(IniFile::read(file, IniFile::OwnFileOnly, &written), IniFile::Read);
        difference = IniOracle::difference(written, last);
        QVERIFY2(difference.isEmpty(), qPrintable(context() + QStringLiteral("\nin the file: ") + difference));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral(".TOMBRA.ini.lock"), QStringLiteral("TOMBRA.ini")}));
    }

    // A program of everyStartHoldsTheChangeMadeLast: tells what its start
    // holds (in the file TOMBRA_SNAPSHOT), makes each change it is sent at
    // the moment given and lets its event loop write it (saying whether
    // its changes are written or kept for later), and ends when told, with
    // the answer given to a box its exit asks (Retry once the test says
    // so, having let the lock go; "keep": a termination signal ends the box).
    void runSettingsProgram()
    {
        qint64 now = qMax<qint64>(1, qEnvironmentVariable("TOMBRA_START_CLOCK").toLongLong());
        AppSettings::setClock([&now] { return now; });
        SettingsStoreAt store(qEnvironmentVariable("TOMBRA_CONFIG_BASE"));
        AppSettings::setWriteProblemHandler({});
        {
            QFile snapshot(qEnvironmentVariable("TOMBRA_SNAPSHOT"));
            QVERIFY(snapshot.open(QIODevice::WriteOnly));
            QDataStream stream(&snapshot);
            stream << AppSettings::snapshot();
        }
        const auto say = [](const QByteArray &line) {
            std::fputs(("@" + line + "\n").constData(), stdout);
            std::fflush(stdout);
        };
        // The write that follows a change runs from the event loop.
        const auto settle = [&say](const char *what) {
            for (int round = 0; round < 5; ++round)
                QCoreApplication::processEvents();
            say(QByteArray(what) + (AppSettings::hasUnwrittenChanges() ? " kept" : " written"));
        };
        settle("ready");
        QFile input;
        QVERIFY(input.open(stdin, QIODevice::ReadOnly));
        for (;;) {
            const QList<QByteArray> words = input.readLine().trimmed().split(' ');
            if (words.size() == 5) {
                const auto text = [](const QByteArray &hex) {
                    return QString::fromUtf8(QByteArray::fromHex(hex.chopped(1)));
                };
                QByteArray bytes = QByteArray::fromBase64(words.at(3));
                QDataStream stream(&bytes, QIODevice::ReadOnly);
                QVariant value;
                stream >> value;
                now = words.at(4).toLongLong();
                {
                    AppSettings::Group group(text(words.at(1)));
                    if (words.first() == "remove")
                        group.remove(text(words.at(2)));
                    else
                        group.setValue(text(words.at(2)), value);
                }
                settle("done");
            } else if (words.size() == 2 && words.first() == "exit") {
                const QByteArray answer = words.at(1);
                int asked = 0;
                UiPrompt::setHandler([&](const UiPrompt::Request &) {
                    if (++asked > 1)
                        return UiPrompt::Reply::button_(QMessageBox::Discard);
                    say("asked");
                    if (answer == "keep") {
                        // A termination signal ends the box: no answer.
                        Wait::askToEnd(SIGTERM);
                        return UiPrompt::Reply::button_(QMessageBox::NoButton);
                    }
                    if (answer != "retry")
                        return UiPrompt::Reply::button_(QMessageBox::Discard);
                    input.readLine();
                    return UiPrompt::Reply::button_(QMessageBox::Retry);
                });
                Startup::writeSettingsAtExit(nullptr);
                say("ended");
                ::_exit(0);
            } else {
                return;
            }
        }
    }

    // One of the programs of twoProgramsLoseNoSettingsChange: waits for the
    // other to be ready, makes its changes, and keeps its last value of
    // each key it changed (invalid: removed) in <base>/last-<n>.
    void changeSettingsAsOneOfTwo()
    {
        const QString base = qEnvironmentVariable("TOMBRA_CONFIG_BASE");
        const int writer = qEnvironmentVariableIntValue("TOMBRA_WRITER");
        const int changes = qEnvironmentVariableIntValue("TOMBRA_CHANGES");
        SettingsStoreAt store(base);
        int told = 0;
        AppSettings::setWriteProblemHandler([&told](const AppSettings::StoreState &) { ++told; });
        QVERIFY(TestHarness::writeFile(base + QStringLiteral("/ready-%1").arg(writer), QByteArray()));
        const QString other = base + QStringLiteral("/ready-%1").arg(3 - writer);
        for (int wait = 0; !QFileInfo::exists(other); ++wait) {
            QVERIFY2(wait < 60000, "the other program did not start");
            QThread::msleep(1);
        }
        static const char16_t characters[] = u"aZ09 ,;=\"\\@()%/[]#\t\n\r\u0001\u007f\u00a0\u00e4\u20ac\U0001F600";
        static const char *const keys[] = {"a", "B b", "\xC3\xA4\xE2\x82\xAC", "x.y-z", "%25", "k;=", " lead"};
        QRandomGenerator random(6400 + quint32(writer));
        IniFile::Values last;
        for (int change = 0; change < changes; ++change) {
            const QString group = random.bounded(2) ? QStringLiteral("Shared")
                                                    : QStringLiteral("Program%1").arg(writer);
            const QString key = QString::fromUtf8(keys[random.bounded(int(sizeof keys / sizeof *keys))]);
            QString value;
            for (int n = random.bounded(random.bounded(4) == 0 ? 40 : 8); n > 0; --n)
                value += QChar(characters[random.bounded(int(sizeof characters / sizeof *characters) - 1)]);
            if (random.bounded(10) == 0) {
                AppSettings::remove(group, key);
                last.insert(group + QLatin1Char('/') + key, QVariant());
            } else {
                AppSettings::setValue(group, key, value);
                last.insert(group + QLatin1Char('/') + key, value);
            }
            AppSettings::sync();
            const QString problem = AppSettings::storeState().problem;
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("change %1: %2").arg(change).arg(problem)));
        }
        QCOMPARE(told, 0);
        QFile kept(base + QStringLiteral("/last-%1").arg(writer));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        QDataStream stream(&kept);
        stream << last;
    }
};

TOMBRA_TEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
