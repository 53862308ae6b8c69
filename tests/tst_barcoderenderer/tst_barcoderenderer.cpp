#include "../support/TestHarness.h"

#include "../support/Decoders.h"
#include "items/BarcodeRenderer.h"
#include "items/GraphicsBarCodeItem.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include <unistd.h>

#include <zint.h>

namespace {

constexpr int kMargin = 40;

int mmToPixels(double mm, int dpi)
{
    return int(dpi * mm * 10 * 0.003937);
}

// Paints the renderer into a rectangle of the given size on a white image
// with a margin around it, the way an item paints: font at the image's
// resolution, pen in the bar colour, font height handed to the renderer;
// painted tells whether the symbol was painted.
QImage renderImage(BarcodeRenderer &renderer, const QSize &size, int dpi, int pointSize = 8,
                   bool *painted = nullptr)
{
    QImage image(size + QSize(2 * kMargin, 2 * kMargin), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(renderer.fgColor());
    renderer.setFontSize(painter.fontMetrics().height());
    const bool done = renderer.render(&painter, QRectF(kMargin, kMargin, size.width(), size.height()));
    if (painted)
        *painted = done;
    return image;
}

bool isDark(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// Columns [first, last] holding dark pixels along one row, and the widths of
// the dark runs.
struct RowScan
{
    int first = -1;
    int last = -1;
    QVector<int> runs;
};

RowScan scanRow(const QImage &image, int y)
{
    RowScan scan;
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (isDark(image, x, y)) {
            if (scan.first < 0)
                scan.first = x;
            scan.last = x;
            ++run;
        } else if (run) {
            scan.runs.append(run);
            run = 0;
        }
    }
    return scan;
}

// Rows [first, last] with a dark pixel in column x.
QPair<int, int> scanColumn(const QImage &image, int x)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (isDark(image, x, y)) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}

bool hasDarkPixel(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isDark(image, x, y))
                return true;
    return false;
}

QString zintError(int symbology, const QByteArray &data, int option2 = 0)
{
    zint_symbol *symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    symbol->option_2 = option2;
    symbol->input_mode = UNICODE_MODE;
    ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.constData()),
                    data.size());
    const QString text = QString::fromUtf8(symbol->errtxt);
    ZBarcode_Delete(symbol);
    return text;
}

// A text as a failure message shows it: characters beyond ASCII and
// controls by their numbers.
QString visible(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() > 0x7e ? QStringLiteral("<%1>").arg(c.unicode(), 0, 16) : QString(c);
    return out;
}


// ---------------------------------------------------------------------------
// Texts for every symbology the items offer, and their oracles.

const QString kDigits = QStringLiteral("0123456789");
const QString kCapitals = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kCode39 = kDigits + kCapitals + QStringLiteral("-. $/+%");

QString printableAscii()
{
    QString text;
    for (ushort c = 0x20; c < 0x7f; ++c)
        text += QChar(c);
    return text;
}

QString drawnFrom(QRandomGenerator &random, const QString &alphabet, int minLength, int maxLength)
{
    QString text;
    const int length = minLength + int(random.bounded(maxLength - minLength + 1));
    for (int i = 0; i < length; ++i)
        text += alphabet.at(int(random.bounded(alphabet.size())));
    return text;
}

using TextDraw = std::function<QString(QRandomGenerator &)>;

TextDraw from(const QString &alphabet, int minLength, int maxLength)
{
    return [=](QRandomGenerator &random) { return drawnFrom(random, alphabet, minLength, maxLength); };
}

TextDraw number(quint32 lowest, quint32 highest)
{
    return [=](QRandomGenerator &random) { return QString::number(lowest + random.bounded(highest - lowest + 1)); };
}

TextDraw oneOf(const QStringList &texts)
{
    return [=](QRandomGenerator &random) { return texts.at(int(random.bounded(texts.size()))); };
}

// What a symbology takes (valid texts, in capitals where it has letters; any
// ASCII text where freeText) and the readers that give its data back as it
// is, each as "<reader> <format>" (zbar, zxing, or zxing's linear reader);
// a final "?" marks a reader that now and then finds no symbol where there
// is one (zxing and compact PDF417: the full symbol of the same codewords
// reads), but never reads other text.
struct TextShape
{
    TextShape(TextDraw draw = TextDraw(), bool freeText = false, QStringList readers = QStringList())
        : draw(std::move(draw)), freeText(freeText), readers(std::move(readers))
    {
    }
    TextDraw draw;
    bool freeText;
    QStringList readers;
};

QHash<int, TextShape> textShapes()
{
    const QString ascii = printableAscii();
    const QString alnum = kDigits + kCapitals;
    auto digits = [](int n) { return from(kDigits, n, n); };
    auto anyAscii = [&](int maxLength, const QStringList &readers) {
        return TextShape{from(ascii, 1, maxLength), true, readers};
    };
    // A trade item number and a serial number.
    const TextDraw gs1 = [alnum](QRandomGenerator &r) {
        return "[01]12345678901231[21]" + drawnFrom(r, alnum, 1, 8);
    };
    QHash<int, TextShape> shapes{
        {BARCODE_AUSREDIRECT, {digits(8)}}, {BARCODE_AUSREPLY, {digits(8)}}, {BARCODE_AUSROUTE, {digits(8)}},
        // Standard customer barcode 2: a customer field of letters, digits, space and '#'.
        {BARCODE_AUSPOST, {[](QRandomGenerator &r) {
             const QString customer = r.bounded(2) ? drawnFrom(r, kDigits + kCapitals + " #", 5, 5) : QString();
             return drawnFrom(r, kDigits, 8, 8) + customer;
         }}},
        {BARCODE_CODABAR, {[](QRandomGenerator &r) {
             return drawnFrom(r, "ABCD", 1, 1) + drawnFrom(r, kDigits + "-$:/.+", 4, 8) + drawnFrom(r, "ABCD", 1, 1);
         }, false, {"zbar Codabar"}}},
        {BARCODE_CODE11, {from(kDigits + "-", 1, 10)}},
        {BARCODE_CODE128, anyAscii(12, {"zbar CODE-128"})}, {BARCODE_CODE128B, anyAscii(12, {"zbar CODE-128"})},
        {BARCODE_C25LOGIC, {from(kDigits, 1, 10)}}, {BARCODE_C25IATA, {from(kDigits, 1, 10)}},
        {BARCODE_C25IND, {from(kDigits, 1, 10)}}, {BARCODE_C25INTER, {from(kDigits, 1, 10)}},
        {BARCODE_C25STANDARD, {from(kDigits, 1, 10)}}, {BARCODE_CODE32, {digits(8)}},
        {BARCODE_CODE39, {from(kCode39, 1, 10), false, {"zbar CODE-39"}}},
        {BARCODE_EXCODE39, anyAscii(10, {"linear Code39"})}, {BARCODE_CODE93, anyAscii(10, {"zbar CODE-93"})},
        {BARCODE_DAFT, {from("DAFT", 4, 20)}}, {BARCODE_DPIDENT, {digits(11)}}, {BARCODE_DPLEIT, {digits(13)}},
        // The identification tag, the postal code, the tracking number (its
        // first two characters letters or digits), service and country.
        {BARCODE_DPD, {[alnum](QRandomGenerator &r) {
             return "%" + drawnFrom(r, alnum, 7, 7) + drawnFrom(r, kDigits, 4, 4) + drawnFrom(r, alnum, 2, 2)
                    + drawnFrom(r, kDigits, 14, 14);
         }, false, {"zbar CODE-128"}}},
        {BARCODE_KIX, {from(alnum, 1, 11)}}, {BARCODE_EAN14, {digits(13)}}, {BARCODE_EANX, {digits(12)}},
        {BARCODE_FLAT, {from(kDigits, 1, 10)}},
        {BARCODE_GS1_128, {gs1}}, {BARCODE_DBAR_OMN, {digits(13)}}, {BARCODE_DBAR_EXP, {gs1}},
        {BARCODE_DBAR_LTD, {[](QRandomGenerator &r) {
             return drawnFrom(r, "01", 1, 1) + drawnFrom(r, kDigits, 12, 12);
         }}},
        {BARCODE_HIBC_128, {from(kCode39, 1, 10)}}, {BARCODE_HIBC_39, {from(kCode39, 1, 10)}},
        {BARCODE_ISBNX, {oneOf({"9780306406157", "080442957X", "9781566199094"})}},
        {BARCODE_ITF14, {digits(13)}}, {BARCODE_JAPANPOST, {from(alnum + "-", 1, 10)}},
        {BARCODE_KOREAPOST, {digits(6)}}, {BARCODE_LOGMARS, {from(kCode39, 1, 10), false, {"zbar CODE-39"}}},
        {BARCODE_MSI_PLESSEY, {from(kDigits, 1, 10)}}, {BARCODE_NVE18, {digits(17)}},
        {BARCODE_PHARMA, {number(3, 131070)}}, {BARCODE_PHARMA_TWO, {number(4, 64570080)}},
        {BARCODE_PZN, {digits(6)}},
        {BARCODE_RM4SCC, {from(alnum, 1, 10)}},
        // Format, version, class, supply chain, item, and a postcode with its delivery point.
        {BARCODE_MAILMARK, {[](QRandomGenerator &r) {
             const QString postcode = drawnFrom(r, kCapitals, 2, 2) + drawnFrom(r, kDigits, 3, 3)
                                      + drawnFrom(r, kCapitals, 2, 2) + drawnFrom(r, kDigits, 1, 1)
                                      + drawnFrom(r, kCapitals, 1, 1);
             return drawnFrom(r, "01234", 1, 1) + "1" + drawnFrom(r, kDigits + "ABCDE", 1, 1)
                    + drawnFrom(r, kDigits, 10, 10) + postcode;
         }}},
        {BARCODE_TELEPEN, anyAscii(10, {})},
        // Pairs of digits, the second of a pair may be an X.
        {BARCODE_TELEPEN_NUM, {[](QRandomGenerator &r) {
             QString text = drawnFrom(r, kDigits, 1, 5) + drawnFrom(r, kDigits, 1, 5);
             if (text.size() % 2)
                 text += drawnFrom(r, kDigits, 1, 1);
             if (r.bounded(4))
                 text[text.size() - 1] = QLatin1Char('X');
             return text;
         }}},
        {BARCODE_PLESSEY, {from(kDigits + "ABCDEF", 1, 10)}}, {BARCODE_UPCA, {digits(11)}},
        {BARCODE_UPCE, {digits(6)}},
        {BARCODE_FIM, {from("ABCDE", 1, 1)}},
        {BARCODE_USPS_IMAIL, {[](QRandomGenerator &r) {
             return "0" + drawnFrom(r, "01234", 1, 1) + drawnFrom(r, kDigits, 18, 18);
         }}},
        {BARCODE_PLANET, {oneOf({"12345678901", "1234567890123"})}},
        {BARCODE_POSTNET, {oneOf({"12345", "123456789", "12345678901"})}},
        {BARCODE_AZTEC, anyAscii(20, {"zxing Aztec"})}, {BARCODE_AZRUNE, {number(0, 255)}},
        {BARCODE_CODABLOCKF, anyAscii(20, {})}, {BARCODE_CODE16K, anyAscii(20, {})},
        {BARCODE_CODE49, anyAscii(20, {})},
        {BARCODE_DATAMATRIX, anyAscii(20, {"zxing DataMatrix"})},
        {BARCODE_DBAR_STK, {digits(13)}}, {BARCODE_DBAR_OMNSTK, {digits(13)}},
        {BARCODE_MAXICODE, anyAscii(20, {"zxing MaxiCode"})}, {BARCODE_MICROPDF417, anyAscii(20, {})},
        {BARCODE_MICROQR, anyAscii(8, {"zxing MicroQRCode"})},
        {BARCODE_PDF417, anyAscii(20, {"zxing PDF417"})}, {BARCODE_PDF417COMP, anyAscii(20, {"zxing PDF417?"})},
        {BARCODE_QRCODE, anyAscii(20, {"zbar QR-Code", "zxing QRCode"})},
        {BARCODE_HIBC_DM, {from(kCode39, 1, 10)}}, {BARCODE_HIBC_QR, {from(kCode39, 1, 10)}},
        {BARCODE_HIBC_PDF, {from(kCode39, 1, 10)}}, {BARCODE_HIBC_MICPDF, {from(kCode39, 1, 10)}},
        {BARCODE_HIBC_BLOCKF, {from(kCode39, 1, 10)}}, {BARCODE_HIBC_AZTEC, {from(kCode39, 1, 10)}},
    };
    return shapes;
}

// A character from Latin-1's upper half (its controls included), beyond
// Latin-1, a control, or one that Shift JIS writes apart from ASCII; now and
// then half of a pair.
QString drawnCharacter(QRandomGenerator &random)
{
    static const QStringList beyond{QStringLiteral("\u20AC"), QStringLiteral("\u0178"), QStringLiteral("\u0152"),
                                    QStringLiteral("\u03A9"), QStringLiteral("\u0416"), QStringLiteral("\u6771"),
                                    QStringLiteral("\u30AB"), QStringLiteral("\uFF76"), QStringLiteral("\uFEFF"),
                                    QStringLiteral("\uFFFE"), QStringLiteral("\u200B"), QStringLiteral("\U0001F600"),
                                    QString(QChar(0xD800)), QString(QChar(0xDC00))};
    static const QStringList others{QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\r"),
                                    QString(QChar(0x1b)), QString(QChar(0x7f)), QString(QChar(0)),
                                    QStringLiteral("\\"), QStringLiteral("~")};
    switch (random.bounded(4)) {
    case 0:
    case 1:
        return QString(QChar(ushort(0x80 + random.bounded(0x80))));
    case 2:
        return beyond.at(int(random.bounded(beyond.size())));
    default:
        return others.at(int(random.bounded(others.size())));
    }
}

// A valid text changed as a record might hold it: letters in lower case,
// characters from Latin-1 and beyond put in, a byte-order mark in front.
QString varied(QRandomGenerator &random, QString text)
{
    if (random.bounded(2)) {
        for (QChar &c : text)
            if (c.toLower() != c && random.bounded(2))
                c = c.toLower();
    }
    if (random.bounded(2)) {
        const int count = 1 + int(random.bounded(2));
        for (int i = 0; i < count; ++i)
            text.insert(int(random.bounded(text.size() + 1)), drawnCharacter(random));
    }
    if (random.bounded(12) == 0)
        text.prepend(QChar(0xFEFF));
    return text;
}

// A zint record with the settings that decide what zint encodes, as the
// renderer gives them.
zint_symbol *zintRecord(int symbology, int option1, int option2, int option3, int eci)
{
    zint_symbol *symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    symbol->option_1 = option1;
    symbol->option_2 = option2;
    symbol->option_3 = option3;
    symbol->input_mode = UNICODE_MODE;
    symbol->eci = eci;
    return symbol;
}

// zint's own modules for a text, or empty when zint refuses it.
QByteArray zintModules(int symbology, int option1, int option2, int option3, int eci, const QString &text,
                       const QString &primary)
{
    zint_symbol *symbol = zintRecord(symbology, option1, option2, option3, eci);
    const QByteArray primaryBytes = primary.toLatin1();
    std::memcpy(symbol->primary, primaryBytes.constData(), size_t(std::min(primaryBytes.size(), 127)));
    const QByteArray data = text.toUtf8();
    QByteArray modules;
    if (ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.constData()), data.size()) < 5) {
        modules = QByteArray::number(symbol->rows) + 'x' + QByteArray::number(symbol->width);
        for (int r = 0; r < symbol->rows; ++r)
            for (int c = 0; c < symbol->width; ++c)
                modules += (symbol->encoded_data[r][c / 8] >> (c % 8)) & 1 ? '1' : '0';
    }
    ZBarcode_Delete(symbol);
    return modules;
}

// The first lower-case letter of the text that zint's symbol holds just as
// it holds the letter's capital (so that it is carried as the capital), or
// a null QChar. Letter by letter, each against the text with only that
// letter in capitals.
QChar letterCarriedAsCapital(const std::function<QByteArray(const QString &)> &modulesOf, const QString &text)
{
    const QByteArray asWritten = modulesOf(text);
    if (asWritten.isEmpty())
        return QChar();
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSurrogate() || c.toUpper() == c)
            continue;
        QString capital = text;
        capital[i] = c.toUpper();
        if (modulesOf(capital) == asWritten)
            return c;
    }
    return QChar();
}

// zint's own account of its Code 16K symbol of a text: whether the rows it
// draws hold every codeword its encoder worked out (the encoder's debug
// print lists them).
bool code16kDrawsEveryCodeword(int option1, int option2, int option3, const QString &text)
{
    QTemporaryFile capture;
    if (!capture.open())
        return false;
    std::fflush(stdout);
    const int savedOutput = ::dup(1);
    ::dup2(capture.handle(), 1);
    zint_symbol *symbol = zintRecord(BARCODE_CODE16K, option1, option2, option3, 0);
    symbol->debug = ZINT_DEBUG_PRINT;
    const QByteArray data = text.toUtf8();
    ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    std::fflush(stdout);
    ::dup2(savedOutput, 1);
    ::close(savedOutput);
    const int rows = symbol->rows;
    ZBarcode_Delete(symbol);
    capture.seek(0);
    for (const QByteArray &line : capture.readAll().split('\n')) {
        if (line.startsWith("Codewords:"))
            return line.mid(10).simplified().split(' ').size() == 5 * rows;
    }
    return false;
}

// What the readers named by a text shape find in an image.
QVector<QPair<QString, QString>> readWith(const QString &reader, const QImage &image)
{
    if (reader == QLatin1String("zbar"))
        return Decoders::zbar(image);
    if (reader == QLatin1String("zxing"))
        return Decoders::zxing(image);
    return Decoders::zxingLinear(image);
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

class TestBarcodeRenderer : public QObject
{
    Q_OBJECT
private slots:
    void decodesEachFamily_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("option2");
        QTest::addColumn<QSizeF>("sizeMm");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("expected");

        struct Row
        {
            const char *name;
            int symbology;
            const char *data;
            int option2;
            QSizeF size;
            const char *reader;
            const char *expected;
        };
        const QSizeF linear(60, 15), square(20, 20);
        const Row rows[] = {
            {"Code 128", 20, "TOMBRA-42", 0, linear, "CODE-128", "TOMBRA-42"},
            {"GS1-128", 16, "[01]12345678901231", 0, linear, "CODE-128", "0112345678901231"},
            {"Code 39", 8, "CARD 123", 0, linear, "CODE-39", "CARD 123"},
            {"Code 93", 25, "ABC-123", 0, linear, "CODE-93", "ABC-123"},
            {"Interleaved 2 of 5", 3, "12345678", 0, linear, "I2/5", "12345678"},
            {"ITF-14", 89, "1234567890123", 0, linear, "I2/5", "12345678901231"},
            {"Codabar", 18, "A40156B", 0, linear, "Codabar", "A40156B"},
            {"EAN-13", 13, "400638133393", 7, linear, "EAN-13", "4006381333931"},
            {"EAN-13 with add-on", 13, "400638133393+12", 7, linear, "COMPOSITE", "400638133393112"},
            {"UPC-A", 34, "12345678901", 9, linear, "UPC-A", "123456789012"},
            {"UPC-E", 37, "123456", 7, linear, "UPC-E", "01234565"},
            {"ISBN", 69, "9780306406157", 7, linear, "ISBN-13", "9780306406157"},
            {"DataBar", 29, "0950110153001", 0, linear, "DataBar", "0109501101530010"},
            {"DataBar Expanded", 31, "[01]98898765432106[3202]012345", 0, linear, "DataBar-Exp",
             "01988987654321063202012345"},
            {"QR Code", 58, "https://example.org/card?id=7", 0, square, "QR-Code",
             "https://example.org/card?id=7"},
            {"HIBC QR Code", 104, "A123BJC5D6E71", 0, square, "QR-Code", "+A123BJC5D6E71G"},
            {"Data Matrix", 71, "TOMBRA 2D", 0, square, "dmtx", "TOMBRA 2D"},
        };
        for (int dpi : {300, 600})
            for (const Row &row : rows)
                QTest::addRow("%s at %d dpi", row.name, dpi)
                    << row.symbology << QString::fromUtf8(row.data) << row.option2 << row.size
                    << dpi << QString::fromLatin1(row.reader) << QString::fromUtf8(row.expected);
    }

    // Every family fitted automatically into an item-sized rectangle reads
    // back with an independent decoder, with whole-pixel modules.
    void decodesEachFamily()
    {
        QFETCH(int, symbology);
        QFETCH(QString, data);
        QFETCH(int, option2);
        QFETCH(QSizeF, sizeMm);
        QFETCH(int, dpi);
        QFETCH(QString, reader);
        QFETCH(QString, expected);

        BarcodeRenderer renderer;
        renderer.setSymbology(symbology);
        renderer.setBarcodeText(data);
        renderer.setOption2(option2);
        // The option 1 values the barcode item gives these symbologies.
        if (symbology == BARCODE_DATAMATRIX)
            renderer.setOption1(1);
        else if (symbology == BARCODE_QRCODE || symbology == BARCODE_HIBC_QR)
            renderer.setOption1(0);
        const QSize size(mmToPixels(sizeMm.width(), dpi), mmToPixels(sizeMm.height(), dpi));
        const QImage image = renderImage(renderer, size, dpi);

        QVERIFY2(renderer.errorCode() <= 4, qPrintable(renderer.lastError()));
        QVERIFY2(renderer.lastError().isEmpty(), qPrintable(renderer.lastError()));
        QVERIFY(renderer.vectorWidth() <= size.width());
        QVERIFY(renderer.vectorHeight() <= size.height());
        const float module = 2 * renderer.symbolScale(true);
        QCOMPARE(module, std::round(module));
        QVERIFY(module >= 2);

        if (reader == QLatin1String("dmtx")) {
            QCOMPARE(Decoders::dataMatrix(image), expected);
            return;
        }
        const auto found = Decoders::zbar(image);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().first, reader);
        QCOMPARE(found.first().second, expected);
    }

    // Generated check over every symbology the items offer, each with the
    // options the item gives it: a text drawn valid for the symbology, then
    // varied as a record might hold it (letters in lower case, characters
    // from Latin-1's upper half and beyond, controls, a byte-order mark,
    // half of a pair), is painted so that it reads back exactly as written,
    // or refused with a reason that holds; the saved symbol takes the same
    // decision. A reader decides where one reads the symbology (for a QR
    // Code both); zint's own symbols decide the case of the letters
    // everywhere: a lower-case letter is carried only where the symbol with
    // that one letter in capitals differs. TOMBRA_BARCODE_TEXT_ROUNDS draws
    // more texts per symbology, TOMBRA_BARCODE_TEXT_SEED others.
    void everySymbologyCarriesItsTextAsWritten()
    {
        const int rounds = std::max(8, TestHarness::envNumber("TOMBRA_BARCODE_TEXT_ROUNDS", 12));
        QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_BARCODE_TEXT_SEED", 29)));
        const QHash<int, TextShape> shapes = textShapes();
        const QString folder = TestHarness::makeFolder(QStringLiteral("saved"));
        // Latin-1 that readers took for half-width katakana, and eight
        // letters, of which zint's Code 16K symbol leaves out its last row.
        const QStringList examples{QStringLiteral("\u00A3100"), QStringLiteral("\u00A5100"),
                                   QStringLiteral("\u00BD \u00B5"), QStringLiteral("\u00A9\u00AE\u00B0"),
                                   QStringLiteral("\u00C0\u00C9\u00CE\u00D5\u00DC"), QStringLiteral("abcdefgh")};

        struct Case
        {
            int symbology, option1, option2, option3;
            TextShape shape;
            TextDraw primary;
        };
        auto caseOf = [&](GraphicsBarCodeItem &item, int symbology) {
            return Case{symbology, item.zintOption1(), item.zintOption2(), item.zintOption3(),
                        shapes.value(symbology), TextDraw()};
        };
        QVector<Case> cases;
        for (int symbology = 1; symbology < 256; ++symbology) {
            for (const bool twoD : {false, true}) {
                if (!GraphicsBarCodeItem::isKnownSymbology(symbology, twoD))
                    continue;
                QVERIFY2(shapes.contains(symbology), qPrintable(QStringLiteral("no texts for %1").arg(symbology)));
                GraphicsBarCodeItem item(QRect(0, 0, 100, 100), twoD);
                item.applyStoredSymbology(symbology);
                cases.append(caseOf(item, symbology));
                if (symbology != BARCODE_MAXICODE)
                    continue;
                // The structured modes, with a primary message of postcode, country and service.
                item.setMaxicodeMode(GraphicsBarCodeItem::MaxiCodeOP1::M2_SCM);
                cases.append(caseOf(item, symbology));
                cases.last().shape.readers.clear();
                cases.last().primary = [](QRandomGenerator &r) {
                    return drawnFrom(r, kDigits, 9, 9) + QStringLiteral("840001");
                };
                item.setMaxicodeMode(GraphicsBarCodeItem::MaxiCodeOP1::M3_SCM);
                cases.append(caseOf(item, symbology));
                cases.last().shape.readers.clear();
                cases.last().primary = [](QRandomGenerator &r) {
                    return drawnFrom(r, kDigits + kCapitals, 6, 6) + QStringLiteral("826001");
                };
            }
        }

        // Why a painted symbol does not carry the text as written; empty when it does.
        int missed = 0;
        auto paintedProblem = [missed = &missed](const Case &c, const BarcodeRenderer &renderer, const QImage &image,
                                                 const QString &text, const QString &primary) -> QString {
            for (QString reader : c.shape.readers) {
                const bool mayMiss = reader.endsWith(QLatin1Char('?'));
                reader.remove(QLatin1Char('?'));
                // Symbols of the format only: zbar now and then sees an EAN-2
                // add-on in the modules of a matrix symbol.
                const QString format = reader.section(QLatin1Char(' '), 1);
                auto found = readWith(reader.section(QLatin1Char(' '), 0, 0), image);
                found.erase(std::remove_if(found.begin(), found.end(),
                                           [&](const auto &symbol) { return symbol.first != format; }),
                            found.end());
                if (found.isEmpty() && mayMiss) {
                    ++*missed;
                    continue;
                }
                // zxing reads MaxiCode's carriage return in code set A (its
                // first character) as a line feed: the two are one there.
                QString expected = text, read = found.value(0).second;
                if (reader == QLatin1String("zxing MaxiCode")) {
                    expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
                    read.replace(QLatin1Char('\r'), QLatin1Char('\n'));
                }
                if (found.size() != 1 || read != expected) {
                    QString all;
                    for (const auto &symbol : found)
                        all += QStringLiteral(" %1 \"%2\"").arg(symbol.first, visible(symbol.second));
                    return QStringLiteral("%1 reads %2 symbols:%3").arg(reader).arg(found.size()).arg(all);
                }
            }
            if (text.startsWith(QChar(0xFEFF)))
                return QStringLiteral("a leading U+FEFF is dropped");
            if (!isAscii(text) && !(ZBarcode_Cap(c.symbology, ZINT_CAP_ECI) & ZINT_CAP_ECI))
                return QStringLiteral("text beyond ASCII in a symbol that cannot mark its character set");
            const int eci = renderer.symbol()->zint->eci;
            auto modulesOf = [&](const QString &t, const QString &p) {
                return zintModules(c.symbology, c.option1, c.option2, c.option3, eci, t, p);
            };
            const QChar lost = letterCarriedAsCapital([&](const QString &t) { return modulesOf(t, primary); }, text);
            if (!lost.isNull())
                return QStringLiteral("\"%1\" is carried as a capital").arg(lost);
            const QChar lostInPrimary =
                letterCarriedAsCapital([&](const QString &p) { return modulesOf(text, p); }, primary);
            if (!lostInPrimary.isNull())
                return QStringLiteral("\"%1\" of the primary message is carried as a capital").arg(lostInPrimary);
            // No reader reads Code 16K: zint's own list of codewords says whether the symbol is whole.
            if (c.symbology == BARCODE_CODE16K && !code16kDrawsEveryCodeword(c.option1, c.option2, c.option3, text))
                return QStringLiteral("the symbol leaves out codewords");
            return QString();
        };
        auto paint = [](const Case &c, BarcodeRenderer &renderer, const QString &text, const QString &primary,
                        bool *painted) {
            renderer.setSymbology(c.symbology);
            renderer.setOption1(c.option1);
            renderer.setOption2(c.option2);
            renderer.setOption3(c.option3);
            renderer.setBarcodeText(text);
            renderer.setPrimaryMessage(primary);
            const QSize size = symbol_ratio_class(c.symbology) == 0 ? QSize(1400, 300) : QSize(700, 700);
            return renderImage(renderer, size, 300, 8, painted);
        };

        int drawn = 0, painted = 0, readBack = 0;
        QMap<QString, int> refusals;
        for (const Case &c : qAsConst(cases)) {
            int paintedHere = 0;
            for (int round = 0; round < rounds; ++round) {
                // The valid text as drawn, then with every letter in lower
                // case, the examples of Latin-1 where the symbology takes
                // any text, then texts varied at random.
                QString text = c.shape.draw(random);
                QString primary = c.primary ? c.primary(random) : QString();
                if (round == 1) {
                    text = text.toLower();
                    primary = primary.toLower();
                } else if (c.shape.freeText && round >= 2 && round < 2 + examples.size()) {
                    text = examples.at(round - 2);
                } else if (round > 1) {
                    text = varied(random, text);
                    if (random.bounded(2))
                        primary = primary.toLower();
                }
                const QString context = QStringLiteral("symbology %1 (options %2, %3, %4), round %5: %6 [%7]")
                                            .arg(c.symbology)
                                            .arg(c.option1)
                                            .arg(c.option2)
                                            .arg(c.option3)
                                            .arg(round)
                                            .arg(visible(text), visible(primary));
                BarcodeRenderer renderer;
                bool wasPainted = false;
                const QImage image = paint(c, renderer, text, primary, &wasPainted);
                const QString why = renderer.lastError();
                QVERIFY2(!why.startsWith(QLatin1String("Barcode out of")), qPrintable(context + ": " + why));
                ++drawn;

                // The saved symbol: written exactly when the painted one is, else refused alike.
                BarcodeRenderer saver(renderer);
                const QString file = folder + QStringLiteral("/%1.svg").arg(drawn);
                QVERIFY2(saver.saveToFile(file) == wasPainted, qPrintable(context + ": saved " + saver.lastError()));
                QCOMPARE(QFile::exists(file), wasPainted);
                if (!wasPainted)
                    QCOMPARE(saver.lastError(), why);

                if (wasPainted) {
                    ++painted;
                    ++paintedHere;
                    const QString problem = paintedProblem(c, renderer, image, text, primary);
                    QVERIFY2(problem.isEmpty(), qPrintable(context + ": " + problem));
                    readBack += c.shape.readers.size();
                    continue;
                }

                // A refusal, and its reason holds.
                const int eci = renderer.symbol()->zint->eci;
                auto modulesOf = [&](const QString &t) {
                    return zintModules(c.symbology, c.option1, c.option2, c.option3, eci, t, primary);
                };
                QString reason;
                if (why.startsWith(QLatin1String("Error "))) {
                    reason = QStringLiteral("zint's own error");
                } else if (why.contains(QLatin1String("one half of a pair"))) {
                    reason = QStringLiteral("half of a pair");
                    QVERIFY2(!text.isValidUtf16(), qPrintable(context + ": " + why));
                } else if (why.contains(QLatin1String("U+FEFF"))) {
                    reason = QStringLiteral("leading byte-order mark");
                    QVERIFY2(text.startsWith(QChar(0xFEFF)), qPrintable(context + ": " + why));
                } else if (why.contains(QLatin1String("a character beyond ASCII"))) {
                    reason = QStringLiteral("beyond ASCII, unmarked");
                    QVERIFY2(!isAscii(text) && !(ZBarcode_Cap(c.symbology, ZINT_CAP_ECI) & ZINT_CAP_ECI),
                             qPrintable(context + ": " + why));
                } else if (why.startsWith(QLatin1String("The data holds the lower-case letter"))) {
                    reason = QStringLiteral("lower-case letters as capitals");
                    QVERIFY2(!letterCarriedAsCapital(modulesOf, text).isNull(), qPrintable(context + ": " + why));
                    QVERIFY2(why.contains(QLatin1String("write the data in capitals")), qPrintable(why));
                    // The extended form it names carries the text as written.
                    if (const int form = BarcodeRenderer::lowerCaseSymbology(c.symbology)) {
                        GraphicsBarCodeItem item(QRect(0, 0, 100, 100), false);
                        item.applyStoredSymbology(form);
                        QCOMPARE(item.renderer().symbology(), form);
                        const Case extended = caseOf(item, form);
                        BarcodeRenderer other;
                        bool otherPainted = false;
                        const QImage otherImage = paint(extended, other, text, primary, &otherPainted);
                        QVERIFY2(otherPainted, qPrintable(context + ": the extended form says " + other.lastError()));
                        const QString problem = paintedProblem(extended, other, otherImage, text, primary);
                        QVERIFY2(problem.isEmpty(), qPrintable(context + ": in the extended form " + problem));
                        reason += QStringLiteral(", extended form named");
                    }
                } else if (why.contains(QLatin1String("leaves out the last row of this Code 16K symbol"))) {
                    reason = QStringLiteral("Code 16K symbol left incomplete by zint");
                    QVERIFY2(c.symbology == BARCODE_CODE16K
                                 && !code16kDrawsEveryCodeword(c.option1, c.option2, c.option3, text),
                             qPrintable(context + ": " + why));
                } else if (why.startsWith(QLatin1String("The primary message holds the lower-case letter"))) {
                    reason = QStringLiteral("lower-case letters of the primary message as capitals");
                    QVERIFY2(!letterCarriedAsCapital([&](const QString &p) {
                                  return zintModules(c.symbology, c.option1, c.option2, c.option3, eci, text, p);
                              }, primary).isNull(),
                             qPrintable(context + ": " + why));
                } else {
                    QFAIL(qPrintable(context + ": refused without a reason that holds: " + why));
                }
                ++refusals[reason];
            }
            QVERIFY2(paintedHere > 0, qPrintable(QStringLiteral("symbology %1 painted no text").arg(c.symbology)));
        }
        QString summary;
        for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
            summary += QStringLiteral("; %1 %2").arg(it.value()).arg(it.key());
        qDebug("%d symbologies and modes, %d texts: %d painted (%d readings, %d symbols not found by a reader "
               "that misses some)%s",
               int(cases.size()), drawn, painted, readBack, missed, qPrintable(summary));
    }

    void ratioClasses()
    {
        const QPair<int, int> cases[] = {{20, 0},  {13, 0},  {55, 0},  {56, 0},  {84, 0},
                                         {89, 0},  {23, 2},  {57, 2},  {110, 2}, {121, 2},
                                         {58, 1},  {71, 1},  {104, 1}, {128, 1}, {145, 1}};
        for (const auto &c : cases)
            QCOMPARE(symbol_ratio_class(c.first), c.second);
    }

    void fitToSize_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<int>("showText");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QSizeF>("vector"); // empty: no vector output yet
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("halfSteps");
        QTest::addColumn<float>("expectedScale");
        QTest::addColumn<float>("expectedVertical");
        QTest::addColumn<float>("expectedHeight"); // class 0 only, else -1

        // Linear symbols: the width decides, the height is filled (150 - 20 of text).
        QTest::newRow("code 128, 200 wide") << 20 << 1 << 1.0f << QSizeF(200, 60) << QSize(600, 150)
                                            << 1 << 3.0f << 0.5f << 130.0f;
        QTest::newRow("code 128, 230 wide") << 20 << 1 << 1.0f << QSizeF(230, 60) << QSize(600, 150)
                                            << 1 << 2.5f << 0.5f << 130.0f;
        QTest::newRow("code 128, no half steps") << 20 << 1 << 1.0f << QSizeF(230, 60)
                                                 << QSize(600, 150) << 0 << float(600.0 / 230)
                                                 << 0.5f << 130.0f;
        QTest::newRow("code 128, hidden text") << 20 << 0 << 1.0f << QSizeF(200, 60)
                                               << QSize(600, 150) << 1 << 3.0f << 0.5f << 150.0f;
        QTest::newRow("EAN-13 keeps its guard band") << 13 << 0 << 1.0f << QSizeF(200, 60)
                                                     << QSize(600, 150) << 1 << 3.0f << 0.5f
                                                     << 130.0f;
        QTest::newRow("PDF417 fills the height") << 55 << 1 << 1.0f << QSizeF(206, 36)
                                                 << QSize(600, 150) << 1 << 2.5f << 0.5f << 150.0f;
        QTest::newRow("too small height gives 1") << 20 << 1 << 1.0f << QSizeF(200, 60)
                                                  << QSize(600, 10) << 1 << 3.0f << 0.5f << 1.0f;
        // Matrix symbols: the smaller ratio decides.
        QTest::newRow("QR in 300x200") << 58 << 1 << 1.0f << QSizeF(50, 50) << QSize(300, 200) << 1
                                       << 4.0f << 4.0f << -1.0f;
        QTest::newRow("QR in 40x40") << 58 << 1 << 1.0f << QSizeF(50, 50) << QSize(40, 40) << 1
                                     << 1.0f << 1.0f << -1.0f;
        // Without a vector output the record's scale is kept, within limits.
        QTest::newRow("fixed scale below 0.5") << 20 << 1 << 0.3f << QSizeF() << QSize(600, 150)
                                               << 1 << 1.0f << 0.5f << 130.0f;
        QTest::newRow("fixed scale 1.77") << 20 << 1 << 1.77f << QSizeF() << QSize(600, 150) << 0
                                          << 1.77f << 0.5f << 130.0f;
        QTest::newRow("fixed scale 1.77, half steps") << 20 << 1 << 1.77f << QSizeF()
                                                      << QSize(600, 150) << 1 << 1.5f << 0.5f
                                                      << 130.0f;
        QTest::newRow("fixed scale on QR") << 58 << 1 << 2.0f << QSizeF() << QSize(10, 10) << 1
                                           << 2.0f << 2.0f << -1.0f;
    }

    void fitToSize()
    {
        QFETCH(int, symbology);
        QFETCH(int, showText);
        QFETCH(float, scale);
        QFETCH(QSizeF, vector);
        QFETCH(QSize, target);
        QFETCH(int, halfSteps);
        QFETCH(float, expectedScale);
        QFETCH(float, expectedVertical);
        QFETCH(float, expectedHeight);

        BarcodeSymbol symbol;
        symbol.zint = ZBarcode_Create();
        symbol.zint->symbology = symbology;
        symbol.zint->show_hrt = showText;
        symbol.zint->scale = scale;
        symbol.fontSize = 20;
        if (!vector.isEmpty()) {
            symbol.hasVector = true;
            symbol.vector.width = float(vector.width());
            symbol.vector.height = float(vector.height());
        }
        const bool changed = fit_symbol_to_size(&symbol, unsigned(target.width()),
                                                unsigned(target.height()), halfSteps, 1);
        QCOMPARE(symbol.zint->scale, expectedScale);
        QCOMPARE(symbol.verticalScale, expectedVertical);
        if (expectedHeight >= 0)
            QCOMPARE(symbol.height, expectedHeight);
        QCOMPARE(changed, expectedScale != scale || expectedHeight >= 0);

        // The same fit again on a vector made at the new scale changes nothing.
        symbol.hasVector = false;
        QCOMPARE(fit_symbol_to_size(&symbol, unsigned(target.width()), unsigned(target.height()),
                                    halfSteps, 0),
                 0);
    }

    // A linear symbol fills the height of its rectangle, bars above the text
    // band, is centred horizontally on whole pixels, and every bar is a whole
    // number of modules.
    void linearLayout()
    {
        for (int dpi : {300, 600}) {
            BarcodeRenderer renderer;
            renderer.setBarcodeText(QStringLiteral("ABC123"));
            const QSize size(mmToPixels(50, dpi), mmToPixels(12, dpi));
            const QImage image = renderImage(renderer, size, dpi);
            QVERIFY2(renderer.lastError().isEmpty(), qPrintable(renderer.lastError()));

            const int module = int(2 * renderer.symbolScale(true));
            QCOMPARE(renderer.symbolScale(false), 0.5f);
            const int vw = int(renderer.vectorWidth());
            QCOMPARE(int(renderer.vectorHeight()), size.height());
            // No wider module would fit (2 pixels more per module).
            QVERIFY(vw / module * (module + 2) > size.width());

            const int symbolLeft = kMargin + (size.width() - vw) / 2;
            const RowScan row = scanRow(image, kMargin + 5);
            QCOMPARE(row.first, symbolLeft); // Code 128 starts with a bar
            QCOMPARE(row.last, symbolLeft + vw - 1);
            for (int run : row.runs)
                QCOMPARE(run % module, 0);
            QCOMPARE(*std::min_element(row.runs.begin(), row.runs.end()), module);

            // The first bar runs from the top of the rectangle down to the text band.
            const auto column = scanColumn(image, row.first);
            QCOMPARE(column.first, kMargin);
            QCOMPARE(column.second, kMargin + size.height() - renderer.fontSize() - 1);
            // The text is in the band below.
            bool textFound = false;
            for (int y = kMargin + size.height() - renderer.fontSize(); y < kMargin + size.height();
                 ++y)
                textFound = textFound || scanRow(image, y).first >= 0;
            QVERIFY(textFound);
        }
    }

    // A module width given by the item: modules of 2 x scale pixels; half
    // steps fit a scale to whole pixels.
    void fixedModuleWidth_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("halfSteps");
        QTest::addColumn<int>("module");
        QTest::newRow("scale 2") << 2.0f << 1 << 4;
        QTest::newRow("scale 1.77 in half steps") << 1.77f << 1 << 3;
        QTest::newRow("scale 0.3 raised to 1") << 0.3f << 1 << 2;
    }

    void fixedModuleWidth()
    {
        QFETCH(float, scale);
        QFETCH(int, halfSteps);
        QFETCH(int, module);

        BarcodeRenderer renderer;
        renderer.setBarcodeText(QStringLiteral("ABC123"));
        renderer.setScale(scale);
        renderer.setHalfSteps(halfSteps);
        renderer.setShowText(0);
        const QImage image = renderImage(renderer, QSize(800, 120), 300);
        const RowScan row = scanRow(image, kMargin + 60);
        QCOMPARE(*std::min_element(row.runs.begin(), row.runs.end()), module);
        QCOMPARE(row.last - row.first + 1, 101 * module); // 101 modules of "ABC123"
        QCOMPARE(int(renderer.vectorHeight()), 120);
        QCOMPARE(Decoders::zbar(image).value(0).second, QStringLiteral("ABC123"));
    }

    // Quiet zones: the renderer's white space lies on both sides of the bars
    // and counts in the fit; zint's own quiet zones and borders are taken over.
    void quietZones()
    {
        BarcodeRenderer renderer;
        renderer.setBarcodeText(QStringLiteral("ABC123"));
        renderer.setScale(1);
        renderer.setWhitespace(10);
        QImage image = renderImage(renderer, QSize(600, 150), 300);
        QCOMPARE(int(renderer.vectorWidth()), (101 + 20) * 2);
        int symbolLeft = kMargin + (600 - int(renderer.vectorWidth())) / 2;
        QCOMPARE(scanRow(image, kMargin + 5).first, symbolLeft + 20);
        QCOMPARE(renderer.whitespace(), 10);

        // Fitted: the white space shrinks the modules.
        renderer.setScale(0);
        image = renderImage(renderer, QSize(600, 150), 300);
        QCOMPARE(renderer.symbolScale(true), 2.0f); // 600 / 242 = 2.48
        symbolLeft = kMargin + (600 - int(renderer.vectorWidth())) / 2;
        QCOMPARE(scanRow(image, kMargin + 5).first, symbolLeft + 40);

        // ITF-14: zint adds its box and quiet zones; the box stays inside the
        // rectangle and the renderer keeps zint's values.
        BarcodeRenderer itf;
        itf.setSymbology(BARCODE_ITF14);
        itf.setBarcodeText(QStringLiteral("1234567890123"));
        image = renderImage(itf, QSize(700, 180), 300);
        QVERIFY2(itf.lastError().isEmpty(), qPrintable(itf.lastError()));
        QCOMPARE(itf.borderType(), int(BARCODE_BOX));
        QCOMPARE(itf.borderWidth(), 5);
        QCOMPARE(int(itf.vectorHeight()), 180);
        const int module = int(2 * itf.symbolScale(true));
        const int left = kMargin + (700 - int(itf.vectorWidth())) / 2;
        // The box's top edge is 5 modules thick and starts at the top.
        const auto column = scanColumn(image, left + int(itf.vectorWidth()) / 2);
        QCOMPARE(column.first, kMargin);
        for (int y = kMargin; y < kMargin + 5 * module; ++y)
            QVERIFY(isDark(image, left + int(itf.vectorWidth()) / 2, y));
        QCOMPARE(Decoders::zbar(image).value(0).second, QStringLiteral("12345678901231"));
    }

    // What does not fit, or cannot be encoded, shows a centred text instead.
    void errorTexts_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("option2");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("minCode");

        const QString boundary = QStringLiteral("Barcode out of boundary");
        QTest::newRow("QR in 40x40") << 58 << "ABC" << 0 << 0.0f << QSize(40, 40) << boundary << 0;
        QTest::newRow("module too wide") << 20 << "ABC123" << 0 << 5.0f << QSize(300, 100)
                                         << boundary << 0;
        QTest::newRow("no room for the text") << 20 << "ABC123" << 0 << 0.0f << QSize(600, 10)
                                              << boundary << 0;
        QTest::newRow("letters in EAN") << 13 << "12AB" << 7 << 0.0f << QSize(600, 150)
                                        << zintError(13, "12AB", 7) << 5;
        QTest::newRow("EAN too long") << 13 << "12345678901234567" << 7 << 0.0f << QSize(600, 150)
                                      << zintError(13, "12345678901234567", 7) << 5;
        QTest::newRow("no data") << 20 << "" << 0 << 0.0f << QSize(600, 150) << zintError(20, "")
                                 << 5;
        QTest::newRow("invalid Aztec size") << 92 << "ABC" << 99 << 0.0f << QSize(300, 300)
                                            << zintError(92, "ABC", 99) << 5;
    }

    void errorTexts()
    {
        QFETCH(int, symbology);
        QFETCH(QString, data);
        QFETCH(int, option2);
        QFETCH(float, scale);
        QFETCH(QSize, size);
        QFETCH(QString, expected);
        QFETCH(int, minCode);

        QVERIFY(!expected.isEmpty());
        BarcodeRenderer renderer;
        renderer.setSymbology(symbology);
        renderer.setOption2(option2);
        renderer.setBarcodeText(data);
        renderer.setScale(scale);
        const QImage image = renderImage(renderer, size, 300, 6);
        QCOMPARE(renderer.lastError(), expected);
        QVERIFY(renderer.errorCode() >= minCode);
        QVERIFY(Decoders::zbar(image).isEmpty());

        // The text, drawn with the painter's font and pen, centred in the rectangle.
        QImage reference(image.size(), QImage::Format_RGB32);
        reference.setDotsPerMeterX(image.dotsPerMeterX());
        reference.setDotsPerMeterY(image.dotsPerMeterY());
        reference.fill(Qt::white);
        QPainter painter(&reference);
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(6);
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.setClipRect(QRect(QPoint(kMargin, kMargin), size));
        painter.drawText(QRectF(kMargin, kMargin, size.width(), size.height()), Qt::AlignCenter,
                         expected);
        painter.end();
        QCOMPARE(image, reference);
    }

    // Warnings are drawn over: the symbol is painted and zint's text kept.
    void warningStillPaints()
    {
        BarcodeRenderer renderer;
        renderer.setSymbology(BARCODE_PDF417);
        renderer.setOption1(9); // no such security level
        renderer.setBarcodeText(QStringLiteral("TOMBRA"));
        const QImage image = renderImage(renderer, QSize(600, 150), 300);
        QVERIFY(renderer.errorCode() > 0 && renderer.errorCode() <= 4);
        QVERIFY2(renderer.lastError().startsWith(QLatin1String("Warning")),
                 qPrintable(renderer.lastError()));
        // Bars from the top to the bottom of the rectangle (no text for PDF417).
        const RowScan row = scanRow(image, kMargin + 2);
        QVERIFY(row.runs.size() > 20);
        const auto column = scanColumn(image, row.first);
        QCOMPARE(column.first, kMargin);
        QCOMPARE(column.second, kMargin + 149);
    }

    // Each symbology the items offer encodes and fits into a generous rectangle.
    void everySymbologyRenders_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("data");
        const QPair<int, const char *> cases[] = {
            {68, "12345678"}, {66, "12345678"}, {67, "12345678"}, {63, "12345678"},
            {18, "A123456B"}, {1, "12345"}, {20, "ABC123"}, {60, "ABC123"}, {6, "12345"},
            {4, "12345"}, {7, "12345"}, {3, "123456"}, {2, "12345"}, {129, "12345678"},
            {8, "ABC123"}, {9, "abc123"}, {25, "ABC123"}, {93, "DAFTFDATFDATFDAT"},
            {22, "12345678901"}, {21, "1234567890123"}, {96, "%000393206219912345678101040"},
            {90, "1231FZ13XHS"}, {72, "1234567890123"}, {13, "123456789012"}, {28, "12345"},
            {16, "[01]12345678901231"}, {29, "1234567890123"}, {31, "[01]12345678901231"},
            {30, "1234567890123"}, {98, "A123BJC5D6E71"}, {99, "A123BJC5D6E71"},
            {69, "9780306406157"}, {89, "1234567890123"}, {76, "15400233-16-4-205"},
            {77, "123456"}, {50, "ABC123"}, {47, "123456"}, {75, "1234567890123456"},
            {51, "123456"}, {53, "123456"}, {52, "123456"}, {70, "W1J0TR0"},
            {121, "1100000000000XY11"}, {32, "ABC123"}, {87, "123456"}, {86, "123456"},
            {34, "12345678901"}, {37, "1234565"}, {49, "A"}, {85, "01234567094987654321"},
            {82, "12345678901"}, {40, "12345"},
            // Two-dimensional symbologies and their variants.
            {92, "ABC123"}, {128, "123"}, {74, "ABC123"}, {23, "ABC123"}, {24, "ABC123"},
            {71, "ABC123"}, {79, "1234567890123"}, {80, "1234567890123"}, {57, "ABC123"},
            {84, "ABC123"}, {97, "12345"}, {55, "ABC123"}, {58, "ABC123"}, {56, "ABC123"},
            {102, "A123BJC5D6E71"}, {104, "A123BJC5D6E71"}, {106, "A123BJC5D6E71"},
            {108, "A123BJC5D6E71"}, {110, "A123BJC5D6E71"}, {112, "A123BJC5D6E71"},
        };
        for (const auto &c : cases)
            QTest::addRow("%d", c.first) << c.first << QString::fromLatin1(c.second);
    }

    void everySymbologyRenders()
    {
        QFETCH(int, symbology);
        QFETCH(QString, data);
        BarcodeRenderer renderer;
        renderer.setSymbology(symbology);
        renderer.setBarcodeText(data);
        const QImage image = renderImage(renderer, QSize(1400, 700), 300);
        QVERIFY2(renderer.errorCode() <= 4 && renderer.lastError().isEmpty(),
                 qPrintable(renderer.lastError()));
        QVERIFY(renderer.vectorWidth() > 0 && renderer.vectorHeight() > 0);
        QVERIFY(hasDarkPixel(image));
    }

    // MaxiCode: hexagons and a bull's eye of three dark rings round a light centre.
    void maxiCodeBullsEye()
    {
        BarcodeRenderer renderer;
        renderer.setSymbology(BARCODE_MAXICODE);
        renderer.setOption1(4);
        renderer.setBarcodeText(QStringLiteral("TOMBRA"));
        const QImage image = renderImage(renderer, QSize(400, 400), 300);
        QVERIFY2(renderer.lastError().isEmpty(), qPrintable(renderer.lastError()));
        QVERIFY(!renderer.symbol()->vector.hexagons.isEmpty());

        const BarcodeVector::Circle &outer = renderer.symbol()->vector.circles.first();
        const int left = kMargin + int(std::floor((400 - int(renderer.vectorWidth())) * 0.5));
        const int top = kMargin + int(std::floor((400 - int(renderer.vectorHeight())) * 0.5));
        const int cx = left + int(outer.x);
        const int cy = top + int(outer.y);
        int changes = 0;
        bool dark = isDark(image, cx, cy);
        QVERIFY(!dark);
        for (int x = cx; x <= cx + int(outer.diameter / 2) + 1; ++x) {
            if (isDark(image, x, cy) != dark) {
                dark = !dark;
                ++changes;
            }
        }
        QCOMPARE(changes, 6); // light, dark, light, dark, light, dark, light
    }

    // Colours reach zint as hex digits (alpha appended when not opaque), the
    // primary message at most 127 bytes; bars and background paint in them.
    void colourAndPrimary()
    {
        BarcodeRenderer renderer;
        renderer.setFgColor(QColor(0, 0, 0, 128));
        renderer.setBgColor(QColor(0x12, 0xab, 0xef));
        renderer.setPrimaryMessage(QString(200, QLatin1Char('x')));
        renderer.encode();
        QCOMPARE(QByteArray(renderer.symbol()->zint->fgcolour), QByteArray("00000080"));
        QCOMPARE(QByteArray(renderer.symbol()->zint->bgcolour), QByteArray("12abef"));
        QCOMPARE(std::strlen(renderer.symbol()->zint->primary), size_t(127));

        renderer.setFgColor(QColor(200, 0, 0));
        renderer.setBarcodeText(QStringLiteral("ABC"));
        renderer.setScale(2);
        const QImage image = renderImage(renderer, QSize(400, 100), 300);
        const RowScan row = scanRow(image, kMargin + 5);
        QCOMPARE(image.pixel(row.first, kMargin + 5), QColor(200, 0, 0).rgb());
        QCOMPARE(image.pixel(kMargin + 1, kMargin + 1), QColor(0x12, 0xab, 0xef).rgb());
        QCOMPARE(image.pixel(kMargin - 1, kMargin - 1), QColor(Qt::white).rgb());
    }

    void settings()
    {
        BarcodeRenderer renderer;
        QCOMPARE(renderer.symbology(), 20);
        QCOMPARE(renderer.option1(), -1);
        QCOMPARE(renderer.fontSize(), 12);
        QCOMPARE(renderer.bgColor(), QColor(Qt::white));
        QCOMPARE(renderer.vectorWidth(), 0.0f);
        renderer.setBorderWidth(40);
        QCOMPARE(renderer.borderWidth(), 16);
        renderer.setBorderWidth(-2);
        QCOMPARE(renderer.borderWidth(), 0);
        renderer.setScale(20);
        QCOMPARE(renderer.scale(), 16.0f);
        renderer.setScale(-1);
        QCOMPARE(renderer.scale(), 0.0f);

        // A copy takes the settings but never shares the encoded symbol.
        renderer.setSymbology(BARCODE_QRCODE);
        renderer.setBarcodeText(QStringLiteral("copy"));
        renderer.encodeToSize(200, 200);
        BarcodeRenderer copy(renderer);
        QCOMPARE(copy.symbology(), int(BARCODE_QRCODE));
        QCOMPARE(copy.barcodeText(), QStringLiteral("copy"));
        QVERIFY(!copy.symbol());
        copy = renderer;
        copy.encodeToSize(100, 100);
        QVERIFY(copy.symbol() != renderer.symbol());
    }

    void saveToFile()
    {
        const QString folder = TestHarness::makeFolder(QStringLiteral("out"));
        BarcodeRenderer renderer;
        renderer.setBarcodeText(QStringLiteral("ABC123"));
        const QString svg = folder + QStringLiteral("/code.svg");
        QVERIFY2(renderer.saveToFile(svg), qPrintable(renderer.lastError()));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("<svg"));

        renderer.setSymbology(BARCODE_EANX);
        renderer.setBarcodeText(QStringLiteral("12AB"));
        QVERIFY(!renderer.saveToFile(folder + QStringLiteral("/bad.svg")));
        QCOMPARE(renderer.lastError(), zintError(BARCODE_EANX, "12AB"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/bad.svg")));

        // A name too long for zint is refused rather than shortened.
        renderer.setBarcodeText(QStringLiteral("123456789012"));
        const QString longName = folder + QLatin1Char('/') + QString(300, QLatin1Char('a'))
                               + QStringLiteral(".svg");
        QVERIFY(!renderer.saveToFile(longName));
        QVERIFY(renderer.errorCode() >= 5);
    }
};

TOMBRA_TEST_MAIN(TestBarcodeRenderer)
#include "tst_barcoderenderer.moc"
