#pragma once

#include <QHash>
#include <QImage>
#include <QRect>

class QPainter;
class QPixmap;
class QRectF;

// Pictures of a print job already scaled to the printer's raster, and their
// black-pass copies, so that the three passes of a card and the cards after
// it do not scale and convert the same picture again.
//
// A print rendering makes its cache active for the thread while it renders
// (Scope); the picture items then draw through it. Pictures that a card did
// not use are dropped when the next card begins.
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
    int size() const { return m_entries.size(); }

    // Draws the source part of the picture (all of it for a null rectangle)
    // into target, from a copy scaled to the device pixels it covers; with
    // black, every visible pixel is opaque white. False, with nothing drawn,
    // when the painter's transform is more than a positive scale and a
    // translation.
    bool drawPicture(QPainter *painter, const QRectF &target, const QPixmap &picture, const QRectF &source,
                     bool smooth, bool black);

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
    int m_card = 0;
};
