#pragma once

// Pictures as an older version stored them in card documents, and the
// comparison of printed cards that pictures are checked by.

#include "items/GraphicsPixmapItem.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QtGlobal>

#include <utility>

namespace OlderPictures {

inline QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A two-colour picture of the size, in blocks of 1024 pixels, that takes
// little memory at any size. The colours lie close, so that where an edge
// falls after an item's stored geometry is rounded prints alike.
inline QImage blocks(const QSize &size)
{
    QImage image(size, QImage::Format_Mono);
    image.setColorCount(2);
    image.setColor(0, qRgb(120, 121, 122));
    image.setColor(1, qRgb(122, 123, 124));
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.bytesPerLine(); ++x)
            line[x] = ((x * 8 / 1024 + y / 1024) % 2) ? 0xff : 0x00;
    }
    return image;
}

// What an older version stored for a picture in a fit mode on a card of
// 1012 x 648: the picture as PNG, whole in the Crop modes and whenever it
// is not larger than the card (by a fifth), else the copy that covers the
// card, scaled fast.
inline QByteArray stored(const QImage &picture, int mode)
{
    QImage kept = picture;
    if (mode != GraphicsPixmapItem::CropWithRatio && mode != GraphicsPixmapItem::CropWithoutRatio) {
        double W = 1012;
        double H = 648;
        if (picture.width() <= picture.height())
            std::swap(W, H);
        if (picture.width() > 1.2 * W || picture.height() > 1.2 * H)
            kept = QPixmap::fromImage(picture)
                       .scaled(int(W), int(H), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation)
                       .toImage();
    }
    return png(kept);
}

// The largest difference of a colour channel between two prints of the same
// size beyond the level or two that an item's stored geometry (rounded to
// its unit) makes in smooth scaling; 0 when they print alike.
inline int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    const QImage p = a.convertToFormat(QImage::Format_ARGB32);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        const auto *t = reinterpret_cast<const QRgb *>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            largest = qMax(largest, qMax(qAbs(qRed(s[x]) - qRed(t[x])),
                                         qMax(qAbs(qGreen(s[x]) - qGreen(t[x])), qAbs(qBlue(s[x]) - qBlue(t[x])))));
        }
    }
    return largest <= 2 ? 0 : largest;
}

} // namespace OlderPictures
