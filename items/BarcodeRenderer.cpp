#include "items/BarcodeRenderer.h"

#include "core/AppTranslation.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <zint.h>

namespace {

// zint refuses scales outside this range.
constexpr float kMaxScale = 100.0f;

bool isPdf417Family(int symbology)
{
    return symbology == BARCODE_PDF417 || symbology == BARCODE_PDF417COMP
        || symbology == BARCODE_MICROPDF417;
}

// Quiet zone and border above (and below) the bars, in modules: the part of
// zint's whitespace offsets that lies across the rows. zint keeps the
// vertical quiet zones of linear symbols at 0 unless compliant quiet zones
// are asked for, which the renderer never does.
int verticalOffset(const zint_symbol *z)
{
    int offset = z->whitespace_height;
    if (z->output_options & (BARCODE_BOX | BARCODE_BIND))
        offset += z->border_width;
    return offset;
}

// "rrggbb", with "aa" appended when the colour is not opaque.
QByteArray zintColour(const QColor &colour)
{
    QByteArray hex = colour.name().mid(1).toLatin1();
    if (colour.alpha() != 255)
        hex += colour.name(QColor::HexArgb).mid(1, 2).toLatin1();
    return hex;
}

void copyInto(char *target, std::size_t size, const QByteArray &bytes)
{
    const std::size_t n = std::min<std::size_t>(size - 1, std::size_t(bytes.size()));
    std::memcpy(target, bytes.constData(), n);
    target[n] = '\0';
}

// Whether a symbology says which character set its data is in (an Extended
// Channel Interpretation): only such a symbol carries text beyond ASCII, so
// that readers read it as written.
bool marksCharacterSet(int symbology)
{
    return ZBarcode_Cap(symbology, ZINT_CAP_ECI) & ZINT_CAP_ECI;
}

// The Extended Channel Interpretation that tells a reader the character set
// of the text: none for ASCII, which every reader takes as it is; ISO 8859-1
// (3) where Latin-1 holds every character, one byte each; UTF-8 (26) for the
// rest. An unmarked symbol leaves the set to the reader's guess, and readers
// take the Latin-1 bytes A1-DF for half-width katakana.
int eciFor(const QString &text)
{
    int eci = 0;
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return 26;
        if (c.unicode() > 0x7f)
            eci = 3;
    }
    return eci;
}

// The text with each letter that has a capital of its own in that capital.
QString inCapitals(const QString &text)
{
    QString capitals = text;
    for (QChar &c : capitals)
        if (!c.isSurrogate())
            c = c.toUpper();
    return capitals;
}

// The first letter of the text that differs from its capital, or a null QChar.
QChar firstLowerCase(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSurrogate() && c.toUpper() != c)
            return c;
    return QChar();
}

// What zint made of a text: the symbol's size and its modules, row by row.
QByteArray modulesOf(const zint_symbol *z)
{
    QByteArray modules = QByteArray::number(z->rows) + 'x' + QByteArray::number(z->width) + ':';
    const int rowBytes = std::min<int>((z->width + 7) / 8, int(sizeof z->encoded_data[0]));
    for (int r = 0; r < z->rows && r < int(sizeof z->encoded_data / sizeof z->encoded_data[0]); ++r)
        modules.append(reinterpret_cast<const char *>(z->encoded_data[r]), rowBytes);
    return modules;
}

// The character at i as a message shows it: a control or a broken half of a
// pair by its number, a pair of surrogates as the one character it is.
QString shownAt(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return text.mid(i, 2);
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || c.isSurrogate())
        return QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QString(c);
}

// The widths of the six bars and spaces of each Code 128 symbol character,
// values 0 to 106, one after the other; Code 16K rows are built of them.
constexpr char kCode128Widths[] =
    "212222222122222221121223121322131222122213122312132212221213"
    "221312231212112232122132122231113222123122123221223211221132"
    "221231213212223112312131311222321122321221312212322112322211"
    "212123212321232121111323131123131321112313132113132311211313"
    "231113231311112133112331132131113123113321133121313121211331"
    "231131213113213311213131311123311321331121312113312311332111"
    "314111221411431111111224111422121124121421141122141221112214"
    "112412122114122411142112142211241211221114413111241112134111"
    "111242121142121241114212124112124211411212421112421211212141"
    "214121412121111143111341131141114113114311411113411311113141"
    "114131311141411131211412211214211232211133";

// The symbol character of a run of six widths, or -1.
int code128Value(const int *widths)
{
    for (int value = 0; value < 107; ++value) {
        const char *pattern = kCode128Widths + 6 * value;
        if (std::equal(widths, widths + 6, pattern, [](int w, char p) { return w == p - '0'; }))
            return value;
    }
    return -1;
}

// zint's Code 16K symbol now and then leaves out its last row, the one that
// holds the two check characters, so that no reader reads it. Reads each
// row's five symbol characters back from the modules (start, a one-module
// bar, the characters, stop) and checks the check characters.
bool code16kIsWhole(const zint_symbol *z)
{
    QVector<int> values;
    for (int row = 0; row < z->rows; ++row) {
        QVector<int> widths;
        bool previous = false;
        for (int column = 0; column < z->width; ++column) {
            const bool dark = (z->encoded_data[row][column / 8] >> (column % 8)) & 1;
            if (column == 0 || dark != previous)
                widths.append(0);
            ++widths.last();
            previous = dark;
        }
        if (widths.size() < 35)
            return false;
        for (int character = 0; character < 5; ++character) {
            const int value = code128Value(widths.constData() + 5 + 6 * character);
            if (value < 0)
                return false;
            values.append(value);
        }
    }
    const int n = values.size() - 2;
    if (n < 1)
        return false;
    int first = 0, second = 0;
    for (int i = 0; i < n; ++i) {
        first += (i + 2) * values.at(i);
        second += (i + 1) * values.at(i);
    }
    first %= 107;
    second = (second + first * (n + 1)) % 107;
    return values.at(n) == first && values.at(n + 1) == second;
}

// Symbologies that write lower-case letters as capitals and a form of them
// that carries the letters as they are, with its name as the panel shows it.
struct LowerCaseForm
{
    int symbology;
    int form;
    const char *name;
};
constexpr LowerCaseForm kLowerCaseForms[] = {
    {BARCODE_CODE39, BARCODE_EXCODE39, "Code 39 Extended"},
    {BARCODE_TELEPEN_NUM, BARCODE_TELEPEN, "Telepen"},
};

} // namespace

// ---------------------------------------------------------------------------
// BarcodeSymbol

BarcodeSymbol::BarcodeSymbol() = default;

BarcodeSymbol::~BarcodeSymbol()
{
    if (zint)
        ZBarcode_Delete(zint);
}

void BarcodeSymbol::takeVector()
{
    vector = BarcodeVector();
    hasVector = false;
    if (!zint || !zint->vector)
        return;
    const zint_vector *v = zint->vector;
    hasVector = true;

    // zint lays out both directions at 2 x scale pixels per module: the
    // offsets above and below, the rows, then a band below them holding the
    // human-readable text (and the EAN/UPC guard bars that reach into it).
    const float unit = 2.0f * zint->scale;
    const int ratioClass = symbol_ratio_class(zint->symbology);
    const float top = verticalOffset(zint) * unit;
    const float bottom = top;
    const float bars = ratioClass == 0 ? zint->height * unit : 0.0f;
    float textTop = top + bars + bottom;
    if (ratioClass != 0) {
        // Matrix and stacked symbols keep zint's rows; only a text band
        // below them is laid out anew.
        textTop = v->height;
        for (const zint_vector_string *s = v->strings; s; s = s->next)
            textTop = std::min(textTop, s->y - s->fsize);
        float lowest = 0;
        for (const zint_vector_rect *r = v->rectangles; r; r = r->next)
            if (r->y < textTop)
                lowest = std::max(lowest, std::min(r->y + r->height, textTop));
        if (v->strings)
            textTop = lowest;
    }
    const float band = v->height - textTop;
    const bool hasBand = band > 0.01f;

    // Our own vertical scale: linear symbols get their bars stretched to the
    // fitted height, every text band becomes fontSize pixels tall.
    float barsOut = bars;
    if (ratioClass == 0 && height > 0)
        barsOut = height * 2.0f * verticalScale;
    const float stretch = bars > 0 ? barsOut / bars : 1.0f;
    const float textTopOut = textTop + (barsOut - bars);
    const float bandOut = hasBand ? float(fontSize) : 0.0f;
    const float bandStretch = hasBand ? bandOut / band : 1.0f;

    auto mapY = [&](float y) {
        if (y <= top)
            return y;
        if (y <= top + bars)
            return top + (y - top) * stretch;
        if (y <= textTop)
            return y + (barsOut - bars);
        return textTopOut + (y - textTop) * bandStretch;
    };

    vector.width = v->width;
    vector.height = hasBand ? textTopOut + bandOut : mapY(v->height);

    // zint gives the baseline of each string; ours stand on the top of their
    // line. Text above the bars (the EAN/UPC add-on) ends where zint's
    // baseline lands, and the add-on bars start below it.
    float aboveTextBottom = 0;
    for (const zint_vector_string *s = v->strings; s; s = s->next) {
        float y = textTopOut;
        if (s->y <= textTop + 0.01f) {
            y = std::max(0.0f, mapY(s->y) - float(fontSize));
            aboveTextBottom = std::max(aboveTextBottom, y + float(fontSize));
        }
        vector.strings.append({s->x, y, s->halign,
                               QByteArray(reinterpret_cast<const char *>(s->text))});
    }
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next) {
        float y1 = mapY(r->y);
        const float y2 = mapY(r->y + r->height);
        if (aboveTextBottom > 0 && r->y > top + 0.01f && y1 < aboveTextBottom)
            y1 = std::min(aboveTextBottom, y2 - 1.0f);
        vector.rects.append({r->x, y1, r->width, y2 - y1, r->colour});
    }
    for (const zint_vector_hexagon *h = v->hexagons; h; h = h->next)
        vector.hexagons.append({h->x, mapY(h->y), h->diameter});
    for (const zint_vector_circle *c = v->circles; c; c = c->next) {
        const float y = mapY(c->y);
        if (c->width > 0) {
            // A ring: a disc of its outer size, its inside in the other colour.
            vector.circles.append({c->x, y, c->diameter + c->width, c->colour});
            vector.circles.append({c->x, y, std::max(0.0f, c->diameter - c->width),
                                   c->colour ? 0 : 1});
        } else {
            vector.circles.append({c->x, y, c->diameter, c->colour});
        }
    }
}

// ---------------------------------------------------------------------------
// Fitting

int symbol_ratio_class(int symbology)
{
    switch (symbology) {
    case 23: case 24: case 31: case 40: case 57: case 63: case 66: case 67: case 68: case 70:
    case 74: case 76: case 79: case 80: case 82: case 85: case 90: case 93: case 110: case 121:
        return 2;
    case 58: case 71: case 92: case 97: case 102: case 104: case 112: case 115: case 116:
    case 128: case 141: case 142: case 143: case 145:
        return 1;
    default:
        return 0;
    }
}

int fit_symbol_to_size(BarcodeSymbol *symbol, unsigned width, unsigned height, int halfSteps,
                       int useVector)
{
    if (!symbol || !symbol->zint)
        return 0;
    zint_symbol *z = symbol->zint;
    const int ratioClass = symbol_ratio_class(z->symbology);
    const float s0 = z->scale;
    const float h0 = symbol->height;

    double s;
    if (useVector && symbol->hasVector && symbol->vector.width > 0 && symbol->vector.height > 0) {
        // The vector was made at the current scale: scale it to fill the size.
        const double sx = double(width) / symbol->vector.width;
        const double sy = double(height) / symbol->vector.height;
        s = (ratioClass == 0 ? sx : std::min(sx, sy)) * s0;
    } else {
        s = s0 >= 0.5f ? s0 : 1.0;
    }
    if (halfSteps)
        s = std::trunc(2.0 * s) * 0.5;
    s = std::min(std::max(s, 1.0), double(kMaxScale));
    z->scale = float(s);

    if (ratioClass != 0) {
        symbol->verticalScale = float(s);
        return z->scale != s0 ? 1 : 0;
    }

    // Linear symbols and PDF417: one height unit is one pixel, and the bars
    // take what the offsets and the text leave of the height.
    symbol->verticalScale = 0.5f;
    long target = long(height);
    if ((z->show_hrt || ZBarcode_Cap(z->symbology, ZINT_CAP_EXTENDABLE))
        && !isPdf417Family(z->symbology))
        target -= symbol->fontSize;
    const long offsets = std::lround(2.0 * verticalOffset(z) * 2.0 * s);
    long bars = target - offsets;
    if (bars < 1)
        bars = 1;
    symbol->height = float(bars);
    return (z->scale != s0 || symbol->height != h0) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// BarcodeRenderer

BarcodeRenderer::BarcodeRenderer() = default;

BarcodeRenderer::~BarcodeRenderer() = default;

BarcodeRenderer::BarcodeRenderer(const BarcodeRenderer &other)
{
    copySettings(other);
}

BarcodeRenderer &BarcodeRenderer::operator=(const BarcodeRenderer &other)
{
    if (this != &other) {
        m_symbol.reset();
        copySettings(other);
    }
    return *this;
}

void BarcodeRenderer::copySettings(const BarcodeRenderer &other)
{
    m_halfSteps = other.m_halfSteps;
    m_borderType = other.m_borderType;
    m_borderWidth = other.m_borderWidth;
    m_errorCode = other.m_errorCode;
    m_fontSize = other.m_fontSize;
    m_symbolHeight = other.m_symbolHeight;
    m_option1 = other.m_option1;
    m_option2 = other.m_option2;
    m_option3 = other.m_option3;
    m_showText = other.m_showText;
    m_symbology = other.m_symbology;
    m_whitespace = other.m_whitespace;
    m_scale = other.m_scale;
    m_bgColor = other.m_bgColor;
    m_fgColor = other.m_fgColor;
    m_lastError = other.m_lastError;
    m_primaryMessage = other.m_primaryMessage;
    m_barcodeText = other.m_barcodeText;
}

void BarcodeRenderer::setBorderWidth(int value)
{
    m_borderWidth = std::clamp(value, 0, 16);
}

void BarcodeRenderer::setScale(float value)
{
    m_scale = std::clamp(value, 0.0f, 16.0f);
}

bool BarcodeRenderer::EncodedFor::operator==(const EncodedFor &o) const
{
    return symbology == o.symbology && symbolHeight == o.symbolHeight && whitespace == o.whitespace
           && borderWidth == o.borderWidth && borderType == o.borderType && option1 == o.option1
           && option2 == o.option2 && option3 == o.option3 && showText == o.showText && fontSize == o.fontSize
           && halfSteps == o.halfSteps && scale == o.scale && width == o.width && height == o.height
           && text == o.text && primary == o.primary;
}

BarcodeRenderer::EncodedFor BarcodeRenderer::encodingInputs(const QRectF &rect) const
{
    return {m_symbology, m_symbolHeight, m_whitespace, m_borderWidth, m_borderType, m_option1, m_option2,
            m_option3, m_showText, m_fontSize, m_halfSteps, m_scale,
            rect.width() > 0 ? unsigned(rect.width()) : 0u, rect.height() > 0 ? unsigned(rect.height()) : 0u,
            m_barcodeText, m_primaryMessage};
}

void BarcodeRenderer::fillEncoding(zint_symbol *z, const QString &primary) const
{
    z->symbology = m_symbology;
    z->option_1 = m_option1;
    z->option_2 = m_option2;
    z->option_3 = m_option3;
    z->input_mode = UNICODE_MODE;
    if (marksCharacterSet(m_symbology))
        z->eci = eciFor(m_barcodeText);
    copyInto(z->primary, sizeof z->primary, primary.toLatin1().left(127));
}

void BarcodeRenderer::encode()
{
    m_encodedValid = false;
    m_symbol.reset();
    m_lastError.clear();
    zint_symbol *z = ZBarcode_Create();
    if (!z)
        return;
    m_symbol.reset(new BarcodeSymbol);
    m_symbol->zint = z;

    fillEncoding(z, m_primaryMessage);
    z->height = float(m_symbolHeight);
    m_symbol->height = float(m_symbolHeight);
    z->whitespace_width = m_whitespace;
    z->border_width = m_borderWidth;
    // Only the bind and box bits: other bits would redirect zint's output.
    z->output_options |= m_borderType & (BARCODE_BIND | BARCODE_BOX);
    z->scale = m_scale;
    m_symbol->verticalScale = m_scale;
    z->show_hrt = m_showText;
    m_symbol->fontSize = m_fontSize;
    copyInto(z->fgcolour, sizeof z->fgcolour, zintColour(m_fgColor));
    copyInto(z->bgcolour, sizeof z->bgcolour, zintColour(m_bgColor));
}

int BarcodeRenderer::lowerCaseSymbology(int symbology)
{
    for (const LowerCaseForm &f : kLowerCaseForms)
        if (f.symbology == symbology)
            return f.form;
    return 0;
}

QByteArray BarcodeRenderer::modulesFor(const QString &text, const QString &primary) const
{
    zint_symbol *z = ZBarcode_Create();
    if (!z)
        return QByteArray();
    fillEncoding(z, primary);
    const QByteArray data = text.toUtf8();
    QByteArray modules;
    if (ZBarcode_Encode(z, reinterpret_cast<const unsigned char *>(data.constData()), data.size()) < 5)
        modules = modulesOf(z);
    ZBarcode_Delete(z);
    return modules;
}

QString BarcodeRenderer::carryRefusal() const
{
    const QString &text = m_barcodeText;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool paired = c.isHighSurrogate() ? i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                                                : !c.isLowSurrogate() || (i > 0 && text.at(i - 1).isHighSurrogate());
        if (!paired)
            return AppTranslation::translate(QStringLiteral("The data holds %1, one half of a pair of "
                                                            "characters without the other, which a barcode "
                                                            "cannot carry"))
                .arg(shownAt(text, i));
    }
    // zint takes a leading U+FEFF for a byte-order mark and drops it.
    if (text.startsWith(QChar(0xFEFF)))
        return AppTranslation::translate(
            QStringLiteral("The data begins with U+FEFF (a byte-order mark), which a barcode cannot carry"));
    if (!marksCharacterSet(m_symbology)) {
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i).unicode() > 0x7f)
                return AppTranslation::translate(
                           QStringLiteral("The data holds \"%1\", a character beyond ASCII, and this barcode "
                                          "cannot say which character set its data is in, so readers would read "
                                          "other text: use ASCII characters only, or QR Code, Data Matrix, "
                                          "Aztec Code, PDF417, MicroPDF417 or MaxiCode"))
                    .arg(shownAt(text, i));
        }
    }
    if (m_symbology == BARCODE_CODE16K && !code16kIsWhole(m_symbol->zint))
        return AppTranslation::translate(QStringLiteral("The barcode library leaves out the last row of this "
                                                        "Code 16K symbol, so no reader could read it: add or "
                                                        "remove a character, or choose another symbology"));
    // A letter that the symbol holds exactly as it holds its capital is
    // carried as that capital: zint's own symbols decide, whatever the
    // symbology.
    const QByteArray modules = modulesOf(m_symbol->zint);
    const QChar letter = firstLowerCase(text);
    if (!letter.isNull() && modulesFor(inCapitals(text), m_primaryMessage) == modules) {
        for (const LowerCaseForm &f : kLowerCaseForms) {
            if (f.symbology == m_symbology)
                return AppTranslation::translate(
                           QStringLiteral("The data holds the lower-case letter \"%1\", which this barcode "
                                          "carries only as a capital: write the data in capitals, or choose "
                                          "%2, which carries lower-case letters"))
                    .arg(letter)
                    .arg(QString::fromLatin1(f.name));
        }
        return AppTranslation::translate(QStringLiteral("The data holds the lower-case letter \"%1\", which "
                                                        "this barcode carries only as a capital: write the "
                                                        "data in capitals"))
            .arg(letter);
    }
    // The same for the primary message, where the symbol carries one.
    const QChar primaryLetter = firstLowerCase(m_primaryMessage);
    if (!primaryLetter.isNull() && modulesFor(text, inCapitals(m_primaryMessage)) == modules
        && modulesFor(text, QString()) != modules)
        return AppTranslation::translate(QStringLiteral("The primary message holds the lower-case letter "
                                                        "\"%1\", which this barcode carries only as a "
                                                        "capital: write it in capitals"))
            .arg(primaryLetter);
    return QString();
}

bool BarcodeRenderer::encodeText()
{
    zint_symbol *z = m_symbol->zint;
    const QByteArray data = m_barcodeText.toUtf8();
    m_errorCode = ZBarcode_Encode(z, reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    m_lastError = QString::fromUtf8(z->errtxt);
    if (m_errorCode >= 5)
        return false;
    const QString refused = carryRefusal();
    if (refused.isEmpty())
        return true;
    m_errorCode = ZINT_ERROR_INVALID_DATA;
    m_lastError = refused;
    return false;
}

void BarcodeRenderer::encodeToSize(double width, double height)
{
    encode();
    if (!m_symbol)
        return;
    zint_symbol *z = m_symbol->zint;
    const int useVector = m_scale < 0.001f ? 1 : 0;
    const unsigned w = width > 0 ? unsigned(width) : 0u;
    const unsigned h = height > 0 ? unsigned(height) : 0u;

    fit_symbol_to_size(m_symbol.get(), w, h, m_halfSteps, useVector);

    if (encodeText()) {
        // The encoder's warning stays unless an output fails.
        const int warning = m_errorCode;
        int result = ZBarcode_Buffer_Vector(z, 0);
        m_symbol->takeVector();
        if (result == 0 && fit_symbol_to_size(m_symbol.get(), w, h, m_halfSteps, useVector)) {
            result = ZBarcode_Buffer_Vector(z, 0);
            m_symbol->takeVector();
        }
        m_errorCode = result != 0 ? result : warning;
        if (result != 0)
            m_lastError = QString::fromUtf8(z->errtxt);
    }

    // Take over what zint settled for the symbology.
    m_borderType = z->output_options & (BARCODE_BIND | BARCODE_BOX);
    m_borderWidth = z->border_width;
    m_whitespace = z->whitespace_width;
}

float BarcodeRenderer::vectorWidth() const
{
    return m_symbol && m_symbol->hasVector ? m_symbol->vector.width : 0.0f;
}

float BarcodeRenderer::vectorHeight() const
{
    return m_symbol && m_symbol->hasVector ? m_symbol->vector.height : 0.0f;
}

float BarcodeRenderer::symbolScale(bool horizontal) const
{
    if (!m_symbol)
        return 0.0f;
    return horizontal ? m_symbol->zint->scale : m_symbol->verticalScale;
}

void BarcodeRenderer::drawError(QPainter *painter, const QRectF &rect) const
{
    painter->drawText(rect, Qt::AlignCenter, m_lastError);
}

bool BarcodeRenderer::render(QPainter *painter, const QRectF &rect)
{
    const EncodedFor inputs = encodingInputs(rect);
    if (m_encodedValid && m_symbol && inputs == m_encodedFor) {
        m_errorCode = m_encodedOutcome.errorCode;
        m_lastError = m_encodedOutcome.lastError;
        m_borderType = m_encodedOutcome.borderType;
        m_borderWidth = m_encodedOutcome.borderWidth;
        m_whitespace = m_encodedOutcome.whitespace;
    } else {
        encodeToSize(rect.width(), rect.height());
        m_encodedValid = true;
        m_encodedFor = inputs;
        m_encodedOutcome = {m_errorCode, m_borderType, m_borderWidth, m_whitespace, m_lastError};
    }
    if (m_errorCode > 4) {
        drawError(painter, rect);
        return false;
    }

    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    const int vw = int(vectorWidth());
    const int vh = int(vectorHeight());
    if (vw > rect.width() || vh > rect.height()) {
        m_lastError = AppTranslation::translate(QStringLiteral("Barcode out of boundary"));
        drawError(painter, rect);
        painter->restore();
        return false;
    }
    if (vw == 0 || vh == 0) {
        m_lastError = AppTranslation::translate(QStringLiteral("Barcode out of limit size"));
        drawError(painter, rect);
        painter->restore();
        return false;
    }

    painter->setBackground(QBrush(m_bgColor));
    painter->fillRect(rect, m_bgColor);
    // Centred on a whole pixel, so every snapped edge stays on the raster.
    painter->translate(std::floor(rect.x() + (rect.width() - vw) * 0.5),
                       std::floor(rect.y() + (rect.height() - vh) * 0.5));
    painter->setRenderHint(QPainter::Antialiasing, false);
    drawStrings(painter);
    drawRects(painter);
    drawHexagons(painter);
    drawCircles(painter);
    painter->restore();
    return true;
}

void BarcodeRenderer::drawStrings(QPainter *painter) const
{
    const QFontMetrics metrics = painter->fontMetrics();
    for (const BarcodeVector::String &s : m_symbol->vector.strings) {
        const QString text = QString::fromUtf8(s.text);
        const int w = metrics.horizontalAdvance(text);
        const int h = metrics.height();
        double left = s.x - w * 0.5;
        if (s.halign == 1)
            left = s.x;
        else if (s.halign == 2)
            left = s.x - w;
        const QRect box(int(left), int(s.y + 0.5), w, h);
        painter->drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);
    }
}

void BarcodeRenderer::drawRects(QPainter *painter) const
{
    painter->setBrush(QBrush(m_fgColor));
    for (const BarcodeVector::Rect &r : m_symbol->vector.rects) {
        const int x1 = int(r.x + 0.5f);
        const int y1 = int(r.y + 0.5f);
        const int x2 = int(r.x + r.width + 0.5f) - 1;
        const int y2 = int(r.y + r.height + 0.5f) - 1;
        if (x2 < x1 || y2 < y1)
            continue;
        painter->fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), m_fgColor);
    }
}

void BarcodeRenderer::drawHexagons(QPainter *painter) const
{
    painter->setPen(QPen(m_bgColor, 0));
    painter->setBrush(QBrush(m_fgColor));
    for (const BarcodeVector::Hexagon &h : m_symbol->vector.hexagons) {
        const double r = h.diameter / 2.0;
        const QPointF points[6] = {
            {h.x, h.y + r},
            {h.x + 0.86 * r, h.y + 0.5 * r},
            {h.x + 0.86 * r, h.y - 0.5 * r},
            {h.x, h.y - r},
            {h.x - 0.86 * r, h.y - 0.5 * r},
            {h.x - 0.86 * r, h.y + 0.5 * r},
        };
        painter->drawPolygon(points, 6, Qt::OddEvenFill);
    }
}

void BarcodeRenderer::drawCircles(QPainter *painter) const
{
    for (const BarcodeVector::Circle &c : m_symbol->vector.circles) {
        const QColor colour = c.colour ? m_bgColor : m_fgColor;
        painter->setPen(QPen(colour, 0));
        painter->setBrush(QBrush(colour));
        painter->drawEllipse(QRectF(c.x - c.diameter / 2.0, c.y - c.diameter / 2.0, c.diameter,
                                    c.diameter));
    }
}

bool BarcodeRenderer::saveToFile(const QString &fileName)
{
    encode();
    if (!m_symbol)
        return false;
    zint_symbol *z = m_symbol->zint;
    const QByteArray path = QFile::encodeName(fileName);
    if (path.isEmpty() || path.size() > 255) {
        // A shortened name would write some other file.
        m_errorCode = ZINT_ERROR_FILE_ACCESS;
        m_lastError = AppTranslation::translate(QStringLiteral("Cannot write file"));
        return false;
    }
    copyInto(z->outfile, sizeof z->outfile, path);
    // Automatic fitting has no size here: zint's own scale.
    if (z->scale < 0.01f)
        z->scale = 1.0f;
    if (!encodeText())
        return false;
    const int result = ZBarcode_Print(z, 0);
    if (result >= 5) {
        m_errorCode = result;
        m_lastError = QString::fromUtf8(z->errtxt);
        return false;
    }
    return true;
}
