// Changes other programs keep for later beside the settings file, as a
// change of a setting finds them: the folder is listed again only when
// something named like a pending file changed there, and every such change
// (a file made, rewritten by rename, written in place, removed) is seen by
// the next change of a setting; the stamps of one change are read in time
// linear in their number, each once.
#include "support/SettingsStoreAt.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/PendingChanges.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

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

PendingChanges::Changes zoomKept(qint64 at, quint64 mark)
{
    PendingChanges::Change change;
    change.value = QStringLiteral("2");
    change.stamp = {at, mark};
    change.place = 1;
    PendingChanges::Changes changes;
    changes.insert(QStringLiteral("Application/Zoom"), change);
    return changes;
}

bool writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Written as a program writes it: a new file renamed into its place.
bool writeByRename(const QString &path, const QByteArray &bytes)
{
    return writeInPlace(path + QStringLiteral(".new"), bytes)
           && ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                       QFile::encodeName(path).constData())
                  == 0;
}

} // namespace

class TestKeptChanges : public QObject
{
    Q_OBJECT
private slots:
    void changesKeptBesideAreSeenWhenTheyChange()
    {
        const QString base = TestHarness::makeFolder(QStringLiteral("kept beside"));
        const QString folder = base + QStringLiteral("/Halvex");
        const QString file = folder + QStringLiteral("/TOMBRA.ini");
        QVERIFY(TestHarness::writeFile(file, "[Application]\nZoom=1\n"));
        SettingsStoreAt store(base);
        // The settings stay locked: this program's changes are kept in its
        // own pending file, which shows what each was made after.
        const int lock = holdLock(folder);
        QVERIFY(lock >= 0);
        const auto letGo = qScopeGuard([lock] { ::close(lock); });
        AppSettings::setWriteProblemHandler({});
        const QString own = PendingChanges::fileOf(file);
        int zoom = 0;
        // Changes the zoom and returns what the change was made after.
        const auto change = [&] {
            AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("Zoom"), ++zoom);
            QByteArray bytes;
            PendingChanges::Changes kept;
            for (int round = 0; round < 1000; ++round) {
                QCoreApplication::processEvents();
                QFile read(own);
                if (read.open(QIODevice::ReadOnly) && PendingChanges::parse(read.readAll(), &kept)
                    && kept.value(QStringLiteral("Application/Zoom")).value == QVariant(QString::number(zoom)))
                    break;
                kept.clear();
            }
            return kept.value(QStringLiteral("Application/Zoom")).after;
        };
        const auto knows = [](const QList<PendingChanges::Stamp> &after, qint64 at) {
            for (const PendingChanges::Stamp &stamp : after) {
                if (stamp.at == at)
                    return true;
            }
            return false;
        };
        change();
        const int listed = PendingChanges::besideListings();
        // Nothing named like a pending file changes: the folder is not
        // listed again, also with a thousand other files made there.
        for (int i = 0; i < 1000; ++i)
            QVERIFY(writeInPlace(folder + QStringLiteral("/other %1").arg(i), "x"));
        for (int i = 0; i < 20; ++i)
            change();
        QCOMPARE(PendingChanges::besideListings(), listed);

        // Another program's file made by rename, rewritten by rename,
        // written in place, in other letters, removed: each is seen by the
        // next change.
        const QString other = folder + QStringLiteral("/.TOMBRA.ini.pending.4242.17.0");
        const qint64 day = qint64(86400) * 1000000000;
        QVERIFY(writeByRename(other, PendingChanges::format(zoomKept(day, 1))));
        QVERIFY(knows(change(), day));
        QVERIFY(writeByRename(other, PendingChanges::format(zoomKept(2 * day, 2))));
        QList<PendingChanges::Stamp> after = change();
        QVERIFY(knows(after, 2 * day));
        QVERIFY(writeInPlace(other, PendingChanges::format(zoomKept(3 * day, 3))));
        QVERIFY(knows(change(), 3 * day));
        const QString lower = folder + QStringLiteral("/.tombra.ini.PENDING.4343.18.0");
        QVERIFY(writeInPlace(lower, PendingChanges::format(zoomKept(4 * day, 4))));
        after = change();
        QVERIFY(knows(after, 4 * day));
        QVERIFY(QFile::remove(other));
        QVERIFY(QFile::remove(lower));
        after = change();
        QVERIFY(!knows(after, 3 * day) && !knows(after, 4 * day));
        // Nothing more: no listing more.
        const int now = PendingChanges::besideListings();
        change();
        QCOMPARE(PendingChanges::besideListings(), now);
    }

    // One change made after 200,000 others (a pending file of 7 MB, under
    // the limit of what is read): read whole, each stamp once; one stamp
    // twice makes the file no whole pending file.
    void manyStampsAreReadEachOnce()
    {
        PendingChanges::Change change;
        change.value = QStringLiteral("de_de");
        change.stamp = {qint64(1700000000) * 1000000000, 1};
        for (int i = 0; i < 200000; ++i)
            change.after << PendingChanges::Stamp{qint64(1600000000) * 1000000000 + i, quint64(i + 2)};
        PendingChanges::Changes changes;
        changes.insert(QStringLiteral("Application/Language"), change);
        PendingChanges::Changes read;
        QVERIFY(PendingChanges::parse(PendingChanges::format(changes), &read));
        QCOMPARE(read.value(QStringLiteral("Application/Language")).after.size(), 200000);
        QCOMPARE(read.value(QStringLiteral("Application/Language")).after.last().mark, quint64(200001));
        changes[QStringLiteral("Application/Language")].after << change.after.at(123456);
        QString why;
        QVERIFY(!PendingChanges::parse(PendingChanges::format(changes), &read, &why));
        QVERIFY(!why.isEmpty());
    }
};

TOMBRA_TEST_MAIN(TestKeptChanges)
#include "tst_keptchanges.moc"
