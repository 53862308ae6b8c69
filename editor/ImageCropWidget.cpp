/*
 * Shows a picture's source image fitted into a square panel and lets a left-button drag move or
 * resize a crop rectangle drawn over it. The static helpers convert between image pixels and panel
 * pixels through the scale and drawn rectangle that fitImage computes, decide what a press grips,
 * and derive each resize step from the rectangle as it was at the press. setPixmap and
 * updateCropRect turn the picture's draw range into the panel rectangle, and each mouse move turns
 * the panel rectangle back into an image range that is applied to the picture at once. A press
 * must come first: it fixes the handle, press point and press rectangle that every later move
 * starts from, and the range the release compares against before recording one undo step.
 */
#include "editor/ImageCropWidget.h"

#include "editor/DrawScene.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsPixmapItem.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <QUndoStack>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kNear = 5;          // pixels on either side of a line that grip it
constexpr double kMinSide = 25.0; // smallest side of a ratio-locked rectangle
// Each resize factor is held in this range, so one step can at most shrink the press rectangle to
// a tenth of its size or grow it tenfold on an axis.
constexpr double kMinFactor = 0.1;
constexpr double kMaxFactor = 10.0;

// The factor that takes the press distance to the mouse distance. A press
// on the fixed point's own line gives no factor: that axis keeps its size.
double stretch(double toMouse, double atPress)
{
    // A zero press distance, or a ratio that is infinite or NaN, keeps the axis at factor 1; for
    // example, a press 50 pixels from the fixed point and a mouse 75 pixels from it give 1.5.
    if (atPress == 0.0 || !std::isfinite(toMouse / atPress))
        return 1.0;
    return toMouse / atPress;
}

QRectF scaledAbout(const QRectF &rect, const QPointF &pivot, double fx, double fy)
{
    // The pivot is moved to the origin, scaled there and moved back, so it stays fixed: rect
    // (10,10 20x20) about (10,10) with factor 2 becomes (10,10 40x40).
    QTransform t = QTransform::fromTranslate(pivot.x(), pivot.y());
    t.scale(fx, fy);
    t.translate(-pivot.x(), -pivot.y());
    return t.mapRect(rect);
}

} // namespace

ImageCropWidget::ImageCropWidget(QWidget *parent, int size)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
}

GraphicsPixmapItem *ImageCropWidget::pixmapItem() const
{
    return m_pItem;
}

// ---- geometry ---------------------------------------------------------------

ImageCropWidget::Layout ImageCropWidget::fitImage(int size, const QSize &imageSize)
{
    Layout layout;
    const int w = imageSize.width();
    const int h = imageSize.height();
    if (w <= 0 || h <= 0)
        return layout;
    // Example: size 256 gives margin 5 and area 246; a 400x200 image gets scale min(0.615, 1.23) =
    // 0.615, is drawn 246x123, and is placed at (5, 66) because (246-123)/2 is 61 in integer
    // division.
    const int margin = size < 300 ? 5 : 10;
    const int area = size - 2 * margin;
    layout.scale = qMin(double(area) / w, double(area) / h);
    // A very narrow picture still gets a drawn pixel on each axis: a crop
    // rectangle clamped into nothing could never grow again.
    const int drawnWidth = qMax(1, int(w * layout.scale));
    const int drawnHeight = qMax(1, int(h * layout.scale));
    layout.displayRect = QRectF((area - drawnWidth) / 2 + margin, (area - drawnHeight) / 2 + margin,
                                drawnWidth, drawnHeight);
    return layout;
}

QRectF ImageCropWidget::imageToPanel(const QRectF &range, double scale, const QRectF &displayRect)
{
    // Image pixels are multiplied by the scale and shifted by the drawn rectangle's corner;
    // panelToImage undoes exactly this.
    return QRectF(range.x() * scale + displayRect.x(), range.y() * scale + displayRect.y(),
                  range.width() * scale, range.height() * scale);
}

QRectF ImageCropWidget::panelToImage(const QRectF &rect, double scale, const QRectF &displayRect)
{
    if (scale <= 0.0)
        return QRectF();
    return QRectF((rect.x() - displayRect.x()) / scale, (rect.y() - displayRect.y()) / scale,
                  rect.width() / scale, rect.height() / scale);
}

QRectF ImageCropWidget::keptInImage(const QRectF &range, const QSize &imageSize)
{
    const QRectF image(QPointF(0, 0), QSizeF(imageSize));
    // A range wholly outside the image intersects to an empty rectangle, which the checks below
    // widen to one pixel at most.
    QRectF r = range.intersected(image);
    // Never less than one image pixel on an axis.
    if (r.width() < 1) {
        r.setWidth(qMin(1.0, image.width()));
        if (r.right() > image.right())
            r.moveRight(image.right());
    }
    if (r.height() < 1) {
        r.setHeight(qMin(1.0, image.height()));
        if (r.bottom() > image.bottom())
            r.moveBottom(image.bottom());
    }
    return r;
}

ImageCropWidget::Grip ImageCropWidget::gripAt(const QRectF &cropRect, const QPoint &pos)
{
    // Distances are truncated to whole pixels. Each line is tested on its own axis only: the left
    // line counts by dx alone, whatever dy is.
    const int dx = int(pos.x() - cropRect.left());
    const int dy = int(pos.y() - cropRect.top());
    const bool left = std::abs(dx) <= kNear;
    const bool top = std::abs(dy) <= kNear;
    const bool right = dx >= cropRect.width() - kNear && dx <= cropRect.width() + kNear;
    const bool bottom = dy >= cropRect.height() - kNear && dy <= cropRect.height() + kNear;

    auto resize = [](int handle, Qt::CursorShape cursor) { return Grip{handle, ResizeDrag, cursor}; };
    // Bottom is tested first. When the rectangle is no taller than twice kNear, top and bottom can
    // both hold, and this order decides which handle wins.
    if (bottom) {
        if (top && left)
            return resize(1, Qt::SizeFDiagCursor);
        if (right)
            return resize(5, Qt::SizeFDiagCursor);
        if (left)
            return resize(7, Qt::SizeBDiagCursor);
        if (top)
            return resize(2, Qt::SizeVerCursor);
        return resize(6, Qt::SizeVerCursor);
    }
    if (top && left)
        return resize(1, Qt::SizeFDiagCursor);
    if (top && right)
        return resize(3, Qt::SizeBDiagCursor);
    if (left)
        return resize(8, Qt::SizeHorCursor);
    if (right)
        return resize(4, Qt::SizeHorCursor);
    if (top)
        return resize(2, Qt::SizeVerCursor);
    // A press outside every line and outside the rectangle starts no drag; the cursor still
    // becomes the open hand.
    if (cropRect.contains(pos))
        return Grip{0, MoveDrag, Qt::OpenHandCursor};
    return Grip{0, NoDrag, Qt::OpenHandCursor};
}

QPointF ImageCropWidget::oppositePoint(const QRectF &rect, int handle)
{
    const QPointF c = rect.center();
    // Handles run clockwise from 1 at the top left, so corners pair with the opposite corner and
    // edges with the middle of the opposite edge; handle 0 gives the origin.
    switch (handle) {
    case 1: return rect.bottomRight();
    case 2: return QPointF(c.x(), rect.bottom());
    case 3: return rect.bottomLeft();
    case 4: return QPointF(rect.left(), c.y());
    case 5: return rect.topLeft();
    case 6: return QPointF(c.x(), rect.top());
    case 7: return rect.topRight();
    case 8: return QPointF(rect.right(), c.y());
    default: return QPointF();
    }
}

QRectF ImageCropWidget::clampIntoPicture(const QRectF &rect, const QRectF &displayRect)
{
    QRectF r = rect;
    const double x = displayRect.x();
    const double y = displayRect.y();
    const double w = displayRect.width();
    const double h = displayRect.height();
    // The size is cut down before the moves, so the moves that follow can always bring the whole
    // rectangle inside; a width of 300 in a 246-wide picture becomes 246.
    if (r.width() > w)
        r.setWidth(w);
    if (r.height() > h)
        r.setHeight(h);
    if (r.left() < x)
        r.moveLeft(x);
    if (r.top() < y)
        r.moveTop(y);
    if (r.right() > x + w)
        r.moveRight(x + w);
    if (r.bottom() > y + h)
        r.moveBottom(y + h);
    return r;
}

QRectF ImageCropWidget::applyRatioSizeRule(const QRectF &rect, const QRectF &displayRect)
{
    const double oldWidth = rect.width();
    const double oldHeight = rect.height();
    // Without both sides there is no ratio to keep.
    if (!(oldWidth > 0.0) || !(oldHeight > 0.0))
        return rect;
    const double ratio = oldWidth / oldHeight;
    const double maxWidth = displayRect.width();
    const double maxHeight = displayRect.height();

    double width = oldWidth;
    double height = oldHeight;
    // Example: a 20x10 rectangle (ratio 2) is widened to 25x12.5, then its height is raised to 25
    // and its width to 50.
    if (width < kMinSide) {
        width = kMinSide;
        height = kMinSide / ratio;
    } else if (width > maxWidth) {
        width = maxWidth;
        height = width / ratio;
    }
    if (height < kMinSide) {
        height = kMinSide;
        width = kMinSide * ratio;
    } else if (height > maxHeight) {
        // The height that fills the picture may need more width than the picture has; the width
        // limit then wins and the height follows from the ratio.
        const double widthForHeight = maxHeight * ratio;
        if (widthForHeight > maxWidth) {
            width = maxWidth;
            height = width / ratio;
        } else {
            height = maxHeight;
            width = widthForHeight;
        }
    }
    // A single factor for both axes keeps the ratio exact. In the example, min(25/10, 50/20) = 2.5
    // scales 20x10 to 50x25 about its centre.
    const double f = qMin(height / oldHeight, width / oldWidth);
    return scaledAbout(rect, rect.center(), f, f);
}

QRectF ImageCropWidget::resizedRect(const QRectF &pressRect, int handle, const QPointF &pressPoint,
                                    QPointF *mouse, bool keepRatio, const QRectF &displayRect)
{
    const QPointF o = oppositePoint(pressRect, handle);
    const double px = pressPoint.x();
    const double py = pressPoint.y();
    double x = mouse->x();
    double y = mouse->y();
    double sx = 1.0;
    double sy = 1.0;
    QPointF pivot;
    if (keepRatio) {
        // About the centre: the dragged edge follows the mouse while the
        // opposite edge moves the other way.
        sx = stretch((x - px) + (x - o.x()), px - o.x());
        sy = stretch((y - py) + (y - o.y()), py - o.y());
        pivot = pressRect.center();
    } else {
        // Without the ratio the mouse is first held inside the drawn picture, and the caller sees
        // that held point. With handle 4 and the fixed edge at 100, a mouse at 250 gives
        // (250-100)/(200-100) = 1.5, so the right edge lands on 250.
        x = qBound(displayRect.left(), x, displayRect.left() + displayRect.width());
        y = qBound(displayRect.top(), y, displayRect.top() + displayRect.height());
        *mouse = QPointF(x, y);
        sx = stretch(x - o.x(), px - o.x());
        sy = stretch(y - o.y(), py - o.y());
        pivot = o;
    }
    sx = qBound(kMinFactor, sx, kMaxFactor);
    sy = qBound(kMinFactor, sy, kMaxFactor);

    double fx = 1.0;
    double fy = 1.0;
    // Edge handles scale only their own axis, unless the ratio is kept, in which case that axis's
    // factor is applied to both.
    switch (handle) {
    case 4:
    case 8:
        fx = sx;
        fy = keepRatio ? sx : 1.0;
        break;
    case 2:
    case 6:
        fx = keepRatio ? sy : 1.0;
        fy = sy;
        break;
    default:
        if (keepRatio) {
            // A corner with the ratio kept takes the smaller factor, so the rectangle follows
            // whichever axis moved less.
            fx = fy = qMin(sx, sy);
        } else {
            fx = sx;
            fy = sy;
        }
        break;
    }
    const QRectF scaled = scaledAbout(pressRect, pivot, fx, fy);
    // The ratio-kept result is sized about its centre but is not moved back inside the picture;
    // the free result is shrunk and moved inside.
    return keepRatio ? applyRatioSizeRule(scaled, displayRect) : clampIntoPicture(scaled, displayRect);
}

// ---- the picture ------------------------------------------------------------

void ImageCropWidget::setPixmap(GraphicsPixmapItem *item)
{
    m_pItem = item;
    if (!item) {
        m_pixmap = QPixmap();
        update();
        return;
    }
    // The layout always comes from the full source image, and the crop rectangle is the picture's
    // current draw range mapped onto it.
    m_pixmap = item->sourcePixmap();
    const Layout layout = fitImage(m_size, m_pixmap.size());
    m_scale = layout.scale;
    m_displayRect = layout.displayRect;
    m_imageRect = item->drawImageRange();
    m_cropRect = imageToPanel(m_imageRect, m_scale, m_displayRect);
    update();
}

void ImageCropWidget::updateCropRect()
{
    if (!m_pItem)
        return;
    // Reuses the scale and drawn rectangle from the last setPixmap, so only the range is read
    // again.
    m_imageRect = m_pItem->drawImageRange();
    m_cropRect = imageToPanel(m_imageRect, m_scale, m_displayRect);
    update();
}

bool ImageCropWidget::cropEditable() const
{
    if (!m_pItem)
        return false;
    // Only the two crop fit modes draw the rectangle and accept drags; other modes show just the
    // image.
    const int mode = m_pItem->fitMode();
    return mode == GraphicsPixmapItem::CropWithRatio || mode == GraphicsPixmapItem::CropWithoutRatio;
}

bool ImageCropWidget::keepsRatio() const
{
    return m_pItem && m_pItem->fitMode() == GraphicsPixmapItem::CropWithRatio;
}

void ImageCropWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A picture without pixels shows nothing.
    if (!m_pItem || m_pixmap.isNull() || m_scale <= 0.0)
        return;
    QPainter painter(this);
    // The drawn rectangle is rounded to whole pixels for drawing, while the crop rectangle keeps
    // its fractional geometry.
    const QRect target(qRound(m_displayRect.x()), qRound(m_displayRect.y()), qRound(m_displayRect.width()),
                       qRound(m_displayRect.height()));
    painter.drawPixmap(target, m_pixmap);
    if (!cropEditable())
        return;

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(Qt::red), 1, Qt::SolidLine));
    painter.drawRect(m_cropRect);
    // The dashed lines cross at the crop rectangle's centre, which ratio-kept resizing scales
    // about.
    const QPoint centre = m_cropRect.toRect().center();
    painter.setPen(QPen(QBrush(Qt::black), 1, Qt::DashLine));
    painter.drawLine(QPoint(int(m_cropRect.left()), centre.y()), QPoint(int(m_cropRect.right()), centre.y()));
    painter.drawLine(QPoint(centre.x(), int(m_cropRect.top())), QPoint(centre.x(), int(m_cropRect.bottom())));
}

void ImageCropWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The picture of a printing document keeps its range: no drag begins.
    auto *side = m_pItem ? qobject_cast<DrawScene *>(m_pItem->scene()) : nullptr;
    if (cropEditable() && side && side->refuseChange()) {
        // Clearing the press state makes the release record nothing and leaves any later move
        // without a grip.
        m_pressItem = nullptr;
        m_dragMode = NoDrag;
        m_cropMoved = false;
        return;
    }
    const QPoint p = event->localPos().toPoint();
    m_pressPoint = p;
    m_lastPoint = p;
    // Every resize step is computed from this press rectangle, not from the last step, so the
    // steps never add up their rounding.
    m_pressCropRect = m_cropRect;
    const Grip grip = gripAt(m_cropRect, p);
    m_handle = grip.handle;
    m_dragMode = grip.dragMode;
    setCursor(grip.cursor);
    m_pressItem = m_pItem;
    m_cropMoved = false;
    if (m_pItem) {
        m_pressRange = m_pItem->drawImageRange();
        m_pressPreviousRange = m_pItem->prevDrawImageRange();
    }
}

void ImageCropWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::ArrowCursor);
    m_dragMode = NoDrag;
    m_handle = 0;
    GraphicsPixmapItem *picture = m_pressItem;
    // The release records nothing when nothing moved, or when the pressed picture has been deleted
    // or replaced since the press.
    if (!m_cropMoved || !picture || picture != m_pItem)
        return;
    m_cropMoved = false;
    if (picture->drawImageRange() == m_pressRange) {
        // Back where it began: the picture's ranges as they were, and no
        // step.
        picture->setDrawImageRange(m_pressPreviousRange);
        picture->setDrawImageRange(m_pressRange);
        return;
    }
    // Drags of one picture merge: the undo step goes back to the range from
    // before the first of them.
    auto *scene = qobject_cast<DrawScene *>(picture->scene());
    // Without a scene or an undo stack no step is recorded, and the range applied during the drag
    // stays as it is.
    if (QUndoStack *stack = scene ? scene->undoStack() : nullptr)
        recordStep(stack, new SetCropRectCommand(picture, m_pressRange, true));
}

void ImageCropWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Moves count only while the left button alone is held.
    if (!m_pItem || event->buttons() != Qt::LeftButton || !cropEditable() || m_scale <= 0.0)
        return;
    QPointF pos = event->localPos();
    if (m_dragMode == MoveDrag) {
        // A move shifts the rectangle by the distance since the last event and then puts it back
        // inside the picture.
        m_cropRect.translate(pos - m_lastPoint);
        m_cropRect = clampIntoPicture(m_cropRect, m_displayRect);
        m_imageRect = panelToImage(m_cropRect, m_scale, m_displayRect);
    } else if (m_dragMode == ResizeDrag) {
        m_cropRect = resizedRect(m_pressCropRect, m_handle, m_pressPoint, &pos, keepsRatio(), m_displayRect);
        m_imageRect = panelToImage(m_cropRect, m_scale, m_displayRect);
    }
    m_lastPoint = pos;
    // Every path ends in a range at least one image pixel wide and tall inside the image; a drag
    // begun outside the rectangle applies the range unchanged.
    m_imageRect = keptInImage(m_imageRect, m_pixmap.size());

    // The picture follows the drag; the release records it.
    if (m_pItem == m_pressItem) {
        m_pItem->setDrawImageRange(m_imageRect);
        m_cropMoved = true;
    }
    update();
}
