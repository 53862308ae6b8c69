#include "items/PrintRenderCache.h"

#include <QPainter>
#include <QPixmap>
#include <QRectF>

namespace {
thread_local PrintRenderCache *t_active = nullptr;
}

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

PrintRenderCache::Scope::Scope(PrintRenderCache *cache)
    : m_previous(t_active)
{
    t_active = cache;
}

PrintRenderCache::Scope::~Scope()
{
    t_active = m_previous;
}

void PrintRenderCache::beginCard()
{
    ++m_card;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->card < m_card - 1)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

void PrintRenderCache::clear()
{
    m_entries.clear();
}

const QImage &PrintRenderCache::image(const Key &key, const QPixmap &picture)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        Entry entry;
        if (key.black) {
            Key colour = key;
            colour.black = false;
            QImage image = this->image(colour, picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image.detach();
            const QRgb white = qRgba(255, 255, 255, 255);
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(line[x]) != 0)
                        line[x] = white;
                }
            }
            entry.image = image;
        } else {
            QImage source = picture.toImage();
            if (!key.source.isNull())
                source = source.copy(key.source);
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
    const QTransform t = painter->deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0)
        return false;
    const QRectF d = t.mapRect(target);
    const int left = qRound(d.left());
    const int top = qRound(d.top());
    const QSize size(qRound(d.right()) - left, qRound(d.bottom()) - top);
    if (size.isEmpty() || picture.isNull())
        return true;
    const Key key{picture.cacheKey(), source.toRect(), size, smooth, black};
    const QImage &scaled = image(key, picture);
    // Drawn at the device's own pixels: no scaling left to do.
    painter->save();
    painter->resetTransform();
    painter->drawImage(QPoint(left, top), scaled);
    painter->restore();
    return true;
}
