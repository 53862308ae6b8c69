// What a change of a setting costs beside the settings file's folder and
// the changes other programs keep for later there.
//
//   bench_settings stamps
//       reads pending files of 100,000, 200,000 and 400,000 stamps of the
//       changes one change was made after (4.7 MB at 200,000) and times it;
//       linear reading doubles with the stamps.
//   bench_settings changes <other files> <changes>
//       makes that many changes of a setting in a settings folder that holds
//       that many other files and one pending file of another program;
//       under callgrind the changes alone are counted (a dump named
//       "changes"): tests/bench/run-settingsbench runs both.
#include "core/AppSettings.h"
#include "core/PendingChanges.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <cstdio>
#include <unistd.h>

namespace {

PendingChanges::Changes keptWithStamps(int stamps)
{
    PendingChanges::Change change;
    change.value = QStringLiteral("de_de");
    change.stamp = {qint64(1700000000) * 1000000000, 1};
    change.place = 3;
    for (int i = 0; i < stamps; ++i)
        change.after << PendingChanges::Stamp{qint64(1600000000) * 1000000000 + i, quint64(i + 2)};
    PendingChanges::Changes changes;
    changes.insert(QStringLiteral("Application/Language"), change);
    return changes;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int stamps()
{
    for (const int count : {100000, 200000, 400000}) {
        const QByteArray bytes = PendingChanges::format(keptWithStamps(count));
        QElapsedTimer timer;
        timer.start();
        PendingChanges::Changes read;
        const bool whole = PendingChanges::parse(bytes, &read);
        std::printf("%7d stamps, %5.1f MB: read %s in %lld ms\n", count, bytes.size() / 1e6,
                    whole ? "whole" : "NOT whole", static_cast<long long>(timer.elapsed()));
    }
    return 0;
}

int changes(int otherFiles, int count)
{
    QTemporaryDir base;
    const QString folder = base.path() + QStringLiteral("/Halvex");
    QDir().mkpath(folder);
    write(folder + QStringLiteral("/TOMBRA.ini"), "[Application]\nZoom=1\n");
    for (int i = 0; i < otherFiles; ++i)
        write(folder + QStringLiteral("/other-%1.txt").arg(i), "x");
    // Kept by a program that still runs (this one's parent).
    write(folder + QStringLiteral("/.TOMBRA.ini.pending.%1.1.0").arg(qint64(::getppid())),
          PendingChanges::format(keptWithStamps(3)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base.path()));
    AppSettings::reopen();
    AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 0.5);
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < count; ++i)
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), 1.0 + i);
    CALLGRIND_DUMP_STATS_AT("changes");
    std::printf("%d changes beside %d other files: %d listings of the folder\n", count, otherFiles,
                PendingChanges::besideListings());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("changes"))
        return changes(args.value(2).toInt(), qMax(1, args.value(3).toInt()));
    return stamps();
}
