#include "items/GraphicsItemGroup.h"

#include "core/AppTranslation.h"
#include "core/XmlText.h"
#include "items/AttributeReader.h"
#include "items/CardSide.h"
#include "items/GraphicsItem.h"
#include "items/ItemOps.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <QtMath>

#include <algorithm>

#include <cmath>
#include <cstdlib>

GraphicsItemGroup::GraphicsItemGroup(QGraphicsItem *parent)
    : QObject(nullptr)
    , AbstractShapeType<QGraphicsItemGroup>(parent)
{
    const int r = (std::rand() % 32) * 8;
    const int g = (std::rand() % 32) * 8;
    const int b = (std::rand() % 32) * 8;
    m_brush = QBrush(QColor(r, g, b, 255), Qt::SolidPattern);
    m_pen = QPen(Qt::NoPen);
    for (int id = 1; id <= 8; ++id)
        m_handles.append(new SizeHandleRect(this, id, SizeHandleRect::SquareMark));
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setAcceptHoverEvents(true);
}

GraphicsItemGroup::~GraphicsItemGroup() = default;

int GraphicsItemGroup::s_keepingDrawing = 0;
quint64 GraphicsItemGroup::s_layoutSteps = 0;

bool GraphicsItemGroup::hasLockedMember() const
{
    const QList<QGraphicsItem *> children = childItems();
    for (QGraphicsItem *child : children) {
        if (child->type() != SizeHandleRect::Type && ItemOps::locked(child))
            return true;
    }
    return false;
}

void GraphicsItemGroup::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *)
{
}

void GraphicsItemGroup::updateHandles()
{
    SizeHandleRect::placeSizeHandles(m_handles, m_rect);
}

QVariant GraphicsItemGroup::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == QGraphicsItem::ItemSelectedChange && value.toBool() != isSelected()) {
        if (CardSide *side = CardSide::of(this))
            side->selectionAboutToChange();
    }
    if (change == QGraphicsItem::ItemSelectedHasChanged) {
        if (dynamic_cast<QGraphicsItemGroup *>(parentItem())) {
            setSelected(false);
            return QVariant(false);
        }
        const bool selected = value.toBool();
        for (SizeHandleRect *handle : qAsConst(m_handles))
            handle->setState(selected ? 2 : 0);
        if (selected)
            updateHandles();
        if (CardSide *side = CardSide::of(this))
            side->itemSelectionChanged(this, selected);
    }
    // A side of another resolution lays the group out for it.
    if (change == QGraphicsItem::ItemSceneHasChanged && !parentItem())
        ItemOps::enterSide(this);
    switch (change) {
    case QGraphicsItem::ItemPositionChange:
    case QGraphicsItem::ItemRotationChange:
    case QGraphicsItem::ItemScaleChange:
    case QGraphicsItem::ItemTransformChange:
    case QGraphicsItem::ItemTransformOriginPointChange:
        // A locked group refuses every change of where it is drawn.
        if (scene() && s_keepingDrawing == 0 && hasLockedMember()) {
            switch (change) {
            case QGraphicsItem::ItemPositionChange: return pos();
            case QGraphicsItem::ItemRotationChange: return rotation();
            case QGraphicsItem::ItemScaleChange: return scale();
            case QGraphicsItem::ItemTransformChange: return QVariant::fromValue(transform());
            default: return transformOriginPoint();
            }
        }
        break;
    default:
        break;
    }
    return QGraphicsItemGroup::itemChange(change, value);
}

bool GraphicsItemGroup::readXml(QXmlStreamReader *reader)
{
    readAttributes(reader->attributes());
    return true;
}

void GraphicsItemGroup::readAttributes(const QXmlStreamAttributes &attributes)
{
    const AttributeReader a(attributes);
    if (a.has("ObjectName"))
        setObjectName(a.text("ObjectName"));
    // Only the colours show: the pen keeps its style.
    const QColor pen(a.text("PenColor"));
    if (pen.isValid())
        m_pen.setColor(pen);
    // A fill the element does not give reads as the format's default (the
    // colour any item's missing colour reads as), never as the colour a new
    // group drew: the same text always reads as the same group.
    const QColor brush(a.text("BrushColor"));
    m_brush.setColor(brush.isValid() ? brush : DefaultBrushColor);
}

GraphicsItemGroup *GraphicsItemGroup::fromElement(const QList<QGraphicsItem *> &members,
                                                  const QXmlStreamAttributes &attributes, bool onSide)
{
    if (members.isEmpty())
        return nullptr;
    const double stored = AttributeReader(attributes).number("rotate", -1e300, 1e300);
    GraphicsItemGroup *group = groupItems(members);
    // The members were normalised as they were read (a group as it was
    // built): the group alone is.
    group->normalizeOwnGeometry();
    group->readAttributes(attributes);
    const KeepingDrawing keeping;
    group->setRotation(std::fmod(stored, 360.0));
    group->normalizeOwnGeometry();
    // The members say where the group is drawn; its own x and y are kept to
    // be written back as they were (a pair that does not read as usable
    // numbers is not kept).
    auto coordinate = [&attributes](const char *name, bool *ok) {
        const double v = attributes.value(QLatin1String(name)).toDouble(ok);
        *ok = *ok && std::isfinite(v) && std::fabs(v) <= AttributeReader::MaxPixels;
        return v;
    };
    bool xRead = false;
    bool yRead = false;
    const double x = coordinate("x", &xRead);
    const double y = coordinate("y", &yRead);
    if (xRead && yRead) {
        group->m_hasStoredPlace = true;
        group->m_storedPlace = QPointF(x, y);
    }
    // Where it and the groups it holds stand as they are written, now that
    // the group on the side holds them all.
    if (onSide)
        group->notePlacesAsRead();
    return group;
}

QPointF GraphicsItemGroup::writtenCentre() const
{
    return mapToScene(m_rect.center());
}

QPointF GraphicsItemGroup::writtenPlace() const
{
    if (!m_hasStoredPlace)
        return pos();
    // How far the group has moved is how far its middle has, as it is
    // written: its position splits with its transformation otherwise each
    // time it is grouped, released or normalised. Taking the members out
    // and back, and re-laying them out, moves it by rounding only: that is
    // no move.
    const QPointF centre = writtenCentre();
    const QPointF moved = centre - m_centreWhenRead;
    // Each axis on its own: a move along one leaves the other as stored.
    auto along = [](qreal stored, qreal d, qreal at) {
        return std::fabs(d) <= 1e-6 * std::max<qreal>(1.0, std::fabs(at)) ? stored : stored + d;
    };
    return QPointF(along(m_storedPlace.x(), moved.x(), centre.x()), along(m_storedPlace.y(), moved.y(), centre.y()));
}

void GraphicsItemGroup::notePlacesAsRead()
{
    notePlacesAsWritten(nullptr);
}

void GraphicsItemGroup::setPlaceNote(const PlaceNote &note)
{
    m_hasStoredPlace = note.stored;
    m_storedPlace = note.place;
    m_centreWhenRead = note.centre;
}

void GraphicsItemGroup::notePlacesAsWritten(const WrittenPlaces *places)
{
    if (places) {
        // From now on written where it was written before, also one whose
        // element gave no place (written where it stood).
        const auto it = places->constFind(this);
        if (it != places->constEnd()) {
            m_hasStoredPlace = true;
            m_storedPlace = it.value();
        }
    }
    m_centreWhenRead = writtenCentre();
    visitMembersAsWritten([places](QGraphicsItem *child) {
        if (child->type() != GraphicsItemGroup::Type)
            return;
        // As the writer normalises it; its members are noted next.
        auto *group = static_cast<GraphicsItemGroup *>(child);
        group->normalizeOwnGeometry();
        group->notePlacesAsWritten(places);
    });
}

GraphicsItemGroup::WrittenPlaces GraphicsItemGroup::placesAsWritten(const QList<QGraphicsItem *> &items)
{
    WrittenPlaces places;
    for (QGraphicsItem *item : items) {
        GraphicsItemGroup *group = ItemOps::groupItem(item);
        if (group && !group->parentItem())
            group->collectOwnPlaces(&places);
    }
    return places;
}

void GraphicsItemGroup::collectOwnPlaces(WrittenPlaces *places)
{
    places->insert(this, writtenPlace());
    const QList<QGraphicsItem *> children = childItems();
    for (QGraphicsItem *child : children)
        collectWrittenPlaces(child, places);
}

void GraphicsItemGroup::keepPlaces(const QList<QGraphicsItem *> &items, const WrittenPlaces &places)
{
    for (QGraphicsItem *item : items) {
        if (GraphicsItemGroup *group = ItemOps::groupItem(item))
            group->notePlacesAsWritten(&places);
    }
}

void GraphicsItemGroup::collectWrittenPlaces(QGraphicsItem *member, WrittenPlaces *places)
{
    if (member->type() != GraphicsItemGroup::Type || member->parentItem() != this)
        return;
    visitMembersAsWritten(
        [places](QGraphicsItem *child) {
            // As the writer normalises and writes it.
            auto *group = static_cast<GraphicsItemGroup *>(child);
            group->normalizeOwnGeometry();
            group->collectOwnPlaces(places);
        },
        member);
}

void GraphicsItemGroup::visitMembersAsWritten(const std::function<void(QGraphicsItem *)> &visit,
                                              QGraphicsItem *only)
{
    const KeepingDrawing keeping;
    // The members are written where they lie in the group before its turn,
    // which the reader applies again about the group's centre.
    const qreal turned = rotation();
    if (turned != 0)
        setRotation(0);
    const QList<QGraphicsItem *> children = only ? QList<QGraphicsItem *>{only} : childItems();
    for (QGraphicsItem *child : children) {
        if (child->type() == SizeHandleRect::Type)
            continue;
        // Out of the group the member carries the group's transformation, so
        // it is written as it would be at the top level.
        ++s_layoutSteps;
        removeFromGroup(child);
        visit(child);
        addToGroup(child);
    }
    if (turned != 0)
        setRotation(turned);
}

bool GraphicsItemGroup::writeXml(QXmlStreamWriter *writer)
{
    writer->writeStartElement(QStringLiteral("group"));
    const QPointF place = writtenPlace();
    writer->writeAttribute(QStringLiteral("x"), QString::number(place.x(), 'g', 6));
    writer->writeAttribute(QStringLiteral("y"), QString::number(place.y(), 'g', 6));
    writer->writeAttribute(QStringLiteral("rotate"), QString::number(rotation(), 'g', 6));
    XmlText::setPlace(QStringLiteral("%1 \"%2\"").arg(tr_("Item"), objectName()));
    XmlText::writeAttribute(writer, QStringLiteral("ObjectName"), objectName());
    writer->writeAttribute(QStringLiteral("PenColor"), m_pen.color().name(QColor::HexArgb));
    writer->writeAttribute(QStringLiteral("BrushColor"), m_brush.color().name(QColor::HexArgb));
    visitMembersAsWritten([writer](QGraphicsItem *child) {
        if (child->type() == GraphicsItem::Type) {
            auto *item = static_cast<GraphicsItem *>(child);
            item->normalizeKeepingStoredGeometry();
            item->writeXml(writer);
        } else if (child->type() == GraphicsItemGroup::Type) {
            // Its members are normalised as it writes them.
            auto *group = static_cast<GraphicsItemGroup *>(child);
            group->normalizeOwnGeometry();
            group->writeXml(writer);
        }
    });
    writer->writeEndElement();
    return true;
}

namespace {

// The turn of an item's scene transformation, in degrees.
qreal sceneTurn(const QGraphicsItem *item)
{
    if (!item)
        return 0;
    const QTransform t = item->sceneTransform();
    return qRadiansToDegrees(std::atan2(t.m12(), t.m11()));
}

} // namespace

void GraphicsItemGroup::releaseMember(QGraphicsItem *member)
{
    if (!member || member->parentItem() != this)
        return;
    // The member is drawn where it was: a locked one too takes the turn and
    // place that say so.
    const KeepingDrawing keeping;
    // Nothing moves on the card: the groups it holds (itself, when it is
    // one) keep the places written for them, which their written middles
    // measure later moves from anew.
    WrittenPlaces places;
    collectWrittenPlaces(member, &places);
    // An item turns about its transform origin first and is then taken
    // through its own transformation (a mirror) to its place.
    const QTransform own = member->transform();
    const QPointF origin = own.map(member->transformOriginPoint());
    const QPointF pivot = mapToScene(member->pos() + origin);
    qreal turn = sceneTurn(this) - sceneTurn(parentItem());
    // Seen through a mirror the group's turn runs the other way.
    if (own.determinant() < 0)
        turn = -turn;
    removeFromGroup(member);
    member->setTransform(own);
    QGraphicsItem *parent = member->parentItem();
    const QPointF place = (parent ? parent->mapFromScene(pivot) : pivot) - origin;
    if (GraphicsItem *card = ItemOps::cardItem(member)) {
        card->setRotation(card->itemAngle() + turn);
        card->setItemPos(place);
    } else {
        member->setRotation(member->rotation() + turn);
        member->setPos(place);
    }
    if (GraphicsItemGroup *group = ItemOps::groupItem(member)) {
        // As the writer normalises it, then noted.
        group->normalizeOwnGeometry();
        group->notePlacesAsWritten(&places);
    }
}

void GraphicsItemGroup::setPenColor(const QColor &color)
{
    m_pen = QPen(QBrush(color), 1, Qt::SolidLine);
}

void GraphicsItemGroup::setBrushColor(const QColor &color)
{
    m_brush.setColor(color);
}

void GraphicsItemGroup::setGroupWidth(double width)
{
    m_width = width;
    normalizeGeometry();
}

void GraphicsItemGroup::setGroupHeight(double height)
{
    m_height = height;
    normalizeGeometry();
}

void GraphicsItemGroup::moveControlPoint(int handle, const QPointF &scenePos)
{
    Q_UNUSED(scenePos);
    if (handle >= 8)
        updateHandles();
}

void GraphicsItemGroup::resizeByHandle(int handle, qreal sx, qreal sy, const QPointF &origin)
{
    // A zero factor would flatten the members beyond recovery.
    if (!SizeHandleRect::usableFactors(handle, sx, sy) || (s_keepingDrawing == 0 && hasLockedMember()))
        return;
    const QList<QGraphicsItem *> children = childItems();
    for (QGraphicsItem *child : children) {
        if (child->type() == SizeHandleRect::Type)
            continue;
        // A member scales along the group's axes. One turned within the
        // group takes the factors along its own axes that come nearest: at
        // a quarter turn the two swap, exactly.
        const QTransform toGroup = child->itemTransform(this);
        const bool turned = std::fabs(toGroup.m12()) > 1e-12 || std::fabs(toGroup.m21()) > 1e-12;
        if (!turned) {
            ItemOps::resize(child, handle, sx, sy, mapToItem(child, origin));
            continue;
        }
        const qreal xx = toGroup.m11() * toGroup.m11(), xy = toGroup.m12() * toGroup.m12();
        const qreal yx = toGroup.m21() * toGroup.m21(), yy = toGroup.m22() * toGroup.m22();
        const qreal ownX = xx + xy > 0 ? (xx * sx + xy * sy) / (xx + xy) : sx;
        const qreal ownY = yx + yy > 0 ? (yx * sx + yy * sy) / (yx + yy) : sy;
        // Both of its own axes may scale, whichever edge of the group moves.
        ItemOps::resize(child, 5, ownX, ownY, mapToItem(child, origin));
    }
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.scale(sx, sy);
    t.translate(-origin.x(), -origin.y());
    prepareGeometryChange();
    m_rect = sx == 1 && sy == 1 ? m_savedRect : t.mapRect(m_savedRect);
    m_width = m_rect.width();
    m_height = m_rect.height();
    updateHandles();
}

void GraphicsItemGroup::scaleLayout(qreal k)
{
    const KeepingDrawing keeping;
    auto scaled = [k](const QRectF &r) { return QRectF(r.topLeft() * k, r.size() * k); };
    prepareGeometryChange();
    m_rect = scaled(m_rect);
    m_savedRect = scaled(m_savedRect);
    m_width *= k;
    m_height *= k;
    const QTransform t = transform();
    setTransform(QTransform(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.dx() * k, t.dy() * k,
                            t.m33()));
    setTransformOriginPoint(transformOriginPoint() * k);
    setPos(pos() * k);
    m_storedPlace *= k;
    m_centreWhenRead *= k;
    updateHandles();
}

void GraphicsItemGroup::normalizeGeometry()
{
    const KeepingDrawing keeping;
    centreOnOrigin();
    // A member keeps the lengths it stores where its pixels give them back
    // but for their way through pixels: normalising a group (reading it,
    // grouping, writing) moves nothing, so it changes no stored digit.
    const QList<QGraphicsItem *> children = childItems();
    for (QGraphicsItem *child : children)
        ItemOps::normalizeKeepingStored(child);
    updateHandles();
}

void GraphicsItemGroup::normalizeOwnGeometry()
{
    const KeepingDrawing keeping;
    centreOnOrigin();
    updateHandles();
}

void GraphicsItemGroup::centreOnOrigin()
{
    ++s_layoutSteps;
    if (m_rect.width() == 0 && m_rect.height() == 0) {
        prepareGeometryChange();
        m_rect = QGraphicsItemGroup::boundingRect();
    }
    const QPointF d = mapToScene(transformOriginPoint()) - mapToScene(m_rect.center());
    m_savedRect = m_rect;
    m_width = m_rect.width();
    m_height = m_rect.height();
    setTransform(transform().translate(d.x(), d.y()));
    setTransformOriginPoint(m_rect.center());
    setPos(pos() - d);
}

QList<QGraphicsItem *> GraphicsItemGroup::cloneChildren()
{
    QList<QGraphicsItem *> clones;
    const QList<QGraphicsItem *> children = childItems();
    for (QGraphicsItem *child : children) {
        if (child->type() == SizeHandleRect::Type)
            continue;
        if (QGraphicsItem *copy = ItemOps::clone(child))
            clones.append(copy);
    }
    return clones;
}

QGraphicsItem *GraphicsItemGroup::commonAncestor(const QList<QGraphicsItem *> &items)
{
    if (items.size() < 2)
        return nullptr;
    QList<QGraphicsItem *> ancestors;
    for (QGraphicsItem *p = items.first()->parentItem(); p; p = p->parentItem())
        ancestors.append(p);
    if (ancestors.isEmpty())
        return nullptr;
    QGraphicsItem *common = nullptr;
    int commonIndex = -1;
    for (int n = 1; n < items.size(); ++n) {
        int found = -1;
        for (QGraphicsItem *p = items.at(n); p; p = p->parentItem()) {
            const int index = ancestors.indexOf(p, qMax(0, commonIndex));
            if (index != -1) {
                found = index;
                break;
            }
        }
        if (found == -1)
            return nullptr;
        commonIndex = found;
        common = ancestors.at(found);
    }
    return common;
}

GraphicsItemGroup *GraphicsItemGroup::groupItems(const QList<QGraphicsItem *> &items)
{
    const KeepingDrawing keeping;
    auto *group = new GraphicsItemGroup(commonAncestor(items));
    for (QGraphicsItem *item : items) {
        item->setSelected(false);
        if (!dynamic_cast<QGraphicsItemGroup *>(item->parentItem()))
            group->addToGroup(item);
    }
    return group;
}

QGraphicsItem *GraphicsItemGroup::clone()
{
    GraphicsItemGroup *copy = groupItems(cloneChildren());
    copy->setPos(pos());
    copy->m_pen = m_pen;
    copy->m_brush = m_brush;
    copy->setTransform(transform());
    copy->setTransformOriginPoint(transformOriginPoint());
    copy->setRotation(rotation());
    copy->setScale(scale());
    copy->setZValue(zValue());
    copy->normalizeGeometry();
    copy->m_width = m_width;
    copy->m_height = m_height;
    return copy;
}
