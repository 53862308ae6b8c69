/*
 * Splits a test program's cases into numbered parts. With TOMBRA_TEST_PART set to "k/n", the
 * Runner lists the cases by starting the program again with -datatags, keeps every n-th case
 * starting at the k-th, and names those cases on the test library's command line, with an XML log
 * beside the text output. After the run, ranEveryCase reads that log back and checks that each
 * given case ran, in order. addShares and inShare instead divide one generated check into data
 * rows, and countsText formats tallies for messages.
 */
#include "TestParts.h"

#include "TestHarness.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <cstdio>

namespace TestParts {

namespace {

const char kVariable[] = "TOMBRA_TEST_PART";
const char kListing[] = "TOMBRA_TEST_LISTING";

} // namespace

Part fromEnvironment()
{
    Part part;
    if (!qEnvironmentVariableIsSet(kVariable))
        return part;
    const QString text = qEnvironmentVariable(kVariable);
    // Each number has at most four digits and no leading zero: "3/8" gives part 3 of 8, while
    // "0/2", "03/8" and "3 / 8" do not match.
    const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("([1-9][0-9]{0,3})/([1-9][0-9]{0,3})")));
    const QRegularExpressionMatch match = form.match(text);
    part.valid = match.hasMatch();
    if (!part.valid)
        return part;
    part.number = match.captured(1).toInt();
    part.count = match.captured(2).toInt();
    // "5/3" matches the pattern but is rejected here.
    part.valid = part.number <= part.count;
    return part;
}

bool takes(int number, int count, int index)
{
    // Round robin over listing positions: with count 3, part 2 takes indices 1, 4, 7 and so on. A
    // valid part always has a count of at least 1.
    return index % count == number - 1;
}

bool casesFromListing(const QByteArray &listing, const QByteArray &className, bool globalData, QList<Case> *cases,
                      QString *error)
{
    // The rows of each function in order, and whether their tags name them.
    QList<QByteArray> functions;
    QHash<QByteArray, QList<QByteArray>> tags;
    QSet<QByteArray> byFunctionOnly;
    const QByteArray prefix = className + ' ';
    for (QByteArray line : listing.split('\n')) {
        if (line.isEmpty())
            continue;
        // Every line must start with the class name and a space; any other line makes the whole
        // listing an error.
        if (!line.startsWith(prefix)) {
            *error = QStringLiteral("the listing of the test cases holds a line of no test function: ")
                     + QString::fromLatin1(line);
            return false;
        }
        line = line.mid(prefix.size());
        const int space = line.indexOf(' ');
        const QByteArray function = space < 0 ? line : line.left(space);
        if (function.isEmpty()) {
            *error = QStringLiteral("the listing of the test cases names no function: ") + QString::fromLatin1(line);
            return false;
        }
        if (!tags.contains(function))
            functions << function;
        QList<QByteArray> &rows = tags[function];
        // A function named on a line of its own, with an empty or repeated tag, or in a program
        // with global data, cannot be picked row by row, so it runs as a whole.
        if (space < 0) {
            byFunctionOnly.insert(function); // no data, or a line of its own
            continue;
        }
        const QByteArray tag = line.mid(space + 1);
        if (tag.isEmpty() || rows.contains(tag) || globalData)
            byFunctionOnly.insert(function);
        rows << tag;
    }
    // For the lines "T f a", "T f b" and "T g", the cases are f with a, f with b, and g, in the
    // order the functions first appear. "T f a" listed twice would give f alone.
    for (const QByteArray &function : qAsConst(functions)) {
        if (byFunctionOnly.contains(function)) {
            cases->append({function, QByteArray()});
            continue;
        }
        for (const QByteArray &tag : tags.value(function))
            cases->append({function, tag});
    }
    return true;
}

QList<Case> casesInLog(const QByteArray &xml, bool *skippedAll)
{
    // Read as text, not as XML: a test's message may hold what no XML
    // reader takes, and only the test library writes these elements.
    static const QByteArray element = "<TestFunction name=\"";
    static const QByteArray tagStart = "<DataTag><![CDATA[";
    static const QByteArray tagEnd = "]]></DataTag>";
    QList<Case> cases;
    *skippedAll = false;
    // Each element's body runs up to the next TestFunction element, or to the end of the log.
    for (int at = xml.indexOf(element); at >= 0;) {
        const int nameStart = at + element.size();
        const int next = xml.indexOf(element, nameStart);
        const QByteArray body = xml.mid(nameStart, next < 0 ? -1 : next - nameStart);
        at = next;
        const QByteArray name = body.left(body.indexOf('"'));
        const bool skipped = body.contains("<Message type=\"skip\"");
        // A skip in initTestCase means that no case ran at all, which ranEveryCase accepts.
        if (name == "initTestCase") {
            *skippedAll = skipped;
            continue;
        }
        // A case the test library did not find has no end and no result.
        if (name == "cleanupTestCase" || !body.contains("</TestFunction>") || !(skipped || body.contains("<Incident ")))
            continue;
        QByteArray tag;
        const int tagAt = body.indexOf(tagStart);
        if (tagAt >= 0) {
            const int from = tagAt + tagStart.size();
            // A tag that holds "]]>" is written as several CDATA sections; removing the seams
            // joins them again. Only the first data tag in the body is taken.
            tag = body.mid(from, body.indexOf(tagEnd, from) - from).replace("]]><![CDATA[", "");
        }
        cases.append({name, tag});
    }
    return cases;
}

void addShares(int count)
{
    QTest::addColumn<int>("share");
    QTest::addColumn<int>("shares");
    for (int share = 0; share < count; ++share)
        QTest::addRow("share %d of %d", share + 1, count) << share << count;
}

bool inShare(int round)
{
    QFETCH(int, share);
    QFETCH(int, shares);
    // The extra modulo keeps negative rounds in range: round -1 with 3 shares gives (-1 + 3) % 3 =
    // 2. This must be called inside a test function fed by addShares' data.
    return (round % shares + shares) % shares == share;
}

QString countsText(const QMap<QString, int> &counts)
{
    QStringList list;
    // QMap walks its keys in sorted order, so {b: 2, a: 1} gives "a 1, b 2".
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        list << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return list.join(QStringLiteral(", "));
}

Runner::Runner(QObject *testObject, int argc, char **argv)
{
    for (int i = 0; i < argc; ++i)
        m_arguments << QByteArray(argv[i]);
    // The program that lists the cases: a data function may draw its rows
    // from what initTestCase prepared, so that runs first.
    if (qEnvironmentVariableIsSet(kListing)) {
        qunsetenv(kListing);
        QMetaObject::invokeMethod(testObject, "initTestCase", Qt::DirectConnection);
        // The arguments stay as given, including -datatags, so run hands them to the test library,
        // which prints the listing.
        return;
    }
    // Cases named on the command line run as given; without the variable, nothing is split.
    if (argc > 1 || !qEnvironmentVariableIsSet(kVariable))
        return;
    const Part part = fromEnvironment();
    if (!part.valid) {
        std::fprintf(stderr, "FAIL!  : %s is <k>/<n> with 1 <= k <= n, not \"%s\"\n", kVariable,
                     qgetenv(kVariable).constData());
        m_ok = false;
        return;
    }
    if (part.whole())
        return;

    // The test library lists the program's cases; a program of its own
    // does it, since the listing ends its process.
    QProcess lister;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without removing the variable, the child would try to split itself again. The listing
    // variable makes the child run initTestCase first.
    env.remove(QString::fromLatin1(kVariable));
    env.insert(QString::fromLatin1(kListing), QStringLiteral("1"));
    // The listing ends the program from inside the test library, before
    // cleanupTestCase: what initTestCase made is left, which is no leak of
    // the program's (its parts check for leaks).
    const QString sanitizer = env.value(QStringLiteral("ASAN_OPTIONS"));
    // For example, "halt_on_error=1" becomes "halt_on_error=1:detect_leaks=0".
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               sanitizer + (sanitizer.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("detect_leaks=0"));
    lister.setProcessEnvironment(env);
    // The child's error output goes straight to ours, while its standard output is kept as the
    // listing.
    lister.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lister.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-datatags")});
    // Waits without any time limit.
    const bool listed = lister.waitForFinished(-1) && lister.exitStatus() == QProcess::NormalExit
                        && lister.exitCode() == 0;
    const QByteArray listing = lister.readAllStandardOutput();
    QList<Case> cases;
    QString error;
    const QMetaObject *meta = testObject->metaObject();
    // True when the test object declares initTestCase_data, which makes casesFromListing run every
    // function whole.
    const bool globalData = meta->indexOfMethod("initTestCase_data()") >= 0;
    if (!listed)
        error = QStringLiteral("the program did not list its test cases: ") + lister.errorString();
    else if (casesFromListing(listing, meta->className(), globalData, &cases, &error) && cases.isEmpty())
        error = QStringLiteral("the program listed no test case");
    if (!error.isEmpty()) {
        std::fprintf(stderr, "FAIL!  : part %d of %d: %s\n", part.number, part.count, qPrintable(error));
        m_ok = false;
        return;
    }
    for (int i = 0; i < cases.size(); ++i) {
        if (takes(part.number, part.count, i))
            m_cases << cases.at(i);
    }
    std::printf("Part %d of %d: %d of the program's %d test cases\n", part.number, part.count, int(m_cases.size()),
                int(cases.size()));
    // Flushed so that this line comes before anything the test library prints.
    std::fflush(stdout);
    if (m_cases.isEmpty()) {
        // An empty part makes run return 0 without starting the test library.
        m_empty = true;
        return;
    }
    m_log = TestHarness::sandbox() + QStringLiteral("/part.xml");
    // Plain text goes to standard output as usual, while the XML log in the sandbox is what
    // ranEveryCase reads. Each chosen case is then added as its own argument.
    m_arguments = {m_arguments.first(), "-o", "-,txt", "-o", QFile::encodeName(m_log) + ",xml"};
    for (const Case &each : qAsConst(m_cases))
        m_arguments << each.argument();
}

bool Runner::ranEveryCase() const
{
    // No log means the program was not split, so there is nothing to check.
    if (m_log.isEmpty())
        return true;
    QFile file(m_log);
    // An unreadable log gives an empty list, so the first wanted case is reported as not run.
    const QByteArray xml = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    bool skippedAll = false;
    const QList<Case> ran = casesInLog(xml, &skippedAll);
    if (skippedAll)
        return true;
    for (int i = 0; i < m_cases.size(); ++i) {
        const Case &wanted = m_cases.at(i);
        // Cases are compared position by position. An empty wanted tag matches any tag, since such
        // a function runs whole.
        if (i >= ran.size() || ran.at(i).function != wanted.function
            || (!wanted.tag.isEmpty() && ran.at(i).tag != wanted.tag)) {
            std::fprintf(stdout, "FAIL!  : the part holds %d test cases, the test library ran %d; the first not run: %s\n",
                         int(m_cases.size()), int(ran.size()), wanted.argument().constData());
            return false;
        }
    }
    return true;
}

} // namespace TestParts
