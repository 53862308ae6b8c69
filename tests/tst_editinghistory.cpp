#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "support/CardDocument.h"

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
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QRandomGenerator>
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
enum Kind { Rect, RoundRect, Ellipse, Text, Date, Line, Polygon, Barcode, PrintBlock, KindCount };

// What the operator does in one step.
enum Op {
    Drag, Nudge, Resize, Turn, Draw, PanelEdit, Align, Restack, GroupThem, Ungroup, Delete, Cut, Paste, Duplicate,
    Fit, Undo, Redo, BackToStart, OpCount
};
const char *const kOpNames[] = {"drag",   "nudge", "resize", "turn",  "draw",      "panel", "align",
                                "restack", "group", "ungroup", "delete", "cut", "paste", "duplicate",
                                "fit",    "undo",  "redo", "back to start"};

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
    case PrintBlock: item = new GraphicsPrintBlockItem(rect); break;
    case Line:
    case Polygon: {
        GraphicsPolygonItem *points = kind == Line ? new GraphicsLineItem : new GraphicsPolygonItem;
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

struct Counts
{
    int histories = 0;
    int steps = 0;
    int changes = 0;
    int unitSwitches = 0;
    int undone = 0;
    int reopened = 0;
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

    void drawnHistories_data() { TestParts::addShares(4); }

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
        QStringList ops;
        for (auto it = counts.byOp.cbegin(); it != counts.byOp.cend(); ++it)
            ops << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        qInfo("%d histories, %d drawn steps (%s), %d of them changes, %d unit switches, %d undone and redone "
              "to the start and back, %d saves reopened",
              counts.histories, counts.steps, qPrintable(ops.join(QStringLiteral(", "))), counts.changes,
              counts.unitSwitches, counts.undone, counts.reopened);
    }

private:
    MainWindow *m_window = nullptr;

    void closeWindow()
    {
        if (!m_window)
            return;
        for (QMdiSubWindow *sub : m_window->mdiArea->subWindowList()) {
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        delete m_window;
        m_window = nullptr;
    }

    static void switchUnit(QRandomGenerator &random)
    {
        const int units[] = {AppUnit::MM, AppUnit::IN, AppUnit::PX};
        int unit = AppUnit::unit();
        while (unit == AppUnit::unit())
            unit = units[random.bounded(3)];
        AppUnit::setUnit(unit);
        emit AppEvent::instance()->UnitChanged();
    }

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

    static QString diff(const QByteArray &a, const QByteArray &b)
    {
        const QList<QByteArray> la = a.split('\n');
        const QList<QByteArray> lb = b.split('\n');
        QStringList out;
        for (int i = 0; i < qMax(la.size(), lb.size()) && out.size() < 12; ++i) {
            const QByteArray x = la.value(i);
            const QByteArray y = lb.value(i);
            if (x != y)
                out << QStringLiteral("- %1\n+ %2").arg(QString::fromUtf8(x.trimmed()), QString::fromUtf8(y.trimmed()));
        }
        return out.join(QLatin1Char('\n'));
    }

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

    void pressKey(DrawScene *side, int key, int presses, bool held)
    {
        for (int i = 0; i < presses; ++i) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), held && i > 0);
            QCoreApplication::sendEvent(side, &press);
            if (!held || i == presses - 1) {
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QCoreApplication::sendEvent(side, &release);
            }
        }
    }

    // A press, a way out and back, and the release where the press was.
    void outAndBack(DrawView *view, int tool, const QPointF &from, const QList<QPointF> &way)
    {
        DrawTool::currentShape = tool;
        send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        send(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (const QPointF &at : way)
            send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::LeftButton);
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
        const int how = random.bounded(4);
        if (how <= 1) {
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
            QString what = QStringLiteral(" %1 %2 at grips").arg(nameOf(card), how == 0 ? "sized" : "turned");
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
        const QList<QGraphicsItem *> selected = side->selectedItems();
        bool cardsOnly = !selected.isEmpty();
        for (QGraphicsItem *item : selected)
            cardsOnly = cardsOnly && ItemOps::cardItem(item);
        // Card items only: a group's own place is written from its members'
        // pixels, and a nested group's picks up their rounding.
        if (!cardsOnly)
            return QString();
        if (how == 2) {
            QGraphicsItem *item = selected.first();
            const QPointF from = item->mapToScene(item->boundingRect().center());
            outAndBack(view, DrawTool::SelectShape, from, away(from));
            return QStringLiteral(" dragged out and back");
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

    // Triggers an action the way the operator does, when it is enabled.
    bool trigger(QAction *action)
    {
        m_window->updateActions();
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }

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
            const QByteArray before = saved(view);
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
            if (!side->selectedItems().isEmpty()) {
                groupBefore = StackingOrder::membersOf(side->selectedItems().constFirst());
                groupName = nameOf(side->selectedItems().constFirst());
            }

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
                for (int i = 0; i < presses; ++i) {
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                    QCoreApplication::sendEvent(side, &press);
                }
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QCoreApplication::sendEvent(side, &release);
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
            if (op == BackToStart) {
                // An edit that ends where it began is none: the document as
                // it was, to the last digit, and no step.
                QVERIFY2(after == before, qPrintable(where + QStringLiteral(": came back, yet left\n") + diff(before, after)));
                QVERIFY2(stack->index() == index,
                         qPrintable(where + QStringLiteral(": came back, yet the history went from %1 to %2 (%3)")
                                                .arg(index)
                                                .arg(stack->index())
                                                .arg(stack->text(stack->index() - 1))));
            } else if (op == Undo || op == Redo) {
                QVERIFY2(recorded.contains(stack->index()), qPrintable(where));
                QVERIFY2(after == recorded.value(stack->index()),
                         qPrintable(where + QStringLiteral(": not the document of step %1\n").arg(stack->index())
                                    + diff(recorded.value(stack->index()), after)));
            } else if (op == Nudge && stack->index() == index - 1 && index > 0 && stack->count() == index - 1) {
                // Arrow keys that moved the items back to where the nudge
                // they joined started cancel it: the document is as it was
                // before that nudge.
                QVERIFY2(after == recorded.value(stack->index()),
                         qPrintable(where + QStringLiteral(": a cancelled nudge left\n")
                                    + diff(recorded.value(stack->index()), after)));
            } else if (after != before) {
                ++counts->changes;
                // One step more, or a nudge or an edit of the same panel row
                // joined to the one before it.
                const bool joined = stack->index() == index && index > 0 && stack->command(index - 1) == top;
                QVERIFY2(stack->index() == index + 1 || ((op == Nudge || op == PanelEdit) && joined),
                         qPrintable(where + QStringLiteral(": a change left %1 steps (%2)\n").arg(stack->index() - index)
                                                .arg(stack->text(stack->index() - 1))
                                    + diff(before, after)));
                for (auto it = recorded.begin(); it != recorded.end();) {
                    if (it.key() >= stack->index())
                        it = recorded.erase(it);
                    else
                        ++it;
                }
                recorded.insert(stack->index(), after);
            } else {
                QVERIFY2(stack->index() == index,
                         qPrintable(where + QStringLiteral(": nothing changed, yet the history went from %1 to %2 (%3)")
                                                .arg(index)
                                                .arg(stack->index())
                                                .arg(stack->text(stack->index() - 1))));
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
