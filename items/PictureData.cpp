#include "items/PictureData.h"

#include "core/AppTranslation.h"
#include "core/DocumentLimits.h"
#include "core/PackedText.h"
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

qint64 textInFile(const QByteArray &bytes)
{
    return (qint64(bytes.size()) + 2) / 3 * 4;
}

qint64 roomInFile(const QByteArray &bytes)
{
    return PackedText::dataRoom(bytes);
}

namespace {

// What the document file takes around its packed text: the container's
// version, flags, salt and digest.
constexpr qint64 kContainer = 2 + 1 + 20;

// The most text of this length can take packed by pieces: every piece at
// the most deflate makes of it, and its flush.
qint64 textPackedBound(qint64 text)
{
    const qint64 pieces = (text + PackedText::PieceChars - 1) / PackedText::PieceChars;
    return text + text / 4096 + text / 16384 + 32 * pieces;
}

// The most a picture's text can take packed (its room where known).
qint64 roomBound(const QByteArray &bytes)
{
    if (PackedText::dataRoomKnown(bytes))
        return PackedText::dataRoom(bytes);
    return textPackedBound(textInFile(bytes));
}

qint64 fileRoom(const QList<QByteArray> &pictures, const PictureData::Rest &rest, bool bound)
{
    qint64 total = kContainer + (bound ? rest.packedBound() : rest.packed());
    for (const QByteArray &bytes : pictures)
        total += bound ? roomBound(bytes) : PackedText::dataRoom(bytes);
    return total;
}

} // namespace

qint64 Rest::packed() const
{
    if (m_packed < 0)
        m_packed = PackedText::packedSize(text) + allowance;
    return m_packed;
}

qint64 Rest::packedBound() const
{
    if (m_packed >= 0)
        return m_packed;
    return PackedText::Frame + textPackedBound(text.size()) + allowance;
}

bool measureRoom(const QList<QByteArray> &pictures, const Rest &rest, const std::function<bool()> &cancelled)
{
    // Measured only where the most they could take would not fit.
    if (fileRoom(pictures, rest, true) <= DocumentLimits::MaxFileSize)
        return true;
    return PackedText::measure(pictures, cancelled);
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

QString roomRefusal(const QList<QByteArray> &pictures, const Rest &rest, bool *pastText)
{
    if (pastText)
        *pastText = false;
    // The text the pictures take in the document, which a file unpacks to.
    qint64 text = rest.text.size() + rest.allowance;
    qint64 picturesText = 0;
    for (const QByteArray &bytes : pictures)
        picturesText += textInFile(bytes);
    text += picturesText;
    if (text > DocumentLimits::MaxTextSize) {
        if (pastText)
            *pastText = true;
        return tr_("The document's text would take %1 MiB (its pictures %2 MiB of it), and a card document unpacks "
                   "to at most %3 MiB")
            .arg(QString::number(double(text) / (1024 * 1024), 'f', 1))
            .arg(QString::number(double(picturesText) / (1024 * 1024), 'f', 1))
            .arg(DocumentLimits::MaxTextSize / (1024 * 1024));
    }
    // Within the file limit at the most their texts can take packed, the
    // pictures fit whatever they are, and nothing is packed to judge them.
    if (fileRoom(pictures, rest, true) <= DocumentLimits::MaxFileSize)
        return QString();
    const qint64 total = fileRoom(pictures, rest, false);
    if (total <= DocumentLimits::MaxFileSize)
        return QString();
    qint64 room = 0;
    for (const QByteArray &bytes : pictures)
        room += PackedText::dataRoom(bytes);
    return tr_("The document's pictures would take %1 MiB, and its file %2 MiB; a card document file takes at most "
               "%3 MiB")
        .arg(QString::number(double(room) / (1024 * 1024), 'f', 1))
        .arg(QString::number(double(total) / (1024 * 1024), 'f', 1))
        .arg(DocumentLimits::MaxFileSize / (1024 * 1024));
}

namespace {
thread_local bool t_textsLeftOut = false;
} // namespace

TextsLeftOut::TextsLeftOut() : m_before(t_textsLeftOut)
{
    t_textsLeftOut = true;
}

TextsLeftOut::~TextsLeftOut()
{
    t_textsLeftOut = m_before;
}

bool TextsLeftOut::active()
{
    return t_textsLeftOut;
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

bool isScaledCopy(const QImage &held, const QImage &picture, const QSizeF &card)
{
    if (held.isNull() || picture.isNull() || held.size() == picture.size())
        return false;
    // Older versions copied a picture larger than the card by a fifth (the
    // card oriented as the picture), scaled to cover the card keeping its
    // aspect (a long strip grew to cover it): its size is that cover. A
    // picture no larger than that they stored whole, so a held picture
    // that is its enlargement was never their copy.
    double W = card.isEmpty() ? 648 : card.width();
    double H = card.isEmpty() ? 1012 : card.height();
    if (picture.width() > picture.height()) {
        if (H > W)
            std::swap(W, H);
    } else if (W > H) {
        std::swap(W, H);
    }
    if (!(picture.width() > 1.2 * W || picture.height() > 1.2 * H)
        || picture.size().scaled(QSize(int(W), int(H)), Qt::KeepAspectRatioByExpanding) != held.size())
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
        shown.fromFile = !shown.bytes.isEmpty();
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
        if (isScaledCopy(own, whole, held.card)) {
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
