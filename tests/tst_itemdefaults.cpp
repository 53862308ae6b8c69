/*
 * Checks how new items take their starting pen, fill, shape and font from per-type defaults kept
 * in the application settings under "Item/Default/<type>/<subgroup>". Each test starts from an
 * empty defaults group at a 300 dpi document resolution. It covers the first-run values, the last
 * values set on an item carrying over to later items of the same type name, and defaults being
 * read once until the settings change. It also covers bad stored values falling back to first-run
 * values, reading an item from XML leaving the defaults alone, colours stored as text, and font
 * defaults.
 */
#include "support/TestHarness.h"

#include "tst_itemfixture.h"

#include "core/AppSettings.h"
#include "items/ItemDefaults.h"

// New items start with the look last given to an item of their type name.
class TestItemDefaults : public QObject
{
    Q_OBJECT

    static QVariant stored(const QString &typeName, const QString &subgroup, const QString &key)
    {
        // Builds the settings group from the type name and subgroup, so stored("Ellipse", "Pen",
        // "Width") looks up "Width" in "Item/Default/Ellipse/Pen".
        return AppSettings::value("Item/Default/" + typeName + "/" + subgroup, key);
    }

private slots:
    void init()
    {
        // Clears every stored item default so each test sees the first-run values, whatever an
        // earlier test saved.
        AppSettings::remove("Item", "Default");
        // Pixel expectations such as penWidthPixels() are worked out at 300 dpi, so the resolution
        // is pinned before every test.
        AppSettings::setValue("Application", "DocDpiX", 300.0);
    }

    void firstRunDefaults_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QColor>("fill");
        // Closed shapes start with an opaque white fill.
        QTest::newRow("rectangle") << "Rectangle" << QColor(255, 255, 255, 255);
        QTest::newRow("round rectangle") << "RoundRect" << QColor(255, 255, 255, 255);
        QTest::newRow("ellipse") << "Ellipse" << QColor(255, 255, 255, 255);
        QTest::newRow("polygon") << "Polygon" << QColor(255, 255, 255, 255);
        // Text, lines and barcodes start with the same white at alpha 0, so they cover nothing
        // behind them.
        QTest::newRow("text") << "Text" << QColor(255, 255, 255, 0);
        QTest::newRow("line") << "Line" << QColor(255, 255, 255, 0);
        QTest::newRow("barcode") << "BarCode1D" << QColor(255, 255, 255, 0);
    }

    void firstRunDefaults()
    {
        QFETCH(QString, typeName);
        QFETCH(QColor, fill);
        TestItem item(QRect(0, 0, 10, 10), typeName);
        // penWidth is kept in tenths of a millimetre, so 5.0 is a 0.5 mm first-run pen.
        QCOMPARE(item.penWidth, 5.0);
        QCOMPARE(item.penstyle, GraphicsItem::SolidLine);
        QCOMPARE(item.pencapstyle, GraphicsItem::SquareCap);
        QCOMPARE(item.m_pen.color(), QColor(Qt::black));
        QCOMPARE(item.m_pen.capStyle(), Qt::SquareCap);
        QCOMPARE(item.m_brush.color(), fill);
        QCOMPARE(item.m_brush.style(), Qt::SolidPattern);
        QCOMPARE(item.shapetype, GraphicsItem::Shape_NO);
        // Making an item (as a document's reading makes them) stores nothing.
        QVERIFY(!AppSettings::contains("Item/Default/" + typeName + "/Pen", "Width"));
        QVERIFY(!AppSettings::contains("Item/Default/" + typeName + "/Pen", "Color"));
        QVERIFY(!AppSettings::contains("Item/Default/" + typeName + "/Fill", "Color"));
    }

    void lastValuesBecomeTheDefaultsOfTheirTypeOnly()
    {
        {
            // The item lives only in this scope, so whatever it saves has to come from the setters
            // themselves and not from the item still being alive.
            TestItem rect(QRect(0, 0, 10, 10), "Rectangle");
            rect.setBrushColor(Qt::red);
            rect.setPenColor(Qt::blue);
            // Set through the property in mm, so 1.5 mm is kept and saved as 15 tenths.
            rect.setProperty("penWidth", 1.5); // mm
            rect.setPenStyle(GraphicsItem::DashLine);
            rect.setPenCapStyle(GraphicsItem::RoundCap);
            rect.setShapeType(GraphicsItem::Shape_Elipse);
        }
        TestItem next(QRect(0, 0, 10, 10), "Rectangle");
        QCOMPARE(next.m_brush.color(), QColor(Qt::red));
        QCOMPARE(next.m_pen.color(), QColor(Qt::blue));
        QCOMPARE(next.penWidth, 15.0);
        QCOMPARE(next.penstyle, GraphicsItem::DashLine);
        QCOMPARE(next.pencapstyle, GraphicsItem::RoundCap);
        QCOMPARE(next.shapetype, GraphicsItem::Shape_Elipse);

        // None of these type names shares the rectangle's saved values: each still gets black, 5
        // tenths and no outline shape.
        for (const char *other : {"RoundRect", "Ellipse", "Polyline", "Bezier", "BarCode2D"}) {
            TestItem item(QRect(0, 0, 10, 10), other);
            QCOMPARE(item.m_pen.color(), QColor(Qt::black));
            QCOMPARE(item.penWidth, 5.0);
            QVERIFY(item.m_brush.color() != QColor(Qt::red));
            QCOMPARE(item.shapetype, GraphicsItem::Shape_NO);
        }
    }

    // Items made one after another (as a document's reading, a paste or an
    // undone delete make them) read the defaults from the settings once, and
    // each sees what a later reading of the settings would give: the last
    // look an item was given, a default changed through the settings, and
    // the store changed directly.
    void defaultsAreReadOnceWhileTheSettingsStay()
    {
        const QStringList types{"Rectangle", "RoundRect", "Ellipse", "Polygon", "Text", "Line", "BarCode1D"};
        { TestItem first(QRect(0, 0, 10, 10), "Rectangle"); }
        const int readings = ItemDefaults::readings();
        for (int n = 0; n < 40; ++n) {
            for (const QString &type : types) {
                TestItem item(QRect(0, 0, 10, 10), type);
                QCOMPARE(item.penWidth, 5.0);
            }
        }
        // 280 more items of seven types added no reading: the values came from what had already
        // been read.
        QCOMPARE(ItemDefaults::readings(), readings);

        {
            TestItem given(QRect(0, 0, 10, 10), "Ellipse");
            given.setProperty("penWidth", 0.7);
            given.setBrushColor(Qt::green);
        }
        // 0.7 mm is saved as 7 tenths and shows up in the store straight away.
        QCOMPARE(stored("Ellipse", "Pen", "Width").toDouble(), 7.0);
        for (int n = 0; n < 3; ++n) {
            TestItem next(QRect(0, 0, 10, 10), "Ellipse");
            QCOMPARE(next.penWidth, 7.0);
            QCOMPARE(next.m_brush.color(), QColor(Qt::green));
        }
        // The ellipse values were saved and picked up again without a new reading being counted.
        QCOMPARE(ItemDefaults::readings(), readings);

        const auto nextWidth = [](const char *type) { return TestItem(QRect(0, 0, 10, 10), type).penWidth; };
        // Writing through AppSettings is seen by the very next item.
        AppSettings::setValue("Item/Default/Rectangle/Pen", "Width", 9.0);
        QCOMPARE(nextWidth("Rectangle"), 9.0);
        // Removing the Pen subgroup brings back the first-run width.
        AppSettings::remove("Item/Default/Rectangle", "Pen");
        QCOMPARE(nextWidth("Rectangle"), 5.0);
        // Changes made straight on the underlying settings object, not through AppSettings, are
        // picked up as well.
        AppSettings::settings()->setValue(QStringLiteral("Item/Default/Line/Pen/Width"), 3.0);
        QCOMPARE(nextWidth("Line"), 3.0);
        // Removing the whole "Item" group also drops the ellipse width saved earlier in this test.
        AppSettings::settings()->remove(QStringLiteral("Item"));
        QCOMPARE(nextWidth("Line"), 5.0);
        QCOMPARE(nextWidth("Ellipse"), 5.0);
        const AppSettings::Snapshot before = AppSettings::snapshot();
        AppSettings::setValue("Item/Default/Ellipse/Pen", "Width", 2.0);
        // Restoring a snapshot undoes the 2.0 written after it, so the ellipse width is back to 5.
        AppSettings::restore(before);
        QCOMPARE(nextWidth("Ellipse"), 5.0);
    }

    // Stored defaults that name no pen style, cap or shape, or a pen width
    // beyond any size, give the first-run values.
    void unknownStoredDefaults()
    {
        // A width of 1e308 must be clamped, and style 99, cap 7 and shape -4 name no known value.
        AppSettings::setValue("Item/Default/Rectangle/Pen", "Width", 1e308);
        AppSettings::setValue("Item/Default/Rectangle/Pen", "Style", 99);
        AppSettings::setValue("Item/Default/Rectangle/Pen", "CapStyle", 7);
        AppSettings::setValue("Item/Default/Rectangle/Shape", "Type", -4);
        TestItem item(QRect(0, 0, 10, 10), "Rectangle");
        QVERIFY(item.penWidth <= 100000.0);
        // The pixel width comes from the clamped width by the usual rule: trunc(300 * tenths *
        // 0.003937 + 0.5).
        QCOMPARE(item.penWidthPixels(), int(300 * item.penWidth * 0.003937 + 0.5));
        QCOMPARE(item.penstyle, GraphicsItem::SolidLine);
        QCOMPARE(item.pencapstyle, GraphicsItem::SquareCap);
        QCOMPARE(item.shapetype, GraphicsItem::Shape_NO);
    }

    void shapeTypeIsSavedEvenWhenUnchanged()
    {
        TestItem item(QRect(0, 0, 10, 10), "Text");
        // Setting the shape it already has still writes Type 0 to the store, but it does not mark
        // the outline as changed.
        item.setShapeType(GraphicsItem::Shape_NO);
        QCOMPARE(stored("Text", "Shape", "Type").toInt(), 0);
        QVERIFY(!item.m_outlineChanged);
        // A real change marks the outline and stores the new value 1.
        item.setShapeType(GraphicsItem::Shape_Rect);
        QVERIFY(item.m_outlineChanged);
        QCOMPARE(stored("Text", "Shape", "Type").toInt(), 1);
    }

    // Reading an item changes no default: the next new item of its type
    // looks as it would have without the reading.
    void readingAnItemChangesNoDefault()
    {
        const QByteArray xml =
            "<line IsPrint=\"1\" Opacity=\"100\" PenWidth=\"20\" PenStyle=\"1\" PenCapStyle=\"32\""
            " PenColor=\"#ffff0000\" BrushColor=\"#ff00ff00\" ShapeType=\"2\" width=\"10\" height=\"10\"/>";
        {
            // The rectangle given here is replaced by what readXml reads; only its type name
            // matters.
            TestItem read(QRect(1, 1, 1, 1), "Line");
            QXmlStreamReader reader(xml);
            reader.readNextStartElement();
            QVERIFY(read.readXml(&reader));
        }
        // Every attribute read above differs from the first-run values, so any leak into the
        // defaults would show up here.
        TestItem next(QRect(0, 0, 10, 10), "Line");
        QCOMPARE(next.penWidth, 5.0);
        QCOMPARE(next.m_pen.color(), QColor(Qt::black));
        QCOMPARE(next.pencapstyle, GraphicsItem::SquareCap);
        QCOMPARE(next.m_brush.color(), QColor(255, 255, 255, 0));
        QCOMPARE(next.shapetype, GraphicsItem::Shape_NO);
    }

    void storedColourTexts()
    {
        // Colours are stored as text and parsed, so both a colour name and "#rrggbb" work.
        AppSettings::setValue("Item/Default/Ellipse/Fill", "Color", "red");
        AppSettings::setValue("Item/Default/Ellipse/Pen", "Color", "#00ff00");
        TestItem named(QRect(0, 0, 10, 10), "Ellipse");
        QCOMPARE(named.m_brush.color(), QColor(Qt::red));
        QCOMPARE(named.m_pen.color(), QColor(0, 255, 0));
        AppSettings::setValue("Item/Default/Ellipse/Fill", "Color", "no such colour");
        TestItem unnamed(QRect(0, 0, 10, 10), "Ellipse");
        // A text that names no colour is not replaced by the first-run fill; the item ends up with
        // an invalid colour.
        QVERIFY(!unnamed.m_brush.color().isValid());
    }

    void fontDefaults()
    {
        TestItem item(QRect(0, 0, 10, 10), "Text");
        // With nothing stored, the font defaults are Arial at 12 points.
        QFont font = item.readFontDefaults();
        QCOMPARE(font.family(), QString("Arial"));
        QCOMPARE(font.pointSizeF(), 12.0);
        font.setFamily("Terminal");
        font.setPointSizeF(7.5);
        // Saves the font for the Text type only.
        item.saveFontDefaults(font);
        TestItem barcode(QRect(0, 0, 10, 10), "BarCode1D");
        // A barcode has its own font defaults and still gets Arial.
        QCOMPARE(barcode.readFontDefaults().family(), QString("Arial"));
        // A new Text item reads back the saved family and size.
        const QFont again = TestItem(QRect(0, 0, 10, 10), "Text").readFontDefaults();
        QCOMPARE(again.family(), QString("Terminal"));
        QCOMPARE(again.pointSizeF(), 7.5);
    }
};

TOMBRA_TEST_MAIN(TestItemDefaults)
#include "tst_itemdefaults.moc"
