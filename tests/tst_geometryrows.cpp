#include "support/TestHarness.h"

#include "support/CardDocument.h"

#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsBezier.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "items/GraphicsRectItem.h"
#include "items/GraphicsTextItem.h"
#include "items/ItemOps.h"
#include "items/SizeHandleRect.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QUndoStack>

#include <cmath>
#include <functional>

namespace {

// The geometry rows of the panel's "Basic" group, as the operator reads
// them, and where the item is drawn.
struct Shown
{
    QPointF leftTop; // X and Y, millimetres
    double width = 0;
    double height = 0;
    double angle = 0;
    bool horflip = false;
    bool verflip = false;
    QPolygonF drawn; // the item's rectangle on the card, scene pixels
};

// Millimetres in one step of the operator's unit.
double mmPerUnit(double dpi)
{
    return 1.0 / AppUnit::toUnit(AppUnit::TenthsPerMM, dpi);
}

// The rows in millimetres, whatever the unit they are shown in.
Shown shownOf(GraphicsItem *item)
{
    const double mm = mmPerUnit(item->documentDpi());
    Shown s;
    s.leftTop = item->property("leftTop").toPointF() * mm;
    s.width = item->property("widthU").toDouble() * mm;
    s.height = item->property("heightU").toDouble() * mm;
    s.angle = item->property("angle").toDouble();
    s.horflip = item->property("horflip").toBool();
    s.verflip = item->property("verflip").toBool();
    s.drawn = item->mapToScene(item->localRect());
    return s;
}

QString describe(const Shown &s)
{
    QStringList corners;
    for (const QPointF &p : s.drawn)
        corners << QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 3).arg(p.y(), 0, 'f', 3);
    return QStringLiteral("X %1 Y %2 W %3 H %4 R %5 flips %6/%7 drawn %8")
        .arg(s.leftTop.x(), 0, 'f', 4)
        .arg(s.leftTop.y(), 0, 'f', 4)
        .arg(s.width, 0, 'f', 4)
        .arg(s.height, 0, 'f', 4)
        .arg(s.angle, 0, 'f', 3)
        .arg(s.horflip)
        .arg(s.verflip)
        .arg(corners.join(QLatin1Char(' ')));
}

// Equal as the panel shows it (two decimals of a millimetre, with room for
// the last digit of a stored value) and drawn in the same place.
constexpr double kRowTolerance = 0.0005; // mm
constexpr double kDrawnTolerance = 0.02; // px

bool samePlace(const QPolygonF &a, const QPolygonF &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i].x() - b[i].x()) > kDrawnTolerance || std::fabs(a[i].y() - b[i].y()) > kDrawnTolerance)
            return false;
    }
    return true;
}

bool sameRows(const Shown &a, const Shown &b)
{
    auto near = [](double x, double y) { return std::fabs(x - y) <= kRowTolerance; };
    const double turn = std::fabs(a.angle - b.angle);
    return near(a.leftTop.x(), b.leftTop.x()) && near(a.leftTop.y(), b.leftTop.y()) && near(a.width, b.width)
           && near(a.height, b.height) && (turn <= 1e-6 || std::fabs(turn - 360) <= 1e-6)
           && a.horflip == b.horflip && a.verflip == b.verflip;
}

bool same(const Shown &a, const Shown &b)
{
    return sameRows(a, b) && samePlace(a.drawn, b.drawn);
}

// Where the rows say the item is: its rectangle of the shown size with the
// shown top-left corner, turned and then mirrored about its centre.
QPolygonF modelOf(const Shown &s, double dpi)
{
    const double px = dpi * 10 * 0.003937; // pixels per millimetre, as the items convert
    const QSizeF size(s.width * px, s.height * px);
    const QPointF centre = s.leftTop * px + QPointF(size.width() / 2, size.height() / 2);
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.scale(s.horflip ? -1 : 1, s.verflip ? -1 : 1);
    t.rotate(s.angle);
    return t.map(QPolygonF(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height())));
}

// The rows shown describe the item drawn: the same corners, in any order
// (a mirror changes which corner comes first).
bool rowsDescribeDrawing(const Shown &s, double dpi)
{
    const QPolygonF model = modelOf(s, dpi);
    if (model.size() != s.drawn.size())
        return false;
    for (const QPointF &corner : s.drawn) {
        bool found = false;
        for (const QPointF &m : model)
            found = found || (std::fabs(corner.x() - m.x()) <= kDrawnTolerance && std::fabs(corner.y() - m.y()) <= kDrawnTolerance);
        if (!found)
            return false;
    }
    return true;
}

enum Row { X, Y, Width, Height, Rotation, FlipH, FlipV, RowCount };
const char *const kRowNames[] = {"X", "Y", "Width", "Height", "Rotation", "Flip horizontal", "Flip vertical"};

// Every kind of card item with geometry rows, made as its drawing tool
// leaves it: an item of one pixel at the press, resized to the release by
// its bottom-right handle; the point items point by point.
using Maker = std::function<GraphicsItem *()>;

GraphicsItem *dragged(GraphicsItem *item, DrawScene *scene, const QPointF &press, const QPointF &release)
{
    item->setPosUnlessLocked(press);
    scene->addItem(item);
    const QPointF origin = item->oppositeHandlePos(5);
    const QPointF from = item->mapToScene(origin);
    const QPointF corner = item->mapToScene(item->handlePos(5));
    item->resizeByHandle(5, (release.x() - from.x()) / (corner.x() - from.x()),
                         (release.y() - from.y()) / (corner.y() - from.y()), origin);
    item->normalizeGeometry();
    return item;
}

GraphicsItem *pointed(GraphicsPolygonItem *item, DrawScene *scene, const QList<QPointF> &points)
{
    item->setPosUnlessLocked(points.first());
    scene->addItem(item);
    item->addPoint(points.first());
    for (int i = 1; i < points.size(); ++i) {
        item->addPoint(points.at(i - 1) + QPointF(1, 0));
        item->moveControlPoint(item->handleCount(), points.at(i));
    }
    item->endPoints(points.last());
    item->normalizeGeometry();
    return item;
}

QList<QPair<QString, std::function<GraphicsItem *(DrawScene *)>>> kinds()
{
    const QRect one(1, 1, 1, 1);
    const QPointF press(155.37, 121.81);
    const QPointF release(432.6, 288.2);
    return {
        {"rectangle", [=](DrawScene *s) { return dragged(new GraphicsRectItem(one, false), s, press, release); }},
        {"rounded rectangle", [=](DrawScene *s) { return dragged(new GraphicsRectItem(one, true), s, press, release); }},
        {"ellipse", [=](DrawScene *s) { return dragged(new GraphicsEllipseItem(one), s, press, release); }},
        {"print block", [=](DrawScene *s) { return dragged(new GraphicsPrintBlockItem(one), s, press, release); }},
        {"text", [=](DrawScene *s) { return dragged(new GraphicsSimpleTextItem(one, QStringLiteral("Key in Text..."), false), s, press, release); }},
        {"date", [=](DrawScene *s) { return dragged(new GraphicsSimpleTextItem(one, QString(), true), s, press, release); }},
        {"picture", [=](DrawScene *s) { return dragged(new GraphicsPixmapItem(one), s, press, release); }},
        {"barcode", [=](DrawScene *s) { return dragged(new GraphicsBarCodeItem(one, false, QStringLiteral("0")), s, press, release); }},
        {"2D barcode", [=](DrawScene *s) { return dragged(new GraphicsBarCodeItem(one, true, QStringLiteral("0")), s, press, release); }},
        {"line", [=](DrawScene *s) { return pointed(new GraphicsLineItem, s, {press, release}); }},
        {"line upwards", [=](DrawScene *s) { return pointed(new GraphicsLineItem, s, {QPointF(140.2, 300.4), QPointF(462.7, 97.1)}); }},
        {"level line", [=](DrawScene *s) { return pointed(new GraphicsLineItem, s, {QPointF(155.5, 200.25), QPointF(777.4, 200.25)}); }},
        {"polygon", [=](DrawScene *s) { return pointed(new GraphicsPolygonItem, s, {press, QPointF(400.3, 140.7), release, QPointF(180.9, 301.2)}); }},
        {"polyline", [=](DrawScene *s) { return pointed(new GraphicsBezier(false), s, {press, QPointF(300.3, 260.7), release}); }},
        {"Bezier curve", [=](DrawScene *s) { return pointed(new GraphicsBezier(true), s, {press, QPointF(250.3, 300.7), QPointF(350.1, 90.4), release}); }},
    };
}

// Who stands beside the item: alone, locked, in a selection with a locked
// line, or locked in a selection with an unlocked line. A locked item's
// rows are the operator's way to change it no more than any other path.
// The last three start in a group with a line: the item locked, the line
// locked, or neither.
enum Company { Alone, Locked, WithLockedLine, LockedWithLine, CompanyCount,
               GroupedLocked = CompanyCount, GroupedWithLockedLine, Grouped, AllCompanies };
const char *const kCompanyNames[] = {"", " locked", " with a locked line", " locked with a line",
                                     " locked in a group with a line", " in a group with a locked line",
                                     " in a group with a line"};

bool itemLockedIn(Company company)
{
    return company == Locked || company == LockedWithLine || company == GroupedLocked;
}

bool lineLockedIn(Company company)
{
    return company == WithLockedLine || company == GroupedWithLockedLine;
}

bool withLine(Company company)
{
    return company != Alone && company != Locked;
}

// A document with one item of a kind (and its company), the panel showing
// the selection as the main window does, and every edit a command on the
// document's stack.
struct Bench
{
    CardDocument doc;
    PropertyController panel;
    DrawScene *side = nullptr;
    GraphicsItem *item = nullptr;
    QList<GraphicsItem *> all; // the item first, then its company

    explicit Bench(const std::function<GraphicsItem *(DrawScene *)> &make, Company company = Alone)
    {
        side = doc.view->frontScene();
        QObject::connect(side, &DrawScene::itemPropertieschanged, &panel, [this] { panel.updateProperties(side); });
        QObject::connect(side, &QGraphicsScene::selectionChanged, &panel, [this] { panel.updateProperties(side); });
        // What the main window records of the tools' changes.
        QUndoStack *stack = doc.view->undoStack();
        QObject::connect(side, &DrawScene::itemMoved, &panel, [this, stack](QGraphicsItem *moved, QPointF offset, bool merge) {
            stack->push(moved ? new MoveShapeCommand(moved, offset, merge) : new MoveShapeCommand(side, offset, merge));
        });
        QObject::connect(side, &DrawScene::itemRotate, &panel, [stack](QGraphicsItem *turned, qreal old) {
            stack->push(new RotateShapeCommand(turned, old));
        });
        QObject::connect(side, &DrawScene::itemResize, &panel, [stack](QGraphicsItem *resized, int handle, const QPointF &scale) {
            stack->push(new ResizeShapeCommand(resized, handle, scale));
        });
        QObject::connect(side, &DrawScene::itemControl, &panel,
                         [stack](QGraphicsItem *changed, int handle, const QPointF &to, const QPointF &from) {
                             stack->push(new ControlShapeCommand(changed, handle, to, from));
                         });
        QObject::connect(side, &DrawScene::itemAdded, &panel, [this, stack](QGraphicsItem *added) {
            stack->push(new AddShapeCommand(added, side));
        });
        item = make(side);
        item->setObjectName(QStringLiteral("probe"));
        doc.view->undoStack()->push(new AddShapeCommand(item, side));
        all << item;
        if (withLine(company)) {
            auto *line = pointed(new GraphicsLineItem, side, {QPointF(180.4, 330.6), QPointF(600.2, 150.9)});
            line->setObjectName(QStringLiteral("partner"));
            doc.view->undoStack()->push(new AddShapeCommand(line, side));
            all << line;
            line->setItemLock(lineLockedIn(company));
        }
        item->setItemLock(itemLockedIn(company));
        for (GraphicsItem *each : qAsConst(all))
            each->setSelected(true);
        if (company >= CompanyCount) {
            QList<QGraphicsItem *> members;
            for (GraphicsItem *each : qAsConst(all))
                members << each;
            doc.view->undoStack()->push(new GroupShapeCommand(side->createGroup(members, true), side));
        }
        panel.updateProperties(side);
    }

    double dpi() const { return side->dpiX(); }

    // The item whose rows the panel shows: the one selected first.
    GraphicsItem *shown() const
    {
        const QList<QGraphicsItem *> selected = side->selectionInOrder();
        return selected.isEmpty() ? nullptr : dynamic_cast<GraphicsItem *>(selected.first());
    }

    QList<Shown> states() const
    {
        QList<Shown> result;
        for (GraphicsItem *each : all)
            result << shownOf(each);
        return result;
    }

    // Types a value into a row, as the operator does, in the operator's
    // unit: X and Y are the position's own rows.
    bool edit(Row row, double value)
    {
        switch (row) {
        case X:
            return setPart("X", value);
        case Y:
            return setPart("Y", value);
        case Width:
            return set("widthU", value);
        case Height:
            return set("heightU", value);
        case Rotation:
            return set("angle", value);
        case FlipH:
            return set("horflip", !shown()->property("horflip").toBool());
        case FlipV:
            return set("verflip", !shown()->property("verflip").toBool());
        default:
            return false;
        }
    }

    QtVariantProperty *row(const char *name) const
    {
        return static_cast<QtVariantProperty *>(panel.row(QStringLiteral("Basic"), QString::fromLatin1(name)));
    }

    bool set(const char *name, const QVariant &value)
    {
        QtVariantProperty *target = row(name);
        if (!target || !target->isEnabled())
            return false;
        target->setValue(value);
        return true;
    }

    bool setPart(const char *part, double value)
    {
        QtVariantProperty *position = row("leftTop");
        if (!position)
            return false;
        for (QtProperty *sub : position->subProperties()) {
            if (sub->propertyName() != QLatin1String(part))
                continue;
            if (!sub->isEnabled())
                return false;
            static_cast<QtVariantProperty *>(sub)->setValue(value);
            return true;
        }
        return false;
    }

    // What the panel's rows say differs from the item it shows.
    QString panelDiffers() const
    {
        GraphicsItem *target = shown();
        QStringList wrong;
        // Within the last decimal the row shows.
        auto differs = [this](const char *name, double a, double b) {
            const int decimals = row(name)->attributeValue(QStringLiteral("decimals")).toInt();
            return std::fabs(a - b) > 0.5 * std::pow(10.0, -decimals) + 1e-9;
        };
        const QPointF rowCorner = row("leftTop")->value().toPointF();
        const QPointF corner = target->property("leftTop").toPointF();
        if (differs("leftTop", rowCorner.x(), corner.x()) || differs("leftTop", rowCorner.y(), corner.y()))
            wrong << QStringLiteral("Position");
        for (const char *name : {"widthU", "heightU", "angle"}) {
            if (differs(name, row(name)->value().toDouble(), target->property(name).toDouble()))
                wrong << QString::fromLatin1(name);
        }
        return wrong.join(QStringLiteral(", "));
    }

    // The items as the document has them after a save and a reopen.
    QList<Shown> reopened() const
    {
        const QByteArray xml = doc.view->documentXml();
        CardDocument again;
        QXmlStreamReader reader(xml);
        QList<Shown> result;
        if (!again.view->readDocument(&reader))
            return result;
        for (GraphicsItem *each : all) {
            for (QGraphicsItem *g : again.view->frontScene()->items()) {
                auto *found = dynamic_cast<GraphicsItem *>(g);
                if (found && found->objectName() == each->objectName())
                    result << shownOf(found);
            }
        }
        return result;
    }
};

// What an edit of a row must leave as it was: the other rows, and the
// centre for a turn or a mirror.
QString unchangedBesides(Row row, const Shown &before, const Shown &after, double typed)
{
    auto near = [](double a, double b) { return std::fabs(a - b) <= kRowTolerance; };
    QStringList wrong;
    if (row != X && !near(before.leftTop.x(), after.leftTop.x()))
        wrong << QStringLiteral("X moved");
    if (row != Y && !near(before.leftTop.y(), after.leftTop.y()))
        wrong << QStringLiteral("Y moved");
    if (row != Width && !near(before.width, after.width))
        wrong << QStringLiteral("Width changed");
    if (row != Height && !near(before.height, after.height))
        wrong << QStringLiteral("Height changed");
    if (row == X && !near(after.leftTop.x(), typed))
        wrong << QStringLiteral("X is not what was typed");
    if (row == Y && !near(after.leftTop.y(), typed))
        wrong << QStringLiteral("Y is not what was typed");
    if (row == Width && !near(after.width, typed))
        wrong << QStringLiteral("Width is not what was typed");
    if (row == Height && !near(after.height, typed))
        wrong << QStringLiteral("Height is not what was typed");
    const bool turned = row == Rotation || row == FlipH || row == FlipV;
    if (!turned && std::fabs(after.angle - before.angle) > 1e-9)
        wrong << QStringLiteral("Rotation changed");
    if (row == Rotation && std::fabs(after.angle - typed) > 1e-9)
        wrong << QStringLiteral("Rotation is not what was typed");
    if (row != FlipH && after.horflip != before.horflip)
        wrong << QStringLiteral("horizontal flip changed");
    if (row != FlipV && after.verflip != before.verflip)
        wrong << QStringLiteral("vertical flip changed");
    return wrong.join(QStringLiteral(", "));
}

// A value an operator could type into the row, in the unit's decimals as
// the panel shows them (millimetres 2, inches 4, pixels 0; degrees 2).
double typedValue(Row row, const Shown &now, double mm, QRandomGenerator &random)
{
    const int decimals = AppUnit::unit() == AppUnit::IN ? 4 : AppUnit::unit() == AppUnit::PX ? 0 : 2;
    auto shown = [decimals](double v) {
        const double scale = std::pow(10.0, decimals);
        return std::round(v * scale) / scale;
    };
    switch (row) {
    case X:
        return shown((-4 + random.bounded(80.0)) / mm);
    case Y:
        return shown((-4 + random.bounded(50.0)) / mm);
    case Width:
        return now.width <= 0 ? 0 : shown((0.5 + random.bounded(60.0)) / mm);
    case Height:
        return now.height <= 0 ? 0 : shown((0.5 + random.bounded(40.0)) / mm);
    case Rotation:
        return std::round(random.bounded(360.0) * 100) / 100;
    default:
        return 0;
    }
}


// ---------------------------------------------------------------------------
// Groups: what every item looks like on the card, and whether the two are
// grouped.

struct Look
{
    QList<Shown> items; // in Bench::all order
    bool grouped = false;
};

// The same corners, in any order.
bool sameCorners(const QPolygonF &a, const QPolygonF &b, double tolerance = kDrawnTolerance)
{
    if (a.size() != b.size())
        return false;
    for (const QPointF &p : a) {
        bool found = false;
        for (const QPointF &q : b)
            found = found || (std::fabs(p.x() - q.x()) <= tolerance && std::fabs(p.y() - q.y()) <= tolerance);
        if (!found)
            return false;
    }
    return true;
}

// The same rows as the panel shows them (two decimals of a millimetre): a
// stored corner far off the card may keep the last digits it had before a
// move and its undo.
bool sameRowsAsShown(const Shown &a, const Shown &b)
{
    auto near = [](double x, double y) { return std::fabs(x - y) < 0.005; };
    const double turn = std::fabs(a.angle - b.angle);
    return near(a.leftTop.x(), b.leftTop.x()) && near(a.leftTop.y(), b.leftTop.y()) && near(a.width, b.width)
           && near(a.height, b.height) && (turn <= 1e-6 || std::fabs(turn - 360) <= 1e-6)
           && a.horflip == b.horflip && a.verflip == b.verflip;
}

// Drawn in the same place, grouped alike; a top-level item also with the
// same rows (a member's rows are the group's business), so that a turn by
// half a circle or a mirror shows even where the corners stay.
bool sameLook(const Look &a, const Look &b, double tolerance = kDrawnTolerance)
{
    if (a.grouped != b.grouped || a.items.size() != b.items.size())
        return false;
    for (int i = 0; i < a.items.size(); ++i) {
        if (!sameCorners(a.items.at(i).drawn, b.items.at(i).drawn, tolerance))
            return false;
        if (!a.grouped && !sameRowsAsShown(a.items.at(i), b.items.at(i)))
            return false;
    }
    return true;
}

QString describe(const Look &look)
{
    QString text = look.grouped ? QStringLiteral("grouped") : QStringLiteral("apart");
    for (const Shown &s : look.items)
        text += QStringLiteral("\n  ") + describe(s);
    return text;
}

// A locked item, or a group that holds one.
bool holdsLock(QGraphicsItem *item)
{
    if (GraphicsItem *card = ItemOps::cardItem(item))
        return card->itemLock();
    for (QGraphicsItem *child : item->childItems()) {
        if ((ItemOps::cardItem(child) || ItemOps::groupItem(child)) && holdsLock(child))
            return true;
    }
    return false;
}

Look lookOf(const QList<GraphicsItem *> &items)
{
    Look look;
    for (GraphicsItem *each : items)
        look.items << shownOf(each);
    look.grouped = !items.isEmpty() && items.first()->parentItem() != nullptr;
    return look;
}

// The operations of the group check; Align takes a mode, the others a
// target, an offset, a handle and factors, or an angle.
enum GroupOp { Drag, Nudge, Resize, Turn, Flip, Align, Fit, GroupThem, Ungroup, Undo, Redo, ToolDrag, Save, GroupOpCount };
const char *const kGroupOpNames[] = {"drag", "arrow key", "resize", "turn", "flip", "align",
                                     "fit to card", "group", "ungroup", "undo", "redo", "tool drag", "save"};

// The tools a drag on the card goes to: selection, rotation and every
// drawing tool that draws without asking for a file or a photo.
const int kDragTools[] = {DrawTool::SelectShape, DrawTool::RotateShape, DrawTool::LineShape, DrawTool::RectShape,
                          DrawTool::RoundRectShape, DrawTool::EllipseShape, DrawTool::BezierShape,
                          DrawTool::PolygonShape, DrawTool::PolylineShape, DrawTool::TextShape,
                          DrawTool::BarcodeShape, DrawTool::Barcode2DShape, DrawTool::DateShape,
                          DrawTool::PrintBlockShape};

// Every card item of a side, at any depth, as it is drawn: any change of
// any of them, or an item more or less, shows.
QList<QPair<const QGraphicsItem *, QPolygonF>> sceneDrawing(DrawScene *side)
{
    QList<QPair<const QGraphicsItem *, QPolygonF>> drawing;
    for (QGraphicsItem *each : side->items(Qt::AscendingOrder)) {
        if (GraphicsItem *card = ItemOps::cardItem(each))
            drawing.append({card, card->mapToScene(card->localRect())});
    }
    return drawing;
}

bool sameDrawing(const QList<QPair<const QGraphicsItem *, QPolygonF>> &a,
                 const QList<QPair<const QGraphicsItem *, QPolygonF>> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).first != b.at(i).first || !sameCorners(a.at(i).second, b.at(i).second, 1e-9))
            return false;
    }
    return true;
}

} // namespace

// Every geometry row of the panel, for every kind of card item: an edit, a
// save and reopen, and an undo and redo give back exactly the geometry the
// panel showed, and the rows always describe where the item is drawn.
class TestGeometryRows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        AppUnit::setUnit(AppUnit::MM);
    }

    void cleanup()
    {
        AppUnit::setUnit(AppUnit::MM);
    }

    void editSaveUndo_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("value");
        const QList<double> values{13.02, 21.47, 20.0, 7.31, 30.0, 0, 0};
        const auto all = kinds();
        for (int k = 0; k < all.size(); ++k) {
            for (int r = 0; r < RowCount; ++r)
                QTest::newRow(qPrintable(all.at(k).first + QStringLiteral(" ") + QString::fromLatin1(kRowNames[r])))
                    << k << r << values.at(r);
        }
    }

    void editSaveUndo()
    {
        QFETCH(int, kind);
        QFETCH(int, row);
        QFETCH(double, value);
        Bench bench(kinds().at(kind).second);
        QUndoStack *stack = bench.doc.view->undoStack();
        const Shown before = shownOf(bench.item);
        QVERIFY2(rowsDescribeDrawing(before, bench.dpi()), qPrintable(describe(before)));
        if (Row(row) == Height && before.height <= 0)
            value = 0; // a level line has no height to give it

        QVERIFY(bench.edit(Row(row), value));
        const Shown after = shownOf(bench.item);
        const QString unchanged = unchangedBesides(Row(row), before, after, value);
        QVERIFY2(unchanged.isEmpty(), qPrintable(unchanged + QStringLiteral("\nbefore ") + describe(before)
                                                 + QStringLiteral("\nafter  ") + describe(after)));
        QVERIFY2(rowsDescribeDrawing(after, bench.dpi()), qPrintable(describe(after)));

        const QList<Shown> again = bench.reopened();
        QCOMPARE(again.size(), 1);
        const Shown reopened = again.first();
        QVERIFY2(same(reopened, after), qPrintable(QStringLiteral("shown    ") + describe(after)
                                                   + QStringLiteral("\nreopened ") + describe(reopened)));

        stack->undo();
        const Shown undone = shownOf(bench.item);
        QVERIFY2(same(undone, before), qPrintable(QStringLiteral("before ") + describe(before)
                                                  + QStringLiteral("\nundone ") + describe(undone)));
        stack->redo();
        const Shown redone = shownOf(bench.item);
        QVERIFY2(same(redone, after), qPrintable(QStringLiteral("edited ") + describe(after)
                                                 + QStringLiteral("\nredone ") + describe(redone)));
    }

    // Random edits of the rows, each checked against the rows it must leave
    // alone and against the drawing; then undo all and redo all pass every
    // state again, and the document reopens as it was shown. A locked item,
    // alone or in a selection with other items, keeps its stored and drawn
    // geometry through every edit, and the panel always shows where the item
    // it shows is drawn. The suite runs a fixed seed;
    // TOMBRA_GEOMETRY_ROUNDS=N runs N rounds of further seeds.
    void generatedEdits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("company");
        const auto all = kinds();
        for (const int unit : {int(AppUnit::MM), int(AppUnit::IN), int(AppUnit::PX)}) {
            for (int k = 0; k < all.size(); ++k) {
                for (int c = 0; c < AllCompanies; ++c) {
                    // A print block is never grouped.
                    if (c >= CompanyCount && all.at(k).first == QLatin1String("print block"))
                        continue;
                    QTest::newRow(qPrintable(all.at(k).first + QString::fromLatin1(kCompanyNames[c])
                                             + AppUnit::unitSuffix(unit)))
                        << k << unit << c;
                }
            }
        }
    }

    void generatedEdits()
    {
        QFETCH(int, kind);
        QFETCH(int, unit);
        QFETCH(int, company);
        AppUnit::setUnit(unit);
        const int rounds = qMax(1, qEnvironmentVariableIntValue("TOMBRA_GEOMETRY_ROUNDS"));
        if (company >= CompanyCount) {
            for (int round = 0; round < rounds && !QTest::currentTestFailed(); ++round)
                groupRound(kind, Company(company), 52u + quint32(round) * 7919u + quint32(kind) + 100u * quint32(unit)
                                                       + 1000u * quint32(company));
            return;
        }
        for (int round = 0; round < rounds; ++round) {
            const quint32 seed = 52u + quint32(round) * 7919u + quint32(kind) + 100u * quint32(unit) + 1000u * quint32(company);
            QRandomGenerator random(seed);
            Bench bench(kinds().at(kind).second, Company(company));
            const double mm = mmPerUnit(bench.dpi());
            QUndoStack *stack = bench.doc.view->undoStack();
            const int start = stack->index();
            const QList<Shown> first = bench.states();
            QList<QList<Shown>> states{first};
            auto sameAll = [](const QList<Shown> &a, const QList<Shown> &b, QString *text = nullptr) {
                bool equal = a.size() == b.size();
                for (int i = 0; i < a.size() && i < b.size(); ++i) {
                    equal = equal && same(a.at(i), b.at(i));
                    if (text)
                        *text += QStringLiteral("\nwas ") + describe(b.at(i)) + QStringLiteral("\nnow ") + describe(a.at(i));
                }
                return equal;
            };
            for (int step = 0; step < 24; ++step) {
                const QList<Shown> now = states.last();
                GraphicsItem *target = bench.shown();
                const int t = bench.all.indexOf(target);
                const Row row = Row(random.bounded(int(RowCount)));
                const double value = typedValue(row, now.at(t), mm, random);
                const QString where = QStringLiteral("seed %1 step %2 %3 %4").arg(seed).arg(step).arg(kRowNames[row]).arg(value);
                // Only a locked item's rows are closed to the operator.
                const bool typed = bench.edit(row, value);
                QVERIFY2(typed != target->itemLock(), qPrintable(where + (typed ? QStringLiteral(": a locked item's row is open")
                                                                                  : QStringLiteral(": the row is closed"))));
                const QList<Shown> after = bench.states();
                if (typed) {
                    const QString unchanged = unchangedBesides(row, now.at(t), after.at(t), row == Rotation ? value : value * mm);
                    QVERIFY2(unchanged.isEmpty(), qPrintable(where + QStringLiteral(": ") + unchanged + QStringLiteral("\nbefore ")
                                                             + describe(now.at(t)) + QStringLiteral("\nafter  ") + describe(after.at(t))));
                }
                for (int i = 0; i < bench.all.size(); ++i) {
                    const QString which = where + QStringLiteral(" ") + bench.all.at(i)->objectName() + QStringLiteral("\n");
                    QVERIFY2(rowsDescribeDrawing(after.at(i), bench.dpi()), qPrintable(which + describe(after.at(i))));
                    if (bench.all.at(i)->itemLock())
                        QVERIFY2(same(after.at(i), first.at(i)), qPrintable(which + QStringLiteral("locked item changed\nwas ")
                                                                            + describe(first.at(i)) + QStringLiteral("\nnow ")
                                                                            + describe(after.at(i))));
                }
                const QString panel = bench.panelDiffers();
                QVERIFY2(panel.isEmpty(), qPrintable(where + QStringLiteral(": the panel shows another ") + panel));
                // Edits of one row in a row are one undo step; an edit that
                // changes nothing is none, and one that brings the row back
                // to where that step started takes the step away.
                const int steps = stack->index() - start;
                if (steps == states.size()) {
                    states << after;
                } else if (steps == states.size() - 2) {
                    states.removeLast();
                    QVERIFY2(sameAll(after, states.last()), qPrintable(where + QStringLiteral(": a step went, not its change")));
                } else {
                    states.last() = after;
                }
            }
            QString text;
            QVERIFY2(sameAll(bench.reopened(), states.last(), &text), qPrintable(QStringLiteral("seed %1 reopened").arg(seed) + text));
            for (int i = states.size() - 2; i >= 0; --i) {
                stack->undo();
                text.clear();
                QVERIFY2(sameAll(bench.states(), states.at(i), &text),
                         qPrintable(QStringLiteral("seed %1 undo to %2").arg(seed).arg(i) + text));
            }
            for (int i = 1; i < states.size(); ++i) {
                stack->redo();
                text.clear();
                QVERIFY2(sameAll(bench.states(), states.at(i), &text),
                         qPrintable(QStringLiteral("seed %1 redo to %2").arg(seed).arg(i) + text));
            }
        }
    }

    // A group resizes its members along its own axes, also a member turned
    // on its own: each is drawn where a save reopens it, and undo and redo
    // give back both states.
    void resizedGroupKeepsTurnedMembers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("handle");
        QTest::addColumn<double>("sx");
        QTest::addColumn<double>("sy");
        const struct { const char *name; int kind; double angle; int handle; double sx; double sy; } cases[] = {
            {"line at 90, bottom edge", 9, 90, 6, 1, 0.762},
            {"line at 90, corner", 9, 90, 5, 1.43, 0.62},
            {"line at 30, right edge", 9, 30, 4, 1.7, 1},
            {"rectangle at 90, bottom edge", 0, 90, 6, 1, 0.762},
            {"polygon at 120, corner", 12, 120, 1, 0.55, 1.3},
        };
        for (const auto &c : cases)
            QTest::newRow(c.name) << c.kind << c.angle << c.handle << c.sx << c.sy;
    }

    void resizedGroupKeepsTurnedMembers()
    {
        QFETCH(int, kind);
        QFETCH(double, angle);
        QFETCH(int, handle);
        QFETCH(double, sx);
        QFETCH(double, sy);
        Bench bench(kinds().at(kind).second, Grouped);
        DrawScene *side = bench.side;
        QUndoStack *stack = bench.doc.view->undoStack();
        stack->push(new UnGroupShapeCommand(bench.item->parentItem(), side));
        QVERIFY(side->fitToCard());
        GraphicsItem *line = bench.all.last();
        const double old = line->itemAngle();
        line->setAngle(angle);
        stack->push(new RotateShapeCommand(line, old));
        QList<QGraphicsItem *> members;
        for (GraphicsItem *each : qAsConst(bench.all))
            members << each;
        QGraphicsItem *group = side->createGroup(members, true);
        stack->push(new GroupShapeCommand(group, side));
        const Look before = lookOf(bench.all);

        const int index = stack->index();
        ItemOps::resize(group, handle, sx, sy, ItemOps::oppositeHandlePos(group, handle));
        stack->push(new ResizeShapeCommand(group, handle, QPointF(sx, sy)));
        ItemOps::normalize(group);
        QCOMPARE(stack->index(), index + 1);
        const Look after = lookOf(bench.all);
        const Look reopened = reopenedLook(bench);
        QVERIFY2(sameLook(reopened, after),
                 qPrintable(QStringLiteral("drawn\n") + describe(after) + QStringLiteral("\nreopened\n") + describe(reopened)));
        // A member turned by quarter turns scales along the group's width
        // and height as an unturned one does.
        if (std::fmod(angle, 90) == 0) {
            for (int i = 0; i < bench.all.size(); ++i) {
                const QRectF was = before.items.at(i).drawn.boundingRect();
                const QRectF now = after.items.at(i).drawn.boundingRect();
                QVERIFY2(std::fabs(now.width() - was.width() * sx) < 0.01 && std::fabs(now.height() - was.height() * sy) < 0.01,
                         qPrintable(describe(before.items.at(i)) + QStringLiteral("\n") + describe(after.items.at(i))));
            }
        }
        stack->undo();
        QVERIFY2(sameLook(lookOf(bench.all), before), qPrintable(describe(lookOf(bench.all))));
        stack->redo();
        QVERIFY2(sameLook(lookOf(bench.all), after), qPrintable(describe(lookOf(bench.all))));
    }

    // A move, alignment, fit or turn that changes nothing leaves no undo
    // step: the document stays unmodified.
    void unchangedLeavesNoStep_data()
    {
        QTest::addColumn<int>("company");
        QTest::addColumn<int>("action");
        const struct { const char *name; int company; int action; } cases[] = {
            {"arrow keys on a locked item", Locked, 0},
            {"arrow keys on two locked items", LockedWithLine, 0},
            {"drag of two locked items", LockedWithLine, 1},
            {"align left, locked", LockedWithLine, 2},
            {"align size, locked", LockedWithLine, 3},
            {"distribute, locked", LockedWithLine, 4},
            {"fit to card, locked", Locked, 5},
            {"align width of one item", Alone, 8},
            {"turn to the angle it has", Alone, 6},
            {"arrow keys and back", Alone, 7},
        };
        for (const auto &c : cases)
            QTest::newRow(c.name) << c.company << c.action;
    }

    void unchangedLeavesNoStep()
    {
        QFETCH(int, company);
        QFETCH(int, action);
        Bench bench(kinds().at(0).second, Company(company));
        for (GraphicsItem *each : qAsConst(bench.all))
            each->setItemLock(company != Alone);
        QUndoStack *stack = bench.doc.view->undoStack();
        stack->setClean();
        const int index = stack->index();
        const QList<Shown> before = bench.states();
        auto key = [&](int code) {
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
            QCoreApplication::sendEvent(bench.side, &press);
            QCoreApplication::sendEvent(bench.side, &release);
        };
        switch (action) {
        case 0:
            key(Qt::Key_Right);
            key(Qt::Key_Down);
            break;
        case 1:
            emit bench.side->itemMoved(nullptr, QPointF(25, 10), false);
            break;
        case 2:
            bench.side->alignItems(4);
            break;
        case 3:
            bench.side->alignItems(11);
            break;
        case 4:
            bench.side->alignItems(7);
            break;
        case 5:
            bench.side->fitToCard();
            break;
        case 6:
            stack->push(new RotateShapeCommand(bench.item, bench.item->itemAngle()));
            break;
        case 7:
            key(Qt::Key_Right);
            key(Qt::Key_Left);
            break;
        case 8:
            bench.side->alignItems(9);
            break;
        default:
            break;
        }
        QList<Shown> after = bench.states();
        for (int i = 0; i < before.size(); ++i)
            QVERIFY2(same(after.at(i), before.at(i)), qPrintable(describe(before.at(i)) + QStringLiteral("\n") + describe(after.at(i))));
        QCOMPARE(stack->index(), index);
        QVERIFY(stack->isClean());
        QVERIFY(!stack->canUndo() || stack->index() == index);
    }

private:
    // One round of random operations on a group of the item and a line, or
    // on the two apart after an ungroup: drag, arrow keys, resize, turn,
    // flip, align, fit to card, group, ungroup, undo and redo. After every
    // step what is drawn is what a save reopens; a locked item is drawn and
    // described as at the start; a step that changed nothing left nothing on
    // the stack, and one that changed something left one step; undo and redo
    // pass every recorded state again.
    void groupRound(int kind, Company company, quint32 seed)
    {
        QRandomGenerator random(seed);
        Bench bench(kinds().at(kind).second, company);
        DrawScene *side = bench.side;
        QUndoStack *stack = bench.doc.view->undoStack();
        const Look first = lookOf(bench.all);
        QVERIFY2(first.grouped, qPrintable(describe(first)));
        const int start = stack->index();
        QMap<int, Look> recorded{{start, first}};
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("round.tmb"));
        for (int step = 0; step < 30; ++step) {
            const Look before = lookOf(bench.all);
            const auto drawingBefore = sceneDrawing(side);
            const QByteArray savedBefore = bench.doc.view->documentXml();
            const bool wasModified = bench.doc.view->isModified();
            const int index = stack->index();
            // Drags with the tools come as often as three other operations.
            const int drawn = random.bounded(int(GroupOpCount) + 3);
            const GroupOp op = drawn >= int(GroupOpCount) ? ToolDrag : GroupOp(drawn);
            QString where = QStringLiteral("seed %1 step %2 %3").arg(seed).arg(step).arg(kGroupOpNames[op]);

            // What the operator has selected: the group, or one or both of
            // the items apart.
            side->clearSelection();
            QGraphicsItem *group = before.grouped ? bench.all.first()->parentItem() : nullptr;
            QList<QGraphicsItem *> chosen;
            if (group)
                chosen << group;
            else {
                const int pick = random.bounded(3);
                for (int i = 0; i < bench.all.size(); ++i) {
                    if (pick == 2 || pick == i)
                        chosen << bench.all.at(i);
                }
            }
            for (QGraphicsItem *each : qAsConst(chosen))
                each->setSelected(true);
            QGraphicsItem *only = chosen.size() == 1 ? chosen.first() : nullptr;
            GraphicsItem *card = ItemOps::cardItem(only);

            switch (op) {
            case Drag: {
                // Under the mouse every selected movable item follows; the
                // select tool then reports the move.
                const QPointF offset(5 + random.bounded(60.0), -30 + random.bounded(60.0));
                where += QStringLiteral(" by (%1, %2)").arg(offset.x()).arg(offset.y());
                bool moving = chosen.size() > 1;
                for (QGraphicsItem *each : qAsConst(chosen)) {
                    if (each->flags() & QGraphicsItem::ItemIsMovable) {
                        each->setPos(each->pos() + offset);
                        moving = true;
                    }
                }
                if (moving)
                    emit side->itemMoved(only, offset, false);
                break;
            }
            case Nudge: {
                const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
                const int key = keys[random.bounded(4)];
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QCoreApplication::sendEvent(side, &press);
                QCoreApplication::sendEvent(side, &release);
                // Over steps to redo the nudge stays open until the operator
                // goes on, here with another key.
                if (side->nudgeOpen()) {
                    QKeyEvent other(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(side, &other);
                }
                break;
            }
            case Resize: {
                // A handle dragged as the select tool drags an item's; a
                // group is given the same.
                if (!only || (card && card->itemLock()))
                    break;
                const int handle = 1 + random.bounded(8);
                const double sx = random.bounded(2) ? 0.5 + random.bounded(0.4) : 1.2 + random.bounded(0.6);
                const double sy = random.bounded(2) ? 0.5 + random.bounded(0.4) : 1.2 + random.bounded(0.6);
                where += QStringLiteral(" handle %1 by %2 x %3").arg(handle).arg(sx).arg(sy);
                ItemOps::resize(only, handle, sx, sy, ItemOps::oppositeHandlePos(only, handle));
                stack->push(new ResizeShapeCommand(only, handle, QPointF(sx, sy)));
                ItemOps::normalize(only);
                break;
            }
            case Turn: {
                const double angle = random.bounded(4) * 90 + (random.bounded(2) ? 0 : 30);
                where += QStringLiteral(" to %1").arg(angle);
                if (card && !card->itemLock()) {
                    // The rotation tool.
                    const double old = card->itemAngle();
                    card->setAngle(angle);
                    stack->push(new RotateShapeCommand(card, old));
                } else if (only && !card && holdsLock(only)) {
                    // No tool turns a group; asked directly, a locked one
                    // stays as it is.
                    only->setRotation(angle);
                }
                break;
            }
            case Flip:
                if (card && !card->itemLock()) {
                    stack->push(new SetItemParametersCommand(side, QStringLiteral("horflip"), QStringLiteral("Flip"),
                                                             !card->horFlip(), false));
                } else if (only && !card && holdsLock(only)) {
                    only->setTransform(only->transform().rotate(180, Qt::YAxis));
                }
                break;
            case Align: {
                const int mode = random.bounded(12);
                where += QStringLiteral(" mode %1").arg(mode);
                side->alignItems(mode);
                break;
            }
            case Fit:
                side->fitToCard();
                break;
            case GroupThem:
                if (!group) {
                    for (GraphicsItem *each : qAsConst(bench.all))
                        each->setSelected(true);
                    QList<QGraphicsItem *> members;
                    for (GraphicsItem *each : qAsConst(bench.all))
                        members << each;
                    stack->push(new GroupShapeCommand(side->createGroup(members, true), side));
                }
                break;
            case Ungroup:
                if (group)
                    stack->push(new UnGroupShapeCommand(group, side));
                break;
            case Undo:
                // Back to the round's start at most: the steps before it
                // made the document.
                if (stack->index() > start)
                    stack->undo();
                break;
            case Redo:
                stack->redo();
                break;
            case ToolDrag:
                where += toolDrag(bench, only, random);
                break;
            case Save:
                QVERIFY2(bench.doc.view->saveFile(file), qPrintable(where));
                QVERIFY2(!bench.doc.view->isModified(), qPrintable(where));
                break;
            default:
                break;
            }

            const Look after = lookOf(bench.all);
            const QString seen = QStringLiteral("\\nbefore ") + describe(before) + QStringLiteral("\\nafter  ") + describe(after);
            const Look reopened = reopenedLook(bench);
            QVERIFY2(sameLook(reopened, after),
                     qPrintable(where + QStringLiteral(": drawn\\n") + describe(after) + QStringLiteral("\\nreopened\\n")
                                + describe(reopened)));

            for (int i = 0; i < bench.all.size(); ++i) {
                if (bench.all.at(i)->itemLock()) {
                    const Shown &was = first.items.at(i);
                    const Shown &now = after.items.at(i);
                    QVERIFY2(sameRows(was, now) && sameCorners(was.drawn, now.drawn),
                             qPrintable(where + QStringLiteral(": locked %1 changed\\nwas ").arg(bench.all.at(i)->objectName())
                                        + describe(was) + QStringLiteral("\\nnow ") + describe(now)));
                }
                if (!after.grouped)
                    QVERIFY2(rowsDescribeDrawing(after.items.at(i), bench.dpi()), qPrintable(where + seen));
            }
            // The stack holds a step exactly for each change, of the items
            // or of any other (a tool may draw a new one), drawn or saved.
            const bool changed = !sameLook(after, before, 1e-9) || !sameDrawing(sceneDrawing(side), drawingBefore)
                                 || bench.doc.view->documentXml() != savedBefore;
            // Arrow keys join a move of the same items made by arrow keys
            // just before.
            const bool joined = op == Nudge && stack->index() == index && index > start
                                && dynamic_cast<const MoveShapeCommand *>(stack->command(index - 1));
            const bool cancelled = op == Nudge && stack->index() == index - 1
                                   && sameLook(after, recorded.value(stack->index()));
            if (op == Undo || op == Redo) {
                QVERIFY2(recorded.contains(stack->index()), qPrintable(where));
                QVERIFY2(sameLook(after, recorded.value(stack->index())),
                         qPrintable(where + QStringLiteral(": not the recorded state\\n")
                                    + describe(recorded.value(stack->index())) + seen));
            } else if (cancelled) {
                // Arrow keys that moved back cancel the move they joined.
            } else if (changed) {
                QVERIFY2(stack->index() == index + 1 || joined,
                         qPrintable(where + QStringLiteral(": a change left %1 steps").arg(stack->index() - index) + seen));
                recorded.insert(stack->index(), after);
                // A change marks the document: closing asks before it is lost.
                QVERIFY2(bench.doc.view->isModified(), qPrintable(where + QStringLiteral(": a change left the document unmodified")));
            } else {
                QVERIFY2(stack->index() == index,
                         qPrintable(where + QStringLiteral(": nothing changed, but the stack went from %1 to %2 %3")
                                                .arg(index)
                                                .arg(stack->index()).arg(stack->text(stack->index() - 1)) + seen));
                if (op != Save)
                    QVERIFY2(bench.doc.view->isModified() == wasModified,
                             qPrintable(where + QStringLiteral(": nothing changed, but the document's modified state did")));
            }
            for (auto it = recorded.begin(); it != recorded.end();) {
                if (it.key() > stack->count())
                    it = recorded.erase(it);
                else
                    ++it;
            }
        }
        // Undo to the start and redo to the end pass every recorded state.
        const int end = stack->index();
        while (stack->index() > start) {
            stack->undo();
            if (recorded.contains(stack->index()))
                QVERIFY2(sameLook(lookOf(bench.all), recorded.value(stack->index())),
                         qPrintable(QStringLiteral("seed %1 undo to %2\\n").arg(seed).arg(stack->index())
                                    + describe(lookOf(bench.all))));
        }
        while (stack->index() < end) {
            stack->redo();
            if (recorded.contains(stack->index()))
                QVERIFY2(sameLook(lookOf(bench.all), recorded.value(stack->index())),
                         qPrintable(QStringLiteral("seed %1 redo to %2\\n").arg(seed).arg(stack->index())
                                    + describe(lookOf(bench.all))));
        }
    }

    // A drag on the card with a tool chosen at random: from a grip of the
    // single selected item or group, from the middle of one of the items, or
    // from anywhere on the card; hovered onto first, as the operator's mouse
    // does, or from a few pixels away. The polygon, polyline and curve end
    // with a double-click where the drag ended. Returns what was done.
    static QString toolDrag(Bench &bench, QGraphicsItem *only, QRandomGenerator &random)
    {
        DrawView *view = bench.doc.view;
        if (!view->isVisible()) {
            // At scale 1, so that each pixel of the card can be pointed at.
            view->resetTransform();
            view->resize(1400, 1000);
            view->show();
        }
        const int tool = kDragTools[random.bounded(int(sizeof kDragTools / sizeof *kDragTools))];
        QPointF from;
        QString what;
        const int spot = random.bounded(4);
        QList<SizeHandleRect *> grips;
        if (GraphicsItem *card = ItemOps::cardItem(only))
            grips = card->m_handles;
        else if (GraphicsItemGroup *group = ItemOps::groupItem(only))
            grips = group->m_handles;
        if (spot == 0 && !grips.isEmpty()) {
            const SizeHandleRect *grip = grips.at(random.bounded(grips.size()));
            from = grip->scenePos();
            what = QStringLiteral("grip %1").arg(grip->handleId());
        } else if (spot <= 2) {
            GraphicsItem *item = bench.all.at(random.bounded(bench.all.size()));
            from = item->mapToScene(item->localRect().center());
            what = QStringLiteral("middle of %1").arg(item->objectName());
        } else {
            from = QPointF(random.bounded(1012.0), random.bounded(648.0));
            what = QStringLiteral("card");
        }
        const QPointF to = random.bounded(8) == 0 ? from
                                                   : from + QPointF(-60 + random.bounded(120.0), -60 + random.bounded(120.0));
        const int steps = 1 + random.bounded(3);
        const bool hovered = random.bounded(3) != 0;

        QWidget *viewport = view->viewport();
        auto send = [&](QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            const QPoint p = view->mapFromScene(at);
            QMouseEvent event(type, p, viewport->mapToGlobal(p), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
        };
        DrawTool::currentShape = tool;
        send(QEvent::MouseMove, hovered ? from : from + QPointF(7, 4), Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        if (tool == DrawTool::PolygonShape || tool == DrawTool::PolylineShape || tool == DrawTool::BezierShape) {
            send(QEvent::MouseButtonPress, to, Qt::LeftButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            send(QEvent::MouseButtonDblClick, to, Qt::LeftButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        }
        // An item still in progress ends with the step.
        DrawTool::endDrawingsElsewhere(nullptr, nullptr);
        DrawTool::currentShape = DrawTool::SelectShape;
        return QStringLiteral(" with tool %1 from %2 (%3, %4) to (%5, %6) in %7 moves%8")
            .arg(tool)
            .arg(what)
            .arg(from.x())
            .arg(from.y())
            .arg(to.x())
            .arg(to.y())
            .arg(steps)
            .arg(hovered ? QString() : QStringLiteral(", hovered beside"));
    }

    // The items as a save and a reopen of the document give them back.
    static Look reopenedLook(const Bench &bench)
    {
        const QByteArray xml = bench.doc.view->documentXml();
        CardDocument again;
        QXmlStreamReader reader(xml);
        Look look;
        if (!again.view->readDocument(&reader))
            return look;
        QList<GraphicsItem *> found;
        for (GraphicsItem *each : bench.all) {
            for (QGraphicsItem *g : again.view->frontScene()->items()) {
                auto *item = dynamic_cast<GraphicsItem *>(g);
                if (item && item->objectName() == each->objectName())
                    found << item;
            }
        }
        look = lookOf(found);
        return look;
    }
};

TOMBRA_TEST_MAIN(TestGeometryRows)
#include "tst_geometryrows.moc"
