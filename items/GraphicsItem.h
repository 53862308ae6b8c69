#pragma once

#include "items/AbstractShapeType.h"

#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QPainter;
class QTextStream;

// The base of every card item: a QObject carrying the item's settings as Qt
// properties, over a QGraphicsItem with pen, brush, handles and geometry.
//
// Lengths are held in tenths of a millimetre and converted to pixels at the
// item's resolution (documentDpi): px = dpi * v * 0.003937, v = px * 254 / dpi.
// The item's position is its centre; leftTop is its unrotated top-left corner.
// Properties that carry lengths are read and written in the user's unit.
class GraphicsItem : public QObject, public AbstractShapeType<QGraphicsItem>
{
    Q_OBJECT
    Q_PROPERTY(bool islock READ itemLock WRITE setItemLock)
    Q_PROPERTY(bool isprint READ itemPrint WRITE setItemPrint)
    Q_PROPERTY(int opacity READ itemOpacity WRITE setItemOpacity)
    Q_PROPERTY(BlackType black READ blackType WRITE setBlackType)
    Q_PROPERTY(ShapeType shapetype READ shapeType WRITE setShapeType)
    Q_PROPERTY(double shaperoundx READ shapeRoundX WRITE setShapeRoundX)
    Q_PROPERTY(double shaperoundy READ shapeRoundY WRITE setShapeRoundY)
    Q_PROPERTY(double penWidth READ penWidthInUnit WRITE setPenWidth)
    Q_PROPERTY(SPenStyle penstyle READ penStyle WRITE setPenStyle)
    Q_PROPERTY(SPenCapStyle pencapstyle READ penCapStyle WRITE setPenCapStyle)
    Q_PROPERTY(QColor pen READ penColor WRITE setPenColor)
    Q_PROPERTY(QColor brush READ brushColor WRITE setBrushColor)
    Q_PROPERTY(QPointF leftTop READ leftTopInUnit WRITE setLeftTop)
    Q_PROPERTY(double widthU READ widthInUnit WRITE setWidthU)
    Q_PROPERTY(double heightU READ heightInUnit WRITE setHeightU)
    Q_PROPERTY(double angle READ itemAngle WRITE setAngle)
    Q_PROPERTY(bool horflip READ horFlip WRITE setHorFlip)
    Q_PROPERTY(bool verflip READ verFlip WRITE setVerFlip)
    Q_PROPERTY(ImageSource imageSource READ getImageSource WRITE setImageSource)
    Q_PROPERTY(QString filename READ fileName WRITE setfilename)
    Q_PROPERTY(bool isUrl READ urlType WRITE setUrlType)
    Q_PROPERTY(QString filefolder READ fileFolder WRITE setfileFolder)
    Q_PROPERTY(TextSource textSource READ getTextSource WRITE setTextSource)
    Q_PROPERTY(TextUpdated textUpdated READ getTextUpdated WRITE setTextUpdated)
    Q_PROPERTY(UIDEncoding smartCardUIDEncoding READ getSmartCardUIDEncoding WRITE setSmartCardUIDEncoding)
    Q_PROPERTY(bool ignorePrefix READ getIgnorePrefix WRITE setIgnorePrefix)
    Q_PROPERTY(bool ignoreSuffix READ getIgnoreSuffix WRITE setIgnoreSuffix)
    Q_PROPERTY(QString textPrefix READ getTextPrefix WRITE setTextPrefix)
    Q_PROPERTY(QString textSuffix READ getTextSuffix WRITE setTextSuffix)
    Q_PROPERTY(QDateTime dateTime READ getDateTime WRITE setDateTime)
    Q_PROPERTY(QString dateFormat READ getDateFormat WRITE setDateFormat)
    Q_PROPERTY(QStringList dateFormatList READ getDateFormatList WRITE setDateFormatList)
    Q_PROPERTY(int counterDefault READ getCounterDefault WRITE setCounterDefault)
    Q_PROPERTY(int counterStep READ getCounterStep WRITE setCounterStep)
    Q_PROPERTY(int counterCurrent READ getCounterCurrent WRITE setCounterCurrent)
    Q_PROPERTY(int counterDigits READ getCounterDigits WRITE setCounterDigits)
    Q_PROPERTY(QString dbColumn READ getDbColumn WRITE setDbColumn)
    Q_PROPERTY(QStringList dbColumnList READ getDbColumnList WRITE setDbColumnList)
    Q_PROPERTY(QString textUID READ getTextUID WRITE setTextUID)
    Q_PROPERTY(bool output2Log READ getOutput2Log WRITE setOutput2Log)

public:
    // The enums' numbers are read from documents: each has int as its type,
    // so a stored number that names no value is still a value (the code
    // treats it as it treats an unknown one) and never undefined.

    // The print pass being rendered.
    enum RendeRibbon : int { RbYMC = 0, RbK = 1, RbO = 2 };
    Q_ENUM(RendeRibbon)
    // How the item's black prints across the passes.
    enum BlackType : int { YMC = 0, K = 1, YMCK = 2 };
    Q_ENUM(BlackType)
    enum SPenStyle : int { NoPen = 0, SolidLine = 1, DashLine = 2, DotLine = 3, DashDotLine = 4,
                     DashDotDotLine = 5 };
    Q_ENUM(SPenStyle)
    enum SPenCapStyle : int { FlatCap = 0x00, SquareCap = 0x10, RoundCap = 0x20 };
    Q_ENUM(SPenCapStyle)
    // Where the item's text comes from.
    enum TextSource : int { Keyboard = 1, PrintCounter = 2, PrintDate = 3, Database = 5, SmartCardUID = 6 };
    Q_ENUM(TextSource)
    // How a card UID is shown.
    enum UIDEncoding : int { Manchestercode = 1, ManchestercodeInv = 2, ABA = 3, ABAInv = 4 };
    Q_ENUM(UIDEncoding)
    enum ImageSource : int { FromDisk = 4, FromDatabase = 5, FromCamera = 7 };
    Q_ENUM(ImageSource)
    // When the text source advances.
    enum TextUpdated : int { doubleclicked = 1, beforePrint = 2, afterPrint = 3 };
    Q_ENUM(TextUpdated)
    // Outline shape drawn around content items.
    enum ShapeType : int { Shape_NO = 0, Shape_Rect = 1, Shape_RoundRect = 2, Shape_Elipse = 3 };
    Q_ENUM(ShapeType)
    enum ItemAlignType : int {
        Align_TopLeft = 33, Align_TopHCenter = 36, Align_TopRight = 34,
        Align_VCenterLeft = 129, Align_VCenterHCenter = 132, Align_VCenterRight = 130,
        Align_BottomLeft = 65, Align_BottomHCenter = 68, Align_BottomRight = 66
    };
    Q_ENUM(ItemAlignType)

    // Qt item type of every card item; a group is UserType + 2.
    enum { Type = QGraphicsItem::UserType + 1 };
    // The widest a counter is padded, and the largest stacking value read.
    static constexpr int MaxCounterDigits = 16;
    static constexpr double MaxZValue = 1e9;

    // An item whose local rectangle is rect (not yet centred on the origin).
    GraphicsItem(const QRect &rect, QGraphicsItem *parent);
    // The same without a rectangle (size 0).
    explicit GraphicsItem(QGraphicsItem *parent);
    ~GraphicsItem() override;

    int type() const override { return Type; }
    virtual QPixmap renderIcon();
    QRectF boundingRect() const override;
    void moveControlPoint(int handle, const QPointF &scenePos) override;
    void resizeByHandle(int handle, qreal sx, qreal sy, const QPointF &origin) override;
    void normalizeGeometry() override;
    // Normalises and keeps the stored lengths (corner, width, height) where
    // normalising only derived them again from the pixels: that round trip
    // shrinks them a little (0.003937 is not 1/254) on every open and save.
    void normalizeKeepingStoredGeometry();
    // After a size typed into a property: that size, and the corner of the
    // item's place with it.
    void keepSizeAndCorner(double width, double height);
    // After the item took other's size in pixels (along width, height or
    // both): it stores other's length, where its pixels give it back but
    // for their way through pixels.
    void takeStoredSizeOf(const GraphicsItem *other, bool width, bool height);
    // What the item stores of its size and corner (tenths of a millimetre).
    struct StoredBox
    {
        double width = 0;
        double height = 0;
        QPointF corner;
    };
    StoredBox storedBox() const { return {widthU, heightU, leftTop}; }
    // After a change that named some of these (a width, a height): each
    // length and each coordinate of the corner that the change left where it
    // was, but for its way through pixels, keeps what it stored.
    void keepStoredWhereUnchanged(const StoredBox &before);
    // Two lengths that differ only by the loss of a conversion to pixels and
    // back (tenths to pixels multiplies by 0.003937, not 1/254), relative to
    // the larger of the value and scale.
    static bool sameLength(double a, double b, double scale = 0.0);
    void moveByOffset(const QPointF &delta) override;
    void updateHandles() override;
    QPainterPath shape() const override;
    virtual QPainterPath outlinePath() const;

    // ---- geometry -------------------------------------------------------
    // Horizontal resolution of the card side holding the item; off a side,
    // the resolution its pixels are laid out at (m_layoutDpi).
    double documentDpi() const;
    // The resolution a new document is laid out at: the setting
    // Application/DocDpiX (300 by default, or when it is unusable).
    static double newDocumentDpi();
    // While one lives, items built on no side are laid out at its resolution
    // (that of the document being read), not at a new document's.
    class LaidOutAt
    {
    public:
        explicit LaidOutAt(double dpi);
        ~LaidOutAt();
        LaidOutAt(const LaidOutAt &) = delete;
        LaidOutAt &operator=(const LaidOutAt &) = delete;

    private:
        double m_before;
    };
    // While one lives, an undo or redo puts back the state its step holds:
    // a picture's file name (a picture item's, a QR code's logo) is taken as
    // a name alone, and the picture comes back with the state that holds
    // it, never read from the file again.
    class PuttingBack
    {
    public:
        PuttingBack();
        ~PuttingBack();
        PuttingBack(const PuttingBack &) = delete;
        PuttingBack &operator=(const PuttingBack &) = delete;
    };
    static bool puttingBack() { return s_puttingBack > 0; }
    void setItemPos(const QPointF &centre); // ignores the lock
    // Stores the corner (tenths of a millimetre) and places the item there;
    // unless always, only when the corner differs. Ignores the lock.
    void placeAtLeftTop(const QPointF &lefttop, bool always);
    void setPosUnlessLocked(const QPointF &centre);
    void setPosUnlessLocked(qreal x, qreal y);
    void moveByOffset(qreal dx, qreal dy);
    // Cover the card rectangle (scene coordinates); only at 0, 90, 180, 270
    // or 360 degrees, otherwise the operator is told and nothing changes.
    void fitToCard(const QRectF &cardRect);
    // Whether an item turned by the angle can be fitted to the card.
    static bool fitsCardAt(double angle);
    // Scales the item's own layout in pixels by k (a new resolution over the
    // old): its place in its parent, the shift of its transformation, its
    // transform origin, its rectangle and outline and its pen. The stored
    // lengths (tenths of a millimetre) stay as they are. Whole trees are laid
    // out by ItemOps::relayoutForDpi, which calls this for each item.
    virtual void scaleLayout(qreal k);
    void updateLeftTopFromPos();
    // leftTop for the item centred at centre (scene pixels).
    void setLeftTopFromCentre(const QPointF &centre);
    void updateSizeU();
    void updatePixelSize();
    // Plain setters (not slots): sizes in the user's unit, opacity in percent.
    void setWidthU(double v);
    void setHeightU(double v);
    void setItemOpacity(int percent);

    // ---- pen and painting helpers --------------------------------------
    // The pen for the item's resolution (and a repaint). Saving it as the
    // kind's default is for the operator's own changes (the pen setters, a
    // copy): building or reading an item changes no setting.
    void updatePen(bool repaint);
    // The pen's width and style for the item's resolution, as updatePen sets
    // them.
    void applyPenWidth();
    int penWidthPixels() const;
    QRectF contentRect() const;
    QPainterPath contentPath(const QRectF &rect, qreal inset, qreal radiusReduction) const;
    QPainterPath localContentPath(qreal inset, qreal radiusReduction) const;
    QFont fontForPainter(QPainter *painter, const QFont &font) const;
    // Paints the outline path with the print-pass pen and brush; with clip the
    // stroke stays inside the outline.
    void paintShape(QPainter *painter, bool clip);
    void notifyPropertiesChanged();
    // Copies the common settings into a clone built with the same rectangle.
    void copyBaseSettings(const GraphicsItem *other);
    // The common settings, then the position, transform, origin and z value
    // of the source: the start of a clone of a shape.
    void takeOverFrom(const GraphicsItem *source);

    // ---- per-type defaults (settings group Item/Default/<typeName>) ------
    QVariant readTypeDefault(const QString &subgroup, const QString &key,
                             const QVariant &defaultValue) const;
    void writeTypeDefault(const QString &subgroup, const QString &key, const QVariant &value) const;
    void applyTypeDefaults();
    void applyPenDefaults();
    void applyFillDefault();
    void savePenDefaults() const;
    QFont readFontDefaults() const;
    void saveFontDefaults(const QFont &font) const;

    // ---- print passes ---------------------------------------------------
    bool isPrintOutput(QPainter *painter) const;
    bool shouldPaint(QPainter *painter) const;
    QColor printColor(QPainter *painter, const QColor &color) const;
    QPen printPen(QPainter *painter, const QPen &pen) const;
    QBrush printBrush(QPainter *painter, const QBrush &brush) const;
    QString sourceTextForPainter(QPainter *painter) const;
    // The record applied to the item lacks the item's column (another
    // program renamed or dropped it since the item was bound to it).
    bool recordLacksColumn() const;
    // While a card is rendered for print: a record applied to the item lacks
    // its column; told to the print rendering as the item's problem.
    bool reportMissingColumn() const;

    // ---- text sources ---------------------------------------------------
    // The item's text: print form (forOutput) or screen form.
    QString sourceText(bool forOutput) const;
    // The prefix and suffix the text takes in that form (the print form
    // leaves out those marked not to print).
    QString takenPrefix(bool forOutput) const;
    QString takenSuffix(bool forOutput) const;
    // The source's own value, without prefix, suffix or capitals.
    QString sourceValue(bool forOutput) const;
    void refreshDatabaseText();
    // The bound column's text in the current record, or the column's name
    // where the record lacks it (or there is none).
    QString columnText() const;
    void copyTextSource(const GraphicsItem *other);
    // Appends the separator of a LogDelimiter value and this item's entry
    // to a print data log line (the print run takes the setting once when
    // it begins).
    void writePrintLog(QTextStream *stream, int delimiter) const;
    // Separator of the print data log for a LogDelimiter value.
    static QString logSeparator(int delimiter);
    // The operator's edit that turns the print-log flag of an item on asks
    // here whether the print data log, when off, is to be switched on.
    // The property setter itself never asks, so undo and redo stay silent.
    static void askToEnablePrintLog();
    static QStringList defaultDateFormats();

    // ---- XML ------------------------------------------------------------
    // The corner and size an element is written with (tenths of a
    // millimetre): those the item stores.
    struct WrittenLengths
    {
        QPointF leftTop;
        double width = 0;
        double height = 0;
    };
    virtual WrittenLengths writtenLengths() const { return {leftTop, widthU, heightU}; }
    bool writeBaseAttributes(QXmlStreamWriter *writer) const;
    bool readBaseAttributes(QXmlStreamReader *reader);
    bool writeTextSourceAttributes(QXmlStreamWriter *writer) const;
    bool readTextSourceAttributes(QXmlStreamReader *reader);

    // ---- property reads -------------------------------------------------
    bool itemLock() const { return islock; }
    bool itemPrint() const { return isprint; }
    int itemOpacity() const { return m_opacity; }
    BlackType blackType() const { return black; }
    ShapeType shapeType() const { return shapetype; }
    double shapeRoundX() const;
    double shapeRoundY() const;
    double penWidthInUnit() const;
    SPenStyle penStyle() const { return penstyle; }
    SPenCapStyle penCapStyle() const { return pencapstyle; }
    QColor penColor() const { return m_pen.color(); }
    QColor brushColor() const { return m_brush.color(); }
    QPointF leftTopInUnit() const;
    double widthInUnit() const;
    double heightInUnit() const;
    double itemAngle() const { return angle; }
    bool horFlip() const { return horflip; }
    bool verFlip() const { return verflip; }
    ImageSource getImageSource() const { return imageSource; }
    QString fileName() const { return filename; }
    bool urlType() const { return isUrl; }
    QString fileFolder() const { return filefolder; }
    TextSource getTextSource() const { return textSource; }
    TextUpdated getTextUpdated() const { return textUpdated; }
    UIDEncoding getSmartCardUIDEncoding() const { return smartCardUIDEncoding; }
    bool getIgnorePrefix() const { return ignorePrefix; }
    bool getIgnoreSuffix() const { return ignoreSuffix; }
    QString getTextPrefix() const { return textPrefix; }
    QString getTextSuffix() const { return textSuffix; }
    QDateTime getDateTime() const { return dateTime; }
    QString getDateFormat() const { return dateFormat; }
    QStringList getDateFormatList() const { return dateFormatList; }
    int getCounterDefault() const { return counterDefault; }
    int getCounterStep() const { return counterStep; }
    int getCounterCurrent() const { return counterCurrent; }
    int getCounterDigits() const { return counterDigits; }
    QString getDbColumn() const { return dbColumn; }
    QStringList getDbColumnList() const { return dbColumnList; }
    QString getTextUID() const { return textUID; }
    bool getOutput2Log() const { return output2Log; }

public slots:
    void setItemLock(bool b);
    void setItemPrint(bool b);
    void setBlackType(GraphicsItem::BlackType type);
    void setShapeType(GraphicsItem::ShapeType type);
    void setShapeRoundX(double v);
    void setShapeRoundY(double v);
    void setPenWidth(double v);
    void setPenStyle(GraphicsItem::SPenStyle style);
    void setPenCapStyle(GraphicsItem::SPenCapStyle style);
    void setPenColor(const QColor &color);
    void setBrushColor(const QColor &color);
    // The operator's changes of place, size, turn and mirror: the property
    // writers (leftTop, widthU, heightU, angle, horflip, verflip), moving
    // (moveByOffset, itemChange), fitting to the card and the handles
    // (ItemOps::resize, ItemOps::moveControlPoint). A locked item refuses
    // every one of them and keeps its stored and drawn geometry. Reading,
    // undo and re-layout place the item with the calls that ignore the lock
    // (placeAtLeftTop, setRotation, resizeByHandle).
    void setLeftTop(const QPointF &value);
    void setLeftTopByValue(QPointF lefttop, bool bUpdatePos);
    void setLeftTopByValue(QPointF lefttop);
    void setAngle(qreal value);
    void setRotation(qreal value); // ignores the lock
    void setHorFlip(bool b);
    void setVerFlip(bool b);
    void setImageSource(GraphicsItem::ImageSource source);
    virtual void setfilename(const QString &name);
    void setUrlType(bool b);
    void setfileFolder(const QString &folder);
    void setTextSource(GraphicsItem::TextSource source);
    void setTextUpdated(GraphicsItem::TextUpdated timing);
    void setSmartCardUIDEncoding(GraphicsItem::UIDEncoding encoding);
    void setIgnorePrefix(bool b);
    void setIgnoreSuffix(bool b);
    void setTextPrefix(const QString &text);
    void setTextSuffix(const QString &text);
    void setDateTime(const QDateTime &value);
    void setDateFormat(const QString &format);
    void setDateFormatList(const QStringList &list);
    void setCounterDefault(int v);
    void setCounterStep(int v);
    void setCounterCurrent(int v);
    void setCounterDigits(int v);
    void setDbColumn(const QString &column);
    void setDbColumnList(const QStringList &columns);
    void setTextUID(const QString &uid);
    void setOutput2Log(bool b);
    void updateSourceText(int updatetiming);
    void setDbRowDataMap(const QVariantMap &datamap);
    void databaseSelectionChanged(const QSqlRecord &aRecord);
    virtual void databaseDisconnected();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void initItem();
    void resetSourceSettings();
    // The magnetic track holding track 1 shows its text in upper case.
    virtual bool upperCaseSourceText() const { return false; }
    // The item's text of its parts (the prefix and suffix as the text takes
    // them): joined as they are; a magnetic track gives what its encoder
    // takes.
    virtual QString composeSourceText(const QString &prefix, const QString &value, const QString &suffix) const
    {
        return prefix + value + suffix;
    }
    // A picture bound to a database column loads its image again when the
    // column's text changes.
    virtual void reloadImage() {}
    // Where a picture comes from changed (its source, its folder, the URL
    // flag): it shows what it now comes from before the setter returns, so
    // that the change is whole when it is made (and an undo step takes it
    // as it is), never finished by a later paint. An undo or redo puts the
    // picture back with the state its step holds (PuttingBack).
    virtual void imageSourceChanged() { update(); }

public:
    // The item's settings. The scene and the document view write some of
    // them directly (the print pass, the preview flag, the stored size);
    // everything else goes through the properties above.
    double m_width = 0;
    double m_height = 0;
    bool m_previewMode = false;
    bool islock = false;
    bool isprint = true;
    BlackType black = YMC;
    RendeRibbon m_renderRibbon = RbYMC;
    double penWidth = 1.0;
    SPenStyle penstyle = SolidLine;
    SPenCapStyle pencapstyle = SquareCap;
    QPointF leftTop;
    double angle = 0;
    bool verflip = false;
    bool horflip = false;
    double widthU = 0;
    double heightU = 0;
    ShapeType shapetype = Shape_NO;
    double shaperoundx = 40;
    double shaperoundy = 40;
    bool m_outlineChanged = false;
    int m_opacity = 100; // percent; the property "opacity"
    ImageSource imageSource = FromDisk;
    QString filename;
    QString filefolder;
    bool isUrl = false;
    bool output2Log = false;
    TextSource textSource = Keyboard;
    TextUpdated textUpdated = doubleclicked;
    UIDEncoding smartCardUIDEncoding = Manchestercode;
    bool ignorePrefix = false;
    bool ignoreSuffix = false;
    QString textPrefix;
    QString textSuffix;
    QString dateFormat;
    QStringList dateFormatList;
    int counterDefault = 0;
    int counterStep = 1;
    int counterCurrent = 1;
    int counterDigits = 1;
    QString m_text;
    QDateTime dateTime;
    QString m_databaseText;
    QString dbColumn;
    QString textUID;
    QStringList dbColumnList;
    QVariantMap m_rowMap;
    QRectF m_initialRect;
    // While the item is on no card side: the resolution its pixels are laid
    // out at, that of the side it left, the item it was copied from or the
    // document it was built for (a new document's when none was named).
    double m_layoutDpi = 0;

protected:
    QPointF m_resizeOrigin;
    bool m_hasResizeOrigin = false;

private:
    // An item newly given the source Database takes the table's first
    // column where the table lacks its own (BoundColumn::takenAnew); true
    // where the column changed. Never in an undo or redo.
    bool takeColumnAnew();

    // The resolution of LaidOutAt in force, 0 when none lives.
    static double s_builtAtDpi;
    // How many PuttingBack live.
    static int s_puttingBack;
};
