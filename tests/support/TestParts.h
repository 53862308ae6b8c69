#pragma once

// A test program run in parts that ctest runs side by side, so that a long
// program ends well within its limit on a loaded machine.
//
// TOMBRA_TEST_PART=<k>/<n> in the environment of a program started without
// arguments (as ctest starts it) runs the k-th of n parts of its test cases:
// a case is a test function, or one row of a data-driven one, and the cases
// are dealt out to the parts in turn, so that every case runs in exactly one
// part. With arguments the variable is ignored: the command line says what
// runs (a child process that runs one function of its own program, a
// developer repeating one row). tombra_test_parts() in tests/CMakeLists.txt
// adds the parts of a program to ctest.
//
// A generated check that is one long loop splits its rounds into shares,
// the rows of its data function, which the parts take as any rows:
//
//     void generatedThing_data() { TestParts::addShares(4); }
//     void generatedThing()
//     {
//         for (int round = 0; round < rounds; ++round) {
//             if (!TestParts::inShare(round))
//                 continue;
//             ...
//
// Every share runs when the program runs whole, so the shares together
// draw every round. A check whose rounds draw from one generator in turn
// draws every round in each share and does the work of its own only, so
// that each round is the one the whole check draws.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace TestParts {

// The part this program runs.
struct Part
{
    int number = 1; // 1..count
    int count = 1;
    bool valid = true;
    bool whole() const { return count == 1; }
};

// The part TOMBRA_TEST_PART names; the whole program when it is not set.
Part fromEnvironment();

// Whether case `index` (0-based, in the order the program runs them) of a
// program split into `count` parts belongs to part `number`. The cases go
// to the parts in turn, so that rows next to each other (the shares of a
// generated check, rows of one kind) run side by side.
bool takes(int number, int count, int index);

// One case: a test function (all its rows) or one row of it.
struct Case
{
    QByteArray function;
    QByteArray tag; // empty: the whole function
    // The test library's command-line argument for the case.
    QByteArray argument() const { return tag.isEmpty() ? function : function + ':' + tag; }
};

// The program's cases from the listing of its test functions and data
// tags that the test library prints (the -datatags option): one line
// "<class> <function>" or "<class> <function> <tag>" each. A function
// whose tags cannot name its rows one by one (an empty or repeated tag, or
// a class with global data) is one case. False, with *error, on a line that
// is not of this program.
bool casesFromListing(const QByteArray &listing, const QByteArray &className, bool globalData, QList<Case> *cases,
                      QString *error);

// The cases the test library's XML log shows as run (each with the tag of
// its first row), in their order, without initTestCase and cleanupTestCase.
// *skippedAll tells that initTestCase skipped the whole program.
QList<Case> casesInLog(const QByteArray &xml, bool *skippedAll);

// Adds the shares of a generated check to its data function: rows
// "share 1 of <count>" ... each with the columns "share" and "shares".
void addShares(int count);

// Whether round `round` (>= 0) of a generated check falls in the share of
// the current row.
bool inShare(int round);

// A generated check's tally of what it drew, for its report: "name count,
// name count" in the order of the names.
QString countsText(const QMap<QString, int> &counts);

// What TestHarness::run runs in the part the environment names: the
// arguments for the test library (the program's own arguments when it runs
// whole) and the log that tells afterwards what ran.
class Runner
{
public:
    Runner(QObject *testObject, int argc, char **argv);

    // The arguments for QTest::qInit, the program's name first.
    QList<QByteArray> arguments() const { return m_arguments; }
    // False when the part cannot be run; the reason was printed.
    bool ok() const { return m_ok; }
    // True when the part holds no case: nothing is to run.
    bool empty() const { return m_ok && m_empty; }
    // After the run: false (with the reason printed) when the test library
    // ran fewer cases than the part holds.
    bool ranEveryCase() const;

private:
    QList<QByteArray> m_arguments;
    QList<Case> m_cases; // the part's, when it is a part
    QString m_log;
    bool m_ok = true;
    bool m_empty = false;
};

} // namespace TestParts
