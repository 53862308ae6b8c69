#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>

struct zint_symbol;
class QPainter;

// The vector output of a symbol as it is painted: zint's horizontal layout
// (2 x scale pixels per module), rows stretched by our vertical scale and the
// human-readable text in a band of its own height below the bars.
struct BarcodeVector
{
    struct Rect
    {
        float x, y, width, height;
        int colour;
    };
    struct Hexagon
    {
        float x, y, diameter;
    };
    // (x, y) is the top of the text line; x is its centre, left or right end
    // by halign (0 centre, 1 left, 2 right).
    struct String
    {
        float x, y;
        int halign;
        QByteArray text; // UTF-8
    };
    // Filled discs; colour not 0 means drawn in the background colour.
    struct Circle
    {
        float x, y, diameter;
        int colour;
    };

    float width = 0;
    float height = 0;
    QVector<Rect> rects;
    QVector<Hexagon> hexagons;
    QVector<String> strings;
    QVector<Circle> circles;
};

// zint's symbol record together with what the library does not keep itself:
// a vertical scale beside its `scale`, the height in vertical units, the
// height of the human-readable text, and the vector output laid out with them.
struct BarcodeSymbol
{
    BarcodeSymbol();
    ~BarcodeSymbol();
    BarcodeSymbol(const BarcodeSymbol &) = delete;
    BarcodeSymbol &operator=(const BarcodeSymbol &) = delete;

    zint_symbol *zint = nullptr;
    // One height unit is 2 x verticalScale pixels.
    float verticalScale = 1.0f;
    // Height of the bars in height units; 0 is zint's own height.
    float height = 0;
    // Pixel height of the human-readable text band.
    int fontSize = 12;
    bool hasVector = false;
    BarcodeVector vector;

    // Lays out `vector` from zint's vector output at the current scales.
    void takeVector();
};

// Class of a symbology for fitting: 2 stacked and postal symbols, 1 matrix
// symbols (both scaled uniformly, height from the symbol), 0 linear symbols
// and PDF417 (scale from the width, height filled to the target).
int symbol_ratio_class(int symbology);

// Fits the record's scale (and for class 0 its height) to a size in pixels.
// Returns 1 when the scale or the height changed, else 0.
int fit_symbol_to_size(BarcodeSymbol *symbol, unsigned width, unsigned height, int halfSteps,
                       int useVector);

// Encodes barcode data through zint and paints the symbol on a painter,
// centred in a rectangle at whole pixels and never scaled by the painter.
class BarcodeRenderer
{
public:
    BarcodeRenderer();
    ~BarcodeRenderer();
    // Copies take the settings; the encoded symbol belongs to its renderer.
    BarcodeRenderer(const BarcodeRenderer &other);
    BarcodeRenderer &operator=(const BarcodeRenderer &other);

    // A fresh zint record filled from the settings, not encoded yet.
    void encode();
    // Encodes the data and fits the symbol to the size in pixels.
    void encodeToSize(double width, double height);
    // Encodes, fits and paints into rect, or paints the error text there
    // (lastError()); true when the symbol was painted.
    bool render(QPainter *painter, const QRectF &rect);
    // Encodes and writes the symbol through zint's file output (format by suffix).
    bool saveToFile(const QString &fileName);

    float vectorWidth() const;
    float vectorHeight() const;
    // The record's scale, or its vertical scale when horizontal is false.
    float symbolScale(bool horizontal) const;

    const BarcodeSymbol *symbol() const { return m_symbol.get(); }

    // The symbology that carries lower-case letters in place of one that
    // writes them as capitals (its extended form), or 0 where there is none.
    static int lowerCaseSymbology(int symbology);

    int halfSteps() const { return m_halfSteps; }
    void setHalfSteps(int value) { m_halfSteps = value; }
    int borderType() const { return m_borderType; }
    void setBorderType(int value) { m_borderType = value; }
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int value);
    int errorCode() const { return m_errorCode; }
    void setErrorCode(int value) { m_errorCode = value; }
    int fontSize() const { return m_fontSize; }
    void setFontSize(int value) { m_fontSize = value; }
    int symbolHeight() const { return m_symbolHeight; }
    void setSymbolHeight(int value) { m_symbolHeight = value; }
    int option1() const { return m_option1; }
    void setOption1(int value) { m_option1 = value; }
    int option2() const { return m_option2; }
    void setOption2(int value) { m_option2 = value; }
    int option3() const { return m_option3; }
    void setOption3(int value) { m_option3 = value; }
    int showText() const { return m_showText; }
    void setShowText(int value) { m_showText = value; }
    int symbology() const { return m_symbology; }
    void setSymbology(int value) { m_symbology = value; }
    int whitespace() const { return m_whitespace; }
    void setWhitespace(int value) { m_whitespace = value; }
    float scale() const { return m_scale; }
    void setScale(float value);
    QColor bgColor() const { return m_bgColor; }
    void setBgColor(const QColor &value) { m_bgColor = value; }
    QColor fgColor() const { return m_fgColor; }
    void setFgColor(const QColor &value) { m_fgColor = value; }
    QString lastError() const { return m_lastError; }
    void setLastError(const QString &value) { m_lastError = value; }
    QString primaryMessage() const { return m_primaryMessage; }
    void setPrimaryMessage(const QString &value) { m_primaryMessage = value; }
    QString barcodeText() const { return m_barcodeText; }
    void setBarcodeText(const QString &value) { m_barcodeText = value; }

private:
    void copySettings(const BarcodeRenderer &other);
    void drawError(QPainter *painter, const QRectF &rect) const;
    void drawStrings(QPainter *painter) const;
    void drawRects(QPainter *painter) const;
    void drawHexagons(QPainter *painter) const;
    void drawCircles(QPainter *painter) const;
    // The settings that decide what zint encodes, with the character set
    // of the renderer's text (whatever text the record is then given) and
    // a primary message.
    void fillEncoding(zint_symbol *z, const QString &primary) const;
    // Encodes the text into the record encode() made; false when zint
    // refuses it or the symbol would not carry it as written (the error
    // code and text say why).
    bool encodeText();
    // Why the symbol zint has just made would not read back as the text
    // (zint dropped or changed a part of it without an error, or a reader
    // would take it in another character set); empty when it would.
    QString carryRefusal() const;
    // zint's modules for a text and primary message with the settings, or
    // empty when zint refuses them.
    QByteArray modulesFor(const QString &text, const QString &primary) const;

    // What an encoding for painting was made from: render() encodes again
    // only when one of these changed, so the passes of one print and repeated
    // paints share one encoding. Colours are painted, not encoded.
    struct EncodedFor
    {
        int symbology, symbolHeight, whitespace, borderWidth, borderType, option1, option2, option3;
        int showText, fontSize, halfSteps;
        float scale;
        unsigned width, height;
        QString text, primary;
        bool operator==(const EncodedFor &o) const;
    };
    EncodedFor encodingInputs(const QRectF &rect) const;

    std::unique_ptr<BarcodeSymbol> m_symbol;
    // Valid while m_symbol holds the encoding of m_encodedFor; the settings
    // zint settled then follow in m_encodedOutcome.
    bool m_encodedValid = false;
    EncodedFor m_encodedFor{};
    struct
    {
        int errorCode, borderType, borderWidth, whitespace;
        QString lastError;
    } m_encodedOutcome{};
    int m_halfSteps = 1;
    int m_borderType = 0;
    int m_borderWidth = 0;
    int m_errorCode = 0;
    int m_fontSize = 12;
    int m_symbolHeight = 0;
    int m_option1 = -1;
    int m_option2 = 0;
    int m_option3 = 0;
    int m_showText = 1;
    int m_symbology = 20;
    int m_whitespace = 0;
    float m_scale = 0;
    QColor m_bgColor = Qt::white;
    QColor m_fgColor = Qt::black;
    QString m_lastError;
    QString m_primaryMessage;
    QString m_barcodeText;
};
