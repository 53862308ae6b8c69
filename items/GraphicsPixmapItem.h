#pragma once

#include "items/GraphicsItem.h"
#include "items/PictureData.h"

#include <QMap>
#include <QPointer>
#include <QPixmap>

class QImage;

// A picture on a card side: from a file, a camera photo or a file named by the
// current database record. A background colour can be made transparent, and
// the picture is fitted into the frame by one of five fit modes through a crop
// rectangle in picture pixels. Pictures bound to a database column keep their
// settings per column value.
class GraphicsPixmapItem : public GraphicsItem
{
    Q_OBJECT
    Q_PROPERTY(FitMode fitMode READ fitMode WRITE setFitMode)
    Q_PROPERTY(bool removeBg READ getRemoveBg WRITE setRemoveBg)
    Q_PROPERTY(QColor bgColor READ getBgColor WRITE setBgColor)
    Q_PROPERTY(int bgColorRange READ getBgColorRange WRITE setBgColorRange)
    // Not shown in the panel: what an undo step keeps and gives back (the
    // framing after the picture, which sets a framing of its own).
    Q_PROPERTY(GraphicsPixmapItem::Held held READ held WRITE putBackHeld DESIGNABLE false)
    Q_PROPERTY(GraphicsPixmapItem::Framing framing READ framing WRITE putBackFraming DESIGNABLE false)

public:
    // Read from documents as numbers: int-typed, so any number is a value.
    enum FitMode : int { FitFrame = 0, CutToFit = 1, ShrinkToFit = 2, CropWithRatio = 3, CropWithoutRatio = 4 };
    Q_ENUM(FitMode)

    // The picture the item holds, as an undo step keeps it (shared with the
    // item, never copied): shown, its own bytes, an older document's copy
    // and the note; and the item's own bytes and copy that wait aside while
    // it shows a record's picture. Equal when all of it is the same.
    struct Held
    {
        QPixmap picture;
        QByteArray bytes;
        QByteArray copy;
        QString note;
        QByteArray asideBytes;
        QByteArray asideCopy;
        bool operator==(const Held &other) const;
    };

    // How the picture is fitted and cropped, as an undo step keeps it: the
    // crop in picture pixels, the fit mode and background settings the
    // document stores (the item's own field and the settings per database
    // value). A picture's fit, a change of its source or of its frame
    // derives a new crop; a step gives back the one it found and the one it
    // left. Equal when all of it is the same.
    struct Framing
    {
        QRectF crop;
        int fitMode = 0;
        bool removeBg = false;
        QColor bgColor;
        int bgColorRange = 0;
        QMap<QString, int> fitModeDbs;
        QMap<QString, QColor> colorBgDbs;
        QMap<QString, bool> removeBgDbs;
        QMap<QString, int> bgColorRangeDbs;
        QMap<QString, QRectF> drawImageRangeDbs;
        bool operator==(const Framing &other) const;
    };

    explicit GraphicsPixmapItem(const QRect &rect, QGraphicsItem *parent = nullptr);
    GraphicsPixmapItem(const QRect &rect, const QPixmap &pixmap, QGraphicsItem *parent = nullptr);
    GraphicsPixmapItem(const QRect &rect, const QString &path, QGraphicsItem *parent = nullptr);
    ~GraphicsPixmapItem() override;

    QString typeName() const override { return QStringLiteral("Image"); }
    int itemKind() const override { return 3; }
    QGraphicsItem *clone() override;
    bool readXml(QXmlStreamReader *reader) override;
    bool writeXml(QXmlStreamWriter *writer) override;
    void updateHandles() override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // ---- loading ----------------------------------------------------------
    void setPixmap(const QPixmap &pixmap);
    // Reads the picture file the operator placed (within the picture
    // limits; one a limit refuses is told) and shows it. False when the
    // file gave no picture.
    bool loadImageFile(const QString &path);
    // Shows a picture already read from the file at path, with the file's
    // own bytes (what the document keeps; none: the picture as PNG).
    void setImageFile(const QString &path, const QImage &image, const QByteArray &encoded = QByteArray());
    // Writes a camera photo as "acquired_image_<time stamp>.jpg" into the
    // private temporary folder; returns its path, empty when it failed (the
    // editor holds a photo to the limits first: DrawScene::placePhoto).
    static QString writePhotoFile(const QImage &photo);
    void reloadImage() override;
    QString imagePath() const;
    // Why the record's picture (the bound column's value) is not shown:
    // a name the File Folder does not hold (a full path, or one that leads
    // out of the folder), or a file that cannot be read.
    QString recordPictureProblem() const;
    // Why the picture shown is the document's own and not the file at its
    // name (which cannot be read, or holds another picture), in words for
    // the operator without a final full stop; empty when nothing was said.
    QString pictureNote() const { return m_pictureNote; }
    static QPixmap loadPixmapFromUrl(QObject *parent, const QString &url);

    // ---- queries and crop -------------------------------------------------
    QPixmap sourcePixmap() const { return m_sourcePixmap; }
    // The encoded bytes of the picture as its file held them, empty when the
    // picture has none of its own.
    QByteArray sourceBytes() const { return m_sourceBytes; }
    // What the document stores of the picture: its own bytes, or the copy
    // scaled to the card an older document holds of the file the picture
    // shows (while the fit mode is not a Crop mode); empty: the picture is
    // stored as PNG, or there is none.
    QByteArray storedBytes() const { return storedBytesIn(m_fitMode); }
    // What it would store in the fit mode.
    QByteArray storedBytesIn(int mode) const { return storedBytesWith(mode, imageSource); }
    // What it would store in the fit mode with the source (none for a
    // record's picture; its own picture, the one aside included, for a
    // file or the camera).
    QByteArray storedBytesWith(int mode, ImageSource source) const;
    // What it would store once its source is the one given, as the switch
    // then shows it: its own picture where it holds one (the one aside
    // included), else the file at its name, read now (a record's picture:
    // nothing).
    QByteArray storedBytesAfterSource(ImageSource source) const;
    QPixmap workingPixmap() const { return m_workingPixmap; }
    FitMode fitMode() const;
    int fitModeField() const { return m_fitMode; }
    bool getRemoveBg() const { return removeBg; }
    QColor getBgColor() const { return bgColor; }
    int getBgColorRange() const { return bgColorRange; }
    QRectF drawImageRange() const { return m_drawImageRange; }
    QRectF prevDrawImageRange() const { return m_prevDrawImageRange; }
    void setDrawImageRange(const QRectF &r);
    void initDrawImageRange();
    QRectF cutToFitRect() const;
    QRectF cropWithRatioRect() const;
    QRectF targetRect() const;
    int smoothScaling() const { return m_smoothScaling; }
    void setSmoothScaling(int value);

    // ---- property writers ------------------------------------------------
    void setFitMode(FitMode mode);
    void setRemoveBg(bool b);
    void setBgColor(const QColor &color);
    void setBgColorRange(int range);

    // ---- reading a document -------------------------------------------------
    // While one lives, a picture read from a document keeps what the
    // document holds and settles what it shows only when finishReading is
    // called with the settled picture (worked out aside meanwhile); without
    // one it settles as it is read. The pictures read meanwhile, in order
    // (one deleted since is null).
    class SettlingLater
    {
    public:
        SettlingLater();
        ~SettlingLater();
        SettlingLater(const SettlingLater &) = delete;
        SettlingLater &operator=(const SettlingLater &) = delete;
        const QList<QPointer<GraphicsPixmapItem>> &pending() const { return m_pending; }

    private:
        friend class GraphicsPixmapItem;
        SettlingLater *m_outer;
        QList<QPointer<GraphicsPixmapItem>> m_pending;
    };
    // What the item holds. A record's picture is shown, never held: a
    // database-bound item holds no picture of its own in it (only its own
    // bytes that wait aside), and shows the current record's when it is
    // given one back.
    Held held() const;
    // Gives the item the picture a step kept, as it was.
    void putBackHeld(const Held &held);
    Framing framing() const;
    // Gives the item the framing a step kept, as it was (nothing is derived
    // again).
    void putBackFraming(const Framing &framing);

    // Whether the picture waits for finishReading, and what it holds.
    bool settlingPending() const { return m_settlePending; }
    PictureData::HeldPicture heldPicture() const;
    void finishReading(const PictureData::ShownPicture &shown);

    // ---- settings per database value ---------------------------------------
    void resetImageDbMap();
    void applyImageDbMap();
    bool writeImageSourceAttributes(QXmlStreamWriter *writer) const;
    bool readImageSourceAttributes(QXmlStreamReader *reader);
    bool writeImageDbMap(QXmlStreamWriter *writer) const;
    bool readImageDbMap(QXmlStreamReader *reader);

    // The maps, keyed by the bound column's value ("Default" for values
    // without settings of their own).
    QMap<QString, int> m_fitModeDbs;
    QMap<QString, QColor> m_colorBgDbs;
    QMap<QString, bool> m_removeBgDbs;
    QMap<QString, int> m_bgColorRangeDbs;
    QMap<QString, QRectF> m_drawImageRangeDbs;
    QMap<QString, QRectF> m_prevDrawImageRangeDbs;

public slots:
    void setfilename(const QString &name) override;
    void databaseDisconnected() override;

protected:
    void imageSourceChanged() override;

private:
    void applyDefaults();
    void setPicture(const QPixmap &pixmap, const QByteArray &encoded);
    // Shows the current record's picture (a database-bound item), keeping
    // what the item holds.
    void showRecordPicture();
    void removeBackground();
    void updateWorkingPixmap();
    bool isDatabaseBound() const { return imageSource == FromDatabase; }
    QString writerKey() const;
    QString storeKey() const;
    QString loadKey() const;

    // What settle found for the picture: shown, its own bytes, the copy.
    void applyShown(const PictureData::ShownPicture &shown);

    QPixmap m_sourcePixmap;
    QByteArray m_sourceBytes;
    QByteArray m_copyBytes;
    QString m_pictureNote;
    // The item's own picture (its bytes and an older document's copy) while
    // a record's picture is shown: it is shown again when the item's source
    // is a file or the camera once more.
    QByteArray m_asideBytes;
    QByteArray m_asideCopy;
    // The crop read from the document, applied once the picture is settled.
    QRectF m_readCrop;
    bool m_settlePending = false;
    static SettlingLater *s_settlingLater;
    int m_fitMode = ShrinkToFit;
    bool removeBg = false;
    QPixmap m_bgRemovedPixmap;
    QColor bgColor = QColor(255, 255, 255, 255);
    int bgColorRange = 3;
    bool m_bgDirty = false;
    QPixmap m_workingPixmap;
    QRectF m_drawImageRange;
    QRectF m_prevDrawImageRange;
    int m_smoothScaling = 1;
    // The picture as PNG, for a picture without bytes of its own that the
    // document is to store whole: made once for the picture it shows
    // (m_pngOf, its cache key), so that the room a save judges is what the
    // save then writes.
    mutable QByteArray m_png;
    mutable qint64 m_pngOf = 0;
};

Q_DECLARE_METATYPE(GraphicsPixmapItem::Held)
Q_DECLARE_METATYPE(GraphicsPixmapItem::Framing)
