#pragma once

// Picture files of a given size, for the limits on what a document holds.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QString>

namespace PictureFiles {

// The bytes of a picture file of `size` bytes in all that do not pack, as a
// photo's do not: a small PNG, and bytes drawn from seed after it (which a
// reader of the PNG passes over). Packed, their text takes a little more
// than their own number, so that they take as much room in a document file
// as they take on the disk.
inline QByteArray unpacking(qint64 size, quint32 seed)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(int(seed * 40 % 256), 200, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    buffer.close();
    const qint64 rest = size - bytes.size();
    if (rest <= 0)
        return bytes;
    // Drawn as whole words into a block of their own (aligned for them).
    QByteArray drawn(int((rest + 3) / 4 * 4), Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(drawn.data()), drawn.size() / 4);
    bytes += drawn.left(int(rest));
    return bytes;
}

inline bool writeUnpacking(const QString &path, qint64 size, quint32 seed)
{
    QFile file(path);
    const QByteArray bytes = unpacking(size, seed);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace PictureFiles
