#pragma once

#include "items/AbstractShapeType.h"

#include <QGraphicsItemGroup>
#include <QHash>
#include <QObject>
#include <QPointF>

#include <functional>

// A group of card items (and other groups), moved, rotated and saved as a
// whole. It is no GraphicsItem: it paints nothing and has no print settings,
// data source or per-type defaults.
class QXmlStreamAttributes;

class GraphicsItemGroup : public QObject, public AbstractShapeType<QGraphicsItemGroup>
{
    Q_OBJECT
    Q_PROPERTY(QColor pen READ penColor WRITE setPenColor)
    Q_PROPERTY(QColor brush READ brushColor WRITE setBrushColor)
    Q_PROPERTY(double width READ groupWidth WRITE setGroupWidth)
    Q_PROPERTY(double height READ groupHeight WRITE setGroupHeight)
    Q_PROPERTY(QPointF position READ pos WRITE setPos)
public:
    // Qt item type of a group, one more than every card item.
    enum { Type = QGraphicsItem::UserType + 2 };

    explicit GraphicsItemGroup(QGraphicsItem *parent = nullptr);
    ~GraphicsItemGroup() override;

    // A group holding a locked item, at any depth, is locked as a whole: it
    // keeps its place, size, turn and mirror, so its locked members keep
    // theirs and are drawn where the document stores them.
    bool hasLockedMember() const;

    // While one lives, groups take a new position, turn, transformation or
    // size even when locked: for the steps that only express the same
    // drawing another way (normalising, taking members in and out, writing)
    // or put back a recorded state (undo).
    class KeepingDrawing
    {
    public:
        KeepingDrawing() { ++s_keepingDrawing; }
        ~KeepingDrawing() { --s_keepingDrawing; }
        KeepingDrawing(const KeepingDrawing &) = delete;
        KeepingDrawing &operator=(const KeepingDrawing &) = delete;
    };

    // The fill of a group whose element gives none (or none that reads).
    static constexpr QRgb DefaultBrushColor = 0xff000000;

    int type() const override { return Type; }
    QString typeName() const override { return QStringLiteral("Group"); }
    int itemKind() const override { return 255; }
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void updateHandles() override;
    // Only refreshes the handles: a group has no control handles.
    void moveControlPoint(int handle, const QPointF &scenePos) override;
    // Scales every member about origin (group coordinates) and maps the
    // rectangle saved at the last normalisation.
    void resizeByHandle(int handle, qreal sx, qreal sy, const QPointF &origin) override;
    // Centres the rectangle on the transform origin and makes it the base
    // of the next resize; normalises the members.
    void normalizeGeometry() override;
    // The same for the group alone, whose members are normalised already
    // (each as it was read or built, at any depth): what normalising them
    // again would not change.
    void normalizeOwnGeometry();
    // Tests: the steps of laying groups out so far (a group centred on its
    // origin, a member taken out to be written or noted), which reading a
    // document takes in proportion to the groups it holds.
    static quint64 layoutSteps() { return s_layoutSteps; }
    // Scales the group's own layout in pixels by k (see
    // GraphicsItem::scaleLayout); ItemOps::relayoutForDpi scales the members.
    void scaleLayout(qreal k);
    // A new group of clones of the members, with this group's place, look and
    // transformation; not in any scene.
    QGraphicsItem *clone() override;

    // Takes a member out of the group for good: it keeps its place and look,
    // and the group's turn moves into its own rotation and position, so its
    // transformation stays its own (a mirror) and it is saved as it looks.
    void releaseMember(QGraphicsItem *member);

    // Clones of the members (handles left out), in childItems() order.
    QList<QGraphicsItem *> cloneChildren();
    // A new group of the items under their deepest common ancestor; the group
    // is not added to a scene.
    static GraphicsItemGroup *groupItems(const QList<QGraphicsItem *> &items);
    // The deepest common ancestor of the items, found as
    // QGraphicsScene::createItemGroup finds it; null when there is none.
    static QGraphicsItem *commonAncestor(const QList<QGraphicsItem *> &items);

    QColor penColor() const { return m_pen.color(); }
    void setPenColor(const QColor &color);
    QColor brushColor() const { return m_brush.color(); }
    void setBrushColor(const QColor &color);
    double groupWidth() const { return m_width; }
    void setGroupWidth(double width);
    double groupHeight() const { return m_height; }
    void setGroupHeight(double height);

    // Reads the "group" element's own attributes (as readAttributes); the
    // reader of the document reads the members it holds.
    bool readXml(QXmlStreamReader *reader) override;
    // The "group" element with its position, rotation, name and colours,
    // then each member as it would be written at the top level.
    bool writeXml(QXmlStreamWriter *writer) override;
    // The position written for the group: the one its element gave (moved
    // as far as the group was moved since), so that opening and saving
    // never rewrites it; else, or for a group built here, its pos().
    QPointF writtenPlace() const;
    // Notes, for this group and every group it holds, where it stands as it
    // is written: what writtenPlace measures a later move from. fromElement
    // calls it once the group holds all its members.
    void notePlacesAsRead();
    // What writtenPlace works from: the place the element gave (when it gave
    // one) and where the group's middle stood, as written, when it was noted.
    // An undo step that takes a group in or out of another keeps it.
    struct PlaceNote
    {
        bool stored = false;
        QPointF place;
        QPointF centre;
    };
    PlaceNote placeNote() const { return {m_hasStoredPlace, m_storedPlace, m_centreWhenRead}; }
    void setPlaceNote(const PlaceNote &note);
    // The places written for the groups among items (each on the side
    // itself) and for every group they hold; after the items have been
    // taken into a group, keepPlaces has each of those groups written at
    // that place (moved as far as it moves from then on): grouping moves
    // nothing on the card.
    using WrittenPlaces = QHash<const GraphicsItemGroup *, QPointF>;
    static WrittenPlaces placesAsWritten(const QList<QGraphicsItem *> &items);
    static void keepPlaces(const QList<QGraphicsItem *> &items, const WrittenPlaces &places);
    // The group's name and line and fill colours from the attributes of
    // its element (a fill it does not give reads as DefaultBrushColor); the
    // turn is given when the group is built.
    void readAttributes(const QXmlStreamAttributes &attributes);
    // The group a "group" element holds: its members, read from the
    // element already (out of any scene), grouped, with the element's
    // attributes and turn; what every reader of documents builds, so that
    // a group is drawn and shown as it was saved. Null without members.
    // A group on the side itself (onSide: no group holds it) notes the
    // places of all it holds (notePlacesAsRead), once: noting them at every
    // level would walk every group below again, and reading would grow with
    // the square of the depth.
    static GraphicsItemGroup *fromElement(const QList<QGraphicsItem *> &members,
                                          const QXmlStreamAttributes &attributes, bool onSide = true);

    double m_width = 0;
    double m_height = 0;
    QRectF m_rect;      // the group's rectangle, its bounding rectangle
    QRectF m_savedRect; // m_rect at the last normalisation

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    // Centres the rectangle on the transform origin (normalisation without
    // the members and the handles).
    void centreOnOrigin();
    // Calls visit for each member (or only for one), taken out of the group
    // (unturned) as it is written at the top level, and puts it back
    // afterwards.
    void visitMembersAsWritten(const std::function<void(QGraphicsItem *)> &visit, QGraphicsItem *only = nullptr);
    // The places written for the groups within member (itself included, at
    // every depth), as this group's writer writes them.
    void collectWrittenPlaces(QGraphicsItem *member, WrittenPlaces *places);
    // The place written for this group, as it is written now, and for every
    // group it holds.
    void collectOwnPlaces(WrittenPlaces *places);
    // Notes where the group and those it holds stand as written; a group
    // found in places is written at the place given there from now on
    // (moved as far as it moves).
    void notePlacesAsWritten(const WrittenPlaces *places);

    // Where the middle of the group stands on the card as it is written
    // (a nested group as its own group writes it: taken out, unturned).
    QPointF writtenCentre() const;

    // The position the group's element gave, and where the group's middle
    // stood as it was written when it was read (both in pixels of its
    // resolution).
    bool m_hasStoredPlace = false;
    QPointF m_storedPlace;
    QPointF m_centreWhenRead;

    static int s_keepingDrawing;
    static quint64 s_layoutSteps;
};
