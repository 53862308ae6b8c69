/*
 * Records an item's geometry, and recursively the geometry of a group's children other than
 * handles, and writes it back. capture reads the position, transform, rotation and reference
 * rectangle, plus extras that depend on the kind of item: an ellipse's angles or a rounded
 * rectangle's ratios, a picture's crop range, a polygon's reference points, and a group's place
 * note. restore runs three depth-first passes in a fixed order: shape (skipped when the pixels
 * already stand as taken), then stored lengths, then crops. The three comparisons tell apart a
 * change in reference geometry, a change in anything, and a difference in stored lengths beyond
 * pixel rounding.
 */
#include "editor/ShapeGeometry.h"

#include "core/AppEvent.h"

#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/ItemOps.h"
#include "items/SizeHandleRect.h"

#include <algorithm>

// Children whose type is SizeHandleRect::Type are left out, so selection handles are never
// captured as members. A null group gives an empty list.
QList<QGraphicsItem *> ShapeGeometry::membersOf(QGraphicsItem *group)
{
    QList<QGraphicsItem *> members;
    if (!group)
        return members;
    const QList<QGraphicsItem *> children = group->childItems();
    for (QGraphicsItem *child : children) {
        if (child->type() != SizeHandleRect::Type)
            members.append(child);
    }
    return members;
}

// A null item gives a default record with no members, which restore returns from at once.
ShapeGeometry ShapeGeometry::capture(QGraphicsItem *item)
{
    ShapeGeometry g;
    g.item = item;
    if (!item)
        return g;
    g.pos = item->pos();
    g.transform = item->transform();
    g.origin = item->transformOriginPoint();
    g.rotation = item->rotation();
    if (GraphicsItem *card = ItemOps::cardItem(item)) {
        g.rect = card->m_initialRect;
        g.widthU = card->widthU;
        g.heightU = card->heightU;
        g.leftTop = card->leftTop;
        // settled holds only when the live rectangle still equals the one saved at the last
        // normalisation; for a polygon its points must also match its reference points.
        g.settled = card->m_localRect == card->m_initialRect;
        if (auto *ellipse = dynamic_cast<GraphicsEllipseItem *>(card)) {
            // The two values are packed into marks, the first as x and the second as y;
            // restoreShape unpacks them the same way.
            g.marks = QPointF(ellipse->m_startAngle, ellipse->m_endAngle);
            g.hasMarks = true;
        } else if (auto *rect = dynamic_cast<GraphicsRectItem *>(card)) {
            g.marks = QPointF(rect->m_radiusRatioX, rect->m_radiusRatioY);
            g.hasMarks = true;
        }
        if (auto *picture = dynamic_cast<GraphicsPixmapItem *>(card))
            g.cropRange = picture->drawImageRange();
        if (auto *polygon = dynamic_cast<GraphicsPolygonItem *>(card)) {
            g.points = polygon->m_refPoints;
            g.hasPoints = true;
            g.settled = g.settled && polygon->m_points == polygon->m_refPoints;
        }
    } else if (GraphicsItemGroup *group = ItemOps::groupItem(item)) {
        g.rect = group->m_savedRect;
        g.settled = group->m_rect == group->m_savedRect;
        const GraphicsItemGroup::PlaceNote note = group->placeNote();
        g.hasPlaceNote = true;
        g.placeStored = note.stored;
        g.storedPlace = note.place;
        g.centreAsNoted = note.centre;
        // The recursion means nested groups give nested members, in childItems() order.
        for (QGraphicsItem *member : membersOf(group))
            g.members.append(capture(member));
    }
    return g;
}

QList<ShapeGeometry> ShapeGeometry::captureAll(const QList<QGraphicsItem *> &items)
{
    QList<ShapeGeometry> geometry;
    for (QGraphicsItem *item : items)
        geometry.append(capture(item));
    return geometry;
}

void ShapeGeometry::restore() const
{
    if (!item)
        return;
    // A recorded state is put back as it was recorded, locked or not.
    const GraphicsItemGroup::KeepingDrawing keeping;
    // Pixels that stand as taken stay untouched: only what they store goes
    // back.
    if (!standsAsTaken())
        restoreShape();
    // Normalising a group normalises its members again: the stored lengths
    // of the whole tree are put back last, and the crops of its pictures.
    restoreLengths();
    restoreCrops();
    item->update();
}

// Members are handled before the item. updateDrawRect is emitted only when a picture's range
// actually differs, so unchanged pictures raise no signal.
void ShapeGeometry::restoreCrops() const
{
    for (const ShapeGeometry &member : members)
        member.restoreCrops();
    auto *picture = dynamic_cast<GraphicsPixmapItem *>(ItemOps::cardItem(item));
    if (picture && picture->drawImageRange() != cropRange) {
        picture->setDrawImageRange(cropRange);
        emit AppEvent::instance()->updateDrawRect();
    }
}

void ShapeGeometry::restoreAll(const QList<ShapeGeometry> &geometry)
{
    for (const ShapeGeometry &each : geometry)
        each.restore();
}

// Every member is reshaped before its group, depth first.
void ShapeGeometry::restoreShape() const
{
    for (const ShapeGeometry &member : members)
        member.restoreShape();
    if (GraphicsItem *card = ItemOps::cardItem(item)) {
        // The recorded reference rectangle is written first, so the identity resize below rebuilds
        // the shape from it.
        card->m_initialRect = rect;
        if (hasPoints) {
            if (auto *polygon = dynamic_cast<GraphicsPolygonItem *>(card))
                polygon->m_refPoints = points;
        }
        if (hasMarks) {
            if (auto *ellipse = dynamic_cast<GraphicsEllipseItem *>(card)) {
                ellipse->m_startAngle = int(marks.x());
                ellipse->m_endAngle = int(marks.y());
            } else if (auto *rect = dynamic_cast<GraphicsRectItem *>(card)) {
                rect->m_radiusRatioX = marks.x();
                rect->m_radiusRatioY = marks.y();
            }
        }
        // The identity scale puts the reference geometry back in place.
        card->resizeByHandle(5, 1, 1, QPointF());
        card->setTransform(transform);
        card->setTransformOriginPoint(origin);
        card->setRotation(rotation);
        card->setItemPos(pos);
        if (!card->parentItem())
            card->normalizeGeometry();
        // Taken at its reference geometry, the item gets the size of that
        // rectangle back too, about the middle its normalisation keeps: a
        // line read with a size stored apart from its ends keeps it, which
        // its normalisation would take from the ends.
        if (settled && card->m_localRect.size() != rect.size()) {
            QRectF kept(QPointF(), rect.size());
            kept.moveCenter(card->m_localRect.center());
            card->m_localRect = kept;
            card->m_initialRect = kept;
            card->m_width = kept.width();
            card->m_height = kept.height();
        }
    } else if (GraphicsItemGroup *group = ItemOps::groupItem(item)) {
        // A group uses setPos rather than setItemPos, and refreshes its handles after its
        // transform is back.
        group->m_savedRect = rect;
        group->resizeByHandle(5, 1, 1, QPointF());
        group->setTransform(transform);
        group->setTransformOriginPoint(origin);
        group->setRotation(rotation);
        group->setPos(pos);
        group->updateHandles();
    }
}

// Members come first. A group has no stored lengths, so it only gets its place note back, and only
// if one was recorded.
void ShapeGeometry::restoreLengths() const
{
    for (const ShapeGeometry &member : members)
        member.restoreLengths();
    if (GraphicsItemGroup *group = ItemOps::groupItem(item)) {
        if (hasPlaceNote)
            group->setPlaceNote({placeStored, storedPlace, centreAsNoted});
        return;
    }
    GraphicsItem *card = ItemOps::cardItem(item);
    if (!card)
        return;
    if (settled) {
        card->widthU = widthU;
        card->heightU = heightU;
        card->leftTop = leftTop;
        return;
    }
    // The lengths of a drag, where the pixels give them back but for the
    // loss of their way through pixels.
    const double size = std::max(widthU, heightU);
    if (GraphicsItem::sameLength(card->widthU, widthU))
        card->widthU = widthU;
    if (GraphicsItem::sameLength(card->heightU, heightU))
        card->heightU = heightU;
    if (GraphicsItem::sameLength(card->leftTop.x(), leftTop.x(), size)
        && GraphicsItem::sameLength(card->leftTop.y(), leftTop.y(), size))
        card->leftTop = leftTop;
}

// Takes a fresh capture and requires it to be settled, equal under operator== and holding the same
// number of members. Then each recorded member recaptures its own item in turn.
bool ShapeGeometry::standsAsTaken() const
{
    const ShapeGeometry now = capture(item);
    if (!now.settled || !(now == *this) || now.members.size() != members.size())
        return false;
    for (int i = 0; i < members.size(); ++i) {
        if (!members.at(i).standsAsTaken())
            return false;
    }
    return true;
}

// Leaves out widthU, heightU, leftTop, settled, cropRange, members and the place note.
bool ShapeGeometry::operator==(const ShapeGeometry &other) const
{
    return item == other.item && pos == other.pos && transform == other.transform && origin == other.origin
        && rotation == other.rotation && rect == other.rect && points == other.points
        && hasPoints == other.hasPoints && marks == other.marks && hasMarks == other.hasMarks;
}

// Adds the stored lengths and the members, compared pairwise by index, so a change in member order
// counts as a difference. settled, cropRange and the place note are still not compared.
bool ShapeGeometry::sameAs(const ShapeGeometry &other) const
{
    if (!(*this == other) || widthU != other.widthU || heightU != other.heightU || leftTop != other.leftTop
        || members.size() != other.members.size())
        return false;
    for (int i = 0; i < members.size(); ++i) {
        if (!members.at(i).sameAs(other.members.at(i)))
            return false;
    }
    return true;
}

// False for different items or for an item that is not a card. Polygon points are compared only by
// count. The lengths use the same tolerance as restoreLengths, scaled by other's larger side.
bool ShapeGeometry::storesAsTaken(const ShapeGeometry &other) const
{
    if (item != other.item || !ItemOps::cardItem(item) || rotation != other.rotation || marks != other.marks
        || points.size() != other.points.size())
        return false;
    const double size = std::max(other.widthU, other.heightU);
    return GraphicsItem::sameLength(widthU, other.widthU) && GraphicsItem::sameLength(heightU, other.heightU)
        && GraphicsItem::sameLength(leftTop.x(), other.leftTop.x(), size)
        && GraphicsItem::sameLength(leftTop.y(), other.leftTop.y(), size);
}
