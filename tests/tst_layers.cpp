/*
 * Checks the include layering described above by scanning the source text rather than compiling
 * it. includesPointDown reads every .h and .cpp file under each folder in the table and flags
 * every quoted include whose first path part is a folder not allowed for that folder.
 * everyFolderHasALayer makes sure the table covers each top-level source folder. Both tests read
 * allowedIncludes, so a new folder must get an entry listing the lower folders it may include, or
 * the second test fails.
 */
#include "support/TestHarness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

// The program's folders form layers: a folder includes only itself, the
// folders listed for it here (all below it) and the device headers of
// platform/. A lower layer reaches a higher one through a signal or an
// interface it owns, never through an include.
namespace {

// Maps each folder to the other folders it may include; its own folder and platform are allowed
// for every folder by the check itself.
QHash<QString, QStringList> allowedIncludes()
{
    const QStringList base{QStringLiteral("core")};
    QHash<QString, QStringList> table;
    table.insert(QStringLiteral("core"), {});
    table.insert(QStringLiteral("propertybrowser"), base);
    table.insert(QStringLiteral("database"), base);
    table.insert(QStringLiteral("smartcard"), base);
    table.insert(QStringLiteral("camera"), base);
    table.insert(QStringLiteral("users"), base);
    table.insert(QStringLiteral("items"), base + QStringList{"smartcard"});
    table.insert(QStringLiteral("editor"),
                 base + QStringList{"items", "smartcard", "database"});
    table.insert(QStringLiteral("document"),
                 base + QStringList{"items", "editor", "smartcard", "database"});
    table.insert(QStringLiteral("propertypanel"),
                 base + QStringList{"propertybrowser", "items", "editor", "document", "database"});
    table.insert(QStringLiteral("printing"),
                 base + QStringList{"items", "editor", "document", "database", "smartcard"});
    table.insert(QStringLiteral("smartcardui"),
                 base + QStringList{"items", "editor", "document", "database", "smartcard",
                                    "printing"});
    // The keys are taken after every other folder has been inserted, so app may include all of
    // them; a folder inserted after this line would be missing from app's list.
    QStringList everything = table.keys();
    everything.removeAll(QStringLiteral("app"));
    table.insert(QStringLiteral("app"), everything);
    return table;
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT
private slots:
    void includesPointDown()
    {
        // The source root comes from the TOMBRA_SOURCE_DIR macro, given at build time.
        const QDir root(QStringLiteral(TOMBRA_SOURCE_DIR));
        const QHash<QString, QStringList> table = allowedIncludes();
        // Captures the lower-case letters before the first slash of a quoted include: #include
        // "editor/DrawScene.h" gives "editor". Angle-bracket includes, includes without a folder,
        // and folder parts with capitals, digits or underscores do not match, so they are never
        // checked.
        const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z]+)/"));
        QStringList offences;
        int filesRead = 0;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const QString folder = it.key();
            // A folder in the table that is not on disk is skipped and does not fail the test.
            if (!root.exists(folder))
                continue;
            // Files in nested folders count towards their top-level folder.
            QDirIterator files(root.filePath(folder), {"*.h", "*.cpp"}, QDir::Files,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                QFile file(path);
                // QVERIFY2 returns from the whole test, so one file that cannot be read stops the
                // scan and names its path.
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
                ++filesRead;
                int line = 0;
                while (!file.atEnd()) {
                    const QString text = QString::fromUtf8(file.readLine());
                    ++line;
                    const QRegularExpressionMatch m = include.match(text);
                    if (!m.hasMatch())
                        continue;
                    const QString target = m.captured(1);
                    if (target == folder || target == QLatin1String("platform")
                        || it.value().contains(target))
                        continue;
                    // Builds a line such as "editor/Foo.cpp:12: editor includes document/"; the
                    // two-argument arg fills %3 and %4 at once.
                    offences << QStringLiteral("%1:%2: %3 includes %4/")
                                    .arg(root.relativeFilePath(path))
                                    .arg(line)
                                    .arg(folder, target);
                }
            }
        }
        // Guards against a wrong root or pattern that would let the test pass without checking
        // anything: reading 100 files or fewer fails.
        QVERIFY(filesRead > 100);
        // Offences are collected before failing, so one run lists every bad include.
        QVERIFY2(offences.isEmpty(), qPrintable(offences.join(QLatin1Char('\n'))));
    }

    // Every program folder is placed in the table, so a new one cannot
    // escape the check.
    void everyFolderHasALayer()
    {
        const QDir root(QStringLiteral(TOMBRA_SOURCE_DIR));
        const QHash<QString, QStringList> table = allowedIncludes();
        // Folders that are not program code; folders starting with a dot or with "build" are
        // skipped as well.
        const QStringList notProgram{"tests", "tools", "platform", "resources", "scripts", "build"};
        for (const QString &dir : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (dir.startsWith(QLatin1Char('.')) || dir.startsWith(QLatin1String("build"))
                || notProgram.contains(dir))
                continue;
            QVERIFY2(table.contains(dir), qPrintable(dir + " has no place in the layer table"));
        }
    }
};

TOMBRA_TEST_MAIN(TestLayers)
#include "tst_layers.moc"
