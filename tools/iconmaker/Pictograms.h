#pragma once

// Drawing vocabulary shared by all icons: one palette and the recurring
// shapes (cards, pages, printer, database, windows, badges). Icons are drawn
// on a 32 by 32 grid; the painter's transform scales them to the output size.

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace Pal {
extern const QColor ink;        // outlines, glyphs
extern const QColor inkSoft;    // secondary lines
extern const QColor paper;      // light fill
extern const QColor shade;      // pale grey fill
extern const QColor blue;       // the accent
extern const QColor blueLight;  // pale accent fill
extern const QColor green;      // go
extern const QColor red;        // stop, remove
extern const QColor amber;      // folders, chip contacts, pause
extern const QColor amberLight;
} // namespace Pal

namespace Draw {

QPen pen(const QColor &color, qreal width = 1.5);

// A plastic card in ID-1 proportions (85.6 : 54), centred on c.
QRectF cardRect(const QPointF &c, qreal longSide, bool portrait = false);
void card(QPainter &p, const QRectF &r, const QColor &fill = Pal::paper);

// A sheet of paper with a folded top right corner.
void page(QPainter &p, const QRectF &r, qreal fold = 5);
// Horizontal text lines inside r.
void textLines(QPainter &p, const QRectF &r, int count, const QColor &color = Pal::inkSoft,
               qreal width = 1.5);

// Head and shoulders inside r.
void person(QPainter &p, const QRectF &r, const QColor &color);

// A straight arrow with a filled head at `to`.
void arrow(QPainter &p, const QPointF &from, const QPointF &to, const QColor &color,
           qreal width = 2, qreal head = 4.5);
// A filled arrow head at tip, pointing along the given angle (degrees, y down).
void arrowHead(QPainter &p, const QPointF &tip, qreal angleDeg, const QColor &color,
               qreal size = 4.5);
// A circular arc with an arrow head at its end. Angles in degrees, counter-
// clockwise from three o'clock, as QPainterPath::arcTo takes them.
void arcArrow(QPainter &p, const QPointF &c, qreal r, qreal startDeg, qreal sweepDeg,
              const QColor &color, qreal width = 2, qreal head = 4.5);

// Round badge with a white ring, for the small sign in a corner.
void badge(QPainter &p, const QPointF &c, qreal r, const QColor &fill);
void plusSign(QPainter &p, const QPointF &c, qreal half, const QColor &color, qreal width = 2);
void crossSign(QPainter &p, const QPointF &c, qreal half, const QColor &color, qreal width = 2);
void gear(QPainter &p, const QPointF &c, qreal r, const QColor &color = Pal::ink);
void magnifier(QPainter &p, const QPointF &c, qreal r, const QColor &rim = Pal::ink);

void cylinder(QPainter &p, const QRectF &r);
void printer(QPainter &p, const QRectF &r);
void window(QPainter &p, const QRectF &r, const QColor &title = Pal::blue);
void floppy(QPainter &p, const QRectF &r);

// A bold glyph from the system's sans serif, centred in r.
void glyph(QPainter &p, const QRectF &r, const QString &text, qreal pixelSize,
           const QColor &color, bool bold = true);

// A small filled square handle, as on selected items.
void handle(QPainter &p, const QPointF &c, qreal half = 1.75);

} // namespace Draw
