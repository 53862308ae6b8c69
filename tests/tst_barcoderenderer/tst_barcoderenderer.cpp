#include "../support/TestHarness.h"

#include "../support/Decoders.h"
#include "items/BarcodeRenderer.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>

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

    // Generated check: a text goes into the symbol whole, so that an
    // independent reader gives back exactly that text, or the renderer
    // refuses it with its reason; nothing is dropped or changed on the way
    // (a leading byte-order mark, letters of the wrong case, controls,
    // characters beyond the symbology's set). TOMBRA_BARCODE_TEXT_ROUNDS
    // draws more texts, TOMBRA_BARCODE_TEXT_SEED others.
    void textsAreCarriedWholeOrRefused_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("reader");
        QTest::newRow("Code 128") << 20 << "CODE-128";
        QTest::newRow("Code 39") << 8 << "CODE-39";
        QTest::newRow("Code 93") << 25 << "CODE-93";
        QTest::newRow("QR Code") << 58 << "zxing QRCode";
        QTest::newRow("Data Matrix") << 71 << "zxing DataMatrix";
        QTest::newRow("Aztec") << 92 << "zxing Aztec";
        QTest::newRow("PDF417") << 55 << "zxing PDF417";
    }
    void textsAreCarriedWholeOrRefused()
    {
        QFETCH(int, symbology);
        QFETCH(QString, reader);
        const int rounds = TestHarness::envNumber("TOMBRA_BARCODE_TEXT_ROUNDS", 40);
        QRandomGenerator random(quint32(TestHarness::envNumber("TOMBRA_BARCODE_TEXT_SEED", 29)));
        // (Not the euro sign: zint writes it by ISO 8859-7, whose euro sign
        // the reader lacks.)
        static const QStringList pieces{"A", "Z", "q", "0", "7", " ", "-", ".", "$", "/", "+", "%", "*", ":",
                                        "\uFEFF", "\u00E9", "\u6771", "\U0001F600", "\r", "\n", "\t",
                                        QString(QChar(0x7f)), QString(QChar(0x1b)), "\u200B", "\u00A0", "\uFFFE"};
        int refused = 0;
        for (int round = 0; round < rounds; ++round) {
            QString text;
            if (random.bounded(3) == 0)
                text += QChar(0xFEFF);
            const int length = 1 + int(random.bounded(8));
            for (int i = 0; i < length; ++i)
                text += random.bounded(2) ? pieces.at(int(random.bounded(4)))
                                          : pieces.at(int(random.bounded(pieces.size())));
            const QString context = QStringLiteral("round %1: %2").arg(round).arg(visible(text));
            BarcodeRenderer renderer;
            renderer.setSymbology(symbology);
            renderer.setBarcodeText(text);
            if (symbology == BARCODE_DATAMATRIX)
                renderer.setOption1(1);
            else if (symbology == BARCODE_QRCODE)
                renderer.setOption1(0);
            const bool is2D = reader.startsWith(QLatin1String("zxing"));
            const QSize size = is2D ? QSize(mmToPixels(30, 300), mmToPixels(30, 300))
                                    : QSize(mmToPixels(80, 300), mmToPixels(15, 300));
            bool painted = false;
            const QImage image = renderImage(renderer, size, 300, 8, &painted);
            if (!painted) {
                QVERIFY2(!renderer.lastError().isEmpty(), qPrintable(context));
                ++refused;
                continue;
            }
            // zbar reads the characters Code 128 shifts past ASCII without
            // their shift: such a symbol is only checked to be made.
            if (symbology == BARCODE_CODE128
                && std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x7f; }))
                continue;
            const auto found = is2D ? Decoders::zxing(image) : Decoders::zbar(image);
            QVERIFY2(found.size() == 1, qPrintable(context + QStringLiteral(": %1 read").arg(found.size())));
            QVERIFY2(found.first().second == text,
                     qPrintable(context + QStringLiteral(" reads ") + visible(found.first().second)));
        }
        qDebug("%d texts, %d refused", rounds, refused);
    }

    // No symbology takes a text that its encoder would make into another
    // one: where zint writes a text exactly as it writes the text changed
    // (letters in capitals, a leading U+FEFF dropped), the renderer
    // refuses it with its reason. zint's own symbols are the oracle, for
    // every symbology it has.
    void noTextIsChangedSilently()
    {
        const QVector<QPair<QString, QString>> changes{
            {QStringLiteral("a12b"), QStringLiteral("A12B")}, {QStringLiteral("ab12"), QStringLiteral("AB12")},
            {QStringLiteral("12ab"), QStringLiteral("12AB")}, {QStringLiteral("x1y2"), QStringLiteral("X1Y2")},
            {QStringLiteral("\uFEFFA12B"), QStringLiteral("A12B")},
            {QStringLiteral("\uFEFF1234"), QStringLiteral("1234")}};
        const auto encoded = [](int symbology, const QString &text) {
            QVector<QByteArray> rows;
            zint_symbol *symbol = ZBarcode_Create();
            symbol->symbology = symbology;
            symbol->input_mode = UNICODE_MODE;
            const QByteArray data = text.toUtf8();
            if (ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.constData()), data.size()) < 5) {
                rows << QByteArray::number(symbol->width);
                for (int r = 0; r < symbol->rows; ++r)
                    rows << QByteArray(reinterpret_cast<const char *>(symbol->encoded_data[r]),
                                       int(sizeof symbol->encoded_data[r]));
            }
            ZBarcode_Delete(symbol);
            return rows;
        };
        int checked = 0;
        for (int symbology = 1; symbology < 160; ++symbology) {
            if (!ZBarcode_ValidID(symbology))
                continue;
            for (const auto &change : changes) {
                const QVector<QByteArray> changed = encoded(symbology, change.second);
                if (changed.isEmpty() || encoded(symbology, change.first) != changed)
                    continue;
                ++checked;
                BarcodeRenderer renderer;
                renderer.setSymbology(symbology);
                renderer.setBarcodeText(change.first);
                renderer.encodeToSize(2000, 2000);
                QVERIFY2(renderer.errorCode() > 4 && !renderer.lastError().isEmpty(),
                         qPrintable(QStringLiteral("symbology %1 takes %2 for %3")
                                        .arg(symbology)
                                        .arg(visible(change.first), change.second)));
            }
        }
        QVERIFY(checked > 0);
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
