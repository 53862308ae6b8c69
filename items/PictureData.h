#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <functional>

class GraphicsItem;
class QGraphicsItem;
class QGraphicsScene;
class QPainter;
class QRectF;
class QXmlStreamWriter;

// Pictures that items carry inside the document (the picture item's image,
// the QR Code logo) and their print form.
namespace PictureData {

// Largest picture that is decoded, placed or held by a document, per side
// and in total pixels: 64 megapixels counted as 64 x 1024 x 1024 pixels, the
// limits every earlier version placed pictures within. A 64-megapixel
// camera's photo (9248 x 6936, 64.1 million pixels) lies within them, and so
// does every picture an older document holds.
constexpr int MaxEmbeddedSide = 16384;
constexpr qint64 MaxEmbeddedPixels = qint64(64) * 1024 * 1024;
// Largest picture file that is placed: a picture keeps its file's own bytes
// in the document, which a card document can hold several of (a camera's
// JPEG of 48 megapixels takes about 15 MiB).
constexpr qint64 MaxEncodedBytes = qint64(32) * 1024 * 1024;

// The picture as the pass prints it: in the black pass of print output every
// visible pixel becomes opaque white; otherwise unchanged.
QPixmap printPixmap(const GraphicsItem *item, QPainter *painter, const QPixmap &pixmap);

// Draws the source part of the picture (all of it for a null rectangle) into
// target as the pass prints it. A print rendering with an active
// PrintRenderCache draws from the cache's copy already scaled to the raster.
void drawPicture(const GraphicsItem *item, QPainter *painter, const QRectF &target, const QPixmap &pixmap,
                 const QRectF &source, bool smooth);

// Whether a picture embedded for the item is to be scaled down before it is
// stored, and the size (w, h) it is to cover then. A picture item's picture
// is stored whole in every fit mode (the fit is applied when it is drawn);
// only other items' pictures (the QR Code logo) are scaled.
bool embeddedImageNeedsScaling(const GraphicsItem *item, const QPixmap &pixmap, double *w, double *h);

// Writes the `data` child, the picture as Base64 text: the picture's own
// encoded bytes (encoded, as its file held them) when it is stored whole,
// else the picture as PNG (scaled down where it is stored scaled, or when it
// has no bytes of its own). The reader decides the format by the content,
// so either opens. A null picture writes its bytes (held bytes that show no
// picture), or nothing without any.
bool writeImageData(const GraphicsItem *item, QXmlStreamWriter *writer, const QPixmap &pixmap,
                    const QByteArray &encoded = QByteArray());

// The picture as PNG; empty when it cannot be written.
QByteArray pngBytes(const QImage &image);

// Decodes the text of a `data` child. Text that is no Base64 picture, or a
// picture larger than the limits above, gives a null pixmap; *encoded
// (when given) receives the picture's bytes then, else nothing.
QPixmap decodeImageData(const QString &base64, QByteArray *encoded = nullptr);
// The picture that bytes a document holds decode to, within the limits
// above; null when they do not, and *limit (when given) then says why, in
// words for the operator without a final full stop.
QImage decodeHeld(const QByteArray &bytes, QString *limit = nullptr);
// The bytes of a `data` child's text when they hold a picture within the
// limits, judged from its header alone (nothing is decoded); empty otherwise.
QByteArray embeddedBytes(const QString &base64);

// A picture file, held to the same limits as embedded pictures: only a
// regular file is opened (never a FIFO or device, which could block), its
// bytes are read whole only up to MaxEncodedBytes, and its size is taken
// from its header before anything is decoded. The format is decided by the
// content. A null image when any of this fails; *encoded (when given)
// receives the file's bytes, and *limit (when given) the limit that refused
// the file, in words for the operator without a final full stop (empty when
// no limit did: no file, no picture).
QImage readImageFile(const QString &path, QByteArray *encoded = nullptr, QString *limit = nullptr);
// Why a picture of the size is not placed (past the pixel limits), in
// words for the operator without a final full stop; empty when it is
// within them.
QString sizeRefusal(const QSize &size);
// The same for a picture the operator places: a file that a limit refuses
// is told, naming the file and the limit.
QImage placeImageFile(const QString &path, QByteArray *encoded = nullptr);
// The picture as a pixmap of the window holds it: opaque pixels as
// Format_RGB32, a picture with a pixel less than opaque as
// Format_ARGB32_Premultiplied (as QPixmap::fromImage converts on the raster
// windows the program runs on).
QImage asPixmapHolds(const QImage &picture);
// Whether held is the copy scaled to the card that older documents kept of
// picture in the fit modes other than Crop, on a card of `card` pixels (a
// picture on no card: 648 x 1012): the copy they made of a picture larger
// than the card by a fifth (the picture scaled to cover the card, keeping
// its aspect), pixel for pixel the picture as a pixmap holds it scaled to
// that size, as older versions made it. A picture they kept whole (as one
// of the card's size or smaller) has no such copy: a held picture that is
// its enlargement is a picture of its own.
bool isScaledCopy(const QImage &held, const QImage &picture, const QSizeF &card = QSizeF());

// A picture item's picture as a document holds it, and what it is shown as.
struct HeldPicture
{
    QByteArray bytes;  // what the document holds (empty: no picture)
    QString filename;  // the file at the picture's name
    bool crop = false; // its fit mode is one of the Crop modes
    QSizeF card;       // the card it lies on, in pixels (none: on no card)
};
struct ShownPicture
{
    QImage picture;   // shown and printed (null: none can be shown)
    QByteArray bytes; // the picture's own bytes, what the document stores
    // An older document's copy scaled to the card, which the document keeps
    // storing while the picture shows the file it was made of (fit modes
    // other than Crop, which store the picture whole): opening takes
    // nothing into the document.
    QByteArray copy;
    // Why the picture shown is not the file at its name, or why the
    // document's own cannot be shown, in words for the operator without a
    // final full stop; empty when nothing is to be said.
    QString note;
    // The document held no picture and the file gave one: the picture
    // comes into the document as a placed one does (held to its room).
    bool fromFile = false;
};
// Settles what a picture of a document shows: its own picture, unless the
// file at its name is that picture (or the one an older document kept a
// copy of). The bytes the document holds are kept whatever they decode to:
// no limit drops them. Pure work on its arguments, for any thread; once the
// program is asked to end (core/Wait.h) it goes no further than the step
// under way.
ShownPicture settle(const HeldPicture &held);

// The pictures of a document go into its text as their own bytes, as Base64
// text, which the file holds packed (core/PackedText.h): the file may take
// at most the file limit, and its text the text limit unpacked. The room a
// picture's bytes take in the file: what a save writes of their text,
// exactly (worked out once for the same bytes; measureRoom works it out
// aside, with the program waiting through the one wait).
qint64 roomInFile(const QByteArray &bytes);
// The text a picture's bytes take in the document, unpacked.
qint64 textInFile(const QByteArray &bytes);
// The bytes the pictures on a card side store in the document, one entry
// each (without the items of except and those inside them).
QList<QByteArray> storedPictures(const QGraphicsScene *scene, const QList<const QGraphicsItem *> &except = {});
// The rest of a document: its text without its pictures' texts (their
// `data` elements empty), and room kept beside it for elements not in it
// yet. What it takes packed is worked out only where it might decide.
struct Rest
{
    QByteArray text;
    qint64 allowance = 0;
    // What the text and the allowance take in the file, packed.
    qint64 packed() const;
    // The most they can take there (nothing packed).
    qint64 packedBound() const;

private:
    mutable qint64 m_packed = -1;
};
// Works out the room of the pictures whose room is not known and might
// decide (core/PackedText.h: measure); false when the wait was given up.
bool measureRoom(const QList<QByteArray> &pictures, const Rest &rest, const std::function<bool()> &cancelled = {});
// Why a document whose pictures store these bytes, beside the rest of it,
// cannot be saved, in words for the operator without a final full stop
// (empty when it can): its text past the text limit, or its file past the
// file limit. Save and every path that brings a picture into a document
// judge by it, on what the save writes: whatever it lets in the save
// writes within the limits. *pastText (when given) tells that the text
// limit refuses them.
QString roomRefusal(const QList<QByteArray> &pictures, const Rest &rest, bool *pastText = nullptr);
// While one lives, a picture item writes its `data` element empty (what
// the rest of a document takes is measured without the pictures' texts).
class TextsLeftOut
{
public:
    TextsLeftOut();
    ~TextsLeftOut();
    TextsLeftOut(const TextsLeftOut &) = delete;
    TextsLeftOut &operator=(const TextsLeftOut &) = delete;
    static bool active();

private:
    bool m_before;
};
// Whether the regular file at path holds exactly these bytes (read no
// further than one byte past them).
bool fileHolds(const QString &path, const QByteArray &bytes);
// Whether the file is such a picture, from its header alone.
bool isPictureFile(const QString &path);

} // namespace PictureData
