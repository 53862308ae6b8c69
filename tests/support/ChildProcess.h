#pragma once

// Running one test function of the same program again in a child process,
// behind a wrapper command (a namespace, another user). The child knows its
// part by TOMBRA_CHILD_TASK; its exit code 0 means it passed.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

namespace ChildProcess {

// The part the child plays; empty in the test itself.
inline QString task()
{
    return qEnvironmentVariable("TOMBRA_CHILD_TASK");
}

// Starts `function` of this program in `child` behind the wrapper with
// the extra environment, its output merged; the caller waits for it.
inline void start(QProcess *child, const QStringList &wrapper, const QString &function, const QString &task,
                  const QProcessEnvironment &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOMBRA_CHILD_TASK"), task);
    // Children are ended by signals on purpose: the test library's crash
    // handler then says so, without running a debugger over the child for
    // its stacks (seconds each on a busy machine, read by nobody).
    env.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(wrapper.first(), wrapper.mid(1) + QStringList{QCoreApplication::applicationFilePath(), function});
}

// The exit code of a child that was started, once it ends within
// `waitMs`; -1 when it crashed or hung. *output receives what it wrote.
inline int finish(QProcess *child, QByteArray *output, int waitMs = 60000)
{
    if (!child->waitForFinished(waitMs)) {
        child->kill();
        child->waitForFinished();
        *output = child->readAll();
        return -1;
    }
    *output = child->readAll();
    return child->exitStatus() == QProcess::NormalExit ? child->exitCode() : -1;
}

// Runs `function` of this program behind the wrapper with the extra
// environment; the child's exit code, -1 when it crashed or hung.
inline int run(const QStringList &wrapper, const QString &function, const QString &task,
               const QProcessEnvironment &extra, QByteArray *output)
{
    QProcess child;
    start(&child, wrapper, function, task, extra);
    return finish(&child, output);
}

// The next line of a child marked with '@' (the way children answer; the
// rest of their output is their test log), without the mark; when none
// comes, what the child last wrote, which tells why it ended or went quiet.
inline QByteArray markedLine(QProcess *child)
{
    QByteArrayList other;
    for (;;) {
        while (child->canReadLine()) {
            const QByteArray line = child->readLine().trimmed();
            if (line.startsWith('@'))
                return line.mid(1);
            other << line;
            if (other.size() > 8)
                other.removeFirst();
        }
        if (!child->waitForReadyRead(60000)) {
            other << child->readAll().trimmed();
            return "no answer (" + QByteArray(child->state() == QProcess::NotRunning ? "ended" : "quiet")
                   + "): " + other.join(" / ");
        }
    }
}

// What onSmallDisk and onReadOnlyFolder answer when no such mount can be
// made here.
constexpr int NoMount = 77;
constexpr int NoSmallDisk = NoMount;
constexpr int NoReadOnlyMount = NoMount;

// Runs `function` in a child, in a user and mount namespace of its own,
// after the shell command `mount` (which names the folder "$0") has made
// its mount there. NoMount when the machine allows no such namespace (or
// has no unshare) or the mount fails.
inline int inMountNamespace(const QString &mount, const QString &folder, const QString &function,
                            const QString &task, const QProcessEnvironment &extra, QByteArray *output)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return NoMount;
    const int code = run({unshare, QStringLiteral("-Urm"), QStringLiteral("--"), QStringLiteral("sh"),
                          QStringLiteral("-c"), mount + QStringLiteral(" || exit 77; exec \"$@\""), folder},
                         function, task, extra, output);
    if (code != 0 && code != NoMount && output->contains("unshare:"))
        return NoMount;
    return code;
}

// Runs `function` in a child that sees a fresh file system of `size`
// bytes ("16k") mounted on `folder`: a disk that fills up.
inline int onSmallDisk(const QString &folder, const QString &size, const QString &function, const QString &task,
                       const QProcessEnvironment &extra, QByteArray *output)
{
    return inMountNamespace(QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$0\"").arg(size), folder, function,
                            task, extra, output);
}

// Runs `function` in a child that sees `folder` mounted read-only (a bind
// mount of itself): a file system that refuses every write, root's
// included.
inline int onReadOnlyFolder(const QString &folder, const QString &function, const QString &task,
                            const QProcessEnvironment &extra, QByteArray *output)
{
    return inMountNamespace(
        QStringLiteral("mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" \"$0\""), folder,
        function, task, extra, output);
}

} // namespace ChildProcess
