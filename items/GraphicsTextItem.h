#pragma once

#include "items/GraphicsItem.h"

#include <QColor>
#include <QFont>

#include <functional>

// A text or date on a card side: the item's source text drawn in its
// rectangle with a font, colour, alignment, optional word wrap, optional
// automatic point size and an optional border (the base's outline shape, or
// lines above and/or below the text).
//
// The font carries two markers that never reach the drawing: its kerning
// flag equals autoPointSize, and its overline flag asks the font editor to
// offer the automatic-size box.
class QTextOption;

class GraphicsSimpleTextItem : public GraphicsItem
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QFont textfont READ textFont WRITE setTextFont)
    Q_PROPERTY(QColor textcolor READ textColor WRITE setTextColor)
    Q_PROPERTY(GraphicsItem::ItemAlignType textAlign READ textAlign WRITE setTextAlign)
    Q_PROPERTY(bool autoPointSize READ autoPointSize WRITE setAutoPointSize)
    Q_PROPERTY(bool wordwrap READ wordWrap WRITE setWordWrap)
    Q_PROPERTY(int letterSpacing READ letterSpacing WRITE setLetterSpacing)
    Q_PROPERTY(int stretch READ stretch WRITE setStretch)
    Q_PROPERTY(TBorderType lineType READ lineType WRITE setLineType)

public:
    // Read from documents as numbers: int-typed, so any number is a value.
    enum TBorderType : int { NO_BORDER = 0, DOWN = 1, BIND = 2, UP = 3 };
    Q_ENUM(TBorderType)
    // The largest point size a document may give.
    static constexpr double MaxPointSize = 1000.0;
    // Letter spacing (absolute, in points) is held to -Max to Max: by the
    // item, the panel's row and the document reader alike.
    static constexpr int MaxLetterSpacing = 1000;

    // Applies a fitted rectangle (scene coordinates) to an item as an
    // undoable resize; an empty rectangle tells that the item fits its text
    // already. Installed by the editor.
    using ShapeRectHandler = std::function<void(GraphicsItem *item, const QRectF &sceneRect)>;
    static void setShapeRectHandler(ShapeRectHandler handler);

    GraphicsSimpleTextItem(const QRect &rect, bool isDate, QGraphicsItem *parent = nullptr);
    GraphicsSimpleTextItem(const QRect &rect, const QString &text, bool isDate,
                           QGraphicsItem *parent = nullptr);
    ~GraphicsSimpleTextItem() override;

    QString typeName() const override { return QStringLiteral("Text"); }
    int itemKind() const override { return 2; }
    QGraphicsItem *clone() override;
    bool readXml(QXmlStreamReader *reader) override;
    bool writeXml(QXmlStreamWriter *writer) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    bool isDate() const { return m_isDate; }
    bool fitRequested() const { return m_fitRequested; }
    // Asks the next paint to fit the item's rectangle to its text.
    void requestFitToContent();

    // The room for the text inside r with a pen of p pixels, and the inverse.
    QRectF textRect(const QRectF &r, qreal p) const;
    QRectF itemRectForText(const QRectF &r, qreal p) const;
    // The text as it is drawn for a painter: line feeds break the line.
    QString textForPainter(QPainter *painter) const;
    // Text flags used for measuring.
    int textFlags() const;
    // A copy of font with the two marker flags off.
    static QFont plainFont(const QFont &font);
    // The largest whole point size at which the text fits the item on the
    // painter's device, found from the text, the box, the font and the
    // resolutions alone (every card of a run fits alike); the stored size
    // when the text cannot be measured.
    int fitPointSize(QPainter *painter, const QString &text) const;
    // The scene rectangle that fits the text drawn on the painter's device
    // with the stored font; a null rectangle when the item already fits.
    QRectF fitToContentRect(QPainter *painter, const QString &text, const QFont &font) const;

    // ---- properties -------------------------------------------------------
    QString text() const { return m_text; }
    QFont textFont() const { return m_textFont; }
    QColor textColor() const { return m_textColor; }
    GraphicsItem::ItemAlignType textAlign() const;
    int rawTextAlign() const { return m_textAlign; }
    bool autoPointSize() const { return m_autoPointSize; }
    bool wordWrap() const { return m_wordWrap; }
    int letterSpacing() const;
    int stretch() const;
    TBorderType lineType() const { return m_lineType; }

    void setTextFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setTextAlign(GraphicsItem::ItemAlignType align);
    void setAutoPointSize(bool b);
    void setWordWrap(bool b);
    void setLetterSpacing(int spacing);
    void setStretch(int stretch);
    void setLineType(TBorderType type);

public slots:
    void setText(const QString &text);

private:
    // Everything a drawing of the text depends on besides the transform.
    QByteArray textDrawingKey(const QString &text, const QFont &font, const QPen &pen, const QTextOption &option,
                              const QRect &rect, const QPainterPath &clip) const;
    void applyDefaults();
    void saveOption(const QString &key, const QVariant &value) const;
    void applyFittedPointSize(int pointSize);
    void applyFitRect(const QRectF &sceneRect);

    int m_textAlign = 33;
    QFont m_textFont;
    bool m_wordWrap = false;
    bool m_autoPointSize = false;
    bool m_isDate = false;
    QColor m_textColor = QColor(0, 0, 0, 255);
    TBorderType m_lineType = NO_BORDER;
    bool m_fitRequested = false;
};
