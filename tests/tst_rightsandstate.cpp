/*
 * A randomized Qt test drives a MainWindow through rights changes, which OtherUsersProgram makes
 * in the users database, and through changes of document state, which the test makes directly,
 * then checks every named action and ribbon button after each change. factsOf reads the active
 * view into Facts, deniedNames turns Rights into denied object names, and stateAllows gives the
 * state rule; differences combines the three and lists each mismatch. runSequence draws the seeded
 * steps, runs checkAccount and the event loop, compares, and sometimes calls useAnEnabledAction.
 * Prompts the window raises go to answer, which shares m_rights and m_loginAgain with the steps so
 * that logins update the model.
 */
#include "support/OtherUsersProgram.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"
#include "support/WindowInput.h"

#include "tst_itemfixture.h"
#include "tst_printfixture.h"

#include "app/MainWindow.h"
#include "app/QRibbonButton.h"
#include "app/QRibbonSection.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbUndoCommands.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "items/GraphicsItemGroup.h"
#include "items/ItemOps.h"
#include "items/ShapeMimeData.h"
#include "users/CUserGroupDataBase.h"
#include "users/PermissionKeys.h"
#include "users/QLoginDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataWidgetMapper>
#include <QDockWidget>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTableView>
#include <QUndoStack>

#include <hvxprinter/control.h>
#include <sodium.h>

// Every action's enabled state is one judgement of the account's rights and
// the active document's state. The generated check draws sequences of
// changes of both: another program takes rights away, gives them back, turns
// the account off (the operator logs in again, or not), deletes its group
// and restores it, while documents come and go, are bound to tables of 0, 1
// or 3 records and move through them, take chip types, show selections of
// every kind, have steps to undo and redo, print, and the clipboard holds
// items, text or nothing. After each change every action and every ribbon
// button is compared with a model of rights x state written from the
// program's description; now and then an enabled action of the data source,
// the chips or the clipboard is used, and it must act or say why not.
namespace {

// The account, its group and its password are made by init through OtherUsersProgram and typed
// into the login dialog by answer; keys are denied to this group, and this group is the one
// deleted and restored.
const QString Account = QStringLiteral("CLERK");
const QString Group = QStringLiteral("CLERKS");
const QString Password = QStringLiteral("clerk-pass");

// A command with no undo or redo work of its own: pushing it only moves the stack's index and
// count, which is all the model reads for undoAct and redoAct.
struct Edit : QUndoCommand
{
    Edit() : QUndoCommand(QStringLiteral("Edit")) {}
};

// The users database as the other program left it, and the session.
struct Rights
{
    // Keys of PermissionKeys' menuActions map taken from the group; deniedNames maps each one to
    // an action's object name.
    QSet<QString> deniedKeys;
    // Cleared when the account is turned off and set again only when answer accepts a login;
    // deniedNames never reads it, because loggedIn is cleared at the same time.
    bool active = true;
    // False between deleteGroup and restoreGroup; while false, every mapped action counts as
    // denied and answer refuses any login.
    bool groupThere = true;
    // Cleared ahead of the next checkAccount when the account is turned off, since that check logs
    // out; answer sets it back only on an accepted login.
    bool loggedIn = true;
};

// The state the model reads, as the document holds it.
struct Facts
{
    bool document = false;
    bool printing = false;
    // The count of selected items on the side shown; 0 when there is no document.
    int selected = 0;
    bool fixedInOrder = false; // a selected magnetic track or print block
    bool text = false;         // a selected text
    bool firstIsGroup = false; // the item selected first is a group
    bool canUndo = false;
    bool canRedo = false;
    bool clipboardItems = false;
    bool bound = false;
    int rows = 0;
    // Stays -1 unless the document is bound; the record rules test bound first, so that value is
    // never compared.
    int row = -1;
    // The three chip facts come from the front scene only, whichever side is shown.
    bool m1 = false;
    bool ntag = false;
    bool contact = false;
};

// With no active view only the clipboard is read; every other field keeps its default, so
// stateAllows sees no document, no selection, no history and no binding.
Facts factsOf(MainWindow *w)
{
    Facts f;
    DrawView *view = w->activeMdiChild();
    // Only mime data of type ShapeMimeData counts, so the plain text put there by step 8 leaves
    // paste off.
    f.clipboardItems = qobject_cast<const ShapeMimeData *>(QApplication::clipboard()->mimeData()) != nullptr;
    if (!view)
        return f;
    f.document = true;
    f.printing = view->m_bPrinting;
    DrawScene *side = view->currentScene();
    const QList<QGraphicsItem *> selected = side->selectedItems();
    f.selected = selected.size();
    for (QGraphicsItem *item : selected) {
        // Items that cardItem does not resolve are skipped; kinds 6 and 7 set fixedInOrder and
        // kind 2 sets text. A selection holding kinds 1 and 7, for example, gives fixedInOrder
        // true and text false.
        if (const GraphicsItem *card = ItemOps::cardItem(item)) {
            f.fixedInOrder = f.fixedInOrder || card->itemKind() == 6 || card->itemKind() == 7;
            f.text = f.text || card->itemKind() == 2;
        }
    }
    // The item selected first comes from selectionInOrder, not from selectedItems' order; the
    // isEmpty test keeps constFirst from running on an empty selection.
    f.firstIsGroup = !selected.isEmpty() && ItemOps::groupItem(side->selectionInOrder().constFirst());
    f.canUndo = view->undoStack()->canUndo();
    f.canRedo = view->undoStack()->canRedo();
    CheckableTableModel *model = view->m_dbControl.m_model;
    // Both an open DBControl and a model are needed; rows and row are read only then, so an
    // unbound document keeps rows 0 and row -1.
    f.bound = view->m_dbControl.isOpen() && model;
    if (f.bound) {
        f.rows = model->rowCount();
        f.row = model->m_currentRow;
    }
    // Reading the front scene matches step 5, which sets chip types only there.
    DrawScene *front = view->frontScene();
    f.m1 = front->contactlessCardType() == DrawScene::M1;
    f.ntag = front->contactlessCardType() == DrawScene::ULNtag;
    f.contact = front->contactCardType() != DrawScene::CTNone;
    return f;
}

// The object names the rights deny.
QSet<QString> deniedNames(const Rights &rights)
{
    const QMap<QString, QString> &keys = PermissionKeys::keyMaps().menuActions;
    QSet<QString> names;
    if (!rights.loggedIn || !rights.groupThere) {
        for (const QString &name : keys)
            names.insert(name);
    } else {
        for (const QString &key : rights.deniedKeys)
            names.insert(keys.value(key));
    }
    // The Webcam tool draws a picture: it goes with the Image tool.
    if (names.contains(QStringLiteral("imageAct")))
        names.insert(QStringLiteral("camAct"));
    return names;
}

// What the document's state allows each action, as the program describes
// it; an action not named is allowed whatever the state.
bool stateAllows(const QString &name, const Facts &f)
{
    const bool doc = f.document;
    const auto in = [&name](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (name == QLatin1String(n))
                return true;
        }
        return false;
    };
    // These actions need only an open document.
    if (in({"SaveAct", "SaveAsAct", "zoomInAct", "zoomOutAct", "selectAllAct", "frontSideAct", "backSideAct",
            "rulerAct", "gridAct", "layoutAct", "dbConnectAct", "cascadeAct", "tileAct", "previousAct", "nextAct",
            "closeAct", "closeAllAct", "selectAct", "rotateAct", "lineAct", "rectAct", "roundRectAct", "ellipseAct",
            "bezierAct", "polygonAct", "polylineAct", "textAct", "imageAct", "barcodeAct", "barcode2DAct", "arrowAct",
            "dateAct", "pntblockAct", "camAct"}))
        return doc;
    // Print is off while the document's own job runs, so one document never has two jobs.
    if (name == QLatin1String("printAct"))
        return doc && !f.printing;
    // Undo and redo read only the history; with no document both facts stay false, so both are
    // off.
    if (name == QLatin1String("undoAct"))
        return f.canUndo;
    if (name == QLatin1String("redoAct"))
        return f.canRedo;
    // One selected item is enough; with no document the count is 0, so these are off.
    if (in({"copyAct", "cutAct", "deleteAct", "duplicateAct", "fitToCardAct"}))
        return f.selected >= 1;
    // Paste needs a document to paste into as well as items on the clipboard.
    if (name == QLatin1String("pasteAct"))
        return doc && f.clipboardItems;
    if (name == QLatin1String("adjustToRealSize"))
        return f.text;
    if (in({"bringToFrontAct", "sendToBackAct", "bringForwardAct", "sendBackwardAct"}))
        return f.selected >= 1 && !f.fixedInOrder;
    if (in({"leftAct", "hCenterAct", "rightAct", "vCenterAct", "upAct", "downAct", "heightAct", "widthAct", "allAct"}))
        return f.selected >= 2;
    if (in({"horzAct", "vertAct"}))
        return f.selected >= 3;
    if (name == QLatin1String("groupAct"))
        return f.selected >= 2 && !f.fixedInOrder;
    if (name == QLatin1String("unGroupAct"))
        return f.firstIsGroup;
    // A record before the current one, or after it; a printing document's
    // current record is its job's.
    if (in({"dbFirstAct", "dbPrevAct"}))
        return f.bound && !f.printing && f.rows > 0 && f.row > 0;
    if (in({"dbNextAct", "dbLastAct"}))
        return f.bound && !f.printing && f.rows > 0 && f.row < f.rows - 1;
    // These need only a binding: they stay on while printing and with zero records.
    if (in({"dbRefreshAct", "dbFindAct", "dbFilterAct", "dbMonitorAct"}))
        return f.bound;
    // Each chip action follows its own chip type on the front scene.
    if (name == QLatin1String("cardM1Act"))
        return f.m1;
    if (name == QLatin1String("cardUlAct"))
        return f.ntag;
    if (name == QLatin1String("card4442Act"))
        return f.contact;
    // For example, actions outside every list here, such as those only rights govern.
    return true;
}

// Returns an empty list when there is no menu widget; otherwise it collects each section's entries
// that are QRibbonButtons with an action that has an object name, since the model is keyed by that
// name.
QList<QRibbonButton *> ribbonButtons(MainWindow *w)
{
    QList<QRibbonButton *> buttons;
    if (!w->menuWidget())
        return buttons;
    for (QRibbonSection *section : w->menuWidget()->findChildren<QRibbonSection *>()) {
        for (int i = 0; i < section->buttonCount(); ++i) {
            // Entries of another type give null here and are skipped.
            auto *button = dynamic_cast<QRibbonButton *>(section->buttonAt(i));
            if (button && button->action() && !button->action()->objectName().isEmpty())
                buttons << button;
        }
    }
    return buttons;
}

// Every action and button that differs from the model, with what it shows.
QStringList differences(MainWindow *w, const Rights &rights)
{
    const Facts f = factsOf(w);
    const QSet<QString> denied = deniedNames(rights);
    QStringList out;
    const auto expected = [&](const QString &name) { return !denied.contains(name) && stateAllows(name, f); };
    for (QAction *action : w->namedActions()) {
        if (action->isEnabled() != expected(action->objectName()))
            out << QStringLiteral("%1 %2").arg(action->objectName(), action->isEnabled() ? "on" : "off");
    }
    for (QRibbonButton *button : ribbonButtons(w)) {
        const QString name = button->action()->objectName();
        if (button->isEnabled() != expected(name)) {
            QWidget *section = button;
            while (section && !qobject_cast<QRibbonSection *>(section))
                section = section->parentWidget();
            out << QStringLiteral("%1 button in %2 %3")
                       .arg(name, section ? section->objectName() : QString(), button->isEnabled() ? "on" : "off");
        }
    }
    // The language button is judged by rights alone; it is wrong when its enabled state equals its
    // being denied, for example when it is denied and still enabled.
    if (w->m_languageButton->isEnabled() == denied.contains(QStringLiteral("languageBtn")))
        out << QStringLiteral("languageBtn");
    return out;
}

// The facts and rights that go into a failure message; booleans appear as 1 or 0, and denied keys
// are joined with commas.
QString factsText(const Facts &f, const Rights &r)
{
    return QStringLiteral("doc %1 printing %2 selected %3 fixed %4 text %5 group %6 undo %7 redo %8 clip %9 "
                          "bound %10 rows %11 row %12 m1 %13 ntag %14 contact %15 | logged in %16 group %17 "
                          "active %18 denied %19")
        .arg(f.document)
        .arg(f.printing)
        .arg(f.selected)
        .arg(f.fixedInOrder)
        .arg(f.text)
        .arg(f.firstIsGroup)
        .arg(f.canUndo)
        .arg(f.canRedo)
        .arg(f.clipboardItems)
        .arg(f.bound)
        .arg(f.rows)
        .arg(f.row)
        .arg(f.m1)
        .arg(f.ntag)
        .arg(f.contact)
        .arg(r.loggedIn)
        .arg(r.groupThere)
        .arg(r.active)
        .arg(QStringList(r.deniedKeys.values()).join(QLatin1Char(',')));
}

// What a used action left: the current record, the history, the record
// dock's widget, and the dialogs and messages it asked for.
QString traceOf(MainWindow *w)
{
    DrawView *view = w->activeMdiChild();
    if (!view)
        return QString();
    CheckableTableModel *model = view->m_dbControl.m_model;
    return QStringLiteral("row %1 steps %2/%3 dock %4 rows %5")
        .arg(model ? model->m_currentRow : -2)
        .arg(view->undoStack()->index())
        .arg(view->undoStack()->count())
        .arg(w->databaseDock ? quintptr(w->databaseDock->widget()) : 0)
        .arg(model ? model->rowCount() : -1);
}

} // namespace

// Two test functions share one window, held in m_window, and cleanup closes it after each test
// function and between sequences.
class TestRightsAndState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The lowest libsodium work limits make each password hash for the account and each login
        // check cost little.
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        // A fixed seed makes the login dialog's random output the same on every run.
        QLoginDialog::setRandomSeed(7);
    }

    // Runs before each test function; rightsAndStateDrawn also calls it directly between
    // sequences. For 3 rows the file reads "id,Name", then "1,Name0", "2,Name1" and "3,Name2".
    void init()
    {
        PrintFixture::startAfresh();
        QVERIFY(OtherUsersProgram::makeAccount(Account, Group, Password));
        DrawTool::currentShape = DrawTool::SelectShape;
        // A new folder for each run, numbered by m_run, so no run reads files an earlier one
        // wrote.
        m_folder = TestHarness::makeFolder(QStringLiteral("records%1").arg(++m_run));
        for (int rows : {0, 1, 3}) {
            QByteArray text = "id,Name\n";
            for (int i = 0; i < rows; ++i)
                text += QByteArray::number(i + 1) + ",Name" + QByteArray::number(i) + "\n";
            QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/rows%1.csv").arg(rows), text));
        }
        // An empty clipboard starts paste off, and an empty prompt history leaves only this run's
        // prompts.
        QApplication::clipboard()->clear();
        UiPrompt::clearHistory();
    }

    void cleanup()
    {
        // The printer gate is released first so that a held job can finish; each printing view is
        // then waited for before its window closes.
        hvxprinter::release();
        if (m_window) {
            for (QMdiSubWindow *sub : m_window->mdiArea->subWindowList()) {
                auto *view = qobject_cast<DrawView *>(sub->widget());
                if (view && view->m_bPrinting)
                    QTRY_VERIFY(!view->m_bPrinting);
            }
        }
        // The DrawTool settings are static, so they are put back for the next window.
        UiPrompt::setHandler({});
        WindowInput::closeWindow(m_window);
        DrawTool::currentShape = DrawTool::SelectShape;
        DrawTool::editingAllowed = true;
    }

    // Taking the group away and giving it back, and turning the account off
    // and logging in again, leave the actions the document keeps off as
    // they were: a document without a data source, chip type None and an
    // empty clipboard.
    void rightsBackLeaveTheDocumentsStateAlone_data()
    {
        // Three data rows: the group deleted and restored, the account turned off and logged in
        // again, and the rights taken and given back.
        QTest::addColumn<QString>("change");
        QTest::newRow("group deleted and restored") << "group";
        QTest::newRow("account turned off, logs in again") << "account";
        QTest::newRow("a right taken and given back") << "right";
    }

    void rightsBackLeaveTheDocumentsStateAlone()
    {
        QFETCH(QString, change);
        Rights rights;
        MainWindow *w = makeWindow(&rights);
        const QStringList kept = {"dbFirstAct", "dbPrevAct", "dbNextAct", "dbLastAct", "dbRefreshAct", "dbFindAct",
                                  "dbFilterAct", "dbMonitorAct", "cardM1Act", "cardUlAct", "card4442Act", "pasteAct",
                                  "copyAct", "undoAct", "unGroupAct"};
        const auto keptOff = [&] {
            QStringList on;
            for (const QString &name : kept) {
                if (w->findChild<QAction *>(name)->isEnabled())
                    on << name;
            }
            return on;
        };
        // A new window, before any change, already keeps all of these off.
        QCOMPARE(keptOff(), QStringList());
        if (change == QLatin1String("group")) {
            QVERIFY(OtherUsersProgram::deleteGroup(Group));
            // checkAccount fails while the group is missing and succeeds once it is back; the
            // model follows each result.
            QVERIFY(!w->checkAccount(false));
            rights.groupThere = false;
            QVERIFY(OtherUsersProgram::restoreGroup(Group));
            QVERIFY(w->checkAccount(false));
            rights.groupThere = true;
        } else if (change == QLatin1String("account")) {
            QVERIFY(OtherUsersProgram::setActive(Account, false));
            // With this set, answer accepts the login offered after the logout and turns the
            // account back on, so the same account is logged in afterwards.
            m_loginAgain = true;
            QVERIFY(!w->checkAccount(false));
            QCOMPARE(w->loggedInUser(), Account);
        } else {
            // Every right of the list, taken together and given back.
            QStringList taken;
            // keyOf is empty for an action no key governs; at least eleven of these actions must
            // have a key.
            for (const QString &name : kept) {
                if (!keyOf(name).isEmpty())
                    taken << keyOf(name);
            }
            QVERIFY(taken.size() > 10);
            for (const QString &key : qAsConst(taken))
                QVERIFY(OtherUsersProgram::deny(Group, key));
            // With only rights taken, the account and group remain, so the check still succeeds.
            QVERIFY(w->checkAccount(false));
            for (const QString &key : qAsConst(taken))
                QVERIFY(OtherUsersProgram::giveBack(Group, key));
            QVERIFY(w->checkAccount(false));
        }
        QCOMPARE(keptOff(), QStringList());
        QCOMPARE(differences(w, rights), QStringList());
        // Their buttons stay grey too.
        for (QRibbonButton *button : ribbonButtons(w)) {
            if (kept.contains(button->action()->objectName()))
                QVERIFY2(!button->isEnabled(), qPrintable(button->action()->objectName()));
        }
    }

    // Six data rows share the 36 sequences; TestParts::inShare picks each row's sequences.
    void rightsAndStateDrawn_data() { TestParts::addShares(6); }

    void rightsAndStateDrawn()
    {
        // The program's debug lines are many; the check reads none of them.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        // The guard puts the filter rules back however the function leaves.
        const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        m_counts = {};
        const int sequences = 36;
        const int steps = 60;
        int ran = 0;
        for (int sequence = 0; sequence < sequences; ++sequence) {
            if (!TestParts::inShare(sequence))
                continue;
            // The previous sequence's window is still open, so it is closed and the state reset;
            // the first sequence relies on the harness's own init.
            if (m_window)
                cleanup(), init();
            runSequence(sequence, steps);
            // QVERIFY returns only from runSequence, so the failure is checked here to stop at the
            // first bad sequence.
            if (QTest::currentTestFailed())
                return;
            ++ran;
        }
        qInfo("Rights and state: %d sequences, %d changes checked (%d of the rights, %d logins again, %d print "
              "runs), %d actions used while enabled",
              ran, m_counts.changes, m_counts.rights, m_counts.logins, m_counts.prints, m_counts.probes);
    }

private:
    // The permission key that denies an action.
    static QString keyOf(const QString &name)
    {
        const QMap<QString, QString> &keys = PermissionKeys::keyMaps().menuActions;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            if (it.value() == name)
                return it.key();
        }
        return QString();
    }

    // answer writes through m_rights into the caller's Rights, so a login the window asks for
    // reaches the model.
    MainWindow *makeWindow(Rights *rights)
    {
        m_rights = rights;
        m_window = new MainWindow(nullptr, nullptr);
        m_window->setLoggedInUser(Account);
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->resize(1200, 900);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        // The handler is set before checkAccount so that any prompt the check raises is answered.
        UiPrompt::setHandler([this](const UiPrompt::Request &request) { return answer(request); });
        if (!m_window->checkAccount(false))
            qWarning("the account has no rights");
        // Fills the window's first document; only the active view is filled.
        populate(m_window->activeMdiChild());
        QCoreApplication::processEvents();
        return m_window;
    }

    // The questions of the sequence: a login offered after a logout is
    // answered by the account (turned on again by the other program) or
    // refused; the print options print; every other dialog is closed, and
    // every message taken.
    UiPrompt::Reply answer(const UiPrompt::Request &request)
    {
        if (request.kind == UiPrompt::Dialog && request.dialog && request.dialog->inherits("QLoginDialog")) {
            // An account of a missing group is refused: the operator gives up.
            if (!m_loginAgain || !m_rights->groupThere) {
                m_rights->loggedIn = false;
                return UiPrompt::Reply::dialogDone(QDialog::Rejected);
            }
            // Cleared so that one turn-off gives at most one login.
            m_loginAgain = false;
            ++m_counts.logins;
            if (!OtherUsersProgram::setActive(Account, true))
                qWarning("the account could not be turned on");
            m_rights->active = true;
            m_rights->loggedIn = true;
            return UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
                auto *login = static_cast<QLoginDialog *>(dialog);
                login->userNameEdit()->setText(Account);
                login->passwordEdit()->setText(Password);
                login->captchaEdit()->setText(login->captchaCode());
            });
        }
        if (request.kind == UiPrompt::Dialog && request.title == QLatin1String("Printer Setting"))
            return UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
                dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
            });
        UiPrompt::Reply reply;
        reply.dialogResult = QDialog::Rejected;
        if (request.kind == UiPrompt::Message)
            reply.button = request.defaultButton != QMessageBox::NoButton ? request.defaultButton : QMessageBox::Ok;
        return reply;
    }

    // Items of every kind the rules weigh on both sides of a document.
    static void populate(DrawView *view)
    {
        DrawScene *front = view->frontScene();
        int x = 20;
        const auto add = [&x](DrawScene *scene, int kind) {
            auto *item = new TestItem(QRect(0, 0, 40, 30), kind == 2 ? QStringLiteral("Text") : QStringLiteral("Rectangle"),
                                      kind);
            scene->addItem(item);
            item->setItemPos(QPointF(x, 60));
            x += 60;
            return item;
        };
        add(front, 1);
        add(front, 1);
        add(front, 2);
        add(front, 7);
        auto *a = add(front, 1);
        auto *b = add(front, 1);
        front->createGroup({a, b}, true);
        DrawScene *back = view->backScene();
        add(back, 1);
        add(back, 2);
    }

    // The seed depends only on the sequence number, so a failing sequence replays the same draws.
    void runSequence(int sequence, int steps)
    {
        QRandomGenerator random(0xA11CE + sequence);
        Rights rights;
        MainWindow *w = makeWindow(&rights);
        QStringList log;
        const QStringList keys = PermissionKeys::keyMaps().menuActions.keys();
        for (int step = 0; step < steps; ++step) {
            DrawView *view = w->activeMdiChild();
            const bool printing = view && view->m_bPrinting;
            QString done;
            // Sixteen kinds of change; a step that cannot apply leaves done empty and is neither
            // checked nor logged.
            switch (random.bounded(16)) {
            case 0:
                // At most three documents are open at once.
                if (w->mdiArea->subWindowList().size() < 3) {
                    DrawView *made = w->createMdiChild();
                    made->newFile();
                    populate(made);
                    done = QStringLiteral("new document");
                }
                break;
            case 1:
                if (view && !printing) {
                    // The history is marked clean so the document holds no unsaved steps when it
                    // closes.
                    view->undoStack()->setClean();
                    w->mdiArea->closeActiveSubWindow();
                    // Deferred deletes are run so that the closed view is gone before the next
                    // step reads the active child.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    done = QStringLiteral("document closed");
                }
                break;
            case 2: {
                const QList<QMdiSubWindow *> subs = w->mdiArea->subWindowList();
                if (!subs.isEmpty()) {
                    w->mdiArea->setActiveSubWindow(subs.at(random.bounded(subs.size())));
                    done = QStringLiteral("document %1 active").arg(subs.indexOf(w->mdiArea->activeSubWindow()));
                }
                break;
            }
            case 3:
                if (view && !printing) {
                    if (view->m_dbControl.isOpen()) {
                        // Binding and unbinding go through DbConnectCommand on the history, so
                        // each one also adds a step to undo.
                        view->undoStack()->push(new DbConnectCommand(view, false));
                        done = QStringLiteral("data source disconnected");
                    } else {
                        // 0, 1 or 3 records, matching the files init wrote.
                        const int rows = QList<int>{0, 1, 3}.at(random.bounded(3));
                        DBControl &binding = view->m_dbControl;
                        binding.m_tableName = QStringLiteral("rows%1.csv").arg(rows);
                        binding.m_connectString =
                            QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + m_folder;
                        QVERIFY(binding.reconnect(DbTextFile));
                        view->undoStack()->push(new DbConnectCommand(view, true));
                        done = QStringLiteral("bound to %1 records").arg(rows);
                    }
                }
                break;
            case 4:
                // Moves the window's record mapper only when its model has records; the row is
                // drawn in [0, rowCount).
                if (view && !printing && w->recordMapper && w->activeRecordModel() && w->activeRecordModel()->rowCount() > 0) {
                    const int row = random.bounded(w->activeRecordModel()->rowCount());
                    w->recordMapper->setCurrentIndex(row);
                    done = QStringLiteral("record %1").arg(row);
                }
                break;
            case 5:
                if (view && !printing) {
                    // 0 to 2 set the contactless type to None, M1 or ULNtag; 3 sets the contact
                    // type to None and 4 sets it to Card4442.
                    const int type = random.bounded(5);
                    DrawScene *front = view->frontScene();
                    if (type < 3) {
                        front->setContactlessCardType(QList<DrawScene::ContactlessCardType>{
                            DrawScene::CTLNone, DrawScene::M1, DrawScene::ULNtag}.at(type));
                    } else {
                        front->setContactCardType(type == 3 ? DrawScene::CTNone : DrawScene::Card4442);
                    }
                    done = QStringLiteral("chip type %1").arg(type);
                }
                break;
            case 6:
            case 7:
                if (view) {
                    DrawScene *side = view->currentScene();
                    side->clearSelection();
                    // Each layer item is selected with a chance of one in three, so the selection
                    // may be empty, single or many, and may hold the group.
                    const QList<QGraphicsItem *> items = side->layerItems();
                    QStringList chosen;
                    for (QGraphicsItem *item : items) {
                        if (random.bounded(3) == 0) {
                            item->setSelected(true);
                            chosen << QString::number(items.indexOf(item));
                        }
                    }
                    done = QStringLiteral("selected %1").arg(chosen.join(QLatin1Char(' ')));
                }
                break;
            case 8: {
                const int kind = random.bounded(3);
                // Kind 0 puts the first layer item on the clipboard as ShapeMimeData, or clears
                // the clipboard when the side is empty; kind 1 puts text; kind 2 clears it.
                if (kind == 0 && view && !view->currentScene()->layerItems().isEmpty())
                    QApplication::clipboard()->setMimeData(
                        new ShapeMimeData({view->currentScene()->layerItems().constFirst()}));
                else if (kind == 1)
                    QApplication::clipboard()->setText(QStringLiteral("text"));
                else
                    QApplication::clipboard()->clear();
                done = QStringLiteral("clipboard %1").arg(kind);
                break;
            }
            case 9:
                if (view) {
                    QUndoStack *stack = view->undoStack();
                    const int kind = random.bounded(3);
                    // Kind 0 adds a step even while printing. Undo and redo are skipped while
                    // printing, and kind 1 with nothing to undo falls through to redo.
                    if (kind == 0)
                        stack->push(new Edit);
                    else if (kind == 1 && stack->canUndo() && !printing)
                        stack->undo();
                    else if (stack->canRedo() && !printing)
                        stack->redo();
                    done = QStringLiteral("history %1 at %2").arg(kind).arg(stack->index());
                }
                break;
            case 10:
                // The shown side flips between 1 and 2.
                if (view)
                    w->changeSide(view->cardSide() == 1 ? 2 : 1), done = QStringLiteral("side shown");
                break;
            case 11:
                // Half the time, print is started while allowed; the gate holds the named printer
                // call, so the job stays printing until it is released. Otherwise a running job is
                // released and waited out.
                if (view && !printing && w->printAct->isEnabled() && random.bounded(2) == 0) {
                    hvxprinter::gate("HVX_PR_PrintOneCard2W");
                    w->printAct->trigger();
                    // A document with nothing to print says so and prints nothing.
                    if (view->m_bPrinting)
                        QVERIFY(hvxprinter::waitUntilHeld(TestHarness::EventWaitMs));
                    done = QStringLiteral("print started: %1").arg(view->m_bPrinting);
                } else if (printing) {
                    hvxprinter::release();
                    QTRY_VERIFY(!view->m_bPrinting);
                    done = QStringLiteral("print ended");
                }
                break;
            case 12: {
                // A key that is already denied leaves the step empty.
                const QString key = keys.at(random.bounded(keys.size()));
                if (!rights.deniedKeys.contains(key)) {
                    QVERIFY(OtherUsersProgram::deny(Group, key));
                    rights.deniedKeys.insert(key);
                    done = QStringLiteral("denied %1").arg(key);
                }
                break;
            }
            case 13:
                if (!rights.deniedKeys.isEmpty()) {
                    const QStringList denied = rights.deniedKeys.values();
                    const QString key = denied.at(random.bounded(denied.size()));
                    QVERIFY(OtherUsersProgram::giveBack(Group, key));
                    rights.deniedKeys.remove(key);
                    done = QStringLiteral("given back %1").arg(key);
                }
                break;
            case 14:
                // Half the time, an active account is turned off; four times in five the operator
                // will log in again.
                if (rights.loggedIn && rights.active && random.bounded(2) == 0) {
                    QVERIFY(OtherUsersProgram::setActive(Account, false));
                    rights.active = false;
                    // Logged out at the next check; the login offered then
                    // decides.
                    rights.loggedIn = false;
                    m_loginAgain = random.bounded(5) != 0;
                    done = QStringLiteral("account turned off, %1").arg(m_loginAgain ? "logs in again" : "stays out");
                }
                break;
            case 15:
                // Each draw flips the group between deleted and restored.
                if (rights.groupThere) {
                    QVERIFY(OtherUsersProgram::deleteGroup(Group));
                    rights.groupThere = false;
                    done = QStringLiteral("group deleted");
                } else {
                    QVERIFY(OtherUsersProgram::restoreGroup(Group));
                    rights.groupThere = true;
                    done = QStringLiteral("group restored");
                }
                break;
            }
            if (QTest::currentTestFailed())
                return;
            if (done.isEmpty())
                continue;
            // The window's check of the account, as it runs every few
            // seconds, and the event loop.
            w->checkAccount(false);
            QCoreApplication::processEvents();
            log << done;
            const QStringList wrong = differences(w, rights);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("sequence %1 after: %2\n%3\nwrong: %4")
                                                     .arg(sequence)
                                                     .arg(log.join(QStringLiteral(" / ")),
                                                          factsText(factsOf(w), rights), wrong.join(QStringLiteral(", ")))));
            ++m_counts.changes;
            // Steps whose log starts with denied, given, account or group count as changes of
            // rights.
            m_counts.rights += done.startsWith(QLatin1String("denied")) || done.startsWith(QLatin1String("given"))
                               || done.startsWith(QLatin1String("account")) || done.startsWith(QLatin1String("group"));
            // Counts only started prints whose view was printing, shown as 1.
            m_counts.prints += done == QLatin1String("print started: 1");
            // Half the checked steps go on to use an enabled action.
            if (random.bounded(2) == 0)
                useAnEnabledAction(w, random, log);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // One enabled action of the data source, the chips or the clipboard,
    // used as the operator uses it (its button where it has one): it acts
    // (moves the record, opens its dialog, makes a step, shows the record
    // table) or says why not.
    void useAnEnabledAction(MainWindow *w, QRandomGenerator &random, QStringList &log)
    {
        // These are the twelve candidates. Each needs a document under the model that was just
        // confirmed, so a non-empty list means an active view exists.
        QList<QAction *> enabled;
        for (QAction *action : {w->dbFirstAct, w->dbPrevAct, w->dbNextAct, w->dbLastAct, w->dbRefreshAct,
                                w->dbFindAct, w->dbFilterAct, w->dbMonitorAct, w->cardM1Act, w->cardUlAct,
                                w->card4442Act, w->pasteAct}) {
            if (action->isEnabled())
                enabled << action;
        }
        if (enabled.isEmpty() || w->activeMdiChild()->m_bPrinting)
            return;
        QAction *action = enabled.at(random.bounded(enabled.size()));
        const QString before = traceOf(w);
        // Only the prompts raised by this use count.
        UiPrompt::clearHistory();
        QRibbonButton *button = nullptr;
        // The last visible button bound to the action is clicked, as the operator would click it;
        // with no visible button the action is triggered directly.
        for (QRibbonButton *b : ribbonButtons(w)) {
            if (b->action() == action && b->isVisible())
                button = b;
        }
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            action->trigger();
        QCoreApplication::processEvents();
        ++m_counts.probes;
        log << QStringLiteral("used %1").arg(action->objectName());
        // It acted if the trace changed or at least one prompt was recorded.
        const bool acted = traceOf(w) != before || !UiPrompt::history().isEmpty();
        QVERIFY2(acted, qPrintable(QStringLiteral("%1 was enabled and did nothing, said nothing (%2)")
                                       .arg(action->objectName(), log.join(QStringLiteral(" / ")))));
    }

    // QPointer becomes null once the window is deleted, which is how cleanup and
    // rightsAndStateDrawn tell whether a window is open.
    QPointer<MainWindow> m_window;
    // Rights of the running test, written by answer.
    Rights *m_rights = nullptr;
    // Totals for the summary line of rightsAndStateDrawn, reset at its start.
    struct Counts
    {
        int changes = 0;
        int rights = 0;
        int logins = 0;
        int prints = 0;
        int probes = 0;
    } m_counts;
    // Set by the account data row and by step 14; read and cleared by answer.
    bool m_loginAgain = false;
    QString m_folder;
    // Numbers the records folders, one per init.
    int m_run = 0;
};

TOMBRA_TEST_MAIN(TestRightsAndState)
#include "tst_rightsandstate.moc"
