/*
 * Tests the barcode item from end to end. Most cases build a GraphicsBarCodeItem inside a
 * BarcodeCard scene, set its Qt properties, render one print pass at a chosen dpi, and check the
 * image with independent decoders or against zint's own error text. Other cases check how
 * properties map to zint's symbology and three options. They also check which values the item
 * remembers in AppSettings as defaults for the next item of its kind, and that XML writing,
 * reading and cloning give back the same element. AppSettings is shared state: init clears the
 * Item group and sets the document dpi before every test function.
 */
#include "support/TestHarness.h"
#include "support/ItemXml.h"

#include "support/Decoders.h"
#include "tst_itemfixture.h"

#include "core/AppSettings.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/PrintRenderCache.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zint.h>

namespace {

// Blank space in pixels on every side of the item in a BarcodeCard scene; position checks add it
// to item coordinates, as the logo test does with kMargin + 200 for the centre of a 400 px item.
constexpr int kMargin = 20;

int mmToPixels(double mm, int dpi)
{
    // Millimetres times 10 gives tenths, and 0.003937 inch per tenth turns that into inches, times
    // dpi for pixels. The int cast truncates, so 20 mm at 300 dpi is 236.22 and becomes 236, 60 mm
    // gives 708 and 15 mm gives 177.
    return int(dpi * mm * 10 * 0.003937);
}

// A card side holding one barcode item of the given pixel size, kMargin from
// the corner; the scene owns the item.
struct BarcodeCard
{
    // Once addItem runs, the scene owns the item and deletes it with itself; the item pointer
    // below does not own it.
    QGraphicsScene scene;
    GraphicsBarCodeItem *item = nullptr;

    BarcodeCard(bool is2D, const QString &data, const QSize &size)
    {
        item = new GraphicsBarCodeItem(QRect(QPoint(kMargin, kMargin), size), is2D, data);
        item->normalizeGeometry();
        // Clearing the pen keeps any pen stroke out of the images that the dark-pixel checks and
        // decoders examine.
        item->m_pen = QPen(Qt::NoPen);
        // The scene rect is the item plus kMargin on each side, so a 708 x 177 item gives a 748 x
        // 217 scene, leaving room round the symbol.
        scene.setSceneRect(0, 0, size.width() + 2 * kMargin, size.height() + 2 * kMargin);
        scene.addItem(item);
    }

    QImage render(GraphicsItem::RendeRibbon pass, int dpi)
    {
        // The pass stays set on the item after this call, so renderer() read afterwards reflects
        // the render just made.
        item->m_renderRibbon = pass;
        return renderScene(scene, scene.sceneRect(), dpi);
    }
};

bool hasPixel(const QImage &image, const std::function<bool(QRgb)> &test)
{
    // Scans row by row and stops at the first pixel the predicate accepts; an empty image gives
    // false.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y)))
                return true;
    return false;
}

bool isDark(QRgb p)
{
    // qGray weighs red, green and blue as 11:16:5 over 32, so pure red (255,0,0) gives 87 and
    // counts as dark here.
    return qGray(p) < 128;
}

QString zintError(int symbology, const QByteArray &data, int option2)
{
    // Asks zint directly what it says about the data for a symbology and option_2, so a test can
    // compare the item's error text with zint's own; the result of the encode call is not checked,
    // only errtxt is read.
    zint_symbol *symbol = ZBarcode_Create();
    symbol->symbology = symbology;
    symbol->option_2 = option2;
    // UNICODE_MODE makes zint take the bytes as UTF-8.
    symbol->input_mode = UNICODE_MODE;
    ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    // errtxt lives inside the symbol, so it is copied into a QString before the symbol is deleted.
    const QString text = QString::fromUtf8(symbol->errtxt);
    ZBarcode_Delete(symbol);
    return text;
}



// The two texts around their first difference, for failure messages.
QByteArray difference(const QString &a, const QString &b)
{
    // i stops at the first index where the texts differ, or at the end of the shorter text.
    int i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    // The window starts up to 40 characters before the difference and shows 80 of each text, so a
    // difference at index 100 shows characters 60 to 139 of both.
    const int from = qMax(0, i - 40);
    return (a.mid(from, 80) + QStringLiteral("\n   vs   ") + b.mid(from, 80)).toUtf8();
}

// On failure the message is the difference window. Each argument is evaluated twice, once for the
// comparison and once for the message.
#define COMPARE_XML(actual, expected) \
    QVERIFY2((actual) == (expected), difference((actual), (expected)).constData())

QString optionSetting(const QString &typeName, const QString &key)
{
    // Reads key from the AppSettings group Item/Default/<typeName>/Option, where items store the
    // defaults that the next item of their kind starts from; writersAndSettings expects an empty
    // string once a key is removed.
    return AppSettings::value(QStringLiteral("Item/Default/") + typeName + QStringLiteral("/Option"), key)
        .toString();
}

} // namespace

// Qt Test runs each private slot as a test function, one run per row of the slot of the same name
// with _data appended, and calls init before each run.
class TestBarcodeItem : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Removing the whole Item group wipes remembered defaults, so a barcode type, colour or
        // quiet zone set by one test does not become the next item's starting value.
        AppSettings::settings()->remove(QStringLiteral("Item"));
        // 300 dpi is the resolution every test assumes unless a row sets its own; the scale values
        // expected in writersAndSettings depend on it.
        AppSettings::setValue("Application", "DocDpiX", 300.0);
    }

    void decodesThroughTheItem_data()
    {
        QTest::addColumn<bool>("is2D");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("expected");

        // One symbol per row. properties are Qt property names and values set on the item, reader
        // picks the decoder and the type name it must report, and expected is what it must read
        // back, which may differ from data.
        struct SymbolCase
        {
            const char *name;
            bool is2D;
            QVariantMap properties;
            const char *data;
            const char *reader;
            const char *expected;
        };
        // Where expected differs from data, the item adds to it. EAN-13 and UPC-A gain a check
        // digit (12 digits read as 13, 11 as 12), prefix and suffix wrap the text, and the counter
        // replaces the data as five digits (42 reads 00042). HIBC adds a leading + and a trailing
        // check character.
        const SymbolCase rows[] = {
            {"Code 128 (default)", false, {}, "CARD-0042", "CODE-128", "CARD-0042"},
            {"Code 128 with prefix and suffix", false,
             {{"textPrefix", "ID "}, {"textSuffix", "/A"}}, "77", "CODE-128", "ID 77/A"},
            {"Code 128 from the counter", false,
             {{"textSource", 2}, {"counterCurrent", 42}, {"counterDigits", 5}}, "x", "CODE-128", "00042"},
            {"Code 128, fixed 0.3 mm module", false, {{"xScale", 0.3}}, "FIXED", "CODE-128", "FIXED"},
            {"EAN-13 gets its add-on gap", false, {{"barcodeType", 13}}, "400638133393", "EAN-13",
             "4006381333931"},
            {"UPC-A", false, {{"barcodeType", 34}}, "12345678901", "UPC-A", "123456789012"},
            {"Code 39", false, {{"barcodeType", 8}}, "CARD 123", "CODE-39", "CARD 123"},
            {"Interleaved 2 of 5", false, {{"barcodeType", 3}}, "12345678", "I2/5", "12345678"},
            {"Codabar", false, {{"barcodeType", 18}}, "A40156B", "Codabar", "A40156B"},
            {"Code 128 with quiet zones", false, {{"whiteSpaceWidth", 10}}, "QUIET", "CODE-128", "QUIET"},
            {"DataBar", false, {{"barcodeType", 29}}, "0950110153001", "DataBar", "0109501101530010"},
            {"DataBar Expanded", false, {{"barcodeType", 31}}, "[01]98898765432106[3202]012345",
             "DataBar-Exp", "01988987654321063202012345"},
            {"QR Code (default)", true, {}, "https://example.org/c?id=7", "QR-Code",
             "https://example.org/c?id=7"},
            {"QR Code, high correction, version 4", true, {{"qrcodeECL", 4}, {"qrcodesize", 4}}, "TOMBRA",
             "QR-Code", "TOMBRA"},
            {"HIBC QR Code", true, {{"HIBCmode", 1}}, "A123BJC5D6E71", "QR-Code", "+A123BJC5D6E71G"},
            {"Data Matrix", true, {{"barcodeType2D", 71}}, "TOMBRA 2D", "dmtx", "TOMBRA 2D"},
            {"Data Matrix 16x48", true, {{"barcodeType2D", 71}, {"datamatrixSize", 30}}, "DM 30",
             "dmtx", "DM 30"},
            {"PDF417", true, {{"barcodeType2D", 55}, {"_width", 60}}, "Card 4217, Halvex", "zxing PDF417",
             "Card 4217, Halvex"},
            {"Aztec", true, {{"barcodeType2D", 92}}, "TOMBRA-AZTEC-0042", "zxing Aztec", "TOMBRA-AZTEC-0042"},
            {"MaxiCode", true, {{"barcodeType2D", 57}}, "MAXICODE CARD 42", "zxing MaxiCode", "MAXICODE CARD 42"},
            // Data beyond ASCII is encoded as UTF-8 and reads back as it was.
            {"QR Code, UTF-8", true, {}, "Grüße, Zoë · カード", "zxing QRCode", "Grüße, Zoë · カード"},
            {"Aztec, UTF-8", true, {{"barcodeType2D", 92}}, "Ångström № 7", "zxing Aztec", "Ångström № 7"},
            {"PDF417, UTF-8", true, {{"barcodeType2D", 55}, {"_width", 60}}, "Straße 12, Zürich",
             "zxing PDF417", "Straße 12, Zürich"},
            // Latin-1 that readers would take for half-width katakana unmarked.
            {"QR Code, Latin-1, zbar", true, {}, "£100 ¥100 ½ µ ©®° ÀÉÎÕÜ", "QR-Code",
             "£100 ¥100 ½ µ ©®° ÀÉÎÕÜ"},
            {"QR Code, Latin-1, zxing", true, {}, "£100 ¥100 ½ µ ©®° ÀÉÎÕÜ", "zxing QRCode",
             "£100 ¥100 ½ µ ©®° ÀÉÎÕÜ"},
            {"Data Matrix, Latin-1", true, {{"barcodeType2D", 71}}, "£100 ½ µ ©®° ÀÉÎÕÜ",
             "zxing DataMatrix", "£100 ½ µ ©®° ÀÉÎÕÜ"},
        };
        // Every row runs at 300 and 600 dpi, so the 26 symbols give 52 test rows and module
        // rounding is exercised at two resolutions.
        for (int dpi : {300, 600})
            for (const SymbolCase &row : rows)
                QTest::addRow("%s at %d dpi", row.name, dpi)
                    << row.is2D << row.properties << QString::fromUtf8(row.data) << dpi
                    << QString::fromLatin1(row.reader) << QString::fromUtf8(row.expected);
    }

    // The item's properties, text source and resolution reach the symbol:
    // what the black panel prints reads back with an independent decoder.
    void decodesThroughTheItem()
    {
        QFETCH(bool, is2D);
        QFETCH(QVariantMap, properties);
        QFETCH(QString, data);
        QFETCH(int, dpi);
        QFETCH(QString, reader);
        QFETCH(QString, expected);

        // Set before the card is built and rendered, so the renderer works at the row's
        // resolution.
        AppSettings::setValue("Application", "DocDpiX", double(dpi));
        // "_width" widens the item (mm) for a symbol that is wide by nature.
        const double width = properties.value(QStringLiteral("_width"), is2D ? 20 : 60).toDouble();
        // _width is not an item property and must go before the loop below, where setProperty
        // would return false for it.
        properties.remove(QStringLiteral("_width"));
        // Default item sizes are 20 x 20 mm for 2D and 60 x 15 mm for 1D, which is 236 x 236 and
        // 708 x 177 px at 300 dpi.
        const QSize size = is2D ? QSize(mmToPixels(width, dpi), mmToPixels(20, dpi))
                                : QSize(mmToPixels(width, dpi), mmToPixels(15, dpi));
        BarcodeCard card(is2D, data, size);
        // QObject::setProperty returns true only for declared properties, so a misspelt key fails
        // with its own name as the message.
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            QVERIFY2(card.item->setProperty(it.key().toLatin1(), it.value()), qPrintable(it.key()));

        const QImage image = card.render(GraphicsItem::RbK, dpi);
        const BarcodeRenderer &renderer = card.item->renderer();
        // Codes up to 4 pass; a higher code fails with the renderer's own text as the message.
        QVERIFY2(renderer.errorCode() <= 4, qPrintable(renderer.lastError()));
        // Twice the symbol scale is the module width in pixels, and it must be whole so every bar
        // edge lies on a pixel boundary.
        const float module = 2 * renderer.symbolScale(true);
        QCOMPARE(module, std::round(module));
        if (properties.contains(QStringLiteral("xScale"))) {
            // 0.3 mm: 3.54 px at 300 dpi -> 4, 7.09 px at 600 dpi -> 7.
            QCOMPARE(module, dpi == 300 ? 4.0f : 7.0f);
        }
        if (properties.contains(QStringLiteral("whiteSpaceWidth"))) {
            // Ten modules of quiet zone on either side inside the fitted symbol.
            const int left = kMargin + (size.width() - int(renderer.vectorWidth())) / 2;
            // The first dark pixel is sought on a row a third of the way down the item, a row that
            // crosses the bars.
            int firstBar = -1;
            for (int x = 0; x < image.width() && firstBar < 0; ++x)
                if (isDark(image.pixel(x, kMargin + size.height() / 3)))
                    firstBar = x;
            // The first bar must lie at least ten modules in from the symbol's left edge; the
            // message gives both positions.
            QVERIFY2(firstBar - left >= 10 * module, qPrintable(QString("%1 %2").arg(firstBar).arg(left)));
            QCOMPARE(card.item->property("whiteSpaceWidth").toInt(), 10);
        }
        // reader selects the decoder. dmtx reads Data Matrix and returns only the text; "zxing X"
        // names the format after the six-character prefix; any other value is the symbol type name
        // zbar must report.
        if (reader == QLatin1String("dmtx")) {
            QCOMPARE(Decoders::dataMatrix(image), expected);
            return;
        }
        if (reader.startsWith(QLatin1String("zxing "))) {
            const auto found = Decoders::zxing(image);
            // Exactly one symbol must be found, of the named format, holding expected.
            QCOMPARE(found.size(), 1);
            QCOMPARE(found.first().first, reader.mid(6));
            QCOMPARE(found.first().second, expected);
            return;
        }
        const auto found = Decoders::zbar(image);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().first, reader);
        QCOMPARE(found.first().second, expected);
    }

    // Turned items print turned symbols that still read: bars stay whole
    // pixels along the turned axes, and 2D symbols read at any angle.
    void turnedItemsDecode_data()
    {
        // Every row encodes and expects the same text. type is the barcodeType or barcodeType2D
        // value, and reader has no zxing prefix because the test picks the decoder by is2D.
        QTest::addColumn<bool>("is2D");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("angle");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("expected");
        // 1D symbols are turned only by right angles, where bars can stay on whole pixels; QR Code
        // is also turned by angles that are not right angles.
        for (double angle : {90.0, 180.0, 270.0})
            QTest::addRow("Code 128 at %g", angle) << false << 20 << angle << "CODE-128" << "TURNED-42";
        for (double angle : {30.0, 90.0, 200.0})
            QTest::addRow("QR Code at %g", angle) << true << 58 << angle << "QRCode" << "TURNED-42";
        QTest::newRow("Data Matrix at 45") << true << 71 << 45.0 << "DataMatrix" << "TURNED-42";
        // zxing finds Aztec's bullseye turned by right angles only.
        QTest::newRow("Aztec at 90") << true << 92 << 90.0 << "Aztec" << "TURNED-42";
    }

    void turnedItemsDecode()
    {
        QFETCH(bool, is2D);
        QFETCH(int, type);
        QFETCH(double, angle);
        QFETCH(QString, reader);
        QFETCH(QString, expected);
        // Fixed at the 300 dpi that init also sets.
        const int dpi = 300;
        const QSize size = is2D ? QSize(mmToPixels(20, dpi), mmToPixels(20, dpi))
                                : QSize(mmToPixels(60, dpi), mmToPixels(15, dpi));
        BarcodeCard card(is2D, expected, size);
        QVERIFY(card.item->setProperty(is2D ? "barcodeType2D" : "barcodeType", type));
        card.item->setRotation(angle);
        // itemAngle must report the rotation just set, in degrees.
        QCOMPARE(card.item->itemAngle(), angle);
        // A rotated item can cover scene area outside its first rect, so the scene rect is moved
        // to the rotated bounding rect plus 40 px on each side before rendering.
        card.scene.setSceneRect(card.item->sceneBoundingRect().adjusted(-40, -40, 40, 40));
        const QImage image = card.render(GraphicsItem::RbK, dpi);
        // zbar reads the 1D rows and zxing reads the 2D ones.
        if (!is2D) {
            const auto found = Decoders::zbar(image);
            QCOMPARE(found.size(), 1);
            QCOMPARE(found.first().first, reader);
            QCOMPARE(found.first().second, expected);
            return;
        }
        const auto found = Decoders::zxing(image);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().first, reader);
        QCOMPARE(found.first().second, expected);
    }

    // Bars of the default black-resin barcode print in the black pass only;
    // a coloured barcode prints in the colour pass and stays white in black.
    void printPasses()
    {
        const QSize size(mmToPixels(60, 300), mmToPixels(15, 300));
        BarcodeCard card(false, QStringLiteral("PASS"), size);
        // The item's black setting defaults to K, the value under which the bars appear in the
        // black pass below.
        QCOMPARE(card.item->black, GraphicsItem::K);
        // Strongly red with little green or blue; isDark alone would also accept pure red, so it
        // cannot tell red bars from black ones.
        auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };

        // With default settings the colour pass and the O pass draw nothing dark, and the black
        // pass holds exactly one readable symbol.
        QVERIFY(!hasPixel(card.render(GraphicsItem::RbYMC, 300), isDark));
        QCOMPARE(Decoders::zbar(card.render(GraphicsItem::RbK, 300)).size(), 1);
        QVERIFY(!hasPixel(card.render(GraphicsItem::RbO, 300), isDark));

        // A bar colour moves the bars to the colour pass. Because isDark also counts red as dark,
        // the K check shows that no red bars remain in the black pass.
        card.item->setProperty("barcodecolor", QColor(Qt::red));
        QVERIFY(hasPixel(card.render(GraphicsItem::RbYMC, 300), red));
        QVERIFY(!hasPixel(card.render(GraphicsItem::RbK, 300), isDark));
        // The stored bar colour is not touched by the passes.
        QCOMPARE(card.item->property("barcodecolor").value<QColor>(), QColor(Qt::red));
    }

    // What zint refuses, and a symbol that does not fit, is shown as text.
    void errorTexts()
    {
        {
            // Letters are not EAN-13 data. 7 is the option_2 the item uses for barcodeType 13
            // according to zintOptions, so zint's text for the same input must equal the item's.
            BarcodeCard card(false, QStringLiteral("12AB"), QSize(600, 150));
            card.item->setProperty("barcodeType", 13);
            const QImage image = card.render(GraphicsItem::RbK, 300);
            QCOMPARE(card.item->renderer().lastError(), zintError(13, "12AB", 7));
            QVERIFY(!card.item->renderer().lastError().isEmpty());
            // The refusal is drawn as text, so there are dark pixels but nothing zbar can read.
            QVERIFY(hasPixel(image, isDark));
            QVERIFY(Decoders::zbar(image).isEmpty());
        }
        {
            // At 40 x 40 px the QR symbol for this text cannot be placed, and the item reports its
            // own out-of-boundary text in place of a zint message.
            BarcodeCard card(true, QStringLiteral("A QR symbol that cannot fit"), QSize(40, 40));
            card.render(GraphicsItem::RbK, 300);
            QCOMPARE(card.item->renderer().lastError(), QStringLiteral("Barcode out of boundary"));
        }
        {
            BarcodeCard card(false, QStringLiteral("WIDE"), QSize(300, 100));
            card.item->setProperty("barcodeType", 20);
            // 1.5 mm modules are about 18 px at 300 dpi, and even four characters of Code 128
            // (type 20, as in turnedItemsDecode) need dozens of modules, far beyond 300 px.
            card.item->setProperty("xScale", 1.5); // 1.5 mm modules
            card.render(GraphicsItem::RbK, 300);
            QCOMPARE(card.item->renderer().lastError(), QStringLiteral("Barcode out of boundary"));
        }
    }

    // A record the symbol would not carry as written is not drawn: the item
    // shows why and what to do instead, and a print run is told the same.
    // A record the symbol would not carry as written is not drawn: the item
    // shows why and what to do instead, and a print run is told the same.
    // Done as told, the item draws its symbol; back as it was, it refuses
    // again.
    void refusedDataSaysWhatToDo_data()
    {
        // expected is the part of the refusal text that the item must give. asTold is the property
        // change that text asks for, applied later to show the symbol is then drawn.
        QTest::addColumn<bool>("is2D");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QVariantMap>("asTold");

        // Shared parts of the refusal texts; the test only checks that the text contains them.
        const QString capitals = QStringLiteral("carries only as a capital: write the data in capitals");
        const QString unmarked = QStringLiteral("a character beyond ASCII, and this barcode cannot say which "
                                                "character set its data is in");
        // Builds an asTold map for rows where the change the text asks for is new data in
        // barcodedata.
        auto data = [](const char *text) { return QVariantMap{{"barcodedata", QString::fromUtf8(text)}}; };
        QTest::newRow("DPD") << false << QVariantMap{{"barcodeType", 96}}
                             << QStringLiteral("%0123abc1234ab12345678101276") << capitals
                             << data("%0123ABC1234AB12345678101276");
        // Here the text asks for another barcode type, so asTold changes barcodeType and leaves
        // the data as it was.
        QTest::newRow("Telepen Numeric") << false << QVariantMap{{"barcodeType", 87}} << QStringLiteral("1x")
                                         << QStringLiteral("or choose Telepen, which carries lower-case letters")
                                         << QVariantMap{{"barcodeType", 32}};
        QTest::newRow("FIM") << false << QVariantMap{{"barcodeType", 49}} << QStringLiteral("a") << capitals
                             << data("A");
        QTest::newRow("DAFT") << false << QVariantMap{{"barcodeType", 93}} << QStringLiteral("daft") << capitals
                              << data("DAFT");
        QTest::newRow("Mailmark") << false << QVariantMap{{"barcodeType", 121}}
                                  << QStringLiteral("11C1234567890zz999zz1a") << capitals
                                  << data("11C1234567890ZZ999ZZ1A");
        QTest::newRow("Code 39") << false << QVariantMap{{"barcodeType", 8}} << QStringLiteral("Card 1")
                                 << QStringLiteral("or choose Code 39 Extended, which carries lower-case letters")
                                 << QVariantMap{{"barcodeType", 9}};
        QTest::newRow("MaxiCode's primary message") << true
                                                    << QVariantMap{{"barcodeType2D", 57}, {"maxicodeMode", 3},
                                                                   {"maxicodePrimaryText", "ab12cd826001"}}
                                                    << QStringLiteral("CARD")
                                                    << QStringLiteral("The primary message holds the lower-case "
                                                                      "letter \"a\"")
                                                    << QVariantMap{{"maxicodePrimaryText", "AB12CD826001"}};
        // For the two Latin-1 rows, asTold either writes ASCII data or switches Micro QR Code to
        // QR Code (58) while keeping the data.
        QTest::newRow("Code 128 of Latin-1") << false << QVariantMap{} << QStringLiteral("M\u00FCller") << unmarked
                                             << data("Mueller");
        QTest::newRow("Micro QR Code of Latin-1") << true << QVariantMap{{"barcodeType2D", 97}}
                                                  << QStringLiteral("\u00A3100") << unmarked
                                                  << QVariantMap{{"barcodeType2D", 58}};
        QTest::newRow("Code 16K left incomplete") << true << QVariantMap{{"barcodeType2D", 23}}
                                                  << QStringLiteral("abcdefgh")
                                                  << QStringLiteral("leaves out the last row of this "
                                                                    "Code 16K symbol")
                                                  << data("abcdefg");
    }

    void refusedDataSaysWhatToDo()
    {
        QFETCH(bool, is2D);
        QFETCH(QVariantMap, properties);
        QFETCH(QString, data);
        QFETCH(QString, expected);
        QFETCH(QVariantMap, asTold);

        // Items large enough that the refusal cannot be a size error.
        const QSize size = is2D ? QSize(400, 400) : QSize(900, 200);
        BarcodeCard card(is2D, data, size);
        auto set = [&](const QVariantMap &values) {
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                QVERIFY2(card.item->setProperty(it.key().toLatin1(), it.value()), qPrintable(it.key()));
        };
        set(properties);
        // The name prefixes every problem the cache collects, as "Barcode1: " followed by the
        // reason.
        card.item->setObjectName(QStringLiteral("Barcode1"));
        // Reads the current values of exactly the keys asTold will change, before any change, so
        // they can be put back to show the refusal returns.
        QVariantMap asItWas;
        for (auto it = asTold.cbegin(); it != asTold.cend(); ++it)
            asItWas.insert(it.key(), card.item->property(it.key().toLatin1()));

        PrintRenderCache cache;
        // While scope lives, the render problems this test expects arrive in cache; it lasts to
        // the end of the function and so covers all three renders.
        const PrintRenderCache::Scope scope(&cache);
        const QImage image = card.render(GraphicsItem::RbK, 300);
        const QString why = card.item->renderer().lastError();
        // Only part of each text is fixed per row, so the check is for a substring.
        QVERIFY2(why.contains(expected), qPrintable(why));
        QVERIFY(hasPixel(image, isDark)); // the reason, drawn in the item
        // Neither decoder finds a symbol, so nothing readable was drawn.
        QVERIFY(Decoders::zbar(image).isEmpty());
        QVERIFY(Decoders::zxing(image).isEmpty());
        // The cache holds one problem: the item name, a colon and space, and the same text
        // lastError gives.
        QCOMPARE(cache.takeProblems(), QStringList{QStringLiteral("Barcode1: ") + why});

        set(asTold);
        // With asTold applied, the item renders without error and the cache gets no problem.
        const QImage told = card.render(GraphicsItem::RbK, 300);
        QVERIFY2(card.item->renderer().lastError().isEmpty(), qPrintable(card.item->renderer().lastError()));
        QVERIFY(cache.takeProblems().isEmpty());
        // Where asTold only switched the type, the data was kept, so the new symbol must read back
        // as the first text: linear zxing for type 9 and zxing for type 58.
        if (asTold.value(QStringLiteral("barcodeType")) == 9)
            QCOMPARE(Decoders::zxingLinear(told).value(0).second, data);
        if (asTold.value(QStringLiteral("barcodeType2D")) == 58)
            QCOMPARE(Decoders::zxing(told).value(0).second, data);

        set(asItWas);
        // Back as it was, the same text returns and the cache reports it once again.
        card.render(GraphicsItem::RbK, 300);
        QCOMPARE(card.item->renderer().lastError(), why);
        QCOMPARE(cache.takeProblems(), QStringList{QStringLiteral("Barcode1: ") + why});
    }

    void zintOptions_data()
    {
        QTest::addColumn<bool>("is2D");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<int>("symbology");
        // zint's option_1, option_2 and option_3 in that order, as zintOption1, zintOption2 and
        // zintOption3 give them.
        QTest::addColumn<QVector<int>>("options");

        QTest::newRow("EAN-13 add-on gap") << false << QVariantMap{{"barcodeType", 13}} << 13
                                           << QVector<int>{0, 7, 0};
        QTest::newRow("UPC-A add-on gap") << false << QVariantMap{{"barcodeType", 34}} << 34
                                          << QVector<int>{0, 9, 0};
        QTest::newRow("Code 11 one check digit")
            << false << QVariantMap{{"barcodeType", 1}, {"checkDigitMod11", 1}} << 1 << QVector<int>{0, 1, 0};
        QTest::newRow("MSI Plessey mod 11") << false
                                            << QVariantMap{{"barcodeType", 47}, {"MSIPlesseyCheckDigit", 3}}
                                            << 47 << QVector<int>{0, 3, 0};
        QTest::newRow("QR defaults") << true << QVariantMap{} << 58 << QVector<int>{0, 0, 0};
        QTest::newRow("PDF417 truncated")
            << true << QVariantMap{{"pdf417mode", 1}, {"pdf417ecl", 3}, {"pdf417col", 5}} << 56
            << QVector<int>{3, 5, 0};
        // The HIBC and PDF417 variants yield a symbology other than the barcodeType2D value:
        // pdf417mode 1 gives 56, PDF417 HIBC gives 106, and HIBC Data Matrix and Aztec give 102
        // and 112.
        QTest::newRow("PDF417 HIBC") << true << QVariantMap{{"pdf417mode", 2}} << 106 << QVector<int>{-1, 0, 0};
        QTest::newRow("HIBC Data Matrix, square")
            << true << QVariantMap{{"barcodeType2D", 71}, {"HIBCmode", 1}, {"datamatrixAutoMode", 100}} << 102
            << QVector<int>{1, 0, 100};
        QTest::newRow("HIBC Aztec size") << true
                                         << QVariantMap{{"HIBCmode", 1}, {"barcodeType2D", 92}, {"AztecSize", 7}}
                                         << 112 << QVector<int>{-1, 7, 0};
        QTest::newRow("Codablock-F rows and columns")
            << true << QVariantMap{{"barcodeType2D", 74}, {"codablockrows", 4}, {"codablockcols", 12}} << 74
            << QVector<int>{4, 12, 1};
        QTest::newRow("MaxiCode mode 2") << true << QVariantMap{{"barcodeType2D", 57}, {"maxicodeMode", 2}}
                                         << 57 << QVector<int>{2, 0, 0};
        QTest::newRow("Micro QR") << true
                                  << QVariantMap{{"barcodeType2D", 97}, {"microqrECL", 2}, {"microqrsize", 3}}
                                  << 97 << QVector<int>{2, 3, 0};
    }

    // Properties become zint's symbology number and its three options; the
    // number is remembered for the next barcode of the kind.
    void zintOptions()
    {
        QFETCH(bool, is2D);
        QFETCH(QVariantMap, properties);
        QFETCH(int, symbology);
        QFETCH(QVector<int>, options);

        // A bare item outside any scene: symbology and options are read from its properties
        // without rendering.
        GraphicsBarCodeItem item(QRect(0, 0, 300, 300), is2D, QStringLiteral("X"));
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            QVERIFY2(item.setProperty(it.key().toLatin1(), it.value()), qPrintable(it.key()));
        QCOMPARE(item.renderer().symbology(), symbology);
        QCOMPARE((QVector<int>{item.zintOption1(), item.zintOption2(), item.zintOption3()}), options);

        // The row with no properties changes nothing to remember, so only the mapping is checked
        // for it.
        if (properties.isEmpty())
            return;
        // The symbology is stored as Symbol under the item's typeName group.
        QCOMPARE(optionSetting(item.typeName(), "Symbol").toInt(), symbology);
        // A new item of the same kind, built without data, starts from what was stored: the same
        // symbology and the same values of the four properties that select it.
        GraphicsBarCodeItem next(QRect(0, 0, 300, 300), is2D);
        QCOMPARE(next.renderer().symbology(), symbology);
        QCOMPARE(next.property("barcodeType").toInt(), item.property("barcodeType").toInt());
        QCOMPARE(next.property("barcodeType2D").toInt(), item.property("barcodeType2D").toInt());
        QCOMPARE(next.property("pdf417mode").toInt(), item.property("pdf417mode").toInt());
        QCOMPARE(next.property("HIBCmode").toInt(), item.property("HIBCmode").toInt());
    }

    void variantsFollowTheModes()
    {
        GraphicsBarCodeItem qr(QRect(0, 0, 300, 300), true, QStringLiteral("X"));
        qr.setProperty("pdf417mode", 0);
        // Choosing a PDF417 variant on a QR Code item makes it a PDF417 item.
        QCOMPARE(qr.property("barcodeType2D").toInt(), int(GraphicsBarCodeItem::PDF417));
        // 55 is the same symbology that barcodeType2D 55 gives in the decoding rows.
        QCOMPARE(qr.renderer().symbology(), 55);
    }

    void writersAndSettings()
    {
        GraphicsBarCodeItem item(QRect(0, 0, 600, 150), false, QStringLiteral("X"));
        // whiteSpaceWidth defaults to 0, negative values clamp to 0, and the clamped value is what
        // gets stored.
        QCOMPARE(item.property("whiteSpaceWidth").toInt(), 0);
        item.setProperty("whiteSpaceWidth", -3);
        QCOMPARE(item.property("whiteSpaceWidth").toInt(), 0);
        QCOMPARE(optionSetting("BarCode1D", "WhiteSpace"), QStringLiteral("0"));
        item.setProperty("whiteSpaceWidth", 4);
        QCOMPARE(optionSetting("BarCode1D", "WhiteSpace"), QStringLiteral("4"));
        // With the stored key removed, setting the value the item already holds writes nothing and
        // the key stays absent, so the setting is written only when the value changes.
        AppSettings::settings()->remove(QStringLiteral("Item/Default/BarCode1D/Option/WhiteSpace"));
        item.setProperty("whiteSpaceWidth", 4);
        QVERIFY(optionSetting("BarCode1D", "WhiteSpace").isEmpty());

        // borderWidth is held between 0 and 16: 40 gives 16 and -2 gives 0.
        item.setProperty("borderWidth", 40);
        QCOMPARE(item.property("borderWidth").toInt(), 16);
        item.setProperty("borderWidth", -2);
        QCOMPARE(item.property("borderWidth").toInt(), 0);

        // Module width in tenths of a millimetre to zint's scale at 300 dpi.
        QCOMPARE(item.moduleWidthToScale(3), 2.0);
        // With optimize on, 0.3 mm is 3.54 px, which rounds to 4 and halves to scale 2.0. With it
        // off, the exact 3.5433 px halves to 1.77165, and a zero width gives scale 0.
        item.setOptimize(false);
        QVERIFY(qAbs(item.moduleWidthToScale(3) - 1.77165) < 1e-9);
        QCOMPARE(item.moduleWidthToScale(0), 0.0);

        // xScale in millimetres is kept as moduleWidth in tenths, 0.4 mm giving 4.0, and is stored
        // as ModuleWidth.
        item.setProperty("xScale", 0.4); // millimetres
        QCOMPARE(item.moduleWidth(), 4.0);
        QCOMPARE(optionSetting("BarCode1D", "ModuleWidth").toDouble(), 4.0);

        item.setProperty("barcodecolor", QColor(Qt::blue));
        item.setProperty("whiteSpaceWidth", 6);
        // A new 1D item takes its colour, module width and quiet zone from the stored defaults.
        GraphicsBarCodeItem next(QRect(0, 0, 600, 150), false);
        QCOMPARE(next.property("barcodecolor").value<QColor>(), QColor(Qt::blue));
        QCOMPARE(next.moduleWidth(), 4.0);
        QCOMPARE(next.property("whiteSpaceWidth").toInt(), 6);
        // The 1D settings do not carry over: a new 2D item starts with a 6-point font and
        // symbology 58.
        GraphicsBarCodeItem twoD(QRect(0, 0, 300, 300), true);
        QCOMPARE(twoD.property("barcodefont").value<QFont>().pointSize(), 6);
        QCOMPARE(twoD.renderer().symbology(), 58);
    }

    // Border settings are kept and stored but the painted symbol never has a
    // border or bind bar: a boxed item paints exactly like a plain one.
    void borderSettingsAreKeptButNotPainted()
    {
        const QSize size(mmToPixels(60, 300), mmToPixels(15, 300));
        BarcodeCard plain(false, QStringLiteral("BOX"), size);
        BarcodeCard boxed(false, QStringLiteral("BOX"), size);
        boxed.item->setProperty("borderWidth", 5);
        boxed.item->setProperty("borderType", int(GraphicsBarCodeItem::BorderType::BOX));
        // QImage comparison is pixel by pixel, so any drawn border or bind bar would make it fail.
        QCOMPARE(boxed.render(GraphicsItem::RbK, 300), plain.render(GraphicsItem::RbK, 300));
        QCOMPARE(boxed.item->property("borderWidth").toInt(), 5);
        // BOX is stored as 4.
        QCOMPARE(boxed.item->property("borderType").toInt(), 4);
        // The XML keeps both settings, under the attribute names bordertype and borderWidth.
        const QString xml = toXml(boxed.item);
        QVERIFY(xml.contains(QLatin1String("bordertype=\"4\"")));
        QVERIFY(xml.contains(QLatin1String("borderWidth=\"5\"")));
    }

    void xmlRoundTrip_data()
    {
        QTest::addColumn<bool>("is2D");
        QTest::addColumn<QVariantMap>("properties");

        // The EAN-13 row includes a translucent colour, so alpha must survive the trip as well as
        // the colour channels.
        QTest::newRow("1D EAN-13") << false
                                   << QVariantMap{{"barcodeType", 13}, {"hideText", true}, {"xScale", 0.25},
                                                  {"barcodecolor", QColor(10, 20, 30, 128)},
                                                  {"whiteSpaceWidth", 3}, {"optimize", false}};
        QTest::newRow("1D Code 39 check digit") << false
                                                << QVariantMap{{"barcodeType", 8}, {"checkDigitMod43", 1},
                                                               {"textPrefix", "P-"}};
        QTest::newRow("2D truncated PDF417") << true
                                             << QVariantMap{{"pdf417mode", 1}, {"pdf417ecl", 4},
                                                            {"pdf417col", 6}};
        QTest::newRow("2D HIBC Data Matrix") << true
                                             << QVariantMap{{"barcodeType2D", 71}, {"HIBCmode", 1},
                                                            {"datamatrixSize", 27}, {"datamatrixAutoMode", 101}};
        QTest::newRow("2D MaxiCode primary") << true
                                             << QVariantMap{{"barcodeType2D", 57}, {"maxicodeMode", 3},
                                                            {"maxicodePrimaryText", "152382802000000"}};
        QTest::newRow("2D QR with settings") << true
                                             << QVariantMap{{"qrcodeECL", 3}, {"qrcodesize", 5}, {"addLogo", true},
                                                            {"logoSize", 20}, {"logoHorPos", 10},
                                                            {"logoVerPos", 90}};
    }

    // Writing, reading into a new item and writing again gives the same
    // element, and the properties come back.
    void xmlRoundTrip()
    {
        QFETCH(bool, is2D);
        QFETCH(QVariantMap, properties);

        GraphicsBarCodeItem item(QRect(0, 0, 400, 200), is2D, QStringLiteral("0123456789"));
        // A fractional size and three styles, so the round trip must keep more than a plain font.
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(7.5);
        font.setBold(true);
        font.setItalic(true);
        font.setUnderline(true);
        item.setProperty("barcodefont", font);
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            QVERIFY2(item.setProperty(it.key().toLatin1(), it.value()), qPrintable(it.key()));
        const QString first = toXml(&item);
        // The element name tells whether the item is 1D or 2D.
        QVERIFY(first.startsWith(is2D ? QLatin1String("<barcode2d ") : QLatin1String("<barcode ")));
        // Every element written here carries symnolHeight with the value 0.
        QVERIFY(first.contains(QLatin1String(" symnolHeight=\"0\"")));

        // copy starts from a tiny rect and no data; what it writes after reading must equal first,
        // so everything written is read back.
        GraphicsBarCodeItem copy(QRect(0, 0, 10, 10), is2D);
        fromXml(&copy, first);
        COMPARE_XML(toXml(&copy), first);
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            QCOMPARE(copy.property(it.key().toLatin1()), item.property(it.key().toLatin1()));
        QCOMPARE(copy.property("barcodefont").value<QFont>().bold(), true);
        QCOMPARE(copy.property("barcodefont").value<QFont>().pointSizeF(), 7.5);
        QCOMPARE(copy.renderer().symbology(), item.renderer().symbology());

        // A copy made by clone writes the same element too.
        std::unique_ptr<QGraphicsItem> clone(item.clone());
        COMPARE_XML(toXml(static_cast<GraphicsBarCodeItem *>(clone.get())), first);
    }

    // The QR Code logo: scaled to its share of the symbol, placed in the
    // free space, the modules under it cleared, white in the black pass; it
    // travels inside the document.
    void logo()
    {
        const QString folder = TestHarness::makeFolder("logo");
        // An opaque red 64 x 64 image saved as a PNG in a test folder to act as the logo file.
        QImage logoImage(64, 64, QImage::Format_ARGB32);
        logoImage.fill(Qt::red);
        const QString logoFile = folder + "/logo.png";
        QVERIFY(logoImage.save(logoFile));

        BarcodeCard card(true, QStringLiteral("https://example.org/logo"), QSize(400, 400));
        card.item->setProperty("qrcodeECL", 4);
        card.item->setProperty("logoPath", logoFile);
        card.item->setProperty("addLogo", true);
        // The logo pixmap is loaded from the file before any render.
        QVERIFY(!card.item->logoPixmap().isNull());

        // Colour pass: the black bars are not there, the red logo is.
        const QImage colour = card.render(GraphicsItem::RbYMC, 300);
        const float vw = card.item->renderer().vectorWidth();
        // The logo side expected is 15% of the symbol width, truncated, so a 380 px symbol would
        // give 57 px.
        const int side = int(0.15f * vw);
        // redBox starts null, and uniting a null rect with a one-pixel rect gives that pixel, so
        // it grows to the bounding box of all strongly red pixels.
        QRect redBox;
        for (int y = 0; y < colour.height(); ++y)
            for (int x = 0; x < colour.width(); ++x)
                if (qRed(colour.pixel(x, y)) > 200 && qGreen(colour.pixel(x, y)) < 60)
                    redBox |= QRect(x, y, 1, 1);
        QCOMPARE(redBox.width(), side);
        QCOMPARE(redBox.height(), side);
        // The logo is centred within 1 px of the item's centre, kMargin + 200 on both axes.
        QVERIFY(qAbs(redBox.center().x() - (kMargin + 200)) <= 1);
        QVERIFY(qAbs(redBox.center().y() - (kMargin + 200)) <= 1);

        // Black pass: nothing dark under the logo, and the symbol still reads.
        const QImage black = card.render(GraphicsItem::RbK, 300);
        // No dark pixel inside the logo's box in the black pass shows the modules under it were
        // cleared.
        QVERIFY(!hasPixel(black.copy(redBox), isDark));
        const auto found = Decoders::zbar(black);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().second, QStringLiteral("https://example.org/logo"));

        // The document carries the logo: it shows although its file is gone.
        const QString xml = toXml(card.item);
        // A data element is where the test expects the image to be carried.
        QVERIFY(xml.contains(QLatin1String("<data>")));
        // With the file removed, the read item's pixmap can only come from the XML.
        QFile::remove(logoFile);
        GraphicsBarCodeItem read(QRect(0, 0, 10, 10), true);
        fromXml(&read, xml);
        // The path is kept as written, and the image is the 64 x 64 red one.
        QCOMPARE(read.property("logoPath").toString(), logoFile);
        QCOMPARE(read.logoPixmap().size(), QSize(64, 64));
        QCOMPARE(read.logoPixmap().toImage().pixel(10, 10), qRgb(255, 0, 0));
        COMPARE_XML(toXml(&read), xml);
    }

    // Legacy documents may hold any attribute set; what is missing reads as 0.
    void readsSparseElements()
    {
        GraphicsBarCodeItem item(QRect(0, 0, 10, 10), true);
        // Only symbology, option2 and string are given, plus an unknown nested element that the
        // reader must step over.
        fromXml(&item, QStringLiteral("<barcode2d symbology=\"104\" option2=\"3\" string=\"X\">"
                                      "<unknown><deep/></unknown></barcode2d>"));
        // Symbology 104 reads as a QR Code item in HIBC mode, and option2 3 reads as qrcodesize 3.
        QCOMPARE(item.property("barcodeType2D").toInt(), int(GraphicsBarCodeItem::QRCODE));
        QCOMPARE(item.property("HIBCmode").toInt(), 1);
        QCOMPARE(item.property("qrcodesize").toInt(), 3);
        // With no font given, the item has the 6-point font a new 2D item starts with, and no
        // logo.
        QCOMPARE(item.property("barcodefont").value<QFont>().pointSize(), 6);
        QVERIFY(item.logoPixmap().isNull());
    }
};

TOMBRA_TEST_MAIN(TestBarcodeItem)
#include "tst_barcodeitem.moc"
