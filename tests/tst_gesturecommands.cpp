#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "support/DocumentDraw.h"
#include "support/EditorWindow.h"
#include "support/OperatorInput.h"

#include "app/MainWindow.h"
#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/LayerWidget.h"
#include "editor/StackingOrder.h"
#include "items/GraphicsItem.h"
#include "items/ItemOps.h"
#include "items/SizeHandleRect.h"

#include <QClipboard>
#include <QFile>
#include <QMdiArea>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUndoStack>

#include <functional>
#include <memory>

// A drag whose release never comes (the left button held while the right
// one opens the context menu, which takes the release; or the button let go
// where the program does not see it) is ended by the next command, however
// it is given: an entry of the context menu, a ribbon button, a click in the
// item list, a value typed in the property panel, a key. Every input goes
// where the operator's goes: the mouse on the card through the main
// window's own window, keys to the widget with the focus (the window's
// shortcuts act), clicks on the ribbon's buttons, the menu's entries, the
// list's rows and the panel's editors. The oracle is the same drag ended by
// a key (Escape), which ends it as one step where the mouse was: the command
// acts on that document, its undo gives that document back byte for byte
// with the drag's step beneath it, whose undo gives the document the drag
// found; redo gives the command's document again; the button let go late
// changes nothing. At the end of each history every document and every
// text of the history comes back as recorded, undone to the start and
// redone to the end with the keys.
namespace {

QString nameOf(QGraphicsItem *item)
{
    QObject *object = ItemOps::object(item);
    return object ? object->objectName() : QString();
}

QStringList textsOf(const QUndoStack *stack)
{
    QStringList texts;
    for (int i = 0; i < stack->count(); ++i)
        texts << stack->text(i);
    return texts;
}

// The grip of a card item with the id, on the card.
QPointF gripOf(GraphicsItem *card, int id)
{
    for (const SizeHandleRect *handle : card->m_handles) {
        if (handle->handleId() == id)
            return handle->scenePos();
    }
    return QPointF();
}

QByteArray document(double dpi, const QString &items)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE TOMBRA><view width=\"1012\" "
                          "height=\"648\" DocDpiX=\"%1\" DocDpiY=\"%1\" Layout=\"1\" CardType=\"0\"><Scene "
                          "side=\"2\"/><Scene side=\"1\">%2</Scene></view>")
        .arg(dpi)
        .arg(items)
        .toUtf8();
}

// A drag on the card: where it is pressed (a body, a grip, a grip with the
// turn tool) and the way the mouse goes with the button held.
struct Drag
{
    QString what;
    int tool = DrawTool::SelectShape;
    QPointF from;
    QList<QPointF> way;
};

struct Counts
{
    int histories = 0;
    int steps = 0;
    int dragSteps = 0;
    int commandSteps = 0;
    QMap<QString, int> byEnd;
};

} // namespace

class TestGestureCommands : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        UiPrompt::clearHistory();
        AppUnit::setUnit(AppUnit::MM);
        DrawTool::currentShape = DrawTool::SelectShape;
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        letGo();
        EditorWindow::close(m_window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DrawTool::currentShape = DrawTool::SelectShape;
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppSettings::setValue("Application", "DocDpiY", 300.0);
        QGuiApplication::clipboard()->clear();
    }

    // Each way of the table: a body, a grip or a turn dragged with
    // the left button, the right one pressed over it (the context menu
    // takes the release), then a command given with the mouse.
    void aDragEndsBeforeTheCommandActs_data()
    {
        QTest::addColumn<QString>("drag");
        QTest::addColumn<QString>("command");
        for (const char *drag : {"body", "grip", "turn"}) {
            for (const char *command : {"context menu Delete", "context menu Bring to front", "ribbon Delete",
                                        "ribbon Copy and Paste", "item list click", "panel Width typed"})
                QTest::addRow("%s, %s", drag, command) << QString::fromLatin1(drag) << QString::fromLatin1(command);
        }
    }

    void aDragEndsBeforeTheCommandActs()
    {
        QFETCH(QString, drag);
        QFETCH(QString, command);
        const QByteArray text = document(
            300, QStringLiteral("<rect ObjectName=\"A\" Opacity=\"100\" Left=\"150\" Top=\"120\" width=\"200\" height=\"100\" z=\"0\"/>"
                                "<rect ObjectName=\"B\" Opacity=\"100\" Left=\"500\" Top=\"120\" width=\"150\" height=\"100\" z=\"1\"/>"
                                "<ellipse ObjectName=\"C\" Opacity=\"100\" Left=\"150\" Top=\"350\" width=\"120\" height=\"120\" z=\"2\"/>"));
        // The same drag ended by a key, the oracle.
        QByteArray ended;
        QStringList endedTexts;
        for (const bool byKey : {true, false}) {
            DrawView *view = open(text);
            QVERIFY(view);
            QUndoStack *stack = view->undoStack();
            DrawScene *side = view->frontScene();
            QGraphicsItem *a = byName(side, QStringLiteral("A"));
            QVERIFY(a);
            // A selected with a click on it.
            const QPointF middle = a->sceneBoundingRect().center();
            view->centerOn(middle);
            OperatorInput::card(view, QEvent::MouseMove, middle);
            OperatorInput::card(view, QEvent::MouseButtonPress, middle);
            OperatorInput::card(view, QEvent::MouseButtonRelease, middle);
            QCOMPARE(side->selectedItems(), QList<QGraphicsItem *>{a});
            m_window->updateActions();
            const QByteArray start = saved(view);
            Drag d;
            d.from = middle;
            if (drag != QLatin1String("body")) {
                d.from = gripOf(ItemOps::cardItem(a), drag == QLatin1String("grip") ? 5 : 3);
                d.tool = drag == QLatin1String("grip") ? DrawTool::SelectShape : DrawTool::RotateShape;
            }
            d.way = {d.from + QPointF(30, 22), d.from + QPointF(47, 31)};
            press(view, d);
            const QPointF at = d.way.last();
            if (byKey) {
                OperatorInput::keyClick(Qt::Key_Escape);
                letGo();
                ended = saved(view);
                endedTexts = textsOf(stack);
                QCOMPARE(stack->count(), 1);
                QVERIFY(ended != start);
                continue;
            }
            // The right button over the held left one: the context menu
            // opens (and would take the release).
            int steps = 1;
            if (command == QLatin1String("context menu Delete")) {
                QVERIFY(OperatorInput::contextMenuEntry(view, at, m_window->deleteAct));
            } else if (command == QLatin1String("context menu Bring to front")) {
                QVERIFY(OperatorInput::contextMenuEntry(view, at, m_window->bringToFrontAct));
            } else {
                OperatorInput::contextMenuEntry(view, at, nullptr);
                if (command == QLatin1String("ribbon Delete")) {
                    QRibbonButton *button = OperatorInput::ribbonButton(m_window, m_window->deleteAct);
                    QVERIFY(button);
                    OperatorInput::click(button);
                } else if (command == QLatin1String("ribbon Copy and Paste")) {
                    QRibbonButton *copy = OperatorInput::ribbonButton(m_window, m_window->copyAct);
                    QVERIFY(copy);
                    OperatorInput::click(copy);
                    m_window->updateActions();
                    QRibbonButton *paste = OperatorInput::ribbonButton(m_window, m_window->pasteAct);
                    QVERIFY(paste);
                    OperatorInput::click(paste);
                } else if (command == QLatin1String("item list click")) {
                    // B's row: the list shows the items topmost first.
                    const QList<QGraphicsItem *> layers = side->layerItems();
                    QVERIFY(OperatorInput::itemListRow(m_window, layers.indexOf(byName(side, QStringLiteral("B")))));
                    QCOMPARE(side->selectedItems(), QList<QGraphicsItem *>{byName(side, QStringLiteral("B"))});
                    steps = 0;
                } else {
                    QWidget *width = OperatorInput::panelEditor(m_window, QStringLiteral("Basic"),
                                                                QStringLiteral("widthU"), "QDoubleSpinBox");
                    QVERIFY(width);
                    QVERIFY(OperatorInput::typeIntoEditor(width, QStringLiteral("31")));
                }
            }
            const QByteArray after = saved(view);
            const QStringList afterTexts = textsOf(stack);
            QVERIFY2(stack->count() == 1 + steps && stack->index() == stack->count(),
                     qPrintable(QStringLiteral("the history: ") + afterTexts.join(QStringLiteral(" | "))));
            QCOMPARE(afterTexts.first(), endedTexts.first());
            // The buttons let go late change nothing.
            letGo();
            QCOMPARE(saved(view), after);
            QCOMPARE(textsOf(stack), afterTexts);
            for (int i = 0; i < steps; ++i)
                m_window->undo();
            QVERIFY2(saved(view) == ended, qPrintable(EditorWindow::diff(ended, saved(view))));
            m_window->undo();
            QVERIFY2(saved(view) == start, qPrintable(EditorWindow::diff(start, saved(view))));
            while (stack->canRedo())
                m_window->redo();
            QVERIFY2(saved(view) == after, qPrintable(EditorWindow::diff(after, saved(view))));
            QCOMPARE(textsOf(stack), afterTexts);
        }
    }

    // The generated check (see the top of the file): drawn documents and
    // selections, drawn drags (a body, a grip, a turn; out and back now and
    // then) ended by a drawn command of the context menu, the ribbon, the
    // item list, the property panel or the keys.
    void drawnDragsEndedByCommands_data() { TestParts::addShares(4); }

    void drawnDragsEndedByCommands()
    {
        const int histories = TestHarness::envNumber("TOMBRA_GESTURE_ROUNDS", 24);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_GESTURE_SEED", 5117));
        Counts counts;
        for (int round = 0; round < histories; ++round) {
            if (!TestParts::inShare(round))
                continue;
            history(seed + quint32(round), &counts);
            if (QTest::currentTestFailed())
                return;
        }
        const QString ends = TestParts::countsText(counts.byEnd);
        qInfo("%d histories, %d drags whose release never came (%d of them a step), ended by %s; %d steps of the "
              "commands",
              counts.histories, counts.steps, counts.dragSteps, qPrintable(ends),
              counts.commandSteps);
    }

private:
    MainWindow *m_window = nullptr;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Buttons the window holds pressed (the releases that never came).
    QList<Qt::MouseButton> m_held;
    QPointer<DrawView> m_heldOn;
    QPointF m_heldAt;

    DrawView *open(const QByteArray &text)
    {
        letGo();
        EditorWindow::close(m_window);
        m_folder.reset(new QTemporaryDir);
        const QString path = m_folder->path() + QStringLiteral("/document.tmb");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(DrawView::cryptDocument(text, true));
        file.close();
        DrawView *view = EditorWindow::open(m_window, path);
        if (!view)
            return nullptr;
        if (!OperatorInput::focusCard(m_window, view))
            return nullptr;
        return view;
    }

    static QGraphicsItem *byName(DrawScene *side, const QString &name)
    {
        for (QGraphicsItem *item : side->items()) {
            if (nameOf(item) == name)
                return item;
        }
        return nullptr;
    }

    static QByteArray saved(DrawView *view) { return view->documentXml(); }

    // The left button pressed where the drag starts and held along its way.
    void press(DrawView *view, const Drag &drag)
    {
        DrawTool::currentShape = drag.tool;
        // The place pressed in sight (the view scrolled to it).
        view->centerOn(drag.from);
        OperatorInput::card(view, QEvent::MouseMove, drag.from);
        OperatorInput::card(view, QEvent::MouseButtonPress, drag.from);
        for (const QPointF &at : drag.way)
            OperatorInput::card(view, QEvent::MouseMove, at);
        m_held = {Qt::LeftButton};
        m_heldOn = view;
        m_heldAt = drag.way.isEmpty() ? drag.from : drag.way.last();
    }

    // The buttons the window still holds let go at last (over the card).
    void letGo()
    {
        if (m_heldOn) {
            for (Qt::MouseButton button : qAsConst(m_held))
                OperatorInput::card(m_heldOn, QEvent::MouseButtonRelease, m_heldAt, button);
        }
        m_held.clear();
        m_heldOn = nullptr;
        DrawTool::currentShape = DrawTool::SelectShape;
    }

    // The drag for a drawn selection; empty what when there is none.
    Drag drawnDrag(QRandomGenerator &random, DrawScene *side)
    {
        Drag drag;
        const QList<QGraphicsItem *> selected = side->selectionInOrder();
        if (selected.isEmpty())
            return drag;
        QGraphicsItem *first = selected.first();
        GraphicsItem *card = selected.size() == 1 ? ItemOps::cardItem(first) : nullptr;
        const int how = card && !card->itemLock() && !card->m_handles.isEmpty() ? random.bounded(3) : 0;
        if (how == 0) {
            drag.what = QStringLiteral("body of %1").arg(nameOf(first));
            drag.from = first->mapToScene(first->boundingRect().center());
        } else {
            const SizeHandleRect *grip = card->m_handles.at(random.bounded(card->m_handles.size()));
            drag.from = grip->scenePos();
            drag.tool = how == 1 ? DrawTool::SelectShape : DrawTool::RotateShape;
            drag.what = QStringLiteral("%1 %2 at grip %3").arg(how == 1 ? "sized" : "turned", nameOf(first)).arg(grip->handleId());
        }
        const int moves = 1 + random.bounded(3);
        for (int i = 0; i < moves; ++i)
            drag.way << drag.from + QPointF(-60 + random.bounded(120.0), -60 + random.bounded(120.0));
        if (random.bounded(4) == 0) {
            // Out and back where it was pressed: no step.
            drag.way << drag.from;
            drag.what += QStringLiteral(", out and back");
        }
        return drag;
    }

    // The command that ends the drag, given with the mouse or the keys:
    // what it was, for the record.
    QString endByCommand(QRandomGenerator &random, DrawView *view, DrawScene *side)
    {
        QAction *const menuEntries[] = {m_window->deleteAct,      m_window->cutAct,         m_window->copyAct,
                                        m_window->duplicateAct,   m_window->bringToFrontAct, m_window->sendToBackAct,
                                        m_window->bringForwardAct, m_window->sendBackwardAct, m_window->fitToCardAct,
                                        m_window->pasteAct};
        QAction *const ribbonActions[] = {m_window->deleteAct,  m_window->duplicateAct, m_window->cutAct,
                                          m_window->bringToFrontAct, m_window->sendBackwardAct, m_window->fitToCardAct,
                                          m_window->leftAct,    m_window->vCenterAct,   m_window->widthAct,
                                          m_window->heightAct,  m_window->horzAct,      m_window->copyAct};
        const int way = random.bounded(5);
        if (way == 0) {
            QAction *entry = menuEntries[random.bounded(int(sizeof menuEntries / sizeof *menuEntries))];
            const bool chosen = OperatorInput::contextMenuEntry(view, m_heldAt, entry);
            return QStringLiteral("context menu %1%2").arg(entry->objectName(), chosen ? "" : " (not offered)");
        }
        // The context menu opened over the drag and closed, or the release
        // lost otherwise: the next command is given elsewhere (where it is
        // not there to give, the menu closed is what ends the drag).
        const auto menuClosed = [&](const QString &what) {
            OperatorInput::contextMenuEntry(view, m_heldAt, nullptr);
            return what + QStringLiteral(", the menu closed instead");
        };
        if (random.bounded(2))
            OperatorInput::contextMenuEntry(view, m_heldAt, nullptr);
        if (way == 1) {
            QAction *action = ribbonActions[random.bounded(int(sizeof ribbonActions / sizeof *ribbonActions))];
            QRibbonButton *button = OperatorInput::ribbonButton(m_window, action);
            if (!button)
                return menuClosed(QStringLiteral("no ribbon button for %1").arg(action->objectName()));
            OperatorInput::click(button);
            if (action == m_window->copyAct) {
                m_window->updateActions();
                if (QRibbonButton *paste = OperatorInput::ribbonButton(m_window, m_window->pasteAct))
                    OperatorInput::click(paste);
                return QStringLiteral("ribbon copy and paste");
            }
            return QStringLiteral("ribbon %1").arg(action->objectName());
        }
        if (way == 2) {
            const int rows = m_window->layerPanel->count();
            if (rows == 0)
                return menuClosed(QStringLiteral("an empty item list"));
            const int row = random.bounded(rows);
            OperatorInput::itemListRow(m_window, row);
            return QStringLiteral("item list row %1").arg(row);
        }
        if (way == 3) {
            const char *const rows[] = {"widthU", "heightU"};
            const char *row = rows[random.bounded(2)];
            QWidget *editor = OperatorInput::panelEditor(m_window, QStringLiteral("Basic"), QString::fromLatin1(row),
                                                         "QDoubleSpinBox");
            if (!editor || !editor->isEnabled())
                return menuClosed(QStringLiteral("no panel row %1").arg(QLatin1String(row)));
            const QString value = QString::number(5 + random.bounded(40));
            if (!OperatorInput::typeIntoEditor(editor, value))
                return menuClosed(QStringLiteral("panel %1 not typed into").arg(QLatin1String(row)));
            return QStringLiteral("panel %1 typed %2").arg(QLatin1String(row), value);
        }
        // Keys through the window: the commands' own shortcuts.
        OperatorInput::focusCard(m_window, view);
        const struct { const char *name; int key; Qt::KeyboardModifiers modifiers; } keys[] = {
            {"Delete", Qt::Key_Delete, Qt::NoModifier}, {"Ctrl+D", Qt::Key_D, Qt::ControlModifier},
            {"Ctrl+X", Qt::Key_X, Qt::ControlModifier}, {"Ctrl+G", Qt::Key_G, Qt::ControlModifier},
            {"Right", Qt::Key_Right, Qt::NoModifier},
        };
        const auto &key = keys[random.bounded(int(sizeof keys / sizeof *keys))];
        Q_UNUSED(side);
        OperatorInput::keyClick(key.key, key.modifiers);
        return QStringLiteral("key %1").arg(QLatin1String(key.name));
    }

    void history(quint32 seed, Counts *counts)
    {
        QGuiApplication::clipboard()->clear();
        AppUnit::setUnit(AppUnit::MM);
        std::srand(seed);
        QRandomGenerator random(seed);
        const double dpis[] = {150, 300, 305, 600, 1200};
        const double dpi = dpis[random.bounded(5)];
        AppSettings::setValue("Application", "DocDpiX", dpis[random.bounded(5)]);
        AppSettings::setValue("Application", "DocDpiY", dpis[random.bounded(5)]);
        QByteArray text;
        QString what;
        if (random.bounded(3) == 0) {
            QFile file(QStringLiteral(TOMBRA_TEST_DATA "/document/every_kind.xml"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            text = file.readAll().replace("DocDpiX=\"300\" DocDpiY=\"300\"",
                                          QStringLiteral("DocDpiX=\"%1\" DocDpiY=\"%1\"").arg(dpi).toUtf8());
            what = QStringLiteral("every_kind.xml");
        } else {
            DocumentDraw draw(seed);
            text = draw.document(dpi);
            what = QStringLiteral("drawn document");
        }
        DrawView *view = open(text);
        QVERIFY2(view, qPrintable(what));
        DrawScene *side = view->frontScene();
        QUndoStack *stack = view->undoStack();
        const QString start = QStringLiteral("seed %1 (%2 at %3 dpi)").arg(seed).arg(what).arg(dpi);
        ++counts->histories;
        // The document and history texts each index of the history stands for.
        QMap<int, QByteArray> recorded{{0, saved(view)}};
        QMap<int, QStringList> texts{{0, QStringList()}};
        const int steps = 8 + random.bounded(5);
        for (int step = 0; step < steps; ++step) {
            if (random.bounded(4) == 0)
                EditorWindow::switchUnit(random);
            const QList<QGraphicsItem *> all = StackingOrder::items(side);
            if (all.isEmpty())
                break;
            QList<QGraphicsItem *> pool = all;
            QList<QGraphicsItem *> chosen;
            const int n = 1 + random.bounded(qMin(2, int(all.size())));
            for (int i = 0; i < n; ++i)
                chosen << pool.takeAt(random.bounded(pool.size()));
            EditorWindow::select(m_window, side, chosen);
            m_window->updateActions();
            const Drag drag = drawnDrag(random, side);
            if (drag.what.isEmpty())
                continue;
            QVERIFY(OperatorInput::focusCard(m_window, view));
            QString where = QStringLiteral("%1 step %2: %3").arg(start).arg(step).arg(drag.what);

            // The oracle: the drag ended by a key.
            const int below = stack->index();
            const QByteArray before = saved(view);
            press(view, drag);
            OperatorInput::keyClick(Qt::Key_Escape);
            letGo();
            const QByteArray ended = saved(view);
            const bool dragStep = stack->index() == below + 1;
            QVERIFY2(dragStep || (stack->index() == below && ended == before),
                     qPrintable(where + QStringLiteral(": ended by a key, the history is ")
                                + textsOf(stack).join(QStringLiteral(" | "))));
            const QString dragText = dragStep ? stack->text(below) : QString();
            if (dragStep) {
                m_window->undo();
                QVERIFY2(saved(view) == before, qPrintable(where + ": undone\n" + EditorWindow::diff(before, saved(view))));
            }
            EditorWindow::select(m_window, side, chosen);
            m_window->updateActions();
            QVERIFY(OperatorInput::focusCard(m_window, view));

            // The drag ended by a command.
            press(view, drag);
            const QString end = endByCommand(random, view, side);
            where += QStringLiteral(", then ") + end;
            ++counts->byEnd[end.section(QLatin1Char(' '), 0, 1)];
            ++counts->steps;
            const QByteArray after = saved(view);
            const QStringList afterTexts = textsOf(stack);
            const int made = stack->index() - below - (dragStep ? 1 : 0);
            QVERIFY2(made >= 0 && stack->count() == stack->index(),
                     qPrintable(where + QStringLiteral(": the history is ") + afterTexts.join(QStringLiteral(" | "))));
            QVERIFY2(!dragStep || afterTexts.value(below) == dragText,
                     qPrintable(where + QStringLiteral(": the drag's step is %1, ended by a key %2")
                                            .arg(afterTexts.value(below), dragText)));
            // Let go late: nothing changes.
            letGo();
            QVERIFY2(saved(view) == after, qPrintable(where + ": let go late\n" + EditorWindow::diff(after, saved(view))));
            QVERIFY2(textsOf(stack) == afterTexts, qPrintable(where + ": let go late, a step"));
            // The command's steps undone: the drag as a key ended it; its
            // step undone: the document it found. Redone: the command's.
            for (int i = 0; i < made; ++i)
                m_window->undo();
            QVERIFY2(saved(view) == ended,
                     qPrintable(where + ": the command undone\n" + EditorWindow::diff(ended, saved(view))));
            if (dragStep) {
                m_window->undo();
                QVERIFY2(saved(view) == before,
                         qPrintable(where + ": the drag undone\n" + EditorWindow::diff(before, saved(view))));
            }
            while (stack->index() < afterTexts.size())
                m_window->redo();
            QVERIFY2(saved(view) == after, qPrintable(where + ": redone\n" + EditorWindow::diff(after, saved(view))));
            QVERIFY2(textsOf(stack) == afterTexts, qPrintable(where + ": redone, the history is otherwise"));
            counts->dragSteps += dragStep ? 1 : 0;
            counts->commandSteps += made;
            // What each index of the history stands for now.
            for (auto it = recorded.begin(); it != recorded.end();) {
                if (it.key() > below)
                    it = recorded.erase(it);
                else
                    ++it;
            }
            if (dragStep)
                recorded.insert(below + 1, ended);
            recorded.insert(stack->index(), after);
            texts.insert(stack->index(), afterTexts);
        }

        // Undone to the start and redone to the end with the keys.
        QVERIFY(OperatorInput::focusCard(m_window, view));
        const int end = stack->index();
        const QStringList endTexts = textsOf(stack);
        for (const bool back : {true, false}) {
            while (back ? stack->index() > 0 : stack->index() < end) {
                const int was = stack->index();
                OperatorInput::keyClick(Qt::Key_Z, back ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
                QVERIFY2(stack->index() == was + (back ? -1 : 1),
                         qPrintable(start + QStringLiteral(": the key did not %1").arg(back ? "undo" : "redo")));
                if (recorded.contains(stack->index()))
                    QVERIFY2(saved(view) == recorded.value(stack->index()),
                             qPrintable(start + QStringLiteral(" %1 to step %2:\n").arg(back ? "undone" : "redone").arg(stack->index())
                                        + EditorWindow::diff(recorded.value(stack->index()), saved(view))));
                QVERIFY2(stack->count() == endTexts.size(), qPrintable(start + ": the history lost a step"));
            }
        }
        QVERIFY2(textsOf(stack) == endTexts, qPrintable(start + QStringLiteral(": redone to the end, the history is\n  ")
                                                        + textsOf(stack).join(QStringLiteral(" | "))
                                                        + QStringLiteral("\nwhere it was\n  ")
                                                        + endTexts.join(QStringLiteral(" | "))));
    }
};

TOMBRA_TEST_MAIN(TestGestureCommands)
#include "tst_gesturecommands.moc"
