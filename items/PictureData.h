#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

class GraphicsItem;
class QPainter;
class QRectF;
class QXmlStreamWriter;

// Pictures that items carry inside the document (the picture item's image,
// the QR Code logo) and their print form.
namespace PictureData {

// Largest embedded picture that is decoded, per side and in total pixels.
constexpr int MaxEmbeddedSide = 16384;
constexpr qint64 MaxEmbeddedPixels = qint64(64) * 1024 * 1024;

// The picture as the pass prints it: in the black pass of print output every
// visible pixel becomes opaque white; otherwise unchanged.
QPixmap printPixmap(const GraphicsItem *item, QPainter *painter, const QPixmap &pixmap);

// Draws the source part of the picture (all of it for a null rectangle) into
// target as the pass prints it. A print rendering with an active
// PrintRenderCache draws from the cache's copy already scaled to the raster.
void drawPicture(const GraphicsItem *item, QPainter *painter, const QRectF &target, const QPixmap &pixmap,
                 const QRectF &source, bool smooth);

// Whether a picture embedded for the item is to be scaled down before it is
// stored, and the size (w, h) it is to cover then.
bool embeddedImageNeedsScaling(const GraphicsItem *item, const QPixmap &pixmap, double *w, double *h);

// Writes the `data` child: the picture as Base64 PNG. A null picture writes nothing.
bool writeImageData(const GraphicsItem *item, QXmlStreamWriter *writer, const QPixmap &pixmap);

// Decodes the text of a `data` child. Text that is no Base64 picture, or a
// picture larger than the limits above, gives a null pixmap.
QPixmap decodeImageData(const QString &base64);

// A picture file, held to the same limits as embedded pictures: only a
// regular file is opened (never a FIFO or device, which could block), and
// its size is taken from its header before anything is decoded. The format
// is decided by the content. A null image when any of this fails.
QImage readImageFile(const QString &path);
// Whether the file is such a picture, from its header alone.
bool isPictureFile(const QString &path);

} // namespace PictureData
