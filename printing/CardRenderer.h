#pragma once

#include "items/PrintRenderCache.h"

#include <QImage>

class DrawScene;
struct PrintOptionData;

// The printer's raster: resolution and size in pixels, by driver,
// resolution choice and orientation.
struct PrintRaster
{
    int dpiX = 300;
    int dpiY = 300;
    int width = 1012;
    int height = 648;

    static PrintRaster forJob(const PrintOptionData &job);
};

// Renders card sides into the printer's colour, black and overlay panels at
// the printer's raster. It keeps, for the job, the pictures already scaled to
// the raster and their black copies.
class CardRenderer
{
public:
    explicit CardRenderer(const PrintRaster &raster);

    const PrintRaster &raster() const { return m_raster; }
    PrintRenderCache &cache() { return m_cache; }

    // The next card: pictures the card before did not use are let go.
    void beginCard() { m_cache.beginCard(); }

    // The three passes of a side. Images of the wrong size or format are made
    // anew; others are drawn over. With saveRaw the panels are also written
    // as bitmaps (names prefixed by `rawName`) into the private temporary
    // folder. The side keeps its own resolution and ends in the colour pass.
    void renderSide(DrawScene *side, QImage *color, QImage *black, QImage *overlay, bool saveRaw = false,
                    const QString &rawName = QString());

private:
    PrintRaster m_raster;
    PrintRenderCache m_cache;
};
