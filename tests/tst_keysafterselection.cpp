/*
 * Drives the main window case by case, each case from its own seeded generator. runCase builds a
 * document with document(), optionally puts the last item on the clipboard and a step on the undo
 * stack, then makes one gesture with select(). Around each of one or two commands it snapshots Met
 * and Outcome, calls give(), and checks the difference against allows(). The window is made once
 * by window() and reused until cleanup closes it. init installs a prompt handler that answers
 * messages with their default button, so UiPrompt's history counts what a command told.
 */
#include "support/TestHarness.h"
#include "support/TestParts.h"
#include "support/WindowInput.h"

#include "tst_itemfixture.h"

#include "app/MainWindow.h"
#include "app/QRibbon.h"
#include "app/QRibbonSection.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "items/GraphicsItemGroup.h"
#include "items/ItemOps.h"
#include "items/ShapeMimeData.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QToolBar>
#include <QUndoStack>

// A command given at once after a selection acts on that selection: the
// generated check draws documents of rectangles, texts, locked items, print
// blocks and groups, selects with Ctrl+A, a click, clicks with Ctrl, a
// rubber band or a click beside the items, and at once, with no pass of the
// event loop between, gives one or two commands where the window receives
// them (keys to the focused widget, the align tool bar's and the ribbon's
// buttons). Each command is compared with a model read from the selection
// it met: a command the selection allows acts (a step, the clipboard) or
// says why not, Copy puts exactly that selection on the clipboard, and a
// command it does not allow does nothing and says nothing.
namespace {

// RibbonDelete must stay last: runCase draws Command(random.bounded(RibbonDelete + 1)). Reordering
// the values changes which command each seed gives.
enum class Command {
    Duplicate, Copy, Cut, Delete, Paste, Group, Ungroup, Undo, AlignLeft, AlignTop, AlignWidth, Distribute,
    RibbonCopy, RibbonDelete
};

// The returned names only label commands in the failure log.
const char *commandName(Command c)
{
    switch (c) {
    case Command::Duplicate: return "Ctrl+D";
    case Command::Copy: return "Ctrl+C";
    case Command::Cut: return "Ctrl+X";
    case Command::Delete: return "Delete";
    case Command::Paste: return "Ctrl+V";
    case Command::Group: return "Ctrl+G";
    case Command::Ungroup: return "Ctrl+Shift+G";
    case Command::Undo: return "Ctrl+Z";
    case Command::AlignLeft: return "Align Left button";
    case Command::AlignTop: return "Align Top button";
    case Command::AlignWidth: return "Align Width button";
    case Command::Distribute: return "Horizontal Even button";
    case Command::RibbonCopy: return "ribbon Copy";
    case Command::RibbonDelete: return "ribbon Delete";
    }
    return "?";
}

// The selection a command meets, as the document holds it.
struct Met
{
    // This holds only top-level items, so a group counts as one, matching how many items a copy
    // holds.
    QList<QGraphicsItem *> selected; // top-level, in stacking order
    // This is set when any selected item's card item has kind 6 or 7; the print block made by
    // document() is kind 7.
    bool fixedInOrder = false;
    // This is taken from selectionInOrder, a separate list from the one above, and checks only its
    // first entry.
    bool firstIsGroup = false;
    // This is true only when the clipboard's current data is a ShapeMimeData, the kind Paste can
    // use.
    bool clipboardItems = false;
    bool canUndo = false;
};

Met metIn(DrawScene *scene)
{
    // This is read before every command, so a second command is modelled on the selection the
    // first left.
    Met met;
    met.selected = scene->orderedSelectedItems(Qt::AscendingOrder);
    for (QGraphicsItem *item : qAsConst(met.selected)) {
        // Items for which cardItem gives nothing leave fixedInOrder unchanged.
        if (const GraphicsItem *card = ItemOps::cardItem(item))
            met.fixedInOrder = met.fixedInOrder || card->itemKind() == 6 || card->itemKind() == 7;
    }
    const QList<QGraphicsItem *> inOrder = scene->selectionInOrder();
    met.firstIsGroup = !inOrder.isEmpty() && ItemOps::groupItem(inOrder.constFirst());
    met.clipboardItems = qobject_cast<const ShapeMimeData *>(QApplication::clipboard()->mimeData()) != nullptr;
    met.canUndo = scene->undoStack()->canUndo();
    return met;
}

// Whether the selection met allows the command (the rights allow all).
bool allows(Command c, const Met &m)
{
    // Every count rule below uses this top-level count.
    const int n = m.selected.size();
    switch (c) {
    case Command::Duplicate:
    case Command::Copy:
    case Command::Cut:
    case Command::Delete:
    case Command::RibbonCopy:
    case Command::RibbonDelete:
        return n >= 1;
    case Command::Paste:
        return m.clipboardItems;
    case Command::Group:
        // Grouping needs two items and is refused when any of them has kind 6 or 7.
        return n >= 2 && !m.fixedInOrder;
    case Command::Ungroup:
        return m.firstIsGroup;
    case Command::Undo:
        return m.canUndo;
    case Command::AlignLeft:
    case Command::AlignTop:
    case Command::AlignWidth:
        return n >= 2;
    case Command::Distribute:
        // Even distribution needs three items, while the other alignments need two.
        return n >= 3;
    }
    // This is reached only for a value outside the enum.
    return false;
}

// What a command left.
struct Outcome
{
    // The undo stack's index and count together show any step pushed or undone.
    int index = 0;
    int count = 0;
    // Only the pointer is kept; a command that sets new clipboard data gives a different pointer.
    const QMimeData *clipboard = nullptr;
    // This is the prompt history length, so an increase means the command told something.
    int told = 0;
};

Outcome outcomeOf(DrawScene *scene)
{
    return {scene->undoStack()->index(), scene->undoStack()->count(), QApplication::clipboard()->mimeData(),
            int(UiPrompt::history().size())};
}

// The operator's mouse on the view's viewport, with modifiers.
void mouse(DrawView *view, QEvent::Type type, const QPointF &scenePos, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The scene point is mapped into viewport coordinates, as a real mouse would deliver it.
    const QPoint at = view->mapFromScene(scenePos);
    // Press and release name the left button, while moves name none; `buttons` is the state after
    // the event, so a release passes NoButton.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons, modifiers);
    // sendEvent delivers synchronously, so no pass of the event loop happens between a selection
    // and the following command.
    QApplication::sendEvent(view->viewport(), &event);
}

void click(DrawView *view, const QPointF &at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    mouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
}

QWidget *keyTarget(MainWindow *w)
{
    // Keys go where a real key press would, to the focused widget, or to the window when nothing
    // has focus.
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus : w;
}

} // namespace

class TestKeysAfterSelection : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The select tool makes clicks and drags select rather than draw new shapes.
        DrawTool::currentShape = DrawTool::SelectShape;
        UiPrompt::clearHistory();
        // Message prompts get their default button, or Ok when none is set; other kinds get a
        // default Reply.
        UiPrompt::setHandler([](const UiPrompt::Request &request) {
            UiPrompt::Reply reply;
            if (request.kind == UiPrompt::Message)
                reply.button = request.defaultButton != QMessageBox::NoButton ? request.defaultButton : QMessageBox::Ok;
            return reply;
        });
    }

    void cleanup()
    {
        UiPrompt::setHandler({});
        WindowInput::closeWindow(m_window);
        DrawTool::currentShape = DrawTool::SelectShape;
    }

    void commandsRightAfterASelectionDrawn_data() { TestParts::addShares(4); }

    void commandsRightAfterASelectionDrawn()
    {
        // Debug output is silenced for hundreds of commands and restored when the test ends, even
        // on failure.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        const int cases = 240;
        int ran = 0;
        int commands = 0;
        int acted = 0;
        int told = 0;
        // Only case numbers that TestParts::inShare accepts for this run's share are run.
        for (int c = 0; c < cases; ++c) {
            if (!TestParts::inShare(c))
                continue;
            runCase(c, &commands, &acted, &told);
            // QVERIFY inside runCase returns only from runCase, so the loop must check for failure
            // itself and stop.
            if (QTest::currentTestFailed())
                return;
            ++ran;
        }
        // acted + told + nothing equals commands; "nothing" counts disallowed commands that left
        // everything unchanged.
        qInfo("Commands right after a selection: %d cases, %d commands (%d acted, %d told why not, %d did nothing "
              "as the model says)",
              ran, commands, acted, told, commands - acted - told);
    }

private:
    MainWindow *window()
    {
        // The window is reused across cases; m_window reads null once it is deleted, and a new one
        // is then built.
        if (m_window)
            return m_window;
        m_window = new MainWindow(nullptr, nullptr);
        // Empty permissions are passed here, the state allows() models as allowing every command.
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->resize(1400, 1000);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        // Activation failure is only warned about; the case still runs.
        if (!QTest::qWaitForWindowActive(m_window))
            qWarning("main window not active");
        // The Edit page shows Copy and Delete.
        if (auto *ribbon = m_window->findChild<QRibbon *>())
            ribbon->setCurrentIndex(2);
        return m_window;
    }

    // A fresh document holding `kinds` items side by side: r rectangle,
    // t text, l locked rectangle, p print block, g group of two rectangles.
    DrawView *document(const QString &kinds, QList<QGraphicsItem *> *items)
    {
        MainWindow *w = window();
        // Marking each undo stack clean before closing means no open view has unsaved changes when
        // it closes.
        for (QMdiSubWindow *sub : w->mdiArea->subWindowList()) {
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        w->mdiArea->closeAllSubWindows();
        // Deferred deletes run now, so the previous case's views are gone before the new view is
        // made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DrawView *view = w->createMdiChild();
        view->newFile();
        view->resetTransform();
        DrawScene *scene = view->frontScene();
        const QRectF card = scene->sceneRect();
        // Items start at 20% of the card width and move 10% right each. Their height cycles
        // through 30%, 40% and 50% by index modulo 3, so the third item sits at 50%.
        double x = card.left() + card.width() * 0.2;
        for (const QChar k : kinds) {
            QGraphicsItem *item = nullptr;
            const QPointF at(x, card.top() + card.height() * (0.3 + 0.1 * (items->size() % 3)));
            if (k == QLatin1Char('g')) {
                auto *a = new TestItem(QRect(0, 0, 60, 40));
                auto *b = new TestItem(QRect(0, 0, 60, 40));
                scene->addItem(a);
                scene->addItem(b);
                a->setItemPos(at);
                b->setItemPos(at + QPointF(0, 60));
                // The two rectangles, 60 apart vertically, become one top-level group; only the
                // group is listed in items.
                item = scene->createGroup({a, b}, true);
            } else {
                // t gives kind 2 (text), p gives kind 7 (print block), and r and l give kind 1
                // (rectangle), l being locked below.
                const int kind = k == QLatin1Char('t') ? 2 : k == QLatin1Char('p') ? 7 : 1;
                // Widths grow by 10 per item (60, 70, 80…), so the items' widths differ.
                auto *card = new TestItem(QRect(0, 0, 60 + 10 * items->size(), 40),
                                          kind == 2 ? QStringLiteral("Text") : QStringLiteral("Rectangle"), kind);
                card->setItemLock(k == QLatin1Char('l'));
                scene->addItem(card);
                card->setItemPos(at);
                item = card;
            }
            items->append(item);
            x += card.width() * 0.1;
        }
        // Focus on the view lets keyboard commands reach it through keyTarget.
        view->setFocus();
        // This is the last event-loop pass before the selection; runCase adds one more before
        // selecting.
        QCoreApplication::processEvents();
        return view;
    }

    void select(int gesture, DrawView *view, const QList<QGraphicsItem *> &items, QRandomGenerator &random,
                QStringList *log)
    {
        MainWindow *w = m_window;
        DrawScene *scene = view->frontScene();
        const QRectF card = scene->sceneRect();
        const auto centre = [](QGraphicsItem *item) { return item->sceneBoundingRect().center(); };
        switch (gesture) {
        case 0:
            QTest::keyClick(keyTarget(w), Qt::Key_A, Qt::ControlModifier);
            *log << QStringLiteral("Ctrl+A");
            break;
        case 1: {
            // Gestures draw from the same generator as the layout, so a case number fixes
            // everything it does.
            const int i = random.bounded(items.size());
            click(view, centre(items.at(i)));
            *log << QStringLiteral("click %1").arg(i);
            break;
        }
        case 2: {
            // A click, then clicks with Ctrl.
            const int first = random.bounded(items.size());
            click(view, centre(items.at(first)));
            QStringList more;
            // One to three Ctrl+clicks follow; an index may repeat, and a Ctrl+click on a selected
            // item toggles it off in QGraphicsView.
            for (int n = random.bounded(1, 4); n > 0; --n) {
                const int i = random.bounded(items.size());
                click(view, centre(items.at(i)), Qt::ControlModifier);
                more << QString::number(i);
            }
            *log << QStringLiteral("click %1, Ctrl+click %2").arg(first).arg(more.join(QLatin1Char(' ')));
            break;
        }
        case 3: {
            // A rubber band from beside the items over some of them.
            const QPointF from(card.left() + card.width() * 0.05, card.top() + card.height() * 0.1);
            // The band's end moves right in 10% steps from 20% of the width, like the item layout,
            // so it reaches none, some or all of the items.
            const QPointF to(card.left() + card.width() * (0.2 + 0.1 * random.bounded(items.size() + 1)),
                             card.top() + card.height() * 0.95);
            click(view, from); // nothing selected where it starts
            mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
            // Five moves while the button is held drag the rubber band to its end.
            for (int i = 1; i <= 5; ++i)
                mouse(view, QEvent::MouseMove, from + (to - from) * i / 5, Qt::LeftButton);
            mouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
            *log << QStringLiteral("rubber band to %1").arg(to.x());
            break;
        }
        default:
            // Gesture 4 clicks an empty spot, clearing the selection.
            click(view, QPointF(card.left() + card.width() * 0.05, card.top() + card.height() * 0.1));
            *log << QStringLiteral("click beside");
            break;
        }
    }

    void give(Command c)
    {
        MainWindow *w = m_window;
        const auto button = [w](QAction *action) {
            // Align commands click the tool bar's widget for each action, as the operator would,
            // rather than triggering the action.
            return qobject_cast<QWidget *>(w->alignToolBar->widgetForAction(action));
        };
        switch (c) {
        case Command::Duplicate: QTest::keyClick(keyTarget(w), Qt::Key_D, Qt::ControlModifier); break;
        case Command::Copy: QTest::keyClick(keyTarget(w), Qt::Key_C, Qt::ControlModifier); break;
        case Command::Cut: QTest::keyClick(keyTarget(w), Qt::Key_X, Qt::ControlModifier); break;
        case Command::Delete: QTest::keyClick(keyTarget(w), Qt::Key_Delete); break;
        case Command::Paste: QTest::keyClick(keyTarget(w), Qt::Key_V, Qt::ControlModifier); break;
        case Command::Group: QTest::keyClick(keyTarget(w), Qt::Key_G, Qt::ControlModifier); break;
        case Command::Ungroup:
            QTest::keyClick(keyTarget(w), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case Command::Undo: QTest::keyClick(keyTarget(w), Qt::Key_Z, Qt::ControlModifier); break;
        case Command::AlignLeft: QTest::mouseClick(button(w->leftAct), Qt::LeftButton); break;
        case Command::AlignTop: QTest::mouseClick(button(w->upAct), Qt::LeftButton); break;
        case Command::AlignWidth: QTest::mouseClick(button(w->widthAct), Qt::LeftButton); break;
        case Command::Distribute: QTest::mouseClick(button(w->horzAct), Qt::LeftButton); break;
        case Command::RibbonCopy:
            // The Copy and Delete buttons are looked up in ribbon section s2_2 on the Edit page
            // selected in window().
            QTest::mouseClick(w->ribbonSection(QStringLiteral("s2_2"))->button(QStringLiteral("copyAct")),
                              Qt::LeftButton);
            break;
        case Command::RibbonDelete:
            QTest::mouseClick(w->ribbonSection(QStringLiteral("s2_2"))->button(QStringLiteral("deleteAct")),
                              Qt::LeftButton);
            break;
        }
    }

    void runCase(int number, int *commands, int *acted, int *told)
    {
        // The seed depends only on the case number, so the logged case number reproduces a
        // failure.
        QRandomGenerator random(0x5E1EC7 + number);
        static const char kinds[] = "rrtlpg";
        QString layout;
        // Layouts hold 2 to 6 items; r appears twice in kinds, so rectangles are drawn twice as
        // often.
        for (int n = random.bounded(2, 7); n > 0; --n)
            layout += QLatin1Char(kinds[random.bounded(6)]);
        QList<QGraphicsItem *> items;
        DrawView *view = document(layout, &items);
        DrawScene *scene = view->frontScene();
        QStringList log{QStringLiteral("case %1: %2").arg(number).arg(layout)};
        // The clipboard holds an earlier copy, or nothing of the card.
        if (random.bounded(2) == 0) {
            scene->clearSelection();
            items.constLast()->setSelected(true);
            // The clipboard gets the scene's payload for the last item alone; the selection is
            // then cleared, so the gesture starts from nothing selected.
            QApplication::clipboard()->setMimeData(scene->selectionPayload());
            scene->clearSelection();
            log << QStringLiteral("clipboard holds the last item");
        } else {
            QApplication::clipboard()->clear();
        }
        // A step to undo, now and then.
        if (random.bounded(3) == 0) {
            // A bare QUndoCommand gives the stack a step to undo, making canUndo true for the
            // model.
            view->undoStack()->push(new QUndoCommand(QStringLiteral("Earlier")));
            log << QStringLiteral("a step to undo");
        }
        QCoreApplication::processEvents();
        // The history is cleared after setup, so only prompts caused by the commands are counted.
        UiPrompt::clearHistory();

        // From here on no pass of the event loop: the commands follow the
        // selection at once.
        select(random.bounded(5), view, items, random, &log);
        // There are one or two commands; the second meets whatever the first left.
        const int count = random.bounded(1, 3);
        for (int i = 0; i < count; ++i) {
            const auto c = Command(random.bounded(int(Command::RibbonDelete) + 1));
            const Met met = metIn(scene);
            const bool allowed = allows(c, met);
            const Outcome before = outcomeOf(scene);
            give(c);
            const Outcome after = outcomeOf(scene);
            log << QStringLiteral("%1 on %2 selected").arg(QLatin1String(commandName(c))).arg(met.selected.size());
            const QString where = log.join(QStringLiteral(" / "));
            // A step counts when the undo index or count moved, as on a push, an undo, or a push
            // that dropped redo steps.
            const bool stepped = after.index != before.index || after.count != before.count;
            const bool clipboard = after.clipboard != before.clipboard;
            const bool said = after.told > before.told;
            ++*commands;
            // A disallowed command must change nothing: no step, no new clipboard data, no prompt.
            if (!allowed) {
                QVERIFY2(!stepped && !clipboard && !said,
                         qPrintable(QStringLiteral("not allowed, yet it acted: %1").arg(where)));
                continue;
            }
            QVERIFY2(stepped || clipboard || said,
                     qPrintable(QStringLiteral("allowed, and it did nothing and said nothing: %1").arg(where)));
            *acted += stepped || clipboard ? 1 : 0;
            *told += stepped || clipboard ? 0 : 1;
            // What Copy, Cut and Duplicate put on the clipboard is the
            // selection they met, never what it held before.
            if (clipboard) {
                // The new clipboard data must hold exactly as many items as the top-level
                // selection met, so stale or partial copies fail.
                const auto *payload = qobject_cast<const ShapeMimeData *>(after.clipboard);
                QVERIFY2(payload && payload->items().size() == met.selected.size(),
                         qPrintable(QStringLiteral("the clipboard holds %1 items: %2")
                                        .arg(payload ? payload->items().size() : -1)
                                        .arg(where)));
            }
            // An allowed Undo must undo exactly one step.
            if (c == Command::Undo)
                QCOMPARE(after.index, before.index - 1);
        }
    }

    // QPointer reads null once the window is deleted, which tells window() to build a new one.
    QPointer<MainWindow> m_window;
};

TOMBRA_TEST_MAIN(TestKeysAfterSelection)
#include "tst_keysafterselection.moc"
