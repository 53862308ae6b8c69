/*
 * Declares the barcode item, its Qt properties, and the enums whose values are passed as zint
 * symbology numbers or option values. Most symbology settings have both a property field and a
 * place in the BarcodeRenderer. The fields hold per-type choices, and zintOption1 to zintOption3
 * fold them into the renderer's three options. A symbology variant lives in the renderer's number,
 * while barcodeType2D holds the base type with a mode field. Panels and undo steps reach the item
 * through the Q_PROPERTY list, so a renamed getter or setter must also change there.
 */
#pragma once

#include "items/BarcodeRenderer.h"
#include "items/GraphicsItem.h"

#include <QFont>
#include <QPixmap>

// A one- or two-dimensional barcode on a card side. The data comes from the
// item's text source; zint encodes it through the BarcodeRenderer, which fits
// the symbol to the item at whole-pixel module widths and paints it centred.
// A QR Code symbol may carry a logo picture.
class GraphicsBarCodeItem : public GraphicsItem
{
    Q_OBJECT
    Q_PROPERTY(BarcodeTypes barcodeType READ getBarcodeType WRITE setBarcodeType)
    Q_PROPERTY(Barcode2DTypes barcodeType2D READ getBarcodeType2D WRITE setBarcodeType2D)
    Q_PROPERTY(QString barcodedata READ barcodeData WRITE setText)
    Q_PROPERTY(QFont barcodefont READ barcodeFont WRITE setBarcodeFont)
    Q_PROPERTY(QColor barcodecolor READ barcodeColor WRITE setBarcodeColor)
    Q_PROPERTY(bool hideText READ getHideText WRITE setHideText)
    Q_PROPERTY(bool optimize READ getOptimize WRITE setOptimize)
    Q_PROPERTY(double xScale READ xScale WRITE setXScale)
    Q_PROPERTY(int whiteSpaceWidth READ whiteSpaceWidth WRITE setWhiteSpaceWidth)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(BorderType borderType READ borderType WRITE setBorderType)
    Q_PROPERTY(PDF417Mode pdf417mode READ getPdf417Mode WRITE setPdf417Mode)
    Q_PROPERTY(HIBCMode HIBCmode READ getHibcMode WRITE setHibcMode)
    Q_PROPERTY(QString maxicodePrimaryText READ getMaxicodePrimaryText WRITE setMaxicodePrimaryText)
    Q_PROPERTY(bool addLogo READ getAddLogo WRITE setAddLogo)
    Q_PROPERTY(QString logoPath READ getLogoPath WRITE setLogoPath)
    // Not shown in the panel: the logo as an undo step keeps and gives it back.
    Q_PROPERTY(QPixmap logo READ logoPixmap WRITE putBackLogo DESIGNABLE false)
    Q_PROPERTY(int logoSize READ getLogoSize WRITE setLogoSize)
    Q_PROPERTY(int logoHorPos READ getLogoHorPos WRITE setLogoHorPos)
    Q_PROPERTY(int logoVerPos READ getLogoVerPos WRITE setLogoVerPos)
    Q_PROPERTY(PDF417OP1 pdf417ecl READ getPdf417Ecl WRITE setPdf417Ecl)
    Q_PROPERTY(PDF417OP2 pdf417col READ getPdf417Col WRITE setPdf417Col)
    Q_PROPERTY(MicroPDF417OP2 microPdf417col READ getMicroPdf417Col WRITE setMicroPdf417Col)
    Q_PROPERTY(QRCodeOP1 qrcodeECL READ getQrcodeEcl WRITE setQrcodeEcl)
    Q_PROPERTY(QRCodeOP2 qrcodesize READ getQrcodeSize WRITE setQrcodeSize)
    Q_PROPERTY(MaxiCodeOP1 maxicodeMode READ getMaxicodeMode WRITE setMaxicodeMode)
    Q_PROPERTY(AztecOP2 AztecSize READ getAztecSize WRITE setAztecSize)
    Q_PROPERTY(DataMatrixOP2 datamatrixSize READ getDatamatrixSize WRITE setDatamatrixSize)
    Q_PROPERTY(DataMatrixOP3 datamatrixAutoMode READ getDatamatrixAutoMode WRITE setDatamatrixAutoMode)
    Q_PROPERTY(MicroQROP1 microqrECL READ getMicroqrEcl WRITE setMicroqrEcl)
    Q_PROPERTY(MicroQROP2 microqrsize READ getMicroqrSize WRITE setMicroqrSize)
    Q_PROPERTY(CodaBlockFOP1 codablockrows READ getCodablockRows WRITE setCodablockRows)
    Q_PROPERTY(CodaBlockFOP2 codablockcols READ getCodablockCols WRITE setCodablockCols)
    Q_PROPERTY(MSIPlesseyOP2 MSIPlesseyCheckDigit READ getMsiPlesseyCheckDigit WRITE setMsiPlesseyCheckDigit)
    Q_PROPERTY(CheckDigitMod43 checkDigitMod43 READ getCheckDigitMod43 WRITE setCheckDigitMod43)
    Q_PROPERTY(CheckDigitMod11 checkDigitMod11 READ getCheckDigitMod11 WRITE setCheckDigitMod11)
    Q_PROPERTY(CheckDigitMod16 checkDigitMod16 READ getCheckDigitMod16 WRITE setCheckDigitMod16)

public:
    // What the item, the panel's rows and the document reader hold the
    // quiet zone (in modules: zint takes up to 100) and the module width
    // (tenths of a millimetre, 0 for automatic) to.
    static constexpr int MaxWhiteSpace = 100;
    static constexpr double MaxModuleWidth = 1000.0;

    // zint's one-dimensional symbology numbers.
    // Read from documents as numbers: int-typed, so any number is a value.
    enum BarcodeTypes : int {
        // These values go straight to the renderer. isKnownSymbology accepts a stored
        // one-dimensional number only if it appears here, so an added enumerator becomes loadable,
        // and CODE128 is the fallback.
        AUSREDIRECT = 68, AUSREPLY = 66, AUSROUTE = 67, AUSPOST = 63, CODABAR = 18, CODE11 = 1,
        CODE128 = 20, CODE128B = 60, C25LOGIC = 6, C25IATA = 4, C25IND = 7, C25INTER = 3,
        C25MATRIX = 2, CODE32 = 129, CODE39 = 8, EXCODE39 = 9, CODE93 = 25, DAFT = 93,
        DPIDENT = 22, DPLEIT = 21, DPD = 96, KIX = 90, EAN14 = 72, EANX = 13,
        FLAT = 28, EAN128 = 16, RSS14 = 29, RSS_EXP = 31, RSS_LTD = 30, HIBC_128 = 98,
        HIBC_39 = 99, ISBNX = 69, ITF14 = 89, JAPANPOST = 76, KOREAPOST = 77, LOGMARS = 50,
        MSI_PLESSEY = 47, NVE18 = 75, PHARMA = 51, PHARMA_TWO = 53, PZN = 52, RM4SCC = 70,
        MAILMARK = 121, TELEPEN = 32, TELEPEN_NUM = 87, PLESSEY = 86, UPCA = 34, UPCE = 37,
        FIM = 49, ONECODE = 85, PLANET = 82, POSTNET = 40
    };
    Q_ENUM(BarcodeTypes)
    // zint's two-dimensional symbology numbers (base types, never variants).
    enum Barcode2DTypes {
        // Variant numbers such as 56, 106 and 104 are not listed here. applyStoredSymbology splits
        // them into a base type from this enum plus a mode, and QRCODE is the fallback.
        AZTEC = 92, AZRUNE = 128, CODABLOCK = 74, CODE16K = 23, CODE49 = 24, DATAMATRIX = 71,
        RSS14STACK = 79, RSS14STACK_OMNI = 80, MAXICODE = 57, MICROPDF417 = 84, MICROQR = 97,
        PDF417 = 55, QRCODE = 58
    };
    Q_ENUM(Barcode2DTypes)
    // zint's output option bits for a bind bar and a box.
    enum class BorderType { NO_BORDER = 0, BIND = 2, BOX = 4 };
    Q_ENUM(BorderType)
    enum class PDF417Mode { Standard = 0, Truncate = 1, HIBC = 2 };
    // PDF417Mode's Truncate and HIBC values select the PDF417 variant numbers in setBarcodeType2D;
    // Standard keeps 55.
    Q_ENUM(PDF417Mode)
    enum class PDF417OP1 { Auto = -1, I0 = 0, I1 = 1, I2 = 2, I3 = 3, I4 = 4, I5 = 5, I6 = 6, I7 = 7, I8 = 8 };
    Q_ENUM(PDF417OP1)
    enum class PDF417OP2 {
        Auto = 0, I1 = 1, I2 = 2, I3 = 3, I4 = 4, I5 = 5,
        I6 = 6, I7 = 7, I8 = 8, I9 = 9, I10 = 10, I11 = 11,
        I12 = 12, I13 = 13, I14 = 14, I15 = 15, I16 = 16, I17 = 17,
        I18 = 18, I19 = 19, I20 = 20,
    };
    Q_ENUM(PDF417OP2)
    enum class MicroPDF417OP2 { Auto = 0, I1 = 1, I2 = 2, I3 = 3, I4 = 4 };
    Q_ENUM(MicroPDF417OP2)
    enum class HIBCMode { Standard = 0, HIBC = 1 };
    Q_ENUM(HIBCMode)
    enum class QRCodeOP1 { Auto = 0, Low = 1, Medium = 2, Quartile = 3, High = 4 };
    Q_ENUM(QRCodeOP1)
    enum class QRCodeOP2 {
        Auto = 0, V1_21x21 = 1, V2_25x25 = 2, V3_29x29 = 3, V4_33x33 = 4, V5_37x37 = 5,
        V6_41x41 = 6, V7_45x45 = 7, V8_49x49 = 8, V9_53x53 = 9, V10_57x57 = 10, V11_61x61 = 11,
        V12_65x65 = 12, V13_69x69 = 13, V14_73x73 = 14, V15_77x77 = 15, V16_81x81 = 16, V17_85x85 = 17,
        V18_89x89 = 18, V19_93x93 = 19, V20_97x97 = 20, V21_101x101 = 21, V22_105x105 = 22,
        V23_109x109 = 23, V24_113x113 = 24, V25_117x117 = 25, V26_121x121 = 26, V27_125x125 = 27,
        V28_129x129 = 28, V29_133x133 = 29, V30_137x137 = 30, V31_141x141 = 31, V32_145x145 = 32,
        V33_149x149 = 33, V34_153x153 = 34, V35_157x157 = 35, V36_161x161 = 36, V37_165x165 = 37,
        V38_169x169 = 38, V39_173x173 = 39, V40_177x177 = 40,
    };
    Q_ENUM(QRCodeOP2)
    enum class MaxiCodeOP1 { M2_SCM = 2, M3_SCM = 3, M4_Standard = 4, M5_FullEcc = 5 };
    Q_ENUM(MaxiCodeOP1)
    enum class AztecOP2 {
        Auto = 0, Compact_15x15 = 1, Compact_19x19 = 2, Compact_23x23 = 3, Compact_27x27 = 4,
        S1_19x19 = 5, S2_23x23 = 6, S3_27x27 = 7, S4_31x31 = 8, S5_37x37 = 9, S6_41x41 = 10,
        S7_45x45 = 11, S8_49x49 = 12, S9_53x53 = 13, S10_57x57 = 14, S11_61x61 = 15,
        S12_67x67 = 16, S13_71x71 = 17, S14_75x75 = 18, S15_79x79 = 19, S16_83x83 = 20,
        S17_87x87 = 21, S18_91x91 = 22, S19_95x95 = 23, S20_101x101 = 24, S21_105x105 = 25,
        S22_109x109 = 26, S23_113x113 = 27, S24_117x117 = 28, S25_121x121 = 29,
        S26_125x125 = 30, S27_131x131 = 31, S28_135x135 = 32, S29_139x139 = 33,
        S30_143x143 = 34, S31_147x147 = 35, S32_151x151 = 36,
    };
    Q_ENUM(AztecOP2)
    enum class DataMatrixOP2 {
        Auto = 0, S1_10x10 = 1, S2_12x12 = 2, S3_14x14 = 3, S4_16x16 = 4, S5_18x18 = 5,
        S6_20x20 = 6, S7_22x22 = 7, S8_24x24 = 8, S9_26x26 = 9, S10_32x32 = 10, S11_36x36 = 11,
        S12_40x40 = 12, S13_44x44 = 13, S14_48x48 = 14, S15_52x52 = 15, S16_64x64 = 16,
        S17_72x72 = 17, S18_80x80 = 18, S19_88x88 = 19, S20_96x96 = 20, S21_104x104 = 21,
        S22_120x120 = 22, S23_132x132 = 23, S24_144x144 = 24, S25_8x18 = 25, S26_8x32 = 26,
        S27_12x26 = 27, S28_12x36 = 28, S29_16x36 = 29, S30_16x48 = 30, DMRE_8x48 = 31,
        DMRE_8x64 = 32, DMRE_8x80 = 33, DMRE_8x96 = 34, DMRE_8x120 = 35, DMRE_8x144 = 36,
        DMRE_12x64 = 37, DMRE_12x88 = 38, DMRE_16x64 = 39, DMRE_20x36 = 40, DMRE_20x44 = 41,
        DMRE_20x64 = 42, DMRE_22x48 = 43, DMRE_24x48 = 44, DMRE_24x64 = 45, DMRE_26x40 = 46,
        DMRE_26x48 = 47, DMRE_26x64 = 48,
    };
    Q_ENUM(DataMatrixOP2)
    enum class DataMatrixOP3 { NO_DMRE = 0, Square = 100, Include_DMRE = 101 };
    Q_ENUM(DataMatrixOP3)
    enum class MicroQROP1 { Auto = 0, Low = 1, Medium = 2, Quartile = 3 };
    Q_ENUM(MicroQROP1)
    enum class MicroQROP2 { Auto = 0, VM1_11x11 = 1, VM2_13x13 = 2, VM3_15x15 = 3, VM4_17x17 = 4 };
    Q_ENUM(MicroQROP2)
    enum class CodaBlockFOP1 {
        Auto = 0, I1 = 1, I2 = 2, I3 = 3, I4 = 4, I5 = 5, I6 = 6, I7 = 7, I8 = 8, I9 = 9, I10 = 10,
        I11 = 11, I12 = 12, I13 = 13, I14 = 14, I15 = 15, I16 = 16, I17 = 17, I18 = 18, I19 = 19,
        I20 = 20, I21 = 21, I22 = 22, I23 = 23, I24 = 24, I25 = 25, I26 = 26, I27 = 27, I28 = 28,
        I29 = 29, I30 = 30, I31 = 31, I32 = 32, I33 = 33, I34 = 34, I35 = 35, I36 = 36, I37 = 37,
        I38 = 38, I39 = 39, I40 = 40, I41 = 41, I42 = 42, I43 = 43, I44 = 44,
    };
    Q_ENUM(CodaBlockFOP1)
    enum class CodaBlockFOP2 {
        Auto = 0, I9 = 9, I10 = 10, I11 = 11, I12 = 12, I13 = 13, I14 = 14, I15 = 15, I16 = 16,
        I17 = 17, I18 = 18, I19 = 19, I20 = 20, I21 = 21, I22 = 22, I23 = 23, I24 = 24, I25 = 25,
        I26 = 26, I27 = 27, I28 = 28, I29 = 29, I30 = 30, I31 = 31, I32 = 32, I33 = 33, I34 = 34,
        I35 = 35, I36 = 36, I37 = 37, I38 = 38, I39 = 39, I40 = 40, I41 = 41, I42 = 42, I43 = 43,
        I44 = 44, I45 = 45, I46 = 46, I47 = 47, I48 = 48, I49 = 49, I50 = 50, I51 = 51, I52 = 52,
        I53 = 53, I54 = 54, I55 = 55, I56 = 56, I57 = 57, I58 = 58, I59 = 59, I60 = 60, I61 = 61,
        I62 = 62, I63 = 63, I64 = 64, I65 = 65, I66 = 66, I67 = 67,
    };
    Q_ENUM(CodaBlockFOP2)
    enum class MSIPlesseyOP2 { None = 0, Mod10 = 1, Mod10_Mod10 = 2, Mod11 = 3, Mod11_Mod10 = 4 };
    Q_ENUM(MSIPlesseyOP2)
    enum class CheckDigitMod43 { None = 0, Mod_43 = 1 };
    Q_ENUM(CheckDigitMod43)
    enum class CheckDigitMod11 { None = 2, ONEMod_11 = 1, TWOMod_11 = 0 };
    Q_ENUM(CheckDigitMod11)
    enum class CheckDigitMod16 { None = 0, Mod_16 = 1 };
    Q_ENUM(CheckDigitMod16)

    GraphicsBarCodeItem(const QRect &rect, bool is2D, QGraphicsItem *parent = nullptr);
    GraphicsBarCodeItem(const QRect &rect, bool is2D, const QString &text, QGraphicsItem *parent = nullptr);
    ~GraphicsBarCodeItem() override;

    QString typeName() const override;
    int itemKind() const override;
    QGraphicsItem *clone() override;
    bool readXml(QXmlStreamReader *reader) override;
    bool writeXml(QXmlStreamWriter *writer) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Fixed at construction: no setter changes it, and clone passes it on.
    bool is2D() const { return m_is2D; }
    // Callers can change the renderer directly, but paint overwrites or restores the settings that
    // prepareRenderer controls.
    BarcodeRenderer &renderer() { return m_renderer; }
    const BarcodeRenderer &renderer() const { return m_renderer; }
    double moduleWidth() const { return m_moduleWidth; }
    // Returns the picture in memory, which may differ from the file at logoPath.
    QPixmap logoPixmap() const { return m_logoPixmap; }

    // Copies the item's settings into the renderer before an encode.
    void prepareRenderer(QPainter *painter);
    // zint's three option values from the properties, and back.
    int zintOption1() const;
    int zintOption2() const;
    int zintOption3() const;
    void setZintOption1(int v);
    void setZintOption2(int v);
    void setZintOption3(int v);
    // Takes a stored symbology number (a variant number for PDF417 and HIBC types).
    void applyStoredSymbology(int z);
    // Whether a stored number names a one- or two-dimensional symbology.
    static bool isKnownSymbology(int z, bool twoD);
    // zint scale for a module width in tenths of a millimetre; 0 fits automatically.
    double moduleWidthToScale(double w) const;
    // A null pixmap leaves the current logo unchanged.
    void setLogoPixmap(const QPixmap &pixmap);
    // The logo a step kept, as it was (none included).
    void putBackLogo(const QPixmap &pixmap);
    // Sets the renderer's number as given and saves it as the default; it does not update the type
    // or mode fields.
    void setSymbology(int z);

    // ---- property reads -------------------------------------------------
    BarcodeTypes getBarcodeType() const { return barcodeType; }
    Barcode2DTypes getBarcodeType2D() const { return barcodeType2D; }
    QString barcodeData() const { return m_text; }
    QFont barcodeFont() const { return barcodefont; }
    QColor barcodeColor() const { return m_renderer.fgColor(); }
    bool getHideText() const { return hideText; }
    bool getOptimize() const { return optimize; }
    // The stored module width, converted to the display unit at the document's dpi.
    double xScale() const;
    int whiteSpaceWidth() const { return m_renderer.whitespace(); }
    int borderWidth() const { return m_renderer.borderWidth(); }
    // Casts the renderer's stored integer back to the enum.
    BorderType borderType() const { return BorderType(m_renderer.borderType()); }
    PDF417Mode getPdf417Mode() const { return pdf417mode; }
    HIBCMode getHibcMode() const { return HIBCmode; }
    QString getMaxicodePrimaryText() const { return maxicodePrimaryText; }
    bool getAddLogo() const { return addLogo; }
    QString getLogoPath() const { return logoPath; }
    int getLogoSize() const { return logoSize; }
    int getLogoHorPos() const { return logoHorPos; }
    int getLogoVerPos() const { return logoVerPos; }
    PDF417OP1 getPdf417Ecl() const { return pdf417ecl; }
    PDF417OP2 getPdf417Col() const { return pdf417col; }
    MicroPDF417OP2 getMicroPdf417Col() const { return microPdf417col; }
    QRCodeOP1 getQrcodeEcl() const { return qrcodeECL; }
    QRCodeOP2 getQrcodeSize() const { return qrcodesize; }
    MaxiCodeOP1 getMaxicodeMode() const { return maxicodeMode; }
    AztecOP2 getAztecSize() const { return AztecSize; }
    DataMatrixOP2 getDatamatrixSize() const { return datamatrixSize; }
    DataMatrixOP3 getDatamatrixAutoMode() const { return datamatrixAutoMode; }
    MicroQROP1 getMicroqrEcl() const { return microqrECL; }
    MicroQROP2 getMicroqrSize() const { return microqrsize; }
    CodaBlockFOP1 getCodablockRows() const { return codablockrows; }
    CodaBlockFOP2 getCodablockCols() const { return codablockcols; }
    MSIPlesseyOP2 getMsiPlesseyCheckDigit() const { return MSIPlesseyCheckDigit; }
    CheckDigitMod43 getCheckDigitMod43() const { return checkDigitMod43; }
    CheckDigitMod11 getCheckDigitMod11() const { return checkDigitMod11; }
    CheckDigitMod16 getCheckDigitMod16() const { return checkDigitMod16; }

public slots:
    // m_text is the item's own text; at paint the renderer takes its data from the text source
    // instead.
    void setText(const QString &text);

public:
    // ---- property writes ------------------------------------------------
    void setBarcodeType(BarcodeTypes type);
    void setBarcodeType2D(Barcode2DTypes type);
    void setBarcodeFont(const QFont &font);
    void setBarcodeColor(const QColor &color);
    void setHideText(bool b);
    void setOptimize(bool b);
    void setXScale(double value);
    void setWhiteSpaceWidth(int value);
    void setBorderWidth(int value);
    void setBorderType(BorderType type);
    void setPdf417Mode(PDF417Mode mode);
    void setHibcMode(HIBCMode mode);
    void setMaxicodePrimaryText(const QString &text);
    void setAddLogo(bool b);
    void setLogoPath(const QString &path);
    void setLogoSize(int v);
    void setLogoHorPos(int v);
    void setLogoVerPos(int v);
    void setPdf417Ecl(PDF417OP1 v);
    void setPdf417Col(PDF417OP2 v);
    void setMicroPdf417Col(MicroPDF417OP2 v);
    void setQrcodeEcl(QRCodeOP1 v);
    void setQrcodeSize(QRCodeOP2 v);
    void setMaxicodeMode(MaxiCodeOP1 v);
    void setAztecSize(AztecOP2 v);
    void setDatamatrixSize(DataMatrixOP2 v);
    void setDatamatrixAutoMode(DataMatrixOP3 v);
    void setMicroqrEcl(MicroQROP1 v);
    void setMicroqrSize(MicroQROP2 v);
    void setCodablockRows(CodaBlockFOP1 v);
    void setCodablockCols(CodaBlockFOP2 v);
    void setMsiPlesseyCheckDigit(MSIPlesseyOP2 v);
    void setCheckDigitMod43(CheckDigitMod43 v);
    void setCheckDigitMod11(CheckDigitMod11 v);
    void setCheckDigitMod16(CheckDigitMod16 v);

private:
    void applyDefaults();
    void apply1DDefaults();
    void apply2DDefaults();
    void drawLogo(QPainter *painter, const QRectF &rect);
    void saveOption(const QString &key, const QVariant &value) const;

    // Holds the symbology number, colours, whitespace, border, height and options. Most fields
    // below are copies that the zintOption functions translate into it.
    BarcodeRenderer m_renderer;
    // Written as separate font attributes. Its point size is reset to 6 for a new two-dimensional
    // item.
    QFont barcodefont;
    bool hideText = false;
    bool m_is2D = false;
    // A width of 0 fits the symbol automatically; a width is held between 0 and MaxModuleWidth
    // when set or read.
    double m_moduleWidth = 0;
    // Rounds the zint scale to half steps and is sent to the renderer as its half-step flag.
    bool optimize = true;
    // barcodeType is used only when m_is2D is false, and barcodeType2D only when it is true.
    BarcodeTypes barcodeType = CODE128;
    Barcode2DTypes barcodeType2D = QRCODE;
    // pdf417mode and HIBCmode together with barcodeType2D decide the variant number that is sent
    // to the renderer.
    PDF417Mode pdf417mode = PDF417Mode::Standard;
    PDF417OP1 pdf417ecl = PDF417OP1::Auto;
    PDF417OP2 pdf417col = PDF417OP2::Auto;
    MicroPDF417OP2 microPdf417col = MicroPDF417OP2::Auto;
    HIBCMode HIBCmode = HIBCMode::Standard;
    QRCodeOP1 qrcodeECL = QRCodeOP1::Auto;
    QRCodeOP2 qrcodesize = QRCodeOP2::Auto;
    // Only setLogoPath loads the file into m_logoPixmap, and not during an undo or redo.
    QString logoPath;
    bool addLogo = false;
    int logoSize = 15;
    int logoHorPos = 50;
    int logoVerPos = 50;
    // The picture itself is saved into the document with a QR Code item, so it survives a missing
    // file.
    QPixmap m_logoPixmap;
    MaxiCodeOP1 maxicodeMode = MaxiCodeOP1::M4_Standard;
    // Sent only for MaxiCode modes 2 and 3, but written to every document.
    QString maxicodePrimaryText;
    AztecOP2 AztecSize = AztecOP2::Auto;
    DataMatrixOP2 datamatrixSize = DataMatrixOP2::Auto;
    DataMatrixOP3 datamatrixAutoMode = DataMatrixOP3::NO_DMRE;
    MicroQROP1 microqrECL = MicroQROP1::Auto;
    MicroQROP2 microqrsize = MicroQROP2::Auto;
    CodaBlockFOP1 codablockrows = CodaBlockFOP1::Auto;
    CodaBlockFOP2 codablockcols = CodaBlockFOP2::Auto;
    MSIPlesseyOP2 MSIPlesseyCheckDigit = MSIPlesseyOP2::None;
    CheckDigitMod43 checkDigitMod43 = CheckDigitMod43::None;
    // Starts at TWOMod_11 (0), the same value apply1DDefaults sets.
    CheckDigitMod11 checkDigitMod11 = CheckDigitMod11::TWOMod_11;
    CheckDigitMod16 checkDigitMod16 = CheckDigitMod16::None;
};
