/*
 * Base of every card item: it keeps geometry both in pixels (m_width, m_height, m_localRect
 * centred on pos()) and in stored units at 254 per inch (widthU, heightU, leftTop). It converts
 * between the two with the resolution of its card side, or the one it was built at. Moves go
 * through setItemPos, and itemChange keeps leftTop in step. sameLength lets stored values survive
 * the lossy way through pixels. The class also holds the pen, brush and frame settings, with
 * per-type defaults read and saved through ItemDefaults. It adjusts colours for each ribbon pass,
 * composes text from a chosen source (typed text, counter, date, database record, card UID), and
 * reads and writes the shared XML attributes.
 */
#include "items/GraphicsItem.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/AppUnit.h"
#include "core/BoundColumn.h"
#include "core/DateCondition.h"
#include "core/RecordText.h"
#include "core/UiPrompt.h"
#include "core/XmlText.h"
#include "items/AttributeReader.h"
#include "items/CardSide.h"
#include "items/ItemDefaults.h"
#include "smartcard/CardUid.h"
#include "items/ItemOps.h"
#include "items/ItemXmlValues.h"
#include "items/PrintRenderCache.h"

#include <QGraphicsItemGroup>
#include <QGraphicsScene>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QSqlField>
#include <QStyleOptionGraphicsItem>
#include <QTextStream>
#include <QTransform>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace ItemXmlValues;

namespace {

// 254 * 0.003937 = 0.999998, so units to pixels and back loses about 2e-6 of the value; the
// tolerance in sameLength is sized for that.
const double kInchesPerTenth = 0.003937;
const double kTenthsPerInch = 254.0;

// These four type names get twice the pen width in applyPenWidth, and opaque white rather than
// transparent white as their fill fallback in applyFillDefault.
bool isShapeWithDoubledPen(const QString &typeName)
{
    return typeName == QLatin1String("Rectangle") || typeName == QLatin1String("RoundRect")
        || typeName == QLatin1String("Ellipse") || typeName == QLatin1String("Polygon");
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

GraphicsItem::GraphicsItem(const QRect &rect, QGraphicsItem *parent)
    : QObject(nullptr)
    , AbstractShapeType<QGraphicsItem>(parent)
    , m_layoutDpi(s_builtAtDpi > 0 ? s_builtAtDpi : newDocumentDpi())
{
    dateTime = QDateTime::currentDateTime();
    initItem();
    resetSourceSettings();
    // The rectangle keeps its given coordinates rather than being centred; m_initialRect becomes
    // the reference that resizeByHandle scales from.
    m_width = rect.width();
    m_height = rect.height();
    updateSizeU();
    m_localRect = QRectF(rect.left(), rect.top(), rect.width(), rect.height());
    m_initialRect = m_localRect;
}

GraphicsItem::GraphicsItem(QGraphicsItem *parent)
    : QObject(nullptr)
    , AbstractShapeType<QGraphicsItem>(parent)
    , m_layoutDpi(s_builtAtDpi > 0 ? s_builtAtDpi : newDocumentDpi())
{
    dateTime = QDateTime::currentDateTime();
    initItem();
    resetSourceSettings();
}

GraphicsItem::~GraphicsItem() = default;

void GraphicsItem::initItem()
{
    // Ids 1 to 8 are the square size marks; subclasses append their own control handles with
    // higher ids.
    for (int id = 1; id <= 8; ++id)
        m_handles.append(new SizeHandleRect(this, id, SizeHandleRect::SquareMark));

    islock = false;
    isprint = true;
    black = YMC;
    m_renderRibbon = RbYMC;
    penWidth = 1.0;
    m_opacity = 100;
    penstyle = SolidLine;
    pencapstyle = SquareCap;
    // No repaint is requested, because the item is not shown yet while it is being built.
    updatePen(false);
    m_brush.setStyle(Qt::SolidPattern);
    setLeftTop(QPointF(0, 0));
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setAcceptHoverEvents(true);
    verflip = false;
    horflip = false;
    shapetype = Shape_NO;
    angle = 0;
    m_outlineChanged = false;
    shaperoundx = 40;
    shaperoundy = 40;
}

void GraphicsItem::resetSourceSettings()
{
    // Restores every source setting; the final refresh, with an empty record and column, leaves
    // m_databaseText as the empty column name.
    imageSource = FromDisk;
    filename.clear();
    filefolder.clear();
    isUrl = false;
    output2Log = false;
    textSource = Keyboard;
    textUpdated = doubleclicked;
    smartCardUIDEncoding = Manchestercode;
    ignorePrefix = false;
    ignoreSuffix = false;
    textPrefix.clear();
    textSuffix.clear();
    dateFormat = QStringLiteral("yyyy/MM/dd");
    dateFormatList = defaultDateFormats();
    counterDefault = 0;
    counterStep = 1;
    counterCurrent = 1;
    counterDigits = 1;
    m_databaseText.clear();
    dbColumn.clear();
    textUID.clear();
    dbColumnList.clear();
    m_rowMap.clear();
    refreshDatabaseText();
}

QStringList GraphicsItem::defaultDateFormats()
{
    // Built once; each call returns a copy of the same fixed list.
    static const QStringList formats = {
        "d-M-yy", "d-M-yyyy", "dd-MM-yy", "dd-MM-yyyy", "dd-MMM-yyyy", "dd-MMMM-yyyy",
        "d/M/yy", "d/M/yyyy", "dd/MM/yy", "dd/MM/yyyy", "dd/MMM/yyyy", "dd/MMMM/yyyy",
        "MM-dd-yy", "MM-dd-yyyy", "MM/dd/yy", "MM/dd/yyyy", "MMM dd,yyyy", "MMMM dd,yyyy",
        "yyyy-M-d", "yyyy-MM-dd", "yyyy-MMM-dd", "yyyy-MMMM-dd", "yyyy/M/d", "yyyy/MM/dd",
        "yyyy/MMM/dd", "yyyy/MMMM/dd", "hh:mm", "hh:mm ap", "hh:mm:ss", "hh:mm:ss ap",
        "hh:mm:ss.zzz", "d-M-yy (hh:mm)", "d-M-yyyy (hh:mm)", "dd-MM-yyyy (hh:mm)",
        "dd-MM-yyyy (hh:mm:ss)", "dd-MM-yyyy (hh:mm ap)", "dd/MM/yyyy (hh:mm)",
        "dd/MM/yyyy (hh:mm:ss)", "dd/MM/yyyy (hh:mm ap)", "MM-dd-yy (hh:mm)",
        "MM-dd-yy (hh:mm:ss)", "MM-dd-yy (hh:mm ap)", "MM-dd-yyyy (hh:mm)",
        "MM-dd-yyyy (hh:mm:ss)", "MM-dd-yyyy (hh:mm ap)", "MM/dd/yy (hh:mm)",
        "MM/dd/yy (hh:mm:ss)", "MM/dd/yy (hh:mm ap)", "MM/dd/yyyy (hh:mm)",
        "MM/dd/yyyy (hh:mm:ss)", "MM/dd/yyyy (hh:mm ap)", "MMMM dd,yyyy (hh:mm)",
        "MMMM dd,yyyy (hh:mm:ss)", "MMMM dd,yyyy (hh:mm ap)"};
    return formats;
}

// ---------------------------------------------------------------------------
// Geometry

double GraphicsItem::s_builtAtDpi = 0;

// Scope guard that sets the resolution newly built items take in their m_layoutDpi initialiser,
// and restores the previous one when it ends, so guards can nest.
GraphicsItem::LaidOutAt::LaidOutAt(double dpi)
    : m_before(s_builtAtDpi)
{
    // A resolution no document may have leaves the one in force.
    if (AppUnit::isUsableDpi(dpi))
        s_builtAtDpi = dpi;
}

GraphicsItem::LaidOutAt::~LaidOutAt()
{
    s_builtAtDpi = m_before;
}

// Counts open PuttingBack guards, so nested guards balance. takeColumnAnew checks puttingBack() so
// that an undo or redo does not pick a column.
int GraphicsItem::s_puttingBack = 0;

GraphicsItem::PuttingBack::PuttingBack()
{
    ++s_puttingBack;
}

GraphicsItem::PuttingBack::~PuttingBack()
{
    --s_puttingBack;
}

double GraphicsItem::newDocumentDpi()
{
    bool ok = false;
    const double dpi =
        AppSettings::value(QStringLiteral("Application"), QStringLiteral("DocDpiX"), AppUnit::DefaultDpi)
            .toDouble(&ok);
    // A setting that is not a number falls back to the default; a numeric one still passes through
    // safeDpi.
    return ok ? AppUnit::safeDpi(dpi) : AppUnit::DefaultDpi;
}

double GraphicsItem::documentDpi() const
{
    if (const CardSide *side = CardSide::of(this))
        return AppUnit::safeDpi(side->sideDpi());
    // Set when the item is built: an item keeps the resolution it is laid
    // out at, whatever the setting says later.
    return AppUnit::safeDpi(m_layoutDpi);
}

QRectF GraphicsItem::boundingRect() const
{
    // No margin for the pen is added here; subclasses that stroke outside the rectangle override
    // this.
    return m_localRect;
}

void GraphicsItem::setItemPos(const QPointF &centre)
{
    // itemChange refuses a locked item's new place; the callers of this one
    // place it on purpose (by value, re-layout, undo, leaving a group).
    const bool wasLocked = islock;
    islock = false;
    setPos(centre);
    islock = wasLocked;
    // itemChange updates leftTop only while the item is in a scene, so the corner is derived here
    // as well for an item not yet placed in one.
    updateLeftTopFromPos();
}

void GraphicsItem::setPosUnlessLocked(const QPointF &centre)
{
    if (!islock)
        setItemPos(centre);
}

void GraphicsItem::setPosUnlessLocked(qreal x, qreal y)
{
    setPosUnlessLocked(QPointF(x, y));
}

void GraphicsItem::moveByOffset(qreal dx, qreal dy)
{
    if (!islock)
        setItemPos(pos() + QPointF(dx, dy));
}

void GraphicsItem::moveByOffset(const QPointF &delta)
{
    moveByOffset(delta.x(), delta.y());
}

void GraphicsItem::updateLeftTopFromPos()
{
    setLeftTopFromCentre(pos());
}

void GraphicsItem::setLeftTopFromCentre(const QPointF &centre)
{
    const double dpi = documentDpi();
    // The corner is the centre minus half the size, in units. At 300 dpi a centre x of 150 with a
    // width of 100 gives (150 - 50) * 254 / 300 = 84.667.
    const QPointF corner((centre.x() - m_width / 2) * kTenthsPerInch / dpi,
                         (centre.y() - m_height / 2) * kTenthsPerInch / dpi);
    // A place that differs only by the loss of the way through pixels (or
    // by rounding noise of a transform) keeps the stored corner, so opening
    // and saving never lets it creep; each axis on its own, so that a move
    // along one leaves the other as stored.
    const double size = std::max(widthU, heightU);
    if (!sameLength(corner.x(), leftTop.x(), size))
        leftTop.setX(corner.x());
    if (!sameLength(corner.y(), leftTop.y(), size))
        leftTop.setY(corner.y());
}

void GraphicsItem::updateSizeU()
{
    const double dpi = documentDpi();
    // At 300 dpi, 600 px gives 600 * 254 / 300 = 508 units.
    widthU = m_width * kTenthsPerInch / dpi;
    heightU = m_height * kTenthsPerInch / dpi;
}

void GraphicsItem::updatePixelSize()
{
    const double dpi = documentDpi();
    // This is the inverse of updateSizeU, with the small loss: 508 units at 300 dpi give 599.9988
    // px, not 600. The rectangle is re-centred on the origin.
    const double w = dpi * widthU * kInchesPerTenth;
    const double h = dpi * heightU * kInchesPerTenth;
    prepareGeometryChange();
    m_width = w;
    m_height = h;
    m_localRect = QRectF(-w / 2, -h / 2, w, h);
}

void GraphicsItem::setLeftTopByValue(QPointF lefttop, bool bUpdatePos)
{
    // A locked item keeps its place, and the corner it stores with it.
    if (!islock)
        placeAtLeftTop(lefttop, bUpdatePos);
}

void GraphicsItem::placeAtLeftTop(const QPointF &lefttop, bool always)
{
    // Without always, a corner within 1e-12 of the stored one does nothing, not even a move.
    if (!always && std::fabs(lefttop.x() - leftTop.x()) <= 1e-12 && std::fabs(lefttop.y() - leftTop.y()) <= 1e-12)
        return;
    const double dpi = documentDpi();
    leftTop = lefttop;
    // pos() is the centre, so half the pixel size is added to the corner converted to pixels.
    setItemPos(QPointF(dpi * lefttop.x() * kInchesPerTenth + m_width / 2,
                       dpi * lefttop.y() * kInchesPerTenth + m_height / 2));
}

void GraphicsItem::setLeftTopByValue(QPointF lefttop)
{
    setLeftTopByValue(lefttop, false);
}

void GraphicsItem::setLeftTop(const QPointF &value)
{
    const double dpi = documentDpi();
    // The value comes in the operator's unit. Each axis is bounded to plus or minus MaxLength,
    // with the current corner as the fallback for that axis.
    const QPointF p = AppUnit::fromUnitPoint(value, dpi, dpi);
    const double m = AttributeReader::MaxLength;
    setLeftTopByValue(QPointF(AttributeReader::bounded(p.x(), -m, m, leftTop.x()),
                              AttributeReader::bounded(p.y(), -m, m, leftTop.y())),
                      false);
}

void GraphicsItem::setWidthU(double v)
{
    if (islock)
        return;
    const double dpi = documentDpi();
    const double u = AttributeReader::bounded(AppUnit::fromUnit(v, dpi), 0.0, AttributeReader::MaxLength, widthU);
    if (u == widthU)
        return;
    // normalizeGeometry recomputes both sizes from the pixels; the height kept here is put back
    // afterwards by keepSizeAndCorner.
    const double height = heightU; // normalising derives it again from the pixels
    widthU = u;
    const double w = u * dpi * kInchesPerTenth;
    // A width going from 100 to 140 px gives a shift of 20: the centre moves 20 right and the left
    // edge stays.
    const double shift = (w - m_width) / 2;
    prepareGeometryChange();
    m_width = w;
    m_localRect = QRectF(-w / 2, -m_height / 2, w, m_height);
    // The left edge stays: the centre moves by half the change, and the
    // corner is taken with the new width (a locked item keeps its centre).
    moveByOffset(shift, 0);
    normalizeGeometry();
    // Restores the typed width and the untouched height where only rounding changed them, then
    // derives the corner again.
    keepSizeAndCorner(u, height);
}

void GraphicsItem::setHeightU(double v)
{
    if (islock)
        return;
    const double dpi = documentDpi();
    const double u = AttributeReader::bounded(AppUnit::fromUnit(v, dpi), 0.0, AttributeReader::MaxLength, heightU);
    if (u == heightU)
        return;
    const double width = widthU;
    heightU = u;
    const double h = u * dpi * kInchesPerTenth;
    const double shift = (h - m_height) / 2;
    prepareGeometryChange();
    m_height = h;
    m_localRect = QRectF(-m_width / 2, -h / 2, m_width, h);
    // The top edge stays (see setWidthU).
    moveByOffset(0, shift);
    normalizeGeometry();
    keepSizeAndCorner(width, u);
}

// Takes the other item's stored size on the chosen axes only where the two differ by rounding, so
// items of one size save the same digits.
void GraphicsItem::takeStoredSizeOf(const GraphicsItem *other, bool width, bool height)
{
    if (!other)
        return;
    if (width && sameLength(widthU, other->widthU))
        widthU = other->widthU;
    if (height && sameLength(heightU, other->heightU))
        heightU = other->heightU;
}

void GraphicsItem::keepStoredWhereUnchanged(const StoredBox &before)
{
    if (sameLength(widthU, before.width))
        widthU = before.width;
    if (sameLength(heightU, before.height))
        heightU = before.height;
    // The corner is derived from the centre with the size in pixels: its
    // loss follows the size.
    const double size = std::max(widthU, heightU);
    // The tolerance is scaled by the larger size, because the corner was derived from the centre
    // using the pixel size.
    if (sameLength(leftTop.x(), before.corner.x(), size))
        leftTop.setX(before.corner.x());
    if (sameLength(leftTop.y(), before.corner.y(), size))
        leftTop.setY(before.corner.y());
}

void GraphicsItem::keepSizeAndCorner(double width, double height)
{
    // The size typed stays as typed (the way through pixels would take its
    // last digits), and the stored corner is the one of the size and place
    // the item has now, whatever its kind's normalisation did.
    if (sameLength(widthU, width))
        widthU = width;
    if (sameLength(heightU, height))
        heightU = height;
    updateLeftTopFromPos();
}

double GraphicsItem::shapeRoundX() const
{
    // The radius is kept in stored units and converted to the operator's unit for display.
    return AppUnit::toUnit(shaperoundx, documentDpi());
}

double GraphicsItem::shapeRoundY() const
{
    return AppUnit::toUnit(shaperoundy, documentDpi());
}

double GraphicsItem::penWidthInUnit() const
{
    return AppUnit::toUnit(penWidth, documentDpi());
}

QPointF GraphicsItem::leftTopInUnit() const
{
    const double dpi = documentDpi();
    return AppUnit::toUnitPoint(leftTop, dpi, dpi);
}

double GraphicsItem::widthInUnit() const
{
    return AppUnit::toUnit(widthU, documentDpi());
}

double GraphicsItem::heightInUnit() const
{
    return AppUnit::toUnit(heightU, documentDpi());
}

void GraphicsItem::setItemLock(bool b)
{
    islock = b;
    // With the movable flag cleared, a locked item cannot be dragged in the view; itemChange still
    // refuses any other move.
    setFlag(QGraphicsItem::ItemIsMovable, !b);
}

QVariant GraphicsItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // The side is told only when the selection is really about to flip, not on a repeat of the
    // current state.
    if (change == QGraphicsItem::ItemSelectedChange && value.toBool() != isSelected()) {
        if (CardSide *side = CardSide::of(this))
            side->selectionAboutToChange();
    }
    if (change == QGraphicsItem::ItemSelectedHasChanged) {
        // A member of a QGraphicsItemGroup is never selected by itself; the group takes the
        // selection instead.
        if (dynamic_cast<QGraphicsItemGroup *>(parentItem())) {
            setSelected(false);
            return QVariant(false);
        }
        // The selected or cleared state is passed to the handles, and the side is told after the
        // change.
        const int state = value.toBool() ? 2 : 0;
        for (SizeHandleRect *handle : qAsConst(m_handles))
            handle->setState(state);
        if (CardSide *side = CardSide::of(this))
            side->itemSelectionChanged(this, value.toBool());
        return QGraphicsItem::itemChange(change, value);
    }
    if (change == QGraphicsItem::ItemSceneChange) {
        // Leaving a side: off it the pixels stay at the side's resolution.
        if (const CardSide *side = CardSide::of(this))
            m_layoutDpi = side->sideDpi();
    } else if (change == QGraphicsItem::ItemSceneHasChanged) {
        // A side of another resolution lays the item out for it, with the
        // group it heads; a member follows its group.
        if (!parentItem())
            ItemOps::enterSide(this);
    }
    // Outside a scene nothing is tracked here; setItemPos updates the corner itself. A locked item
    // returns its current place, so the move is refused.
    if (change == QGraphicsItem::ItemPositionChange && scene()) {
        if (islock)
            return pos();
        setLeftTopFromCentre(value.toPointF());
        return value;
    }
    return QGraphicsItem::itemChange(change, value);
}

// Each call scales m_initialRect, the rectangle as of the last normalisation, so the repeated
// calls of one drag do not compound. With a reference of (-50, -25, 100, 50), an origin at (-50,
// 0) and sx = 2, the result is (-50, -25, 200, 50): the left edge stays and the centre is now off
// the origin until normalizeGeometry runs.
void GraphicsItem::resizeByHandle(int handle, qreal sx, qreal sy, const QPointF &origin)
{
    // A zero factor would leave nothing to scale back from.
    if (!SizeHandleRect::usableFactors(handle, sx, sy))
        return;
    m_resizeOrigin = origin;
    m_hasResizeOrigin = true;
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.scale(sx, sy);
    t.translate(-origin.x(), -origin.y());
    prepareGeometryChange();
    // The identity gives the reference geometry back as it is, without the
    // rounding of a way through the origin.
    m_localRect = sx == 1 && sy == 1 ? m_initialRect : t.mapRect(m_initialRect);
    m_width = m_localRect.width();
    m_height = m_localRect.height();
    // The unit size follows each step of the drag, so panels show the size live.
    updateSizeU();
    updateHandles();
    update();
}

void GraphicsItem::normalizeGeometry()
{
    // A group member only takes its current rectangle as the new reference; its placement is left
    // to the group.
    if (parentItem()) {
        m_initialRect = m_localRect;
        return;
    }
    const QPointF origin = mapToScene(transformOriginPoint());
    const QPointF centre = mapToScene(m_localRect.center());
    // d is the scene offset from the rectangle's centre to the transform origin. Moving by -d puts
    // the re-centred rectangle where the old one was drawn: a rectangle spanning x 0 to 200 around
    // pos P moves to P + 100.
    const QPointF d = origin - centre;

    prepareGeometryChange();
    m_localRect = QRectF(-m_width / 2, -m_height / 2, m_width, m_height);
    updateSizeU();

    // Translating by d before the origin change and back after it keeps the rotation and mirror
    // from shifting the item while its origin moves to the new centre.
    setTransform(transform().translate(d.x(), d.y()));
    setTransformOriginPoint(m_localRect.center());
    moveByOffset(-d);
    setTransform(transform().translate(-d.x(), -d.y()));

    // The resize origin is cleared and the new rectangle becomes the reference for the next drag.
    m_hasResizeOrigin = false;
    m_resizeOrigin = QPointF();
    updateHandles();
    m_initialRect = m_localRect;
}

void GraphicsItem::updateHandles()
{
    SizeHandleRect::placeSizeHandles(m_handles, boundingRect());
}

void GraphicsItem::moveControlPoint(int handle, const QPointF &scenePos)
{
    Q_UNUSED(scenePos);
    // The base has no handles with ids above 8; ids up to 7 are size handles handled elsewhere,
    // and anything else just refreshes the handles.
    if (handle <= 7)
        return;
    prepareGeometryChange();
    updateHandles();
}

void GraphicsItem::setRotation(qreal value)
{
    if (!std::isfinite(value))
        return;
    qreal a = value;
    // Very large values are reduced with fmod first, so the loops below run only a few times;
    // subtracting 360 from a huge double would not change it.
    if (std::fabs(a) > 1e6)
        a = std::fmod(a, 360.0);
    // The result lies in [0, 360]: -30 becomes 330, 720 becomes 360, and 360 stays 360.
    while (a > 360)
        a -= 360;
    while (a < 0)
        a += 360;
    QGraphicsItem::setRotation(a);
    angle = QGraphicsItem::rotation();
}

void GraphicsItem::setAngle(qreal value)
{
    if (!islock)
        setRotation(value);
}

void GraphicsItem::setHorFlip(bool b)
{
    if (b == horflip || islock)
        return;
    horflip = b;
    // The mirror is added to the existing transform, and a nonzero angle is negated: 30 becomes
    // -30, stored as 330.
    setTransform(transform().rotate(180, Qt::YAxis));
    if (std::fabs(angle) > 0.001)
        setRotation(-angle);
    update();
}

void GraphicsItem::setVerFlip(bool b)
{
    if (b == verflip || islock)
        return;
    verflip = b;
    setTransform(transform().rotate(180, Qt::XAxis));
    if (std::fabs(angle) > 0.001)
        setRotation(-angle);
    update();
}

void GraphicsItem::setItemOpacity(int percent)
{
    // The percentage is not bounded here; readBaseAttributes bounds what it reads to 0 to 100.
    if (percent == m_opacity)
        return;
    m_opacity = percent;
    QGraphicsItem::setOpacity(percent / 100.0);
}

bool GraphicsItem::fitsCardAt(double angle)
{
    // Only exact quarter turns are accepted; setRotation keeps angles in 0 to 360, so 360 is
    // included.
    return angle == 0 || angle == 90 || angle == 180 || angle == 270 || angle == 360;
}

void GraphicsItem::fitToCard(const QRectF &cardRect)
{
    if (islock)
        return;
    if (!fitsCardAt(angle)) {
        UiPrompt::information(nullptr, tr_("Fit to card"), tr_("Rotated item cannot fit."),
                              QMessageBox::Ok);
        return;
    }
    // At a quarter turn the width and height swap, so that once turned the item covers the card.
    if (angle == 90 || angle == 270) {
        m_width = cardRect.height();
        m_height = cardRect.width();
    } else {
        m_width = cardRect.width();
        m_height = cardRect.height();
    }
    updateSizeU();
    // The item is centred on the card, then normalised so its rectangle is centred on the new
    // place.
    setItemPos(cardRect.center());
    normalizeGeometry();
}

void GraphicsItem::scaleLayout(qreal k)
{
    // Scales only pixel measures: sizes, the reference rectangle, the resize origin, the
    // transform's translation, the origin point and the position.
    auto scaled = [k](const QRectF &r) { return QRectF(r.topLeft() * k, r.size() * k); };
    prepareGeometryChange();
    m_width *= k;
    m_height *= k;
    m_localRect = scaled(m_localRect);
    m_initialRect = scaled(m_initialRect);
    m_resizeOrigin *= k;
    // The item's turn and mirror stay; only what is measured in pixels grows
    // or shrinks, so the item is drawn as before at the new scale.
    const QTransform t = transform();
    setTransform(QTransform(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.dx() * k, t.dy() * k,
                            t.m33()));
    setTransformOriginPoint(transformOriginPoint() * k);
    // A locked item is laid out too: it keeps its place on the card.
    const bool wasLocked = islock;
    islock = false;
    // The stored units are left unchanged; k is expected to match the change in the document
    // resolution that documentDpi reports.
    setPos(pos() * k);
    islock = wasLocked;
    // The outline's width in pixels follows the resolution; a pen put away
    // while it had a width stays away.
    if (m_pen.style() != Qt::NoPen || m_pen.width() == 0)
        applyPenWidth();
    updateHandles();
    update();
}

// For example, 599.9988 px at 300 dpi gives 507.998984 units against 508: the difference is
// 0.001016 and the tolerance is 0.00508, so the two count as the same length and the 508 is kept.
bool GraphicsItem::sameLength(double a, double b, double scale)
{
    // Equal but for the pixel round trip's loss: 2e-6 of the value, or of
    // the size whose pixels the value was derived with.
    return std::fabs(a - b) <= 1e-5 * std::max({1.0, std::fabs(b), std::fabs(scale)});
}

void GraphicsItem::normalizeKeepingStoredGeometry()
{
    const double w = widthU;
    const double h = heightU;
    const QPointF corner = leftTop;
    normalizeGeometry();
    const bool sameWidth = sameLength(widthU, w);
    const bool sameHeight = sameLength(heightU, h);
    if (sameWidth)
        widthU = w;
    if (sameHeight)
        heightU = h;
    // The corner is derived from the centre with the size in pixels, so its
    // loss follows the size; a size that really changed moved it for real.
    const double size = std::max(w, h);
    // The corner is restored only when both sizes were unchanged, because a real size change also
    // moves the corner.
    if (sameWidth && sameHeight && sameLength(leftTop.x(), corner.x(), size)
        && sameLength(leftTop.y(), corner.y(), size))
        leftTop = corner;
}

// ---------------------------------------------------------------------------
// Pen and painting helpers

int GraphicsItem::penWidthPixels() const
{
    // Rounded half up, with out-of-range values becoming 0: a pen of 5 units at 300 dpi is 300 * 5
    // * 0.003937 = 5.9055, so 6 px.
    return int(AttributeReader::bounded(documentDpi() * penWidth * kInchesPerTenth, 0.0,
                                        AttributeReader::MaxPixels, 0.0) + 0.5);
}

void GraphicsItem::applyPenWidth()
{
    int px = penWidthPixels();
    if (isShapeWithDoubledPen(typeName()))
        px *= 2;
    m_pen.setWidth(px);
    // A zero-pixel width is turned into NoPen, because Qt would draw a width-0 pen as a one-pixel
    // cosmetic line.
    m_pen.setStyle(px != 0 ? Qt::PenStyle(penstyle) : Qt::NoPen);
    m_pen.setCapStyle(Qt::PenCapStyle(pencapstyle));
    m_pen.setJoinStyle(Qt::MiterJoin);
}

void GraphicsItem::updatePen(bool repaint)
{
    applyPenWidth();
    if (repaint)
        update();
}

QRectF GraphicsItem::contentRect() const
{
    const QRectF r = boundingRect();
    // With a frame shape, the content is inset by the pen's pixel width on each side.
    if (shapetype == Shape_NO)
        return r;
    const qreal p = penWidthPixels();
    return r.adjusted(p, p, -p, -p);
}

QPainterPath GraphicsItem::shape() const
{
    const QRectF l = localRect();
    // The shape is built on a rectangle rounded to whole pixels. The corner radii are stored in
    // units and converted to pixels with the document resolution.
    const QRectF r(qRound(l.x()), qRound(l.y()), qRound(l.width()), qRound(l.height()));
    const double dpi = documentDpi();
    QPainterPath path;
    switch (shapetype) {
    case Shape_RoundRect:
        path.addRoundedRect(r, dpi * shaperoundx * kInchesPerTenth, dpi * shaperoundy * kInchesPerTenth,
                            Qt::AbsoluteSize);
        break;
    case Shape_Elipse:
        path.addEllipse(r);
        break;
    default:
        path.addRect(r);
        break;
    }
    return path;
}

QPainterPath GraphicsItem::outlinePath() const
{
    return shape();
}

// The inset shrinks the rectangle on all sides, and radiusReduction shrinks the corner radii so an
// inner rounded rectangle follows the outer one.
QPainterPath GraphicsItem::contentPath(const QRectF &rect, qreal inset, qreal radiusReduction) const
{
    QPainterPath path;
    if (shapetype == Shape_NO) {
        path.addRect(rect);
        return path;
    }
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    const double dpi = documentDpi();
    switch (shapetype) {
    case Shape_RoundRect:
        path.addRoundedRect(r, dpi * shaperoundx * kInchesPerTenth - radiusReduction,
                            dpi * shaperoundy * kInchesPerTenth - radiusReduction, Qt::AbsoluteSize);
        break;
    case Shape_Elipse:
        path.addEllipse(r);
        break;
    default:
        path.addRect(r);
        break;
    }
    return path;
}

QPainterPath GraphicsItem::localContentPath(qreal inset, qreal radiusReduction) const
{
    const QRectF l = localRect();
    return contentPath(QRectF(qRound(l.x()), qRound(l.y()), qRound(l.width()), qRound(l.height())),
                       inset, radiusReduction);
}

QFont GraphicsItem::fontForPainter(QPainter *painter, const QFont &font) const
{
    QFont f(font);
    QPaintDevice *device = painter ? painter->device() : nullptr;
    // A font sized in pixels reports a point size of -1 and is returned unchanged, as it is for a
    // painter without a device.
    if (!device || device->logicalDpiX() <= 0 || font.pointSizeF() <= 0)
        return f;
    // The point size is scaled so text keeps its size relative to the item: 12 pt for a 300 dpi
    // document on a 96 dpi device becomes 37.5 pt.
    f.setPointSizeF(font.pointSizeF() * documentDpi() / device->logicalDpiX());
    return f;
}

void GraphicsItem::notifyPropertiesChanged()
{
    if (CardSide *side = CardSide::of(this))
        side->announceItemPropertiesChanged();
}

void GraphicsItem::copyBaseSettings(const GraphicsItem *other)
{
    if (!other)
        return;
    // The copy's pixels are those of the original, at its resolution, until
    // a card side takes it and lays it out for its own.
    m_layoutDpi = other->documentDpi();
    // Placed while unlocked; the lock is copied last.
    islock = false;
    isprint = other->isprint;
    black = other->black;
    setItemOpacity(other->m_opacity);
    shaperoundx = other->shaperoundx;
    shaperoundy = other->shaperoundy;
    shapetype = other->shapetype;
    penstyle = other->penstyle;
    penWidth = other->penWidth;
    pencapstyle = other->pencapstyle;
    m_pen.setColor(other->m_pen.color());
    updatePen(false);
    // A copy the operator makes gives its type its look, as a change would.
    savePenDefaults();
    output2Log = other->output2Log;

    setBrushColor(other->m_brush.color());

    // The size is copied before placing, because placeAtLeftTop adds half of m_width and m_height
    // to reach the centre.
    m_width = other->m_width;
    m_height = other->m_height;
    widthU = other->widthU;
    heightU = other->heightU;
    // Without always, nothing moves if the corners already match; takeOverFrom covers that case by
    // placing by position too.
    placeAtLeftTop(other->leftTop, false);
    setHorFlip(other->horflip);
    setVerFlip(other->verflip);
    // The flips come before the rotation, because each flip negates the angle in force.
    setRotation(other->angle);
    setScale(other->scale());
    setZValue(other->zValue());

    islock = other->islock;
    setFlag(QGraphicsItem::ItemIsMovable, !islock);
}

void GraphicsItem::takeOverFrom(const GraphicsItem *source)
{
    copyBaseSettings(source);
    // Placed by the source's position too: placing by the left-top corner
    // alone does nothing when that corner is the new item's (0, 0).
    setItemPos(source->pos());
    setTransform(source->transform());
    setTransformOriginPoint(source->transformOriginPoint());
    setZValue(source->zValue());
}

QPixmap GraphicsItem::renderIcon()
{
    // The pen and brush are swapped for black on white only for the drawing and restored
    // afterwards; the inner scope ends the painter before the pixmap is returned.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    const QPen savedPen = m_pen;
    const QBrush savedBrush = m_brush;
    m_pen = QPen(Qt::black);
    m_brush = QBrush(Qt::white, Qt::SolidPattern);
    {
        QPainter painter(&pixmap);
        QStyleOptionGraphicsItem option;
        paint(&painter, &option, nullptr);
    }
    m_pen = savedPen;
    m_brush = savedBrush;
    return pixmap;
}

// ---------------------------------------------------------------------------
// Simple setters

void GraphicsItem::setItemPrint(bool b)
{
    isprint = b;
}

void GraphicsItem::setBlackType(GraphicsItem::BlackType type)
{
    black = type;
}

void GraphicsItem::setShapeType(GraphicsItem::ShapeType type)
{
    if (type != shapetype) {
        shapetype = type;
        m_outlineChanged = true;
        update();
    }
    // The type default is written even when the value is unchanged, so choosing a shape always
    // makes it the type's default.
    writeTypeDefault(QStringLiteral("Shape"), QStringLiteral("Type"), int(type));
}

void GraphicsItem::setShapeRoundX(double v)
{
    // The value comes in the operator's unit and is bounded to 0 to MaxLength, with the current
    // radius as the fallback; an unchanged result does nothing.
    const double u = AttributeReader::bounded(AppUnit::fromUnit(v, documentDpi()), 0.0,
                                              AttributeReader::MaxLength, shaperoundx);
    if (u == shaperoundx)
        return;
    shaperoundx = u;
    update();
}

void GraphicsItem::setShapeRoundY(double v)
{
    const double u = AttributeReader::bounded(AppUnit::fromUnit(v, documentDpi()), 0.0,
                                              AttributeReader::MaxLength, shaperoundy);
    if (u == shaperoundy)
        return;
    shaperoundy = u;
    update();
}

void GraphicsItem::setPenWidth(double v)
{
    // Only a real change rewrites the pen, repaints and saves the pen settings as the type's
    // defaults.
    const double u = AttributeReader::bounded(AppUnit::fromUnit(v, documentDpi()), 0.0,
                                              AttributeReader::MaxLength, penWidth);
    if (u == penWidth)
        return;
    penWidth = u;
    m_outlineChanged = true;
    updatePen(true);
    savePenDefaults();
}

void GraphicsItem::setPenStyle(GraphicsItem::SPenStyle style)
{
    m_outlineChanged = true;
    penstyle = style;
    updatePen(true);
    savePenDefaults();
}

void GraphicsItem::setPenCapStyle(GraphicsItem::SPenCapStyle style)
{
    pencapstyle = style;
    updatePen(true);
    savePenDefaults();
}

void GraphicsItem::setPenColor(const QColor &color)
{
    m_pen.setColor(color);
    updatePen(true);
    savePenDefaults();
}

void GraphicsItem::setBrushColor(const QColor &color)
{
    m_brush.setColor(color);
    writeTypeDefault(QStringLiteral("Fill"), QStringLiteral("Color"), color);
    update();
}

void GraphicsItem::setImageSource(GraphicsItem::ImageSource source)
{
    if (source == imageSource)
        return;
    imageSource = source;
    // Switching to the database may bind a column anew, and then takes that column's text from the
    // current record before the image is refreshed.
    if (source == FromDatabase && takeColumnAnew())
        m_databaseText = columnText();
    imageSourceChanged();
}

void GraphicsItem::setfilename(const QString &name)
{
    if (name == filename)
        return;
    filename = name;
    imageSourceChanged();
}

void GraphicsItem::setUrlType(bool b)
{
    if (b == isUrl)
        return;
    isUrl = b;
    imageSourceChanged();
}

void GraphicsItem::setfileFolder(const QString &folder)
{
    if (folder == filefolder)
        return;
    filefolder = folder;
    // The folder is used only for database images, so other sources are not refreshed.
    if (imageSource == FromDatabase)
        imageSourceChanged();
}

void GraphicsItem::setTextSource(GraphicsItem::TextSource source)
{
    if (source == textSource)
        return;
    textSource = source;
    if (source == Database && takeColumnAnew())
        refreshDatabaseText();
    update();
}

bool GraphicsItem::takeColumnAnew()
{
    // An undo or redo gives back the column its step holds.
    if (puttingBack())
        return false;
    // Returns true only when BoundColumn picks a column different from the bound one, so callers
    // refresh only on a real change.
    const QString column = BoundColumn::takenAnew(dbColumn, dbColumnList);
    if (column == dbColumn)
        return false;
    dbColumn = column;
    return true;
}

void GraphicsItem::setTextUpdated(GraphicsItem::TextUpdated timing)
{
    if (timing == textUpdated)
        return;
    textUpdated = timing;
    update();
}

void GraphicsItem::setSmartCardUIDEncoding(GraphicsItem::UIDEncoding encoding)
{
    if (encoding == smartCardUIDEncoding)
        return;
    smartCardUIDEncoding = encoding;
    update();
}

void GraphicsItem::setIgnorePrefix(bool b)
{
    ignorePrefix = b;
}

void GraphicsItem::setIgnoreSuffix(bool b)
{
    ignoreSuffix = b;
}

void GraphicsItem::setTextPrefix(const QString &text)
{
    if (text == textPrefix)
        return;
    textPrefix = text;
    update();
}

void GraphicsItem::setTextSuffix(const QString &text)
{
    if (text == textSuffix)
        return;
    textSuffix = text;
    update();
}

void GraphicsItem::setDateTime(const QDateTime &value)
{
    if (value == dateTime)
        return;
    dateTime = value;
    update();
}

void GraphicsItem::setDateFormat(const QString &format)
{
    if (format == dateFormat)
        return;
    dateFormat = format;
    update();
}

void GraphicsItem::setDateFormatList(const QStringList &list)
{
    Q_UNUSED(list); // the offered formats are fixed
}

void GraphicsItem::setCounterDefault(int v)
{
    counterDefault = v;
}

void GraphicsItem::setCounterStep(int v)
{
    counterStep = v;
}

void GraphicsItem::setCounterCurrent(int v)
{
    counterCurrent = v;
}

void GraphicsItem::setCounterDigits(int v)
{
    // Out-of-range counts are clamped to 0 to MaxCounterDigits before they are compared with the
    // current one.
    v = qBound(0, v, MaxCounterDigits);
    if (v == counterDigits)
        return;
    counterDigits = v;
    update();
}

void GraphicsItem::setTextUID(const QString &uid)
{
    if (uid == textUID)
        return;
    textUID = uid;
    update();
}

void GraphicsItem::setOutput2Log(bool b)
{
    output2Log = b;
}

void GraphicsItem::askToEnablePrintLog()
{
    // When the log is already enabled in the settings, the operator is not asked.
    if (AppSettings::value(QStringLiteral("Application"), QStringLiteral("WriteLog"), false).toBool())
        return;
    const QMessageBox::StandardButton answer = UiPrompt::question(
        nullptr, tr_("Warning"), tr_("Print log is disable. Do you want to enable print log?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("WriteLog"), true);
}

// ---------------------------------------------------------------------------
// Per-type defaults

QVariant GraphicsItem::readTypeDefault(const QString &subgroup, const QString &key,
                                       const QVariant &defaultValue) const
{
    // Defaults are keyed by typeName(), so each subclass keeps its own.
    return ItemDefaults::value(typeName(), subgroup, key, defaultValue);
}

void GraphicsItem::writeTypeDefault(const QString &subgroup, const QString &key, const QVariant &value) const
{
    ItemDefaults::setValue(typeName(), subgroup, key, value);
}

void GraphicsItem::applyPenDefaults()
{
    penWidth = AttributeReader::bounded(readTypeDefault(QStringLiteral("Pen"), QStringLiteral("Width"), 5.0).toDouble(),
                                        0.0, AttributeReader::MaxLength, 5.0);
    penstyle = AttributeReader::checkedEnum(
        readTypeDefault(QStringLiteral("Pen"), QStringLiteral("Style"), 1).toInt(), SolidLine);
    pencapstyle = AttributeReader::checkedEnum(
        readTypeDefault(QStringLiteral("Pen"), QStringLiteral("CapStyle"), 16).toInt(), SquareCap);
    m_pen.setColor(toColor(readTypeDefault(QStringLiteral("Pen"), QStringLiteral("Color"), QColor(Qt::black))));
    updatePen(false);
}

void GraphicsItem::applyFillDefault()
{
    // The four framed shapes default to an opaque white fill; other types to fully transparent
    // white.
    const QColor fallback = isShapeWithDoubledPen(typeName()) ? QColor(255, 255, 255, 255)
                                                              : QColor(255, 255, 255, 0);
    m_brush.setColor(toColor(readTypeDefault(QStringLiteral("Fill"), QStringLiteral("Color"), fallback)));
}

// This is called from subclass constructors, because typeName() is virtual and would resolve to
// the base version inside the base constructor.
void GraphicsItem::applyTypeDefaults()
{
    applyPenDefaults();
    applyFillDefault();
    shapetype = AttributeReader::checkedEnum(
        readTypeDefault(QStringLiteral("Shape"), QStringLiteral("Type"), 0).toInt(), Shape_NO);
}

void GraphicsItem::savePenDefaults() const
{
    writeTypeDefault(QStringLiteral("Pen"), QStringLiteral("Width"), penWidth);
    writeTypeDefault(QStringLiteral("Pen"), QStringLiteral("Style"), int(penstyle));
    writeTypeDefault(QStringLiteral("Pen"), QStringLiteral("CapStyle"), int(pencapstyle));
    writeTypeDefault(QStringLiteral("Pen"), QStringLiteral("Color"), m_pen.color());
}

QFont GraphicsItem::readFontDefaults() const
{
    QFont font;
    font.setFamily(readTypeDefault(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("Arial")).toString());
    font.setPointSizeF(readTypeDefault(QStringLiteral("Font"), QStringLiteral("Point"), 12.0).toDouble());
    return font;
}

void GraphicsItem::saveFontDefaults(const QFont &font) const
{
    writeTypeDefault(QStringLiteral("Font"), QStringLiteral("Name"), font.family());
    writeTypeDefault(QStringLiteral("Font"), QStringLiteral("Point"), font.pointSizeF());
}

// ---------------------------------------------------------------------------
// Print passes

bool GraphicsItem::isPrintOutput(QPainter *painter) const
{
    // Preview painting counts as screen painting; only printer and image devices count as print
    // output.
    if (m_previewMode || !painter || !painter->device())
        return false;
    const int devType = painter->device()->devType();
    return devType == QInternal::Printer || devType == QInternal::Image;
}

bool GraphicsItem::shouldPaint(QPainter *painter) const
{
    if (!isPrintOutput(painter))
        return true;
    // On screen everything is painted. On output, a non-printing item is skipped, and in the RbO
    // pass only items of kind 7 are painted.
    if (m_renderRibbon != RbO)
        return isprint;
    return isprint && itemKind() == 7;
}

QColor GraphicsItem::printColor(QPainter *painter, const QColor &color) const
{
    if (!painter)
        return color;
    // Antialiasing is turned on first; the RbK branches turn it off again on the painter itself,
    // so the change outlasts this call.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const bool pureBlack = color == QColor(0, 0, 0, 255) && m_opacity == 100;

    switch (m_renderRibbon) {
    case RbYMC:
        // In the RbYMC pass, an item set to K whose colour is opaque pure black at full opacity
        // gets alpha 0, so nothing is drawn for it in this pass.
        if (black == K && pureBlack) {
            QColor c = color;
            c.setAlpha(0);
            return c;
        }
        return color;
    case RbK:
        // In the RbK pass, a YMC item turns every visible colour white, and a K or YMCK item keeps
        // only opaque pure black; any other visible colour becomes white. Fully transparent
        // colours stay as they are.
        if (black == YMC) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            return color.alpha() > 0 ? QColor(Qt::white) : color;
        }
        if (black == K || black == YMCK) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            if (pureBlack)
                return color;
            return color.alpha() > 0 ? QColor(Qt::white) : color;
        }
        return color;
    default:
        return color;
    }
}

QPen GraphicsItem::printPen(QPainter *painter, const QPen &pen) const
{
    QPen p(pen);
    // Only print output is recoloured; the screen keeps the item's own colours.
    if (isPrintOutput(painter))
        p.setColor(printColor(painter, pen.color()));
    return p;
}

QBrush GraphicsItem::printBrush(QPainter *painter, const QBrush &brush) const
{
    QBrush b(brush);
    if (isPrintOutput(painter))
        b.setColor(printColor(painter, brush.color()));
    return b;
}

QString GraphicsItem::sourceTextForPainter(QPainter *painter) const
{
    const bool output = isPrintOutput(painter);
    // A record without the item's column would print the column's name.
    if (output && textSource == Database)
        reportMissingColumn();
    return sourceText(output);
}

bool GraphicsItem::recordLacksColumn() const
{
    // With no record loaded, no column counts as missing.
    return !m_rowMap.isEmpty() && !m_rowMap.contains(dbColumn);
}

bool GraphicsItem::reportMissingColumn() const
{
    if (!recordLacksColumn())
        return false;
    // The problem is reported only while a PrintRenderCache is active, but the return value says
    // the column is missing either way.
    if (PrintRenderCache *cache = PrintRenderCache::active())
        cache->reportProblem(objectName(),
                             AppTranslation::translate(QStringLiteral("The record has no column \"%1\".")).arg(dbColumn));
    return true;
}

// ---------------------------------------------------------------------------
// Text sources and database binding

QString GraphicsItem::sourceText(bool forOutput) const
{
    return composeSourceText(takenPrefix(forOutput), sourceValue(forOutput), takenSuffix(forOutput));
}

QString GraphicsItem::takenPrefix(bool forOutput) const
{
    // Prefix and suffix are dropped only for output, and only when their ignore flag is set; on
    // screen they always show.
    return !forOutput || !ignorePrefix ? textPrefix : QString();
}

QString GraphicsItem::takenSuffix(bool forOutput) const
{
    return !forOutput || !ignoreSuffix ? textSuffix : QString();
}

QString GraphicsItem::sourceValue(bool forOutput) const
{
    QString text;
    switch (textSource) {
    case PrintCounter:
        // A counter of 42 with 5 digits gives "00042". rightJustified does not truncate, so a
        // longer number prints whole.
        text = QString::number(counterCurrent).rightJustified(qBound(0, counterDigits, MaxCounterDigits), QLatin1Char('0'));
        break;
    case PrintDate:
        text = dateTime.isValid() ? dateTime.toString(dateFormat) : QString();
        break;
    case Database:
        text = m_databaseText;
        break;
    case SmartCardUID:
        // On screen, an item without a UID shows the "00000000" placeholder; output always formats
        // the UID it has, even an empty one.
        if (forOutput || !textUID.isEmpty())
            text = formatCardUid(textUID, int(smartCardUIDEncoding));
        else
            text = QStringLiteral("00000000");
        break;
    default:
        text = m_text;
        break;
    }
    return text;
}

void GraphicsItem::updateSourceText(int updatetiming)
{
    // Only the timing the item is set to triggers a refresh; other timings are ignored.
    if (updatetiming != int(textUpdated))
        return;
    switch (textSource) {
    case PrintDate:
        dateTime = QDateTime::currentDateTime();
        break;
    case Database:
        refreshDatabaseText();
        break;
    case PrintCounter:
        // The counter stops at the ends of the integer range.
        counterCurrent = AttributeReader::bounded(qint64(counterCurrent) + counterStep, INT_MIN, INT_MAX);
        break;
    default:
        break;
    }
    update();
}

QString GraphicsItem::columnText() const
{
    // Without the column in the record, the item shows the column's name.
    const auto it = m_rowMap.constFind(dbColumn);
    // A column that is present but null holds an empty string (see databaseSelectionChanged), so
    // it prints empty rather than as the name.
    return it != m_rowMap.constEnd() ? RecordText::of(it.value(), dateFormat) : dbColumn;
}

void GraphicsItem::refreshDatabaseText()
{
    m_databaseText = columnText();
    // Items of kind 3 with a database source load their image again with the new text.
    if (imageSource == FromDatabase && itemKind() == 3)
        reloadImage();
}

void GraphicsItem::setDbRowDataMap(const QVariantMap &datamap)
{
    // The text is refreshed even for the same record, so a changed column or format shows.
    if (datamap != m_rowMap)
        m_rowMap = datamap;
    refreshDatabaseText();
    update();
}

void GraphicsItem::databaseSelectionChanged(const QSqlRecord &aRecord)
{
    // An empty record keeps the current one.
    if (aRecord.isEmpty())
        return;
    QVariantMap map;
    for (int i = 0; i < aRecord.count(); ++i) {
        QVariant value = aRecord.value(i);
        // A column of date-times that holds a date as text (a data source
        // keeps its dates so, in any form Find takes for a date) prints it
        // in the item's date format, as it prints a date-time value.
        if (aRecord.field(i).type() == QVariant::DateTime && value.userType() == QMetaType::QString) {
            const QVariant when = DateCondition::value(value.toString(), DateCondition::DateTimeColumn);
            if (when.isValid())
                value = when;
        }
        // Nulls become empty strings, so a null value prints as nothing rather than as the
        // column's name.
        map.insert(aRecord.fieldName(i), value.isNull() ? QVariant(QString()) : value);
    }
    setDbRowDataMap(map);
}

void GraphicsItem::setDbColumnList(const QStringList &columns)
{
    if (columns == dbColumnList)
        return;
    dbColumnList = columns;
    // The bound column stays, also where the table no longer has it (a
    // record without it is refused at print); only the operator binds the
    // item to another.
    dbColumn = BoundColumn::kept(dbColumn, columns);
    refreshDatabaseText();
    update();
}

void GraphicsItem::setDbColumn(const QString &column)
{
    if (column == dbColumn)
        return;
    dbColumn = column;
    refreshDatabaseText();
    update();
}

void GraphicsItem::databaseDisconnected()
{
    dbColumnList.clear();
    // With the record cleared, columnText falls back to the column's name.
    m_rowMap.clear();
    refreshDatabaseText();
    update();
}

void GraphicsItem::copyTextSource(const GraphicsItem *other)
{
    if (!other)
        return;
    textSource = other->textSource;
    smartCardUIDEncoding = other->smartCardUIDEncoding;
    textUpdated = other->textUpdated;
    ignorePrefix = other->ignorePrefix;
    ignoreSuffix = other->ignoreSuffix;
    textPrefix = other->textPrefix;
    textSuffix = other->textSuffix;
    dateFormat = other->dateFormat;
    dateTime = other->dateTime;
    counterDefault = other->counterDefault;
    counterStep = other->counterStep;
    counterCurrent = other->counterCurrent;
    counterDigits = other->counterDigits;
    dbColumn = other->dbColumn;
    textUID = other->textUID;
    // The record map is not copied, so the database text is derived from this item's own record.
    refreshDatabaseText();
}

QString GraphicsItem::logSeparator(int delimiter)
{
    // A negative delimiter gives no separator; 0 and any unknown code give a comma.
    if (delimiter < 0)
        return QString();
    switch (delimiter) {
    case 1: return QStringLiteral(";");
    case 2: return QStringLiteral("|");
    case 3: return QStringLiteral("#");
    case 4: return QStringLiteral("\t");
    case 5: return QStringLiteral(" ");
    default: return QStringLiteral(",");
    }
}

void GraphicsItem::writePrintLog(QTextStream *stream, int delimiter) const
{
    // Each entry is prefixed with its separator, so every logging item adds one field to the
    // current line.
    if (!output2Log || !stream)
        return;
    QString entry;
    switch (itemKind()) {
    case 2:
    case 4:
    case 5:
    case 6:
        // Kinds 2, 4, 5 and 6 log their composed text without the output flags, so an ignored
        // prefix or suffix still appears. Kind 3 logs its file, or its folder joined with the
        // database text; any other image source logs an empty field. All other kinds add nothing.
        entry = sourceText(false);
        break;
    case 3:
        if (imageSource == FromDisk || imageSource == FromCamera)
            entry = filename;
        else if (imageSource == FromDatabase)
            entry = filefolder.isEmpty() ? m_databaseText : filefolder + QLatin1Char('/') + m_databaseText;
        break;
    default:
        return;
    }
    *stream << logSeparator(delimiter) << entry;
}

// ---------------------------------------------------------------------------
// XML

bool GraphicsItem::writeBaseAttributes(QXmlStreamWriter *writer) const
{
    XmlText::setPlace(QStringLiteral("%1 \"%2\"").arg(tr_("Item"), objectName()));
    XmlText::writeAttribute(writer, QStringLiteral("ObjectName"), objectName());
    writer->writeAttribute(QStringLiteral("IsPrint"), flag(isprint));
    writer->writeAttribute(QStringLiteral("RibbonType"), QString::number(int(black)));
    writer->writeAttribute(QStringLiteral("IsLock"), flag(islock));
    writer->writeAttribute(QStringLiteral("Opacity"), QString::number(m_opacity));
    writer->writeAttribute(QStringLiteral("ShapeType"), QString::number(int(shapetype)));
    writer->writeAttribute(QStringLiteral("ShapeRX"), number(shaperoundx));
    writer->writeAttribute(QStringLiteral("ShapeRY"), number(shaperoundy));
    writer->writeAttribute(QStringLiteral("PenWidth"), number(penWidth));
    writer->writeAttribute(QStringLiteral("PenStyle"), QString::number(int(penstyle)));
    writer->writeAttribute(QStringLiteral("PenCapStyle"), QString::number(int(pencapstyle)));
    // HexArgb keeps the alpha, so transparent fills survive saving.
    writer->writeAttribute(QStringLiteral("PenColor"), m_pen.color().name(QColor::HexArgb));
    writer->writeAttribute(QStringLiteral("BrushColor"), m_brush.color().name(QColor::HexArgb));
    writer->writeAttribute(QStringLiteral("rotate"), number(angle));
    writer->writeAttribute(QStringLiteral("HorFlip"), flag(horflip));
    writer->writeAttribute(QStringLiteral("VerFlip"), flag(verflip));
    const WrittenLengths lengths = writtenLengths();
    writer->writeAttribute(QStringLiteral("Left"), number(lengths.leftTop.x()));
    writer->writeAttribute(QStringLiteral("Top"), number(lengths.leftTop.y()));
    writer->writeAttribute(QStringLiteral("z"), number(zValue()));
    writer->writeAttribute(QStringLiteral("width"), number(lengths.width));
    writer->writeAttribute(QStringLiteral("height"), number(lengths.height));
    writer->writeAttribute(QStringLiteral("WriteLog"), flag(output2Log));
    return true;
}

bool GraphicsItem::readBaseAttributes(QXmlStreamReader *reader)
{
    const QXmlStreamAttributes attrs = reader->attributes();
    const AttributeReader a(attrs);

    setObjectName(a.text("ObjectName"));
    // Placed while unlocked; the lock is read last.
    islock = false;
    isprint = a.flag("IsPrint");
    black = a.choice("RibbonType", YMC);
    // Opacity read outside 0 to 100 is bounded to that range.
    setItemOpacity(a.integer("Opacity", 0, 100));

    shapetype = a.choice("ShapeType", Shape_NO);
    shaperoundx = a.size("ShapeRX");
    shaperoundy = a.size("ShapeRY");
    penWidth = a.size("PenWidth");
    penstyle = a.choice("PenStyle", SolidLine);
    pencapstyle = a.choice("PenCapStyle", SquareCap);

    QColor penColour;
    penColour.setNamedColor(a.text("PenColor"));
    m_pen.setColor(penColour);
    updatePen(false);

    QColor brushColour;
    brushColour.setNamedColor(a.text("BrushColor"));
    m_brush.setColor(brushColour);

    // The corner is read now but applied only after the size, flips and rotation are in place,
    // because placing uses the pixel size.
    const QPointF storedLeftTop(a.length("Left"), a.length("Top"));

    widthU = a.size("width");
    heightU = a.size("height");
    // The pixel size and the centred rectangle follow from the stored size at the item's
    // resolution.
    updatePixelSize();

    setZValue(a.number("z", -MaxZValue, MaxZValue));

    setHorFlip(a.flag("HorFlip"));
    setVerFlip(a.flag("VerFlip"));
    setRotation(a.number("rotate", -1e300, 1e300));

    placeAtLeftTop(storedLeftTop, true);
    // The stored corner is the reference: placing the item derives the pixel
    // position from it, and reading it back from that position would lose a
    // little (0.003937 is not 1/254) on every open and save.
    leftTop = storedLeftTop;

    islock = a.flag("IsLock");

    // A file without WriteLog keeps the item's current setting.
    if (a.has("WriteLog"))
        output2Log = a.flag("WriteLog");
    return true;
}

bool GraphicsItem::writeTextSourceAttributes(QXmlStreamWriter *writer) const
{
    writer->writeAttribute(QStringLiteral("textSource"), QString::number(int(textSource)));
    writer->writeAttribute(QStringLiteral("textUpdated"), QString::number(int(textUpdated)));
    writer->writeAttribute(QStringLiteral("ignorePrefix"), flag(ignorePrefix));
    writer->writeAttribute(QStringLiteral("ignoreSuffix"), flag(ignoreSuffix));
    XmlText::writeAttribute(writer, QStringLiteral("textPrefix"), textPrefix);
    XmlText::writeAttribute(writer, QStringLiteral("textSuffix"), textSuffix);
    XmlText::writeAttribute(writer, QStringLiteral("dateFormat"), dateFormat);
    // The date is written both as the item's format shows it and in full ISO form.
    XmlText::writeAttribute(writer, QStringLiteral("date"), dateTime.toString(dateFormat));
    // The date as the format shows it may leave out what the panel set (the
    // time, the year): the whole of it is kept as well.
    writer->writeAttribute(QStringLiteral("DateTime"), dateTime.toString(Qt::ISODateWithMs));
    XmlText::writeAttribute(writer, QStringLiteral("string"), m_text);
    writer->writeAttribute(QStringLiteral("CounterDefault"), QString::number(counterDefault));
    writer->writeAttribute(QStringLiteral("CounterStep"), QString::number(counterStep));
    writer->writeAttribute(QStringLiteral("CounterCurrent"), QString::number(counterCurrent));
    writer->writeAttribute(QStringLiteral("CounterDigits"), QString::number(counterDigits));
    XmlText::writeAttribute(writer, QStringLiteral("DatabaseColumn"), dbColumn);
    writer->writeAttribute(QStringLiteral("UIDFormat"), QString::number(int(smartCardUIDEncoding)));
    return true;
}

bool GraphicsItem::readTextSourceAttributes(QXmlStreamReader *reader)
{
    const QXmlStreamAttributes attrs = reader->attributes();
    const AttributeReader a(attrs);

    textSource = a.choice("textSource", Keyboard);
    textUpdated = a.choice("textUpdated", doubleclicked);
    ignorePrefix = a.flag("ignorePrefix");
    ignoreSuffix = a.flag("ignoreSuffix");
    textPrefix = a.text("textPrefix");
    textSuffix = a.text("textSuffix");
    dateFormat = a.text("dateFormat");
    const QDateTime whole = QDateTime::fromString(a.text("DateTime"), Qt::ISODateWithMs);
    // The full ISO value is preferred; a file without it falls back to parsing the formatted date
    // with the item's format.
    dateTime = whole.isValid() ? whole : RecordText::dateTimeOf(a.text("date"), dateFormat);
    m_text = a.text("string");
    counterDefault = a.integer("CounterDefault", INT_MIN, INT_MAX);
    counterStep = a.integer("CounterStep", INT_MIN, INT_MAX);
    counterCurrent = a.integer("CounterCurrent", INT_MIN, INT_MAX);
    counterDigits = a.integer("CounterDigits", 0, MaxCounterDigits);
    dbColumn = a.text("DatabaseColumn");
    smartCardUIDEncoding = a.choice("UIDFormat", Manchestercode);
    // The database text is derived from the loaded column and the current record.
    refreshDatabaseText();
    return true;
}
