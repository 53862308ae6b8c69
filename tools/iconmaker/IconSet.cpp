/*
 * Builds the list of icons the icon maker produces. Each IconSpec pairs an output file name with
 * either a drawing callback or ready SVG text. renderAt paints a callback onto a transparent
 * square image, scaled from the spec's grid to the requested pixel size. The drawing functions
 * work in grid units, mostly on a 32-unit square, and build on the Draw helpers and Pal colours as
 * well as the small helpers in the anonymous namespace. iconSet lists the specs grouped by
 * file-name prefix. The application card is produced both as a 256-pixel ICO and as a PNG, and the
 * face reference uses its own 94-unit grid.
 */
#include "IconSet.h"

#include "Pictograms.h"

#include <QPainterPath>
#include <QtMath>

#include <algorithm>

using namespace Draw;

namespace {

using Painter = QPainter;

// ---------------------------------------------------------------- helpers

void box(Painter &p, const QRectF &r, const QColor &fill = Pal::blue)
{
    // Draws a 1.2-wide ink outline over the given fill. Used for the plain rectangles in the
    // alignment, size and z-order icons.
    p.setPen(pen(Pal::ink, 1.2));
    p.setBrush(fill);
    p.drawRect(r);
}

// A line with a head at both ends, for sizes and spacings.
void dimension(Painter &p, const QPointF &a, const QPointF &b, const QColor &color = Pal::ink)
{
    const QLineF line(a, b);
    // Each half is measured from the midpoint toward one end and cut 2.5 short of it, so the shaft
    // stops inside the arrow heads. For a 20-unit line, each half is 7.5 long.
    QLineF inner(line.pointAt(0.5), a);
    inner.setLength(line.length() / 2 - 2.5);
    QLineF inner2(line.pointAt(0.5), b);
    inner2.setLength(line.length() / 2 - 2.5);
    p.setPen(pen(color, 1.2));
    p.drawLine(inner.p2(), inner2.p2());
    // The head at b uses the negated line angle and the head at a that angle plus 180, so the two
    // heads face opposite ways.
    arrowHead(p, b, -line.angle(), color, 3);
    arrowHead(p, a, -line.angle() + 180, color, 3);
}

void guide(Painter &p, const QPointF &a, const QPointF &b)
{
    // A thick 2-unit ink line that marks the edge the objects are aligned against.
    p.setPen(pen(Pal::ink, 2));
    p.drawLine(a, b);
}

void dashedGuide(Painter &p, const QPointF &a, const QPointF &b, const QColor &color = Pal::inkSoft)
{
    QPen dash = pen(color, 1);
    // Flat caps keep each dash exactly its pattern length. Qt measures dash patterns in pen
    // widths, so with width 1 the pattern is 2 units on and 2 off.
    dash.setCapStyle(Qt::FlatCap);
    dash.setDashPattern({2, 2});
    p.setPen(dash);
    p.drawLine(a, b);
}

QPainterPath cardPath(const QRectF &r)
{
    // The corner radius is 12% of the shorter side, but at least 1.5. A 28 x 18 rectangle gets
    // 2.16; a 10 x 6 one gets 1.5.
    const qreal radius = qMax<qreal>(1.5, qMin(r.width(), r.height()) * 0.12);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A photo frame with a head and shoulders, as on the front of an ID card.
void photo(Painter &p, const QRectF &r, const QColor &fill = Pal::blueLight,
           const QColor &figure = Pal::blue)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRect(r);
    // The figure's box reaches a tenth of the frame height below the frame, so the clip cuts the
    // shoulders at the frame edge. save/restore drops the clip afterwards.
    p.save();
    p.setClipRect(r);
    person(p, r.adjusted(r.width() * 0.15, r.height() * 0.12, -r.width() * 0.15, r.height() * 0.1),
           figure);
    p.restore();
}

// The front face of a card: photo on the left, text lines on the right.
void cardFront(Painter &p, const QRectF &r)
{
    card(p, r);
    const qreal w = r.width();
    const qreal h = r.height();
    // Positions are fractions of the card size, so the same layout works for any card. The photo
    // is 28% wide and starts 10% in; the text starts 48% across.
    photo(p, QRectF(r.left() + w * 0.1, r.top() + h * 0.2, w * 0.28, h * 0.6));
    textLines(p, QRectF(r.left() + w * 0.48, r.top() + h * 0.3, w * 0.4, h * 0.4), 3, Pal::inkSoft,
              1.4);
}

// Contactless symbol: three arcs opening to the right.
void waves(Painter &p, const QPointF &c, qreal step, const QColor &color)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(color, 1.5));
    for (int i = 1; i <= 3; ++i) {
        const qreal r = step * i;
        // drawArc takes angles in sixteenths of a degree. Starting at -45 with a span of 90, each
        // arc covers the right-hand quarter, at radii step, 2 step and 3 step.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

void chip(Painter &p, const QRectF &r)
{
    p.setPen(pen(Pal::ink, 1));
    p.setBrush(Pal::amber);
    p.drawRoundedRect(r, 1.2, 1.2);
    p.setPen(pen(Pal::ink, 0.8));
    // Two vertical lines at 36% and 64% of the width split the pad into three columns. The outer
    // halves of a middle line and a short bar at 30% height complete the contact pattern.
    const qreal x1 = r.left() + r.width() * 0.36;
    const qreal x2 = r.left() + r.width() * 0.64;
    p.drawLine(QPointF(x1, r.top()), QPointF(x1, r.bottom()));
    p.drawLine(QPointF(x2, r.top()), QPointF(x2, r.bottom()));
    const qreal y = r.center().y();
    p.drawLine(QPointF(r.left(), y), QPointF(x1, y));
    p.drawLine(QPointF(x2, y), QPointF(r.right(), y));
    p.drawLine(QPointF(x1, r.top() + r.height() * 0.3), QPointF(x2, r.top() + r.height() * 0.3));
}

void pencil(Painter &p, const QPointF &tip, qreal length, qreal angleDeg)
{
    // The pencil is drawn along +x from the origin, then moved to the tip and rotated by angleDeg.
    // The point takes 4 units, the red end the last 3, and the body the length minus 7 between
    // them.
    p.save();
    p.translate(tip);
    p.rotate(angleDeg);
    // Along +x from the tip.
    QPainterPath point;
    point.moveTo(0, 0);
    point.lineTo(4, -2.2);
    point.lineTo(4, 2.2);
    point.closeSubpath();
    p.setPen(pen(Pal::ink, 1));
    p.setBrush(Pal::amberLight);
    p.drawPath(point);
    p.setBrush(Pal::amber);
    p.drawRect(QRectF(4, -2.2, length - 7, 4.4));
    p.setBrush(Pal::red);
    p.drawRect(QRectF(length - 3, -2.2, 3, 4.4));
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::ink);
    p.drawEllipse(QPointF(0.8, 0), 0.8, 0.8);
    p.restore();
}

void clockFace(Painter &p, const QPointF &c, qreal r)
{
    badge(p, c, r, Pal::blue);
    p.setPen(pen(Pal::paper, 1.5));
    // The hands are drawn in paper colour over the badge: one points up 62% of the radius, the
    // other points right 50%.
    p.drawLine(c, QPointF(c.x(), c.y() - r * 0.62));
    p.drawLine(c, QPointF(c.x() + r * 0.5, c.y()));
}

// By default the gear sits in the lower-right corner of the 32 grid, the same place other badges
// use.
void gearBadge(Painter &p, const QPointF &c = QPointF(24, 24), qreal r = 7.5)
{
    gear(p, c, r, Pal::ink);
}

// -------------------------------------------------------- ribbon chrome

void ribbonUp(Painter &p)
{
    p.setPen(pen(Pal::ink, 2.5));
    p.setBrush(Qt::NoBrush);
    // An open chevron pointing up, 14 wide and 7 tall, centred on x = 16.
    p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(16, 13), QPointF(23, 20)}));
}

void ribbonPin(Painter &p)
{
    p.save();
    // Translate, rotate and translate back turns the pin 35 degrees about the centre of the 32
    // grid instead of about the origin.
    p.translate(16, 16);
    p.rotate(35);
    p.translate(-16, -16);
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::ink);
    p.drawRoundedRect(QRectF(11, 3, 10, 3.5), 1, 1);
    p.setBrush(Pal::blue);
    p.drawRect(QRectF(12.5, 6.5, 7, 9));
    p.setBrush(Pal::ink);
    p.drawRoundedRect(QRectF(8.5, 15.5, 15, 3), 1, 1);
    p.setPen(pen(Pal::ink, 1.6));
    p.drawLine(QPointF(16, 18.5), QPointF(16, 29));
    p.restore();
}

QByteArray ribbonDetailsSvg()
{
    // Ready SVG text on a 16-unit viewBox. iconSet stores it as the text of a spec whose kind is
    // Svg and gives that spec no callback of its own.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">\n"
        "  <path d=\"M2.5 9 V2.5 H9\" fill=\"none\" stroke=\"#2f3e4e\" stroke-width=\"1.5\"\n"
        "        stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
        "  <path d=\"M5.5 5.5 L11 11\" fill=\"none\" stroke=\"#2f3e4e\" stroke-width=\"1.6\"\n"
        "        stroke-linecap=\"round\"/>\n"
        "  <path d=\"M13.5 7.5 V13.5 H7.5 Z\" fill=\"#2f3e4e\"/>\n"
        "</svg>\n");
}

// ------------------------------------------------------- text alignment

void textAlign(Painter &p, Qt::Alignment a)
{
    // The item's frame, its anchoring sides drawn strong; a short block of
    // two text lines sits against them, so the nine read apart at a glance
    // even at 16 pixels.
    const QRectF frame(3.5, 3.5, 25, 25);
    p.setPen(pen(Pal::inkSoft, 1));
    p.setBrush(Pal::paper);
    p.drawRect(frame);

    // The two lines are 10 and 6 units long and 4.5 apart. The inset keeps them 4 units off the
    // anchoring sides.
    const qreal lengths[] = {10, 6};
    const qreal gap = 4.5;
    const qreal inset = 4;
    // The frame runs from 3.5 to 28.5. Top alignment puts the first line at 7.5. Centring puts it
    // at 16 - 2.25 = 13.75, so the pair straddles the middle. Bottom alignment puts it at 28.5 - 4
    // - 4.5 = 20, with the second line at 24.5.
    qreal top = frame.top() + inset;
    if (a & Qt::AlignVCenter)
        top = frame.center().y() - gap / 2;
    else if (a & Qt::AlignBottom)
        top = frame.bottom() - inset - gap;

    // Square caps let two strong sides meet in a filled corner.
    QPen anchor = pen(Pal::ink, 2.5);
    anchor.setCapStyle(Qt::SquareCap);
    p.setPen(anchor);
    if (a & Qt::AlignTop)
        p.drawLine(frame.topLeft(), frame.topRight());
    if (a & Qt::AlignBottom)
        p.drawLine(frame.bottomLeft(), frame.bottomRight());
    if (a & Qt::AlignLeft)
        p.drawLine(frame.topLeft(), frame.bottomLeft());
    if (a & Qt::AlignRight)
        p.drawLine(frame.topRight(), frame.bottomRight());
    // Centring shows as ticks across the two sides at the middle.
    const qreal tick = 3;
    // Each tick reaches 1 unit outside the side and 3 units inside it. On the left, for example,
    // that is x = 2.5 to 6.5.
    if (a & Qt::AlignVCenter) {
        const qreal y = frame.center().y();
        p.drawLine(QPointF(frame.left() - tick + 2, y), QPointF(frame.left() + tick, y));
        p.drawLine(QPointF(frame.right() - tick, y), QPointF(frame.right() + tick - 2, y));
    }
    if (a & Qt::AlignHCenter) {
        const qreal x = frame.center().x();
        p.drawLine(QPointF(x, frame.top() - tick + 2), QPointF(x, frame.top() + tick));
        p.drawLine(QPointF(x, frame.bottom() - tick), QPointF(x, frame.bottom() + tick - 2));
    }

    QPen line = pen(Pal::blue, 3);
    line.setCapStyle(Qt::FlatCap);
    p.setPen(line);
    for (int i = 0; i < 2; ++i) {
        const qreal len = lengths[i];
        qreal left = frame.left() + inset;
        // Centred lines start at 16 minus half their length, which is 11 for the 10-unit line.
        // Right-aligned lines end at 28.5 - 4 = 24.5.
        if (a & Qt::AlignHCenter)
            left = frame.center().x() - len / 2;
        else if (a & Qt::AlignRight)
            left = frame.right() - inset - len;
        // The second line sits 4.5 below the first, whatever the vertical alignment.
        const qreal y = top + i * gap;
        p.drawLine(QPointF(left, y), QPointF(left + len, y));
    }
}

// ---------------------------------------------------- object alignment

void alignEdge(Painter &p, Qt::Alignment a)
{
    // Any left, right or horizontal-centre flag gives two wide bars stacked one above the other
    // with a vertical guide. Anything else gives tall bars side by side with a horizontal guide,
    // and vertical centring takes the last branch.
    const bool horizontal = a & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter);
    // Two objects of different length against one edge line.
    QRectF first, second;
    QLineF line;
    if (horizontal) {
        if (a & Qt::AlignLeft) {
            first = QRectF(6, 6, 20, 7);
            // The 13-unit bar lines up with the 20-unit bar: on the left at 6, on the right ending
            // at 26, or centred on 16 starting at 9.5.
            second = QRectF(6, 19, 13, 7);
            // The guide sits 1.5 units outside the bars' shared edge, so it does not cover their
            // outlines.
            line = QLineF(4.5, 3, 4.5, 29);
        } else if (a & Qt::AlignRight) {
            first = QRectF(6, 6, 20, 7);
            second = QRectF(13, 19, 13, 7);
            line = QLineF(27.5, 3, 27.5, 29);
        } else {
            first = QRectF(6, 6, 20, 7);
            second = QRectF(9.5, 19, 13, 7);
            line = QLineF(16, 3, 16, 29);
        }
    } else {
        if (a & Qt::AlignTop) {
            first = QRectF(6, 6, 7, 20);
            second = QRectF(19, 6, 7, 13);
            line = QLineF(3, 4.5, 29, 4.5);
        } else if (a & Qt::AlignBottom) {
            first = QRectF(6, 6, 7, 20);
            second = QRectF(19, 13, 7, 13);
            line = QLineF(3, 27.5, 29, 27.5);
        } else {
            first = QRectF(6, 6, 7, 20);
            second = QRectF(19, 9.5, 7, 13);
            line = QLineF(3, 16, 29, 16);
        }
    }
    box(p, first, Pal::blue);
    box(p, second, Pal::blueLight);
    guide(p, line.p1(), line.p2());
}

void distribute(Painter &p, bool horizontal)
{
    p.save();
    if (!horizontal) {
        // The vertical variant is the horizontal one mirrored on the diagonal.
        QTransform t(0, 1, 1, 0, 0, 0);
        // The matrix (0, 1, 1, 0) swaps x and y, which mirrors the horizontal drawing on the
        // diagonal. It is combined with the current transform so the grid scaling is kept.
        p.setTransform(t, true);
    }
    box(p, QRectF(3, 9, 5, 14), Pal::blue);
    box(p, QRectF(13.5, 6, 5, 20), Pal::blueLight);
    box(p, QRectF(24, 11, 5, 10), Pal::blue);
    p.setPen(pen(Pal::ink, 1.2));
    // The tick pairs mark the two gaps, 8 to 13.5 and 18.5 to 24, both 5.5 wide, which is what the
    // icon shows as even spacing.
    for (qreal x : {8.0, 13.5, 18.5, 24.0})
        p.drawLine(QPointF(x, 27.5), QPointF(x, 30.5));
    p.drawLine(QPointF(8, 29), QPointF(13.5, 29));
    p.drawLine(QPointF(18.5, 29), QPointF(24, 29));
    p.restore();
}

void sameSize(Painter &p, bool width, bool height)
{
    // With both flags set, the icon shows two equal boxes with a width marker over each and one
    // height marker between them. Otherwise it draws the width icon, mirrored on the diagonal for
    // height.
    if (width && height) {
        box(p, QRectF(4, 10, 10, 14), Pal::blue);
        box(p, QRectF(18, 10, 10, 14), Pal::blueLight);
        dimension(p, QPointF(4, 5), QPointF(14, 5));
        dimension(p, QPointF(18, 5), QPointF(28, 5));
        dimension(p, QPointF(16, 10), QPointF(16, 24));
        return;
    }
    p.save();
    if (height)
        p.setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
    // The dashed guides at x = 7 and x = 25 mark the shared left and right edges. The 18-unit
    // marker between them spans the common width.
    dashedGuide(p, QPointF(7, 3), QPointF(7, 29));
    dashedGuide(p, QPointF(25, 3), QPointF(25, 29));
    box(p, QRectF(7, 5, 18, 7), Pal::blue);
    box(p, QRectF(7, 20, 18, 7), Pal::blueLight);
    dimension(p, QPointF(7, 16), QPointF(25, 16));
    p.restore();
}

void zOrder(Painter &p, bool toFront, bool allTheWay)
{
    // In the all-the-way variants, painting order alone decides what is on top. The blue box goes
    // last to show it in front, or first, behind both shaded boxes, to show it at the back.
    if (allTheWay) {
        const QRectF a(3, 3, 13, 13), b(16, 16, 13, 13), mine(9.5, 9.5, 13, 13);
        if (!toFront)
            box(p, mine, Pal::blue);
        box(p, a, Pal::shade);
        box(p, b, Pal::shade);
        if (toFront)
            box(p, mine, Pal::blue);
        return;
    }
    // In the one-step variants, the blue box is painted after the shaded one with an arrow up, or
    // before it with an arrow down.
    if (toFront) {
        box(p, QRectF(3, 9, 15, 15), Pal::shade);
        box(p, QRectF(11, 14, 15, 15), Pal::blue);
        arrow(p, QPointF(25, 12), QPointF(25, 2), Pal::ink, 2, 4);
    } else {
        box(p, QRectF(11, 3, 15, 15), Pal::blue);
        box(p, QRectF(3, 9, 15, 15), Pal::shade);
        arrow(p, QPointF(25, 20), QPointF(25, 30), Pal::ink, 2, 4);
    }
}

// ------------------------------------------------------------- cards

QRectF mainCard() { return cardRect(QPointF(16, 16), 28); }
// Slightly smaller than the main card and shifted up and left, leaving the lower-right corner free
// for a badge.
QRectF badgeCard() { return cardRect(QPointF(14.5, 12.5), 27); }

void cardMag(Painter &p)
{
    const QRectF r = mainCard();
    card(p, r);
    p.save();
    // Clipping to the card's rounded outline keeps the ends of the dark stripe inside the rounded
    // corners.
    p.setClipPath(cardPath(r));
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::ink);
    p.drawRect(QRectF(r.left(), r.top() + 3, r.width(), 4.5));
    p.restore();
    textLines(p, QRectF(r.left() + 3.5, r.top() + 11, 14, 3), 2, Pal::inkSoft, 1.3);
}

void cardContactless(Painter &p, const QString &label)
{
    const QRectF r = mainCard();
    card(p, r);
    // The label takes the left 13 units of the card. The waves start 15 units in, centred
    // vertically.
    glyph(p, QRectF(r.left() + 1.5, r.top() + 1, 13, r.height() - 2), label, 7.5, Pal::blue);
    waves(p, QPointF(r.left() + 15, r.center().y()), 3.2, Pal::blue);
}

void card4442(Painter &p)
{
    const QRectF r = mainCard();
    card(p, r);
    // The chip sits near the top-left, with three short text lines to its right.
    chip(p, QRectF(r.left() + 4, r.top() + 5, 8, 6.5));
    textLines(p, QRectF(r.left() + 16, r.top() + 6, 8, 6), 3, Pal::inkSoft, 1.3);
}

void cardTest(Painter &p)
{
    const QRectF r = badgeCard();
    card(p, r);
    chip(p, QRectF(r.left() + 4, r.top() + 5, 7, 5.5));
    magnifier(p, QPointF(21, 20), 5.5, Pal::blue);
    p.setPen(pen(Pal::green, 1.6));
    // The check mark is drawn over the lens of the magnifier at (21, 20).
    p.drawPolyline(QPolygonF({QPointF(18.5, 20), QPointF(20.5, 22), QPointF(23.5, 18)}));
}

void fileCardSet(Painter &p)
{
    cardFront(p, badgeCard());
    gearBadge(p);
}

// ------------------------------------------------------------- files

void fileNew(Painter &p)
{
    page(p, QRectF(6, 3, 19, 25));
    // A green badge with a paper plus, in the same lower-right corner as the other badges.
    badge(p, QPointF(24, 24), 6.5, Pal::green);
    plusSign(p, QPointF(24, 24), 3.5, Pal::paper, 2);
}

void folder(Painter &p, const QRectF &r)
{
    const qreal l = r.left(), t = r.top(), w = r.width(), h = r.height();
    QPainterPath back;
    // The back panel with its tab runs up the left side and along the top to 92% of the width. Its
    // path is left open and the fill closes it. The front panel, a closed slanted shape from 35%
    // down, is drawn after it and covers the lower part of the back.
    back.moveTo(l, t + h);
    back.lineTo(l, t);
    back.lineTo(l + w * 0.32, t);
    back.lineTo(l + w * 0.4, t + h * 0.14);
    back.lineTo(l + w * 0.92, t + h * 0.14);
    back.lineTo(l + w * 0.92, t + h * 0.35);
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::amber);
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(l, t + h);
    front.lineTo(l + w * 0.16, t + h * 0.35);
    front.lineTo(l + w, t + h * 0.35);
    front.lineTo(l + w * 0.84, t + h);
    front.closeSubpath();
    p.setBrush(Pal::amberLight);
    p.drawPath(front);
}

void fileOpen(Painter &p)
{
    folder(p, QRectF(3, 7, 27, 20));
    // The arrow rises from inside the folder to near the top of the grid.
    arrow(p, QPointF(20, 18), QPointF(20, 3), Pal::blue, 2.2, 4.5);
}

void fileSaveAs(Painter &p)
{
    floppy(p, QRectF(3, 3, 21, 21));
    // After the -45-degree turn, the pencil body runs up and to the right from its tip at the
    // bottom.
    pencil(p, QPointF(17, 29), 16, -45);
}

void fileRecent(Painter &p)
{
    page(p, QRectF(5, 3, 19, 25));
    textLines(p, QRectF(9, 10, 10, 8), 3);
    // The clock badge overlaps the lower-right corner of the page.
    clockFace(p, QPointF(23.5, 23.5), 7);
}

void fileUser(Painter &p)
{
    person(p, QRectF(3, 3, 22, 24), Pal::blue);
    gearBadge(p, QPointF(24.5, 24.5), 7);
}

void fileExit(Painter &p)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::shade);
    // The shaded rectangle is the door frame. The darker leaf is drawn over it, widening toward
    // the bottom edge, and the small paper dot is its handle.
    p.drawRect(QRectF(4, 3, 15, 26));
    QPainterPath leaf;
    leaf.moveTo(4, 3);
    leaf.lineTo(13, 6);
    leaf.lineTo(13, 31);
    leaf.lineTo(4, 29);
    leaf.closeSubpath();
    p.setBrush(Pal::inkSoft);
    p.drawPath(leaf);
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::paper);
    p.drawEllipse(QPointF(11, 18), 1, 1);
    // The red arrow leaves through the open door to the right edge of the grid.
    arrow(p, QPointF(15, 16), QPointF(30, 16), Pal::red, 2.5, 5);
}

// -------------------------------------------------------------- edit

void editUndo(Painter &p, bool redo)
{
    // Redo uses the mirrored start and span of undo, 200 and -200 instead of -20 and 200, around
    // the same centre.
    if (redo)
        arcArrow(p, QPointF(16, 19), 9, 200, -200, Pal::blue, 2.6, 5);
    else
        arcArrow(p, QPointF(16, 19), 9, -20, 200, Pal::blue, 2.6, 5);
}

void editCopy(Painter &p)
{
    // The second page overlaps the first, lower and to the right, and its blue lines mark it as
    // the copy.
    page(p, QRectF(4, 3, 15, 19), 4);
    textLines(p, QRectF(7, 9, 8, 8), 3);
    page(p, QRectF(13, 10, 15, 19), 4);
    textLines(p, QRectF(16, 16, 8, 8), 3, Pal::blue);
}

void editPaste(Painter &p)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::amber);
    // The amber board, with its dark clip at the top, sits behind a page that carries blue text
    // lines.
    p.drawRoundedRect(QRectF(4, 5, 19, 24), 2, 2);
    p.setBrush(Pal::ink);
    p.drawRoundedRect(QRectF(9, 3, 9, 4.5), 1, 1);
    page(p, QRectF(13, 11, 15, 19), 4);
    textLines(p, QRectF(16, 17, 8, 8), 3, Pal::blue);
}

void editCut(Painter &p)
{
    p.setPen(pen(Pal::ink, 2));
    // The two blades cross at (16, 12.5), where the pivot dot is drawn last. The rings sit below
    // them.
    p.drawLine(QPointF(12.5, 20), QPointF(21, 3));
    p.drawLine(QPointF(19.5, 20), QPointF(11, 3));
    p.setPen(pen(Pal::blue, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 24.5), 4, 4);
    p.drawEllipse(QPointF(22, 24.5), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::ink);
    p.drawEllipse(QPointF(16, 12.5), 1.3, 1.3);
}

void editDelete(Painter &p)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::shade);
    QPainterPath can;
    // The can narrows toward the bottom. The red lid line and its handle are drawn above it.
    can.moveTo(8, 9);
    can.lineTo(24, 9);
    can.lineTo(22.5, 29);
    can.lineTo(9.5, 29);
    can.closeSubpath();
    p.drawPath(can);
    p.setPen(pen(Pal::inkSoft, 1.3));
    for (qreal x : {12.5, 16.0, 19.5})
        p.drawLine(QPointF(x, 13), QPointF(x, 25.5));
    p.setPen(pen(Pal::red, 2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(5, 7.5), QPointF(27, 7.5));
    p.drawPolyline(QPolygonF({QPointF(12.5, 7), QPointF(13, 3.5), QPointF(19, 3.5), QPointF(19.5, 7)}));
}

void editDuplicate(Painter &p)
{
    // The lighter box sits behind, and the blue copy is offset by 7 units each way, with a plus
    // badge.
    box(p, QRectF(3.5, 3.5, 14, 14), Pal::blueLight);
    box(p, QRectF(10.5, 10.5, 14, 14), Pal::blue);
    badge(p, QPointF(25, 25), 6, Pal::green);
    plusSign(p, QPointF(25, 25), 3, Pal::paper, 2);
}

void editSelectAll(Painter &p)
{
    QPen dash(Pal::blue, 1.3);
    // The dash pattern is in pen widths, so at width 1.3 each dash is 2.6 long with gaps of 1.95.
    dash.setDashPattern({2, 1.5});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(4, 4, 24, 24));
    p.setPen(pen(Pal::ink, 1.3));
    p.setBrush(Pal::blueLight);
    p.drawEllipse(QPointF(12, 12), 4, 4);
    p.setBrush(Pal::blue);
    p.drawRect(QRectF(16, 16, 8, 7));
    p.setBrush(Pal::shade);
    p.drawPolygon(QPolygonF({QPointF(8, 24), QPointF(12, 17), QPointF(15, 24)}));
    // Handles at the four corners of the dashed selection frame.
    for (const QPointF &c : {QPointF(4, 4), QPointF(28, 4), QPointF(4, 28), QPointF(28, 28)})
        handle(p, c, 2);
}

void editFitToCard(Painter &p)
{
    const QRectF r = cardRect(QPointF(16, 16), 29);
    card(p, r);
    box(p, QRectF(12, 13, 8, 6), Pal::blue);
    // The arrows point from just outside the small box toward points inset 3 and 2.5 from the
    // card's corners.
    const QPointF corners[] = {r.topLeft() + QPointF(3, 2.5), r.topRight() + QPointF(-3, 2.5),
                               r.bottomLeft() + QPointF(3, -2.5),
                               r.bottomRight() + QPointF(-3, -2.5)};
    const QPointF from[] = {QPointF(11, 12), QPointF(21, 12), QPointF(11, 20), QPointF(21, 20)};
    for (int i = 0; i < 4; ++i)
        arrow(p, from[i], corners[i], Pal::ink, 1.3, 3);
}

// -------------------------------------------------------------- view

void zoom(Painter &p, bool in)
{
    magnifier(p, QPointF(13, 13), 9);
    p.setPen(pen(Pal::blue, 2.4));
    // The horizontal bar alone means zoom out; the vertical bar added over it turns it into a
    // plus.
    p.drawLine(QPointF(8.5, 13), QPointF(17.5, 13));
    if (in)
        p.drawLine(QPointF(13, 8.5), QPointF(13, 17.5));
}

void viewFront(Painter &p)
{
    cardFront(p, mainCard());
}

void viewBack(Painter &p)
{
    const QRectF r = badgeCard();
    // A shaded card stands for the back side.
    card(p, r, Pal::shade);
    // Signature panel and small print.
    p.setPen(pen(Pal::ink, 1));
    p.setBrush(Pal::paper);
    // The paper signature panel is 55% of the card width.
    p.drawRect(QRectF(r.left() + 3, r.top() + 4, r.width() * 0.55, 4.5));
    textLines(p, QRectF(r.left() + 3, r.top() + 12, 12, 2.5), 2, Pal::inkSoft, 1.2);
    badge(p, QPointF(24.5, 24.5), 7, Pal::blue);
    // The turning arrow sits inside the blue badge.
    arcArrow(p, QPointF(24.5, 24.5), 3.6, 150, -280, Pal::paper, 1.5, 2.8);
}

void viewGrid(Painter &p)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::paper);
    p.drawRect(QRectF(4, 4, 24, 24));
    p.setPen(pen(Pal::blue, 1));
    for (int i = 1; i < 4; ++i) {
        // The lines at 10, 16 and 22 split the 24-unit square into four 6-unit cells each way.
        const qreal v = 4 + i * 6;
        p.drawLine(QPointF(v, 5), QPointF(v, 27));
        p.drawLine(QPointF(5, v), QPointF(27, v));
    }
    // The border is drawn again after the grid so that the grid line ends, at 5 and 27, fall under
    // the frame.
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(4, 4, 24, 24));
}

void viewRuler(Painter &p)
{
    p.setPen(pen(Pal::ink, 1.3));
    p.setBrush(Pal::amberLight);
    QPainterPath l;
    l.moveTo(3, 3);
    l.lineTo(29, 3);
    l.lineTo(29, 10);
    l.lineTo(10, 10);
    l.lineTo(10, 29);
    l.lineTo(3, 29);
    l.closeSubpath();
    p.drawPath(l);
    p.setPen(pen(Pal::ink, 1));
    for (int i = 0; i < 5; ++i) {
        // The ticks are at 13, 16.7, 20.4, 24.1 and 27.8, alternating 4 units and 2.5 units long.
        // The same values serve both arms of the L.
        const qreal v = 13 + i * 3.7;
        const qreal len = (i % 2 == 0) ? 4 : 2.5;
        p.drawLine(QPointF(v, 3.5), QPointF(v, 3.5 + len));
        p.drawLine(QPointF(3.5, v), QPointF(3.5 + len, v));
    }
}

void orientationCard(Painter &p, bool portrait)
{
    // The dimension marker runs along the card's long side, 3 units in from each end.
    const QRectF r = cardRect(QPointF(16, 16), 28, portrait);
    card(p, r, Pal::blueLight);
    if (portrait)
        dimension(p, QPointF(16, r.top() + 3), QPointF(16, r.bottom() - 3), Pal::blue);
    else
        dimension(p, QPointF(r.left() + 3, 16), QPointF(r.right() - 3, 16), Pal::blue);
}

void viewLayout(Painter &p)
{
    // A portrait card is drawn behind a landscape card, with an arrow between them.
    card(p, cardRect(QPointF(10.5, 13.5), 21, true), Pal::paper);
    card(p, cardRect(QPointF(19.5, 22.5), 21, false), Pal::blueLight);
    arcArrow(p, QPointF(20.5, 11.5), 6.5, 120, -100, Pal::blue, 1.8, 3.5);
}

// ------------------------------------------------------------- items

void itemSelect(Painter &p)
{
    QPainterPath cursor;
    cursor.moveTo(9, 3);
    cursor.lineTo(9, 26);
    cursor.lineTo(14.5, 21);
    cursor.lineTo(18.5, 29.5);
    cursor.lineTo(22, 28);
    cursor.lineTo(18, 19.5);
    cursor.lineTo(25, 19.5);
    cursor.closeSubpath();
    // A paper-coloured outline around the ink cursor keeps it readable against dark fills.
    p.setPen(pen(Pal::paper, 1.5));
    p.setBrush(Pal::ink);
    p.drawPath(cursor);
}

void itemText(Painter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::ink);
    // The letter is built from rectangles: the top bar, the stem and two short serifs, with a blue
    // underline below.
    p.drawRect(QRectF(5, 4, 22, 5));
    p.drawRect(QRectF(13.5, 4, 5, 24));
    p.drawRect(QRectF(5, 4, 2.5, 8));
    p.drawRect(QRectF(24.5, 4, 2.5, 8));
    p.setBrush(Pal::blue);
    p.drawRect(QRectF(10, 26, 12, 2.5));
}

void itemImage(Painter &p)
{
    // The order is fill, sun, hills, then the outline last so it covers the edges of the hills.
    const QRectF r(3, 6, 26, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::blueLight);
    p.drawRect(r);
    p.setBrush(Pal::amber);
    p.drawEllipse(QPointF(22, 12), 2.8, 2.8);
    p.setBrush(Pal::green);
    p.drawPolygon(QPolygonF({QPointF(3, 26), QPointF(11, 14), QPointF(17, 22), QPointF(21, 17),
                             QPointF(29, 26)}));
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void itemBarcode(Painter &p)
{
    // Module widths, bar and space alternating.
    const int widths[] = {2, 1, 1, 1, 1, 2, 3, 1, 1, 1, 2, 2, 1, 1, 1, 1, 2, 1, 3, 1, 1};
    // x advances by every width, bar or space. Only the entries at even positions, the bars, are
    // painted, 17 units tall from y = 6.
    qreal x = 4;
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::ink);
    bool bar = true;
    for (int w : widths) {
        if (bar)
            p.drawRect(QRectF(x, 6, w, 17));
        x += w;
        bar = !bar;
    }
    p.setBrush(Pal::inkSoft);
    // Six small squares, 4 units apart, sit under the bars.
    for (int i = 0; i < 6; ++i)
        p.drawRect(QRectF(5 + i * 4, 25, 2.5, 2.5));
}

void itemBarcode2d(Painter &p)
{
    // 9 x 9 modules of 3 pixels: three finder squares and a fixed data pattern.
    static const char *rows[] = {
        "XXX.X.XXX",
        "X.X..XX.X",
        "XXX.X.XXX",
        "...XX.X..",
        "X.XX..XX.",
        ".X..XX.XX",
        "XXX.X.X..",
        "X.X..XXX.",
        "XXX.X..XX",
    };
    // Each character is one 3-unit module, offset by 2.5 so the 27-unit pattern is centred on the
    // 32 grid. Only the 'X' cells are inked.
    const qreal m = 3, o = 2.5;
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::ink);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            if (rows[y][x] == 'X')
                p.drawRect(QRectF(o + x * m, o + y * m, m, m));
    p.setBrush(Pal::blue);
    // The cells at grid positions (1,1), (7,1) and (1,7) are painted blue after the ink pass.
    for (const QPointF &c : {QPointF(1, 1), QPointF(7, 1), QPointF(1, 7)})
        p.drawRect(QRectF(o + c.x() * m, o + c.y() * m, m, m));
}

void shapeTool(Painter &p, int kind)
{
    p.setPen(pen(Pal::ink, 1.8));
    p.setBrush(Pal::blueLight);
    // Kind 0 draws a rectangle and 1 a rounded rectangle with radius 6. Any other value draws an
    // ellipse, and iconSet passes 2.
    switch (kind) {
    case 0:
        p.drawRect(QRectF(4, 7, 24, 18));
        break;
    case 1:
        p.drawRoundedRect(QRectF(4, 7, 24, 18), 6, 6);
        break;
    default:
        p.drawEllipse(QRectF(3.5, 6.5, 25, 19));
        break;
    }
}

void itemLine(Painter &p, bool withHead)
{
    // The arrow variant has no handles. The plain line gets a handle at each end instead.
    if (withHead) {
        arrow(p, QPointF(5, 27), QPointF(27, 5), Pal::ink, 2.2, 7);
        return;
    }
    p.setPen(pen(Pal::ink, 2.2));
    p.drawLine(QPointF(6, 26), QPointF(26, 6));
    handle(p, QPointF(6, 26), 2.2);
    handle(p, QPointF(26, 6), 2.2);
}

void itemPoly(Painter &p, bool closed)
{
    QPolygonF points;
    // The closed shape has five points and is filled; the open one is a four-point zigzag. Both
    // get a handle at every vertex.
    if (closed)
        points = QPolygonF({QPointF(16, 4), QPointF(28, 13), QPointF(23, 27), QPointF(8, 27),
                            QPointF(4, 13)});
    else
        points = QPolygonF({QPointF(4, 25), QPointF(11, 8), QPointF(19, 23), QPointF(28, 7)});
    p.setPen(pen(Pal::ink, 1.8));
    if (closed) {
        p.setBrush(Pal::blueLight);
        p.drawPolygon(points);
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(points);
    }
    for (const QPointF &pt : points)
        handle(p, pt, 2);
}

void itemBezier(Painter &p)
{
    const QPointF a(4, 24), c1(8, 3), c2(24, 29), b(28, 8);
    // Thin lines join each end to its control point, drawn first so the curve and the dots cover
    // them.
    p.setPen(pen(Pal::inkSoft, 1));
    p.drawLine(a, c1);
    p.drawLine(b, c2);
    QPainterPath curve;
    curve.moveTo(a);
    curve.cubicTo(c1, c2, b);
    p.setPen(pen(Pal::ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    handle(p, a, 2);
    handle(p, b, 2);
    p.setPen(pen(Pal::ink, 1));
    p.setBrush(Pal::blue);
    p.drawEllipse(c1, 2.2, 2.2);
    p.drawEllipse(c2, 2.2, 2.2);
}

void itemDate(Painter &p)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::paper);
    p.drawRoundedRect(QRectF(4, 5, 24, 24), 2, 2);
    p.setBrush(Pal::red);
    p.drawRect(QRectF(4, 5, 24, 6));
    p.setPen(pen(Pal::ink, 2));
    p.drawLine(QPointF(10, 3), QPointF(10, 7.5));
    p.drawLine(QPointF(22, 3), QPointF(22, 7.5));
    p.setPen(Qt::NoPen);
    // Three rows of four 3-unit squares, 5 units apart across and 4.5 down. Row 1, column 2 is
    // blue.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            p.setBrush(row == 1 && col == 2 ? Pal::blue : Pal::inkSoft);
            p.drawRect(QRectF(7.5 + col * 5, 13.5 + row * 4.5, 3, 3));
        }
}

void itemTemplate(Painter &p)
{
    // A stack of cards, the top one showing empty placeholders.
    card(p, cardRect(QPointF(18, 12), 24), Pal::shade);
    // The front card is placed lower and to the left of the shaded one, so the shaded card shows
    // behind it.
    const QRectF r = cardRect(QPointF(14, 19), 25);
    card(p, r);
    QPen dash(Pal::blue, 1);
    dash.setDashPattern({1.5, 1.5});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.left() + 3, r.top() + 3.5, 6.5, 8.5));
    p.drawLine(QPointF(r.left() + 12.5, r.top() + 5), QPointF(r.right() - 3, r.top() + 5));
    p.drawLine(QPointF(r.left() + 12.5, r.top() + 8), QPointF(r.right() - 3, r.top() + 8));
    p.drawLine(QPointF(r.left() + 12.5, r.top() + 11), QPointF(r.right() - 6, r.top() + 11));
}

void itemRotate(Painter &p)
{
    p.save();
    // Rotating about the grid centre tilts the box by -20 degrees. restore puts back the unrotated
    // painter for the arrow.
    p.translate(16, 16);
    p.rotate(-20);
    box(p, QRectF(-5, -5, 10, 10), Pal::blueLight);
    p.restore();
    arcArrow(p, QPointF(16, 16), 11, 110, -300, Pal::blue, 2.4, 5);
}

void itemPrintBlocking(Painter &p)
{
    const QRectF r(4, 6, 24, 20);
    p.save();
    // x runs from -20 to 30 in steps of 5. Each line rises 20 units over 20 across, and the clip
    // trims them to the rectangle, so lines that start left of it still fill its lower-left part.
    p.setClipRect(r);
    p.setPen(pen(Pal::red, 1.2));
    for (qreal x = -20; x < 32; x += 5)
        p.drawLine(QPointF(x, 26), QPointF(x + 20, 6));
    p.restore();
    QPen dash(Pal::red, 1.8);
    dash.setDashPattern({2, 1.2});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// ---------------------------------------------------------- database

void dbWithBadge(Painter &p) { cylinder(p, QRectF(3, 3, 18, 24)); }

void dbConnect(Painter &p, bool connect)
{
    dbWithBadge(p);
    const QPointF c(24, 24);
    // A green badge with a plug means connect; a red badge with a cross means disconnect.
    badge(p, c, 7, connect ? Pal::green : Pal::red);
    if (connect) {
        // A plug seen from the side: body and two prongs.
        p.setPen(Qt::NoPen);
        p.setBrush(Pal::paper);
        // The plug body, with its two prongs up and the cable line down.
        p.drawRoundedRect(QRectF(c.x() - 3.2, c.y() - 1.8, 6.4, 4), 1.2, 1.2);
        p.drawRect(QRectF(c.x() - 2.2, c.y() - 4.6, 1.3, 3));
        p.drawRect(QRectF(c.x() + 0.9, c.y() - 4.6, 1.3, 3));
        p.setPen(pen(Pal::paper, 1.4));
        p.drawLine(QPointF(c.x(), c.y() + 2), QPointF(c.x(), c.y() + 5));
    } else {
        crossSign(p, c, 3, Pal::paper, 2);
    }
}

void dbNavigate(Painter &p, bool forward, bool toEnd)
{
    p.save();
    // Translating by 32 and scaling x by -1 mirrors the drawing about x = 16, so one triangle
    // serves both directions.
    if (!forward) {
        p.translate(32, 0);
        p.scale(-1, 1);
    }
    // With the end bar, the triangle moves 2.5 units left, so its tip at 20.5 clears the bar from
    // 22.5 to 26.
    const qreal shift = toEnd ? -2.5 : 0;
    p.setPen(pen(Pal::ink, 1.2));
    p.setBrush(Pal::blue);
    p.drawPolygon(QPolygonF({QPointF(9 + shift, 6), QPointF(23 + shift, 16), QPointF(9 + shift, 26)}));
    if (toEnd) {
        p.setBrush(Pal::ink);
        p.drawRect(QRectF(22.5, 6, 3.5, 20));
    }
    p.restore();
}

void dbRefresh(Painter &p)
{
    arcArrow(p, QPointF(16, 16), 10, 100, 150, Pal::blue, 2.4, 5);
    arcArrow(p, QPointF(16, 16), 10, 280, 150, Pal::blue, 2.4, 5);
}

void dbMonitor(Painter &p)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::ink);
    // The stand and foot are drawn before the screen.
    p.drawRect(QRectF(12, 23, 8, 4));
    p.drawRoundedRect(QRectF(8, 27, 16, 2), 1, 1);
    p.setBrush(Pal::paper);
    p.drawRoundedRect(QRectF(3, 4, 26, 19), 1.5, 1.5);
    p.setPen(pen(Pal::green, 1.8));
    p.setBrush(Qt::NoBrush);
    // A pulse trace across the screen.
    p.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(11, 14), QPointF(13, 8), QPointF(16, 19),
                              QPointF(19, 11), QPointF(21, 14), QPointF(26, 14)}));
}

void dbFind(Painter &p)
{
    dbWithBadge(p);
    magnifier(p, QPointF(22, 20), 5.5, Pal::ink);
}

void dbFilter(Painter &p)
{
    QPainterPath funnel;
    // The funnel: a wide top edge narrowing to a spout that ends slanted at the bottom.
    funnel.moveTo(4, 5);
    funnel.lineTo(28, 5);
    funnel.lineTo(18.5, 16);
    funnel.lineTo(18.5, 27);
    funnel.lineTo(13.5, 24);
    funnel.lineTo(13.5, 16);
    funnel.closeSubpath();
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::blue);
    p.drawPath(funnel);
}

void dbSet(Painter &p)
{
    dbWithBadge(p);
    gearBadge(p);
}

// ---------------------------------------------------------- rotation

void rotation(Painter &p, int degrees)
{
    const QPointF c(16, 16);
    p.setPen(pen(Pal::shade, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 12.5, 12.5);
    // A positive angle draws an arrow starting at 90 with span -degrees around the ring. An angle
    // of 0 draws only a dot at the top of the ring.
    if (degrees > 0)
        arcArrow(p, c, 12.5, 90, -degrees, Pal::blue, 2.4, 4.5);
    else {
        p.setPen(Qt::NoPen);
        p.setBrush(Pal::blue);
        p.drawEllipse(QPointF(16, 3.5), 2.2, 2.2);
    }
    // An upright "F" turned by the angle shows where the top of the item goes.
    p.save();
    p.translate(c);
    // QPainter rotation is clockwise on screen, so 90 turns the F a quarter turn to the right
    // about the centre.
    p.rotate(degrees);
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::ink);
    p.drawRect(QRectF(-4.5, -7, 3.2, 14));
    p.drawRect(QRectF(-4.5, -7, 9.5, 3.2));
    p.drawRect(QRectF(-4.5, -1.5, 7, 2.8));
    p.restore();
}

// ------------------------------------------------------------- print

void printWith(Painter &p, int sign)
{
    // A negative sign gives a larger printer alone. 0 adds a pause badge, 1 a play badge, and any
    // other value the gear. iconSet passes -1, 0, 1 and 2.
    if (sign < 0) {
        printer(p, QRectF(3, 4, 26, 24));
        return;
    }
    printer(p, QRectF(2, 2, 22, 20));
    const QPointF c(24, 24);
    switch (sign) {
    case 0:  // pause
        badge(p, c, 7, Pal::amber);
        p.setPen(Qt::NoPen);
        p.setBrush(Pal::paper);
        p.drawRect(QRectF(c.x() - 3, c.y() - 3.5, 2.2, 7));
        p.drawRect(QRectF(c.x() + 0.8, c.y() - 3.5, 2.2, 7));
        break;
    case 1:  // continue
        badge(p, c, 7, Pal::green);
        p.setPen(Qt::NoPen);
        p.setBrush(Pal::paper);
        p.drawPolygon(QPolygonF({QPointF(c.x() - 2.2, c.y() - 4), QPointF(c.x() + 4, c.y()),
                                 QPointF(c.x() - 2.2, c.y() + 4)}));
        break;
    default:
        gearBadge(p);
        break;
    }
}

// -------------------------------------------------------------- help

void helpGlyph(Painter &p, const QString &text)
{
    p.setPen(pen(Pal::ink, 1.2));
    p.setBrush(Pal::blue);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    // The text is drawn at size 19 in paper colour inside the circle's bounding square.
    glyph(p, QRectF(3, 3, 26, 26), text, 19, Pal::paper);
}

void helpLanguage(Painter &p)
{
    const QPointF c(16, 16);
    const qreal r = 12.5;
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::blueLight);
    p.drawEllipse(c, r, r);
    p.setPen(pen(Pal::blue, 1.3));
    p.setBrush(Qt::NoBrush);
    // The inner ellipse, 45% as wide, forms the meridians. The two side lines at half the radius
    // span 0.86 of the radius each way, which is about the circle's half-width at that height.
    p.drawEllipse(c, r * 0.45, r);
    p.drawLine(QPointF(16, 16 - r), QPointF(16, 16 + r));
    p.drawLine(QPointF(16 - r, 16), QPointF(16 + r, 16));
    p.drawLine(QPointF(16 - r * 0.86, 16 - r * 0.5), QPointF(16 + r * 0.86, 16 - r * 0.5));
    p.drawLine(QPointF(16 - r * 0.86, 16 + r * 0.5), QPointF(16 + r * 0.86, 16 + r * 0.5));
    // The outline is drawn again last so that the ends of the grid lines fall under it.
    p.setPen(pen(Pal::ink, 1.5));
    p.drawEllipse(c, r, r);
}

// ----------------------------------------------------------- windows

void winCascade(Painter &p)
{
    window(p, QRectF(3, 3, 17, 13), Pal::inkSoft);
    window(p, QRectF(8, 9, 17, 13), Pal::inkSoft);
    // The front window is drawn last in the default colour; the two behind it are toned down.
    window(p, QRectF(13, 15, 16, 13));
}

void winTile(Painter &p)
{
    // Only the top-left window keeps the default colour; the other three are drawn soft.
    window(p, QRectF(3, 3, 12, 12));
    window(p, QRectF(17, 3, 12, 12), Pal::inkSoft);
    window(p, QRectF(3, 17, 12, 12), Pal::inkSoft);
    window(p, QRectF(17, 17, 12, 12), Pal::inkSoft);
}

void winStep(Painter &p, bool next)
{
    window(p, QRectF(3.5, 4.5, 25, 23));
    // The arrow inside the window points right for next and left for previous.
    if (next)
        arrow(p, QPointF(9, 18), QPointF(24, 18), Pal::blue, 2.6, 5.5);
    else
        arrow(p, QPointF(23, 18), QPointF(8, 18), Pal::blue, 2.6, 5.5);
}

void winClose(Painter &p, bool all)
{
    // Closing all draws two overlapping windows; closing one draws a single larger window. Both
    // get the red cross badge.
    if (all) {
        window(p, QRectF(3, 3, 19, 15), Pal::inkSoft);
        window(p, QRectF(7, 8, 19, 15));
    } else {
        window(p, QRectF(3, 4, 22, 19));
    }
    badge(p, QPointF(24, 24), 7, Pal::red);
    crossSign(p, QPointF(24, 24), 3, Pal::paper, 2);
}

void winOpened(Painter &p)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::paper);
    p.drawRect(QRectF(3.5, 3.5, 25, 25));
    for (int i = 0; i < 3; ++i) {
        const qreal y = 6 + i * 7.5;
        // The middle entry of the three is highlighted: a light band behind it and blue instead of
        // soft ink.
        if (i == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(Pal::blueLight);
            p.drawRect(QRectF(5, y - 1, 22, 7));
        }
        window(p, QRectF(7, y + 0.5, 6, 4.5), i == 1 ? Pal::blue : Pal::inkSoft);
        p.setPen(pen(i == 1 ? Pal::blue : Pal::inkSoft, 1.6));
        p.drawLine(QPointF(16, y + 2.5), QPointF(25, y + 2.5));
    }
}

// ------------------------------------------------------ application

void applicationCard(Painter &p)
{
    // Drawn on the 32 grid and scaled to the icon size.
    const QRectF r = cardRect(QPointF(16, 16), 30);
    p.setPen(pen(Pal::ink, 1));
    p.setBrush(Pal::blue);
    // A blue card with corner radius 2.2, drawn directly instead of through card().
    p.drawRoundedRect(r, 2.2, 2.2);
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::paper);
    const QRectF photoBox(r.left() + 2.5, r.top() + 3.5, 9, 11.5);
    p.drawRoundedRect(photoBox, 1, 1);
    p.save();
    p.setClipRect(photoBox);
    // The clip keeps the figure's lower part, which reaches 1.5 units below the photo box, inside
    // the box.
    person(p, photoBox.adjusted(1.3, 1.5, -1.3, 1.5), Pal::ink);
    p.restore();
    p.setPen(pen(Pal::paper, 1.6));
    // The three text lines end 3, 5 and 11 units short of the right edge, so each is shorter than
    // the one above.
    p.drawLine(QPointF(r.left() + 14.5, r.top() + 5.5), QPointF(r.right() - 3, r.top() + 5.5));
    p.drawLine(QPointF(r.left() + 14.5, r.top() + 9.5), QPointF(r.right() - 5, r.top() + 9.5));
    p.drawLine(QPointF(r.left() + 14.5, r.top() + 13.5), QPointF(r.right() - 11, r.top() + 13.5));
    // The chip sits in the lower-right corner of the card.
    chip(p, QRectF(r.right() - 9, r.bottom() - 5.5, 5.5, 3.5));
}

// -------------------------------------------------- camera dialog

// A compact camera body with its lens, inside r.
void cameraBody(Painter &p, const QRectF &r)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::shade);
    // The top bump is 30% wide, starts 30% across and is 20% of the height. The rounded body takes
    // the rest.
    const QRectF top(r.left() + r.width() * 0.3, r.top(), r.width() * 0.3, r.height() * 0.2);
    p.drawRect(top);
    const QRectF body(r.left(), top.bottom(), r.width(), r.height() - top.height());
    p.drawRoundedRect(body, 2.5, 2.5);
    const QPointF centre = body.center();
    // The lens radius is 32% of the body's shorter side, and its blue centre is half that.
    const qreal radius = qMin(body.width(), body.height()) * 0.32;
    p.setBrush(Pal::blueLight);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(Pal::blue);
    p.drawEllipse(centre, radius * 0.5, radius * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::red);
    // A small red light near the body's top-right corner.
    p.drawEllipse(QPointF(body.right() - 3.5, body.top() + 3.5), 1.3, 1.3);
}

// Corner marks of a crop frame around r.
void cropMarks(Painter &p, const QRectF &r, const QColor &color)
{
    p.setPen(pen(color, 2));
    p.setBrush(Qt::NoBrush);
    // Each arm is 30% of the shorter side. For a 14 x 14 frame that is 4.2 units.
    const qreal l = qMin(r.width(), r.height()) * 0.3;
    const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    // Each direction points from its corner into the frame, so every mark bends inward.
    const QPointF dirs[] = {QPointF(1, 1), QPointF(-1, 1), QPointF(-1, -1), QPointF(1, -1)};
    for (int i = 0; i < 4; ++i) {
        const QPointF c = corners[i];
        p.drawLine(c, c + QPointF(dirs[i].x() * l, 0));
        p.drawLine(c, c + QPointF(0, dirs[i].y() * l));
    }
}

void camCamera(Painter &p)
{
    cameraBody(p, QRectF(3, 6, 26, 21));
}

void camSetting(Painter &p)
{
    cameraBody(p, QRectF(2, 4, 22, 18));
    gearBadge(p);
}

void camResolution(Painter &p)
{
    p.setPen(pen(Pal::ink, 1.5));
    p.setBrush(Pal::blueLight);
    p.drawRect(QRectF(8, 9, 20, 15));
    p.setBrush(Pal::paper);
    p.drawRect(QRectF(4, 5, 11, 8));
    // The markers run along the bottom edge and the right edge of the larger picture, the right
    // one at x = 30.5.
    dimension(p, QPointF(8, 28), QPointF(28, 28), Pal::blue);
    dimension(p, QPointF(30.5, 9), QPointF(30.5, 24), Pal::blue);
}

void camCrop(Painter &p)
{
    itemImage(p);
    // Crop marks over the picture icon.
    cropMarks(p, QRectF(9, 9, 14, 14), Pal::red);
}

void camFace(Painter &p)
{
    person(p, QRectF(6, 5, 20, 24), Pal::inkSoft);
    // The marks frame the head of the figure.
    cropMarks(p, QRectF(9, 4, 14, 14), Pal::red);
}

void camFaceParameters(Painter &p)
{
    person(p, QRectF(3, 3, 18, 22), Pal::inkSoft);
    cropMarks(p, QRectF(6, 2, 12, 12), Pal::red);
    gearBadge(p);
}

// -------------------------------------------------- face reference

void faceReference(Painter &p)
{
    // A 94 x 94 guide: head and shoulders, the detected face box and the
    // crop margins around it (default proportions 0.75 above, 0.5 elsewhere).
    const QRectF face(33, 29, 28, 32);
    // The shoulders, neck and head are drawn in shade first, so the margins and the face box lie
    // over them.
    p.setPen(pen(Pal::inkSoft, 1.5));
    p.setBrush(Pal::shade);
    QPainterPath shoulders;
    shoulders.moveTo(10, 94);
    shoulders.cubicTo(10, 74, 26, 70, 40, 68);
    shoulders.lineTo(54, 68);
    shoulders.cubicTo(68, 70, 84, 74, 84, 94);
    p.drawPath(shoulders);
    p.drawRect(QRectF(41, 58, 12, 12));
    p.drawEllipse(QRectF(31, 20, 32, 42));
    // Eyes and mouth, faint.
    p.setPen(pen(Pal::inkSoft, 1.5));
    p.drawLine(QPointF(38, 40), QPointF(43, 40));
    p.drawLine(QPointF(51, 40), QPointF(56, 40));
    p.drawLine(QPointF(43, 52), QPointF(51, 52));

    // The margins follow from the face box: up = 29 - 32 x 0.75 = 5, down = 61 + 16 = 77, left =
    // 33 - 14 = 19, right = 61 + 14 = 75.
    const qreal up = face.top() - face.height() * 0.75;
    const qreal down = face.bottom() + face.height() * 0.5;
    const qreal left = face.left() - face.width() * 0.5;
    const qreal right = face.right() + face.width() * 0.5;
    QPen margin(Pal::red, 1.2);
    margin.setDashPattern({4, 3});
    p.setPen(margin);
    p.setBrush(Qt::NoBrush);
    // The margin lines cross the whole 94-unit image.
    p.drawLine(QPointF(0, up), QPointF(94, up));
    p.drawLine(QPointF(0, down), QPointF(94, down));
    p.drawLine(QPointF(left, 0), QPointF(left, 94));
    p.drawLine(QPointF(right, 0), QPointF(right, 94));

    // The face box is drawn after the margins so that it lies on top of them.
    p.setPen(pen(Pal::blue, 2));
    p.drawRect(face);

    // Markers between the face box and each margin line.
    dimension(p, QPointF(face.center().x(), face.top()), QPointF(face.center().x(), up), Pal::red);
    // Each marker spans the gap between a side of the face box and its margin, taken through the
    // centre of the box.
    dimension(p, QPointF(face.center().x(), face.bottom()), QPointF(face.center().x(), down),
              Pal::red);
    dimension(p, QPointF(face.left(), face.center().y()), QPointF(left, face.center().y()),
              Pal::red);
    dimension(p, QPointF(face.right(), face.center().y()), QPointF(right, face.center().y()),
              Pal::red);
}

// Builds a spec with only a file name and a callback. kind, grid and pixels keep IconSpec's
// defaults unless the caller changes them.
IconSpec png(const char *name, std::function<void(QPainter &)> draw)
{
    IconSpec spec;
    spec.fileName = QString::fromLatin1(name);
    spec.draw = std::move(draw);
    return spec;
}

} // namespace

QVector<IconSpec> iconSet()
{
    QVector<IconSpec> set;

    // The only spec here without a draw callback; its file is given as SVG text.
    IconSpec details;
    details.fileName = QStringLiteral("QRibbonDetails.svg");
    details.kind = IconSpec::Svg;
    details.text = ribbonDetailsSvg();
    set << details;
    set << png("RibbonPoint.png", ribbonPin) << png("RibbonUp.png", ribbonUp);

    // Nine text-alignment icons, one for each pairing of a horizontal and a vertical flag.
    const struct { const char *name; Qt::Alignment align; } texts[] = {
        {"Talign_CB.png", Qt::AlignHCenter | Qt::AlignBottom},
        {"Talign_CC.png", Qt::AlignHCenter | Qt::AlignVCenter},
        {"Talign_CT.png", Qt::AlignHCenter | Qt::AlignTop},
        {"Talign_LB.png", Qt::AlignLeft | Qt::AlignBottom},
        {"Talign_LC.png", Qt::AlignLeft | Qt::AlignVCenter},
        {"Talign_LT.png", Qt::AlignLeft | Qt::AlignTop},
        {"Talign_RB.png", Qt::AlignRight | Qt::AlignBottom},
        {"Talign_RC.png", Qt::AlignRight | Qt::AlignVCenter},
        {"Talign_RT.png", Qt::AlignRight | Qt::AlignTop},
    };
    for (const auto &t : texts) {
        const Qt::Alignment a = t.align;
        // The lambda copies the alignment by value, because it is called long after this loop has
        // ended.
        set << png(t.name, [a](Painter &p) { textAlign(p, a); });
    }

    set << png("align_all.png", [](Painter &p) { sameSize(p, true, true); })
        << png("align_bottom.png", [](Painter &p) { alignEdge(p, Qt::AlignBottom); })
        << png("align_bringforward.png", [](Painter &p) { zOrder(p, true, false); })
        << png("align_bringtofront.png", [](Painter &p) { zOrder(p, true, true); })
        << png("align_hcenter.png", [](Painter &p) { alignEdge(p, Qt::AlignHCenter); })
        << png("align_height.png", [](Painter &p) { sameSize(p, false, true); })
        << png("align_horzeven.png", [](Painter &p) { distribute(p, true); })
        << png("align_left.png", [](Painter &p) { alignEdge(p, Qt::AlignLeft); })
        << png("align_right.png", [](Painter &p) { alignEdge(p, Qt::AlignRight); })
        << png("align_sendbackward.png", [](Painter &p) { zOrder(p, false, false); })
        << png("align_sendtoback.png", [](Painter &p) { zOrder(p, false, true); })
        << png("align_top.png", [](Painter &p) { alignEdge(p, Qt::AlignTop); })
        << png("align_vcenter.png", [](Painter &p) { alignEdge(p, Qt::AlignVCenter); })
        << png("align_verteven.png", [](Painter &p) { distribute(p, false); })
        << png("align_width.png", [](Painter &p) { sameSize(p, true, false); });

    // The application card is produced twice from the same drawing: as an ICO and as a PNG, both
    // at 256 pixels.
    IconSpec ico = png("app.ico", applicationCard);
    ico.kind = IconSpec::Ico;
    ico.pixels = 256;
    IconSpec appPng = png("app.png", applicationCard);
    appPng.pixels = 256;
    set << ico << appPng;

    set << png("cam_camera.png", camCamera) << png("cam_cameraSetting.png", camSetting)
        << png("cam_crop.png", camCrop) << png("cam_face.png", camFace)
        << png("cam_face_parameters.png", camFaceParameters)
        << png("cam_resolution.png", camResolution);

    set << png("card_4442.png", card4442)
        << png("card_m1.png", [](Painter &p) { cardContactless(p, QStringLiteral("M1")); })
        << png("card_mag.png", cardMag) << png("card_test.png", cardTest)
        << png("card_ul.png", [](Painter &p) { cardContactless(p, QStringLiteral("UL")); });

    set << png("db_conn.png", [](Painter &p) { dbConnect(p, true); })
        << png("db_disconn.png", [](Painter &p) { dbConnect(p, false); })
        << png("db_filter.png", dbFilter) << png("db_find.png", dbFind)
        << png("db_first.png", [](Painter &p) { dbNavigate(p, false, true); })
        << png("db_last.png", [](Painter &p) { dbNavigate(p, true, true); })
        << png("db_monitor.png", dbMonitor)
        << png("db_next.png", [](Painter &p) { dbNavigate(p, true, false); })
        << png("db_prev.png", [](Painter &p) { dbNavigate(p, false, false); })
        << png("db_refresh.png", dbRefresh) << png("db_set.png", dbSet);

    set << png("deg_0.png", [](Painter &p) { rotation(p, 0); })
        << png("deg_180.png", [](Painter &p) { rotation(p, 180); })
        << png("deg_270.png", [](Painter &p) { rotation(p, 270); })
        << png("deg_90.png", [](Painter &p) { rotation(p, 90); });

    set << png("edit_copy.png", editCopy) << png("edit_cut.png", editCut)
        << png("edit_del.png", editDelete) << png("edit_duplicate.png", editDuplicate)
        << png("edit_fitToCard.png", editFitToCard) << png("edit_paste.png", editPaste)
        << png("edit_redo.png", [](Painter &p) { editUndo(p, true); })
        << png("edit_selectAll.png", editSelectAll)
        << png("edit_undo.png", [](Painter &p) { editUndo(p, false); });

    IconSpec face = png("face-reference.png", faceReference);
    face.grid = 94;
    // A 94 grid rendered at 94 pixels gives a scale of exactly 1, so the face coordinates are
    // pixels.
    face.pixels = 94;
    set << face;

    set << png("file_cardset.png", fileCardSet) << png("file_exit.png", fileExit)
        << png("file_new.png", fileNew) << png("file_open.png", fileOpen)
        << png("file_recent.png", fileRecent)
        << png("file_save.png", [](Painter &p) { floppy(p, QRectF(4, 4, 24, 24)); })
        << png("file_saveAs.png", fileSaveAs) << png("file_userAccont.png", fileUser);

    set << png("help_about.png", [](Painter &p) { helpGlyph(p, QStringLiteral("i")); })
        << png("help_help.png", [](Painter &p) { helpGlyph(p, QStringLiteral("?")); })
        << png("help_lang.png", helpLanguage);

    set << png("item_arrow.png", [](Painter &p) { itemLine(p, true); })
        << png("item_barcode.png", itemBarcode) << png("item_barcode2d.png", itemBarcode2d)
        << png("item_bezier.png", itemBezier) << png("item_date.png", itemDate)
        << png("item_ellipse.png", [](Painter &p) { shapeTool(p, 2); })
        << png("item_image.png", itemImage)
        << png("item_line.png", [](Painter &p) { itemLine(p, false); })
        << png("item_polygon.png", [](Painter &p) { itemPoly(p, true); })
        << png("item_polyline.png", [](Painter &p) { itemPoly(p, false); })
        << png("item_printblocking.png", itemPrintBlocking)
        << png("item_rectangle.png", [](Painter &p) { shapeTool(p, 0); })
        << png("item_rotate.png", itemRotate)
        << png("item_roundrect.png", [](Painter &p) { shapeTool(p, 1); })
        << png("item_sel.png", itemSelect) << png("item_template.png", itemTemplate)
        << png("item_text.png", itemText);

    set << png("landscape.png", [](Painter &p) { orientationCard(p, false); })
        << png("portrait.png", [](Painter &p) { orientationCard(p, true); });

    set << png("prn_continue.png", [](Painter &p) { printWith(p, 1); })
        << png("prn_pause.png", [](Painter &p) { printWith(p, 0); })
        << png("prn_print.png", [](Painter &p) { printWith(p, -1); })
        << png("prn_set.png", [](Painter &p) { printWith(p, 2); });

    set << png("view_backside.png", viewBack) << png("view_frontside.png", viewFront)
        << png("view_grid.png", viewGrid) << png("view_layout.png", viewLayout)
        << png("view_ruler.png", viewRuler)
        << png("view_zoomin.png", [](Painter &p) { zoom(p, true); })
        << png("view_zoomout.png", [](Painter &p) { zoom(p, false); });

    set << png("win_cascade.png", winCascade)
        << png("win_close.png", [](Painter &p) { winClose(p, false); })
        << png("win_closeall.png", [](Painter &p) { winClose(p, true); })
        << png("win_next.png", [](Painter &p) { winStep(p, true); })
        << png("win_opened.png", winOpened)
        << png("win_prev.png", [](Painter &p) { winStep(p, false); })
        << png("win_tile.png", winTile);

    return set;
}

QImage renderAt(const IconSpec &spec, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill keeps every undrawn pixel see-through.
    image.fill(Qt::transparent);
    // A spec without a callback, such as the SVG one, comes back as a blank image of the requested
    // size.
    if (!spec.draw)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The scale is pixels divided by grid. A 32-grid icon at 64 pixels is scaled by 2; the face
    // reference at 94 by 94 is scaled by 1.
    p.scale(qreal(pixels) / spec.grid, qreal(pixels) / spec.grid);
    spec.draw(p);
    // Ending the painter before the image is returned makes sure all painting has reached it.
    p.end();
    return image;
}

QImage renderIcon(const IconSpec &spec, qreal scale)
{
    // The base size times the scale, rounded: 32 at 1.5 gives 48, and 256 at 2 gives 512.
    return renderAt(spec, qRound(spec.pixels * scale));
}
