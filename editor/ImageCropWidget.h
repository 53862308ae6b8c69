#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>

class GraphicsPixmapItem;

// The square panel of the image-crop dock: the selected picture's whole
// source image scaled into the square and, when the picture's fit mode lets
// the user choose the crop, a red crop rectangle that the left mouse button
// moves (inside it) and resizes (on its edges and corners). Every mouse step
// applies the new range to the picture and pushes a merging crop command, so
// one gesture is one undo step.
class ImageCropWidget : public QWidget
{
    Q_OBJECT
public:
    enum DragMode { NoDrag = 0, MoveDrag = 1, ResizeDrag = 2 };

    ImageCropWidget(QWidget *parent, int size);

    // Shows a picture, or nothing for none.
    void setPixmap(GraphicsPixmapItem *item);
    GraphicsPixmapItem *pixmapItem() const;

    double scale() const { return m_scale; }
    QRectF displayRect() const { return m_displayRect; }
    QRectF cropRect() const { return m_cropRect; }
    QRectF imageRect() const { return m_imageRect; }
    int dragMode() const { return m_dragMode; }
    int handle() const { return m_handle; }

    // ---- panel geometry ---------------------------------------------------
    // Scale and drawn rectangle of an image of imageSize in a square panel
    // of side size (margin 5 below 300 pixels, else 10), at least one pixel
    // on each axis. An image without pixels gets scale 0 and an empty
    // rectangle.
    struct Layout
    {
        double scale = 0.0;
        QRectF displayRect;
    };
    static Layout fitImage(int size, const QSize &imageSize);
    static QRectF imageToPanel(const QRectF &range, double scale, const QRectF &displayRect);
    // Empty for scale 0.
    static QRectF panelToImage(const QRectF &rect, double scale, const QRectF &displayRect);
    // A crop range inside the image, at least one image pixel on each axis.
    static QRectF keptInImage(const QRectF &range, const QSize &imageSize);

    // What a left press at pos grips: an edge or corner (handle 1-8, resize),
    // the inside (move) or nothing; lines count within 5 pixels.
    struct Grip
    {
        int handle = 0;
        int dragMode = NoDrag;
        Qt::CursorShape cursor = Qt::OpenHandCursor;
    };
    static Grip gripAt(const QRectF &cropRect, const QPoint &pos);
    // The point of rect that stays put while handle is dragged.
    static QPointF oppositePoint(const QRectF &rect, int handle);
    // Keeps rect inside the drawn picture, shrinking it first when needed.
    static QRectF clampIntoPicture(const QRectF &rect, const QRectF &displayRect);
    // With the aspect ratio kept: at least 25 pixels and at most the drawn
    // picture on each side, about the rectangle's centre.
    static QRectF applyRatioSizeRule(const QRectF &rect, const QRectF &displayRect);
    // One resize step from the rectangle at the press: with keepRatio about
    // its centre, else about the opposite point with the mouse limited to the
    // drawn picture (mouse receives the limited point).
    static QRectF resizedRect(const QRectF &pressRect, int handle, const QPointF &pressPoint,
                              QPointF *mouse, bool keepRatio, const QRectF &displayRect);

public slots:
    // Re-reads the picture's crop range.
    void updateCropRect();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool cropEditable() const;
    bool keepsRatio() const;

    int m_size = 0;
    // Held weakly: a deleted picture leaves the panel empty, never dangling.
    QPointer<GraphicsPixmapItem> m_pItem;
    QPixmap m_pixmap;
    double m_scale = 0.0;
    QRectF m_displayRect;
    QRectF m_cropRect;
    QRectF m_pressCropRect;
    QRectF m_imageRect;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    int m_dragMode = NoDrag;
    int m_handle = 0;
    // The picture's range and the one before it at the press: a drag is
    // recorded once, at the release, from there; one that ends where it
    // began is none, and leaves both as they were.
    QPointer<GraphicsPixmapItem> m_pressItem;
    QRectF m_pressRange;
    QRectF m_pressPreviousRange;
    bool m_cropMoved = false;
};
