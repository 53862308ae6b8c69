#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>


class QGraphicsItem;

// The geometry of an item (and of a group's members) as it stands: the
// geometry saved at the last normalisation, its position, rotation and
// transformation, and a card item's stored size and corner. Restoring it
// puts the item back exactly as it was taken: the pixels as they were, and
// the stored lengths as the values they held, never as values worked out
// again from the pixels.
struct ShapeGeometry
{
    QGraphicsItem *item = nullptr;
    QPointF pos;
    QTransform transform;
    QPointF origin;
    qreal rotation = 0;
    QRectF rect;
    QPolygonF points;
    bool hasPoints = false;
    double widthU = 0;
    double heightU = 0;
    QPointF leftTop;
    // What the control grips of a rounded rectangle (its corner ratios) or
    // an ellipse (its start and end angles) set.
    QPointF marks;
    bool hasMarks = false;
    // Taken while the item stood at its reference geometry (no drag under
    // way): the stored lengths belong to that geometry and come back as
    // they are. A capture during a drag holds the lengths of the drag; those
    // come back only where the pixels give the same lengths.
    bool settled = true;
    // A picture's crop range as it was taken: the range that follows from
    // the geometry, for the step that changes the geometry to give back.
    // Not compared as part of the geometry; restored after it, since laying
    // the item out again derives a crop of its own.
    QRectF cropRange;
    QList<ShapeGeometry> members;
    // A group's note of the place its element gave, which taking it in or
    // out of another group measures anew (GraphicsItemGroup::PlaceNote).
    bool hasPlaceNote = false;
    bool placeStored = false;
    QPointF storedPlace;
    QPointF centreAsNoted;

    static ShapeGeometry capture(QGraphicsItem *item);
    static QList<ShapeGeometry> captureAll(const QList<QGraphicsItem *> &items);
    void restore() const;
    static void restoreAll(const QList<ShapeGeometry> &geometry);
    // The same reference geometry (the stored lengths aside, which follow
    // the pixels during a drag).
    bool operator==(const ShapeGeometry &other) const;
    // The same in everything, the members' geometry and the stored lengths
    // included.
    bool sameAs(const ShapeGeometry &other) const;
    // A card item stores the same size, corner and turn as other, but for
    // the loss of their way through pixels (GraphicsItem::sameLength).
    bool storesAsTaken(const ShapeGeometry &other) const;

    // The members of a group (the children of an item), without its handles.
    static QList<QGraphicsItem *> membersOf(QGraphicsItem *group);

private:
    // Whether the item's pixels stand as they were taken.
    bool standsAsTaken() const;
    void restoreShape() const;
    void restoreLengths() const;
    void restoreCrops() const;
};
