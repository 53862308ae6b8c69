/*
 * Keeps print-resolution rasters of pictures and of custom drawings, so that repeated passes of a
 * card and later cards reuse them instead of scaling or rasterising again. A thread-local pointer,
 * set and restored by Scope, is how items find the active cache through active(). Both draw paths
 * check the painter's device transform with deviceRect and work out the device pixels the target
 * covers. They then look up or build an Entry, stamp it with the current card number, and draw it
 * with the transform reset so no further scaling happens. beginCard advances the card number and
 * evicts entries that neither the current nor the previous card stamped. Problem reports are
 * gathered as de-duplicated lines until takeProblems hands them over.
 */
#include "items/PrintRenderCache.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>

namespace {
// Per thread, so each rendering thread sees only the cache its own Scope installed; null while no
// Scope is alive on that thread.
thread_local PrintRenderCache *t_active = nullptr;
}

// Starts from the hash of the picture's cache key and folds in every other field compared by
// operator== with a multiply-by-31 step, so equal keys always hash equally. The two flags are
// packed into one value: smooth without black gives 2, both give 3.
uint qHash(const PrintRenderCache::Key &key, uint seed)
{
    uint h = qHash(key.picture, seed);
    for (int v : {key.source.x(), key.source.y(), key.source.width(), key.source.height(), key.size.width(),
                  key.size.height(), int(key.smooth) << 1 | int(key.black)})
        h = h * 31u + uint(v);
    return h;
}

PrintRenderCache *PrintRenderCache::active()
{
    return t_active;
}

// Remembers whatever cache was active before, so scopes nest: destroying an inner scope reinstates
// the outer one. Scopes must therefore end in the reverse order of their creation.
PrintRenderCache::Scope::Scope(PrintRenderCache *cache)
    : m_previous(t_active)
{
    t_active = cache;
}

PrintRenderCache::Scope::~Scope()
{
    t_active = m_previous;
}

namespace {

// Works on either hash, since both map to Entry with its card stamp; erase returns the next
// iterator, which keeps removal during the walk valid.
template <typename Hash>
void dropUnused(Hash &hash, int card)
{
    for (auto it = hash.begin(); it != hash.end();) {
        // Keeps entries stamped by this card or the one before it. Example: once beginCard moves
        // to card 5, stamps 4 and 5 stay and stamp 3 is erased.
        if (it->card < card - 1)
            it = hash.erase(it);
        else
            ++it;
    }
}

// Where a rectangle of the painter's coordinates lands on the device, for a
// transform that only scales (positively) and moves; false otherwise.
bool deviceRect(QPainter *painter, const QRectF &rect, QTransform *transform, QRectF *mapped)
{
    *transform = painter->deviceTransform();
    // TxScale and below covers identity, translation and scaling; rotation, shear and projection
    // are rejected. A mirroring scale is also rejected, because the cached image is later drawn
    // upright at the mapped rectangle.
    if (transform->type() > QTransform::TxScale || transform->m11() <= 0 || transform->m22() <= 0)
        return false;
    *mapped = transform->mapRect(rect);
    return true;
}

} // namespace

// Increments before evicting, so what the card just finished used survives into the new card.
void PrintRenderCache::beginCard()
{
    ++m_card;
    dropUnused(m_entries, m_card);
    dropUnused(m_drawings, m_card);
}

// The card counter is left as it is, so stamps keep increasing after a clear.
void PrintRenderCache::clear()
{
    m_entries.clear();
    m_drawings.clear();
    m_problems.clear();
}

void PrintRenderCache::reportProblem(const QString &item, const QString &reason)
{
    // The same item and reason from several passes produce one line only.
    const QString line = QStringLiteral("%1: %2").arg(item, reason);
    if (!m_problems.contains(line))
        m_problems.append(line);
}

QStringList PrintRenderCache::takeProblems()
{
    QStringList problems;
    // Swapping leaves the stored list empty, so the next call returns only later reports, and
    // de-duplication starts again from nothing.
    problems.swap(m_problems);
    return problems;
}

// A miss renders `paint` once into a transparent image the size of the covered device pixels; a
// hit reuses that image. In both cases the image is blitted at those pixels.
bool PrintRenderCache::drawCached(QPainter *painter, const QByteArray &key, const QRectF &bounds,
                                  const QPainterPath &clip, const std::function<void(QPainter *)> &paint)
{
    QTransform t;
    QRectF d;
    if (!deviceRect(painter, bounds, &t, &d))
        return false;
    // Rounds outward to whole pixels. Example: d from x 10.3 to 15.5 and y 20.6 to 23.6 gives
    // pixels at (10, 20), 6 wide and 4 high.
    const QRect pixels = d.toAlignedRect();
    // Nothing to draw, but the call still counts as handled, so the caller does not fall back to
    // drawing directly.
    if (pixels.isEmpty())
        return true;
    // The raw bytes of scale and offset and the low byte of the render hints are appended. The
    // same drawing at another position or scale therefore gets its own entry, and only
    // bit-identical transforms share one.
    QByteArray fullKey = key;
    for (qreal v : {t.m11(), t.m22(), t.dx(), t.dy()})
        fullKey.append(reinterpret_cast<const char *>(&v), sizeof v);
    fullKey.append(char(painter->renderHints()));
    auto it = m_drawings.find(fullKey);
    if (it == m_drawings.end()) {
        Entry entry;
        entry.image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        const QPaintDevice *device = painter->device();
        // Gives the image the device's logical resolution (600 dpi becomes about 23622 dots per
        // metre), so the offscreen painter resolves resolution-dependent sizes as the device
        // would.
        entry.image.setDotsPerMeterX(qRound(device->logicalDpiX() / 0.0254));
        entry.image.setDotsPerMeterY(qRound(device->logicalDpiY() / 0.0254));
        // A transparent premultiplied start means pixels the drawing does not touch leave the
        // device unchanged when the image is composited.
        entry.image.fill(Qt::transparent);
        QPainter p(&entry.image);
        p.setRenderHints(painter->renderHints());
        // The same transform less the whole pixels of the corner: the drawing
        // falls on the same fractions of pixels as it would on the device.
        p.setTransform(t * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
        // Set after the transform, so the clip is read in item coordinates, like bounds.
        if (!clip.isEmpty())
            p.setClipPath(clip);
        paint(&p);
        // Painting is finished before the image is copied into the hash.
        p.end();
        it = m_drawings.insert(fullKey, entry);
    }
    // Stamped on every use, hit or miss, so beginCard keeps what this card used.
    it->card = m_card;
    painter->save();
    // The image is already in device pixels, so it is drawn with the identity transform; restore
    // brings back the caller's transform and state.
    painter->resetTransform();
    painter->drawImage(pixels.topLeft(), it->image);
    painter->restore();
    return true;
}

// Returns a reference into m_entries, valid only until that hash is next changed. A black key is
// built from the colour version of the same key, which is fetched or built (and cached and
// stamped) through the recursive call.
const QImage &PrintRenderCache::image(const Key &key, const QPixmap &picture)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        Entry entry;
        if (key.black) {
            Key colour = key;
            colour.black = false;
            QImage image = this->image(colour, picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Gives this image its own pixel data before the per-pixel writes, so the cached
            // colour image keeps its pixels.
            image.detach();
            const QRgb white = qRgba(255, 255, 255, 255);
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    // Alpha is checked alone: any pixel with any coverage, however faint, becomes
                    // fully opaque white, and only fully transparent pixels stay as they were.
                    if (qAlpha(line[x]) != 0)
                        line[x] = white;
                }
            }
            entry.image = image;
        } else {
            QImage source = picture.toImage();
            // A null source rectangle means the whole picture; otherwise the crop comes first, in
            // the pixmap's own pixels, and only the cropped part is scaled.
            if (!key.source.isNull())
                source = source.copy(key.source);
            // IgnoreAspectRatio makes the result exactly key.size, matching the device pixels
            // computed in drawPicture.
            entry.image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(key.size, Qt::IgnoreAspectRatio,
                                      key.smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
        }
        it = m_entries.insert(key, entry);
    }
    it->card = m_card;
    return it->image;
}

bool PrintRenderCache::drawPicture(QPainter *painter, const QRectF &target, const QPixmap &picture,
                                   const QRectF &source, bool smooth, bool black)
{
    QTransform t;
    QRectF d;
    if (!deviceRect(painter, target, &t, &d))
        return false;
    // Each edge is rounded on its own rather than the width, so two targets that share an edge
    // round it the same way and meet without gap or overlap. Example: left 10.4 and right 30.6
    // give left 10 and a width of 31 - 10 = 21.
    const int left = qRound(d.left());
    const int top = qRound(d.top());
    const QSize size(qRound(d.right()) - left, qRound(d.bottom()) - top);
    // An empty area or an empty picture counts as drawn, so the caller does not fall back.
    if (size.isEmpty() || picture.isNull())
        return true;
    // The source rectangle is rounded to integers for the key, and the pixmap's cache key ties the
    // entry to its pixel data, so items drawing the same pixmap data at the same size share one
    // entry.
    const Key key{picture.cacheKey(), source.toRect(), size, smooth, black};
    const QImage &scaled = image(key, picture);
    // Drawn at the device's own pixels: no scaling left to do.
    painter->save();
    painter->resetTransform();
    painter->drawImage(QPoint(left, top), scaled);
    painter->restore();
    return true;
}
