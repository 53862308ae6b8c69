#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "support/CardDocument.h"
#include "support/EditorWindow.h"
#include "support/OperatorInput.h"

#include "app/MainWindow.h"
#include "core/AppEvent.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/LayerWidget.h"
#include "editor/ShapeCommands.h"
#include "editor/StackingOrder.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsBezier.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"
#include "items/ItemOps.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QToolButton>
#include <QTemporaryDir>
#include <QUndoGroup>
#include <QUndoStack>

#include <QtMath>

#include <cmath>
#include <cstdlib>
#include <functional>

// Editing histories drawn over documents of groups and plain items, every
// step taken through the main window as the operator takes it: drags and
// nudges, handle resizes, panel rows, alignments, stacking, Ctrl+G and
// ungroup, delete, cut, paste and duplicate, fit to card, undo and redo, with
// a change of the unit drawn between the steps. The saved document is the
// oracle: each undo and redo gives back exactly the document a step found or
// left, whatever unit is shown then; a step that changes the document is one
// step of the history and one that changes nothing is none; the stacking
// order follows a model of what each step does to it, and a save reopens as
// it was written.
namespace {

// The kinds of card items the documents hold.
enum Kind { Rect, RoundRect, Ellipse, Text, Date, Line, Polygon, Barcode, PrintBlock, Bezier, Polyline, Barcode2D,
            KindCount };
const char *const kKindNames[] = {"rectangle", "round rectangle", "ellipse", "text", "date", "line", "polygon",
                                  "barcode", "print block", "curve", "polyline", "2D barcode"};

// Keys pressed over a held arrow.
const char *const kKeysOverArrows[] = {"Shift", "Control", "Alt", "Meta", "a second arrow"};
const char *const kKeysOverArrowsAll[] = {"Shift", "Control", "Alt", "Meta", "a second arrow", "X", "Delete",
                                          "Tab", "Ctrl+S"};

// What the operator does in one step.
enum Op {
    Drag, Nudge, Resize, Turn, Draw, PanelEdit, Align, Restack, GroupThem, Ungroup, Delete, Cut, Paste, Duplicate,
    Fit, Undo, Redo, BackToStart, KeysOver, BoxShown, Input, PanelBack, SideSwitch, OpCount
};
const char *const kOpNames[] = {"drag",   "nudge", "resize", "turn",  "draw",      "panel", "align",
                                "restack", "group", "ungroup", "delete", "cut", "paste", "duplicate",
                                "fit",    "undo",  "redo", "back to start", "keys over an arrow",
                                "box during a drag", "input", "panel typed back", "side switch"};

// A length in tenths of a millimetre with three decimals, as a length typed
// in inches is stored.
double drawnTenths(QRandomGenerator &random, double from, double to)
{
    return std::round((from + random.bounded(to - from)) * 1000.0) / 1000.0;
}

GraphicsItem *makeItem(Kind kind, QRandomGenerator &random)
{
    const QRect rect(0, 0, 120, 70);
    GraphicsItem *item = nullptr;
    switch (kind) {
    case Rect: item = new GraphicsRectItem(rect, false); break;
    case RoundRect: item = new GraphicsRectItem(rect, true); break;
    case Ellipse: item = new GraphicsEllipseItem(rect); break;
    case Text: item = new GraphicsSimpleTextItem(rect, QStringLiteral("Name"), false); break;
    case Date: item = new GraphicsSimpleTextItem(rect, QString(), true); break;
    case Barcode: item = new GraphicsBarCodeItem(rect, false, QStringLiteral("012345")); break;
    case Barcode2D: item = new GraphicsBarCodeItem(rect, true, QStringLiteral("012345")); break;
    case PrintBlock: item = new GraphicsPrintBlockItem(rect); break;
    case Line:
    case Polygon:
    case Bezier:
    case Polyline: {
        GraphicsPolygonItem *points = kind == Line      ? new GraphicsLineItem
                                      : kind == Polygon ? new GraphicsPolygonItem
                                                        : new GraphicsBezier(kind == Bezier);
        const QList<QPointF> at = kind == Line ? QList<QPointF>{{10, 10}, {140, 70}}
                                               : QList<QPointF>{{10, 10}, {120, 20}, {150, 90}, {30, 80}};
        for (const QPointF &p : at)
            points->addPoint(p);
        points->moveControlPoint(points->handleCount(), at.last());
        points->endPoints(QPointF());
        item = points;
        break;
    }
    default: break;
    }
    // Barcodes typed in place, as texts are.
    if (kind == Barcode || kind == Barcode2D)
        item->setTextUpdated(GraphicsItem::doubleclicked);
    item->normalizeGeometry();
    Q_UNUSED(random);
    return item;
}

// Gives the item stored lengths drawn with three decimals.
void placeItem(GraphicsItem *item, QRandomGenerator &random)
{
    const AppUnit::StoredLengths stored;
    // Now and then far beyond the card (a print block of a metre).
    item->setProperty("widthU", random.bounded(5) == 0 ? drawnTenths(random, 1000, 10000) : drawnTenths(random, 60, 320));
    if (item->property("heightU").toDouble() > 0)
        item->setProperty("heightU", drawnTenths(random, 40, 220));
    item->setProperty("leftTop", QPointF(drawnTenths(random, 0, 700), drawnTenths(random, 0, 420)));
    item->setProperty("penWidth", drawnTenths(random, 1, 25));
    item->setProperty("angle", random.bounded(4) == 0 ? 90.0 * random.bounded(4) : 0.0);
}

// A document of plain items and groups (one of them nested sometimes), a
// locked item and a text of the chip's UID sometimes, made at the resolution
// given and saved to a file.
QString writeStartingDocument(QRandomGenerator &random, double dpi, const QString &folder, QString *failure)
{
    CardDocument doc;
    for (DrawScene *each : {doc.front, doc.back})
        each->setDocDpi(dpi, dpi);
    DrawScene *side = doc.view->frontScene();
    const int count = 6 + random.bounded(5);
    QList<GraphicsItem *> items;
    for (int i = 0; i < count; ++i) {
        // Print blocks now and then; every kind otherwise.
        Kind kind = Kind(random.bounded(int(KindCount)));
        if (kind == PrintBlock && random.bounded(2))
            kind = Rect;
        GraphicsItem *item = makeItem(kind, random);
        side->addItem(item);
        placeItem(item, random);
        item->setObjectName(QStringLiteral("Item %1").arg(i + 1));
        if (kind == Text && random.bounded(2))
            item->setTextSource(GraphicsItem::SmartCardUID);
        items << item;
    }
    StackingOrder::number(StackingOrder::items(side));
    // Groups of items that may be grouped (no print block).
    QList<QGraphicsItem *> free;
    for (GraphicsItem *item : qAsConst(items)) {
        if (item->itemKind() != 7)
            free << item;
    }
    const int groups = random.bounded(3);
    QList<QGraphicsItem *> made;
    for (int g = 0; g < groups && free.size() >= 2; ++g) {
        QList<QGraphicsItem *> members;
        members << free.takeAt(random.bounded(free.size())) << free.takeAt(random.bounded(free.size()));
        GraphicsItemGroup *group = side->createGroup(members, true);
        group->setObjectName(QStringLiteral("Group %1").arg(g + 1));
        made << group;
    }
    if (!made.isEmpty() && !free.isEmpty() && random.bounded(2)) {
        GraphicsItemGroup *outer = side->createGroup({made.first(), free.takeFirst()}, true);
        outer->setObjectName(QStringLiteral("Group outer"));
    }
    if (!free.isEmpty() && random.bounded(3) == 0)
        ItemOps::cardItem(free.first())->setItemLock(true);
    const QString path = folder + QStringLiteral("/start.tmb");
    if (!doc.view->saveFile(path))
        *failure = QStringLiteral("the starting document was not saved");
    return path;
}

// A document of every kind of item, each on its own place, with a group, a
// group within a group, a group holding a locked item, a locked item, an
// item that covers the card and two whose middles line up; made at the
// resolution given and saved to a file.
QString writeEveryKindDocument(double dpi, const QString &folder, QString *failure)
{
    CardDocument doc;
    for (DrawScene *each : {doc.front, doc.back})
        each->setDocDpi(dpi, dpi);
    DrawScene *side = doc.view->frontScene();
    QRandomGenerator unused(1);
    int place = 0;
    // Places in a grid of 7 by 5, in tenths of a millimetre.
    auto add = [&](Kind kind, const QString &name) {
        GraphicsItem *item = makeItem(kind, unused);
        side->addItem(item);
        const AppUnit::StoredLengths stored;
        item->setProperty("widthU", 90.125);
        if (item->property("heightU").toDouble() > 0)
            item->setProperty("heightU", 60.375);
        item->setProperty("leftTop", QPointF(25.5 + (place % 7) * 117.25, 20.25 + (place / 7) * 100.5));
        item->setProperty("penWidth", 3.5);
        item->setObjectName(name);
        ++place;
        return item;
    };
    for (int kind = 0; kind < KindCount; ++kind)
        add(Kind(kind), QString::fromLatin1(kKindNames[kind]));
    // An empty text, whose input shows a hint.
    add(Text, QStringLiteral("empty text"))->setProperty("text", QString());
    add(Rect, QStringLiteral("turned"))->setProperty("angle", 30.0);
    add(Rect, QStringLiteral("anchor"));
    add(Rect, QStringLiteral("locked"))->setItemLock(true);
    GraphicsItemGroup *pair = side->createGroup({add(Rect, QStringLiteral("pair rectangle")),
                                                 add(Ellipse, QStringLiteral("pair ellipse"))},
                                                true);
    pair->setObjectName(QStringLiteral("pair"));
    GraphicsItemGroup *inner = side->createGroup({add(Text, QStringLiteral("inner text")),
                                                  add(Line, QStringLiteral("inner line"))},
                                                 true);
    inner->setObjectName(QStringLiteral("inner"));
    GraphicsItemGroup *outer = side->createGroup({inner, add(Polygon, QStringLiteral("outer polygon"))}, true);
    outer->setObjectName(QStringLiteral("outer"));
    GraphicsItem *held = add(Rect, QStringLiteral("held member"));
    held->setItemLock(true);
    side->createGroup({held, add(Ellipse, QStringLiteral("held ellipse"))}, true)
        ->setObjectName(QStringLiteral("held"));
    {
        const AppUnit::StoredLengths stored;
        GraphicsItem *a = add(Rect, QStringLiteral("lined up a"));
        GraphicsItem *b = add(Rect, QStringLiteral("lined up b"));
        b->setProperty("leftTop", QPointF(a->property("leftTop").toPointF().x(), b->property("leftTop").toPointF().y()));
    }
    add(Rect, QStringLiteral("cover"))->fitToCard(side->sceneRect());

    StackingOrder::number(StackingOrder::items(side));
    const QString path = folder + QStringLiteral("/every kind.tmb");
    if (!doc.view->saveFile(path))
        *failure = QStringLiteral("the document was not saved");
    return path;
}

QString nameOf(QGraphicsItem *item)
{
    QObject *object = ItemOps::object(item);
    return object ? object->objectName() : QString();
}

// The side's items and groups, topmost first, by name.
QStringList orderOf(DrawScene *side)
{
    QStringList names;
    for (QGraphicsItem *item : StackingOrder::items(side))
        names << nameOf(item);
    return names;
}

// The same with each one's stacking number and kind, for the record.
QString describeOrder(DrawScene *side)
{
    QStringList out;
    for (QGraphicsItem *item : StackingOrder::items(side)) {
        const GraphicsItem *card = ItemOps::cardItem(item);
        out << QStringLiteral("%1 (z %2, %3%4)")
                   .arg(nameOf(item))
                   .arg(item->zValue())
                   .arg(card ? card->typeName() : QStringLiteral("group"))
                   .arg(item->isSelected() ? QStringLiteral(", selected") : QString());
    }
    return out.join(QStringLiteral(", "));
}

// A print block, which keeps its z value above every other item.
bool isPrintBlock(const QGraphicsItem *item)
{
    const GraphicsItem *card = ItemOps::cardItem(const_cast<QGraphicsItem *>(item));
    return card && card->itemKind() == 7;
}

// The order once new items came (by the tool, a paste): above the items
// there were, which keep their order; a print block above every other item
// (a new one above those there were).
QStringList withNewOnTop(DrawScene *side, const QStringList &before)
{
    QStringList newBlocks, blocks, newItems, rest;
    for (QGraphicsItem *item : StackingOrder::items(side)) {
        const QString name = nameOf(item);
        if (!before.contains(name))
            (isPrintBlock(item) ? newBlocks : newItems) << name;
        else if (isPrintBlock(item))
            blocks << name;
    }
    for (const QString &name : before) {
        if (!blocks.contains(name))
            rest << name;
    }
    return newBlocks + blocks + newItems + rest;
}

QStringList namesOf(const QList<QGraphicsItem *> &items)
{
    QStringList names;
    for (QGraphicsItem *item : items)
        names << nameOf(item);
    return names;
}

// The model's order after the selected items are moved one place up (the
// order topmost first): above the item directly above the topmost of them,
// as one block; from the first or second place, to the top.
QStringList forwardModel(const QStringList &all, const QStringList &selected)
{
    int t = -1;
    for (int i = 0; i < all.size() && t < 0; ++i) {
        if (selected.contains(all.at(i)))
            t = i;
    }
    QStringList rest;
    for (const QString &name : all) {
        if (!selected.contains(name))
            rest << name;
    }
    QStringList block;
    for (const QString &name : all) {
        if (selected.contains(name))
            block << name;
    }
    if (t <= 1)
        return block + rest;
    QStringList order = all.mid(0, t - 1);
    order += block;
    for (const QString &name : all.mid(t - 1)) {
        if (!selected.contains(name))
            order << name;
    }
    return order;
}

QStringList reversedList(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

// The history as the operator meets it: its steps with their texts, where
// it stands and where it was saved, and what Undo and Redo offer.
struct HistoryState
{
    int count = 0;
    int index = 0;
    int clean = 0;
    QStringList texts;
    bool undoOffered = false;
    bool redoOffered = false;
    bool modified = false;

    bool operator==(const HistoryState &o) const
    {
        return count == o.count && index == o.index && clean == o.clean && texts == o.texts
            && undoOffered == o.undoOffered && redoOffered == o.redoOffered && modified == o.modified;
    }
    QString describe() const
    {
        return QStringLiteral("%1 steps, at %2, saved at %3, undo %4, redo %5, %6: %7")
            .arg(count)
            .arg(index)
            .arg(clean)
            .arg(undoOffered ? "offered" : "not offered", redoOffered ? "offered" : "not offered",
                 modified ? "modified" : "not modified")
            .arg(texts.join(QStringLiteral(" | ")));
    }
};

struct Counts
{
    int histories = 0;
    int steps = 0;
    int changes = 0;
    int unitSwitches = 0;
    int undone = 0;
    int reopened = 0;
    int cameBack = 0;
    int cameBackOverRedo = 0;
    int nudgesLeftOpen = 0;
    QMap<QString, int> byOp;
};

} // namespace

class TestEditingHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The scene lists its selection in hash order: one hash seed draws
        // the same histories on every run.
        qSetGlobalQHashSeed(TestHarness::envNumber("TOMBRA_HISTORY_HASH_SEED", 0));
    }

    void init()
    {
        UiPrompt::clearHistory();
        AppUnit::setUnit(AppUnit::MM);
        DrawTool::currentShape = DrawTool::SelectShape;
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        closeWindow();
        AppUnit::setUnit(AppUnit::MM);
        QGuiApplication::clipboard()->clear();
    }

    void drawnHistories_data() { TestParts::addShares(8); }

    void drawnHistories()
    {
        const int histories = TestHarness::envNumber("TOMBRA_HISTORY_ROUNDS", 32);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_HISTORY_SEED", 8906));
        Counts counts;
        for (int round = 0; round < histories; ++round) {
            if (!TestParts::inShare(round))
                continue;
            history(seed + quint32(round), &counts);
            if (QTest::currentTestFailed())
                return;
        }
        const QString ops = TestParts::countsText(counts.byOp);
        qInfo("%d histories, %d drawn steps (%s), %d of them changes, %d unit switches, %d undone and redone "
              "to the start and back, %d saves reopened; %d come-back gestures, %d of them over steps to redo; "
              "%d nudges left open over steps to redo",
              counts.histories, counts.steps, qPrintable(ops), counts.changes,
              counts.unitSwitches, counts.undone, counts.reopened, counts.cameBack, counts.cameBackOverRedo,
              counts.nudgesLeftOpen);
    }

    // Every gesture that ends where it began, on every kind of item (at each
    // of its grips), on a group, on a group within a group and on one
    // holding a locked item, on a locked item and on an item beside a locked
    // one, at each unit and at both resolutions, made while the history
    // holds a step to redo (saved after it, before it, or never): the
    // document as it was to the last digit, the history as it was (its
    // steps and their texts, where it stands and where it was saved, what
    // Undo and Redo offer), and Redo gives what it gave before. So do edits
    // that find everything as they would leave it: a fit to the card, a
    // restack and an alignment.
    // Documents read from files of the project's fixtures (sizes of lines,
    // polygons and curves stored apart from their points, turned and
    // mirrored items, turned groups) take the same gestures.
    void comeBackGesturesLeaveTheHistory_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QString>("family");
        for (const QString &fixture : {QString(), QStringLiteral("every_kind.xml"),
                                       QStringLiteral("turned_every_kind.xml")}) {
            for (double dpi : {300.0, 600.0}) {
                // A fixture is read at the resolution it was made at.
                if (!fixture.isEmpty() && dpi != 300.0)
                    continue;
                for (int unit : {int(AppUnit::MM), int(AppUnit::IN), int(AppUnit::PX)}) {
                    // The gestures of the mouse (turns, grips, the rest),
                    // of the keys, and what is typed, shown or commanded,
                    // each a row of its own.
                    for (const char *family : {"turns", "grips", "mouse", "keys", "typed"})
                        QTest::addRow("%s, unit %d, %g dpi, %s", fixture.isEmpty() ? "made here" : qPrintable(fixture),
                                      unit, dpi, family)
                            << fixture << unit << dpi << QString::fromLatin1(family);
                }
            }
        }
    }

    // Which row a gesture is drawn in.
    static QString familyOf(const QString &gesture)
    {
        if (gesture.startsWith(QLatin1String("arrows")))
            return QStringLiteral("keys");
        for (const char *typed : {"input", "panel", "rotation", "shown", "fitted", "aligned", "adjusted", "brought"}) {
            if (gesture.startsWith(QLatin1String(typed)))
                return QStringLiteral("typed");
        }
        if (gesture.startsWith(QLatin1String("turn")))
            return QStringLiteral("turns");
        return gesture.startsWith(QLatin1String("grip")) ? QStringLiteral("grips") : QStringLiteral("mouse");
    }

    void comeBackGesturesLeaveTheHistory()
    {
        QFETCH(QString, fixture);
        QFETCH(int, unit);
        QFETCH(double, dpi);
        QFETCH(QString, family);
        QTemporaryDir folder;
        QString failure;
        QString path;
        if (fixture.isEmpty()) {
            path = writeEveryKindDocument(dpi, folder.path(), &failure);
        } else {
            // The fixture's text as the file holds it.
            QFile text(QStringLiteral(TOMBRA_TEST_DATA "/document/") + fixture);
            QVERIFY(text.open(QIODevice::ReadOnly));
            path = folder.path() + QStringLiteral("/fixture.tmb");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(DrawView::cryptDocument(text.readAll(), true));
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        DrawView *view = openWindow(path);
        QVERIFY(view);
        DrawScene *side = view->frontScene();
        QUndoStack *stack = view->undoStack();
        AppUnit::setUnit(unit);
        emit AppEvent::instance()->UnitChanged();

        auto byName = [side](const QString &name) -> QGraphicsItem * {
            for (QGraphicsItem *item : side->items()) {
                if (nameOf(item) == name)
                    return item;
            }
            return nullptr;
        };
        // The step to redo: the anchor nudged and undone; saved after the
        // nudge, before it, or never, in turn.
        int histories = 0;
        // The item nudged for the step to redo: the anchor, or in a fixture
        // the lowest unlocked item.
        QGraphicsItem *anchor = byName(QStringLiteral("anchor"));
        for (QGraphicsItem *item : StackingOrder::items(side, Qt::AscendingOrder)) {
            if (!anchor && ItemOps::cardItem(item) && !ItemOps::locked(item))
                anchor = item;
        }
        QVERIFY(anchor);
        auto stepToRedo = [&] {
            stack->clear();
            select(side, {anchor});
            pressKey(side, Qt::Key_Right, 1, false);
            if (histories % 3 == 0)
                view->saveFile(path);
            m_window->undo();
            if (histories % 3 == 1)
                view->saveFile(path);
            ++histories;
        };

        QList<QList<QGraphicsItem *>> selections;
        for (QGraphicsItem *item : StackingOrder::items(side)) {
            if (item != anchor)
                selections << QList<QGraphicsItem *>{item};
        }
        if (fixture.isEmpty()) {
            selections << QList<QGraphicsItem *>{byName(QStringLiteral("rectangle")), byName(QStringLiteral("locked"))};
            selections << QList<QGraphicsItem *>{byName(QStringLiteral("pair")), byName(QStringLiteral("line"))};
            selections << QList<QGraphicsItem *>{byName(QStringLiteral("lined up a")),
                                                 byName(QStringLiteral("lined up b"))};
        } else if (selections.size() >= 2) {
            selections << QList<QGraphicsItem *>{selections.at(0).first(), selections.at(1).first()};
        }

        int gestures = 0;
        QMap<QString, int> kinds;
        for (const QList<QGraphicsItem *> &selection : qAsConst(selections)) {
            const QString what = namesOf(selection).join(QStringLiteral(" and "));
            stepToRedo();
            for (const QString &gesture : gesturesFor(selection)) {
                if (familyOf(gesture) != family)
                    continue;
                if (gesture == QLatin1String("adjusted to its content again")) {
                    // Fitted once (a step), then the step to redo made anew.
                    select(side, selection);
                    adjustToContent(side);
                    stepToRedo();
                }
                if (!stack->canRedo())
                    stepToRedo();
                select(side, selection);
                const QByteArray before = saved(view);
                const HistoryState history = historyOf(stack);
                QVERIFY2(history.redoOffered && stack->canRedo(), "no step to redo");
                const QString where = QStringLiteral("%1 %2 (unit %3, %4 dpi)").arg(what, gesture).arg(unit).arg(dpi);
                const QByteArray redone = redoProbe(view, where);
                if (QTest::currentTestFailed())
                    return;
                comeBack(view, selection, gesture);
                QVERIFY2(!side->nudgeOpen(), qPrintable(where + QStringLiteral(": a nudge is left open")));
                const QByteArray after = saved(view);
                QVERIFY2(after == before, qPrintable(where + QStringLiteral(": left\n") + diff(before, after)));
                const HistoryState now = historyOf(stack);
                QVERIFY2(now == history, qPrintable(where + QStringLiteral(": the history was\n  ") + history.describe()
                                                    + QStringLiteral("\nand is\n  ") + now.describe()));
                QVERIFY2(redoProbe(view, where) == redone,
                         qPrintable(where + QStringLiteral(": Redo gives another document")));
                if (QTest::currentTestFailed())
                    return;
                ++gestures;
                ++kinds[QString(gesture).replace(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("N"))];
            }
        }
        const QString counted = TestParts::countsText(kinds);
        qInfo("%d gestures and unchanging edits on %d selections (%s), over %d histories with a step to redo",
              gestures, int(selections.size()), qPrintable(counted), histories);
    }

    // Arrow keys over steps to redo leave the nudge open, as the newest
    // edit: the items moved, the document modified, the history as it was,
    // Undo offered and Redo not. Whatever the operator does next records
    // it first (another key, a press of the mouse on the card or anywhere
    // in the window, another selection, a save, the close question), or,
    // for Undo, records it and takes it back; Redo waits for it.
    void anOpenNudgeIsTheNewestEdit_data()
    {
        QTest::addColumn<QString>("next");
        for (const char *next : {"another key", "a press on the card", "a press on a ribbon button",
                                 "another selection", "a save", "the close question, cancelled", "Undo", "Redo"})
            QTest::newRow(next) << QString::fromLatin1(next);
    }

    void anOpenNudgeIsTheNewestEdit()
    {
        QFETCH(QString, next);
        QTemporaryDir folder;
        QString failure;
        const QString path = writeEveryKindDocument(300, folder.path(), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        DrawView *view = openWindow(path);
        QVERIFY(view);
        DrawScene *side = view->frontScene();
        QUndoStack *stack = view->undoStack();
        QGraphicsItem *anchor = nullptr;
        QGraphicsItem *other = nullptr;
        for (QGraphicsItem *item : StackingOrder::items(side)) {
            if (nameOf(item) == QLatin1String("anchor"))
                anchor = item;
            else if (nameOf(item) == QLatin1String("rectangle"))
                other = item;
        }
        QVERIFY(anchor && other);
        // The step to redo: the other rectangle nudged and undone.
        select(side, {other});
        pressKey(side, Qt::Key_Down, 1, false);
        m_window->undo();
        const QByteArray start = saved(view);
        const HistoryState history = historyOf(stack);
        QVERIFY(history.redoOffered);

        select(side, {anchor});
        pressKey(side, Qt::Key_Right, 2, false);
        QVERIFY(side->nudgeOpen());
        const QByteArray nudged = saved(view);
        QVERIFY(nudged != start);
        const HistoryState open = historyOf(stack);
        QCOMPARE(open.texts, history.texts);
        QCOMPARE(open.index, history.index);
        QVERIFY(open.undoOffered && !open.redoOffered && open.modified);

        bool recorded = true;
        if (next == QLatin1String("another key")) {
            pressKey(side, Qt::Key_Escape, 1, false);
        } else if (next == QLatin1String("a press on the card")) {
            const QPointF empty = side->sceneRect().bottomRight() - QPointF(3, 3);
            send(view, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
            send(view, QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
        } else if (next == QLatin1String("a press on a ribbon button")) {
            QToolButton *button = m_window->findChild<QToolButton *>();
            QVERIFY(button);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(-50, -50), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(button, &press);
        } else if (next == QLatin1String("another selection")) {
            select(side, {other});
        } else if (next == QLatin1String("a save")) {
            QVERIFY(view->saveFile(path));
        } else if (next == QLatin1String("the close question, cancelled")) {
            UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Cancel));
            QVERIFY(!m_window->mdiArea->activeSubWindow()->close());
            QVERIFY(UiPrompt::lastRequest().text.contains(QStringLiteral("has been modified")));
        } else if (next == QLatin1String("Undo")) {
            m_window->undo();
        } else if (next == QLatin1String("Redo")) {
            m_window->redo();
            recorded = false;
        }
        if (!recorded) {
            // Redo waits: the nudge stays open, the history as it was.
            QVERIFY(side->nudgeOpen());
            QCOMPARE(saved(view), nudged);
            QVERIFY(historyOf(stack) == open);
            return;
        }
        QVERIFY(!side->nudgeOpen());
        QCOMPARE(stack->count(), history.index + 1);
        if (next == QLatin1String("Undo")) {
            // Taken back, and offered to redo.
            QCOMPARE(stack->index(), history.index);
            QCOMPARE(saved(view), start);
            m_window->redo();
            QCOMPARE(saved(view), nudged);
        } else {
            QCOMPARE(stack->index(), history.index + 1);
            QCOMPARE(saved(view), nudged);
            QCOMPARE(view->isModified(), next != QLatin1String("a save"));
            m_window->undo();
            QCOMPARE(saved(view), start);
        }
    }

    // A line whose stored size and corner stand apart from its ends (as
    // other programs write it, as the project's own fixture holds it):
    // gestures that come back leave it as read, with no step and no
    // modified mark, and edits of it undone to the start give the document
    // back as it was opened, redone and undone again as well; at each
    // resolution, on the card and inside a group.
    void aLineReadApartFromItsEndsStaysAsRead_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<bool>("grouped");
        for (double dpi : {150.0, 300.0, 600.0}) {
            for (bool grouped : {false, true})
                QTest::addRow("%g dpi%s", dpi, grouped ? ", in a group" : "") << dpi << grouped;
        }
    }

    void aLineReadApartFromItsEndsStaysAsRead()
    {
        QFETCH(double, dpi);
        QFETCH(bool, grouped);
        QRandomGenerator random(quint32(dpi) + grouped);
        int lines = 0;
        int gestures = 0;
        for (int round = 0; round < 6; ++round) {
            // The fixture's rule first, then lines drawn: a stored size,
            // corner and ends each their own.
            QString line = QStringLiteral(
                "<line ObjectName=\"Rule\" IsPrint=\"1\" RibbonType=\"0\" IsLock=\"0\" Opacity=\"100\" "
                "PenWidth=\"2\" PenStyle=\"1\" PenCapStyle=\"16\" PenColor=\"#ff203040\" BrushColor=\"#ff80a0c0\" "
                "rotate=\"%1\" Left=\"%2\" Top=\"%3\" z=\"4\" width=\"%4\" height=\"%5\"><point x=\"%6\" "
                "y=\"%7\"/><point x=\"%8\" y=\"%9\"/></line>");
            if (round == 0) {
                line = line.arg(0).arg(40).arg(360).arg(500).arg(10).arg(-250).arg(0).arg(250).arg(0);
            } else {
                auto drawn = [&random](double from, double to) {
                    return QString::number(from + random.bounded(to - from), 'g', 6);
                };
                const QString x = drawn(20, 200);
                const QString y = drawn(0, 80);
                line = line.arg(random.bounded(3) == 0 ? 30 : 0)
                           .arg(drawn(20, 300), drawn(20, 250), drawn(5, 600), drawn(0, 200))
                           .arg(QLatin1Char('-') + x, QLatin1Char('-') + y, x, y);
            }
            const QString other = QStringLiteral("<rect ObjectName=\"Beside\" Left=\"600\" Top=\"400\" width=\"100\" "
                                                 "height=\"50\" z=\"1\"/>");
            const QString body = grouped ? QStringLiteral("<group x=\"0\" y=\"-0.001\" rotate=\"0\" ObjectName=\"G\">")
                                               + line + other + QStringLiteral("</group>")
                                         : line + other;
            const QByteArray text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE TOMBRA>"
                                                   "<view width=\"1012\" height=\"648\" DocDpiX=\"%1\" DocDpiY=\"%1\" "
                                                   "Layout=\"1\" CardType=\"0\"><Scene side=\"2\"/><Scene side=\"1\">%2"
                                                   "</Scene></view>")
                                        .arg(dpi)
                                        .arg(body)
                                        .toUtf8();
            QTemporaryDir folder;
            const QString path = folder.path() + QStringLiteral("/line.tmb");
            {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(DrawView::cryptDocument(text, true));
            }
            DrawView *view = openWindow(path);
            QVERIFY(view);
            DrawScene *side = view->frontScene();
            QUndoStack *stack = view->undoStack();
            QGraphicsItem *target = StackingOrder::items(side).first();
            for (QGraphicsItem *item : StackingOrder::items(side)) {
                if (nameOf(item) == QLatin1String("Rule") || nameOf(item) == QLatin1String("G"))
                    target = item;
            }
            const QByteArray opened = saved(view);
            QVERIFY(!view->isModified());
            ++lines;
            const QString where = QStringLiteral("round %1: ").arg(round);
            // Gestures that come back.
            QStringList comeBacks = gesturesFor({target});
            for (const QString &gesture : comeBacks) {
                select(side, {target});
                comeBack(view, {target}, gesture);
                QVERIFY2(saved(view) == opened,
                         qPrintable(where + gesture + QStringLiteral(" left\n") + diff(opened, saved(view))));
                QVERIFY2(stack->count() == 0 && !view->isModified(), qPrintable(where + gesture + " left a step"));
                ++gestures;
            }
            // Edits, undone to the start, redone, undone again.
            select(side, {target});
            const QPointF middle = target->mapToScene(target->boundingRect().center());
            outAndBack(view, DrawTool::SelectShape, middle, {middle + QPointF(30, 20)});
            pressKey(side, Qt::Key_Right, 2, false);
            if (GraphicsItem *card = ItemOps::cardItem(target)) {
                for (const SizeHandleRect *grip : card->m_handles) {
                    const QPointF from = grip->scenePos();
                    outAndBack(view, DrawTool::SelectShape, from, {from + QPointF(15, -10)});
                    select(side, {target});
                }
            }
            QVERIFY2(stack->count() > 0, qPrintable(where + "the edits left no step"));
            for (int pass = 0; pass < 2; ++pass) {
                while (stack->canUndo())
                    m_window->undo();
                QVERIFY2(saved(view) == opened,
                         qPrintable(where + QStringLiteral("undone to the start, pass %1:\n").arg(pass)
                                    + diff(opened, saved(view))));
                QVERIFY(!view->isModified());
                while (stack->canRedo())
                    m_window->redo();
            }
        }
        qInfo("%d lines read at %g dpi%s, %d gestures that came back", lines, dpi, grouped ? " in groups" : "", gestures);
    }

private:
    MainWindow *m_window = nullptr;

    DrawView *openWindow(const QString &path) { return EditorWindow::open(m_window, path); }

    void select(DrawScene *side, const QList<QGraphicsItem *> &items) { EditorWindow::select(m_window, side, items); }

    // "Adjust to real size": measured as the text is next painted.
    void adjustToContent(DrawScene *side)
    {
        trigger(m_window->adjustToRealSize);
        QImage image(side->sceneRect().size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        side->render(&painter);
        painter.end();
        QCoreApplication::processEvents();
    }

    // The gestures that end where they began, and the edits that find the
    // selection as they would leave it, that the operator can make on it:
    // keys pressed over held arrows, drags whose release never comes (a box
    // shown before it), inputs typed into and given up or typed back, panel
    // values typed as they show, a turn of -360 degrees, the back side shown
    // and the front again.
    QStringList gesturesFor(const QList<QGraphicsItem *> &selection)
    {
        QStringList gestures{QStringLiteral("plain click"), QStringLiteral("dragged out and back"),
                             QStringLiteral("arrows right, left one by one"),
                             QStringLiteral("arrows down, up held"), QStringLiteral("arrows up, down, unit switched between"),
                             QStringLiteral("dragged out and back, a box shown before the release"),
                             QStringLiteral("shown the back side and the front again")};
        for (const char *key : kKeysOverArrows)
            gestures << QStringLiteral("arrows held under %1 and back").arg(QLatin1String(key));
        GraphicsItem *card = selection.size() == 1 ? ItemOps::cardItem(selection.first()) : nullptr;
        if (card && !card->itemLock()) {
            for (const SizeHandleRect *grip : card->m_handles) {
                gestures << QStringLiteral("grip %1 out and back").arg(grip->handleId())
                         << QStringLiteral("turned at grip %1 out and back").arg(grip->handleId());
            }
            if (!card->m_handles.isEmpty()) {
                gestures << QStringLiteral("turn tool click on grip %1").arg(card->m_handles.first()->handleId())
                         << QStringLiteral("grip %1 out and back, a box shown before the release")
                                .arg(card->m_handles.first()->handleId());
            }
            // A typed text's input typed into and given up, or typed and
            // erased again and taken (an empty text too, whose field shows
            // its hint, which is no value).
            const bool text = card->typeName() == QLatin1String("Text");
            const bool typed = card->getTextSource() == GraphicsItem::Keyboard
                               && (text || (card->typeName().startsWith(QLatin1String("BarCode"))
                                            && card->getTextUpdated() == GraphicsItem::doubleclicked))
                               && (text || !card->property("barcodedata").toString().isEmpty());
            if (typed)
                gestures << QStringLiteral("input typed into and given up")
                         << QStringLiteral("input typed, erased and taken");
            // Panel rows typed as they show.
            if (auto *side = qobject_cast<DrawScene *>(card->scene()))
                select(side, selection);
            for (const char *row : {"leftTop.X", "leftTop.Y", "widthU", "heightU"}) {
                if (panelRow(QString::fromLatin1(row)))
                    gestures << QStringLiteral("panel %1 typed as shown").arg(QLatin1String(row));
            }
            // Whole turns, either way.
            if (panelRow(QStringLiteral("angle")) && card->itemAngle() == 0)
                gestures << QStringLiteral("rotation -360 typed") << QStringLiteral("rotation 360 typed")
                         << QStringLiteral("rotation 720 typed");
        }
        const QString name = nameOf(selection.first());
        if (name == QLatin1String("cover"))
            gestures << QStringLiteral("fitted to the card");
        if (name == QLatin1String("lined up a"))
            gestures << QStringLiteral("aligned on their middles");
        if (name == QLatin1String("text"))
            gestures << QStringLiteral("adjusted to its content again");

        if (StackingOrder::items(selection.first()->scene()).first() == selection.first())
            gestures << QStringLiteral("brought to the front");
        return gestures;
    }

    // A row of the panel's "Basic" group ("leftTop.X" for a part of the
    // position) while it is there and enabled; null otherwise.
    QtVariantProperty *panelRow(const QString &path) const
    {
        const QStringList parts = path.split(QLatin1Char('.'));
        auto *row = static_cast<QtVariantProperty *>(m_window->propertyPanel->row(QStringLiteral("Basic"), parts.first()));
        if (!row || !row->isEnabled())
            return nullptr;
        if (parts.size() == 1)
            return row;
        for (QtProperty *sub : row->subProperties()) {
            if (sub->propertyName() == parts.at(1) && sub->isEnabled())
                return static_cast<QtVariantProperty *>(sub);
        }
        return nullptr;
    }

    // The value a row shows, at the decimals it shows.
    double shownValue(const QString &path) const
    {
        const QString name = path.section(QLatin1Char('.'), 0, 0);
        QtVariantProperty *row = panelRow(name);
        QtVariantProperty *part = panelRow(path);
        const QVariant decimals = m_window->propertyPanel->manager()->attributeValue(row, QStringLiteral("decimals"));
        const double value = part->value().toDouble();
        return decimals.isValid() ? QString::number(value, 'f', decimals.toInt()).toDouble() : value;
    }

    // A box shown over the window, as a message shown during a drag: the
    // release of the mouse goes to it.
    static void showBox()
    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Shown during the drag"),
                        QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.close();
    }

    // Right held (a press and its repeat), the key pressed and let go over
    // it, Right held on for one more repeat and let go. What it moved.
    QPointF arrowHeldUnder(DrawView *view, const QString &over)
    {
        const double step = AppUnit::stepInPixels(view->currentScene()->dpiX());
        // Where the window sends them, its shortcuts first: Delete and
        // Ctrl+S act as the window's commands.
        focusCard(view);
        auto key = [](QEvent::Type type, int code, Qt::KeyboardModifiers modifiers, bool repeated) {
            OperatorInput::key(type, code, modifiers, repeated);
        };
        QPointF moved(2 * step, 0);
        key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, false);
        key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, true);
        if (over == QLatin1String("a second arrow")) {
            key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, false);
            key(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, false);
            moved += QPointF(0, step);
            key(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, false);
            return moved;
        }
        const struct { const char *name; int code; Qt::KeyboardModifiers modifiers; } keys[] = {
            {"Shift", Qt::Key_Shift, Qt::ShiftModifier},     {"Control", Qt::Key_Control, Qt::ControlModifier},
            {"Alt", Qt::Key_Alt, Qt::AltModifier},           {"Meta", Qt::Key_Meta, Qt::MetaModifier},
            {"X", Qt::Key_X, Qt::NoModifier},                {"Delete", Qt::Key_Delete, Qt::NoModifier},
            {"Tab", Qt::Key_Tab, Qt::NoModifier},            {"Ctrl+S", Qt::Key_S, Qt::ControlModifier},
        };
        for (const auto &each : keys) {
            if (over != QLatin1String(each.name))
                continue;
            if (each.code == Qt::Key_S)
                key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, false);
            key(QEvent::KeyPress, each.code, each.modifiers, false);
            // The arrow goes on repeating while the other key is down.
            key(QEvent::KeyPress, Qt::Key_Right, each.modifiers, true);
            key(QEvent::KeyRelease, each.code, each.modifiers, false);
            if (each.code == Qt::Key_S)
                key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, false);
        }
        key(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, false);
        return moved + QPointF(step, 0);
    }

    void comeBack(DrawView *view, const QList<QGraphicsItem *> &selection, const QString &gesture)
    {
        DrawScene *side = view->frontScene();
        QGraphicsItem *first = selection.first();
        const QPointF middle = first->mapToScene(first->boundingRect().center());
        const QList<QPointF> away{middle + QPointF(31.5, -17.25), middle + QPointF(-12, 44.75)};
        if (gesture == QLatin1String("plain click")) {
            outAndBack(view, DrawTool::SelectShape, middle, {});
        } else if (gesture == QLatin1String("dragged out and back")) {
            outAndBack(view, DrawTool::SelectShape, middle, away);
        } else if (gesture == QLatin1String("arrows right, left one by one")) {
            pressKey(side, Qt::Key_Right, 2, false);
            pressKey(side, Qt::Key_Left, 2, false);
        } else if (gesture == QLatin1String("arrows down, up held")) {
            pressKey(side, Qt::Key_Down, 3, true);
            pressKey(side, Qt::Key_Up, 3, true);
        } else if (gesture == QLatin1String("arrows up, down, unit switched between")) {
            pressKey(side, Qt::Key_Up, 1, false);
            const int shown = AppUnit::unit();
            AppUnit::setUnit(shown == AppUnit::PX ? AppUnit::IN : AppUnit::PX);
            emit AppEvent::instance()->UnitChanged();
            AppUnit::setUnit(shown);
            emit AppEvent::instance()->UnitChanged();
            pressKey(side, Qt::Key_Down, 1, false);
        } else if (gesture == QLatin1String("dragged out and back, a box shown before the release")) {
            outAndBack(view, DrawTool::SelectShape, middle, away, false);
            showBox();
            send(view, QEvent::MouseMove, middle + QPointF(3, 2), Qt::NoButton, Qt::NoButton);
        } else if (gesture.startsWith(QLatin1String("arrows held under "))) {
            const QString over = gesture.mid(18).section(QStringLiteral(" and back"), 0, 0);
            const QPointF moved = arrowHeldUnder(view, over);
            const double step = AppUnit::stepInPixels(side->dpiX());
            for (int i = 0; i < qRound(moved.x() / step); ++i)
                pressKey(side, Qt::Key_Left, 1, false);
            for (int i = 0; i < qRound(moved.y() / step); ++i)
                pressKey(side, Qt::Key_Up, 1, false);
        } else if (gesture == QLatin1String("shown the back side and the front again")) {
            QVERIFY(trigger(m_window->backSideAct));
            QCOMPARE(view->cardSide(), 2);
            QVERIFY(trigger(m_window->frontSideAct));
            QCOMPARE(view->cardSide(), 1);
        } else if (gesture.startsWith(QLatin1String("panel "))) {
            const QString path = gesture.section(QLatin1Char(' '), 1, 1);
            QtVariantProperty *row = panelRow(path);
            QVERIFY(row);
            row->setValue(shownValue(path));
        } else if (gesture.startsWith(QLatin1String("rotation "))) {
            QtVariantProperty *row = panelRow(QStringLiteral("angle"));
            QVERIFY(row);
            row->setValue(gesture.section(QLatin1Char(' '), 1, 1).toDouble());
        } else if (gesture.startsWith(QLatin1String("grip ")) || gesture.startsWith(QLatin1String("turn"))) {
            GraphicsItem *card = ItemOps::cardItem(first);
            const int id = QRegularExpression(QStringLiteral("grip (\\d+)")).match(gesture).captured(1).toInt();
            const SizeHandleRect *grip = nullptr;
            for (const SizeHandleRect *each : card->m_handles) {
                if (each->handleId() == id)
                    grip = each;
            }
            QVERIFY(grip);
            const QPointF from = grip->scenePos();
            if (gesture.endsWith(QLatin1String("a box shown before the release"))) {
                outAndBack(view, DrawTool::SelectShape, from, {from + QPointF(23.5, 17.25), from + QPointF(-9, 31)},
                           false);
                showBox();
                send(view, QEvent::MouseMove, from + QPointF(40, 25), Qt::NoButton, Qt::NoButton);
            } else if (gesture.startsWith(QLatin1String("grip"))) {
                outAndBack(view, DrawTool::SelectShape, from, {from + QPointF(23.5, 17.25), from + QPointF(-9, 31)});
            } else if (gesture.startsWith(QLatin1String("turn tool click"))) {
                outAndBack(view, DrawTool::RotateShape, from, {});
            } else {
                const QPointF centre = card->mapToScene(card->localRect().center());
                const QPointF arm = from - centre;
                const double turn = qDegreesToRadians(47.0);
                outAndBack(view, DrawTool::RotateShape, from,
                           {centre + QPointF(arm.x() * std::cos(turn) - arm.y() * std::sin(turn),
                                             arm.x() * std::sin(turn) + arm.y() * std::cos(turn))});
            }
        } else if (gesture == QLatin1String("fitted to the card")) {
            trigger(m_window->fitToCardAct);
        } else if (gesture == QLatin1String("brought to the front")) {
            trigger(m_window->bringToFrontAct);
        } else if (gesture == QLatin1String("aligned on their middles")) {
            trigger(m_window->hCenterAct);
        } else if (gesture == QLatin1String("adjusted to its content again")) {
            adjustToContent(side);
        } else if (gesture.startsWith(QLatin1String("input"))) {
            // A character typed, and for "erased" taken out again (the
            // text emptied on the way); then given up or taken.
            const bool taken = gesture.endsWith(QLatin1String("taken"));
            UiPrompt::clearHistory();
            UiPrompt::queueReply(UiPrompt::Reply::dialogDone(taken ? QDialog::Accepted : QDialog::Rejected,
                                                             [taken](QDialog *dialog) {
                                                                 auto *input = qobject_cast<QInputDialog *>(dialog);
                                                                 if (!input)
                                                                     return;
                                                                 const QString was = input->textValue();
                                                                 input->setTextValue(was + QStringLiteral("7"));
                                                                 if (!taken)
                                                                     return;
                                                                 input->setTextValue(QString());
                                                                 input->setTextValue(was);
                                                             }));
            // The double-click edits the selected item, wherever it lands.
            DrawTool::currentShape = DrawTool::SelectShape;
            send(view, QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton);
            send(view, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
            QCOMPARE(UiPrompt::lastRequest().kind, UiPrompt::Dialog);
        }
        DrawTool::currentShape = DrawTool::SelectShape;
    }

    void closeWindow() { EditorWindow::close(m_window); }

    static void switchUnit(QRandomGenerator &random) { EditorWindow::switchUnit(random); }

    static QByteArray saved(DrawView *view) { return view->documentXml(); }

    // The stacking order a saved document holds: each element of a side
    // (at every depth of groups) with its name and stacking number, in the
    // order written.
    static QByteArray stackingOf(const QByteArray &xml)
    {
        QByteArray out;
        QXmlStreamReader reader(xml);
        int depth = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement()) {
                const QXmlStreamAttributes a = reader.attributes();
                if (a.hasAttribute(QLatin1String("ObjectName")))
                    out += QByteArray(depth, ' ') + reader.name().toUtf8() + ' '
                           + a.value(QLatin1String("ObjectName")).toUtf8() + " z="
                           + a.value(QLatin1String("z")).toUtf8() + '\n';
                ++depth;
            } else if (reader.isEndElement()) {
                --depth;
            }
        }
        return out;
    }

    // A save reopens in the stacking order it was written in, with the same
    // stacking numbers.
    static QString reopenFails(DrawView *view)
    {
        const QByteArray xml = saved(view);
        CardDocument again;
        QXmlStreamReader reader(xml);
        if (!again.view->readDocument(&reader))
            return QStringLiteral("the saved document does not open");
        const QByteArray written = again.view->documentXml();
        return stackingOf(written) == stackingOf(xml)
                   ? QString()
                   : QStringLiteral("reopened, the order is written otherwise:\n") + diff(stackingOf(xml), stackingOf(written));
    }

    static QString diff(const QByteArray &a, const QByteArray &b) { return EditorWindow::diff(a, b); }

    void send(DrawView *view, QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget *viewport = view->viewport();
        const QPoint p = view->mapFromScene(at);
        QMouseEvent event(type, p, viewport->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }

    void dragWithSelectTool(DrawView *view, const QPointF &from, const QPointF &to)
    {
        dragWithTool(view, DrawTool::SelectShape, from, to);
    }

    void dragWithTool(DrawView *view, int tool, const QPointF &from, const QPointF &to)
    {
        DrawTool::currentShape = tool;
        send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        send(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    // Types a value into a row of the panel, in the unit shown and the
    // decimals the row shows. False when the row is not there or disabled.
    bool typeIntoPanel(QRandomGenerator &random, QString *what)
    {
        PropertyController *panel = m_window->propertyPanel;
        struct Row
        {
            const char *group;
            const char *name;
            const char *part; // of the position
            double fromMm, toMm;
        };
        static const Row rows[] = {
            {"Basic", "leftTop", "X", -5, 80},        {"Basic", "leftTop", "Y", -5, 50},
            {"Basic", "widthU", nullptr, 2, 60},      {"Basic", "heightU", nullptr, 2, 40},
            {"Basic", "angle", nullptr, 0, 360},      {"Outline/Fill", "penWidth", nullptr, 0.1, 3},
            {"Outline/Fill", "shaperoundx", nullptr, 0, 8}, {"Barcode", "xScale", nullptr, 0.1, 0.5},
        };
        const Row &row = rows[random.bounded(int(sizeof rows / sizeof *rows))];
        auto *property = static_cast<QtVariantProperty *>(
            panel->row(QString::fromLatin1(row.group), QString::fromLatin1(row.name)));
        if (!property || !property->isEnabled())
            return false;
        const bool turn = QByteArray(row.name) == "angle";
        const int decimals = turn ? 2 : AppUnit::unit() == AppUnit::IN ? 4 : AppUnit::unit() == AppUnit::PX ? 0 : 2;
        const bool size = QByteArray(row.name) == "widthU" || QByteArray(row.name) == "heightU";
        const double mm = size && random.bounded(5) == 0 ? 60 + random.bounded(940.0)
                                                         : row.fromMm + random.bounded(row.toMm - row.fromMm);
        const double dpi = m_window->activeMdiChild()->currentScene()->dpiX();
        double value = turn ? mm : AppUnit::toUnit(mm * AppUnit::TenthsPerMM, dpi);
        const double scale = std::pow(10.0, decimals);
        value = std::round(value * scale) / scale;
        *what = QStringLiteral(" %1%2 = %3 (unit %4)")
                    .arg(QLatin1String(row.name), row.part ? QStringLiteral(".") + QLatin1String(row.part) : QString())
                    .arg(value)
                    .arg(AppUnit::unit());
        if (!row.part) {
            property->setValue(value);
            return true;
        }
        for (QtProperty *sub : property->subProperties()) {
            if (sub->propertyName() == QLatin1String(row.part) && sub->isEnabled()) {
                static_cast<QtVariantProperty *>(sub)->setValue(value);
                return true;
            }
        }
        return false;
    }

    // Keys typed on the card, where the window sends them.
    void pressKey(DrawScene *side, int key, int presses, bool held)
    {
        if (side->m_pView)
            focusCard(side->m_pView);
        for (int i = 0; i < presses; ++i) {
            OperatorInput::key(QEvent::KeyPress, key, Qt::NoModifier, held && i > 0);
            if (!held || i == presses - 1)
                OperatorInput::key(QEvent::KeyRelease, key, Qt::NoModifier);
        }
    }

    // The card view holding the focus in the active window, as after a
    // click on it (a key that moved the focus away, Tab, does so).
    void focusCard(DrawView *view)
    {
        if (QApplication::activeWindow() != m_window || !view->hasFocus())
            QVERIFY(OperatorInput::focusCard(m_window, view));
    }

    // A press, a way out and back, and the release where the press was
    // (unless it never comes).
    void outAndBack(DrawView *view, int tool, const QPointF &from, const QList<QPointF> &way, bool released = true)
    {
        DrawTool::currentShape = tool;
        send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        send(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (const QPointF &at : way)
            send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::LeftButton);
        if (released)
            send(view, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    }

    // Edits that end where they began: every grip of an item (of its size
    // or of a point) dragged out and back to where it was pressed, arrow
    // keys that take the selection out and back (held or pressed one by
    // one, the unit switched and back between), the selection dragged out
    // and back, or an item turned out and back. What was done, for the
    // record.
    QString backToStart(QRandomGenerator &random, DrawView *view, DrawScene *side)
    {
        QString what;
        for (int gesture = 0; gesture < 3; ++gesture)
            what += oneBackToStart(random, view, side);
        return what;
    }

    QString oneBackToStart(QRandomGenerator &random, DrawView *view, DrawScene *side)
    {
        auto away = [&random](const QPointF &from) {
            return QList<QPointF>{from + QPointF(-40 + random.bounded(80.0), -40 + random.bounded(80.0)),
                                  from + QPointF(-40 + random.bounded(80.0), -40 + random.bounded(80.0))};
        };
        // 0 grips sized, 1 turned, 2 drag, 3 arrows, 4 turn tool clicks on
        // the grips, 5 a plain click.
        const int how = random.bounded(6);
        if (how <= 1 || how == 4) {
            // The grips belong to a single item: one of the side's own
            // items is chosen alone when the selection is not one.
            QList<QGraphicsItem *> selected = side->selectedItems();
            if (selected.size() != 1 || !ItemOps::cardItem(selected.first())) {
                QList<QGraphicsItem *> cards;
                for (QGraphicsItem *item : StackingOrder::items(side)) {
                    if (ItemOps::cardItem(item))
                        cards << item;
                }
                if (cards.isEmpty())
                    return QString();
                side->clearSelection();
                cards.at(random.bounded(cards.size()))->setSelected(true);
                m_window->updateProperties();
                selected = side->selectedItems();
            }
            GraphicsItem *card = ItemOps::cardItem(selected.first());
            QString what = QStringLiteral(" %1 %2 at grips")
                               .arg(nameOf(card), how == 0 ? "sized" : how == 1 ? "turned" : "clicked with the turn tool");
            QList<int> ids;
            for (const SizeHandleRect *grip : card->m_handles)
                ids << grip->handleId();
            for (int id : ids) {
                const SizeHandleRect *grip = nullptr;
                for (const SizeHandleRect *each : card->m_handles) {
                    if (each->handleId() == id)
                        grip = each;
                }
                if (!grip)
                    continue;
                const QPointF from = grip->scenePos();
                what += QStringLiteral(" %1").arg(id);
                if (how == 0) {
                    outAndBack(view, DrawTool::SelectShape, from, away(from));
                } else if (how == 4) {
                    outAndBack(view, DrawTool::RotateShape, from, {});
                } else {
                    const QPointF centre = card->mapToScene(card->localRect().center());
                    const double turn = qDegreesToRadians(-120 + random.bounded(240.0));
                    const QPointF arm = from - centre;
                    const QPointF to = centre + QPointF(arm.x() * std::cos(turn) - arm.y() * std::sin(turn),
                                                       arm.x() * std::sin(turn) + arm.y() * std::cos(turn));
                    outAndBack(view, DrawTool::RotateShape, from, {to});
                }
            }
            return what;
        }
        // Any selection: items, groups, locked items among them.
        const QList<QGraphicsItem *> selected = side->selectedItems();
        if (selected.isEmpty())
            return QString();
        if (how == 2 || how == 5) {
            QGraphicsItem *item = selected.first();
            const QPointF from = item->mapToScene(item->boundingRect().center());
            outAndBack(view, DrawTool::SelectShape, from, how == 2 ? away(from) : QList<QPointF>());
            return how == 2 ? QStringLiteral(" dragged out and back") : QStringLiteral(" clicked");
        }
        const int keys[][2] = {{Qt::Key_Right, Qt::Key_Left}, {Qt::Key_Left, Qt::Key_Right},
                               {Qt::Key_Down, Qt::Key_Up}, {Qt::Key_Up, Qt::Key_Down}};
        const int *pair = keys[random.bounded(4)];
        const int presses = 1 + random.bounded(4);
        const bool heldOut = random.bounded(2);
        const bool heldBack = random.bounded(2);
        pressKey(side, pair[0], presses, heldOut);
        QString what = QStringLiteral(" %1 arrow presses out (%2)").arg(presses).arg(heldOut ? "held" : "one by one");
        if (random.bounded(2)) {
            const int shown = AppUnit::unit();
            switchUnit(random);
            what += QStringLiteral(", unit %1 and back").arg(AppUnit::unit());
            AppUnit::setUnit(shown);
            emit AppEvent::instance()->UnitChanged();
        }
        pressKey(side, pair[1], presses, heldBack);
        return what + QStringLiteral(" and back (%1)").arg(heldBack ? "held" : "one by one");
    }

    HistoryState historyOf(QUndoStack *stack)
    {
        HistoryState state;
        state.count = stack->count();
        state.index = stack->index();
        state.clean = stack->cleanIndex();
        for (int i = 0; i < stack->count(); ++i)
            state.texts << stack->text(i);
        m_window->updateActions();
        state.undoOffered = m_window->undoAct->isEnabled();
        state.redoOffered = m_window->redoAct->isEnabled();
        if (DrawView *view = m_window->activeMdiChild())
            state.modified = view->isWindowModified();
        return state;
    }

    // Redo as the operator gives it, and undo again: the document Redo
    // gives. Undone, the document and the history are as they were.
    QByteArray redoProbe(DrawView *view, const QString &where)
    {
        QUndoStack *stack = view->undoStack();
        const QByteArray was = saved(view);
        const HistoryState history = historyOf(stack);
        m_window->redo();
        const QByteArray redone = saved(view);
        [&] { QVERIFY2(stack->index() == history.index + 1, qPrintable(where + QStringLiteral(": Redo did nothing"))); }();
        m_window->undo();
        [&] {
            QVERIFY2(saved(view) == was, qPrintable(where + QStringLiteral(": Redo and Undo left\n") + diff(was, saved(view))));
            QVERIFY2(historyOf(stack) == history,
                     qPrintable(where + QStringLiteral(": Redo and Undo left the history\n  ")
                                + historyOf(stack).describe()));
        }();
        return redone;
    }

    // Triggers an action the way the operator does, when it is enabled.
    bool trigger(QAction *action) { return EditorWindow::trigger(m_window, action); }

    void history(quint32 seed, Counts *counts)
    {
        // Each history on its own: nothing on the clipboard, millimetres
        // shown, group colours drawn alike.
        QGuiApplication::clipboard()->clear();
        AppUnit::setUnit(AppUnit::MM);
        std::srand(seed);
        QRandomGenerator random(seed);
        QTemporaryDir folder;
        QString failure;
        // Documents of both resolutions the program offers, in turn.
        const double dpi = seed % 2 ? 600.0 : 300.0;
        const QString start = writeStartingDocument(random, dpi, folder.path(), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        closeWindow();
        m_window = new MainWindow(nullptr, nullptr);
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->resize(1800, 1300);
        m_window->show();
        // The document as it was saved, reopened.
        QVERIFY(m_window->loadFile(start, false));
        DrawView *view = m_window->activeMdiChild();
        QVERIFY(view);
        if (QMdiSubWindow *sub = m_window->mdiArea->activeSubWindow())
            sub->showMaximized();
        view->resetTransform();
        DrawScene *side = view->frontScene();
        QUndoStack *stack = view->undoStack();
        stack->clear();
        QVERIFY2(reopenFails(view).isEmpty(), qPrintable(QStringLiteral("seed %1: ").arg(seed) + reopenFails(view)));

        ++counts->histories;
        QMap<int, QByteArray> recorded{{stack->index(), saved(view)}};
        const int steps = 40 + random.bounded(6);
        for (int step = 0; step < steps; ++step) {
            if (random.bounded(4) == 0) {
                switchUnit(random);
                ++counts->unitSwitches;
            }
            // The selection: one to three of the side's items and groups.
            side->clearSelection();
            const QList<QGraphicsItem *> all = StackingOrder::items(side);
            const int chosenCount = all.isEmpty() ? 0 : 1 + random.bounded(qMin(3, all.size()));
            QList<QGraphicsItem *> pool = all;
            for (int i = 0; i < chosenCount; ++i)
                pool.takeAt(random.bounded(pool.size()))->setSelected(true);
            m_window->updateProperties();

            const Op op = Op(random.bounded(int(OpCount)));
            QString where = QStringLiteral("seed %1 step %2 %3 of %4").arg(seed).arg(step).arg(kOpNames[op])
                                .arg(namesOf(side->orderedSelectedItems()).join(QStringLiteral(", ")));
            // The operations that may end where they began, drawn over
            // steps to redo too.
            const bool mayComeBack = op == BackToStart || op == KeysOver || op == BoxShown || op == Input
                                     || op == PanelBack || op == SideSwitch;
            if (mayComeBack && stack->index() > 0 && !stack->canRedo() && random.bounded(3) > 0) {
                // Steps to redo for the gesture to leave alone: the last
                // step undone, now and then after a save (the history then
                // stands before the place it was saved at).
                if (random.bounded(3) == 0) {
                    QVERIFY2(view->saveFile(start), qPrintable(where + QStringLiteral(": the save failed")));
                    where += QStringLiteral(" (saved");
                } else {
                    where += QStringLiteral(" (");
                }
                m_window->undo();
                where += QStringLiteral(" and undone)");
                QVERIFY2(saved(view) == recorded.value(stack->index()), qPrintable(where));
                m_window->updateProperties();
            }
            const QByteArray before = saved(view);
            const HistoryState historyBefore = historyOf(stack);
            // What Redo gives, before the step.
            QByteArray redoneBefore;
            if (mayComeBack && historyBefore.redoOffered) {
                redoneBefore = redoProbe(view, where);
                if (QTest::currentTestFailed())
                    return;
            }
            const QStringList orderBefore = orderOf(side);
            const QStringList selectedNames = namesOf(side->orderedSelectedItems());
            const int index = stack->index();
            const QUndoCommand *top = index > 0 ? stack->command(index - 1) : nullptr;
            QStringList expected = orderBefore; // the model's order after the step
            bool modelled = true;
            QStringList movedByStacking;
            for (QGraphicsItem *item : side->orderedSelectedItems()) {
                GraphicsItem *card = ItemOps::cardItem(item);
                if (card)
                    movedByStacking << nameOf(item);
            }
            const QList<QGraphicsItem *> selectedBefore = side->orderedSelectedItems();
            QList<QGraphicsItem *> lockedBefore;
            for (QGraphicsItem *item : selectedBefore) {
                if (ItemOps::locked(item))
                    lockedBefore << item;
            }
            QList<QGraphicsItem *> groupBefore;
            QString groupName;
            // Ungroup takes the item selected first.
            if (!side->selectedItems().isEmpty()) {
                groupBefore = StackingOrder::membersOf(side->selectionInOrder().constFirst());
                groupName = nameOf(side->selectionInOrder().constFirst());
            }

            // The document at each step the operation made, as it came.
            QMap<int, QByteArray> witnessed;
            QMetaObject::Connection witnessing;
            // 0 typed as shown, 1 typed out and back, 2 a turn of -360, 3 a
            // value typed in another unit, then out and back to it.
            int panelWay = -1;
            QByteArray panelFirst;
            switch (op) {
            case Drag: {
                QGraphicsItem *item = side->selectedItems().isEmpty() ? nullptr : side->selectedItems().first();
                if (!item)
                    break;
                const QPointF from = item->mapToScene(item->boundingRect().center());
                const QPointF to = from + QPointF(-50 + random.bounded(100.0), -50 + random.bounded(100.0));
                where += QStringLiteral(" from (%1, %2) to (%3, %4)").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
                dragWithSelectTool(view, from, to);
                break;
            }
            case Nudge: {
                const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
                const int key = keys[random.bounded(4)];
                const int presses = 1 + random.bounded(3);
                focusCard(view);
                for (int i = 0; i < presses; ++i)
                    OperatorInput::key(QEvent::KeyPress, key, Qt::NoModifier);
                OperatorInput::key(QEvent::KeyRelease, key, Qt::NoModifier);
                if (side->nudgeOpen()) {
                    // Over steps to redo the nudge stays open: the history
                    // as it was, Undo offered and Redo not, until the
                    // operator goes on (here with another key).
                    const HistoryState open = historyOf(stack);
                    QVERIFY2(open.count == historyBefore.count && open.index == historyBefore.index
                                 && open.clean == historyBefore.clean && open.texts == historyBefore.texts
                                 && open.undoOffered && !open.redoOffered,
                             qPrintable(where + QStringLiteral(": the open nudge left the history ")
                                        + open.describe()));
                    QVERIFY2(view->isModified(), qPrintable(where + QStringLiteral(": an open nudge is no change")));
                    ++counts->nudgesLeftOpen;
                    focusCard(view);
                    OperatorInput::keyClick(Qt::Key_Escape);
                    QVERIFY2(!side->nudgeOpen(), qPrintable(where + QStringLiteral(": another key left the nudge open")));
                }
                break;
            }
            case Resize: {
                const QList<QGraphicsItem *> selected = side->selectedItems();
                GraphicsItem *card = selected.size() == 1 ? ItemOps::cardItem(selected.first()) : nullptr;
                if (!card || card->itemLock())
                    break;
                QList<const SizeHandleRect *> grips;
                for (const SizeHandleRect *handle : card->m_handles) {
                    if (handle->handleId() >= 1 && handle->handleId() <= 8)
                        grips << handle;
                }
                if (grips.isEmpty())
                    break;
                const SizeHandleRect *grip = grips.at(random.bounded(grips.size()));
                const QPointF from = grip->scenePos();
                const QPointF to = from + QPointF(-40 + random.bounded(80.0), -40 + random.bounded(80.0));
                where += QStringLiteral(" grip %1").arg(grip->handleId());
                dragWithSelectTool(view, from, to);
                break;
            }
            case Turn: {
                // A grip of the single selected item, dragged with the
                // rotation tool.
                const QList<QGraphicsItem *> selected = side->selectedItems();
                GraphicsItem *card = selected.size() == 1 ? ItemOps::cardItem(selected.first()) : nullptr;
                if (!card || card->itemLock() || card->m_handles.isEmpty())
                    break;
                const SizeHandleRect *grip = card->m_handles.at(random.bounded(card->m_handles.size()));
                const QPointF centre = card->mapToScene(card->localRect().center());
                const QPointF from = grip->scenePos();
                const double turn = qDegreesToRadians(-120 + random.bounded(240.0));
                const QPointF arm = from - centre;
                const QPointF to = centre + QPointF(arm.x() * std::cos(turn) - arm.y() * std::sin(turn),
                                                   arm.x() * std::sin(turn) + arm.y() * std::cos(turn));
                where += QStringLiteral(" grip %1").arg(grip->handleId());
                dragWithTool(view, DrawTool::RotateShape, from, to);
                break;
            }
            case Draw: {
                // A rectangle drawn on the card: it goes on top.
                const QPointF from(40 + random.bounded(800.0), 40 + random.bounded(500.0));
                const QPointF to = from + QPointF(20 + random.bounded(150.0), 15 + random.bounded(100.0));
                dragWithTool(view, DrawTool::RectShape, from, to);
                expected = withNewOnTop(side, orderBefore);
                break;
            }
            case PanelEdit: {
                QString what;
                if (typeIntoPanel(random, &what))
                    where += what;
                break;
            }
            case Align: {
                QAction *const actions[] = {m_window->upAct,   m_window->hCenterAct, m_window->vCenterAct,
                                            m_window->downAct, m_window->leftAct,    m_window->rightAct,
                                            m_window->horzAct, m_window->vertAct,    m_window->widthAct,
                                            m_window->heightAct, m_window->allAct};
                QAction *action = actions[random.bounded(int(sizeof actions / sizeof *actions))];
                where += QStringLiteral(" ") + action->objectName();
                trigger(action);
                break;
            }
            case Restack: {
                const int which = random.bounded(4);
                QAction *const actions[] = {m_window->bringToFrontAct, m_window->sendToBackAct,
                                            m_window->bringForwardAct, m_window->sendBackwardAct};
                where += QStringLiteral(" ") + actions[which]->objectName();
                if (!trigger(actions[which]))
                    break;
                // Card items move (a group keeps its place), as the model
                // has it.
                QStringList moving;
                for (const QString &name : orderBefore) {
                    if (movedByStacking.contains(name))
                        moving << name;
                }
                QStringList rest;
                for (const QString &name : orderBefore) {
                    if (!moving.contains(name))
                        rest << name;
                }
                if (moving.isEmpty())
                    break;
                if (which == 0)
                    expected = moving + rest;
                else if (which == 1)
                    expected = rest + moving;
                else if (which == 2)
                    expected = forwardModel(orderBefore, moving);
                else
                    expected = reversedList(forwardModel(reversedList(orderBefore), moving));
                // Print blocks keep their z value above the rest, wherever
                // the order would put them.
                QStringList blocks;
                for (QGraphicsItem *item : StackingOrder::items(side)) {
                    if (isPrintBlock(item))
                        blocks << nameOf(item);
                }
                for (const QString &name : blocks)
                    expected.removeAll(name);
                expected = blocks + expected;
                break;
            }
            case GroupThem: {
                if (!trigger(m_window->groupAct))
                    break;
                // The new group stands where the topmost of its members stood.
                QStringList order;
                const QStringList now = orderOf(side);
                QString group;
                for (const QString &name : now) {
                    if (!orderBefore.contains(name))
                        group = name;
                }
                bool placed = false;
                for (const QString &name : orderBefore) {
                    if (!selectedNames.contains(name)) {
                        order << name;
                    } else if (!placed) {
                        order << group;
                        placed = true;
                    }
                }
                expected = order;
                break;
            }
            case Ungroup: {
                if (!trigger(m_window->unGroupAct))
                    break;
                // The members stand where the group stood.
                QStringList order;
                for (const QString &name : orderBefore) {
                    if (name == groupName)
                        order += namesOf(groupBefore);
                    else
                        order << name;
                }
                expected = order;
                break;
            }
            case Delete:
            case Cut: {
                if (!trigger(op == Delete ? m_window->deleteAct : m_window->cutAct))
                    break;
                // The unlocked card items of the selection go, the rest
                // keeps its order.
                for (QGraphicsItem *item : selectedBefore) {
                    GraphicsItem *card = ItemOps::cardItem(item);
                    if (card && !lockedBefore.contains(item))
                        expected.removeAll(nameOf(item));
                }
                break;
            }
            case Paste:
            case Duplicate: {
                if (op == Paste) {
                    if (random.bounded(2))
                        trigger(m_window->copyAct);
                    trigger(m_window->pasteAct);
                } else {
                    trigger(m_window->duplicateAct);
                }
                // What came goes on top, the rest keeps its order; a print
                // block keeps its z value above every numbered item (a new
                // one above the others).
                expected = withNewOnTop(side, orderBefore);
                break;
            }
            case Fit:
                trigger(m_window->fitToCardAct);
                break;
            case BackToStart:
                where += backToStart(random, view, side);
                break;
            case KeysOver: {
                // An arrow held and another key pressed over it; what it
                // moved is recorded before that key acts (Delete takes the
                // items away after it: a step of its own, seen as it comes).
                const QString over = QString::fromLatin1(
                    kKeysOverArrowsAll[random.bounded(int(sizeof kKeysOverArrowsAll / sizeof *kKeysOverArrowsAll))]);
                where += QStringLiteral(" under ") + over;
                m_window->updateActions();
                witnessing = connect(stack, &QUndoStack::indexChanged, stack,
                                     [&witnessed, view](int at) { witnessed.insert(at, saved(view)); });
                arrowHeldUnder(view, over);
                disconnect(witnessing);
                if (over == QLatin1String("Delete"))
                    modelled = false;
                if (side->nudgeOpen()) {
                    QVERIFY2(view->isModified(), qPrintable(where + QStringLiteral(": an open nudge is no change")));
                    ++counts->nudgesLeftOpen;
                    focusCard(view);
                    OperatorInput::keyClick(Qt::Key_Escape);
                }
                view->setFocus();
                break;
            }
            case BoxShown: {
                // A drag of the selection's body, or of a grip of a single
                // item, whose release never comes: a box is shown before it.
                QGraphicsItem *item = side->selectedItems().isEmpty() ? nullptr : side->selectedItems().first();
                if (!item)
                    break;
                GraphicsItem *card = side->selectedItems().size() == 1 ? ItemOps::cardItem(item) : nullptr;
                QPointF from = item->mapToScene(item->boundingRect().center());
                if (card && !card->itemLock() && !card->m_handles.isEmpty() && random.bounded(2)) {
                    const SizeHandleRect *grip = card->m_handles.at(random.bounded(card->m_handles.size()));
                    from = grip->scenePos();
                    where += QStringLiteral(" grip %1").arg(grip->handleId());
                }
                const QPointF to = from + QPointF(-40 + random.bounded(80.0), -40 + random.bounded(80.0));
                DrawTool::currentShape = DrawTool::SelectShape;
                send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
                send(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
                send(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
                send(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
                showBox();
                send(view, QEvent::MouseMove, to + QPointF(25, -15), Qt::NoButton, Qt::NoButton);
                break;
            }
            case Input: {
                // A typed text or barcode: typed into and given up, typed
                // and erased again and taken, or typed and taken.
                const QList<QGraphicsItem *> selected = side->selectedItems();
                GraphicsItem *card = selected.size() == 1 ? ItemOps::cardItem(selected.first()) : nullptr;
                const bool text = card && card->typeName() == QLatin1String("Text");
                if (!card || card->getTextSource() != GraphicsItem::Keyboard
                    || !(text || (card->typeName().startsWith(QLatin1String("BarCode"))
                                  && card->getTextUpdated() == GraphicsItem::doubleclicked)))
                    break;
                const int way = random.bounded(3);
                const QString typed = QString::number(random.bounded(1000));
                where += way == 0 ? QStringLiteral(" typed %1, given up").arg(typed)
                         : way == 1 ? QStringLiteral(" typed %1, erased and taken").arg(typed)
                                    : QStringLiteral(" typed %1 and taken").arg(typed);
                UiPrompt::clearHistory();
                UiPrompt::queueReply(UiPrompt::Reply::dialogDone(
                    way == 0 ? QDialog::Rejected : QDialog::Accepted, [way, typed](QDialog *dialog) {
                        auto *input = qobject_cast<QInputDialog *>(dialog);
                        if (!input)
                            return;
                        const QString was = input->textValue();
                        for (int i = 1; i <= typed.size(); ++i)
                            input->setTextValue(was + typed.left(i));
                        if (way == 1) {
                            for (int i = typed.size() - 1; i >= 0; --i)
                                input->setTextValue(was + typed.left(i));
                        }
                    }));
                const QPointF middle = card->mapToScene(card->boundingRect().center());
                send(view, QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton);
                send(view, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
                QVERIFY2(UiPrompt::lastRequest().kind == UiPrompt::Dialog, qPrintable(where + ": no input opened"));
                break;
            }
            case PanelBack: {
                // A row typed as it shows, typed to another value and back
                // to what it showed, or a turn of -360 degrees on an item at 0.
                const char *const rows[] = {"leftTop.X", "leftTop.Y", "widthU", "heightU", "angle"};
                const QString path = QString::fromLatin1(rows[random.bounded(5)]);
                QtVariantProperty *row = panelRow(path);
                if (!row)
                    break;
                const QList<QGraphicsItem *> selected = side->selectedItems();
                GraphicsItem *card = selected.isEmpty() ? nullptr : ItemOps::cardItem(selected.first());
                panelWay = random.bounded(2);
                if (path == QLatin1String("angle")) {
                    if (!card || card->itemAngle() != 0)
                        break;
                    panelWay = 2;
                    where += QStringLiteral(" rotation -360");
                    row->setValue(-360.0);
                    break;
                }
                if (selected.size() == 1 && random.bounded(3) == 0) {
                    // Typed in another unit first (more digits than this
                    // one shows), then out and back to what the row showed
                    // of that: the item as that edit left it, exactly.
                    panelWay = 3;
                    const int shownUnit = AppUnit::unit();
                    switchUnit(random);
                    row = panelRow(path);
                    if (!row) {
                        AppUnit::setUnit(shownUnit);
                        emit AppEvent::instance()->UnitChanged();
                        break;
                    }
                    const double first = shownValue(path) + 1 + random.bounded(5);
                    where += QStringLiteral(" %1 = %2 in unit %3,").arg(path).arg(first).arg(AppUnit::unit());
                    row->setValue(first);
                    panelFirst = saved(view);
                    AppUnit::setUnit(shownUnit);
                    emit AppEvent::instance()->UnitChanged();
                    row = panelRow(path);
                    if (!row)
                        break;
                }
                const double shown = shownValue(path);
                where += QStringLiteral(" %1 = %2").arg(path).arg(shown);
                if (panelWay == 1 || panelWay == 3) {
                    const double out = shown + 1 + random.bounded(5);
                    where += QStringLiteral(" after %1").arg(out);
                    row->setValue(out);
                    row = panelRow(path);
                    if (!row)
                        break;
                }
                row->setValue(shown);
                break;
            }
            case SideSwitch:
                QVERIFY2(trigger(m_window->backSideAct) && view->cardSide() == 2, qPrintable(where));
                QVERIFY2(trigger(m_window->frontSideAct) && view->cardSide() == 1, qPrintable(where));
                break;
            case Undo:
                m_window->undo();
                modelled = false;
                break;
            case Redo:
                m_window->redo();
                modelled = false;
                break;
            default:
                break;
            }
            DrawTool::currentShape = DrawTool::SelectShape;
            ++counts->steps;
            ++counts->byOp[QString::fromLatin1(kOpNames[op])];

            const QByteArray after = saved(view);
            if (op == PanelBack && panelWay == 3 && !panelFirst.isEmpty())
                QVERIFY2(after == panelFirst, qPrintable(where + QStringLiteral(": typed back, yet left\n")
                                                         + diff(panelFirst, after)));
            if (op == BackToStart) {
                // An edit that ends where it began is none: the document as
                // it was, to the last digit, and the history as it was, its
                // steps to redo included, and Redo does what it did.
                QVERIFY2(after == before, qPrintable(where + QStringLiteral(": came back, yet left\n") + diff(before, after)));
                const HistoryState historyAfter = historyOf(stack);
                QVERIFY2(historyAfter == historyBefore,
                         qPrintable(where + QStringLiteral(": came back, yet the history was\n  ")
                                    + historyBefore.describe() + QStringLiteral("\nand is\n  ")
                                    + historyAfter.describe()));
                ++counts->cameBack;
                if (historyBefore.redoOffered) {
                    ++counts->cameBackOverRedo;
                    const QByteArray redone = redoProbe(view, where);
                    if (QTest::currentTestFailed())
                        return;
                    QVERIFY2(redone == redoneBefore,
                             qPrintable(where + QStringLiteral(": came back, and Redo now gives\n")
                                        + diff(redoneBefore, redone)));
                }
            } else if (op == Undo || op == Redo) {
                QVERIFY2(recorded.contains(stack->index()), qPrintable(where));
                QVERIFY2(after == recorded.value(stack->index()),
                         qPrintable(where + QStringLiteral(": not the document of step %1\n").arg(stack->index())
                                    + diff(recorded.value(stack->index()), after)));
            } else if ((op == Nudge || op == KeysOver) && stack->index() == index - 1 && index > 0
                       && stack->count() == index - 1) {
                // Arrow keys that moved the items back to where the nudge
                // they joined started cancel it: the document is as it was
                // before that nudge.
                QVERIFY2(after == recorded.value(stack->index()),
                         qPrintable(where + QStringLiteral(": a cancelled nudge left\n")
                                    + diff(recorded.value(stack->index()), after)));
            } else if (op == PanelBack && (panelWay == 1 || panelWay == 3) && after == before) {
                // Typed out and back: the edit it made is gone with it, and
                // the document is as it was; the history below it too (the
                // value typed out was a change, which took the steps to redo).
                const HistoryState historyAfter = historyOf(stack);
                QVERIFY2(after == before, qPrintable(where + QStringLiteral(": typed back, yet left\n") + diff(before, after)));
                QVERIFY2(historyAfter.index == index && historyAfter.texts.mid(0, index) == historyBefore.texts.mid(0, index),
                         qPrintable(where + QStringLiteral(": typed back, yet the history was\n  ")
                                    + historyBefore.describe() + QStringLiteral("\nand is\n  ")
                                    + historyAfter.describe()));
                ++counts->cameBack;
            } else if (after != before) {
                ++counts->changes;
                // One step more, or a nudge, an input or an edit of the same
                // panel row joined to the one before it; arrows under Delete
                // are their move and the deletion. The steps below stay as
                // they were, and none is left to redo.
                const bool joined = stack->index() == index && index > 0 && stack->command(index - 1) == top;
                // The steps below this one stay as they were.
                int kept = joined ? index - 1 : index;
                // Arrows under another key: their move (joined to the nudge
                // before it, or cancelling it, or a step), then what the
                // other key did (a deletion, a save) and the move of the
                // arrow held on after it, each a step of its own.
                bool keysSteps = false;
                if (op == KeysOver) {
                    int lowest = stack->index();
                    for (auto it = witnessed.cbegin(); it != witnessed.cend(); ++it)
                        lowest = qMin(lowest, it.key());
                    kept = lowest < index ? lowest : lowest == index ? index - 1 : index;
                    keysSteps = kept >= 0 && stack->index() <= kept + 3;
                    for (int i = kept; keysSteps && i < stack->index(); ++i)
                        keysSteps = stack->text(i).startsWith(QLatin1String("Move"))
                                    || stack->text(i).startsWith(QLatin1String("Delete"));
                }
                QVERIFY2(stack->index() == index + 1 || keysSteps
                             || ((op == Nudge || op == PanelEdit || op == Input || op == PanelBack) && joined),
                         qPrintable(where + QStringLiteral(": a change left %1 steps (%2)\n").arg(stack->index() - index)
                                                .arg(stack->text(stack->index() - 1))
                                    + diff(before, after)));
                const HistoryState historyAfter = historyOf(stack);
                QVERIFY2(historyAfter.texts.mid(0, kept) == historyBefore.texts.mid(0, kept)
                             && historyAfter.count == historyAfter.index && historyAfter.modified,
                         qPrintable(where + QStringLiteral(": a change left the history\n  ") + historyAfter.describe()
                                    + QStringLiteral("\nwhere it was\n  ") + historyBefore.describe()));
                for (auto it = recorded.begin(); it != recorded.end();) {
                    if (it.key() > kept)
                        it = recorded.erase(it);
                    else
                        ++it;
                }
                for (auto it = witnessed.cbegin(); it != witnessed.cend(); ++it) {
                    if (it.key() > kept && it.key() < stack->index())
                        recorded.insert(it.key(), it.value());
                }
                recorded.insert(stack->index(), after);
            } else {
                // Nothing changed: the history as it was, its steps to redo,
                // the place it was saved at and the modified mark included,
                // and Redo gives what it gave.
                const HistoryState historyAfter = historyOf(stack);
                HistoryState expected = historyBefore;
                if (op == KeysOver && where.endsWith(QLatin1String("Ctrl+S"))) {
                    // Saved where it stands.
                    expected.clean = expected.index;
                    expected.modified = false;
                }
                QVERIFY2(historyAfter == expected,
                         qPrintable(where + QStringLiteral(": nothing changed, yet the history was\n  ")
                                    + historyBefore.describe() + QStringLiteral("\nand is\n  ")
                                    + historyAfter.describe()));
                if (!redoneBefore.isEmpty()) {
                    ++counts->cameBackOverRedo;
                    const QByteArray redone = redoProbe(view, where);
                    if (QTest::currentTestFailed())
                        return;
                    QVERIFY2(redone == redoneBefore, qPrintable(where + QStringLiteral(": nothing changed, and Redo now gives\n")
                                                                + diff(redoneBefore, redone)));
                }
            }
            if (modelled)
                QVERIFY2(orderOf(side) == expected,
                         qPrintable(where + QStringLiteral(": the order is\n  ") + describeOrder(side)
                                    + QStringLiteral("\nwhere it stood\n  ") + orderBefore.join(QStringLiteral(", "))
                                    + QStringLiteral("\nand is to be\n  ") + expected.join(QStringLiteral(", "))));
            if (random.bounded(8) == 0) {
                const QString reopened = reopenFails(view);
                QVERIFY2(reopened.isEmpty(), qPrintable(where + QStringLiteral(": ") + reopened));
                ++counts->reopened;
            }
        }

        // Undone to the start and redone to the end, with the unit switched
        // between the steps now and then: every document as it was.
        const int end = stack->index();
        for (const bool back : {true, false}) {
            while (back ? stack->index() > 0 : stack->index() < end) {
                if (random.bounded(3) == 0) {
                    switchUnit(random);
                    ++counts->unitSwitches;
                }
                if (back)
                    m_window->undo();
                else
                    m_window->redo();
                if (recorded.contains(stack->index()))
                    QVERIFY2(saved(view) == recorded.value(stack->index()),
                             qPrintable(QStringLiteral("seed %1 %2 to step %3:\n")
                                            .arg(seed)
                                            .arg(back ? QStringLiteral("undone") : QStringLiteral("redone"))
                                            .arg(stack->index())
                                        + diff(recorded.value(stack->index()), saved(view))));
            }
        }
        ++counts->undone;
        const QString reopened = reopenFails(view);
        QVERIFY2(reopened.isEmpty(), qPrintable(QStringLiteral("seed %1 at the end: ").arg(seed) + reopened));
        ++counts->reopened;
    }
};

TOMBRA_TEST_MAIN(TestEditingHistory)
#include "tst_editinghistory.moc"
