#include "items/GraphicsPixmapItem.h"


#include "core/AppEvent.h"
#include "core/AppTranslation.h"
#include "core/TempFolder.h"
#include "core/Wait.h"
#include "core/XmlText.h"
#include "items/AttributeReader.h"
#include "items/PictureData.h"
#include "items/ItemXmlValues.h"
#include "items/PrintRenderCache.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <atomic>
#include <cmath>
#include <memory>
#include <cstdlib>

using namespace ItemXmlValues;

namespace {
// How long a picture's download may take (ms).
constexpr int kDownloadGiveUpMs = 60000;

const QString kDefaultKey = QStringLiteral("Default");

// The file of a database value inside its folder; empty when the value would
// leave the folder (an absolute name, "..", or a link that points outside).
QString pathInsideFolder(const QString &folder, const QString &value)
{
    if (value.isEmpty() || QDir::isAbsolutePath(value))
        return QString();
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString joined = QDir::cleanPath(QDir(base).absoluteFilePath(value));
    if (!joined.startsWith(base + QLatin1Char('/')))
        return QString();
    const QFileInfo info(joined);
    if (info.exists()) {
        const QString canonicalBase = QFileInfo(base).canonicalFilePath();
        if (canonicalBase.isEmpty()
            || !info.canonicalFilePath().startsWith(canonicalBase + QLatin1Char('/')))
            return QString();
    }
    return folder + QLatin1Char('/') + value;
}

} // namespace

GraphicsPixmapItem::GraphicsPixmapItem(const QRect &rect, QGraphicsItem *parent)
    : GraphicsItem(rect, parent)
{
    applyDefaults();
}

GraphicsPixmapItem::GraphicsPixmapItem(const QRect &rect, const QPixmap &pixmap, QGraphicsItem *parent)
    : GraphicsItem(rect, parent)
{
    applyDefaults();
    setPixmap(pixmap);
}

GraphicsPixmapItem::GraphicsPixmapItem(const QRect &rect, const QString &path, QGraphicsItem *parent)
    : GraphicsItem(rect, parent)
{
    applyDefaults();
    loadImageFile(path);
}

GraphicsPixmapItem::~GraphicsPixmapItem() = default;

void GraphicsPixmapItem::applyDefaults()
{
    // An undo step compares what it kept with what the item holds.
    static const bool comparable =
        QMetaType::registerEqualsComparator<Held>() && QMetaType::registerEqualsComparator<Framing>();
    Q_UNUSED(comparable)
    applyTypeDefaults();
    updateHandles();
    m_smoothScaling = 1;
    m_fitMode = ShrinkToFit;
    m_workingPixmap = QPixmap();
    removeBg = false;
    m_drawImageRange = QRectF(0, 0, 0, 0);
    m_prevDrawImageRange = QRectF(0, 0, 0, 0);
    m_bgRemovedPixmap = QPixmap();
    bgColor = QColor(255, 255, 255, 255);
    bgColorRange = 3;
    m_bgDirty = false;
    resetImageDbMap();
}

// ---------------------------------------------------------------------------
// Loading

void GraphicsPixmapItem::setPixmap(const QPixmap &pixmap)
{
    m_copyBytes.clear();
    setPicture(pixmap, QByteArray());
}

void GraphicsPixmapItem::setPicture(const QPixmap &pixmap, const QByteArray &encoded)
{
    m_sourcePixmap = pixmap;
    m_sourceBytes = pixmap.isNull() ? QByteArray() : encoded;
    m_bgRemovedPixmap = QPixmap();
    applyImageDbMap();
    removeBackground();
    updateWorkingPixmap();
    initDrawImageRange();
    emit AppEvent::instance()->updateCropImage();
    update();
}

bool GraphicsPixmapItem::loadImageFile(const QString &path)
{
    QByteArray encoded;
    const QImage image = PictureData::placeImageFile(path, &encoded);
    setImageFile(path, image, encoded);
    return !image.isNull();
}

void GraphicsPixmapItem::setImageFile(const QString &path, const QImage &image, const QByteArray &encoded)
{
    filename = path;
    m_pictureNote.clear();
    m_copyBytes.clear();
    setPicture(QPixmap::fromImage(image), encoded);
}

QString GraphicsPixmapItem::writePhotoFile(const QImage &photo)
{
    const QString folder = TempFolder::path();
    if (photo.isNull() || folder.isEmpty())
        return QString();
    // "acquired_image_" and the time stamp; a second photo within the same
    // second gets a counter so it never replaces the file of another item.
    const QString stem = folder + QStringLiteral("/acquired_image_")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString path = stem + QStringLiteral(".jpg");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("_%1.jpg").arg(n);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !photo.save(&file, "JPG") || !file.commit())
        return QString();
    return path;
}

void GraphicsPixmapItem::showRecordPicture()
{
    setPicture(QPixmap::fromImage(PictureData::readImageFile(imagePath())), QByteArray());
}

void GraphicsPixmapItem::reloadImage()
{
    // A record's picture is shown, never kept: the item's own picture waits
    // aside, to be shown again when its source is no longer a record.
    if (isDatabaseBound()) {
        if (!m_sourceBytes.isEmpty() || !m_copyBytes.isEmpty()) {
            m_asideBytes = m_sourceBytes;
            m_asideCopy = m_copyBytes;
        }
        m_copyBytes.clear();
        m_pictureNote.clear();
        showRecordPicture();
        return;
    }
    if (!m_asideBytes.isEmpty() || !m_asideCopy.isEmpty()) {
        m_sourceBytes = m_asideBytes;
        m_copyBytes = m_asideCopy;
        m_asideBytes.clear();
        m_asideCopy.clear();
    }
    if (!heldPicture().bytes.isEmpty()) {
        applyShown(PictureData::settle(heldPicture()));
        return;
    }
    QByteArray encoded;
    const QImage image = PictureData::readImageFile(imagePath(), &encoded);
    setPicture(QPixmap::fromImage(image), encoded);
}

QByteArray GraphicsPixmapItem::storedBytesWith(int mode, ImageSource source) const
{
    // A record's picture is no part of the document.
    if (source == FromDatabase)
        return QByteArray();
    // While a record's picture is shown, the item's own waits aside.
    const bool aside = isDatabaseBound() && (!m_asideBytes.isEmpty() || !m_asideCopy.isEmpty());
    const QByteArray &bytes = aside ? m_asideBytes : m_sourceBytes;
    const QByteArray &copy = aside ? m_asideCopy : m_copyBytes;
    // The Crop modes crop the picture shown in its own pixels: they store it
    // whole.
    if (!copy.isEmpty() && mode != CropWithRatio && mode != CropWithoutRatio)
        return copy;
    // (A record's picture shown now is none of the item's own.)
    if (!bytes.isEmpty() || isDatabaseBound() || m_sourcePixmap.isNull())
        return bytes;
    // A picture without bytes of its own (an older document's copy whose
    // file is too large to keep, switched to a Crop mode) is stored whole
    // as PNG: made once, and what a save then writes.
    if (m_pngOf != m_sourcePixmap.cacheKey()) {
        m_png = PictureData::pngBytes(m_sourcePixmap.toImage());
        m_pngOf = m_sourcePixmap.cacheKey();
    }
    return m_png;
}

QByteArray GraphicsPixmapItem::storedBytesAfterSource(ImageSource source) const
{
    if (source == FromDatabase)
        return QByteArray();
    // What it holds (or holds aside) it shows again; without, it reads its
    // file, as reloadImage does.
    const bool holds = isDatabaseBound() ? !m_asideBytes.isEmpty() || !m_asideCopy.isEmpty()
                                         : !heldPicture().bytes.isEmpty();
    if (holds)
        return storedBytesWith(m_fitMode, source);
    QByteArray bytes;
    PictureData::readImageFile(filename, &bytes);
    return bytes;
}

GraphicsPixmapItem::SettlingLater *GraphicsPixmapItem::s_settlingLater = nullptr;

GraphicsPixmapItem::SettlingLater::SettlingLater()
    : m_outer(s_settlingLater)
{
    s_settlingLater = this;
}

GraphicsPixmapItem::SettlingLater::~SettlingLater()
{
    s_settlingLater = m_outer;
}

bool GraphicsPixmapItem::Held::operator==(const Held &other) const
{
    // Bytes a step kept are shared with the item: the same bytes are not
    // gone through.
    auto same = [](const QByteArray &a, const QByteArray &b) {
        return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    };
    return picture.cacheKey() == other.picture.cacheKey() && same(bytes, other.bytes) && same(copy, other.copy)
           && note == other.note && same(asideBytes, other.asideBytes) && same(asideCopy, other.asideCopy);
}

GraphicsPixmapItem::Held GraphicsPixmapItem::held() const
{
    return Held{isDatabaseBound() ? QPixmap() : m_sourcePixmap, m_sourceBytes, m_copyBytes, m_pictureNote,
                m_asideBytes, m_asideCopy};
}

void GraphicsPixmapItem::putBackHeld(const Held &held)
{
    if (held == this->held())
        return;
    if (isDatabaseBound())
        showRecordPicture();
    else
        setPicture(held.picture, held.bytes);
    // Bytes that show no picture are kept as held.
    m_sourceBytes = held.bytes;
    m_copyBytes = held.copy;
    m_pictureNote = held.note;
    m_asideBytes = held.asideBytes;
    m_asideCopy = held.asideCopy;
}

bool GraphicsPixmapItem::Framing::operator==(const Framing &other) const
{
    return crop == other.crop && fitMode == other.fitMode && removeBg == other.removeBg
           && bgColor == other.bgColor && bgColorRange == other.bgColorRange && fitModeDbs == other.fitModeDbs
           && colorBgDbs == other.colorBgDbs && removeBgDbs == other.removeBgDbs
           && bgColorRangeDbs == other.bgColorRangeDbs && drawImageRangeDbs == other.drawImageRangeDbs;
}

GraphicsPixmapItem::Framing GraphicsPixmapItem::framing() const
{
    return Framing{m_drawImageRange, m_fitMode,        removeBg,          bgColor,          bgColorRange,
                   m_fitModeDbs,     m_colorBgDbs,     m_removeBgDbs,     m_bgColorRangeDbs, m_drawImageRangeDbs};
}

void GraphicsPixmapItem::putBackFraming(const Framing &framing)
{
    if (framing == this->framing())
        return;
    const bool background = framing.removeBg != removeBg || framing.bgColor != bgColor
                            || framing.bgColorRange != bgColorRange;
    m_drawImageRange = framing.crop;
    m_fitMode = framing.fitMode;
    removeBg = framing.removeBg;
    bgColor = framing.bgColor;
    bgColorRange = framing.bgColorRange;
    m_fitModeDbs = framing.fitModeDbs;
    m_colorBgDbs = framing.colorBgDbs;
    m_removeBgDbs = framing.removeBgDbs;
    m_bgColorRangeDbs = framing.bgColorRangeDbs;
    m_drawImageRangeDbs = framing.drawImageRangeDbs;
    if (background) {
        m_bgDirty = true;
        removeBackground();
        updateWorkingPixmap();
    }
    emit AppEvent::instance()->updateDrawRect();
    update();
}

void GraphicsPixmapItem::imageSourceChanged()
{
    // An undo or redo gives the picture back with the state that holds it.
    if (!puttingBack())
        reloadImage();
    update();
}

PictureData::HeldPicture GraphicsPixmapItem::heldPicture() const
{
    // An older document's copy is met with its file as the fit modes that
    // kept it meet it, whatever the mode now: so a reload keeps it.
    PictureData::HeldPicture held;
    held.bytes = m_copyBytes.isEmpty() ? m_sourceBytes : m_copyBytes;
    held.filename = filename;
    held.crop = m_copyBytes.isEmpty() && (m_fitMode == CropWithRatio || m_fitMode == CropWithoutRatio);
    // The card an older version's copy covered: the side's.
    if (scene())
        held.card = scene()->sceneRect().size();
    return held;
}

void GraphicsPixmapItem::applyShown(const PictureData::ShownPicture &shown)
{
    setPicture(QPixmap::fromImage(shown.picture), shown.bytes);
    // Bytes the document holds are kept also when they show no picture.
    m_sourceBytes = shown.bytes;
    m_copyBytes = shown.copy;
    m_pictureNote = shown.note;
}

void GraphicsPixmapItem::finishReading(const PictureData::ShownPicture &shown)
{
    m_settlePending = false;
    applyShown(shown);
    // The operator's crop is part of the document; a picture that cannot be
    // shown keeps the crop it was read with, whatever its fit mode.
    if (m_fitMode == CropWithRatio || m_fitMode == CropWithoutRatio || m_sourcePixmap.isNull())
        setDrawImageRange(m_readCrop);
}

QString GraphicsPixmapItem::recordPictureProblem() const
{
    // A name the File Folder rule refuses is never read: that is the reason.
    if (!filefolder.isEmpty() && pathInsideFolder(filefolder, m_databaseText).isEmpty()) {
        return tr_("The picture \"%1\" is not the name of a file inside the File Folder \"%2\": with a File "
                   "Folder, the column holds the name of a file in that folder, never a full path or a name that "
                   "leads out of the folder.")
            .arg(m_databaseText, filefolder);
    }
    return AppTranslation::translate(QStringLiteral("The picture \"%1\" cannot be read.")).arg(m_databaseText);
}

QString GraphicsPixmapItem::imagePath() const
{
    switch (imageSource) {
    case FromDisk:
    case FromCamera:
        return filename;
    case FromDatabase:
        if (filefolder.isEmpty())
            return m_databaseText;
        return pathInsideFolder(filefolder, m_databaseText);
    default:
        return QString();
    }
}

QPixmap GraphicsPixmapItem::loadPixmapFromUrl(QObject *parent, const QString &url)
{
    Q_UNUSED(parent)
    // Fetched on a thread of its own, with its own event loop, while this
    // one waits (the window goes on drawing); the wait gives up after a
    // minute, and at once when the program is asked to end.
    std::atomic<bool> stop{false};
    QByteArray data;
    bool fetched = false;
    QThread *fetcher = QThread::create([&] {
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (stop.load())
                loop.quit();
        });
        watch.start();
        if (!reply->isFinished())
            loop.exec();
        if (reply->isFinished() && reply->error() == QNetworkReply::NoError) {
            data = reply->readAll();
            fetched = true;
        } else {
            reply->abort();
        }
    });
    fetcher->start();
    Wait::Steps steps;
    steps.over = [fetcher] { return fetcher->isFinished(); };
    steps.giveUpAfterMs = kDownloadGiveUpMs;
    const Wait::Outcome outcome = Wait::run(steps);
    stop.store(true);
    fetcher->wait();
    delete fetcher;
    QPixmap pixmap;
    if (outcome == Wait::Done && fetched)
        pixmap.loadFromData(data);
    return pixmap;
}

void GraphicsPixmapItem::setfilename(const QString &name)
{
    // An undo or redo puts the picture back with the state that holds it.
    if (puttingBack()) {
        filename = name;
        return;
    }
    loadImageFile(name);
}

void GraphicsPixmapItem::databaseDisconnected()
{
    resetImageDbMap();
    GraphicsItem::databaseDisconnected();
}

void GraphicsPixmapItem::removeBackground()
{
    if (m_sourcePixmap.isNull() || !removeBg)
        return;
    if (!m_bgRemovedPixmap.isNull() && !m_bgDirty)
        return;
    m_bgDirty = false;
    m_outlineChanged = true;
    QImage image = m_sourcePixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const int R = bgColor.red();
    const int G = bgColor.green();
    const int B = bgColor.blue();
    const int range = bgColorRange;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const bool background = std::abs(qRed(p) - R) <= range && std::abs(qGreen(p) - G) <= range
                && std::abs(qBlue(p) - B) <= range;
            line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), background ? 0 : 255);
        }
    }
    m_bgRemovedPixmap = QPixmap::fromImage(image);
}

void GraphicsPixmapItem::updateWorkingPixmap()
{
    if (m_sourcePixmap.isNull())
        return;
    m_workingPixmap = removeBg ? m_bgRemovedPixmap : m_sourcePixmap;
}

// ---------------------------------------------------------------------------
// Crop rectangle

void GraphicsPixmapItem::initDrawImageRange()
{
    // Without a picture (none yet, or one the document holds that cannot be
    // shown) there is nothing to fit: the crop stays as it is.
    if (m_sourcePixmap.isNull())
        return;
    QRectF r(0, 0, 0, 0);
    const double iw = m_sourcePixmap.width();
    const double ih = m_sourcePixmap.height();
    switch (m_fitMode) {
    case FitFrame:
    case ShrinkToFit:
        r = QRectF(0, 0, iw, ih);
        break;
    case CutToFit:
        r = cutToFitRect();
        break;
    case CropWithRatio:
        r = cropWithRatioRect();
        break;
    case CropWithoutRatio:
        r = m_drawImageRange;
        break;
    default:
        break;
    }
    setDrawImageRange(r);
    emit AppEvent::instance()->updateDrawRect();
}

QRectF GraphicsPixmapItem::cutToFitRect() const
{
    const QRectF c = contentRect();
    const double iw = m_sourcePixmap.width();
    const double ih = m_sourcePixmap.height();
    // No picture or no frame: nothing to cut.
    if (iw <= 0 || ih <= 0 || c.width() <= 0 || c.height() <= 0)
        return QRectF(0, 0, 0, 0);
    const double s = qMax(c.width() / iw, c.height() / ih);
    const double w = c.width() / s;
    const double h = c.height() / s;
    return QRectF((iw - w) * 0.5, (ih - h) * 0.5, w, h);
}

QRectF GraphicsPixmapItem::cropWithRatioRect() const
{
    const QRectF c = contentRect();
    if (c.width() <= 0 || c.height() <= 0)
        return m_drawImageRange;
    const double iw = m_sourcePixmap.width();
    const double ih = m_sourcePixmap.height();
    const double e = c.width() / c.height();
    const double cx = m_drawImageRange.x();
    const double cy = m_drawImageRange.y();
    const double cw = m_drawImageRange.width();
    const double ch = m_drawImageRange.height();
    const double q = cw / ch;
    // Aspects apart by no more than a frame's way through its stored unit
    // (a reopened document's) are the same: the crop stays as it is.
    if (qAbs(e - q) <= 1e-5 * qMax(qAbs(e), qAbs(q)))
        return m_drawImageRange;
    if (e > q) {
        const double nw = e * ch;
        if (cx + nw <= iw)
            return QRectF(cx, cy, nw, ch);
        if (iw > nw)
            return QRectF(iw - nw, cy, nw, ch);
        return QRectF(0, cy, iw, iw / e);
    }
    if (e < q) {
        const double nh = cw / e;
        if (cy + nh <= ih)
            return QRectF(cx, cy, cw, nh);
        if (ih > nh)
            return QRectF(cx, ih - nh, cw, nh);
        return QRectF(cx, 0, e * ih, ih);
    }
    return m_drawImageRange;
}

QRectF GraphicsPixmapItem::targetRect() const
{
    const QRectF c = contentRect();
    if (m_fitMode != ShrinkToFit)
        return c;
    const double iw = m_sourcePixmap.width();
    const double ih = m_sourcePixmap.height();
    if (iw <= 0 || ih <= 0)
        return c;
    const double s = qMin(c.width() / iw, c.height() / ih);
    return QRectF(c.x() + (c.width() - iw * s) / 2, c.y() + (c.height() - ih * s) / 2, iw * s, ih * s);
}

void GraphicsPixmapItem::setDrawImageRange(const QRectF &r)
{
    if (isDatabaseBound()) {
        const QString key = storeKey();
        m_prevDrawImageRangeDbs[key] = m_drawImageRange;
        m_drawImageRangeDbs[key] = r;
    }
    m_prevDrawImageRange = m_drawImageRange;
    m_drawImageRange = r;
    update();
}

void GraphicsPixmapItem::setSmoothScaling(int value)
{
    if (value == m_smoothScaling)
        return;
    m_smoothScaling = value;
    update();
}

void GraphicsPixmapItem::updateHandles()
{
    GraphicsItem::updateHandles();
    updateWorkingPixmap();
    initDrawImageRange();
}

// ---------------------------------------------------------------------------
// Property writers

GraphicsPixmapItem::FitMode GraphicsPixmapItem::fitMode() const
{
    if (isDatabaseBound()) {
        const auto it = m_fitModeDbs.constFind(writerKey());
        if (it != m_fitModeDbs.constEnd())
            return FitMode(it.value());
    }
    return FitMode(m_fitMode);
}

void GraphicsPixmapItem::setFitMode(FitMode mode)
{
    if (isDatabaseBound()) {
        const QString v = writerKey();
        if (!v.isEmpty()) {
            const auto it = m_fitModeDbs.constFind(v);
            if (it != m_fitModeDbs.constEnd() && it.value() == int(mode))
                return;
            m_fitModeDbs[v] = int(mode);
            m_fitMode = mode;
        } else {
            if (int(mode) == m_fitMode)
                return;
            m_fitMode = mode;
        }
    } else {
        if (int(mode) == m_fitMode)
            return;
        m_fitMode = mode;
        m_fitModeDbs[kDefaultKey] = int(mode);
    }
    updateHandles();
    update();
}

void GraphicsPixmapItem::setRemoveBg(bool b)
{
    removeBg = b;
    // A picture that is not bound keeps its own as the settings of values
    // without settings of their own, as its fit mode.
    m_removeBgDbs[isDatabaseBound() ? storeKey() : kDefaultKey] = b;
    removeBackground();
    updateWorkingPixmap();
    update();
}

void GraphicsPixmapItem::setBgColor(const QColor &color)
{
    if (color == bgColor)
        return;
    m_colorBgDbs[isDatabaseBound() ? storeKey() : kDefaultKey] = color;
    bgColor = color;
    m_bgDirty = true;
    removeBackground();
    update();
}

void GraphicsPixmapItem::setBgColorRange(int range)
{
    if (range == bgColorRange)
        return;
    m_bgColorRangeDbs[isDatabaseBound() ? storeKey() : kDefaultKey] = range;
    bgColorRange = range;
    m_bgDirty = true;
    removeBackground();
    update();
}

// ---------------------------------------------------------------------------
// Painting

void GraphicsPixmapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!shouldPaint(painter))
        return;
    if (m_outlineChanged) {
        updateWorkingPixmap();
        m_outlineChanged = false;
    }
    if (m_sourcePixmap.isNull()) {
        // A record's picture that cannot be read, or a picture the document
        // holds that cannot be shown, would leave the card without it.
        PrintRenderCache *cache = isPrintOutput(painter) ? PrintRenderCache::active() : nullptr;
        if (cache && isDatabaseBound() && !reportMissingColumn() && !m_rowMap.isEmpty()
            && !m_databaseText.isEmpty()) {
            cache->reportProblem(objectName(), recordPictureProblem());
        } else if (cache && !isDatabaseBound() && !m_sourceBytes.isEmpty()) {
            cache->reportProblem(objectName(), tr_("The picture the document holds cannot be shown."));
        }
        return;
    }

    painter->fillRect(localRect(), printBrush(painter, m_brush));
    const int pw = penWidthPixels();
    const QPainterPath path = localContentPath(pw, pw);
    const bool drawOutline = !path.isEmpty() && shapetype != Shape_NO;
    if (drawOutline)
        painter->setClipPath(path, Qt::ReplaceClip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, m_smoothScaling == 1);

    const QRectF target = targetRect();
    if (target.width() > 0 && target.height() > 0)
        PictureData::drawPicture(this, painter, target, m_workingPixmap, m_drawImageRange, m_smoothScaling == 1);

    if (drawOutline) {
        painter->setClipping(false);
        painter->setPen(printPen(painter, m_pen));
        const int c = int(pw * 0.5 + 0.5);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(localContentPath(c, c));
    }
}

// ---------------------------------------------------------------------------
// Settings per database value

QString GraphicsPixmapItem::writerKey() const
{
    return m_databaseText == dbColumn ? QString() : m_databaseText;
}

QString GraphicsPixmapItem::storeKey() const
{
    const QString v = writerKey();
    return v.isEmpty() ? kDefaultKey : v;
}

QString GraphicsPixmapItem::loadKey() const
{
    return m_databaseText.isEmpty() ? kDefaultKey : m_databaseText;
}

void GraphicsPixmapItem::resetImageDbMap()
{
    m_fitModeDbs.clear();
    m_colorBgDbs.clear();
    m_removeBgDbs.clear();
    m_bgColorRangeDbs.clear();
    m_drawImageRangeDbs.clear();
    m_prevDrawImageRangeDbs.clear();
    // The item's own settings stand for every value.
    m_fitModeDbs.insert(kDefaultKey, m_fitMode);
    m_colorBgDbs.insert(kDefaultKey, bgColor);
    m_removeBgDbs.insert(kDefaultKey, removeBg);
    m_bgColorRangeDbs.insert(kDefaultKey, bgColorRange);
    m_drawImageRangeDbs.insert(kDefaultKey, QRectF(0, 0, 0, 0));
    m_prevDrawImageRangeDbs.insert(kDefaultKey, QRectF(0, 0, 0, 0));
}

void GraphicsPixmapItem::applyImageDbMap()
{
    if (isDatabaseBound()) {
        const QString k = loadKey();
        m_fitMode = m_fitModeDbs.value(k, m_fitModeDbs.value(kDefaultKey));
        removeBg = m_removeBgDbs.value(k, m_removeBgDbs.value(kDefaultKey));
        bgColor = m_colorBgDbs.value(k, m_colorBgDbs.value(kDefaultKey));
        bgColorRange = m_bgColorRangeDbs.value(k, m_bgColorRangeDbs.value(kDefaultKey));
        const auto range = m_drawImageRangeDbs.constFind(k);
        m_drawImageRange = range != m_drawImageRangeDbs.constEnd() ? range.value() : cutToFitRect();
        const auto prev = m_prevDrawImageRangeDbs.constFind(k);
        m_prevDrawImageRange = prev != m_prevDrawImageRangeDbs.constEnd() ? prev.value() : m_drawImageRange;
        return;
    }
    if ((m_fitMode == CropWithRatio || m_fitMode == CropWithoutRatio) && !m_sourcePixmap.isNull())
        m_drawImageRange = cutToFitRect();
}

bool GraphicsPixmapItem::writeImageSourceAttributes(QXmlStreamWriter *writer) const
{
    writer->writeAttribute(QStringLiteral("ImageSource"), arg(int(imageSource)));
    XmlText::writeAttribute(writer, QStringLiteral("filename"), filename);
    XmlText::writeAttribute(writer, QStringLiteral("FolderName"), filefolder);
    writer->writeAttribute(QStringLiteral("IsURL"), arg(isUrl ? 1 : 0));
    XmlText::writeAttribute(writer, QStringLiteral("DatabaseColumn"), dbColumn);
    return true;
}

bool GraphicsPixmapItem::readImageSourceAttributes(QXmlStreamReader *reader)
{
    const QXmlStreamAttributes attrs = reader->attributes();
    const AttributeReader a(attrs);
    imageSource = a.choice("ImageSource", FromDisk);
    filename = a.text("filename");
    filefolder = a.text("FolderName");
    isUrl = a.flag("IsURL");
    dbColumn = a.text("DatabaseColumn");
    refreshDatabaseText();
    return true;
}

bool GraphicsPixmapItem::writeImageDbMap(QXmlStreamWriter *writer) const
{
    if (!isDatabaseBound())
        return true;
    // Every value keeps its settings, also values that do not look like file
    // names (a picture folder may hold files without a suffix).

    writer->writeStartElement(QStringLiteral("imageDbMap"));
    // A map of the "Default" entry alone is written when that entry is not
    // the item's own setting, which a reader takes for it.
    auto heldApart = [](const auto &map, const auto &own) {
        return map.size() > 1 || map.value(kDefaultKey) != own;
    };
    if (heldApart(m_fitModeDbs, m_fitMode)) {
        writer->writeStartElement(QStringLiteral("fitModeDbs"));
        for (auto it = m_fitModeDbs.cbegin(); it != m_fitModeDbs.cend(); ++it) {
            writer->writeEmptyElement(QStringLiteral("fitModeDb"));
            XmlText::writeAttribute(writer, QStringLiteral("name"), it.key());
            writer->writeAttribute(QStringLiteral("fitMode"), QString::number(it.value()));
        }
        writer->writeEndElement();
    }
    if (heldApart(m_colorBgDbs, bgColor)) {
        writer->writeStartElement(QStringLiteral("ColorBgDbs"));
        for (auto it = m_colorBgDbs.cbegin(); it != m_colorBgDbs.cend(); ++it) {
            writer->writeEmptyElement(QStringLiteral("ColorBgDb"));
            XmlText::writeAttribute(writer, QStringLiteral("name"), it.key());
            writer->writeAttribute(QStringLiteral("bgColor"), it.value().name(QColor::HexArgb));
        }
        writer->writeEndElement();
    }
    if (heldApart(m_removeBgDbs, removeBg)) {
        writer->writeStartElement(QStringLiteral("RemoveBgDbs"));
        for (auto it = m_removeBgDbs.cbegin(); it != m_removeBgDbs.cend(); ++it) {
            writer->writeEmptyElement(QStringLiteral("RemoveBgDb"));
            XmlText::writeAttribute(writer, QStringLiteral("name"), it.key());
            writer->writeAttribute(QStringLiteral("removeBg"), it.value() ? QStringLiteral("1") : QStringLiteral("0"));
        }
        writer->writeEndElement();
    }
    if (heldApart(m_bgColorRangeDbs, bgColorRange)) {
        writer->writeStartElement(QStringLiteral("bgColorRangeDbs"));
        for (auto it = m_bgColorRangeDbs.cbegin(); it != m_bgColorRangeDbs.cend(); ++it) {
            writer->writeEmptyElement(QStringLiteral("bgColorRangeDb"));
            XmlText::writeAttribute(writer, QStringLiteral("name"), it.key());
            writer->writeAttribute(QStringLiteral("bgColorRange"), QString::number(it.value()));
        }
        writer->writeEndElement();
    }
    if (m_drawImageRangeDbs.size() > 1) {
        writer->writeStartElement(QStringLiteral("drawImageRangeDbs"));
        for (auto it = m_drawImageRangeDbs.cbegin(); it != m_drawImageRangeDbs.cend(); ++it) {
            writer->writeEmptyElement(QStringLiteral("drawImageRangeDb"));
            XmlText::writeAttribute(writer, QStringLiteral("name"), it.key());
            writer->writeAttribute(QStringLiteral("x"), number(it.value().x()));
            writer->writeAttribute(QStringLiteral("y"), number(it.value().y()));
            writer->writeAttribute(QStringLiteral("width"), number(it.value().width()));
            writer->writeAttribute(QStringLiteral("height"), number(it.value().height()));
        }
        writer->writeEndElement();
    }
    writer->writeEndElement();
    return true;
}

bool GraphicsPixmapItem::readImageDbMap(QXmlStreamReader *reader)
{
    for (;;) {
        if (reader->isEndElement() && reader->name() == QLatin1String("imageDbMap"))
            return true;
        if (reader->atEnd() || reader->hasError())
            return true;
        reader->readNext();
        if (!reader->isStartElement())
            continue;
        const QXmlStreamAttributes attrs = reader->attributes();
        const AttributeReader a(attrs);
        const QString name = a.text("name");
        const QStringRef element = reader->name();
        if (element == QLatin1String("fitModeDb")) {
            m_fitModeDbs[name] = a.choice("fitMode", FitFrame);
        } else if (element == QLatin1String("ColorBgDb")) {
            QColor colour;
            colour.setNamedColor(attrs.value(QLatin1String("bgColor")).toString());
            m_colorBgDbs[name] = colour;
        } else if (element == QLatin1String("RemoveBgDb")) {
            m_removeBgDbs[name] = a.text("removeBg").toInt() == 1;
        } else if (element == QLatin1String("bgColorRangeDb")) {
            m_bgColorRangeDbs[name] = a.integer("bgColorRange", 0, 100);
        } else if (element == QLatin1String("drawImageRangeDb")) {
            const double m = AttributeReader::MaxPixels;
            m_drawImageRangeDbs[name] = QRectF(a.number("x", -m, m), a.number("y", -m, m),
                                               a.number("width", -m, m), a.number("height", -m, m));
        }
    }
}

// ---------------------------------------------------------------------------
// XML and copy

bool GraphicsPixmapItem::writeXml(QXmlStreamWriter *writer)
{
    writer->writeStartElement(QStringLiteral("image"));
    writeBaseAttributes(writer);
    writeImageSourceAttributes(writer);
    writer->writeAttribute(QStringLiteral("fitMode"), arg(m_fitMode));
    writer->writeAttribute(QStringLiteral("removeBg"), arg(removeBg ? 1 : 0));
    writer->writeAttribute(QStringLiteral("bgColor"), bgColor.name(QColor::HexArgb));
    writer->writeAttribute(QStringLiteral("bgColorRange"), arg(bgColorRange));
    writer->writeAttribute(QStringLiteral("drawImageRange_X"), arg(m_drawImageRange.x()));
    writer->writeAttribute(QStringLiteral("drawImageRange_Y"), arg(m_drawImageRange.y()));
    writer->writeAttribute(QStringLiteral("drawImageRange_W"), arg(m_drawImageRange.width()));
    writer->writeAttribute(QStringLiteral("drawImageRange_H"), arg(m_drawImageRange.height()));
    writeImageDbMap(writer);
    // A record's picture is no part of the document (a reader never takes
    // it back: it comes after the settings per value).
    if (!isDatabaseBound()) {
        const QByteArray stored = storedBytes();
        // Measuring the rest of a document: the element as it is, its text
        // left out.
        if (PictureData::TextsLeftOut::active()) {
            if (!stored.isEmpty())
                writer->writeTextElement(QStringLiteral("data"), QString());
        } else {
            PictureData::writeImageData(this, writer, m_sourcePixmap, stored);
        }
    }
    writer->writeEndElement();
    return true;
}

bool GraphicsPixmapItem::readXml(QXmlStreamReader *reader)
{
    readBaseAttributes(reader);
    readImageSourceAttributes(reader);

    const QXmlStreamAttributes attrs = reader->attributes();
    const AttributeReader a(attrs);
    auto present = [&attrs](const char *name) { return !attrs.value(QLatin1String(name)).isEmpty(); };
    m_fitMode = a.choice("fitMode", FitFrame);
    if (present("bgColor"))
        bgColor.setNamedColor(a.text("bgColor"));
    if (present("bgColorRange"))
        bgColorRange = a.integer("bgColorRange", 0, 100);
    if (present("removeBg"))
        setRemoveBg(a.flag("removeBg"));
    // The item's own settings stand for the values without settings of
    // their own, unless the document holds settings for them (it writes
    // them only where they differ).
    m_fitModeDbs[kDefaultKey] = m_fitMode;
    m_colorBgDbs[kDefaultKey] = bgColor;
    m_removeBgDbs[kDefaultKey] = removeBg;
    m_bgColorRangeDbs[kDefaultKey] = bgColorRange;
    const double m = AttributeReader::MaxPixels;
    const double x = a.number("drawImageRange_X", -m, m);
    const double y = a.number("drawImageRange_Y", -m, m);
    const double w = present("drawImageRange_W") ? a.number("drawImageRange_W", -m, m) : -x;
    const double h = present("drawImageRange_H") ? a.number("drawImageRange_H", -m, m) : -y;
    const QRectF crop(x, y, w, h);

    QByteArray heldBytes;
    while (!reader->atEnd()) {
        reader->readNext();
        if (reader->isEndElement())
            break;
        if (!reader->isStartElement())
            continue;
        if (reader->name() == QLatin1String("imageDbMap")) {
            readImageDbMap(reader);
        } else if (reader->name() == QLatin1String("data")) {
            // Kept as the document holds them, whatever they decode to.
            heldBytes = QByteArray::fromBase64(reader->readElementText().toLatin1());
        } else {
            reader->skipCurrentElement();
        }
        break;
    }
    if (!(reader->isEndElement() && reader->name() == QLatin1String("image")))
        reader->skipCurrentElement();
    normalizeKeepingStoredGeometry();
    if (isDatabaseBound()) {
        // The picture an older document held for it waits aside; the item
        // shows the record's picture.
        m_sourcePixmap = QPixmap::fromImage(PictureData::decodeHeld(heldBytes));
        m_sourceBytes = m_sourcePixmap.isNull() ? QByteArray() : heldBytes;
        reloadImage();
        return true;
    }
    // The picture is settled once, before anything is painted: what opens
    // is what prints.
    m_sourceBytes = heldBytes;
    m_copyBytes.clear();
    m_readCrop = crop;
    if (s_settlingLater) {
        m_settlePending = true;
        s_settlingLater->m_pending.append(this);
        return true;
    }
    finishReading(PictureData::settle(heldPicture()));
    return true;
}

QGraphicsItem *GraphicsPixmapItem::clone()
{
    auto *copy = new GraphicsPixmapItem(m_localRect.toRect(), m_sourcePixmap);
    copy->copyBaseSettings(this);
    copy->imageSource = imageSource;
    copy->filename = filename;
    copy->filefolder = filefolder;
    copy->isUrl = isUrl;
    copy->dbColumn = dbColumn;
    copy->m_sourceBytes = m_sourceBytes;
    copy->m_copyBytes = m_copyBytes;
    copy->m_asideBytes = m_asideBytes;
    copy->m_asideCopy = m_asideCopy;
    copy->m_png = m_png;
    copy->m_pngOf = m_pngOf;
    copy->m_rowMap = m_rowMap;
    copy->refreshDatabaseText();
    copy->setTransform(transform());
    copy->setTransformOriginPoint(transformOriginPoint());
    copy->setZValue(zValue());
    copy->normalizeKeepingStoredGeometry();
    // A copy is the picture as it is: its note, its framing (fit, crop and
    // background) and its settings per database value.
    copy->m_pictureNote = m_pictureNote;
    copy->putBackFraming(framing());
    return copy;
}
