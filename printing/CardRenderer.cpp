/*
 * Renders one card side into three ARGB images, for the colour, black and overlay passes, at a
 * raster chosen by PrintRaster::forJob from the job's driver name, resolution and orientation.
 * renderSide switches the scene to the raster's dpi when it differs and remembers each item's size
 * and corner. It crops an oversized scene rectangle around its centre, draws the three ribbon
 * passes and optionally saves them as BMPs. Finally it restores the scene's dpi and each item's
 * stored values.
 */
#include "printing/CardRenderer.h"

#include "core/TempFolder.h"
#include "editor/DrawScene.h"
#include "items/ItemOps.h"
#include "printing/PrintOptionData.h"

#include <QPainter>
#include <QVector>

// Starts from 300 dpi and 1012 by 648 pixels. "Halvex T1" uses 305 dpi with a long side of 1030,
// "Halvex T4" uses 610 dpi at 2060 by 1296, and any other driver with Resolution 1 keeps 300 dpi
// but uses a long side of 2024. Orientation 2 puts the long side across, so a T4 job with
// orientation 1 gets a width of 1296 and a height of 2060.
PrintRaster PrintRaster::forJob(const PrintOptionData &job)
{
    const QString driver = job.driverName();
    PrintRaster r;
    int longSide = 1012;
    int shortSide = 648;
    if (driver.contains(QLatin1String("Halvex T1"))) {
        r.dpiX = r.dpiY = 305;
        longSide = 1030;
    } else if (driver.contains(QLatin1String("Halvex T4"))) {
        r.dpiX = r.dpiY = 610;
        longSide = 2060;
        shortSide = 1296;
    } else if (job.Resolution == 1) {
        longSide = 2024;
    }
    r.width = job.Orientation == 2 ? longSide : shortSide;
    r.height = job.Orientation == 2 ? shortSide : longSide;
    return r;
}

CardRenderer::CardRenderer(const PrintRaster &raster)
    : m_raster(raster)
{
}

void CardRenderer::renderSide(DrawScene *side, QImage *color, QImage *black, QImage *overlay, bool saveRaw,
                              const QString &rawName)
{
    const QSize size(m_raster.width, m_raster.height);
    for (QImage *image : {color, black, overlay}) {
        // Images that already have this size and format are reused. Each pass overwrites every
        // pixel of the target, so no earlier card shows through.
        if (image->size() != size || image->format() != QImage::Format_ARGB32_Premultiplied)
            *image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }

    // The side is drawn at the printer's resolution, then given back its own;
    // neither is saved as the document's. Every item, the members of groups
    // at any depth included, is laid out for it. The items keep the lengths
    // they had: a way through pixels and back could lose a little, which
    // card after card would add up.
    const double ownX = side->dpiX();
    const double ownY = side->dpiY();
    // Items are stored and the dpi is switched only when the scene's dpi differs from the
    // raster's.
    const bool rescale = ownX != m_raster.dpiX || ownY != m_raster.dpiY;
    struct Stored
    {
        GraphicsItem *item;
        double width, height;
        QPointF corner;
    };
    QVector<Stored> stored;
    if (rescale) {
        for (QGraphicsItem *each : side->items()) {
            if (GraphicsItem *item = ItemOps::cardItem(each))
                stored.append({item, item->widthU, item->heightU, item->leftTop});
        }
        side->useDpi(m_raster.dpiX, m_raster.dpiY);
    }

    QRectF source = side->sceneRect();
    const QRectF target(0, 0, m_raster.width, m_raster.height);
    // A wider scene is cropped around its centre. For example, a width of 1100 on a 1012 raster
    // moves the left edge by 44. A smaller scene is stretched to the target, because the aspect
    // ratio is ignored when rendering.
    if (source.width() > m_raster.width) {
        source.setLeft(source.left() + int((source.width() - m_raster.width) * 0.5));
        source.setWidth(m_raster.width);
    }
    if (source.height() > m_raster.height) {
        source.setTop(source.top() + int((source.height() - m_raster.height) * 0.5));
        source.setHeight(m_raster.height);
    }

    side->clearSelection();
    PrintRenderCache::Scope scope(&m_cache);
    const struct
    {
        QImage *image;
        Qt::GlobalColor ground;
        GraphicsItem::RendeRibbon pass;
    } passes[] = {{color, Qt::white, GraphicsItem::RbYMC},
                  {black, Qt::white, GraphicsItem::RbK},
                  {overlay, Qt::black, GraphicsItem::RbO}};
    for (const auto &p : passes) {
        QPainter painter(p.image);
        // Source mode writes the ground colour, alpha included, over whatever the image held.
        // Items are then blended over it with SourceOver. The overlay pass starts on black, the
        // other two on white.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(target, p.ground);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        side->setRenderRibbon(p.pass);
        side->render(&painter, target, source, Qt::IgnoreAspectRatio);
    }
    // The items paint their own colours again outside print output.
    side->setRenderRibbon(GraphicsItem::RbYMC);

    if (saveRaw) {
        const QString folder = TempFolder::path();
        // If no temporary folder is available, the bitmaps are not saved.
        if (!folder.isEmpty()) {
            color->save(folder + QStringLiteral("/tmb_%1Color.bmp").arg(rawName), "BMP");
            black->save(folder + QStringLiteral("/tmb_%1K.bmp").arg(rawName), "BMP");
            overlay->save(folder + QStringLiteral("/tmb_%1O.bmp").arg(rawName), "BMP");
        }
    }
    if (rescale) {
        // The stored lengths and corners are assigned after useDpi returns, so they replace
        // whatever useDpi computed for each item.
        side->useDpi(ownX, ownY);
        for (const Stored &s : stored) {
            s.item->widthU = s.width;
            s.item->heightU = s.height;
            s.item->leftTop = s.corner;
        }
    }
}
