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

// Runs `function` of this program behind the wrapper with the extra
// environment; the child's exit code, -1 when it crashed or hung.
inline int run(const QStringList &wrapper, const QString &function, const QString &task,
               const QProcessEnvironment &extra, QByteArray *output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOMBRA_CHILD_TASK"), task);
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(wrapper.first(), wrapper.mid(1) + QStringList{QCoreApplication::applicationFilePath(), function});
    if (!child.waitForFinished(60000))
        return -1;
    *output = child.readAll();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// What onSmallDisk answers when no such file system can be made here.
constexpr int NoSmallDisk = 77;

// Runs `function` in a child that sees a fresh file system of `size`
// bytes ("16k") mounted on `folder`, in a user and mount namespace of its
// own: a disk that fills up. NoSmallDisk when the machine allows no such
// namespace (or has no unshare).
inline int onSmallDisk(const QString &folder, const QString &size, const QString &function, const QString &task,
                       const QProcessEnvironment &extra, QByteArray *output)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return NoSmallDisk;
    const int code = run({unshare, QStringLiteral("-Urm"), QStringLiteral("--"), QStringLiteral("sh"),
                          QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$0\" || exit 77; exec \"$@\"").arg(size),
                          folder},
                         function, task, extra, output);
    if (code != 0 && code != NoSmallDisk && output->contains("unshare:"))
        return NoSmallDisk;
    return code;
}

// What onReadOnlyFolder answers when no such mount can be made here.
constexpr int NoReadOnlyMount = 77;

// Runs `function` in a child that sees `folder` mounted read-only (a bind
// mount of itself), in a user and mount namespace of its own: a file system
// that refuses every write, root's included. NoReadOnlyMount when the
// machine allows no such namespace (or has no unshare).
inline int onReadOnlyFolder(const QString &folder, const QString &function, const QString &task,
                            const QProcessEnvironment &extra, QByteArray *output)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return NoReadOnlyMount;
    const int code = run({unshare, QStringLiteral("-Urm"), QStringLiteral("--"), QStringLiteral("sh"),
                          QStringLiteral("-c"),
                          QStringLiteral("mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" \"$0\" "
                                         "|| exit 77; exec \"$@\""),
                          folder},
                         function, task, extra, output);
    if (code != 0 && code != NoReadOnlyMount && output->contains("unshare:"))
        return NoReadOnlyMount;
    return code;
}

} // namespace ChildProcess
