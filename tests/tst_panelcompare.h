#pragma once

// A printed panel against the card drawn at the side's own resolution and
// scaled to the printer's: the oracle of printing at another resolution.
// The reference never lays the side out again; it draws the side as it is,
// scaled by the painter, over the part of the card the printer's raster
// shows (the card at the printer's resolution, cut about its centre to the
// raster and stretched to it).

#include "core/AppUnit.h"
#include "editor/DrawScene.h"
#include "items/GraphicsEllipseItem.h"
#include "items/ItemOps.h"
#include "items/GraphicsLineItem.h"
#include "items/GraphicsPolygonItem.h"
#include "items/GraphicsRectItem.h"
#include "printing/CardRenderer.h"

#include <QImage>
#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cstdlib>

namespace PanelCompare {

struct Panels
{
    QImage color;
    QImage black;
    QImage overlay;
};

// The part of the side the printer's raster shows, in the side's own
// pixels. Items scale with the horizontal resolution on both axes.
inline QRectF printedPart(const DrawScene &side, const PrintRaster &raster)
{
    const int shortSide = int(DrawScene::CardShortSide * raster.dpiX * AppUnit::InchesPerTenth);
    const int longSide = int(DrawScene::CardLongSide * raster.dpiY * AppUnit::InchesPerTenth);
    QRectF source = side.cardDirection() == DrawScene::Landscape ? QRectF(0, 0, longSide, shortSide)
                                                                  : QRectF(0, 0, shortSide, longSide);
    if (source.width() > raster.width) {
        source.setLeft(source.left() + int((source.width() - raster.width) * 0.5));
        source.setWidth(raster.width);
    }
    if (source.height() > raster.height) {
        source.setTop(source.top() + int((source.height() - raster.height) * 0.5));
        source.setHeight(raster.height);
    }
    const double k = raster.dpiX / side.dpiX();
    return QRectF(source.topLeft() / k, source.size() / k);
}

// The three panels of the side drawn at its own resolution onto the raster.
inline Panels reference(DrawScene *side, const PrintRaster &raster)
{
    const QRectF source = printedPart(*side, raster);
    const QRectF target(0, 0, raster.width, raster.height);
    side->clearSelection();
    Panels panels;
    const struct
    {
        QImage *image;
        Qt::GlobalColor ground;
        GraphicsItem::RendeRibbon pass;
    } passes[] = {{&panels.color, Qt::white, GraphicsItem::RbYMC},
                  {&panels.black, Qt::white, GraphicsItem::RbK},
                  {&panels.overlay, Qt::black, GraphicsItem::RbO}};
    for (const auto &p : passes) {
        *p.image = QImage(raster.width, raster.height, QImage::Format_ARGB32_Premultiplied);
        p.image->fill(p.ground);
        QPainter painter(p.image);
        side->setRenderRibbon(p.pass);
        side->render(&painter, target, source, Qt::IgnoreAspectRatio);
    }
    side->setRenderRibbon(GraphicsItem::RbYMC);
    return panels;
}

// Pixels of one image that the other does not explain: a pixel is explained
// when each of its channels lies within tolerance of the range its
// neighbours in the other image span (the square of the radius around the
// same place), which lets edges move by anti-aliasing and rounding and
// nothing more. Both ways; pixels inside skip count neither way. The first
// unexplained pixel goes to first.
struct Difference
{
    int pixels = 0;
    QPoint first;
};

inline Difference unexplained(const QImage &printedImage, const QImage &referenceImage, int radius, int tolerance,
                              const QVector<QRect> &skip = {})
{
    Difference d;
    if (printedImage.size() != referenceImage.size()) {
        d.pixels = printedImage.width() * printedImage.height() + 1;
        return d;
    }
    const QImage a = printedImage.convertToFormat(QImage::Format_RGB32);
    const QImage b = referenceImage.convertToFormat(QImage::Format_RGB32);
    const int w = a.width();
    const int h = a.height();
    auto skipped = [&skip](int x, int y) {
        for (const QRect &r : skip) {
            if (r.contains(x, y))
                return true;
        }
        return false;
    };
    auto close = [tolerance](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance
               && std::abs(qBlue(p) - qBlue(q)) <= tolerance;
    };
    auto explained = [&](const QImage &in, int x, int y, QRgb p) {
        int lo[3] = {255, 255, 255};
        int hi[3] = {0, 0, 0};
        for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy) {
            const auto *line = reinterpret_cast<const QRgb *>(in.constScanLine(yy));
            for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx) {
                const int c[3] = {qRed(line[xx]), qGreen(line[xx]), qBlue(line[xx])};
                for (int i = 0; i < 3; ++i) {
                    lo[i] = std::min(lo[i], c[i]);
                    hi[i] = std::max(hi[i], c[i]);
                }
            }
        }
        const int v[3] = {qRed(p), qGreen(p), qBlue(p)};
        for (int i = 0; i < 3; ++i) {
            if (v[i] < lo[i] - tolerance || v[i] > hi[i] + tolerance)
                return false;
        }
        return true;
    };
    for (int y = 0; y < h; ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (close(pa[x], pb[x]) || skipped(x, y))
                continue;
            if (!explained(b, x, y, pa[x]) || !explained(a, x, y, pb[x])) {
                if (d.pixels++ == 0)
                    d.first = QPoint(x, y);
            }
        }
    }
    return d;
}

// Where a rectangle of the side (its own pixels) lands on the raster, with a
// margin around it.
inline QRect onRaster(const DrawScene &side, const PrintRaster &raster, const QRectF &rect, int margin)
{
    const QRectF part = printedPart(side, raster);
    const double sx = raster.width / part.width();
    const double sy = raster.height / part.height();
    const QRectF r((rect.x() - part.x()) * sx, (rect.y() - part.y()) * sy, rect.width() * sx, rect.height() * sy);
    return r.toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

// A shape of the side with its box (the side's pixels, before it turns),
// turn, mirrors, fill, outline (tenths of a millimetre, 0 for none) and the
// panels its black goes to. Kinds: 0 rectangle, 1 rounded rectangle,
// 2 ellipse, 3 polygon, 4 line.
struct Shape
{
    int kind = 0;
    QRectF box;
    double angle = 0;
    bool horizontalMirror = false;
    bool verticalMirror = false;
    QColor fill = Qt::red;
    int outline = 0;
    GraphicsItem::BlackType black = GraphicsItem::YMC;
};

inline GraphicsItem *addShape(DrawScene *side, const Shape &s)
{
    GraphicsItem *item = nullptr;
    const QRect box(0, 0, int(s.box.width()), int(s.box.height()));
    if (s.kind == 0 || s.kind == 1) {
        item = new GraphicsRectItem(box, s.kind == 1);
    } else if (s.kind == 2) {
        item = new GraphicsEllipseItem(box);
    } else {
        GraphicsPolygonItem *points = s.kind == 4 ? new GraphicsLineItem : new GraphicsPolygonItem;
        const QRectF b = s.box;
        const QList<QPointF> at = s.kind == 4
                                      ? QList<QPointF>{b.topLeft(), b.bottomRight()}
                                      : QList<QPointF>{b.topLeft(), {b.right(), b.top() + b.height() / 3},
                                                       b.bottomRight(), {b.left() + b.width() / 4, b.bottom()}};
        for (const QPointF &p : at)
            points->addPoint(p);
        points->endPoints(QPointF());
        item = points;
    }
    side->addItem(item);
    item->normalizeGeometry();
    item->setItemPos(s.box.center());
    item->setBrushColor(s.fill);
    item->setPenColor(Qt::blue);
    item->penWidth = s.outline;
    item->penstyle = s.outline > 0 ? GraphicsItem::SolidLine : GraphicsItem::NoPen;
    item->updatePen(false);
    item->setBlackType(s.black);
    item->setHorFlip(s.horizontalMirror);
    item->setVerFlip(s.verticalMirror);
    item->setAngle(s.angle);
    side->connectItemSignals(item);
    return item;
}

// Where each card item of a side is drawn: the corners of its rectangle on
// the card, in tenths of a millimetre, members of groups included.
inline QVector<QPolygonF> outlines(const DrawScene &side)
{
    QVector<QPolygonF> all;
    const double tenths = 254.0 / side.dpiX();
    for (QGraphicsItem *each : side.items(Qt::AscendingOrder)) {
        if (each->type() != GraphicsItem::Type)
            continue;
        const auto *item = static_cast<const GraphicsItem *>(each);
        QPolygonF corners = item->mapToScene(item->m_localRect);
        for (QPointF &p : corners)
            p *= tenths;
        all << corners;
    }
    return all;
}

// How far two drawings of the same items lie apart, in tenths of a
// millimetre: each outline is matched with the nearest outline of the other
// drawing (the largest distance of corresponding corners), and the worst
// match counts. A different number of items is infinitely far.
inline double farthest(const QVector<QPolygonF> &a, const QVector<QPolygonF> &b)
{
    if (a.size() != b.size())
        return 1e300;
    auto apart = [](const QPolygonF &p, const QPolygonF &q) {
        if (p.size() != q.size())
            return 1e300;
        double most = 0;
        for (int j = 0; j < p.size(); ++j)
            most = std::max(most, QLineF(p[j], q[j]).length());
        return most;
    };
    double worst = 0;
    for (const QVector<QPolygonF> *from : {&a, &b}) {
        const QVector<QPolygonF> &to = from == &a ? b : a;
        for (const QPolygonF &p : *from) {
            double nearest = 1e300;
            for (const QPolygonF &q : to)
                nearest = std::min(nearest, apart(p, q));
            worst = std::max(worst, nearest);
        }
    }
    return worst;
}

} // namespace PanelCompare
