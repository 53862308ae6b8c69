/*
 * Implements the palette and the shape helpers that icon drawings call on a painter already scaled
 * to the 32-unit grid. Each helper sets the pen, and the brush where it fills, before it draws, so
 * a caller cannot count on its own pen or brush surviving a call. Only arrowHead and glyph save
 * and restore the painter; the others leave their last pen and brush set. Shapes take centres or
 * rectangles in grid units and derive radii, folds and proportions from those sizes, while glyph
 * alone converts to device pixels through the current transform.
 */
#include "Pictograms.h"

#include <QFont>
#include <QPainterPath>
#include <QtMath>

namespace Pal {
const QColor ink(0x2f, 0x3e, 0x4e);
const QColor inkSoft(0x7a, 0x8a, 0x9b);
const QColor paper(0xff, 0xff, 0xff);
const QColor shade(0xe3, 0xe9, 0xef);
const QColor blue(0x2b, 0x7c, 0xd3);
const QColor blueLight(0xbf, 0xdb, 0xf7);
const QColor green(0x2e, 0x9e, 0x50);
const QColor red(0xd6, 0x45, 0x41);
const QColor amber(0xe8, 0xa8, 0x2e);
const QColor amberLight(0xf8, 0xda, 0x8e);
} // namespace Pal

namespace Draw {

QPen pen(const QColor &color, qreal width)
{
    // Round caps carry each stroke half its width past both end points, and round joins replace
    // mitred spikes at sharp path corners.
    QPen result(color, width);
    result.setCapStyle(Qt::RoundCap);
    result.setJoinStyle(Qt::RoundJoin);
    return result;
}

QRectF cardRect(const QPointF &c, qreal longSide, bool portrait)
{
    // The short side keeps the 85.6 : 54 ratio, so a long side of 20 gives about 12.62; portrait
    // swaps width and height.
    const qreal shortSide = longSide * 54.0 / 85.6;
    const QSizeF size = portrait ? QSizeF(shortSide, longSide) : QSizeF(longSide, shortSide);
    return QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(),
                  size.height());
}

void card(QPainter &p, const QRectF &r, const QColor &fill)
{
    // The corner radius is 12% of the shorter side but never below 1.5, so a 20 by 12.62 card gets
    // about 1.51 and a 10 by 6.31 card is raised from 0.76 to 1.5.
    const qreal radius = qMax<qreal>(1.5, qMin(r.width(), r.height()) * 0.12);
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

void page(QPainter &p, const QRectF &r, qreal fold)
{
    // The outline cuts the top right corner diagonally, fold units along each edge.
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::paper);
    p.drawPath(path);
    // This triangle is left open, so its stroke draws only the vertical and horizontal edges,
    // while the fill closes it; the diagonal was already stroked with the page outline.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(Pal::shade);
    p.drawPath(corner);
}

void textLines(QPainter &p, const QRectF &r, int count, const QColor &color, qreal width)
{
    p.setPen(pen(color, width));
    // Lines are spread evenly from top to bottom of r: count 4 over a height of 9 puts them at top
    // + 0, 3, 6 and 9. A single line sits at the top, and a count of zero or less draws nothing.
    const qreal step = count > 1 ? r.height() / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
        const qreal y = r.top() + i * step;
        // Only the last of several lines is shortened to 60% of the width; a single line keeps the
        // full width.
        const qreal right = (i == count - 1 && count > 1) ? r.left() + r.width() * 0.6 : r.right();
        p.drawLine(QPointF(r.left(), y), QPointF(right, y));
    }
}

void person(QPainter &p, const QRectF &r, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // On a 32 by 32 rectangle the head radius is 7.04 with its centre 8.32 below the top, and the
    // body starts at 17.28.
    const qreal headR = r.width() * 0.22;
    const QPointF head(r.center().x(), r.top() + headR + r.height() * 0.04);
    p.drawEllipse(head, headR, headR);
    QPainterPath body;
    const qreal top = head.y() + headR + r.height() * 0.06;
    body.moveTo(r.left(), r.bottom());
    // Both control points lie at the body's top height, so the curve's apex reaches only three
    // quarters of the way from the bottom up to that height.
    body.cubicTo(r.left(), top, r.right(), top, r.right(), r.bottom());
    body.closeSubpath();
    p.drawPath(body);
}

void arrowHead(QPainter &p, const QPointF &tip, qreal angleDeg, const QColor &color, qreal size)
{
    p.save();
    p.translate(tip);
    // The head is built pointing along +x with its tip at the origin, its base at x = -size and
    // half as wide as 0.8 * size; save and restore undo the transform.
    p.rotate(angleDeg);
    QPainterPath head;
    head.moveTo(0, 0);
    head.lineTo(-size, -size * 0.8);
    head.lineTo(-size, size * 0.8);
    head.closeSubpath();
    p.setPen(pen(color, 1));
    p.setBrush(color);
    p.drawPath(head);
    p.restore();
}

void arrow(QPainter &p, const QPointF &from, const QPointF &to, const QColor &color, qreal width,
           qreal head)
{
    const QLineF line(from, to);
    QLineF shaft(from, to);
    // The shaft stops 0.8 * head short of the tip so its round cap stays under the head; points
    // closer than that give a zero-length shaft.
    shaft.setLength(qMax<qreal>(0, line.length() - head * 0.8));
    p.setPen(pen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawLine(shaft);
    // QLineF::angle counts counter-clockwise with y up, while rotate turns clockwise on screen,
    // hence the sign change: a line straight down has angle 270 and rotates by -270, pointing +x
    // downward.
    arrowHead(p, to, -line.angle(), color, head);
}

void arcArrow(QPainter &p, const QPointF &c, qreal r, qreal startDeg, qreal sweepDeg,
              const QColor &color, qreal width, qreal head)
{
    // Leave room for the head at the end of the sweep.
    const qreal headDeg = qRadiansToDegrees(head * 0.8 / r) * (sweepDeg < 0 ? -1 : 1);
    QPainterPath path;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    path.arcMoveTo(box, startDeg);
    // The arc ends short by the head's length turned into degrees, with the sweep's sign: r 10 and
    // head 4.5 give 3.6 / 10 radians, about 20.6 degrees.
    path.arcTo(box, startDeg, sweepDeg - headDeg);
    p.setPen(pen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const qreal end = qDegreesToRadians(startDeg + sweepDeg);
    // The y term is subtracted because arc angles grow counter-clockwise while screen y grows
    // downward.
    const QPointF tip(c.x() + r * qCos(end), c.y() - r * qSin(end));
    // Tangent direction on screen (y down): counter-clockwise sweeps turn left.
    const qreal tangent = -(startDeg + sweepDeg) + (sweepDeg > 0 ? -90 : 90);
    // For start 0 and sweep 90 the tip is at the top of the circle and the tangent is -180, so the
    // head points left, the way a counter-clockwise sweep moves there.
    arrowHead(p, tip, tangent, color, head);
}

void badge(QPainter &p, const QPointF &c, qreal r, const QColor &fill)
{
    p.setPen(pen(Pal::paper, 1.5));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
}

void plusSign(QPainter &p, const QPointF &c, qreal half, const QColor &color, qreal width)
{
    p.setPen(pen(color, width));
    p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - half), QPointF(c.x(), c.y() + half));
}

void crossSign(QPainter &p, const QPointF &c, qreal half, const QColor &color, qreal width)
{
    p.setPen(pen(color, width));
    p.drawLine(QPointF(c.x() - half, c.y() - half), QPointF(c.x() + half, c.y() + half));
    p.drawLine(QPointF(c.x() - half, c.y() + half), QPointF(c.x() + half, c.y() - half));
}

void gear(QPainter &p, const QPointF &c, qreal r, const QColor &color)
{
    const int teeth = 8;
    QPainterPath path;
    const qreal inner = r * 0.74;
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth spans four steps of 11.25 degrees, shifted back half a step; steps 1 and 2
        // sit on the outer radius and steps 0 and 3 on the inner, giving flat tooth tops.
        const qreal a = qDegreesToRadians(i * 360.0 / (teeth * 4) - 360.0 / (teeth * 8));
        const qreal rr = (i % 4 == 1 || i % 4 == 2) ? r : inner;
        const QPointF pt(c.x() + rr * qCos(a), c.y() + rr * qSin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    path.addEllipse(c, r * 0.32, r * 0.32);
    // Odd-even filling turns the added circle into a hole through the gear.
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(pen(Pal::paper, 1.2));
    p.setBrush(color);
    p.drawPath(path);
}

void magnifier(QPainter &p, const QPointF &c, qreal r, const QColor &rim)
{
    const qreal d = r * 0.7071;
    p.setPen(pen(rim, 3.5));
    // The handle starts just beyond where the lower right 45-degree diagonal meets the rim and
    // runs out to 1.9 r along it; the lens drawn afterwards covers its inner end.
    p.drawLine(QPointF(c.x() + d + 1, c.y() + d + 1), QPointF(c.x() + r * 1.9, c.y() + r * 1.9));
    p.setPen(pen(rim, 2));
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(c, r, r);
}

void cylinder(QPainter &p, const QRectF &r)
{
    const qreal cap = r.height() * 0.24;
    QPainterPath body;
    body.moveTo(r.left(), r.top() + cap / 2);
    body.lineTo(r.left(), r.bottom() - cap / 2);
    // The bottom arc sweeps through the lowest point of the base ellipse, and the top arc runs
    // back along the lower half of the top ellipse.
    body.arcTo(QRectF(r.left(), r.bottom() - cap, r.width(), cap), 180, 180);
    body.lineTo(r.right(), r.top() + cap / 2);
    body.arcTo(QRectF(r.left(), r.top(), r.width(), cap), 0, -180);
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::blueLight);
    p.drawPath(body);
    // Bands between the platters.
    p.setBrush(Qt::NoBrush);
    // With a height of 24 the cap is 5.76 and band 6.08, so the two half rings sit 6.08 and 12.16
    // below the top.
    const qreal band = (r.height() - cap) / 3;
    for (int i = 1; i < 3; ++i) {
        const QRectF ring(r.left(), r.top() + i * band, r.width(), cap);
        // drawArc takes sixteenths of a degree; this draws only the lower half of each ring.
        p.drawArc(ring, 180 * 16, 180 * 16);
    }
    p.setBrush(Pal::paper);
    // The full top ellipse is drawn last so it covers the body behind the cap.
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), cap));
}

void printer(QPainter &p, const QRectF &r)
{
    const qreal w = r.width();
    const qreal h = r.height();
    // Paper in, paper out.
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::paper);
    // The incoming sheet is drawn before the body, which covers its lower part between 0.3 and 0.4
    // of the height.
    p.drawRect(QRectF(r.left() + w * 0.22, r.top(), w * 0.56, h * 0.4));
    // Body.
    p.setBrush(Pal::inkSoft);
    p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.3, w, h * 0.45), 2, 2);
    p.setPen(pen(Pal::paper, 1.5));
    p.setBrush(Pal::green);
    p.drawEllipse(QPointF(r.right() - w * 0.14, r.top() + h * 0.44), 1.3, 1.3);
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::paper);
    // The outgoing sheet is drawn over the body, which ends at 0.75 of the height.
    p.drawRect(QRectF(r.left() + w * 0.22, r.top() + h * 0.6, w * 0.56, h * 0.4));
    p.setPen(pen(Pal::blue, 1.2));
    p.drawLine(QPointF(r.left() + w * 0.32, r.top() + h * 0.76),
               QPointF(r.left() + w * 0.68, r.top() + h * 0.76));
    p.drawLine(QPointF(r.left() + w * 0.32, r.top() + h * 0.88),
               QPointF(r.left() + w * 0.56, r.top() + h * 0.88));
}

void window(QPainter &p, const QRectF &r, const QColor &title)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::paper);
    p.drawRect(r);
    p.setBrush(title);
    // The title bar takes 30% of the height but at most 5 units: a height of 10 gives 3, a height
    // of 20 gives 5.
    p.drawRect(QRectF(r.left(), r.top(), r.width(), qMin<qreal>(5, r.height() * 0.3)));
}

void floppy(QPainter &p, const QRectF &r)
{
    const qreal w = r.width();
    const qreal h = r.height();
    QPainterPath body;
    body.moveTo(r.topLeft());
    body.lineTo(r.right() - w * 0.14, r.top());
    body.lineTo(r.right(), r.top() + h * 0.14);
    body.lineTo(r.bottomRight());
    body.lineTo(r.bottomLeft());
    body.closeSubpath();
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::blue);
    p.drawPath(body);
    // Shutter and label.
    p.setBrush(Pal::shade);
    p.drawRect(QRectF(r.left() + w * 0.24, r.top(), w * 0.5, h * 0.32));
    p.setBrush(Pal::ink);
    p.setPen(Qt::NoPen);
    // The shutter's slot is filled without an outline.
    p.drawRect(QRectF(r.left() + w * 0.54, r.top() + h * 0.06, w * 0.12, h * 0.2));
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::paper);
    p.drawRect(QRectF(r.left() + w * 0.16, r.top() + h * 0.5, w * 0.68, h * 0.5));
    p.setPen(pen(Pal::inkSoft, 1));
    p.drawLine(QPointF(r.left() + w * 0.28, r.top() + h * 0.68),
               QPointF(r.left() + w * 0.72, r.top() + h * 0.68));
    p.drawLine(QPointF(r.left() + w * 0.28, r.top() + h * 0.84),
               QPointF(r.left() + w * 0.6, r.top() + h * 0.84));
}

void glyph(QPainter &p, const QRectF &r, const QString &text, qreal pixelSize, const QColor &color,
           bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // m11 is the transform's horizontal scale, so 14 on the grid at scale 2 becomes 28 pixels,
    // never less than 1.
    font.setPixelSize(qMax(1, qRound(pixelSize * p.transform().m11())));
    font.setBold(bold);
    // Draw untransformed so the pixel size is exact at every output scale.
    p.save();
    // The rectangle is mapped to device coordinates before the transform is reset, so the text
    // stays where the grid placed it.
    const QRectF target = p.transform().mapRect(r);
    p.resetTransform();
    p.setFont(font);
    p.setPen(color);
    p.drawText(target, Qt::AlignCenter, text);
    p.restore();
}

void handle(QPainter &p, const QPointF &c, qreal half)
{
    p.setPen(pen(Pal::ink, 1));
    p.setBrush(Pal::paper);
    // The square's side is 2 * half, 3.5 units with the default.
    p.drawRect(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half));
}

} // namespace Draw
