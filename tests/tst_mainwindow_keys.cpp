#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/QRibbon.h"
#include "app/QRibbonButton.h"
#include "app/QRibbonSection.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsItemGroup.h"
#include "items/ItemOps.h"
#include "items/ShapeMimeData.h"
#include "tst_itemfixture.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

// The keyboard as a user meets it: keys typed into the document view reach
// the main window's commands, whichever ribbon page is shown.
class TestMainWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlKeysThroughTheView_data();
    void ctrlKeysThroughTheView();
    void arrowKeyNudgeIsOneUndoStep();
    void arrowHeldUnderAnotherKey_data();
    void arrowHeldUnderAnotherKey();
    void groupKeysThroughTheView();
    void aKeyFindsTheActionsAsTheSelectionLeftThem();
    void drawingToolBarChecksItsRibbonButton();

private:
    MainWindow *makeWindow();
    DrawView *focusedView();

    QPointer<MainWindow> m_window;
    TestItem *m_item = nullptr;
};

namespace {

TestItem *addItem(DrawScene *scene, const QRect &rect)
{
    auto *item = new TestItem(QRect(QPoint(0, 0), rect.size()));
    scene->addItem(item);
    item->setItemPos(QRectF(rect).center());
    item->normalizeGeometry();
    return item;
}

int cardItemCount(DrawScene *scene)
{
    int n = 0;
    for (QGraphicsItem *item : scene->items()) {
        if (item->type() == GraphicsItem::Type && !item->parentItem())
            ++n;
    }
    return n;
}

QList<DrawView *> views(MainWindow *w)
{
    QList<DrawView *> list;
    for (QMdiSubWindow *sub : w->mdiArea->subWindowList())
        list << qobject_cast<DrawView *>(sub->widget());
    return list;
}

} // namespace

void TestMainWindowKeys::init()
{
    UiPrompt::clearHistory();
}

void TestMainWindowKeys::cleanup()
{
    delete m_window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MainWindow *TestMainWindowKeys::makeWindow()
{
    m_window = new MainWindow(nullptr, nullptr);
    m_window->applyPermissions({}, {}, {}, {}, false);
    m_window->resize(1024, 768);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    if (!QTest::qWaitForWindowActive(m_window))
        qWarning("main window not active");
    DrawScene *scene = m_window->activeMdiChild()->frontScene();
    m_item = addItem(scene, QRect(200, 150, 80, 40));
    return m_window;
}

DrawView *TestMainWindowKeys::focusedView()
{
    DrawView *view = m_window->activeMdiChild();
    view->setFocus();
    return view;
}

void TestMainWindowKeys::ctrlKeysThroughTheView_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Ctrl+N new document") << QKeySequence(Qt::CTRL | Qt::Key_N) << "new";
    QTest::newRow("Ctrl+O open asks for a file") << QKeySequence(Qt::CTRL | Qt::Key_O) << "open";
    QTest::newRow("Ctrl+S save asks for a name") << QKeySequence(Qt::CTRL | Qt::Key_S) << "save";
    QTest::newRow("Ctrl+A selects all") << QKeySequence(Qt::CTRL | Qt::Key_A) << "selectAll";
    QTest::newRow("Ctrl+C copies") << QKeySequence(Qt::CTRL | Qt::Key_C) << "copy";
    QTest::newRow("Ctrl+X cuts") << QKeySequence(Qt::CTRL | Qt::Key_X) << "cut";
    QTest::newRow("Ctrl+V pastes") << QKeySequence(Qt::CTRL | Qt::Key_V) << "paste";
    QTest::newRow("Ctrl+D duplicates") << QKeySequence(Qt::CTRL | Qt::Key_D) << "duplicate";
    QTest::newRow("Delete deletes") << QKeySequence(Qt::Key_Delete) << "delete";
    QTest::newRow("Ctrl+Z undoes") << QKeySequence(Qt::CTRL | Qt::Key_Z) << "undo";
    QTest::newRow("Ctrl+Shift+Z redoes") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) << "redo";
    QTest::newRow("Ctrl++ zooms in") << QKeySequence(Qt::CTRL | Qt::Key_Plus) << "zoomIn";
    QTest::newRow("Ctrl+- zooms out") << QKeySequence(Qt::CTRL | Qt::Key_Minus) << "zoomOut";
    QTest::newRow("Ctrl+Tab next document") << QKeySequence(Qt::CTRL | Qt::Key_Tab) << "nextWindow";
    QTest::newRow("Ctrl+Q quits") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "quit";
}

// Each key is typed into the focused document view while the ribbon shows
// the Help page, where none of the commands has its button.
void TestMainWindowKeys::ctrlKeysThroughTheView()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, effect);
    MainWindow *w = makeWindow();
    if (effect == QLatin1String("nextWindow"))
        w->NewAct->trigger();
    auto *ribbon = w->findChild<QRibbon *>();
    QVERIFY(ribbon);
    ribbon->setCurrentIndex(ribbon->count() - 1);
    DrawView *view = focusedView();
    DrawScene *scene = view->frontScene();
    QUndoStack *stack = view->undoStack();
    const int documents = views(w).size();
    const double zoom = view->zoomFactor();

    QMdiSubWindow *const shown = w->mdiArea->activeSubWindow();

    if (effect == QLatin1String("copy") || effect == QLatin1String("cut")
        || effect == QLatin1String("duplicate") || effect == QLatin1String("delete"))
        m_item->setSelected(true);
    if (effect == QLatin1String("undo") || effect == QLatin1String("redo")) {
        m_item->setSelected(true);
        w->updateActions();
        w->deleteAct->trigger();
        QCOMPARE(cardItemCount(scene), 0);
        if (effect == QLatin1String("redo")) {
            stack->undo();
            QCOMPARE(cardItemCount(scene), 1);
        }
    }
    if (effect == QLatin1String("copy"))
        QApplication::clipboard()->clear();
    if (effect == QLatin1String("paste")) {
        m_item->setSelected(true);
        w->updateActions();
        w->copyAct->trigger();
        QCoreApplication::processEvents();
    }
    w->updateActions();
    view->setFocus();

    QTest::keySequence(view, key);
    QCoreApplication::processEvents();

    if (effect == QLatin1String("new")) {
        QCOMPARE(views(w).size(), documents + 1);
    } else if (effect == QLatin1String("open")) {
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Dialog);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Open file"));
    } else if (effect == QLatin1String("save")) {
        QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::SaveFile);
    } else if (effect == QLatin1String("selectAll")) {
        QVERIFY(m_item->isSelected());
    } else if (effect == QLatin1String("copy")) {
        const auto *data = qobject_cast<const ShapeMimeData *>(QApplication::clipboard()->mimeData());
        QVERIFY(data);
        QCOMPARE(data->items().size(), 1);
        QCOMPARE(cardItemCount(scene), 1);
    } else if (effect == QLatin1String("cut") || effect == QLatin1String("delete")
               || effect == QLatin1String("redo")) {
        QCOMPARE(cardItemCount(scene), 0);
    } else if (effect == QLatin1String("paste")) {
        QCOMPARE(cardItemCount(scene), 2);
    } else if (effect == QLatin1String("duplicate")) {
        QCOMPARE(cardItemCount(scene), 2);
    } else if (effect == QLatin1String("undo")) {
        QCOMPARE(cardItemCount(scene), 1);
    } else if (effect == QLatin1String("zoomIn")) {
        QVERIFY(view->zoomFactor() > zoom);
    } else if (effect == QLatin1String("zoomOut")) {
        QVERIFY(view->zoomFactor() < zoom);
    } else if (effect == QLatin1String("nextWindow")) {
        QVERIFY(w->mdiArea->activeSubWindow() && w->mdiArea->activeSubWindow() != shown);
    } else if (effect == QLatin1String("quit")) {
        QVERIFY(!w->isVisible());
    }
}

// An arrow key typed into the view moves the selection by one step, and the
// move is one step on the document's undo stack, the one the window's undo
// action works on.
void TestMainWindowKeys::arrowKeyNudgeIsOneUndoStep()
{
    MainWindow *w = makeWindow();
    DrawView *view = focusedView();
    m_item->setSelected(true);
    const QPointF before = m_item->pos();
    const int steps = view->undoStack()->count();
    QTest::keyClick(view, Qt::Key_Right);
    QVERIFY(m_item->pos().x() > before.x());
    QCOMPARE(m_item->pos().y(), before.y());
    QCOMPARE(view->undoStack()->count(), steps + 1);
    QVERIFY(w->undoAct->isEnabled());
    w->undoAct->trigger();
    QCOMPARE(m_item->pos(), before);
}

// An arrow held down while another key is pressed over it (a modifier, a
// letter, Delete, Tab, Ctrl+S, a second arrow), both let go after: the move
// the arrow made is one step of its own, recorded before the other key acts,
// with the document marked changed; the next nudge records its own move
// only, and undo gives the document back to the byte. So before it a
// history with a step to redo (the nudge is recorded, not lost) and a drag.
void TestMainWindowKeys::arrowHeldUnderAnotherKey_data()
{
    QTest::addColumn<QString>("over");
    QTest::addColumn<QString>("before");
    for (const char *over : {"X", "Shift", "Ctrl", "Alt", "Meta", "Delete", "Tab", "Ctrl+S", "Down"}) {
        for (const char *before : {"nothing", "a step to redo", "a drag"})
            QTest::addRow("%s over Right, after %s", over, before) << QString::fromLatin1(over)
                                                                    << QString::fromLatin1(before);
    }
}

void TestMainWindowKeys::arrowHeldUnderAnotherKey()
{
    QFETCH(QString, over);
    QFETCH(QString, before);
    AppUnit::setUnit(AppUnit::MM);
    MainWindow *w = makeWindow();
    DrawView *view = focusedView();
    DrawScene *scene = view->frontScene();
    QUndoStack *stack = view->undoStack();
    TestItem *a = m_item;
    TestItem *b = addItem(scene, QRect(500, 300, 60, 30));
    {
        // Stored places with more digits than pixels give back.
        const AppUnit::StoredLengths stored;
        a->setLeftTop(QPointF(150.333, 120.667));
        b->setLeftTop(QPointF(420.999, 253.999));
    }
    auto selectOnly = [&](QGraphicsItem *item) {
        scene->clearSelection();
        item->setSelected(true);
        w->updateProperties();
        w->updateActions();
    };
    // Keys reach the widget that has the focus (after Tab, another one).
    auto arrow = [&](QEvent::Type type, int key, bool repeated) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeated);
        QWidget *focus = QApplication::focusWidget();
        QApplication::sendEvent(focus ? focus : view, &event);
    };
    if (before == QLatin1String("a step to redo")) {
        selectOnly(b);
        QTest::keyClick(view, Qt::Key_Down);
        w->undo();
        QVERIFY(stack->canRedo());
    } else if (before == QLatin1String("a drag")) {
        selectOnly(a);
        const QPoint from = view->mapFromScene(a->sceneBoundingRect().center());
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, from + QPoint(17, 9), view->viewport()->mapToGlobal(from + QPoint(17, 9)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(17, 9));
        QCOMPARE(stack->count(), 1);
    }
    const int base = stack->index();
    const QByteArray start = view->documentXml();
    selectOnly(a);
    view->setFocus();
    QCOMPARE(QApplication::focusWidget(), view);

    // Right held (a press and its repeats), the other key pressed over it,
    // then both let go.
    arrow(QEvent::KeyPress, Qt::Key_Right, false);
    arrow(QEvent::KeyPress, Qt::Key_Right, true);
    arrow(QEvent::KeyPress, Qt::Key_Right, true);
    const double step = AppUnit::stepInPixels(scene->dpiX());
    QPointF moved(step + step + step, 0);
    if (over == QLatin1String("Down")) {
        arrow(QEvent::KeyPress, Qt::Key_Down, false);
        arrow(QEvent::KeyRelease, Qt::Key_Down, false);
        moved += QPointF(0, step);
    } else if (over == QLatin1String("Ctrl+S")) {
        QTest::keyPress(view, Qt::Key_Control);
        QTest::keyPress(view, Qt::Key_S, Qt::ControlModifier);
        QTest::keyRelease(view, Qt::Key_S, Qt::ControlModifier);
        QTest::keyRelease(view, Qt::Key_Control, Qt::ControlModifier);
    } else {
        const int key = over == QLatin1String("X")        ? Qt::Key_X
                        : over == QLatin1String("Shift")  ? Qt::Key_Shift
                        : over == QLatin1String("Ctrl")   ? Qt::Key_Control
                        : over == QLatin1String("Alt")    ? Qt::Key_Alt
                        : over == QLatin1String("Meta")   ? Qt::Key_Meta
                        : over == QLatin1String("Delete") ? Qt::Key_Delete
                                                          : Qt::Key_Tab;
        QTest::keyPress(view, Qt::Key(key));
        QTest::keyRelease(view, Qt::Key(key));
    }
    arrow(QEvent::KeyRelease, Qt::Key_Right, false);
    // A nudge left open over steps to redo, or recorded: a change either way.
    QVERIFY(view->isModified());
    // The next selection ends what is left open.
    selectOnly(b);
    QVERIFY(!view->nudgeOpen());
    const QString move = QStringLiteral("Move %1,%2").arg(moved.x()).arg(moved.y());
    QVERIFY2(stack->index() > base && stack->text(base) == move,
             qPrintable(QStringLiteral("the steps after the start: %1 (%2), not %3")
                            .arg(stack->index() - base)
                            .arg(stack->index() > base ? stack->text(base) : QString(), move)));
    QCOMPARE(stack->index(), base + (over == QLatin1String("Delete") ? 2 : 1));
    QCOMPARE(stack->count(), stack->index());

    // B tapped once: its own step, of its own move.
    const QByteArray beforeB = view->documentXml();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(stack->text(stack->index() - 1), QStringLiteral("Move %1,0").arg(-step));
    w->undo();
    QCOMPARE(view->documentXml(), beforeB);
    while (stack->index() > base)
        w->undo();
    QCOMPARE(view->documentXml(), start);
}

// Ctrl+G groups two or more selected items and Ctrl+Shift+G takes a selected
// group apart, each as one undo step; the action-state refresh switches the
// two keys on only when they have something to work on.
void TestMainWindowKeys::groupKeysThroughTheView()
{
    MainWindow *w = makeWindow();
    DrawView *view = focusedView();
    DrawScene *scene = view->frontScene();
    QUndoStack *stack = view->undoStack();
    TestItem *second = addItem(scene, QRect(400, 250, 60, 30));
    const QKeySequence groupKey(Qt::CTRL | Qt::Key_G);
    const QKeySequence ungroupKey(Qt::CTRL | Qt::SHIFT | Qt::Key_G);
    auto topLevelGroups = [scene] {
        int n = 0;
        for (QGraphicsItem *item : scene->items())
            n += !item->parentItem() && ItemOps::groupItem(item) ? 1 : 0;
        return n;
    };

    // One item: nothing to group, nothing to ungroup.
    m_item->setSelected(true);
    w->updateActions();
    QVERIFY(!w->groupAct->isEnabled() && !w->unGroupAct->isEnabled());
    QTest::keySequence(view, groupKey);
    QCOMPARE(topLevelGroups(), 0);
    QCOMPARE(stack->count(), 0);

    second->setSelected(true);
    w->updateActions();
    QVERIFY(w->groupAct->isEnabled() && !w->unGroupAct->isEnabled());
    QTest::keySequence(view, groupKey);
    QCOMPARE(topLevelGroups(), 1);
    QCOMPARE(stack->count(), 1);
    QVERIFY(m_item->parentItem() && m_item->parentItem() == second->parentItem());

    // The new group is the selection: only ungrouping is possible now.
    QGraphicsItem *group = m_item->parentItem();
    scene->clearSelection();
    group->setSelected(true);
    w->updateActions();
    QVERIFY(!w->groupAct->isEnabled() && w->unGroupAct->isEnabled());
    QTest::keySequence(view, ungroupKey);
    QCOMPARE(topLevelGroups(), 0);
    QCOMPARE(stack->count(), 2);
    QVERIFY(!m_item->parentItem() && !second->parentItem());

    // Undo brings the group back, then the loose items.
    w->updateActions();
    QTest::keySequence(view, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(topLevelGroups(), 1);
    QVERIFY(m_item->parentItem() && m_item->parentItem() == second->parentItem());
    w->updateActions();
    QTest::keySequence(view, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(topLevelGroups(), 0);
    QVERIFY(!m_item->parentItem() && !second->parentItem());
    QCOMPARE(cardItemCount(scene), 2);
}

// The action states follow changes that send no signal to the window: the
// timer brings them up to date.
// A selection that tells the window nothing (its signals blocked) still
// meets Copy as it leaves it: the actions are judged before the key acts.
void TestMainWindowKeys::aKeyFindsTheActionsAsTheSelectionLeftThem()
{
    MainWindow *w = makeWindow();
    DrawScene *scene = w->activeMdiChild()->frontScene();
    w->updateActions();
    QVERIFY(!w->copyAct->isEnabled());
    QApplication::clipboard()->clear();
    {
        const QSignalBlocker quiet(scene);
        m_item->setSelected(true);
    }
    QVERIFY(!w->copyAct->isEnabled());
    QTest::keyClick(focusedView(), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(w->copyAct->isEnabled());
    const auto *data = qobject_cast<const ShapeMimeData *>(QApplication::clipboard()->mimeData());
    QVERIFY(data);
    QCOMPARE(data->items().size(), 1);
}

// Choosing a tool on the drawing tool bar checks the same tool's button on
// the ribbon.
void TestMainWindowKeys::drawingToolBarChecksItsRibbonButton()
{
    MainWindow *w = makeWindow();
    auto *section = w->findChild<QRibbonSection *>(QStringLiteral("s4"));
    QVERIFY(section);
    auto *ribbonRect = section->findChild<QRibbonButton *>(QStringLiteral("rectAct"));
    QVERIFY(ribbonRect);
    QVERIFY(!ribbonRect->isChecked());
    auto *toolButton = qobject_cast<QToolButton *>(w->drawingToolBar->widgetForAction(w->rectAct));
    QVERIFY(toolButton);
    QTest::mouseClick(toolButton, Qt::LeftButton);
    QVERIFY(w->rectAct->isChecked());
    QVERIFY(ribbonRect->isChecked());
}

TOMBRA_TEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindow_keys.moc"
