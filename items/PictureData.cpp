#include "items/PictureData.h"

#include "core/AppTranslation.h"
#include "core/DocumentLimits.h"
#include "core/RegularFile.h"
#include "core/UiPrompt.h"
#include "core/Wait.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/PrintRenderCache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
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
    if (pixmap.isNull()) {
        // Bytes a document holds that show no picture are stored again as
        // they were read.
        if (!encoded.isEmpty())
            writer->writeTextElement(QStringLiteral("data"), QString::fromLatin1(encoded.toBase64()));
        return true;
    }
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

    const QByteArray bytes = pngBytes(image);
    if (bytes.isEmpty()) {
        UiPrompt::information(nullptr, AppTranslation::translate(QStringLiteral("Save image")),
                              AppTranslation::translate(QStringLiteral("Save image Failed")), QMessageBox::Ok);
        return false;
    }
    writer->writeTextElement(QStringLiteral("data"), QString::fromLatin1(bytes.toBase64()));
    return true;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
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
        .arg(MaxEmbeddedPixels / (1024 * 1024));
}

QString byteLimit(qint64 size)
{
    return tr_("The picture file takes %1 MiB; a picture file may take at most %2 MiB")
        .arg(QString::number(double(size) / (1024 * 1024), 'f', 1))
        .arg(MaxEncodedBytes / (1024 * 1024));
}

} // namespace

QString sizeRefusal(const QSize &size)
{
    return withinLimits(size) ? QString() : pixelLimit(size);
}

namespace {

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

QImage decodeHeld(const QByteArray &bytes, QString *limit)
{
    if (limit)
        limit->clear();
    return decodeBytes(bytes, limit);
}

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

namespace {

// The packed size of Base64 text (what packing adds around it left out).
qint64 packedText(const QByteArray &text)
{
    // A packed block: its length (4 bytes), zlib's header (2) and checksum (4).
    constexpr int kFrame = 10;
    // As a document file packs its text.
    return qMax<qint64>(0, qCompress(text, 9).size() - kFrame);
}

} // namespace

qint64 textInFile(const QByteArray &bytes)
{
    return (qint64(bytes.size()) + 2) / 3 * 4;
}

qint64 roomInFile(const QByteArray &bytes)
{
    const qint64 own = bytes.size();
    if (own == 0)
        return 0;
    // Worked out once for the same bytes (pictures are judged again at each
    // placing and save).
    static QMutex guard;
    static QHash<QPair<uint, qint64>, qint64> known;
    const QPair<uint, qint64> key(qHash(bytes), own);
    {
        const QMutexLocker locked(&guard);
        const auto found = known.constFind(key);
        if (found != known.constEnd())
            return found.value();
    }
    // Samples of the text, one from the middle of each of kSlices equal
    // stretches, each the text of kSliceBytes bytes (whole groups of three,
    // so that each is that stretch of the picture's text). A small
    // picture's text is packed whole.
    constexpr int kSlices = 16;
    constexpr qint64 kSliceBytes = 48 * 1024;
    qint64 packed = 0;
    qint64 sampled = 0;
    if (own <= kSlices * kSliceBytes) {
        packed = packedText(bytes.toBase64());
        sampled = own;
    } else {
        for (int i = 0; i < kSlices; ++i) {
            qint64 from = (2 * i + 1) * own / (2 * kSlices) - kSliceBytes / 2;
            from -= from % 3;
            const QByteArray slice = bytes.mid(int(from), int(kSliceBytes));
            packed += packedText(slice.toBase64());
            sampled += slice.size();
        }
    }
    // Taken at the low side of what the samples say: the room is never put
    // higher than the text takes. Bytes that pack (an uncompressed scan)
    // take less room than their own number, bytes that do not (a photo's)
    // a little more.
    const double perByte = double(packed) / double(sampled) * 0.999;
    const qint64 room = qMax<qint64>(1, qint64(perByte * double(own)));
    const QMutexLocker locked(&guard);
    if (known.size() >= 256)
        known.clear();
    known.insert(key, room);
    return room;
}

QList<QByteArray> storedPictures(const QGraphicsScene *scene, const QList<const QGraphicsItem *> &except)
{
    QList<QByteArray> stored;
    if (!scene)
        return stored;
    const QList<QGraphicsItem *> items = scene->items();
    for (const QGraphicsItem *item : items) {
        if (except.contains(item))
            continue;
        if (const auto *picture = dynamic_cast<const GraphicsPixmapItem *>(item)) {
            const QByteArray bytes = picture->storedBytes();
            if (!bytes.isEmpty())
                stored.append(bytes);
        }
    }
    return stored;
}

QString roomRefusal(const QList<QByteArray> &pictures, bool *pastText)
{
    if (pastText)
        *pastText = false;
    // The text the pictures take in the document, which a file unpacks to.
    qint64 text = 0;
    for (const QByteArray &bytes : pictures)
        text += textInFile(bytes);
    if (text > DocumentLimits::MaxTextSize) {
        if (pastText)
            *pastText = true;
        return tr_("The document's pictures would take %1 MiB of its text; a card document unpacks to at most %2 "
                   "MiB")
            .arg(QString::number(double(text) / (1024 * 1024), 'f', 1))
            .arg(DocumentLimits::MaxTextSize / (1024 * 1024));
    }
    // Packed, Base64 text takes at most its own number of bytes and a
    // little: below that, the pictures fit whatever they are, and nothing
    // is packed to judge them.
    if (text + text / 100 <= DocumentLimits::MaxFileSize)
        return QString();
    qint64 total = 0;
    for (const QByteArray &bytes : pictures)
        total += roomInFile(bytes);
    if (total <= DocumentLimits::MaxFileSize)
        return QString();
    return tr_("The document's pictures would take %1 MiB; a card document file takes at most %2 MiB")
        .arg(QString::number(double(total) / (1024 * 1024), 'f', 1))
        .arg(DocumentLimits::MaxFileSize / (1024 * 1024));
}

QImage asPixmapHolds(const QImage &picture)
{
    // A picture that shows no pixel less than opaque is held opaque, every
    // other with its alpha premultiplied.
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_RGB32);
    if (picture.format() == QImage::Format_ARGB32_Premultiplied)
        return picture;
    QImage alpha = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alpha.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(alpha.constScanLine(y));
        for (int x = 0; x < alpha.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return alpha;
        }
    }
    // Opaque pixels are the same premultiplied or not.
    alpha.reinterpretAsFormat(QImage::Format_RGB32);
    return alpha;
}

bool isScaledCopy(const QImage &held, const QImage &picture)
{
    // The copy covered the card keeping the picture's aspect (a picture
    // narrower than the card, as a long strip, grew to cover it): its size
    // is the picture's size scaled to cover the copy's own.
    if (held.isNull() || picture.isNull() || held.size() == picture.size()
        || picture.size().scaled(held.size(), Qt::KeepAspectRatioByExpanding) != held.size())
        return false;
    // Older documents scaled the picture as the window holds it (opaque, or
    // with its alpha premultiplied) with the fast transformation, to a size
    // that covers the card, and stored that as PNG; scaling to the copy's
    // own size repeats that for every pixel format a picture file gives
    // (palette, grey, 1-bit, transparent), whose own fast scaling picks
    // other pixels.
    const QImage scaled = asPixmapHolds(picture)
                              .scaled(held.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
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

namespace {

// Whether two pictures are the same pixel for pixel (a document that kept a
// picture as PNG holds the same picture as its JPEG file).
bool samePicture(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return false;
    // Compared in bands, so that a large picture takes no second copy.
    constexpr int kBand = 256;
    for (int y = 0; y < a.height(); y += kBand) {
        const QRect band(0, y, a.width(), qMin(kBand, a.height() - y));
        if (a.copy(band).convertToFormat(QImage::Format_ARGB32) != b.copy(band).convertToFormat(QImage::Format_ARGB32))
            return false;
    }
    return true;
}

} // namespace

ShownPicture settle(const HeldPicture &held)
{
    ShownPicture shown;
    if (held.bytes.isEmpty()) {
        // The document holds no picture: the file's, when it gives one.
        shown.picture = readImageFile(held.filename, &shown.bytes);
        return shown;
    }
    // What the document holds stays, whatever it decodes to.
    shown.bytes = held.bytes;
    // Work for a program that is asked to end goes no further than the step
    // under way (what it would show is dropped).
    if (Wait::ending())
        return shown;
    QString heldLimit;
    const QImage own = decodeHeld(held.bytes, &heldLimit);
    shown.picture = own;
    const QString name = QDir::toNativeSeparators(held.filename);
    // A file that is gone (always so for a camera's photo once its folder
    // is emptied) leaves the document's picture; a file that still holds
    // the document's very bytes needs no decoding. A picture the document
    // holds that cannot be shown leaves nothing to compare the file with.
    if (Wait::ending() || held.filename.isEmpty() || !QFileInfo::exists(held.filename)
        || fileHolds(held.filename, held.bytes) || own.isNull()) {
        if (own.isNull())
            shown.note = tr_("The document's own picture cannot be shown (%1); the document keeps it and saves it "
                             "again")
                             .arg(heldLimit.isEmpty() ? tr_("it holds no picture") : heldLimit);
        return shown;
    }
    QByteArray fileBytes;
    QString limit;
    QImage file = readImageFile(held.filename, &fileBytes, &limit);
    if (Wait::ending())
        return shown;
    // An older document kept a copy scaled to the card in the fit modes
    // other than Crop, and showed the file: the file is shown and printed,
    // and the document goes on storing its copy. A file too large to be
    // placed now is still shown so (only its pixels count then: its bytes
    // are not kept).
    if (!held.crop) {
        QString shownLimit;
        // As the window holds it: compared so, and shown so.
        const QImage whole = asPixmapHolds(file.isNull() && !limit.isEmpty()
                                               ? readImageFile(held.filename, nullptr, &shownLimit)
                                               : file);
        if (isScaledCopy(own, whole)) {
            shown.picture = whole;
            shown.bytes = file.isNull() ? QByteArray() : fileBytes;
            shown.copy = held.bytes;
            return shown;
        }
    }
    if (file.isNull()) {
        shown.note = tr_("The picture file %1 cannot be read (%2); the document's own picture is shown")
                         .arg(name, limit.isEmpty() ? tr_("it holds no picture") : limit);
        return shown;
    }
    // The same picture in other bytes (an older document stored it as PNG,
    // of the picture as the window held it: with its alpha premultiplied).
    if (samePicture(own, file) || (file.hasAlphaChannel() && samePicture(own, asPixmapHolds(file))))
        return shown;
    shown.note = tr_("The picture file %1 is not the picture the document holds; the document's own picture is shown")
                     .arg(name);
    return shown;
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
