#pragma once

// Pictures as an older version stored them in card documents, and the
// comparison of printed cards that pictures are checked by.

#include "items/GraphicsPixmapItem.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QVector>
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

// What an older version's save stored for a picture item in a fit mode on a
// card of `card` pixels, the picture read from a file (its bytes, and the
// picture they hold): the picture as the window held it (a pixmap),
// scaled with the fast transformation to cover the card where the fit mode
// is not a Crop mode and the picture is larger than the card (by a fifth),
// stored as PNG; else whole: the file's own bytes (ownBytes: the versions
// that kept them), or the picture as PNG (the versions before).
inline QByteArray storedByOlder(const QImage &picture, const QByteArray &fileBytes, int mode, bool ownBytes,
                                const QSizeF &card = QSizeF(1012, 648))
{
    const QPixmap pixmap = QPixmap::fromImage(picture);
    double W = card.width();
    double H = card.height();
    if (pixmap.width() > pixmap.height()) {
        if (H > W)
            std::swap(W, H);
    } else if (W > H) {
        std::swap(W, H);
    }
    const bool crop = mode == GraphicsPixmapItem::CropWithRatio || mode == GraphicsPixmapItem::CropWithoutRatio;
    const bool scaled = !crop && (pixmap.width() > 1.2 * W || pixmap.height() > 1.2 * H);
    if (!scaled && ownBytes && !fileBytes.isEmpty())
        return fileBytes;
    if (scaled)
        return png(pixmap.scaled(int(W), int(H), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation).toImage());
    return png(pixmap.toImage());
}

// A GIF of a picture of at most 256 colours (Format_Indexed8), the colour
// of index `transparent` see-through when there is one: its LZW codes all
// 9 bits wide, the code table cleared before it would grow past them.
inline QByteArray gif(const QImage &indexed, int transparent = -1)
{
    QByteArray out("GIF89a");
    auto word = [&out](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    word(indexed.width());
    word(indexed.height());
    out.append(char(0xf7)); // a table of 256 colours
    out.append(char(0));
    out.append(char(0));
    const QVector<QRgb> colours = indexed.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < colours.size() ? colours.at(i) : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    if (transparent >= 0) {
        out.append("\x21\xf9\x04\x01", 4);
        word(0);
        out.append(char(transparent));
        out.append(char(0));
    }
    out.append(char(0x2c));
    word(0);
    word(0);
    word(indexed.width());
    word(indexed.height());
    out.append(char(0));
    out.append(char(8)); // the least code size
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            codes.append(char(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    put(256);
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar *line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear == 250) {
                put(256);
                sinceClear = 0;
            }
            put(line[x]);
            ++sinceClear;
        }
    }
    put(257);
    if (count > 0)
        codes.append(char(bits & 0xff));
    for (int at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
    out.append(char(0x3b));
    return out;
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
