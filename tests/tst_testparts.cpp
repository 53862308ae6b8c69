#include "support/TestHarness.h"
#include "support/TestParts.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <QSet>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

// In the child this program runs of itself, the cases below tell that they
// ran; the checks themselves do nothing there.
bool inChild()
{
    return qEnvironmentVariableIsSet("TOMBRA_PARTS_CHILD");
}

void tell(const QByteArray &what)
{
    if (inChild()) {
        std::printf("ran %s\n", what.constData());
        std::fflush(stdout);
    }
}

void tellCase()
{
    tell(QByteArray("case ") + QTest::currentTestFunction() + '(' + QTest::currentDataTag() + ')');
}

struct Child
{
    int code = -1;
    QByteArray output;
    // The "ran" lines, sorted.
    QList<QByteArray> ran() const
    {
        QList<QByteArray> lines;
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("ran "))
                lines << line.mid(4);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

// Runs this program as ctest runs a part (TOMBRA_TEST_PART=part, unset when
// empty) with the arguments and extra environment.
Child runChild(const QString &part, const QStringList &arguments = {}, const QString &extra = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOMBRA_PARTS_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("TOMBRA_TEST_PART"));
    if (!part.isNull())
        env.insert(QStringLiteral("TOMBRA_TEST_PART"), part);
    if (!extra.isEmpty())
        env.insert(extra, QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    Child child;
    if (process.waitForFinished(10 * TestHarness::EventWaitMs) && process.exitStatus() == QProcess::NormalExit)
        child.code = process.exitCode();
    child.output = process.readAll();
    return child;
}

} // namespace

// A program run in parts runs each of its cases in exactly one part: every
// row of a data-driven function on its own where the tags name the rows,
// the whole function where they cannot, every round of a generated check in
// one of its shares. A part never passes having run less than it holds.
class TestTestParts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_prepared = QStringList{"prepared 1", "prepared 2", "prepared 3"}; }

    // The cases a program in parts runs.
    void plain() { tellCase(); }
    void rows_data()
    {
        QTest::addColumn<int>("n");
        const char *const tags[] = {"one",      "two words", "a:colon", " leading space", "trailing ", "paren(s)",
                                    "semi;colon", "\xC3\xBC", "x,y",      "a]]>b",     "last"};
        for (const char *tag : tags)
            QTest::newRow(tag) << 0;
    }
    void rows() { tellCase(); }
    void repeatedTags_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("same") << 1;
        QTest::newRow("other") << 2;
        QTest::newRow("same") << 3;
    }
    void repeatedTags()
    {
        QFETCH(int, n);
        tell("repeatedTags " + QByteArray::number(n));
    }
    void emptyTag_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("") << 1;
        QTest::newRow("named") << 2;
    }
    void emptyTag()
    {
        QFETCH(int, n);
        tell("emptyTag " + QByteArray::number(n));
    }
    void skipped()
    {
        tellCase();
        if (inChild())
            QSKIP("a skipped case ran too");
    }
    void generated_data() { TestParts::addShares(3); }
    void generated()
    {
        for (int round = 0; round < 10; ++round) {
            if (TestParts::inShare(round))
                tell("round " + QByteArray::number(round));
        }
    }
    // A data function whose rows change between the listing and the run
    // (when asked to): the test library would stop at the unknown row.
    void changingRows_data()
    {
        QTest::addColumn<int>("n");
        const bool changing = qEnvironmentVariableIsSet("TOMBRA_PARTS_CHANGING");
        QTest::newRow(changing && qEnvironmentVariableIsSet("TOMBRA_TEST_PART") ? "in the run" : "listed") << 1;
        QTest::newRow("steady") << 2;
    }
    void changingRows() { tellCase(); }
    // Rows drawn from what initTestCase prepared.
    void preparedRows_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("fixed") << 0;
        for (const QString &row : qAsConst(m_prepared))
            QTest::newRow(qPrintable(row)) << 1;
    }
    void preparedRows() { tellCase(); }

    // The checks.
    void partsRunEveryCaseOnce()
    {
        if (inChild())
            return;
        const Child whole = runChild(QString());
        QCOMPARE(whole.code, 0);
        const QList<QByteArray> all = whole.ran();
        // 1 + 11 + 3 + 2 + 1 + 2 + 4 cases and rows, 10 rounds.
        QCOMPARE(all.size(), 34);
        for (int round = 0; round < 10; ++round)
            QCOMPARE(all.count("round " + QByteArray::number(round)), 1);
        for (const int count : {2, 3, 5}) {
            QList<QByteArray> together;
            for (int part = 1; part <= count; ++part) {
                const Child child = runChild(QStringLiteral("%1/%2").arg(part).arg(count));
                QVERIFY2(child.code == 0, child.output.constData());
                QVERIFY2(child.output.contains(QStringLiteral("Part %1 of %2: ").arg(part).arg(count).toLatin1()),
                         child.output.constData());
                together += child.ran();
            }
            std::sort(together.begin(), together.end());
            QCOMPARE(together, all);
        }
    }

    void partFailsWhenCasesDoNotRun()
    {
        if (inChild())
            return;
        // Rows that change between the listing and the run: some part fails,
        // naming the case it did not run.
        bool failed = false;
        for (int part = 1; part <= 2; ++part) {
            const Child child = runChild(QStringLiteral("%1/2").arg(part), {}, QStringLiteral("TOMBRA_PARTS_CHANGING"));
            if (child.code != 0) {
                QVERIFY2(child.output.contains("the first not run: changingRows:listed"), child.output.constData());
                failed = true;
            }
        }
        QVERIFY(failed);
        // A part that cannot be told is an error, never the whole program
        // or nothing.
        for (const char *wrong : {"", "0/3", "4/3", "3", "1/0", "a/b", "1/3 ", "-1/3"}) {
            const Child child = runChild(QString::fromLatin1(wrong));
            QVERIFY2(child.code != 0 && child.ran().isEmpty(), wrong);
            QVERIFY2(child.output.contains("TOMBRA_TEST_PART is <k>/<n>"), child.output.constData());
        }
        // Arguments say what runs, whatever the part (a child process that
        // runs one function of its program).
        const Child named = runChild(QStringLiteral("2/3"), {QStringLiteral("plain")});
        QCOMPARE(named.code, 0);
        QCOMPARE(named.ran(), QList<QByteArray>{"case plain()"});
    }

    // The listing the test library prints, read into cases.
    void listingReadIntoCases_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<bool>("globalData");
        QTest::addColumn<QStringList>("cases"); // arguments; "!" an error
        QTest::newRow("functions and rows")
            << QByteArray("T a\nT b r 1\nT b  lead\nT b x:y\nT c\n") << false
            << QStringList{"a", "b:r 1", "b: lead", "b:x:y", "c"};
        QTest::newRow("repeated tag: the whole function")
            << QByteArray("T a\nT b same\nT b other\nT b same\n") << false << QStringList{"a", "b"};
        QTest::newRow("empty tag: the whole function") << QByteArray("T b \nT b x\nT c\n") << false
                                                        << QStringList{"b", "c"};
        QTest::newRow("global data: whole functions")
            << QByteArray("T a __global__ g1\nT a __global__ g2\nT b r __global__ g1\n") << true
            << QStringList{"a", "b"};
        QTest::newRow("another class's line") << QByteArray("T a\nTT b\n") << false << QStringList{"!"};
        QTest::newRow("no function") << QByteArray("T a\nT  x\n") << false << QStringList{"!"};
    }

    void listingReadIntoCases()
    {
        QFETCH(QByteArray, listing);
        QFETCH(bool, globalData);
        QFETCH(QStringList, cases);
        QList<TestParts::Case> read;
        QString error;
        const bool ok = TestParts::casesFromListing(listing, "T", globalData, &read, &error);
        if (cases == QStringList{"!"}) {
            QVERIFY(!ok);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QStringList arguments;
        for (const TestParts::Case &each : read)
            arguments << QString::fromUtf8(each.argument());
        QCOMPARE(arguments, cases);
    }

    // Each case goes to exactly one part, the parts differ by at most one
    // case, and cases next to each other (the shares of a check) go to
    // different parts.
    void casesDealtOut()
    {
        for (int count = 1; count <= 9; ++count) {
            for (int total = 0; total <= 60; ++total) {
                QVector<int> sizes(count);
                QVector<int> partOf(total, -1);
                for (int index = 0; index < total; ++index) {
                    for (int number = 1; number <= count; ++number) {
                        if (TestParts::takes(number, count, index)) {
                            QVERIFY2(partOf[index] < 0, qPrintable(QStringLiteral("%1 of %2").arg(index).arg(count)));
                            partOf[index] = number;
                            ++sizes[number - 1];
                        }
                    }
                    QVERIFY(partOf[index] > 0);
                }
                const auto range = std::minmax_element(sizes.cbegin(), sizes.cend());
                QVERIFY2(*range.second - *range.first <= 1, qPrintable(QStringLiteral("%1 in %2").arg(total).arg(count)));
                for (int index = 0; index + count <= total; ++index) {
                    QSet<int> parts;
                    for (int next = index; next < index + count; ++next)
                        parts.insert(partOf[next]);
                    QCOMPARE(parts.size(), count);
                }
            }
        }
    }

private:
    QStringList m_prepared;
};

TOMBRA_TEST_MAIN(TestTestParts)
#include "tst_testparts.moc"
