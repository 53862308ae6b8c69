#include "items/PictureData.h"

#include "core/AppTranslation.h"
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
    if (const auto *picture = dynamic_cast<const GraphicsPixmapItem *>(item)) {
        const int mode = int(picture->fitMode());
        if (mode == GraphicsPixmapItem::CropWithRatio || mode == GraphicsPixmapItem::CropWithoutRatio)
            return false;
    }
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

bool writeImageData(const GraphicsItem *item, QXmlStreamWriter *writer, const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return true;
    double w = 0;
    double h = 0;
    QImage image;
    if (embeddedImageNeedsScaling(item, pixmap, &w, &h))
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

} // namespace

QPixmap decodeImageData(const QString &base64)
{
    QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QPixmap();
    QImageReader reader(&buffer);
    if (!withinLimits(reader.size()))
        return QPixmap();
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(image);
}

QImage readImageFile(const QString &path)
{
    QFile file;
    if (RegularFile::open(path, &file) != RegularFile::Opened)
        return QImage();
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    if (!withinLimits(reader.size()))
        return QImage();
    return reader.read();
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
