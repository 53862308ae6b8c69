/*
 * Checks that MainWindow::updateActions turns actions and their ribbon buttons on or off from the
 * active document's state: what is selected, the undo history, denied permissions and the current
 * database record. Each test builds its window through makeWindow, which keeps it in m_window so
 * that cleanup can mark every document's undo stack clean and delete the window after the test.
 * Most tests call updateActions directly and never run the event loop. Tests that send real keys
 * or mouse input use showWindow, so the input reaches a shown, active window. buttonOf and
 * actionsOf tie each action to the ribbon sections whose buttons must match it.
 */
#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/QRibbonSection.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbUndoCommands.h"
#include "items/ShapeMimeData.h"
#include "support/WindowInput.h"
#include "items/GraphicsItemGroup.h"
#include "tst_itemfixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataWidgetMapper>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>

// The periodic refresh of the main window's action states.
class TestActionState : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after every test function, so each test starts without a window left over
    // from the one before.
    void cleanup();

    void selectionRules_data();
    void selectionRules();
    void withoutADocument();
    void undoAndRedoFollowTheActiveStack();
    void deniedActionsStayOff();
    void deniedUndoStaysOffWhenTheHistoryGrows();
    void keysRightAfterSelectAll_data();
    void keysRightAfterSelectAll();
    void aSelectionOfManyItemsIsJudgedOnce();
    void recordMovesNeedARecordToMoveTo_data();
    void recordMovesNeedARecordToMoveTo();

private:
    // The denied list holds action object names and goes to applyPermissions, so those actions
    // must stay off whatever a refresh decides.
    MainWindow *makeWindow(const QStringList &denied = {});
    // The window shown and active, its document's view focused, so that
    // keys reach it as an operator's do.
    DrawView *showWindow();
    // A QPointer turns null if the window is destroyed some other way, so cleanup never deletes it
    // twice.
    QPointer<MainWindow> m_window;
};

namespace {

// An undo command whose undo and redo do nothing. It only gives a stack some history for the undo
// and redo actions to follow.
struct Edit : QUndoCommand
{
    Edit() : QUndoCommand(QStringLiteral("Edit")) {}
};

// Looks up the ribbon section by its object name, then asks it for the button of the action's
// object name. It returns null when no such section exists, and callers that use the result
// directly depend on the section being there.
QWidget *buttonOf(MainWindow *w, const char *section, QAction *action)
{
    auto *s = w->findChild<QRibbonSection *>(QString::fromLatin1(section));
    return s ? s->button(action->objectName()) : nullptr;
}

// Groups the selection-bound actions that share one expected state in a selectionRules row;
// AlignRibbon and AlignOther both take the row's align value.
enum Group { Clip, Stack, AlignRibbon, AlignOther, Distribute };

// Every selection-bound action with the ribbon sections its button is in.
QList<QPair<QAction *, QStringList>> actionsOf(MainWindow *w, Group group)
{
    // Only actions with a non-empty section list have their buttons checked; fitToCardAct names
    // two sections, so both of its buttons must match.
    switch (group) {
    case Clip:
        return {{w->copyAct, {"s2_2"}},
                {w->cutAct, {"s2_2"}},
                {w->deleteAct, {"s2_2"}},
                {w->duplicateAct, {"s2_2"}},
                {w->fitToCardAct, {"s2_2", "s0_e"}}};
    case Stack:
        return {{w->bringToFrontAct, {"s2_3"}},
                {w->sendToBackAct, {"s2_3"}},
                {w->bringForwardAct, {"s2_3"}},
                {w->sendBackwardAct, {"s2_3"}}};
    case AlignRibbon:
        return {{w->leftAct, {"s2_4"}}, {w->hCenterAct, {"s2_4"}}, {w->rightAct, {"s2_4"}}};
    case AlignOther:
        return {{w->vCenterAct, {}}, {w->upAct, {}},     {w->downAct, {}},
                {w->heightAct, {}},  {w->widthAct, {}}, {w->allAct, {}}};
    case Distribute:
        return {{w->horzAct, {}}, {w->vertAct, {}}};
    }
    // Reached only for a value outside the enum; it gives the function a return on every path.
    return {};
}

} // namespace

void TestActionState::cleanup()
{
    // m_window is null when a test made no window or the window is already gone.
    if (m_window) {
        for (QMdiSubWindow *sub : m_window->mdiArea->subWindowList()) {
            // qobject_cast yields null for a sub-window that does not hold a DrawView, so such
            // windows are skipped.
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        delete m_window;
    }
}

MainWindow *TestActionState::makeWindow(const QStringList &denied)
{
    m_window = new MainWindow(nullptr, nullptr);
    m_window->applyPermissions(denied, {}, {}, {}, false);
    return m_window;
}

// Each row gives a selection code string and the expected state of each group. For example, "rrp"
// has clip on, stack off because of the print block, align on for two or more items, distribute on
// for three selected, and group off.
void TestActionState::selectionRules_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("clip");
    QTest::addColumn<bool>("stack");
    QTest::addColumn<bool>("align");
    QTest::addColumn<bool>("distribute");
    QTest::addColumn<bool>("groupable");
    QTest::newRow("none") << "" << false << false << false << false << false;
    QTest::newRow("one item") << "r" << true << true << false << false << false;
    QTest::newRow("two items") << "rr" << true << true << true << false << true;
    QTest::newRow("three items") << "rrr" << true << true << true << true << true;
    QTest::newRow("a group") << "g" << true << true << false << false << false;
    QTest::newRow("a group and an item") << "gr" << true << true << true << false << true;
    QTest::newRow("a print block") << "p" << true << false << false << false << false;
    QTest::newRow("items and a print block") << "rrp" << true << false << true << true << false;
    QTest::newRow("a magnetic track") << "m" << true << false << false << false << false;
    QTest::newRow("an item and a magnetic track") << "rm" << true << false << true << false << false;
    QTest::newRow("two magnetic tracks") << "mm" << true << false << true << false << false;
    QTest::newRow("a locked item") << "l" << true << true << false << false << false;
}

// r rectangle, g group of two rectangles, p print block, m magnetic track,
// l locked rectangle. Group is on only where it groups, and Ctrl+G (which
// may come before the next refresh) makes a group exactly then.
void TestActionState::selectionRules()
{
    QFETCH(QString, selection);
    QFETCH(bool, clip);
    QFETCH(bool, stack);
    QFETCH(bool, align);
    QFETCH(bool, distribute);
    QFETCH(bool, groupable);

    // The new window opens with one document, so activeMdiChild is not null here.
    MainWindow *w = makeWindow();
    DrawScene *scene = w->activeMdiChild()->frontScene();
    // Something unselected is always there.
    scene->addItem(new TestItem(QRect(0, 0, 20, 20)));
    // Each code letter adds exactly one selected top-level item. For 'g', two rectangles are added
    // and createGroup replaces them with one group, so the count checked below equals the string
    // length.
    for (const QChar c : selection) {
        QGraphicsItem *item = nullptr;
        if (c == QLatin1Char('g')) {
            auto *a = new TestItem(QRect(0, 0, 20, 20));
            auto *b = new TestItem(QRect(0, 0, 30, 30));
            scene->addItem(a);
            scene->addItem(b);
            item = scene->createGroup({a, b}, true);
        } else {
            // 'p' and 'm' get their own item kinds; 'r' and 'l' share the plain kind, and 'l' only
            // adds the item lock.
            const int kind = c == QLatin1Char('p') ? 7 : (c == QLatin1Char('m') ? 6 : 1);
            auto *card = new TestItem(QRect(0, 0, 40, 40), QStringLiteral("Rectangle"), kind);
            card->setItemLock(c == QLatin1Char('l'));
            scene->addItem(card);
            item = card;
        }
        item->setSelected(true);
    }
    // Guards the setup, because the expected states are only meaningful for exactly this
    // selection.
    QCOMPARE(scene->selectedItems().size(), selection.size());

    // The refresh is called directly because the event loop never runs in this test.
    w->updateActions();
    const QList<QPair<Group, bool>> expected = {
        {Clip, clip}, {Stack, stack}, {AlignRibbon, align}, {AlignOther, align}, {Distribute, distribute}};
    // Every action in every group, and each ribbon button listed for it, must equal the row's
    // value. The failure message names the action and, for buttons, the section.
    for (const auto &group : expected) {
        for (const auto &entry : actionsOf(w, group.first)) {
            QAction *action = entry.first;
            QVERIFY2(action->isEnabled() == group.second, qPrintable(action->objectName()));
            for (const QString &section : entry.second) {
                QWidget *button = buttonOf(w, qPrintable(section), action);
                QVERIFY2(button && button->isEnabled() == group.second,
                         qPrintable(action->objectName() + QLatin1Char(' ') + section));
            }
        }
    }
    // A shown side always holds items of its own, so select all stays on.
    QVERIFY(w->selectAllAct->isEnabled());
    // These actions do not depend on the selection and stay on for every row.
    for (QAction *action : {w->SaveAct, w->textAct, w->zoomInAct, w->printAct})
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));

    QCOMPARE(w->groupAct->isEnabled(), groupable);
    // scene->items() lists nested items too, so a group inside another group is counted as well.
    const auto groups = [scene] {
        int n = 0;
        for (QGraphicsItem *item : scene->items())
            n += item->type() == GraphicsItemGroup::Type ? 1 : 0;
        return n;
    };
    const int groupsBefore = groups();
    const int steps = scene->undoStack()->count();
    // The history is cleared so that the only prompts counted are those raised by this one
    // trigger.
    UiPrompt::clearHistory();
    // Called directly, without a refresh first, so grouping must decide for itself whether the
    // selection can be grouped.
    w->on_group_triggered();
    QCOMPARE(groups(), groupsBefore + (groupable ? 1 : 0));
    QCOMPARE(scene->undoStack()->count(), steps + (groupable ? 1 : 0));
    // Refused with a selection, it says why.
    QCOMPARE(UiPrompt::history().size(), !groupable && !selection.isEmpty() ? 1 : 0);
}

void TestActionState::withoutADocument()
{
    MainWindow *w = makeWindow();
    w->closeAllSubWindows();
    // Closed sub-windows may only be scheduled for deletion. Delivering the DeferredDelete events
    // destroys them before the test checks that no document is active.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w->activeMdiChild());
    w->updateActions();

    // Drawing tools, zoom, undo and redo, select all, and samples from every selection group must
    // all be off when there is no document.
    const QList<QAction *> off = {w->SaveAct, w->selectAct, w->lineAct, w->rectAct, w->textAct, w->pntblockAct,
                                  w->rotateAct, w->zoomInAct, w->zoomOutAct, w->printAct, w->undoAct,
                                  w->redoAct, w->selectAllAct, w->fitToCardAct, w->copyAct, w->cutAct,
                                  w->deleteAct, w->duplicateAct, w->bringToFrontAct, w->leftAct, w->upAct,
                                  w->horzAct};
    for (QAction *action : off)
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    // Save and Print each have buttons in two sections, and each of those buttons must also be
    // off.
    for (const char *section : {"s0_f", "s1"})
        QVERIFY(!buttonOf(w, section, w->SaveAct)->isEnabled());
    for (const char *section : {"s6", "s0_p"})
        QVERIFY(!buttonOf(w, section, w->printAct)->isEnabled());
    QVERIFY(!buttonOf(w, "s4", w->textAct)->isEnabled());
    QVERIFY(!buttonOf(w, "s3", w->zoomInAct)->isEnabled());
    // Actions outside the refresh keep their state.
    QVERIFY(w->NewAct->isEnabled());
}

void TestActionState::undoAndRedoFollowTheActiveStack()
{
    MainWindow *w = makeWindow();
    // newFile opens a second document that becomes the active one; the Edit is pushed only onto
    // its stack.
    w->newFile();
    DrawView *second = w->activeMdiChild();
    second->undoStack()->push(new Edit);
    w->updateActions();
    for (const char *section : {"s2_1", "s0_e"}) {
        QVERIFY(buttonOf(w, section, w->undoAct)->isEnabled());
        QVERIFY(!buttonOf(w, section, w->redoAct)->isEnabled());
    }
    // After one undo, the undo and redo states swap in both sections.
    w->undo();
    w->updateActions();
    for (const char *section : {"s2_1", "s0_e"}) {
        QVERIFY(!buttonOf(w, section, w->undoAct)->isEnabled());
        QVERIFY(buttonOf(w, section, w->redoAct)->isEnabled());
    }

    // The other document has no history.
    w->mdiArea->setActiveSubWindow(w->mdiArea->subWindowList().at(0));
    // With the first document active again, whose stack is empty, both actions go off. This shows
    // that they follow the active stack, not any stack with history.
    w->updateActions();
    QVERIFY(!w->undoAct->isEnabled());
    QVERIFY(!w->redoAct->isEnabled());
    QVERIFY(!buttonOf(w, "s2_1", w->redoAct)->isEnabled());
}

void TestActionState::deniedActionsStayOff()
{
    // With three items selected, all clip, align and distribute actions would be on. Cut, hCenter
    // and vert being on shows that the refresh ran, while the three denied actions stay off.
    MainWindow *w = makeWindow({QStringLiteral("copyAct"), QStringLiteral("leftAct"), QStringLiteral("horzAct")});
    DrawScene *scene = w->activeMdiChild()->frontScene();
    for (int i = 0; i < 3; ++i) {
        auto *item = new TestItem(QRect(0, 0, 40, 40));
        scene->addItem(item);
        item->setSelected(true);
    }
    w->updateActions();
    QVERIFY(w->cutAct->isEnabled());
    QVERIFY(w->hCenterAct->isEnabled());
    QVERIFY(w->vertAct->isEnabled());
    for (QAction *action : {w->copyAct, w->leftAct, w->horzAct})
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    // A denied action's ribbon button must be off as well as the action itself.
    QVERIFY(!buttonOf(w, "s2_2", w->copyAct)->isEnabled());
    QVERIFY(!buttonOf(w, "s2_4", w->leftAct)->isEnabled());
}

void TestActionState::deniedUndoStaysOffWhenTheHistoryGrows()
{
    MainWindow *w = makeWindow({QStringLiteral("undoAct")});
    DrawView *view = w->activeMdiChild();
    view->undoStack()->push(new Edit);
    // Pushing onto the stack, before any refresh, must not turn the denied undo on.
    QVERIFY(!w->undoAct->isEnabled());
    w->updateActions();
    QVERIFY(!w->undoAct->isEnabled());
    // Ctrl+Z must not undo either: the stack index stays at 1, after the one pushed command.
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(view->undoStack()->index(), 1);
    // Redo is not denied and follows the history.
    view->undoStack()->undo();
    // No updateActions call comes between the undo and this check, so redo follows the stack
    // itself.
    QVERIFY(w->redoAct->isEnabled());
}

DrawView *TestActionState::showWindow()
{
    MainWindow *w = makeWindow();
    w->resize(1200, 900);
    w->show();
    QApplication::setActiveWindow(w);
    // Only a warning on failure, so the tests still run where the window cannot become active.
    if (!QTest::qWaitForWindowActive(w))
        qWarning("main window not active");
    DrawView *view = w->activeMdiChild();
    view->setFocus();
    return view;
}

// Each row gives the key, the number of items left, the undo steps added and the number of items
// the clipboard holds. For example, Delete removes both items in one step and leaves the earlier
// one-item payload on the clipboard.
void TestActionState::keysRightAfterSelectAll_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("itemsAfter");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("copied");
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << int(Qt::ControlModifier) << 4 << 1 << 2;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << 2 << 0 << 2;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier) << 0 << 1 << 2;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << 0 << 1 << 1;
}

// Two items, Ctrl+A and at once the key, with no pass of the event loop
// between: the key acts on both. The clipboard held one other item before;
// Copy, Cut and Duplicate replace it with the two.
void TestActionState::keysRightAfterSelectAll()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, itemsAfter);
    QFETCH(int, steps);
    QFETCH(int, copied);
    DrawView *view = showWindow();
    DrawScene *scene = view->frontScene();
    // One item is put on the clipboard and then deleted, so the clipboard starts with a one-item
    // payload that Copy, Cut and Duplicate must replace.
    auto *earlier = new TestItem(QRect(0, 0, 10, 10));
    scene->addItem(earlier);
    earlier->setSelected(true);
    QApplication::clipboard()->setMimeData(scene->selectionPayload());
    delete earlier;
    for (int i = 0; i < 2; ++i) {
        auto *item = new TestItem(QRect(0, 0, 40, 30));
        scene->addItem(item);
        // The two items are placed apart, at x 100 and 180.
        item->setItemPos(QPointF(100 + 80 * i, 100));
    }
    // The refresh runs with nothing selected, so Duplicate is off when Ctrl+A arrives. The key
    // must act even though the last refresh left it disabled.
    QCoreApplication::processEvents();
    m_window->updateActions();
    QVERIFY(!m_window->duplicateAct->isEnabled());
    const int before = scene->undoStack()->count();

    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(scene->selectedItems().size(), 2);
    // The key goes to whatever widget has focus after Ctrl+A, with no processEvents in between, so
    // no refresh has run since the selection changed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(scene->layerItems().size(), itemsAfter);
    QCOMPARE(scene->undoStack()->count(), before + steps);
    // The clipboard must still hold the program's own ShapeMimeData object, or the cast yields
    // null.
    const auto *payload = qobject_cast<const ShapeMimeData *>(QApplication::clipboard()->mimeData());
    QVERIFY(payload);
    QCOMPARE(payload->items().size(), copied);
}

// However many items a selection takes in, the actions are judged once for
// it when the event loop runs (and as each key or click comes): Ctrl+A over 200
// items, and a rubber band over them in five moves.
void TestActionState::aSelectionOfManyItemsIsJudgedOnce()
{
    DrawView *view = showWindow();
    DrawScene *scene = view->frontScene();
    const QRectF card = scene->sceneRect();
    // 200 items of 8 by 8 in a grid of 20 columns by 10 rows. They span 20% to 77% of the card's
    // width (0.2 + 0.03 × 19) and 20% to 47% of its height (0.2 + 0.03 × 9), all inside the rubber
    // band drawn below.
    for (int i = 0; i < 200; ++i) {
        auto *item = new TestItem(QRect(0, 0, 8, 8));
        scene->addItem(item);
        item->setItemPos(QPointF(card.left() + card.width() * (0.2 + 0.03 * (i % 20)),
                                 card.top() + card.height() * (0.2 + 0.03 * (i / 20))));
    }
    // Pending events from adding the items are handled first, so their judgements are not counted
    // against Ctrl+A.
    QCoreApplication::processEvents();
    int judged = m_window->actionJudgements();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(scene->selectedItems().size(), 200);
    QVERIFY(m_window->copyAct->isEnabled());
    const int forSelectAll = m_window->actionJudgements() - judged;
    // Once as Ctrl is pressed, once as A is, once when the shortcut would
    // take A, once for the 200 items selected.
    QVERIFY2(forSelectAll <= 4, qPrintable(QString::number(forSelectAll)));

    const QPointF from(card.left() + card.width() * 0.05, card.top() + card.height() * 0.05);
    const QPointF to(card.left() + card.width() * 0.95, card.top() + card.height() * 0.95);
    // Pressing at the 5% corner, on empty card, clears the selection before the band is drawn.
    WindowInput::mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(scene->selectedItems().size(), 0);
    judged = m_window->actionJudgements();
    // Each of the five moves covers one fifth of the way from from to to, and the last one reaches
    // to.
    for (int i = 1; i <= 5; ++i) {
        WindowInput::mouse(view, QEvent::MouseMove, from + (to - from) * i / 5, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    WindowInput::mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    QCOMPARE(scene->selectedItems().size(), 200);
    QVERIFY(m_window->alignToolBar->isEnabled());
    QVERIFY(m_window->horzAct->isEnabled());
    const int forRubberBand = m_window->actionJudgements() - judged;
    // One for each move, one for the press and the release each, one once
    // the release is handled.
    QVERIFY2(forRubberBand <= 5 + 3, qPrintable(QString::number(forRubberBand)));
    qInfo("Judgements: Ctrl+A over 200 items %d, a rubber band over them in 5 moves %d", forSelectAll, forRubberBand);
}

void TestActionState::recordMovesNeedARecordToMoveTo_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("forward");
    // Rows give the record count, the current row and whether the back pair (First, Previous) and
    // the forward pair (Next, Last) must be on.
    QTest::newRow("no records") << 0 << 0 << false << false;
    QTest::newRow("one record") << 1 << 0 << false << false;
    QTest::newRow("first of three") << 3 << 0 << false << true;
    QTest::newRow("second of three") << 3 << 1 << true << true;
    QTest::newRow("last of three") << 3 << 2 << true << false;
}

// First and Previous need a record before the current one, Next and Last one
// after it; each enabled one moves the current record.
void TestActionState::recordMovesNeedARecordToMoveTo()
{
    QFETCH(int, rows);
    QFETCH(int, row);
    QFETCH(bool, back);
    QFETCH(bool, forward);
    MainWindow *w = makeWindow();
    DrawView *view = w->activeMdiChild();
    // Each data row gets its own folder, named from its row count and position.
    const QString folder = TestHarness::makeFolder(QStringLiteral("rows%1at%2").arg(rows).arg(row));
    QByteArray text = "id,Name\n";
    // Writes one line per record after the header; for three rows these are 0,N0 then 1,N1 then
    // 2,N2.
    for (int i = 0; i < rows; ++i)
        text += QByteArray::number(i) + ",N" + QByteArray::number(i) + "\n";
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/t.csv"), text));
    DBControl &binding = view->m_dbControl;
    binding.m_tableName = QStringLiteral("t.csv");
    binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
    // The connect string points the text-file driver at the folder, and reconnecting must succeed
    // before the document is bound.
    QVERIFY(binding.reconnect(DbTextFile));
    view->undoStack()->push(new DbConnectCommand(view, true));
    // The record mapper must exist once the connect command has been pushed; the move actions are
    // judged against it.
    QVERIFY(w->recordMapper);
    // The current index is set only when there are records to point at.
    if (rows > 0)
        w->recordMapper->setCurrentIndex(row);
    // Only the event loop runs here, with no updateActions call, so the record-move actions must
    // update without the periodic refresh.
    QCoreApplication::processEvents();
    for (QAction *action : {w->dbFirstAct, w->dbPrevAct})
        QVERIFY2(action->isEnabled() == back, qPrintable(action->objectName()));
    for (QAction *action : {w->dbNextAct, w->dbLastAct})
        QVERIFY2(action->isEnabled() == forward, qPrintable(action->objectName()));
    // The enabled actions are collected first, because each trigger moves the current record and
    // would change which actions are on.
    QList<QAction *> enabled;
    for (QAction *action : {w->dbFirstAct, w->dbPrevAct, w->dbNextAct, w->dbLastAct}) {
        if (action->isEnabled())
            enabled << action;
    }
    for (QAction *action : qAsConst(enabled)) {
        // Each trigger starts from the row under test. For "second of three", First moves row 1 to
        // 0 and Last moves it to 2; either way the row must change.
        w->recordMapper->setCurrentIndex(row);
        action->trigger();
        QVERIFY2(view->m_dbControl.m_model->m_currentRow != row, qPrintable(action->objectName()));
    }
}

TOMBRA_TEST_MAIN(TestActionState)
#include "tst_actionstate.moc"
