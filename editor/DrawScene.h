#pragma once

#include "editor/EditRight.h"
#include "editor/GridTool.h"
#include "editor/ShapeGeometry.h"
#include "editor/StackingOrder.h"
#include "items/CardSide.h"
#include "items/GraphicsItem.h"
#include "smartcard/WriteListRecords.h"

#include <QColor>
#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QSizeF>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

class DrawView;
class GraphicsItemGroup;
class ShapeMimeData;
class QUndoCommand;
class QUndoStack;
class QUrl;
class QGraphicsSceneDragDropEvent;
class QGraphicsSceneMouseEvent;
class QKeyEvent;

// One side of a card document: a scene whose rectangle is the card at true
// size in pixels of the document resolution, holding the card items of that
// side and the card's settings (resolution, orientation, card types, chip
// write lists).
//
// The workspace and card colours, the rounded corners and the grid are single
// values shared by every side of every open document; each setter saves its
// value, and every new side starts from the values last saved.
class DrawScene : public QGraphicsScene, public CardSide
{
    Q_OBJECT
public:
    // Read from documents as numbers: int-typed, so any number is a value.
    enum CardDirection : int { Portrait = 0, Landscape = 1 };
    Q_ENUM(CardDirection)
    enum MagneticStripeCardType : int { MagNone = 0, LOCO = 1, HICO = 2 };
    Q_ENUM(MagneticStripeCardType)
    enum ContactlessCardType : int { CTLNone = 0, M1 = 0x100, ULNtag = 0x200 };
    Q_ENUM(ContactlessCardType)
    enum ContactCardType : int { CTNone = 0, Card4442 = 0x10000, Card4428 = 0x20000 };
    Q_ENUM(ContactCardType)

    Q_PROPERTY(QColor viewcolor READ viewColor WRITE setViewColor)
    Q_PROPERTY(QColor cardcolor READ cardColor WRITE setCardColor)
    Q_PROPERTY(QColor gridcolor READ gridColor WRITE setGridColor)
    // The grid size of the unit shown, in that unit; every unit keeps its
    // own, and what a change of the card's settings keeps and puts back is
    // the grid sizes of all units as stored.
    Q_PROPERTY(QSizeF gridsize READ gridSize WRITE setGridSize STORED false)
    Q_PROPERTY(QVariantList gridsizes READ gridSizes WRITE setGridSizes DESIGNABLE false)
    Q_PROPERTY(CardDirection carddirection READ cardDirection WRITE setCardDirection)
    Q_PROPERTY(bool roundEdge READ roundEdge WRITE setRoundEdge)
    Q_PROPERTY(double roundRadius READ roundRadius WRITE setRoundRadius)
    Q_PROPERTY(MagneticStripeCardType magcardtype READ magCardType WRITE setMagCardType)
    Q_PROPERTY(ContactCardType contactcardtype READ contactCardType WRITE setContactCardType)
    Q_PROPERTY(ContactlessCardType contactlesscardtype READ contactlessCardType
                   WRITE setContactlessCardType)

    // Card size, tenths of a millimetre (portrait width and height).
    static constexpr double CardShortSide = 549.0;
    static constexpr double CardLongSide = 857.0;

    explicit DrawScene(QObject *parent = nullptr);
    ~DrawScene() override;

    // Properties.
    QColor viewColor() const;
    void setViewColor(const QColor &color);
    QColor cardColor() const;
    void setCardColor(const QColor &color);
    QColor gridColor() const;
    void setGridColor(const QColor &color);
    QSizeF gridSize() const;
    void setGridSize(const QSizeF &size);
    // Each unit's grid size in tenths of a millimetre, by unit code.
    QVariantList gridSizes() const;
    void setGridSizes(const QVariantList &sizes);
    CardDirection cardDirection() const { return static_cast<CardDirection>(m_cardDirection); }
    void setCardDirection(CardDirection direction);
    // A stored orientation: 1 landscape, anything else portrait.
    static CardDirection cardDirectionFrom(int value);
    bool roundEdge() const;
    void setRoundEdge(bool on);
    // The corner radius in the current unit.
    double roundRadius() const;
    void setRoundRadius(double radius);
    MagneticStripeCardType magCardType() const
    {
        return static_cast<MagneticStripeCardType>(m_magCardType);
    }
    void setMagCardType(MagneticStripeCardType type);
    ContactCardType contactCardType() const { return static_cast<ContactCardType>(m_contactCardType); }
    void setContactCardType(ContactCardType type);
    ContactlessCardType contactlessCardType() const
    {
        return static_cast<ContactlessCardType>(m_contactlessCardType);
    }
    void setContactlessCardType(ContactlessCardType type);

    // Corner radius in tenths of a millimetre (shared by all sides).
    static double roundRadiusTenths();

    // Document resolution.
    double dpiX() const { return m_dpiX; }
    double dpiY() const { return m_dpiY; }
    // A value that is missing (not a positive number) keeps the current one.
    // The items are laid out for it; it is saved as the setting and announced.
    void setDocDpi(double x, double y);
    // The same without saving or announcing it: the side drawn for a while
    // at another resolution (a printer's).
    void useDpi(double x, double y);

    // While one lives, the card setup a side takes (resolution, orientation,
    // card types) is not saved as the setting of the next new document:
    // reading a document changes no setting.
    class SettingsKept
    {
    public:
        SettingsKept() { ++s_settingsKept; }
        ~SettingsKept() { --s_settingsKept; }
        SettingsKept(const SettingsKept &) = delete;
        SettingsKept &operator=(const SettingsKept &) = delete;
    };

    void updateCardRect();

    // The card-type word: magnetic type in bits 0-7, contactless in 8-15,
    // contact in 16-23. A part that names no known type reads as none.
    unsigned cardType() const;
    void setCardType(unsigned word);
    bool isMagCard() const;
    bool isContactlessCard() const;
    bool isM1Card() const;
    bool isNtagCard() const;
    bool isContactCard() const;
    bool hasSmartCardData() const;
    bool hasMagTrackData() const;
    bool usesCardUid() const;
    // Whether a card of this side takes a value from a database column: an
    // item's text, barcode, track or picture (grouped ones too), or an entry
    // of a chip list the side's card type writes.
    bool usesDatabaseColumns() const;

    void setCardSide(int side);
    bool isBackSide() const { return m_bBackSide; }
    void setUndoStack(QUndoStack *stack);
    QUndoStack *undoStack() const { return m_pUndoStack; }
    void setDeniedActions(const QStringList &names) { m_deniedActions = names; }
    QStringList deniedActions() const { return m_deniedActions; }
    // A right of what the side takes in, as the document's view answers it;
    // a side that no view shows allows everything.
    bool allows(EditRight right) const;

    // Print pass of every card item, also of the members of groups.
    void setRenderRibbon(GraphicsItem::RendeRibbon pass);

    // Connects a card item entering this side to the side's record, column,
    // UID and source-text signals.
    void connectItemSignals(GraphicsItem *item);

    // Item lists.
    QList<QGraphicsItem *> topLevelItems(Qt::SortOrder order = Qt::DescendingOrder) const;
    QList<QGraphicsItem *> layerItems(Qt::SortOrder order = Qt::DescendingOrder) const;
    QList<QGraphicsItem *> selectedLayerItems(Qt::SortOrder order = Qt::DescendingOrder) const;
    QList<QGraphicsItem *> orderedSelectedItems(Qt::SortOrder order = Qt::DescendingOrder) const;
    // The selected items in the order the operator selected them, first
    // selected first (the scene's own list has no order): the reference of a
    // command on the selection is its first. Items selected together (a
    // rubber band, Select All) come topmost first, as they were selected.
    QList<QGraphicsItem *> selectionInOrder() const;
    // Puts back the order a step found or left the selection in (an undo or
    // redo selects items anew): the reference and the item the panel shows
    // stay the operator's. Announces the selection when its order changed.
    void putSelectionOrder(const QList<QGraphicsItem *> &order);
    QList<QGraphicsItem *> selectedUnlockedItems() const;
    // The selected card items and groups that a move takes along: those
    // that are not locked (ItemOps::locked), in selection order.
    QList<QGraphicsItem *> selectedMovableItems() const;
    QRectF selectionBoundingRect() const;

    // CardSide
    double sideDpi() const override { return m_dpiX; }
    void announceItemPropertiesChanged() override { emit itemPropertieschanged(); }
    QList<QGraphicsItem *> sideTopLevelItems() const override { return topLevelItems(); }
    // A selection that changes ends the open nudge first (endNudge).
    void selectionAboutToChange() override { endNudge(); }
    void itemSelectionChanged(QGraphicsItem *item, bool selected) override;

    // Arrow keys move the selection at once, and the nudge is recorded as
    // one step of the history when its key is released (auto-repeat goes
    // on until the key is let go), joined to the nudge just before it.
    // Recording a step drops the steps to redo: while the history holds
    // some, a nudge stays open instead, as the newest edit, until anything
    // but an arrow key comes (another key, a press of the mouse anywhere, a
    // change of the selection, a step of the history, an undo, a save, a
    // close): it is recorded then, or is no step at all when it has come
    // back where it began, and the steps to redo stay. An open nudge makes
    // the document modified; Undo takes it (recorded, then undone), Redo
    // waits for it.
    bool nudgeOpen() const { return m_nudge.open; }
    // Records the open nudge, or drops it when it came back (the items as
    // it found them); nothing when none is open.
    void endNudge();
    // What the keyboard and the mouse did between two steps is one step or
    // none. The arrows' move ends when its key is let go, or as soon as
    // anything else comes first (another key, a modifier or a second arrow
    // among them, a press of the mouse anywhere, a box shown): it is then
    // recorded (or left open as a nudge) before that input acts. A press of
    // the mouse whose release never reaches the side (a box shown during a
    // drag, the next mouse input coming without the button) ends its drag
    // as if released where the mouse last was, as one step or none.
    // endInput ends all of that and the open nudge, for whatever must find
    // the history whole (an undo, a save, a close).
    void endInput();
    // Ends the arrows' move and a drag whose release has not come, each as
    // one step or none, as their key or button let go would.
    void endGestures();
    // The same on every side where input is under way: every command,
    // however it is given (a key, a press anywhere in the program, a panel's
    // field), finds the gesture it follows ended before it acts.
    static void endGesturesEverywhere();

    QString nextItemName();

    // Where an edit started: the geometry of the items an edit changes as
    // it found them (a tool's press, the first arrow key of a nudge, an
    // alignment, a grouping), and the side's stacking order. The command
    // that records the edit gives exactly that back on undo. Kept until the
    // next edit starts; it counts only while the document's history stands
    // where it stood then.
    void keepStartOf(const QList<QGraphicsItem *> &items);
    // The kept start of an item; null when there is none that counts.
    const ShapeGeometry *startOf(const QGraphicsItem *item) const;
    // The stacking order the kept edit found; null when it does not count.
    const StackingState *startOrder() const;
    // The selection, in the operator's order, that the kept edit found;
    // null when it does not count.
    const QList<QGraphicsItem *> *startSelection() const;

    // Editing operations (DrawScene_editing.cpp).
    // A new group of the items, in the place of the topmost of them in the
    // stacking order; what it found is kept for the command recording it.
    GraphicsItemGroup *createGroup(const QList<QGraphicsItem *> &items, bool addToScene = true);
    // The selection may be grouped: two items or more, none of them a
    // magnetic track or a print block (those keep their own place on the
    // side and are found there by the print run).
    bool selectionGroupable() const;
    // Deselects the group, releases its members, removes and deletes it;
    // false, with nothing done, while an undo command still refers to it.
    bool destroyGroup(GraphicsItemGroup *group);
    // Restack the selected card items (a group keeps its place among the
    // rest): one undo step, and true, when the order changed.
    bool bringToFront();
    bool sendToBack();
    bool bringForward();
    bool sendBackward();
    // Aligns, distributes or sizes the selection as one undo step; true
    // when it changed an item.
    bool alignItems(int mode);
    static QString alignModeName(int mode);
    // What a same-size command (Align Width 9, Height 10, Size 11) could
    // not give, as the operator is told: the item selected first has no
    // extent along an axis the command names, which then stays as it is on
    // every item. Empty when it gives all it names.
    QString sizeReferenceNote(int mode) const;
    // Asks for a picture file in the folder the last one came from and
    // remembers the new folder; empty when cancelled.
    static QString choosePictureFile();
    bool fitToCard();

    // The editing commands of the main window that act on the selected
    // items. Groups and locked items are left as they are by some of them
    // (the design keeps a group whole and a locked item unchanged).
    enum class SelectionEdit { Remove, Cut, Copy, Fit, Restack, Align, Distribute };
    // Why the edit would leave the selection as it is, as the operator is
    // told: the selection holds no item the edit acts on, only groups or
    // locked items. Empty when it acts (also when nothing is selected).
    QString editRefusal(SelectionEdit edit) const;
    // Whether a paste takes the item: a single card item that is not locked
    // (a group or a locked item is copied, but not pasted).
    static bool pasteable(const QGraphicsItem *item);
    // The clipboard's payload of the selection, for Copy, Cut and Duplicate
    // alike: copies of the items as they are, lowest first, so that a paste
    // (which puts each on top) stacks them as they stand. The caller owns it.
    ShapeMimeData *selectionPayload() const;
    // Why a paste of the items brings none of them; empty when it brings one.
    static QString pasteRefusal(const QList<QGraphicsItem *> &items);

    // Why an edit that the selection allows (editRefusal is empty) left the
    // document as it was: what it leaves alone, and that the items it can
    // change stand as it would leave them already.
    QString unchangedReason(SelectionEdit edit) const;

    // Keeps the back side's magnetic tracks in line with the magnetic type.
    void updateMagTracks();

    // The side's fields of a print data log line: every card item that logs,
    // grouped ones included, topmost first; with magOnly only the magnetic
    // tracks; each after the separator of a LogDelimiter value. The print
    // run takes them when it renders a card.
    QString dataLogFields(bool magOnly, int delimiter) const;

    // The document view that shows this side; set by the main window.
    DrawView *m_pView = nullptr;
    // A printing document takes no edit (DrawView::refuseChange): true when
    // refused, the operator told why.
    bool refuseChange();
    // The grid of this side; the document view reaches it directly.
    GridTool m_grid;

    // Chip write lists and the current record. The chip dialogs, the document
    // reader and writer and the print path read and replace them directly.
    // The Mifare (0 S50, 1 S70) and NTAG (0-4) card types the lists are
    // made for are the document's own; a new side takes the types last
    // chosen in the chip dialogs.
    QList<BlockValue> m_m1Blocks;
    int m_m1CardType = 0;
    QList<NtagPageValue> m_ntagPages;
    int m_ntagCardType = 0;
    QMap<QString, QVariant> m_dbDataMap;
    Card4442Data *m_pCard4442 = nullptr;

    // ---- input: mouse, keys, drops and in-place editing -------------------
    // (DrawScene_input.cpp)
    // The base scene's handling of a mouse press, move or release; the
    // drawing tools call it for the default behaviour.
    void mouseEvent(QGraphicsSceneMouseEvent *event);
    // Adds a picture item for each readable image file as one undo step,
    // the first with its corner 125 pixels left of and 250 above the drop
    // point, each further one 50 pixels on; the number added. Where the
    // side may not take pictures (EditRight::AddPicture) the operator is
    // told and nothing is added.
    int addPictureFiles(const QList<QUrl> &urls, const QPointF &dropPos);
    // Whether a picture of bytes of its own, read from path, fits in the
    // document beside its other pictures (replacing's picture given up):
    // one that the file limit would refuse at save is told, naming the
    // file and the limit, and is not placed.
    bool admitsPicture(const QString &path, const QByteArray &bytes, const QGraphicsItem *replacing = nullptr);
    // The same rule for every edit that brings pictures (placing, pasting,
    // a new file): whether pictures of these bytes fit beside the others
    // (those of replacing given up); when they do not, the operator is told
    // what is not done (refused, without a final colon) and why.
    // What is judged is the document as a save would write it with them: the
    // pictures' texts exactly, and the rest of the document with room for
    // the elements of the pictures added (ElementAllowance each). The box
    // is titled `title` (a new file's, unless given).
    bool admitsPictures(const QString &refused, const QList<QByteArray> &added,
                        const QList<const QGraphicsItem *> &replacing = {}, const QString &title = QString());
    // Room kept in the file and the text for the element of each picture
    // added, beside its picture's text.
    static constexpr qint64 ElementAllowance = 16 * 1024;
    // A camera's photo for a picture (replacing: the picture it is for,
    // whose own bytes it gives up): held to the picture limits and to the
    // document's room as a placed picture is, and written as a file into
    // the private temporary folder. A photo that is refused is told as the
    // photo (never by the name of its file, which is not kept). The file,
    // with the picture read from it and its bytes; empty when the photo is
    // refused (*refused true) or cannot be written.
    QString placePhoto(const QImage &photo, const QGraphicsItem *replacing, QImage *image, QByteArray *bytes,
                       bool *refused);
    // Tells the operator that their account does not allow an input the
    // side may not take (allows is false) and returns true; false otherwise.
    bool refuseUnless(EditRight right);
    // Whether a dialog item the side's inputs use ("TextInput_Text",
    // "OpenImageFile") is allowed now, as the users database holds the
    // account when the dialog has answered (the document's judge, which
    // tells a refusal); true for a side without a document.
    bool stillAllows(const QString &dialogItem) const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // While input is under way (an arrow key down, a press of the mouse, an
    // open nudge): the input that ends it, anywhere in the program.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;

protected slots:
    // Live updates from the in-place input dialogs; an empty text is ignored.
    void updateItemText(QString text);
    void updateBarcodeData(QString text);
    void updateTrackText(QString text);

private:
    // In-place editing of the single selected item after a double-click.
    void editSelectedItem();
    void editText(GraphicsItem *item);
    void editTrack(GraphicsItem *item);
    void editBarcode(GraphicsItem *item, bool twoD);
    void editPicture(GraphicsItem *item);
    // The next date or counter value of an item whose text is not typed.
    void advanceSourceValue(GraphicsItem *item);
    void pushItemParameter(const QString &property, const QString &displayName, const QVariant &value);
    // What an open input holds shows on the item at once, as no step of the
    // history; when the input ends, the item is given back as it found it,
    // and what was taken (the typed text, or the text before on Cancel) is
    // recorded as one step, or none when it is what the item held.
    void showInputValue(const QString &property, const QString &displayName, const QVariant &value);
    void endInputValue(const QString &property, const QString &displayName, const QVariant &value);
    QList<QUndoCommand *> m_shownInput;
    bool refuseInput(const QString &deniedName);
    void tellRefusal();
    // A press refused (refuseChange) takes its drag, release and double
    // click along, until the next press.
    bool m_bPressRefused = false;

signals:
    void itemMoved(QGraphicsItem *item, QPointF oldPosition, bool bCanMerge);
    void itemRotate(QGraphicsItem *item, qreal oldAngle);
    void itemAdded(QGraphicsItem *item);
    void itemResize(QGraphicsItem *item, int handle, const QPointF &scale);
    void itemControl(QGraphicsItem *item, int handle, const QPointF &newPos, const QPointF &lastPos_);
    void itemPropertieschanged();
    // A nudge opened or ended (nudgeOpen).
    void nudgeChanged();
    void updateAllViewRect();
    void updateAllSceneRect();
    void updateCardSize();
    void docDpiChanged(double dpix, double dpiy);
    void orientationChanged();
    void updateSmartCardType();
    void updateSourceText(int timing);
    void databaseFieldNameChanged(QStringList fieldnameList);
    void databaseSelectionChanged(QSqlRecord aRecord);
    void databaseDisconnected();
    void updateSmardCardUID(QString strUID);

public slots:
    void gridChanged();
    void updateScardBlockDBData(QSqlRecord aRecord);

protected slots:
    void UpdateDbDataMap(QSqlRecord aRecord);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    void saveSetting(const QString &key, const QVariant &value);
    static int s_settingsKept;
    // Lays every item out again for the resolution that replaced before.
    void relayoutItemsForDpi(double before);
    // The back side's magnetic tracks "Track 1" to "Track 3" (null where
    // absent), also where a document holds one inside a group.
    QList<GraphicsItem *> magTracks() const;

    // The item a same-size command takes its size from: the first selected
    // card item of the selection in the operator's order.
    static GraphicsItem *alignReference(const QList<QGraphicsItem *> &selected);
    // Puts the side's card items and groups in the order given (topmost
    // first) as one undo step; false, with nothing recorded, when that is
    // the order they have.
    bool restack(const QList<QGraphicsItem *> &order);
    // The history's place (index, count) an edit start belongs to.
    QPair<int, int> historyPlace() const;

    QUndoStack *m_pUndoStack = nullptr;
    // The items selected, in the order they were (with entries of items
    // deselected or gone meanwhile, which selectionInOrder drops).
    mutable QList<QGraphicsItem *> m_selectionOrder;
    QHash<const QGraphicsItem *, ShapeGeometry> m_starts;
    StackingState m_startOrder;
    QList<QGraphicsItem *> m_startSelection;
    QPair<int, int> m_startsPlace;
    // The arrows' move under way: from the first arrow press until its key
    // is let go or other input comes (endKeyMove).
    QPointF m_keyMoveOffset;
    bool m_bKeyMoving = false;
    void endKeyMove();
    // The arrows' move has ended: recorded, or joined to the open nudge.
    void keyMoveEnded();
    // A press of the left button on this side whose release has not come.
    bool m_bPressHeld = false;
    QPointF m_pressScenePos;
    QPoint m_pressScreenPos;
    // Whether the event is the press that began the drag under way, handed
    // on from the card to the widgets around it.
    bool isHeldPressHandedOn(const QEvent *event) const;
    // Ends the press as its release would, where the mouse last was.
    void endPressWithoutRelease();
    // Mouse input that finds a press whose release never came (another
    // press, a move without the button), on any side, ends that drag first.
    static void endMissedRelease(const QGraphicsSceneMouseEvent *event);
    // Installs or takes away the watch on the program's input (eventFilter)
    // as input is under way or not.
    void watchInput();
    bool m_bWatching = false;
    struct OpenNudge
    {
        bool open = false;
        QList<ShapeGeometry> start; // the items it moves, where it found them
        QPointF offset;
    };
    OpenNudge m_nudge;
    double m_dpiX = 300.0;
    double m_dpiY = 300.0;
    int m_cardDirection = Landscape;
    bool m_bBackSide = false;
    int m_nameCounter = 1;
    int m_magCardType = MagNone;
    int m_contactlessCardType = CTLNone;
    int m_contactCardType = CTNone;
    QStringList m_deniedActions;
};
