#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <functional>

class QPainter;
class QPainterPath;
class QPixmap;
class QRectF;

// Pictures of a print job already scaled to the printer's raster, their
// black-pass copies, and drawings (texts) made at the raster's pixels, so
// that the passes of a card and the cards after it do not scale, convert or
// rasterise the same thing again.
//
// A print rendering makes its cache active for the thread while it renders
// (Scope); the items then draw through it. What a card did not use is
// dropped when the next card begins.
//
// Items that cannot draw for print what the card asks of them (a barcode
// that cannot be made of its data, a record's picture that cannot be read)
// tell it here, so that such a card is not printed.
class PrintRenderCache
{
public:
    PrintRenderCache() = default;
    PrintRenderCache(const PrintRenderCache &) = delete;
    PrintRenderCache &operator=(const PrintRenderCache &) = delete;

    // The cache active on this thread, or null.
    static PrintRenderCache *active();

    class Scope
    {
    public:
        explicit Scope(PrintRenderCache *cache);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        PrintRenderCache *m_previous;
    };

    // The next card: what the card before it did not use is dropped.
    void beginCard();
    void clear();
    int size() const { return m_entries.size() + m_drawings.size(); }

    // An item (by its name) could not draw what it was asked to, and why.
    // Told once however many passes draw it.
    void reportProblem(const QString &item, const QString &reason);
    // What was told since the last call, as "item: reason" lines.
    QStringList takeProblems();

    // Draws the source part of the picture (all of it for a null rectangle)
    // into target, from a copy scaled to the device pixels it covers; with
    // black, every visible pixel is opaque white. False, with nothing drawn,
    // when the painter's transform is more than a positive scale and a
    // translation.
    bool drawPicture(QPainter *painter, const QRectF &target, const QPixmap &picture, const QRectF &source,
                     bool smooth, bool black);

    // Draws what `paint` draws within bounds (item coordinates, clipped to
    // clip when it is not empty) from a copy made at the device's pixels the
    // first time this key is drawn with this transform. The key names
    // everything the drawing depends on besides the transform. False, with
    // nothing drawn, when the painter's transform is more than a positive
    // scale and a translation.
    bool drawCached(QPainter *painter, const QByteArray &key, const QRectF &bounds, const QPainterPath &clip,
                    const std::function<void(QPainter *)> &paint);

private:
    struct Key
    {
        qint64 picture;
        QRect source;
        QSize size;
        bool smooth;
        bool black;
        bool operator==(const Key &o) const
        {
            return picture == o.picture && source == o.source && size == o.size && smooth == o.smooth
                   && black == o.black;
        }
    };
    struct Entry
    {
        QImage image;
        int card = 0;
    };
    friend uint qHash(const Key &key, uint seed);

    const QImage &image(const Key &key, const QPixmap &picture);

    QHash<Key, Entry> m_entries;
    QHash<QByteArray, Entry> m_drawings;
    int m_card = 0;
    QStringList m_problems;
};
