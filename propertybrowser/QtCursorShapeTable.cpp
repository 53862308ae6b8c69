/*
 * Builds the process-wide table of cursor shapes. The constructor walks a fixed list of shapes,
 * each with a display name and a picture size, and draws each picture with the local painting
 * helpers. A shape's value is the order in which it was added. Lookups go from a cursor's shape to
 * its value, name and icon, and from a value back to a cursor. An unknown shape gives -1, an empty
 * name and an empty icon; an unknown value gives a default QCursor.
 */
#include "propertybrowser/QtCursorShapeTable.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// The pictures of the shapes are drawn here, black outlines on white, at the
// size of the cursor they stand for.
QPolygonF arrowHead(QPointF tip, QPointF direction, qreal size)
{
    // The normal is the direction turned a quarter turn. The two base corners lie size back along
    // the direction and 0.6·size to either side. For example, tip (12.5,2), direction (0,-1) and
    // size 8 give normal (1,0) and corners (17.3,10) and (7.7,10).
    const QPointF normal(-direction.y(), direction.x());
    return QPolygonF({tip, tip - direction * size + normal * size * 0.6,
                      tip - direction * size - normal * size * 0.6});
}

void drawDoubleArrow(QPainter &p, QPointF a, QPointF b)
{
    // d is the unit vector from a to b.
    const QPointF d = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
    // The shaft stops 3 px short of each end so it meets the heads. The head at a points along -d,
    // away from b, so both heads point outward.
    p.drawLine(a + d * 3, b - d * 3);
    p.drawPolygon(arrowHead(a, -d, 5));
    p.drawPolygon(arrowHead(b, d, 5));
}

// The outline is laid out on a grid about 11 by 18 units and scaled with the picture; the Arrow
// row at size 25 gets scale 1.
QPainterPath pointerPath(qreal scale)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(0, 16);
    path.lineTo(4, 12);
    path.lineTo(7, 18);
    path.lineTo(9, 17);
    path.lineTo(6, 11);
    path.lineTo(11, 11);
    path.closeSubpath();
    QTransform t;
    t.translate(2, 2);
    t.scale(scale, scale);
    return t.map(path);
}

QIcon drawShape(Qt::CursorShape shape, int size)
{
    // Transparent background, so only the black outline and the white fill show.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // c is the centre and m a 2 px margin kept free on every side.
    const qreal c = size / 2.0;
    const qreal m = 2;
    switch (shape) {
    case Qt::ArrowCursor:
        p.drawPath(pointerPath(size / 25.0));
        break;
    case Qt::UpArrowCursor:
        p.drawPolygon(arrowHead(QPointF(c, m), QPointF(0, -1), 8));
        p.drawRect(QRectF(c - 1.5, m + 8, 3, size - 2 * m - 8));
        break;
    case Qt::CrossCursor:
        p.drawLine(QPointF(c, m), QPointF(c, size - m));
        p.drawLine(QPointF(m, c), QPointF(size - m, c));
        break;
    case Qt::WaitCursor:
    case Qt::BusyCursor: {
        if (shape == Qt::BusyCursor)
            p.drawPath(pointerPath(size / 32.0));
        // Busy draws a small hourglass at the lower right beside its pointer; Wait draws one
        // hourglass of full height, centred. For Busy at size 32: w ≈ 10.67, h ≈ 14.93, and the
        // corner o ≈ (19.33, 15.07).
        const qreal w = shape == Qt::BusyCursor ? size / 3.0 : size / 2.0;
        const QPointF o = shape == Qt::BusyCursor ? QPointF(size - w - m, size - w * 1.4 - m)
                                                  : QPointF(c - w / 2, m);
        const qreal h = shape == Qt::BusyCursor ? w * 1.4 : size - 2 * m;
        // The corners are listed top-left, top-right, bottom-left, bottom-right, so the edges
        // cross in the middle and give two triangles: the hourglass.
        p.drawPolygon(QPolygonF({o, o + QPointF(w, 0), o + QPointF(0, h), o + QPointF(w, h)}));
        break;
    }
    case Qt::IBeamCursor:
        p.drawLine(QPointF(c, m + 1), QPointF(c, size - m - 1));
        p.drawLine(QPointF(c - 4, m), QPointF(c + 4, m));
        p.drawLine(QPointF(c - 4, size - m), QPointF(c + 4, size - m));
        break;
    case Qt::SizeVerCursor:
        drawDoubleArrow(p, QPointF(c, m), QPointF(c, size - m));
        break;
    case Qt::SizeHorCursor:
        drawDoubleArrow(p, QPointF(m, c), QPointF(size - m, c));
        break;
    case Qt::SizeFDiagCursor:
        drawDoubleArrow(p, QPointF(m + 2, m + 2), QPointF(size - m - 2, size - m - 2));
        break;
    case Qt::SizeBDiagCursor:
        drawDoubleArrow(p, QPointF(size - m - 2, m + 2), QPointF(m + 2, size - m - 2));
        break;
    case Qt::SizeAllCursor:
        drawDoubleArrow(p, QPointF(c, m), QPointF(c, size - m));
        drawDoubleArrow(p, QPointF(m, c), QPointF(size - m, c));
        break;
    case Qt::SplitVCursor:
        p.drawLine(QPointF(m, c - 1.5), QPointF(size - m, c - 1.5));
        p.drawLine(QPointF(m, c + 1.5), QPointF(size - m, c + 1.5));
        drawDoubleArrow(p, QPointF(c, m), QPointF(c, size - m));
        break;
    case Qt::SplitHCursor:
        p.drawLine(QPointF(c - 1.5, m), QPointF(c - 1.5, size - m));
        p.drawLine(QPointF(c + 1.5, m), QPointF(c + 1.5, size - m));
        drawDoubleArrow(p, QPointF(m, c), QPointF(size - m, c));
        break;
    case Qt::PointingHandCursor:
        p.drawRoundedRect(QRectF(c - 6, c - 2, 12, size / 2.0 - m), 3, 3);
        p.drawRoundedRect(QRectF(c - 6, m, 4, c), 2, 2);
        break;
    case Qt::ForbiddenCursor:
        p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
        p.drawLine(QPointF(m + 3, m + 3), QPointF(size - m - 3, size - m - 3));
        break;
    case Qt::OpenHandCursor:
    case Qt::ClosedHandCursor: {
        p.drawEllipse(QRectF(m, size / 3.0, size - 2 * m, size * 2 / 3.0 - m));
        if (shape == Qt::OpenHandCursor) {
            for (int i = 0; i < 3; ++i)
                p.drawRoundedRect(QRectF(m + 1 + i * 4, m - 1, 3, size / 2.0), 1.5, 1.5);
        }
        break;
    }
    case Qt::WhatsThisCursor: {
        p.drawPath(pointerPath(size / 32.0));
        QFont font = p.font();
        // The question mark is half the picture size tall and centred in a box spanning the right
        // half; at size 32 that box is (16, 8, 16, 16).
        font.setPixelSize(size / 2);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(c, c / 2, c, c), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    // Shapes without a case here get a fully transparent picture.
    default:
        break;
    }
    // The painter is ended before the pixmap is turned into an icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace

QtCursorShapeTable *QtCursorShapeTable::instance()
{
    // A function-local static, built on the first call and kept for the rest of the process.
    static QtCursorShapeTable table;
    return &table;
}

QtCursorShapeTable::QtCursorShapeTable()
{
    struct Row
    {
        Qt::CursorShape shape;
        const char *name;
        // Rows with size 0, such as Blank, get an empty QIcon instead of a drawing.
        int size; // 0: no picture
    };
    static const Row rows[] = {
        {Qt::ArrowCursor, "Arrow", 25},
        {Qt::UpArrowCursor, "Up Arrow", 25},
        {Qt::CrossCursor, "Cross", 25},
        {Qt::WaitCursor, "Wait", 25},
        {Qt::IBeamCursor, "IBeam", 25},
        {Qt::SizeVerCursor, "Size Vertical", 25},
        {Qt::SizeHorCursor, "Size Horizontal", 25},
        {Qt::SizeFDiagCursor, "Size Backslash", 25},
        {Qt::SizeBDiagCursor, "Size Slash", 25},
        {Qt::SizeAllCursor, "Size All", 25},
        {Qt::BlankCursor, "Blank", 0},
        {Qt::SplitVCursor, "Split Vertical", 25},
        {Qt::SplitHCursor, "Split Horizontal", 25},
        {Qt::PointingHandCursor, "Pointing Hand", 25},
        {Qt::ForbiddenCursor, "Forbidden", 25},
        {Qt::OpenHandCursor, "Open Hand", 16},
        {Qt::ClosedHandCursor, "Closed Hand", 16},
        {Qt::WhatsThisCursor, "What's This", 32},
        {Qt::BusyCursor, "Busy", 32},
    };
    // Values follow row order: Arrow 0, Up Arrow 1, and so on up to Busy 18.
    for (const Row &row : rows)
        addShape(row.shape, QString::fromLatin1(row.name),
                 row.size ? drawShape(row.shape, row.size) : QIcon());
}

void QtCursorShapeTable::addShape(Qt::CursorShape shape, const QString &name, const QIcon &icon)
{
    // A shape that is already present keeps its first value, and no value is used up.
    if (m_shapeToValue.contains(shape))
        return;
    // The value is the name count before the append, so a value always indexes m_names.
    const int value = m_names.count();
    m_names.append(name);
    m_icons[value] = icon;
    m_valueToShape[value] = shape;
    m_shapeToValue[shape] = value;
}

int QtCursorShapeTable::valueOf(const QCursor &cursor) const
{
    return m_shapeToValue.value(cursor.shape(), -1);
}

QString QtCursorShapeTable::shapeName(const QCursor &cursor) const
{
    const int value = valueOf(cursor);
    // The guard is needed because at(-1) is not allowed on a list.
    return value < 0 ? QString() : m_names.at(value);
}

QIcon QtCursorShapeTable::shapeIcon(const QCursor &cursor) const
{
    // -1 is never a key, so an unknown shape gives a null icon.
    return m_icons.value(valueOf(cursor));
}

QCursor QtCursorShapeTable::cursorOf(int value) const
{
    const auto it = m_valueToShape.constFind(value);
    return it == m_valueToShape.constEnd() ? QCursor() : QCursor(it.value());
}
