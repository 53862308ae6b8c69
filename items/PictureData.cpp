#include "items/PictureData.h"

#include "core/AppTranslation.h"
#include "core/DocumentLimits.h"
#include "core/RegularFile.h"
#include "core/UiPrompt.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/PrintRenderCache.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QXmlStreamWriter>

#include <utility>

namespace PictureData {

QPixmap printPixmap(const GraphicsItem *item, QPainter *painter, const QPixmap &pixmap)
{
    if (pixmap.isNull() || !item->isPrintOutput(painter) || item->m_renderRibbon != GraphicsItem::RbK)
        return pixmap;
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb white = qRgba(255, 255, 255, 255);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                line[x] = white;
        }
    }
    return QPixmap::fromImage(image);
}

void drawPicture(const GraphicsItem *item, QPainter *painter, const QRectF &target, const QPixmap &pixmap,
                 const QRectF &source, bool smooth)
{
    if (PrintRenderCache *cache = PrintRenderCache::active()) {
        if (item->isPrintOutput(painter)
            && cache->drawPicture(painter, target, pixmap, source, smooth,
                                  item->m_renderRibbon == GraphicsItem::RbK))
            return;
    }
    painter->drawPixmap(target, printPixmap(item, painter, pixmap), source);
}

bool embeddedImageNeedsScaling(const GraphicsItem *item, const QPixmap &pixmap, double *w, double *h)
{
    if (dynamic_cast<const GraphicsPixmapItem *>(item))
        return false;
    double W = 648;
    double H = 1012;
    if (item->scene()) {
        W = item->scene()->sceneRect().width();
        H = item->scene()->sceneRect().height();
    }
    if (pixmap.width() > pixmap.height()) {
        if (H > W)
            std::swap(W, H);
    } else if (W > H) {
        std::swap(W, H);
    }
    *w = W;
    *h = H;
    return pixmap.width() > 1.2 * W || pixmap.height() > 1.2 * H;
}

bool writeImageData(const GraphicsItem *item, QXmlStreamWriter *writer, const QPixmap &pixmap,
                    const QByteArray &encoded)
{
    if (pixmap.isNull())
        return true;
    double w = 0;
    double h = 0;
    const bool scaled = embeddedImageNeedsScaling(item, pixmap, &w, &h);
    // Stored whole, a picture keeps its own bytes: a camera's JPEG stays
    // the size it is, and nothing is encoded again on each save.
    if (!scaled && !encoded.isEmpty()) {
        writer->writeTextElement(QStringLiteral("data"), QString::fromLatin1(encoded.toBase64()));
        return true;
    }
    QImage image;
    if (scaled)
        image = pixmap.scaled(int(w), int(h), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation).toImage();
    else
        image = pixmap.toImage();
    if (image.isNull())
        return true;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        UiPrompt::information(nullptr, AppTranslation::translate(QStringLiteral("Save image")),
                              AppTranslation::translate(QStringLiteral("Save image Failed")), QMessageBox::Ok);
        return false;
    }
    image.save(&buffer, "PNG");
    writer->writeTextElement(QStringLiteral("data"), QString::fromLatin1(bytes.toBase64()));
    return true;
}

namespace {

bool withinLimits(const QSize &size)
{
    return size.isValid() && size.width() > 0 && size.height() > 0 && size.width() <= MaxEmbeddedSide
        && size.height() <= MaxEmbeddedSide && qint64(size.width()) * size.height() <= MaxEmbeddedPixels;
}

QString pixelLimit(const QSize &size)
{
    return tr_("The picture is %1 x %2 pixels; a picture may be at most %3 pixels wide and high, and %4 "
               "megapixels in all")
        .arg(size.width())
        .arg(size.height())
        .arg(MaxEmbeddedSide)
        .arg(MaxEmbeddedPixels / (1000 * 1000));
}

QString byteLimit(qint64 size)
{
    return tr_("The picture file takes %1 MiB; a picture file may take at most %2 MiB")
        .arg(QString::number(double(size) / (1024 * 1024), 'f', 1))
        .arg(MaxEncodedBytes / (1024 * 1024));
}

// The size a picture reader gives from the header, and whether it is
// within the limits; *limit names the limit that refuses a picture.
bool headerWithinLimits(QImageReader *reader, QString *limit)
{
    const QSize size = reader->size();
    if (withinLimits(size))
        return true;
    if (limit && size.isValid() && size.width() > 0 && size.height() > 0)
        *limit = pixelLimit(size);
    return false;
}

// The picture the bytes hold, within the limits.
QImage decodeBytes(QByteArray bytes, QString *limit = nullptr)
{
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!headerWithinLimits(&reader, limit))
        return QImage();
    return reader.read();
}

} // namespace

QPixmap decodeImageData(const QString &base64, QByteArray *encoded)
{
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    const QImage image = decodeBytes(bytes);
    if (image.isNull())
        return QPixmap();
    if (encoded)
        *encoded = bytes;
    return QPixmap::fromImage(image);
}

QByteArray embeddedBytes(const QString &base64)
{
    QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QByteArray();
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || !withinLimits(reader.size()))
        return QByteArray();
    return bytes;
}

QImage readImageFile(const QString &path, QByteArray *encoded, QString *limit)
{
    if (encoded)
        encoded->clear();
    if (limit)
        limit->clear();
    QFile file;
    if (RegularFile::open(path, &file) != RegularFile::Opened)
        return QImage();
    if (!encoded) {
        // Shown only, never kept: read as it streams.
        QImageReader reader(&file);
        reader.setDecideFormatFromContent(true);
        if (!headerWithinLimits(&reader, limit))
            return QImage();
        return reader.read();
    }
    // Kept whole, as the document will hold it.
    if (file.size() > MaxEncodedBytes) {
        if (limit)
            *limit = byteLimit(file.size());
        return QImage();
    }
    const QByteArray bytes = file.read(MaxEncodedBytes + 1);
    if (bytes.size() > MaxEncodedBytes) {
        if (limit)
            *limit = byteLimit(bytes.size());
        return QImage();
    }
    const QImage image = decodeBytes(bytes, limit);
    if (!image.isNull())
        *encoded = bytes;
    return image;
}

QImage placeImageFile(const QString &path, QByteArray *encoded)
{
    QString limit;
    const QImage image = readImageFile(path, encoded, &limit);
    if (!limit.isEmpty()) {
        UiPrompt::warning(nullptr, tr_("Open Image file"),
                          QStringLiteral("%1 %2:\n%3.").arg(tr_("The picture is not placed"), path, limit));
    }
    return image;
}

qint64 ownBytes(const QGraphicsScene *scene, const QGraphicsItem *except)
{
    qint64 total = 0;
    if (!scene)
        return total;
    const QList<QGraphicsItem *> items = scene->items();
    for (const QGraphicsItem *item : items) {
        if (item == except)
            continue;
        if (const auto *picture = dynamic_cast<const GraphicsPixmapItem *>(item))
            total += picture->sourceBytes().size();
    }
    return total;
}

QString roomRefusal(qint64 total)
{
    if (total <= DocumentLimits::MaxFileSize)
        return QString();
    return tr_("The document's pictures would take %1 MiB; a card document file takes at most %2 MiB")
        .arg(QString::number(double(total) / (1024 * 1024), 'f', 1))
        .arg(DocumentLimits::MaxFileSize / (1024 * 1024));
}

bool isScaledCopy(const QImage &held, const QImage &picture)
{
    // The copy covered the card keeping the picture's aspect: its size is
    // the picture's size scaled to cover the copy's own.
    if (held.isNull() || picture.isNull() || held.width() > picture.width() || held.height() > picture.height()
        || held.size() == picture.size()
        || picture.size().scaled(held.size(), Qt::KeepAspectRatioByExpanding) != held.size())
        return false;
    // Older documents scaled with the fast transformation to a size that
    // covers the card; scaling to the copy's own size repeats that.
    const QImage scaled = picture.scaled(held.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    return scaled == held.convertToFormat(QImage::Format_ARGB32);
}

bool fileHolds(const QString &path, const QByteArray &bytes)
{
    QFile file;
    if (bytes.isEmpty() || RegularFile::open(path, &file) != RegularFile::Opened || file.size() != bytes.size())
        return false;
    return file.read(bytes.size() + 1) == bytes;
}

bool isPictureFile(const QString &path)
{
    QFile file;
    if (RegularFile::open(path, &file) != RegularFile::Opened)
        return false;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && withinLimits(reader.size());
}

} // namespace PictureData
