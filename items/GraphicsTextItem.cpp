/*
 * Implements a card text or date item. Its properties live in fields, and most setters also save
 * them as per-type defaults, which applyDefaults reads back whenever an item is built. Painting
 * takes the source text for the painter and can find the largest point size that fits the box or a
 * rectangle that fits the text. Both results are drawn at once but handed back to the item through
 * queued calls, so the item itself changes only after the paint. The text is clipped to the room
 * that the outline or border lines leave, drawn through the active print cache when printing, and
 * then the outline or lines are drawn. clone, writeXml and readXml copy and persist the same
 * fields.
 */
#include "items/GraphicsTextItem.h"

#include "items/PrintRenderCache.h"

#include "core/XmlText.h"
#include "items/AttributeReader.h"
#include "items/CardSide.h"
#include "items/ItemXmlValues.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QDataStream>
#include <QPainter>
#include <QTextOption>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <climits>
#include <cmath>

using namespace ItemXmlValues;

namespace {

// A function-local static, created on first use; one handler serves every text item.
GraphicsSimpleTextItem::ShapeRectHandler &shapeRectHandler()
{
    static GraphicsSimpleTextItem::ShapeRectHandler handler;
    return handler;
}

// Only these nine values are accepted; textAlign reports 33 for any other stored value, such as
// one read from a document.
bool isKnownAlignment(int align)
{
    switch (align) {
    case 33: case 34: case 36: case 65: case 66: case 68: case 129: case 130: case 132:
        return true;
    default:
        return false;
    }
}

// Gives 96 when there is no painter, no device, or a device reporting a non-positive DPI, so
// fitPointSize never divides by zero.
double deviceDpi(QPainter *painter)
{
    QPaintDevice *device = painter ? painter->device() : nullptr;
    return device && device->logicalDpiX() > 0 ? device->logicalDpiX() : 96.0;
}

} // namespace

// Replaces the handler for all items at once; with an empty function, applyFitRect falls back to
// fitToCard.
void GraphicsSimpleTextItem::setShapeRectHandler(ShapeRectHandler handler)
{
    shapeRectHandler() = std::move(handler);
}

// m_textAlign starts at 0 here, over the member initialiser, until applyDefaults sets it from the
// stored default.
GraphicsSimpleTextItem::GraphicsSimpleTextItem(const QRect &rect, bool isDate, QGraphicsItem *parent)
    : GraphicsItem(rect, parent)
    , m_textAlign(0)
    , m_isDate(isDate)
    , m_textColor()
{
    applyDefaults();
}

GraphicsSimpleTextItem::GraphicsSimpleTextItem(const QRect &rect, const QString &text, bool isDate,
                                               QGraphicsItem *parent)
    : GraphicsItem(rect, parent)
    , m_textAlign(0)
    , m_isDate(isDate)
    , m_textColor()
{
    // applyDefaults assigns no m_text itself, so the text given here stays.
    setText(text);
    applyDefaults();
}

GraphicsSimpleTextItem::~GraphicsSimpleTextItem() = default;

void GraphicsSimpleTextItem::saveOption(const QString &key, const QVariant &value) const
{
    // Writes into the "Option" subgroup of this type's defaults, the same subgroup applyDefaults
    // reads from.
    writeTypeDefault(QStringLiteral("Option"), key, value);
}

void GraphicsSimpleTextItem::applyDefaults()
{
    applyTypeDefaults();
    m_textFont = readFontDefaults();
    // Absolute spacing, as every font the item is given holds it.
    m_textFont.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    // Fallbacks when no default is stored: no wrap, no automatic size, NO_BORDER, alignment 33 and
    // opaque black.
    m_wordWrap = readTypeDefault(QStringLiteral("Option"), QStringLiteral("WordWrap"), false).toBool();
    m_autoPointSize = readTypeDefault(QStringLiteral("Option"), QStringLiteral("AutoPoint"), false).toBool();
    m_lineType = AttributeReader::checkedEnum(
        readTypeDefault(QStringLiteral("Option"), QStringLiteral("Border"), 0).toInt(), NO_BORDER);
    m_textAlign = readTypeDefault(QStringLiteral("Option"), QStringLiteral("Align"), 33).toInt();
    m_textColor = toColor(readTypeDefault(QStringLiteral("Option"), QStringLiteral("Color"), QColor(0, 0, 0, 255)));
    setBlackType(K);
    setSmartCardUIDEncoding(Manchestercode);
    setTextSource(m_isDate ? PrintDate : Keyboard);
    setTextUID(QString());
    // The kerning flag is the auto-size marker, so it must start in step with m_autoPointSize.
    m_textFont.setKerning(m_autoPointSize);
    // Always on, as the marker that asks the font editor to offer the automatic-size box;
    // plainFont strips it before any measuring or drawing.
    m_textFont.setOverline(true);
    // Any pending fit request is dropped.
    m_fitRequested = false;
    updateHandles();
}

// ---------------------------------------------------------------------------
// Properties

void GraphicsSimpleTextItem::setText(const QString &text)
{
    // An equal text returns early, without a repaint.
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void GraphicsSimpleTextItem::setTextFont(const QFont &given)
{
    // Letter spacing and stretch have rows of their own: a font that does
    // not set them (the font editor's) keeps the item's. The spacing is
    // absolute and held to what a document keeps.
    QFont font = given;
    // spaced is true only when the given font set absolute spacing explicitly; otherwise the
    // item's own spacing is carried over. Either way the value is clamped, so 1500 becomes
    // MaxLetterSpacing (1000).
    const bool spaced = (font.resolve() & QFont::LetterSpacingResolved)
                        && font.letterSpacingType() == QFont::AbsoluteSpacing;
    font.setLetterSpacing(QFont::AbsoluteSpacing,
                          qBound(-double(MaxLetterSpacing), spaced ? font.letterSpacing() : m_textFont.letterSpacing(),
                                 double(MaxLetterSpacing)));
    if (!(font.resolve() & QFont::StretchResolved))
        font.setStretch(m_textFont.stretch());
    // The comparison comes after the carried-over fields are filled in, so a font that differs
    // only in unset spacing or stretch saves nothing and does not repaint.
    if (font == m_textFont)
        return;
    m_textFont = font;
    // New items of this type will start with this font.
    saveFontDefaults(font);
    // The incoming font's kerning flag is taken as the auto-size choice, because kerning is the
    // marker for it.
    m_autoPointSize = font.kerning();
    saveOption(QStringLiteral("AutoPoint"), m_autoPointSize);
    update();
}

void GraphicsSimpleTextItem::setTextColor(const QColor &color)
{
    // Unlike the font, the colour default is written even when the colour did not change.
    if (color != m_textColor) {
        m_textColor = color;
        update();
    }
    saveOption(QStringLiteral("Color"), color);
}

GraphicsItem::ItemAlignType GraphicsSimpleTextItem::textAlign() const
{
    // m_textAlign keeps the raw value for rawTextAlign, textFlags and paint; only this getter
    // filters it.
    return ItemAlignType(isKnownAlignment(m_textAlign) ? m_textAlign : 33);
}

void GraphicsSimpleTextItem::setTextAlign(GraphicsItem::ItemAlignType align)
{
    // Only the bits inside 0x1E7 are kept; the masked value is what is stored, compared and saved.
    const int masked = int(align) & 0x1E7;
    if (masked != m_textAlign) {
        m_textAlign = masked;
        update();
    }
    saveOption(QStringLiteral("Align"), masked);
}

void GraphicsSimpleTextItem::setAutoPointSize(bool b)
{
    if (b != m_autoPointSize) {
        m_autoPointSize = b;
        // The kerning marker follows the flag, so setTextFont and writeXml see the same choice.
        m_textFont.setKerning(b);
        update();
    }
    saveOption(QStringLiteral("AutoPoint"), b);
}

void GraphicsSimpleTextItem::setWordWrap(bool b)
{
    if (b != m_wordWrap) {
        m_wordWrap = b;
        update();
    }
    saveOption(QStringLiteral("WordWrap"), b);
}

int GraphicsSimpleTextItem::letterSpacing() const
{
    return int(m_textFont.letterSpacing());
}

void GraphicsSimpleTextItem::setLetterSpacing(int spacing)
{
    // The value is clamped to ±MaxLetterSpacing, so 2000 becomes 1000. Unlike the other setters,
    // it saves no default and repaints even when unchanged.
    m_textFont.setLetterSpacing(QFont::AbsoluteSpacing, qBound(-MaxLetterSpacing, spacing, MaxLetterSpacing));
    update();
}

int GraphicsSimpleTextItem::stretch() const
{
    return m_textFont.stretch();
}

void GraphicsSimpleTextItem::setStretch(int stretch)
{
    m_textFont.setStretch(stretch);
    update();
}

void GraphicsSimpleTextItem::setLineType(TBorderType type)
{
    if (type != m_lineType) {
        m_lineType = type;
        // A border line and an outline shape exclude each other here: choosing a line clears the
        // shape, because textRect and paint check the shape first.
        if (type != NO_BORDER)
            setShapeType(Shape_NO);
        update();
    }
    saveOption(QStringLiteral("Border"), int(type));
}

// ---------------------------------------------------------------------------
// Layout

QRectF GraphicsSimpleTextItem::textRect(const QRectF &r, qreal p) const
{
    // An outline shape insets all four sides by p. Otherwise only the lined edges are inset: r =
    // (0,0,100,40) with p = 2 and BIND gives (0,2,100,36).
    if (shapetype != Shape_NO)
        return r.adjusted(p, p, -p, -p);
    switch (m_lineType) {
    case DOWN: return r.adjusted(0, 0, 0, -p);
    case UP: return r.adjusted(0, p, 0, 0);
    case BIND: return r.adjusted(0, p, 0, -p);
    default: return r;
    }
}

QRectF GraphicsSimpleTextItem::itemRectForText(const QRectF &r, qreal p) const
{
    // Negating p grows the rectangle by the same margins textRect removes, so for DOWN with p = 2
    // the height grows by 2 at the bottom.
    return textRect(r, -p);
}

QString GraphicsSimpleTextItem::textForPainter(QPainter *painter) const
{
    QString text = sourceTextForPainter(painter);
    // Line feeds become U+2028 line separators, which Qt's text layout breaks on, both when
    // measuring and when drawing.
    text.replace(QLatin1Char('\n'), QChar(0x2028));
    return text;
}

int GraphicsSimpleTextItem::textFlags() const
{
    // The raw alignment is combined with Qt::TextWordWrap when wrapping; fitPointSize and
    // fitToContentRect measure with these flags.
    return m_textAlign | (m_wordWrap ? int(Qt::TextWordWrap) : 0);
}

QFont GraphicsSimpleTextItem::plainFont(const QFont &font)
{
    // Works on a copy that drops the two marker flags, so kerning and overline never reach
    // measuring or drawing.
    QFont f(font);
    f.setKerning(false);
    f.setOverline(false);
    return f;
}

int GraphicsSimpleTextItem::fitPointSize(QPainter *painter, const QString &text) const
{
    // Returned unchanged when nothing can be measured.
    const int stored = m_textFont.pointSize();
    // The box is the room for text inside the bounding rectangle, after the pen width.
    const QRect t = textRect(boundingRect(), penWidthPixels()).toRect();
    QPaintDevice *device = painter ? painter->device() : nullptr;
    // Measured in the item's points, drawn on the device: the size found
    // depends only on the text, the box, the font and the resolutions,
    // never on the size the item had before (a card must fit as the card
    // before it did, whatever the screen fitted in between).
    const double devicePoints = documentDpi() / deviceDpi(painter);
    QFont f = plainFont(m_textFont);
    auto measure = [&](double points) {
        f.setPointSizeF(points * devicePoints);
        return QFontMetrics(f, device).boundingRect(t, textFlags(), text);
    };
    auto fits = [&](int points) {
        const QRect b = measure(points);
        return b.width() <= t.width() && b.height() <= t.height();
    };
    // Nothing measurable (no text, no room): the size stays.
    constexpr double reference = 72;
    // The text is measured once at 72 points, as the reference for the first estimate.
    const QRect b = measure(reference);
    // Returns the stored size when the text or the box has no extent.
    if (b.width() <= 0 || b.height() <= 0 || t.width() <= 0 || t.height() <= 0)
        return stored;
    // An estimate in proportion to the box, then the largest whole size
    // that fits (a font cannot be smaller than one point).
    constexpr int largest = 4096;
    // The estimate scales the reference by the tighter axis. A 200×50 box and 72 pt text measuring
    // 400×100 give scale 0.5, so the first try is 36.
    const double scale = qMin(double(t.height()) / b.height(), double(t.width()) / b.width());
    int size = int(qBound(1.0, reference * scale, double(largest)));
    // Steps down until the text fits; 1 is returned even if it still does not fit.
    while (size > 1 && !fits(size))
        --size;
    // Then steps up while the next size still fits, never past 4096.
    while (size < largest && fits(size + 1))
        ++size;
    return size;
}

QRectF GraphicsSimpleTextItem::fitToContentRect(QPainter *painter, const QString &text, const QFont &font) const
{
    // No text has no extent to fit: the item keeps its size.
    if (text.isEmpty())
        return QRectF();
    // Measures with the font the caller passes (in paint, the size just fitted), adjusted for the
    // painter and with the markers removed.
    const QFont f = plainFont(fontForPainter(painter, font));
    const qreal p = penWidthPixels();
    const QRectF t = textRect(boundingRect(), p);
    // The measured extent of the text, laid out inside the text room with the same flags as for
    // fitting.
    const QRectF measured = QFontMetricsF(f, painter ? painter->device() : nullptr)
                                .boundingRect(t, textFlags(), text);
    if (measured.width() <= 0 || measured.height() <= 0)
        return QRectF();
    // Adds back the border or shape margins, giving the item rectangle that holds the measured
    // text.
    const QRectF grown = itemRectForText(measured, p);
    // A null result means the item already has this rectangle.
    if (grown == m_localRect)
        return QRectF();
    // The rectangle the fitted text takes on the card: a quarter turn lays
    // the text's width along the card's height (as fitting to a rectangle
    // on the card takes it back), so that the text keeps its own frame.
    QSizeF onCard = grown.size();
    // At 90 or 270 degrees the size is transposed, so 100×30 becomes 30×100 on the card.
    if (angle == 90 || angle == 270)
        onCard.transpose();
    QRectF sceneRect(QPointF(0, 0), onCard);
    // Keeps the fitted rectangle centred where the grown rectangle's centre lands in the scene.
    sceneRect.moveCenter(mapToScene(grown.center()));
    return sceneRect;
}

void GraphicsSimpleTextItem::requestFitToContent()
{
    // The flag is consumed by the next paint, which computes the fit and queues applyFitRect.
    m_fitRequested = true;
    update();
}

void GraphicsSimpleTextItem::applyFittedPointSize(int pointSize)
{
    // Ignored when auto-size was turned off meanwhile, when the size is below 1, or when it is
    // already in place, for example after a second queued call.
    if (!m_autoPointSize || pointSize < 1 || pointSize == m_textFont.pointSize())
        return;
    m_textFont.setPointSize(pointSize);
    notifyPropertiesChanged();
    update();
}

void GraphicsSimpleTextItem::applyFitRect(const QRectF &sceneRect)
{
    // Does nothing for an item that is not on a card side.
    if (!CardSide::of(this))
        return;
    // An installed handler receives every rectangle, including a null one; without a handler, a
    // null rectangle is ignored and anything else goes to fitToCard.
    if (shapeRectHandler())
        shapeRectHandler()(this, sceneRect);
    else if (!sceneRect.isNull())
        fitToCard(sceneRect);
}

// ---------------------------------------------------------------------------
// Painting

void GraphicsSimpleTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Paints nothing when shouldPaint refuses the painter.
    if (!shouldPaint(painter))
        return;
    const QString text = textForPainter(painter);

    // Fitting changes the item; this paint already draws the fitted size and
    // the item takes it right after.
    QFont stored = m_textFont;
    if (m_autoPointSize) {
        // The fitted size is drawn now through stored, and is applied to the item by a queued call
        // so it changes only after this paint returns.
        const int size = fitPointSize(painter, text);
        if (size != m_textFont.pointSize()) {
            stored.setPointSize(size);
            QMetaObject::invokeMethod(this, [this, size] { applyFittedPointSize(size); },
                                      Qt::QueuedConnection);
        }
    }
    // A text that fits already is handed an empty rectangle, so that the
    // one who asked learns the fit changes nothing.
    if (m_fitRequested) {
        // Cleared before computing, so one request produces exactly one fit.
        m_fitRequested = false;
        const QRectF fitted = fitToContentRect(painter, text, stored);
        // For an empty text no call is queued, so the handler is not told anything.
        if (!text.isEmpty())
            QMetaObject::invokeMethod(this, [this, fitted] { applyFitRect(fitted); }, Qt::QueuedConnection);
    }

    const int p = penWidthPixels();
    // Half the pen, rounded: p = 3 gives h = 2, and p = 2 gives h = 1.
    const int h = int(p / 2.0 + 0.5);
    const QRect r = textRect(boundingRect(), p).toRect();

    QPainterPath clip;
    // With an outline shape the clip is the shape's content path; otherwise it is the text room.
    if (shapetype != Shape_NO)
        clip = contentPath(m_localRect, p, p);
    else
        clip.addRect(r);
    painter->setClipPath(clip, Qt::ReplaceClip);
    // The item's brush fills the text room, inside the clip, before the text.
    painter->fillRect(r, printBrush(painter, m_brush));

    QTextOption option{Qt::Alignment(m_textAlign)};
    option.setWrapMode(m_wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);

    QFont font = plainFont(fontForPainter(painter, stored));
    // Opaque black text is drawn without antialiasing, both in the font and in the painter hints;
    // any other colour is antialiased.
    const bool opaqueBlack = m_textColor == QColor(0, 0, 0, 255);
    font.setStyleStrategy(opaqueBlack ? QFont::NoAntialias : QFont::PreferAntialias);
    painter->setRenderHint(QPainter::Antialiasing, !opaqueBlack);
    painter->setRenderHint(QPainter::TextAntialiasing, !opaqueBlack);
    const QPen pen = printPen(painter, QPen(m_textColor));
    auto drawText = [&](QPainter *p) {
        p->setFont(font);
        p->setPen(pen);
        p->drawText(QRectF(r), text, option);
    };
    // A print job draws the same text in its passes and cards from one
    // rasterisation at the printer's pixels.
    PrintRenderCache *cache = isPrintOutput(painter) ? PrintRenderCache::active() : nullptr;
    // Draws directly when there is no cache or drawCached returns false.
    if (!cache || !cache->drawCached(painter, textDrawingKey(text, font, pen, option, r, clip), QRectF(r), clip,
                                     drawText))
        drawText(painter);
    // Clipping is turned off so the outline and lines are not cut by the text clip.
    painter->setClipping(false);

    const QRect l = m_localRect.toRect();
    painter->setPen(printPen(painter, m_pen));
    painter->setBrush(Qt::NoBrush);
    if (shapetype != Shape_NO) {
        // The outline is inset by half the pen, and no border lines follow it.
        painter->drawPath(contentPath(l, h, h));
        return;
    }
    // The lines run inside localRect inset by half the pen, so the full stroke width stays within
    // the item.
    const QRect inner = l.adjusted(h, h, -h, -h);
    const int x = inner.x();
    const int y = inner.y();
    const int w = inner.width();
    const int ih = inner.height();
    // DOWN and BIND draw the bottom line; UP and BIND draw the top line.
    if (m_lineType == DOWN || m_lineType == BIND)
        painter->drawLine(x, y + ih, x + w, y + ih);
    if (m_lineType == UP || m_lineType == BIND)
        painter->drawLine(x, y, x + w, y);
}

QByteArray GraphicsSimpleTextItem::textDrawingKey(const QString &text, const QFont &font, const QPen &pen,
                                                  const QTextOption &option, const QRect &rect,
                                                  const QPainterPath &clip) const
{
    QByteArray key;
    // Every input is streamed into one byte array, so drawings with equal text, font key, pen
    // colour, alignment, wrap mode, rectangle and clip share a key.
    QDataStream out(&key, QIODevice::WriteOnly);
    out << text << font.key() << pen.color().rgba() << int(option.alignment()) << int(option.wrapMode()) << rect
        << clip;
    return key;
}

// ---------------------------------------------------------------------------
// Copy and XML

QGraphicsItem *GraphicsSimpleTextItem::clone()
{
    // Built with the text constructor, so applyDefaults runs first and the copied values then
    // overwrite the defaults.
    auto *copy = new GraphicsSimpleTextItem(m_localRect.toRect(), m_text, m_isDate);
    copy->copyBaseSettings(this);
    copy->copyTextSource(this);
    copy->setTransform(transform());
    copy->setTransformOriginPoint(transformOriginPoint());
    copy->setZValue(zValue());
    // These setters also save their values as this type's defaults, just as they do when the user
    // edits them.
    copy->setTextFont(m_textFont);
    copy->setTextColor(m_textColor);
    copy->setAutoPointSize(m_autoPointSize);
    copy->setWordWrap(m_wordWrap);
    copy->setLineType(m_lineType);
    // Assigned directly, so the raw alignment is copied unmasked and no default is written.
    copy->m_textAlign = m_textAlign;
    copy->normalizeKeepingStoredGeometry();
    return copy;
}

bool GraphicsSimpleTextItem::writeXml(QXmlStreamWriter *writer)
{
    // The element name records whether this is a date item or a text item.
    writer->writeStartElement(m_isDate ? QStringLiteral("date") : QStringLiteral("text"));
    writeBaseAttributes(writer);
    writeTextSourceAttributes(writer);
    XmlText::writeAttribute(writer, QStringLiteral("faceName"), m_textFont.family());
    writer->writeAttribute(QStringLiteral("PointSize"), QString::number(m_textFont.pointSizeF(), 'g', 6));
    // Any weight above Medium is written as bold, and readXml reads it back as QFont::Bold.
    writer->writeAttribute(QStringLiteral("Bold"), flag(m_textFont.weight() > QFont::Medium));
    writer->writeAttribute(QStringLiteral("Italic"), flag(m_textFont.style() != QFont::StyleNormal));
    writer->writeAttribute(QStringLiteral("Underline"), flag(m_textFont.underline()));
    writer->writeAttribute(QStringLiteral("Strikeout"), flag(m_textFont.strikeOut()));
    writer->writeAttribute(QStringLiteral("Kerning"), flag(m_textFont.kerning()));
    // readXml reads this value back under the same attribute name.
    writer->writeAttribute(QStringLiteral("LeterSpacing"), QString::number(m_textFont.letterSpacing(), 'g'));
    writer->writeAttribute(QStringLiteral("stretch"), QString::number(m_textFont.stretch()));
    // Written as hex ARGB, so the alpha survives the round trip through setNamedColor.
    writer->writeAttribute(QStringLiteral("textColor"), m_textColor.name(QColor::HexArgb));
    writer->writeAttribute(QStringLiteral("WordWrap"), flag(m_wordWrap));
    writer->writeAttribute(QStringLiteral("AutoPointSize"), flag(m_autoPointSize));
    writer->writeAttribute(QStringLiteral("TextAlign"), QString::number(m_textAlign));
    writer->writeAttribute(QStringLiteral("BorderType"), QString::number(int(m_lineType)));
    writer->writeEndElement();
    return true;
}

bool GraphicsSimpleTextItem::readXml(QXmlStreamReader *reader)
{
    readBaseAttributes(reader);
    readTextSourceAttributes(reader);
    const QXmlStreamAttributes attrs = reader->attributes();
    const AttributeReader a(attrs);

    m_textFont.setFamily(a.text("faceName"));
    const double points = a.number("PointSize", 0.0, MaxPointSize);
    // A value that is not positive leaves the size the defaults gave.
    if (points > 0)
        m_textFont.setPointSizeF(points);
    m_textFont.setWeight(a.flag("Bold") ? QFont::Bold : QFont::Normal);
    m_textFont.setStyle(a.flag("Italic") ? QFont::StyleItalic : QFont::StyleNormal);
    m_textFont.setUnderline(a.flag("Underline"));
    m_textFont.setStrikeOut(a.flag("Strikeout"));
    m_textFont.setKerning(a.flag("Kerning"));
    m_textFont.setLetterSpacing(QFont::AbsoluteSpacing, a.number("LeterSpacing", -MaxLetterSpacing, MaxLetterSpacing));
    // QFont takes stretch factors of 1 to 4000, and 0 for any.
    m_textFont.setStretch(a.integer("stretch", 0, 4000));
    QColor colour;
    // Parses the hex form that writeXml writes.
    colour.setNamedColor(a.text("textColor"));
    m_textColor = colour;
    m_wordWrap = a.flag("WordWrap");
    m_autoPointSize = a.flag("AutoPointSize");
    // Read over the full int range and stored raw; textAlign() then reads any unknown value as 33.
    m_textAlign = a.integer("TextAlign", INT_MIN, INT_MAX);
    m_lineType = a.choice("BorderType", NO_BORDER);
    // Overrides the Kerning attribute read above, so the kerning marker always matches
    // AutoPointSize.
    m_textFont.setKerning(m_autoPointSize);
    // Moves the reader past the end of this element.
    reader->skipCurrentElement();
    normalizeKeepingStoredGeometry();
    return true;
}
