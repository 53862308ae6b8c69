// A print job is work its right protects: when the account's check every
// few seconds finds the right to print gone (Print denied, the account
// turned off, its group deleted), the job stops at its next card as Stop
// stops it, and its summary says why and names the records printed, printed
// in part and not printed. A right taken and given back before the check
// finds it stops nothing.

#include "support/OtherUsersProgram.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"
#include "support/WindowInput.h"

#include "tst_printfixture.h"

#include "app/MainWindow.h"
#include "core/UiPrompt.h"
#include "editor/DrawView.h"
#include "items/GraphicsTextItem.h"
#include "users/CUserGroupDataBase.h"
#include "users/PermissionKeys.h"

#include <QAction>
#include <QApplication>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sodium.h>

using namespace PrintFixture;

namespace {

const QString Account = QStringLiteral("CLERK");
const QString Group = QStringLiteral("CLERKS");
const char kStopped[] = "Printing ended before every card was printed.";

QString keyOf(const QString &right)
{
    const QMap<QString, QString> &menu = PermissionKeys::keyMaps().menuActions;
    for (auto it = menu.cbegin(); it != menu.cend(); ++it) {
        if (it.value() == right)
            return it.key();
    }
    return QString();
}

// What another program does to the account while the job runs.
enum class Change { Nothing, OtherRight, DenyPrint, GivePrintBack, TurnOff, TurnOn, DeleteGroup, RestoreGroup };
const char *const kChangeNames[] = {"nothing",  "another right taken", "Print denied", "Print given back",
                                    "turned off", "turned on",          "group deleted", "group restored"};

bool apply(Change change)
{
    const QString deny = QStringLiteral("INSERT OR IGNORE INTO permissions (groupname, action, permissions) VALUES (?, ?, 1)");
    switch (change) {
    case Change::Nothing:
        return true;
    case Change::OtherRight:
        return OtherUsersProgram::run(deny, {Group, QStringLiteral("Menu_Help_About")});
    case Change::DenyPrint:
        return OtherUsersProgram::run(deny, {Group, keyOf(QStringLiteral("printAct"))});
    case Change::GivePrintBack:
        return OtherUsersProgram::run(QStringLiteral("DELETE FROM permissions WHERE groupname = ? AND action = ?"),
                            {Group, keyOf(QStringLiteral("printAct"))});
    case Change::TurnOff:
        return OtherUsersProgram::run(QStringLiteral("UPDATE users SET actived = 0 WHERE username = ?"), {Account});
    case Change::TurnOn:
        return OtherUsersProgram::run(QStringLiteral("UPDATE users SET actived = 1 WHERE username = ?"), {Account});
    case Change::DeleteGroup:
        return OtherUsersProgram::run(QStringLiteral("DELETE FROM groups WHERE groupname = ?"), {Group});
    case Change::RestoreGroup:
        return OtherUsersProgram::run(QStringLiteral("INSERT OR IGNORE INTO groups (groupname, description) VALUES (?, '')"),
                            {Group});
    }
    return false;
}

// The account as the model holds it.
struct Standing
{
    bool denied = false;
    bool active = true;
    bool group = true;
    bool allows() const { return !denied && active && group; }
    void take(Change change)
    {
        switch (change) {
        case Change::DenyPrint: denied = true; break;
        case Change::GivePrintBack: denied = false; break;
        case Change::TurnOff: active = false; break;
        case Change::TurnOn: active = true; break;
        case Change::DeleteGroup: group = false; break;
        case Change::RestoreGroup: group = true; break;
        default: break;
        }
    }
    QString why() const
    {
        if (!active)
            return QStringLiteral("Printing was stopped: CLERK: User name is unavailable. You are logged out.");
        if (!group)
            return QStringLiteral("Printing was stopped: CLERK: The user's group does not exist. The account has "
                                  "no rights.");
        return QStringLiteral("Printing was stopped: your account does not allow Print now.");
    }
};

// "1-3, 5": record numbers from 1, runs joined.
QString runs(const QList<int> &records)
{
    QStringList out;
    for (int i = 0; i < records.size();) {
        int j = i;
        while (j + 1 < records.size() && records[j + 1] == records[j] + 1)
            ++j;
        out << (i == j ? QString::number(records[i]) : QStringLiteral("%1-%2").arg(records[i]).arg(records[j]));
        i = j + 1;
    }
    return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
}

// The summary of a job of `cards` records with `copies` copies stopped after
// `printed` copies.
QString summaryOf(const QString &why, int cards, int copies, int printed)
{
    const int whole = printed / copies;
    const int part = printed % copies;
    QList<int> done;
    QList<int> left;
    for (int r = 1; r <= cards; ++r) {
        if (r <= whole)
            done << r;
        else if (!(part && r == whole + 1))
            left << r;
    }
    QString text = QStringLiteral("%1\n%2\nRecords printed: %3").arg(QLatin1String(kStopped), why, runs(done));
    if (part)
        text += QStringLiteral("\nRecords printed in part: %1 (%2 of %3 copies)").arg(whole + 1).arg(part).arg(copies);
    return text + QStringLiteral("\nRecords not printed: ") + runs(left);
}

QStringList summaries()
{
    QStringList found;
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.kind == UiPrompt::Message && request.text.startsWith(QLatin1String(kStopped)))
            found << request.text;
    }
    return found;
}

} // namespace

class TestPrintRights : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }
    void init() { freshAccount(); }
    void cleanup()
    {
        UiPrompt::setHandler({});
        hvxprinter::release();
        WindowInput::closeWindow(m_window);
    }

    // The runs: copies of one card without records, and a run of
    // records; the account loses Print, is turned off or loses its group
    // while a card is at the printer, and the next check finds it.
    void aRightTakenStopsTheJob_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("records");
        for (Change change : {Change::DenyPrint, Change::TurnOff, Change::DeleteGroup}) {
            QTest::addRow("copies of one card, %s", kChangeNames[int(change)]) << int(change) << false;
            QTest::addRow("records, %s", kChangeNames[int(change)]) << int(change) << true;
        }
    }
    void aRightTakenStopsTheJob()
    {
        QFETCH(int, change);
        QFETCH(bool, records);
        FakeRecords table({"name"}, {{"Ann"}, {"Bob"}, {"Cy"}, {"Dee"}, {"Eve"}, {"Finn"}});
        DocumentPrinter *printer = openWindow(records ? &table : nullptr);
        const auto closed = qScopeGuard([this] { letGo(); });
        printer->m_printJob.Copies = records ? 1 : 8;
        // Held at the third card (copy).
        hvxprinter::gate("HVX_PR_PrintOneCard2W", 3);
        startPrinting();
        QVERIFY(heldWhilePreparing());
        QVERIFY(apply(Change(change)));
        UiPrompt::clearHistory();
        m_window->checkAccount(false);
        hvxprinter::release();
        QVERIFY(QTest::qWaitFor([&] { return !printer->view()->m_bPrinting; }, 60000));
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 3);
        Standing standing;
        standing.take(Change(change));
        const QString expected = records ? summaryOf(standing.why(), 6, 1, 3)
                                         : QStringLiteral("%1\n%2\nCards printed: 3 of 8")
                                               .arg(QLatin1String(kStopped), standing.why());
        QCOMPARE(summaries(), QStringList{expected});
    }

    // Generated: during runs of six records with one or two copies, another
    // program takes Print away and gives it back, turns the account off and
    // on, deletes and restores its group, or changes another right, in drawn
    // batches at drawn copies, each batch followed or not by the check. A
    // model of the account says at each check whether Print is allowed: the
    // run stops after the copy under way at the first check that finds it
    // denied (and says why), and goes through otherwise.
    // TOMBRA_PRINTRIGHTS_ROUNDS, _SEED.
    void rightsChangedDuringRuns_data() { TestParts::addShares(3); }
    void rightsChangedDuringRuns()
    {
        const int rounds = TestHarness::envNumber("TOMBRA_PRINTRIGHTS_ROUNDS", 24);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_PRINTRIGHTS_SEED", 20240720));
        QRandomGenerator random(seed);
        int ran = 0;
        int stopped = 0;
        int changes = 0;
        for (int round = 0; round < rounds; ++round) {
            // Every round is drawn in every share; a share runs its own.
            const int copies = 1 + random.bounded(2);
            const int total = 6 * copies;
            struct Event
            {
                int at; // the print call (copy) held
                QList<Change> changes;
                bool check;
            };
            QList<Event> events;
            int at = 1 + random.bounded(2);
            while (at < total) {
                Event event{at, {}, random.bounded(4) != 0};
                const int n = 1 + random.bounded(2);
                for (int i = 0; i < n; ++i)
                    event.changes << Change(random.bounded(8));
                events << event;
                at += 1 + random.bounded(3);
            }
            if (!TestParts::inShare(round))
                continue;
            ++ran;
            QString where = QStringLiteral("seed %1, round %2, %3 copies:").arg(seed).arg(round).arg(copies);
            for (const Event &event : qAsConst(events)) {
                QStringList names;
                for (Change change : event.changes)
                    names << QLatin1String(kChangeNames[int(change)]);
                where += QStringLiteral(" [copy %1: %2%3]")
                             .arg(event.at)
                             .arg(names.join(QStringLiteral(", ")), event.check ? QStringLiteral(", check") : QString());
            }
            freshAccount();
            FakeRecords table({"name"}, {{"Ann"}, {"Bob"}, {"Cy"}, {"Dee"}, {"Eve"}, {"Finn"}});
            DocumentPrinter *printer = openWindow(&table);
            const auto closed = qScopeGuard([this] { letGo(); });
            printer->m_printJob.Copies = copies;

            Standing standing;
            int stopAt = 0;
            QString why;
            int held = 0;
            UiPrompt::clearHistory();
            for (int e = 0; e < events.size() && !stopAt; ++e) {
                hvxprinter::gate("HVX_PR_PrintOneCard2W", events[e].at - held);
                if (e == 0) {
                    startPrinting();
                } else {
                    // The copy held goes out before the next is waited for.
                    hvxprinter::release();
                    QVERIFY2(QTest::qWaitFor([&] { return calls("HVX_PR_PrintOneCard2W") >= held; }, 60000),
                             qPrintable(where));
                }
                QVERIFY2(heldWhilePreparing(), qPrintable(where));
                held = events[e].at;
                for (Change change : events[e].changes) {
                    QVERIFY(apply(change));
                    standing.take(change);
                    ++changes;
                }
                if (events[e].check) {
                    m_window->checkAccount(false);
                    if (!standing.allows()) {
                        stopAt = held;
                        why = standing.why();
                    }
                }
            }
            hvxprinter::release();
            QVERIFY2(QTest::qWaitFor([&] { return !printer->view()->m_bPrinting; }, 60000), qPrintable(where));
            const int printed = calls("HVX_PR_PrintOneCard2W");
            if (stopAt) {
                ++stopped;
                QVERIFY2(printed == stopAt, qPrintable(QStringLiteral("%1: %2 copies printed, the run should have "
                                                                      "stopped after %3")
                                                           .arg(where).arg(printed).arg(stopAt)));
                QVERIFY2(summaries() == QStringList{summaryOf(why, 6, copies, stopAt)},
                         qPrintable(where + QStringLiteral(": ") + summaries().join(" | ")));
            } else {
                QVERIFY2(printed == total, qPrintable(QStringLiteral("%1: %2 of %3 printed")
                                                          .arg(where).arg(printed).arg(total)));
                QVERIFY2(summaries().isEmpty(), qPrintable(where + QStringLiteral(": ") + summaries().join(" | ")));
            }
        }
        qInfo("Rights during print runs: %d runs, %d changes of the account, %d runs stopped", ran, changes, stopped);
    }

private:
    // The users database holding CLERK of group CLERKS, which may do
    // everything; a fresh printer device.
    void freshAccount()
    {
        startAfresh();
        QFile::remove(CUserGroupDataBase::databasePath());
        {
            CUserGroupDataBase store;
            QVERIFY(store.isOpen());
        }
        QVERIFY(OtherUsersProgram::run(QStringLiteral("INSERT INTO groups (groupname, description) VALUES (?, '')"), {Group}));
        QVERIFY(OtherUsersProgram::run(
            QStringLiteral("INSERT INTO users (username, groupname, password, actived) VALUES (?, ?, '', 1)"),
            {Account, Group}));
    }

    // A window logged in as CLERK with a document of a text item, printing
    // the records given (all of them), or one card.
    DocumentPrinter *openWindow(FakeRecords *records)
    {
        m_window = new MainWindow(nullptr, nullptr);
        m_window->setLoggedInUser(Account);
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->show();
        m_window->checkAccount(false);
        DrawView *view = m_window->activeMdiChild();
        auto *text = place(view->frontScene(), new GraphicsSimpleTextItem(QRect(40, 40, 400, 80), QStringLiteral("name"),
                                                                          false));
        DocumentPrinter *printer = DocumentPrinter::of(view);
        if (records) {
            text->setTextSource(GraphicsItem::Database);
            text->setDbColumn(QStringLiteral("name"));
            printer->setRecordSource(records);
            printer->m_printJob.DbPrintMode = 1;
        }
        // Boxes are answered as they come; a login offered after a logout
        // is not taken.
        UiPrompt::setHandler([](const UiPrompt::Request &request) {
            if (request.kind == UiPrompt::Dialog && request.title == QLatin1String("Printer Setting"))
                return UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
                    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
                });
            UiPrompt::Reply reply;
            if (request.kind == UiPrompt::Message)
                reply.button = QMessageBox::Ok;
            return reply;
        });
        return printer;
    }

    // The window goes (a job held at the printer let go first), before the
    // records it prints.
    void letGo()
    {
        hvxprinter::release();
        if (m_window && m_window->activeMdiChild())
            static_cast<void>(QTest::qWaitFor([this] { return !m_window->activeMdiChild()->m_bPrinting; }, 60000));
        WindowInput::closeWindow(m_window);
    }

    void startPrinting()
    {
        m_window->updateActions();
        QVERIFY(m_window->printAct->isEnabled());
        m_window->printAct->trigger();
    }

    QPointer<MainWindow> m_window;
};

TOMBRA_TEST_MAIN(TestPrintRights)
#include "tst_printrights.moc"
