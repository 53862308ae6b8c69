/*
 * Keeps a barcode item's settings in named fields and in a BarcodeRenderer, and translates them to
 * and from zint's symbology number and three option values. Setters store a value and repaint, and
 * some also save it as a type default that applyDefaults reads back for the next new item. Before
 * each encode, paint calls prepareRenderer to copy the settings into the renderer, then draws into
 * the item's rectangle, restores the renderer's stored settings and lays any QR Code logo over the
 * symbol. writeXml and readXml save and load the same settings as attributes, with the logo
 * picture as a child element.
 */
#include "items/GraphicsBarCodeItem.h"

#include "core/AppUnit.h"
#include "core/XmlText.h"
#include "items/AttributeReader.h"
#include "items/PictureData.h"
#include "items/ItemXmlValues.h"
#include "items/PrintRenderCache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <climits>
#include <cmath>

using namespace ItemXmlValues;

// m_is2D is set in the initialiser list because applyDefaults needs it to choose the one- or
// two-dimensional default set.
GraphicsBarCodeItem::GraphicsBarCodeItem(const QRect &rect, bool is2D, QGraphicsItem *parent)
    : GraphicsItem(rect, parent)
    , m_is2D(is2D)
{
    applyDefaults();
}

// The text is set first and the defaults are applied after it.
GraphicsBarCodeItem::GraphicsBarCodeItem(const QRect &rect, bool is2D, const QString &text,
                                         QGraphicsItem *parent)
    : GraphicsItem(rect, parent)
    , m_is2D(is2D)
{
    setText(text);
    applyDefaults();
}

GraphicsBarCodeItem::~GraphicsBarCodeItem() = default;

// The name depends only on m_is2D, so the two kinds of barcode are told apart by their type name.
QString GraphicsBarCodeItem::typeName() const
{
    return m_is2D ? QStringLiteral("BarCode2D") : QStringLiteral("BarCode1D");
}

int GraphicsBarCodeItem::itemKind() const
{
    return m_is2D ? 5 : 4;
}

// Every key saved here under the "Option" group (Color, ModuleWidth, WhiteSpace, Symbol) is read
// back under the same key by applyDefaults.
void GraphicsBarCodeItem::saveOption(const QString &key, const QVariant &value) const
{
    writeTypeDefault(QStringLiteral("Option"), key, value);
}

// ---------------------------------------------------------------------------
// Defaults

void GraphicsBarCodeItem::applyDefaults()
{
    // The base defaults come first, then the barcode's own options, and last the kind's symbology.
    // applyStoredSymbology, reached from the kind defaults, sets the renderer's symbology number.
    applyTypeDefaults();
    m_renderer.setFgColor(toColor(readTypeDefault(QStringLiteral("Option"), QStringLiteral("Color"),
                                                  QColor(Qt::black))));
    black = K;
    barcodefont = readFontDefaults();
    optimize = readTypeDefault(QStringLiteral("Option"), QStringLiteral("Optimize"), true).toBool();
    m_moduleWidth = readTypeDefault(QStringLiteral("Option"), QStringLiteral("ModuleWidth"), 0.0).toDouble();
    m_renderer.setWhitespace(readTypeDefault(QStringLiteral("Option"), QStringLiteral("WhiteSpace"), 0).toInt());
    // Besides clearing the flag, setHideText also tells the renderer to show the text.
    setHideText(false);
    if (m_is2D)
        apply2DDefaults();
    else
        apply1DDefaults();
    // Runs after everything else, so the handles match the final settings.
    updateHandles();
}

void GraphicsBarCodeItem::apply1DDefaults()
{
    // CheckDigitMod11(0) is TWOMod_11 in the enum, which matches the member's initial value.
    MSIPlesseyCheckDigit = MSIPlesseyOP2::None;
    checkDigitMod43 = CheckDigitMod43::None;
    checkDigitMod11 = CheckDigitMod11(0);
    checkDigitMod16 = CheckDigitMod16::None;
    // The fallback 20 is CODE128. A stored number that names no one-dimensional symbology also
    // falls back to CODE128 inside applyStoredSymbology.
    applyStoredSymbology(readTypeDefault(QStringLiteral("Option"), QStringLiteral("Symbol"), 20).toInt());
}

void GraphicsBarCodeItem::apply2DDefaults()
{
    pdf417mode = PDF417Mode::Standard;
    pdf417ecl = PDF417OP1::Auto;
    pdf417col = PDF417OP2::Auto;
    microPdf417col = MicroPDF417OP2::Auto;
    HIBCmode = HIBCMode::Standard;
    qrcodeECL = QRCodeOP1::Auto;
    qrcodesize = QRCodeOP2::Auto;
    logoPath.clear();
    addLogo = false;
    logoSize = 15;
    logoHorPos = 50;
    logoVerPos = 50;
    maxicodeMode = MaxiCodeOP1::M4_Standard;
    AztecSize = AztecOP2::Auto;
    datamatrixSize = DataMatrixOP2::Auto;
    datamatrixAutoMode = DataMatrixOP3::NO_DMRE;
    microqrECL = MicroQROP1::Auto;
    microqrsize = MicroQROP2::Auto;
    codablockrows = CodaBlockFOP1::Auto;
    codablockcols = CodaBlockFOP2::Auto;
    // The fallback 58 is QRCODE. A stored variant number such as 104 also sets HIBCmode here.
    applyStoredSymbology(readTypeDefault(QStringLiteral("Option"), QStringLiteral("Symbol"), 58).toInt());
    // This comes after readFontDefaults, so a two-dimensional item always starts with 6-point
    // text, whatever size is stored.
    barcodefont.setPointSize(6);
}

// ---------------------------------------------------------------------------
// Symbology and zint options

void GraphicsBarCodeItem::setSymbology(int z)
{
    // Only a different number changes the renderer and repaints, but the number is saved as the
    // default in both cases.
    if (z != m_renderer.symbology()) {
        m_renderer.setSymbology(z);
        update();
    }
    saveOption(QStringLiteral("Symbol"), z);
}

void GraphicsBarCodeItem::setBarcodeType(BarcodeTypes type)
{
    // The enumerator's value is itself the zint number, so the cast passes it straight on.
    barcodeType = type;
    setSymbology(int(type));
}

void GraphicsBarCodeItem::setBarcodeType2D(Barcode2DTypes type)
{
    // The PDF417 mode and the HIBC mode can swap the base number for a variant. For example,
    // PDF417 in Truncate mode gives 56, and QRCODE in HIBC mode gives 104. A type with no HIBC
    // case, such as MAXICODE, keeps its own number even in HIBC mode.
    int z = int(type);
    if (type == PDF417) {
        if (pdf417mode == PDF417Mode::Truncate)
            z = 56;
        else if (pdf417mode == PDF417Mode::HIBC)
            z = 106;
    } else if (HIBCmode == HIBCMode::HIBC) {
        switch (type) {
        case QRCODE: z = 104; break;
        case DATAMATRIX: z = 102; break;
        case CODABLOCK: z = 110; break;
        case MICROPDF417: z = 108; break;
        case AZTEC: z = 112; break;
        default: break;
        }
    }
    // The field keeps the base type, not the variant, so the option switches below still find
    // PDF417, QRCODE and the rest.
    barcodeType2D = type;
    setSymbology(z);
}

bool GraphicsBarCodeItem::isKnownSymbology(int z, bool twoD)
{
    // QMetaEnum knows only the declared enumerators, so valueToKey returns null for any other
    // number.
    if (!twoD)
        return QMetaEnum::fromType<BarcodeTypes>().valueToKey(z) != nullptr;
    switch (z) {
    case 56: case 106: case 104: case 102: case 110: case 108: case 112:
        return true; // the variants of the base types
    default:
        return QMetaEnum::fromType<Barcode2DTypes>().valueToKey(z) != nullptr;
    }
}

void GraphicsBarCodeItem::applyStoredSymbology(int z)
{
    // A number that names no symbology of this kind (from a document or the
    // settings) takes the kind's default.
    if (!isKnownSymbology(z, m_is2D))
        z = m_is2D ? int(QRCODE) : int(CODE128);
    if (!m_is2D) {
        // After the check above, the number is one of the declared BarcodeTypes.
        barcodeType = BarcodeTypes(z);
    } else {
        barcodeType2D = Barcode2DTypes(z);
        // The variant number is split back into a base type and a mode. For example, 106 gives
        // PDF417 with the HIBC PDF417 mode, and 104 gives QRCODE with HIBCmode set. A plain base
        // number that has a variant resets the matching mode to Standard. Every other type leaves
        // both modes as they were.
        switch (z) {
        case 55: pdf417mode = PDF417Mode::Standard; break;
        case 56: pdf417mode = PDF417Mode::Truncate; barcodeType2D = PDF417; break;
        case 106: pdf417mode = PDF417Mode::HIBC; barcodeType2D = PDF417; break;
        case 58: case 71: case 74: case 84: case 92: HIBCmode = HIBCMode::Standard; break;
        case 104: HIBCmode = HIBCMode::HIBC; barcodeType2D = QRCODE; break;
        case 102: HIBCmode = HIBCMode::HIBC; barcodeType2D = DATAMATRIX; break;
        case 110: HIBCmode = HIBCMode::HIBC; barcodeType2D = CODABLOCK; break;
        case 108: HIBCmode = HIBCMode::HIBC; barcodeType2D = MICROPDF417; break;
        case 112: HIBCmode = HIBCMode::HIBC; barcodeType2D = AZTEC; break;
        default: break;
        }
    }
    // The renderer gets the full number, variant included, while barcodeType2D holds only the base
    // type.
    m_renderer.setSymbology(z);
}

int GraphicsBarCodeItem::zintOption1() const
{
    // A one-dimensional item sends 0 as option1.
    if (!m_is2D)
        return 0;
    // Most cases read the field that belongs to the current type. DATAMATRIX always sends 1, and
    // any other two-dimensional type sends -1.
    switch (barcodeType2D) {
    case PDF417: return int(pdf417ecl);
    case MAXICODE: return int(maxicodeMode);
    case QRCODE: return int(qrcodeECL);
    case DATAMATRIX: return 1;
    case CODABLOCK: return int(codablockrows);
    case MICROQR: return int(microqrECL);
    default: return -1;
    }
}

int GraphicsBarCodeItem::zintOption2() const
{
    if (m_is2D) {
        switch (barcodeType2D) {
        case PDF417: return int(pdf417col);
        case QRCODE: return int(qrcodesize);
        case DATAMATRIX: return int(datamatrixSize);
        case CODABLOCK: return int(codablockcols);
        case MICROPDF417: return int(microPdf417col);
        case AZTEC: return int(AztecSize);
        case MICROQR: return int(microqrsize);
        default: return 0;
        }
    }
    // For the code types with a check digit the stored choice is sent. EANX, UPCE, ISBNX and UPCA
    // send fixed values that no property can change.
    switch (barcodeType) {
    case CODE11: return int(checkDigitMod11);
    case CODE39: case EXCODE39: case LOGMARS: return int(checkDigitMod43);
    case EANX: case UPCE: case ISBNX: return 7;
    case UPCA: return 9;
    case CODABAR: return int(checkDigitMod16);
    case MSI_PLESSEY: return int(MSIPlesseyCheckDigit);
    default: return 0;
    }
}

int GraphicsBarCodeItem::zintOption3() const
{
    if (!m_is2D)
        return 0;
    switch (barcodeType2D) {
    // These three types always send 1, and DATAMATRIX sends its auto-mode choice.
    case CODE16K: case CODE49: case CODABLOCK: return 1;
    case DATAMATRIX: return int(datamatrixAutoMode);
    default: return 0;
    }
}

void GraphicsBarCodeItem::setZintOption1(int v)
{
    // The value goes into the field of the type that is current when the call is made. That is why
    // callers must set the symbology before calling this.
    if (m_is2D) {
        switch (barcodeType2D) {
        case PDF417: pdf417ecl = PDF417OP1(v); break;
        case MAXICODE: maxicodeMode = MaxiCodeOP1(v); break;
        case QRCODE: qrcodeECL = QRCodeOP1(v); break;
        case CODABLOCK: codablockrows = CodaBlockFOP1(v); break;
        case MICROQR: microqrECL = MicroQROP1(v); break;
        default: break;
        }
    }
    // The raw value reaches the renderer, but prepareRenderer replaces it from zintOption1 before
    // each encode. In the end only a value kept in a field lasts.
    m_renderer.setOption1(v);
}

void GraphicsBarCodeItem::setZintOption2(int v)
{
    if (m_is2D) {
        switch (barcodeType2D) {
        case PDF417: pdf417col = PDF417OP2(v); break;
        case QRCODE: qrcodesize = QRCodeOP2(v); break;
        case DATAMATRIX: datamatrixSize = DataMatrixOP2(v); break;
        case CODABLOCK: codablockcols = CodaBlockFOP2(v); break;
        case MICROPDF417: microPdf417col = MicroPDF417OP2(v); break;
        case AZTEC: AztecSize = AztecOP2(v); break;
        case MICROQR: microqrsize = MicroQROP2(v); break;
        default: break;
        }
    } else {
        // Only the one-dimensional types that have a check-digit field keep a value; the others
        // pass it on to the renderer alone.
        switch (barcodeType) {
        case CODE11: checkDigitMod11 = CheckDigitMod11(v); break;
        case CODE39: case EXCODE39: case LOGMARS: checkDigitMod43 = CheckDigitMod43(v); break;
        case CODABAR: checkDigitMod16 = CheckDigitMod16(v); break;
        case MSI_PLESSEY: MSIPlesseyCheckDigit = MSIPlesseyOP2(v); break;
        default: break;
        }
    }
    m_renderer.setOption2(v);
}

void GraphicsBarCodeItem::setZintOption3(int v)
{
    // Only a DATAMATRIX symbol keeps option3 in a field.
    if (m_is2D && barcodeType2D == DATAMATRIX)
        datamatrixAutoMode = DataMatrixOP3(v);
    m_renderer.setOption3(v);
}

double GraphicsBarCodeItem::moduleWidthToScale(double w) const
{
    // The width w is scaled by the document's dpi and AppUnit::InchesPerTenth, then halved.
    double a = documentDpi() * w * AppUnit::InchesPerTenth * 0.5;
    // With optimize on, the scale is rounded to the nearest half step. For example, 1.3 gives
    // trunc(3.1) × 0.5 = 1.5, and 1.2 gives trunc(2.9) × 0.5 = 1.0.
    if (optimize)
        a = std::trunc(2 * a + 0.5) * 0.5;
    // A negative scale becomes 0. A width of 0 also gives 0, which is the automatic fit.
    return a < 0 ? 0 : a;
}

void GraphicsBarCodeItem::prepareRenderer(QPainter *painter)
{
    // The data comes from the text source for this painter, not from m_text.
    m_renderer.setBarcodeText(sourceTextForPainter(painter));
    m_renderer.setHalfSteps(optimize ? 1 : 0);
    // The height, border width and border type are set to zero for the encode; paint saves the
    // stored values beforehand and restores them afterwards.
    m_renderer.setSymbolHeight(0);
    m_renderer.setShowText(hideText ? 0 : 1);
    m_renderer.setOption1(zintOption1());
    m_renderer.setOption2(zintOption2());
    m_renderer.setOption3(zintOption3());
    m_renderer.setBorderWidth(0);
    m_renderer.setBorderType(0);
    // The scale is recomputed at every encode, so a change to the document's dpi takes effect at
    // the next paint.
    m_renderer.setScale(float(moduleWidthToScale(m_moduleWidth)));
    // Only MaxiCode in modes 2 and 3 sends a primary message. Every other case clears it, so no
    // earlier message is carried into the encode.
    if (m_is2D && barcodeType2D == MAXICODE
        && (maxicodeMode == MaxiCodeOP1::M2_SCM || maxicodeMode == MaxiCodeOP1::M3_SCM))
        m_renderer.setPrimaryMessage(maxicodePrimaryText);
    else
        m_renderer.setPrimaryMessage(QString());
}

// ---------------------------------------------------------------------------
// Property writers

void GraphicsBarCodeItem::setText(const QString &text)
{
    // Setting the same text again does nothing and does not repaint.
    if (text == m_text)
        return;
    m_text = text;
    m_renderer.setBarcodeText(text);
    update();
}

void GraphicsBarCodeItem::setBarcodeFont(const QFont &font)
{
    if (font != barcodefont) {
        barcodefont = font;
        update();
    }
    // The font is saved as the default even when it is unchanged.
    saveFontDefaults(font);
}

void GraphicsBarCodeItem::setBarcodeColor(const QColor &color)
{
    if (color != m_renderer.fgColor()) {
        m_renderer.setFgColor(color);
        update();
    }
    // The colour is saved as the default even when it is unchanged.
    saveOption(QStringLiteral("Color"), color);
}

void GraphicsBarCodeItem::setHideText(bool b)
{
    // There is no early return, so the item repaints on every call.
    hideText = b;
    m_renderer.setShowText(b ? 0 : 1);
    update();
}

void GraphicsBarCodeItem::setOptimize(bool b)
{
    // This neither repaints nor saves a default. The new value takes effect at the next paint,
    // through moduleWidthToScale and setHalfSteps.
    optimize = b;
}

double GraphicsBarCodeItem::xScale() const
{
    // The stored width is converted to the display unit at the document's dpi.
    return AppUnit::toUnit(m_moduleWidth, documentDpi());
}

void GraphicsBarCodeItem::setXScale(double value)
{
    // Held to what a document keeps.
    const double m = qBound(0.0, AppUnit::fromUnit(value, documentDpi()), MaxModuleWidth);
    // The comparison is made after clamping, so an input that clamps to the current width changes
    // nothing and saves nothing.
    if (m == m_moduleWidth)
        return;
    m_moduleWidth = m;
    update();
    saveOption(QStringLiteral("ModuleWidth"), m);
}

void GraphicsBarCodeItem::setWhiteSpaceWidth(int value)
{
    // The comparison is made before clamping. For example, with the width already at 100, an input
    // of 150 passes this test, is clamped to 100, and that value is set and saved again.
    if (value == m_renderer.whitespace())
        return;
    const int w = qBound(0, value, MaxWhiteSpace);
    m_renderer.setWhitespace(w);
    update();
    saveOption(QStringLiteral("WhiteSpace"), w);
}

void GraphicsBarCodeItem::setBorderWidth(int value)
{
    // A negative value becomes 0. There is no upper bound here, though readXml holds the value to
    // 0 through 16.
    m_renderer.setBorderWidth(value < 0 ? 0 : value);
    update();
}

void GraphicsBarCodeItem::setBorderType(BorderType type)
{
    m_renderer.setBorderType(int(type));
    update();
}

void GraphicsBarCodeItem::setPdf417Mode(PDF417Mode mode)
{
    pdf417mode = mode;
    // Choosing any mode makes the symbol PDF417, with the variant number that matches the mode.
    setBarcodeType2D(PDF417);
    update();
}

void GraphicsBarCodeItem::setHibcMode(HIBCMode mode)
{
    HIBCmode = mode;
    // Setting the current type again sends the base or HIBC number that the new mode calls for.
    setBarcodeType2D(barcodeType2D);
    update();
}

void GraphicsBarCodeItem::setMaxicodePrimaryText(const QString &text)
{
    if (text == maxicodePrimaryText)
        return;
    maxicodePrimaryText = text;
    update();
}

void GraphicsBarCodeItem::setAddLogo(bool b)
{
    if (b == addLogo)
        return;
    addLogo = b;
    update();
}

void GraphicsBarCodeItem::setLogoPath(const QString &path)
{
    if (path == logoPath)
        return;
    logoPath = path;
    // An undo or redo puts the logo back with the state that holds it.
    if (puttingBack())
        return;
    // No file, no logo.
    m_logoPixmap = path.isEmpty() ? QPixmap() : QPixmap::fromImage(PictureData::readImageFile(path));
    update();
}

void GraphicsBarCodeItem::putBackLogo(const QPixmap &pixmap)
{
    // Unlike setLogoPixmap, this takes a null pixmap as given, so an undo can bring back "no
    // logo".
    m_logoPixmap = pixmap;
    update();
}

void GraphicsBarCodeItem::setLogoPixmap(const QPixmap &pixmap)
{
    // A null pixmap is ignored. So clone keeps the picture it loaded from logoPath when the source
    // has none in memory.
    if (!pixmap.isNull())
        m_logoPixmap = pixmap;
}

// Each setter made by this macro stores the value and repaints on every call, even when the value
// is unchanged, and saves no default.
#define STORE_AND_REPAINT(setter, type, field) \
    void GraphicsBarCodeItem::setter(type v)  \
    {                                          \
        field = v;                             \
        update();                              \
    }

void GraphicsBarCodeItem::setLogoSize(int v)
{
    // The logo setters repaint only when the value actually changes.
    if (v != logoSize) {
        logoSize = v;
        update();
    }
}

void GraphicsBarCodeItem::setLogoHorPos(int v)
{
    if (v != logoHorPos) {
        logoHorPos = v;
        update();
    }
}

void GraphicsBarCodeItem::setLogoVerPos(int v)
{
    if (v != logoVerPos) {
        logoVerPos = v;
        update();
    }
}

// Each line below defines one property writer through the macro.
STORE_AND_REPAINT(setPdf417Ecl, PDF417OP1, pdf417ecl)
STORE_AND_REPAINT(setPdf417Col, PDF417OP2, pdf417col)
STORE_AND_REPAINT(setMicroPdf417Col, MicroPDF417OP2, microPdf417col)
STORE_AND_REPAINT(setQrcodeEcl, QRCodeOP1, qrcodeECL)
STORE_AND_REPAINT(setQrcodeSize, QRCodeOP2, qrcodesize)
STORE_AND_REPAINT(setMaxicodeMode, MaxiCodeOP1, maxicodeMode)
STORE_AND_REPAINT(setAztecSize, AztecOP2, AztecSize)
STORE_AND_REPAINT(setDatamatrixSize, DataMatrixOP2, datamatrixSize)
STORE_AND_REPAINT(setDatamatrixAutoMode, DataMatrixOP3, datamatrixAutoMode)
STORE_AND_REPAINT(setMicroqrEcl, MicroQROP1, microqrECL)
STORE_AND_REPAINT(setMicroqrSize, MicroQROP2, microqrsize)
STORE_AND_REPAINT(setCodablockRows, CodaBlockFOP1, codablockrows)
STORE_AND_REPAINT(setCodablockCols, CodaBlockFOP2, codablockcols)
STORE_AND_REPAINT(setMsiPlesseyCheckDigit, MSIPlesseyOP2, MSIPlesseyCheckDigit)
STORE_AND_REPAINT(setCheckDigitMod43, CheckDigitMod43, checkDigitMod43)
STORE_AND_REPAINT(setCheckDigitMod11, CheckDigitMod11, checkDigitMod11)
STORE_AND_REPAINT(setCheckDigitMod16, CheckDigitMod16, checkDigitMod16)

#undef STORE_AND_REPAINT

// ---------------------------------------------------------------------------
// Painting

void GraphicsBarCodeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!shouldPaint(painter))
        return;
    // The local rectangle is rounded to whole pixels before the symbol is laid out in it.
    const QRect whole = m_localRect.toRect();
    QRectF r(whole.x(), whole.y(), whole.width(), whole.height());

    const int pw = penWidthPixels();
    const QPainterPath path = localContentPath(pw, pw);
    // An outline is drawn only when there is a content path and the shape is not Shape_NO.
    const bool drawOutline = !path.isEmpty() && shapetype != Shape_NO;
    if (drawOutline) {
        // Clipping to the content path keeps the fill and the symbol inside the outline's shape.
        painter->setClipPath(path, Qt::ReplaceClip);
        r.adjust(pw, pw, -pw, -pw);
    }
    painter->fillRect(r, printBrush(painter, m_brush));
    // Two more pixels separate the symbol from the outline. For example, with a pen width of 3, r
    // shrinks by 5 on each side in all.
    if (drawOutline)
        r.adjust(2, 2, -2, -2);

    QFont font = fontForPainter(painter, barcodefont);
    // Antialiasing is used only when the item is rotated (angle above 0); upright symbols keep
    // hard edges.
    const bool smooth = angle > 0;
    font.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
    painter->setRenderHint(QPainter::Antialiasing, smooth);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter->setFont(font);
    // The renderer takes the height of the painter font's lines as its font size.
    m_renderer.setFontSize(painter->fontMetrics().height());

    // printPen and printBrush can change colours for print output. The stored foreground colour is
    // saved here so it can be put back after the encode.
    const QColor savedFg = m_renderer.fgColor();
    const QPen pen = printPen(painter, QPen(savedFg));
    painter->setPen(pen);
    m_renderer.setFgColor(pen.color());
    m_renderer.setBgColor(printBrush(painter, m_brush).color());

    // The painted symbol has no border, bind bar or height of its own; the
    // stored settings stay as the operator and the document gave them.
    const int savedBorderType = m_renderer.borderType();
    // The border type, border width, whitespace and height are all saved before prepareRenderer,
    // and all are restored after the render.
    const int savedBorderWidth = m_renderer.borderWidth();
    const int savedWhitespace = m_renderer.whitespace();
    const int savedHeight = m_renderer.symbolHeight();
    prepareRenderer(painter);
    // On screen the error text stands in for the symbol; a card printed with
    // it would carry the text, so print output tells the print run.
    if (!m_renderer.render(painter, r) && isPrintOutput(painter)) {
        if (PrintRenderCache *cache = PrintRenderCache::active())
            cache->reportProblem(objectName(), m_renderer.lastError());
    }
    // After this, writeXml and the panel read the settings as stored, not as they were for the
    // paint.
    m_renderer.setBorderType(savedBorderType);
    m_renderer.setBorderWidth(savedBorderWidth);
    m_renderer.setWhitespace(savedWhitespace);
    m_renderer.setSymbolHeight(savedHeight);

    m_renderer.setFgColor(savedFg);
    // The background is set back to the brush's own colour, not to the print colour used for the
    // encode.
    m_renderer.setBgColor(m_brush.color());
    drawLogo(painter, r);

    if (drawOutline) {
        painter->setClipping(false);
        // The outline path is inset by half the pen width, rounded. For example, a pen width of 3
        // gives int(2.0) = 2.
        const int c = int(pw * 0.5 + 0.5);
        painter->setPen(printPen(painter, m_pen));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(localContentPath(c, c));
    }
}

void GraphicsBarCodeItem::drawLogo(QPainter *painter, const QRectF &rect)
{
    // A logo is drawn only for a QR Code symbol that has addLogo set and a picture loaded.
    if (!addLogo || m_logoPixmap.isNull() || !m_is2D || barcodeType2D != QRCODE)
        return;
    const double vw = m_renderer.vectorWidth();
    const double vh = m_renderer.vectorHeight();
    // logoSize is a percentage of the symbol's size. For example, 15 scales the logo to fit within
    // 0.15 of its width and height, keeping its aspect ratio.
    const double f = logoSize * 0.01;
    const QPixmap logo = m_logoPixmap.scaled(int(f * vw), int(f * vh), Qt::KeepAspectRatio,
                                             Qt::FastTransformation);
    if (logo.isNull())
        return;
    const double lw = logo.width();
    const double lh = logo.height();
    // The cleared area is snapped to multiples of u. A non-positive u means nothing is drawn.
    const double u = 2.0 * m_renderer.symbolScale(true);
    if (u <= 0)
        return;
    // The symbol is centred in rect, so the logo's origin is the symbol's top-left corner.
    const double ox = rect.x() + (rect.width() - vw) * 0.5;
    const double oy = rect.y() + (rect.height() - vh) * 0.5;
    // The logo is placed at the given percentage of the space left over. For example, with vw 200,
    // lw 30 and position 50, dx = 170 × 0.5 = 85.
    const double dx = (vw - lw) * logoHorPos * 0.01;
    const double dy = (vh - lh) * logoVerPos * 0.01;
    // The cleared rectangle grows outward to multiples of u. For example, with u 4, dx 10 and lw
    // 20, left = floor(2.5) × 4 = 8 and right = ceil(7.5) × 4 = 32.
    const double left = std::floor(dx / u) * u;
    const double top = std::floor(dy / u) * u;
    const double right = std::ceil((dx + lw) / u) * u;
    const double bottom = std::ceil((dy + lh) / u) * u;
    // Filling with the background brush removes the symbol's dark areas under and around the logo.
    painter->fillRect(QRectF(ox + left, oy + top, right - left, bottom - top), printBrush(painter, m_brush));

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPixmap pm = PictureData::printPixmap(this, painter, logo);
    painter->drawPixmap(QRectF(ox + dx, oy + dy, lw, lh).toRect(), pm);
}

// ---------------------------------------------------------------------------
// Copy and XML

QGraphicsItem *GraphicsBarCodeItem::clone()
{
    // The new item runs applyDefaults in its constructor; the lines below then overwrite those
    // defaults with this item's settings.
    auto *copy = new GraphicsBarCodeItem(m_localRect.toRect(), m_is2D, m_text);
    copy->copyBaseSettings(this);
    copy->copyTextSource(this);
    copy->setTransform(transform());
    copy->setTransformOriginPoint(transformOriginPoint());
    copy->setZValue(zValue());

    copy->barcodefont = barcodefont;
    copy->hideText = hideText;
    // The whole renderer is copied first. The field types and modes are then rebuilt from its
    // symbology number.
    copy->m_renderer = m_renderer;

    // The symbology goes in before the options, because setZintOption dispatches on the type it
    // sets.
    copy->applyStoredSymbology(m_renderer.symbology());
    copy->setZintOption1(zintOption1());
    copy->setZintOption2(zintOption2());
    copy->setZintOption3(zintOption3());

    copy->maxicodePrimaryText = maxicodePrimaryText;
    copy->m_moduleWidth = m_moduleWidth;
    copy->optimize = optimize;
    // The path loads the file. The next lines set the rest of the logo settings, and setLogoPixmap
    // then puts this item's picture in place of the loaded one when this item has one.
    copy->setLogoPath(logoPath);
    copy->setAddLogo(addLogo);
    copy->setLogoSize(logoSize);
    copy->setLogoHorPos(logoHorPos);
    copy->setLogoVerPos(logoVerPos);
    copy->setLogoPixmap(m_logoPixmap);
    copy->normalizeKeepingStoredGeometry();
    return copy;
}

bool GraphicsBarCodeItem::writeXml(QXmlStreamWriter *writer)
{
    writer->writeStartElement(m_is2D ? QStringLiteral("barcode2d") : QStringLiteral("barcode"));
    writeBaseAttributes(writer);
    writeTextSourceAttributes(writer);
    XmlText::writeAttribute(writer, QStringLiteral("faceName"), barcodefont.family());
    writer->writeAttribute(QStringLiteral("PointSize"), arg(barcodefont.pointSizeF()));
    // Bold is written for any weight above Medium; readXml reads it back as Bold or Normal only.
    writer->writeAttribute(QStringLiteral("Bold"), flag(barcodefont.weight() > QFont::Medium));
    writer->writeAttribute(QStringLiteral("Italic"), flag(barcodefont.style() != QFont::StyleNormal));
    writer->writeAttribute(QStringLiteral("Underline"), flag(barcodefont.underline()));
    writer->writeAttribute(QStringLiteral("Strikeout"), flag(barcodefont.strikeOut()));
    writer->writeAttribute(QStringLiteral("hidetext"), flag(hideText));
    writer->writeAttribute(QStringLiteral("symbology"), arg(m_renderer.symbology()));
    writer->writeAttribute(QStringLiteral("barcodeColor"), m_renderer.fgColor().name(QColor::HexArgb));
    // The attribute names must match the ones readXml reads, as they are written here.
    writer->writeAttribute(QStringLiteral("symnolHeight"), arg(m_renderer.symbolHeight()));
    writer->writeAttribute(QStringLiteral("bordertype"), arg(m_renderer.borderType()));
    writer->writeAttribute(QStringLiteral("borderWidth"), arg(m_renderer.borderWidth()));
    writer->writeAttribute(QStringLiteral("widthOptimize"), flag(optimize));
    writer->writeAttribute(QStringLiteral("scale"), arg(m_moduleWidth));
    writer->writeAttribute(QStringLiteral("whiteSpace"), arg(m_renderer.whitespace()));
    writer->writeAttribute(QStringLiteral("option1"), arg(m_is2D ? zintOption1() : 0));
    writer->writeAttribute(QStringLiteral("option2"), arg(zintOption2()));
    writer->writeAttribute(QStringLiteral("option3"), arg(m_is2D ? zintOption3() : 0));
    XmlText::writeAttribute(writer, QStringLiteral("PrimaryText"), maxicodePrimaryText);
    // The logo is written only for a QRCODE base type, and the HIBC QR variant has that base type
    // too.
    if (m_is2D && barcodeType2D == QRCODE) {
        XmlText::writeAttribute(writer, QStringLiteral("LogoPath"), logoPath);
        writer->writeAttribute(QStringLiteral("addLogo"), flag(addLogo));
        writer->writeAttribute(QStringLiteral("LogoSize"), arg(logoSize));
        writer->writeAttribute(QStringLiteral("LogoHorPos"), arg(logoHorPos));
        writer->writeAttribute(QStringLiteral("LogoVerPos"), arg(logoVerPos));
        PictureData::writeImageData(this, writer, m_logoPixmap);
    }
    writer->writeEndElement();
    return true;
}

bool GraphicsBarCodeItem::readXml(QXmlStreamReader *reader)
{
    // The element's name is kept so the end of this item can be recognised after any child element
    // has been read.
    const QString elementName = reader->name().toString();
    readBaseAttributes(reader);
    readTextSourceAttributes(reader);

    const QXmlStreamAttributes attrs = reader->attributes();
    const AttributeReader a(attrs);

    barcodefont.setFamily(a.text("faceName"));
    const double points = a.number("PointSize", 0.0, 1000.0);
    // Only a positive size replaces the font's current point size.
    if (points > 0)
        barcodefont.setPointSizeF(points);
    barcodefont.setWeight(a.flag("Bold") ? QFont::Bold : QFont::Normal);
    barcodefont.setStyle(a.flag("Italic") ? QFont::StyleItalic : QFont::StyleNormal);
    barcodefont.setUnderline(a.flag("Underline"));
    barcodefont.setStrikeOut(a.flag("Strikeout"));
    hideText = a.flag("hidetext");
    QColor colour;
    colour.setNamedColor(a.text("barcodeColor"));
    m_renderer.setFgColor(colour);
    m_renderer.setSymbolHeight(a.integer("symnolHeight", 0, 10000));
    m_renderer.setBorderType(a.integer("bordertype", 0, 0xFFFF));
    m_renderer.setBorderWidth(a.integer("borderWidth", 0, 16));
    m_renderer.setWhitespace(a.integer("whiteSpace", 0, MaxWhiteSpace));
    optimize = a.flag("widthOptimize");
    m_moduleWidth = a.number("scale", 0.0, MaxModuleWidth);

    // The symbology is read first, then the options, because each setZintOption call stores its
    // value in the field of the type set here.
    applyStoredSymbology(a.integer("symbology", INT_MIN, INT_MAX));
    setZintOption1(a.integer("option1", INT_MIN, INT_MAX));
    setZintOption2(a.integer("option2", INT_MIN, INT_MAX));
    setZintOption3(a.integer("option3", INT_MIN, INT_MAX));
    maxicodePrimaryText = a.text("PrimaryText");

    if (m_is2D && barcodeType2D == QRCODE) {
        logoPath = a.text("LogoPath");
        addLogo = a.flag("addLogo");
        // The logo values are held to the ranges the panel offers: size 1 to 40, positions 0 to
        // 100.
        logoSize = a.integer("LogoSize", 1, 40);
        logoHorPos = a.integer("LogoHorPos", 0, 100);
        logoVerPos = a.integer("LogoVerPos", 0, 100);
        // Reads forward to the first child element or to this item's end element.
        while (!reader->atEnd()) {
            reader->readNext();
            if (reader->isEndElement())
                break;
            if (reader->isStartElement()) {
                // A "data" child holds the logo picture. Any other child is skipped. Reading stops
                // after the first child either way.
                if (reader->name() == QLatin1String("data"))
                    setLogoPixmap(PictureData::decodeImageData(reader->readElementText()));
                else
                    reader->skipCurrentElement();
                break;
            }
        }
        // If the reader is not yet on this item's end element, the rest of the item is skipped.
        if (!(reader->isEndElement() && reader->name() == elementName))
            reader->skipCurrentElement();
    } else {
        // A barcode without a logo skips all of its content up to its end element.
        reader->skipCurrentElement();
    }
    // Runs last, after every setting has been read in.
    normalizeKeepingStoredGeometry();
    return true;
}
