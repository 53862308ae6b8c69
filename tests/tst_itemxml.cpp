/*
 * Tests how an item is written to and read from its XML element: the order and text form of each
 * attribute, a write–read–write round trip that must give the same bytes, defaults for missing
 * attributes, and refusal of characters XML cannot hold. The helper write() serializes one item
 * into bytes, and attributesOf() parses those bytes back. The helper read() builds a TestItem of a
 * given kind and hands the element to readXml. The fixture fullySetItem() gives nearly every field
 * a distinguishable value. init() fixes the document resolution before each test, because stored
 * lengths are converted from pixels through it.
 */
#include "support/TestHarness.h"

#include "tst_itemfixture.h"

#include "core/AppSettings.h"
#include "core/XmlText.h"

#include <QBuffer>

// The common and text-source attributes of an item element.
class TestItemXml : public QObject
{
    Q_OBJECT

    static QByteArray write(GraphicsItem *item)
    {
        QByteArray bytes;
        // No document is started, so the bytes hold only the element that writeXml emits;
        // attributesOf and read both rely on it being the first start element.
        QXmlStreamWriter writer(&bytes);
        item->writeXml(&writer);
        return bytes;
    }

    static QXmlStreamAttributes attributesOf(const QByteArray &bytes)
    {
        QXmlStreamReader reader(bytes);
        // This positions the reader on the item's element; with no element in the bytes the
        // returned attributes are empty.
        reader.readNextStartElement();
        return reader.attributes();
    }

    // Kind 2 matches the text item from fullySetItem, so the text-source attributes are read too;
    // the 1×1 rectangle is replaced by the stored geometry, as the m_width check in the round trip
    // shows.
    static std::unique_ptr<TestItem> read(const QByteArray &bytes, int kind = 2)
    {
        auto item = std::make_unique<TestItem>(QRect(1, 1, 1, 1), QStringLiteral("Text"), kind);
        QXmlStreamReader reader(bytes);
        reader.readNextStartElement();
        // A refused element gives nullptr, so callers QVERIFY the pointer before using it.
        if (!item->readXml(&reader))
            return nullptr;
        return item;
    }

    // The object name holds & and <, which the writer must escape. The prefix holds quotes and the
    // suffix a tab. Left 123.456789 has more than six significant digits, so it is written
    // rounded.
    static std::unique_ptr<TestItem> fullySetItem()
    {
        auto item = std::make_unique<TestItem>(QRect(0, 0, 200, 80), QStringLiteral("Text"), 2);
        item->normalizeGeometry();
        item->setObjectName("Item 3 & <co>");
        item->isprint = false;
        item->black = GraphicsItem::K;
        item->setItemOpacity(80);
        item->shapetype = GraphicsItem::Shape_RoundRect;
        item->shaperoundx = 12.5;
        item->shaperoundy = 30;
        item->penWidth = 7.5;
        item->penstyle = GraphicsItem::DashLine;
        item->pencapstyle = GraphicsItem::RoundCap;
        item->m_pen.setColor(Qt::red);
        item->updatePen(false);
        item->m_brush.setColor(QColor(0, 0, 255, 128));
        // The rotation is written as rotate 330 and read back as angle 330, as the checks below
        // expect.
        item->setRotation(30);
        item->setHorFlip(true);
        // This is written as Left 123.457 and read back as leftTop.x 123.457, so only the second
        // write repeats the first exactly.
        item->setLeftTopByValue(QPointF(123.456789, 45.5), false);
        item->setZValue(3);
        item->output2Log = true;
        item->textSource = GraphicsItem::PrintCounter;
        item->textUpdated = GraphicsItem::afterPrint;
        item->ignorePrefix = true;
        item->textPrefix = "No. \"1\"";
        item->textSuffix = "\t-";
        item->dateFormat = "dd.MM.yyyy hh:mm";
        // With the format above, this is written twice: as date "14.07.2023 09:30" and whole as
        // DateTime "2023-07-14T09:30:00.000".
        item->dateTime = QDateTime(QDate(2023, 7, 14), QTime(9, 30));
        item->m_text = "fixed <text>";
        item->counterDefault = -3;
        item->counterStep = 2;
        // With 5 digits, current 41 becomes 00041 in sourceText, between the prefix and the
        // suffix.
        item->counterCurrent = 41;
        item->counterDigits = 5;
        item->dbColumn = "Name";
        item->smartCardUIDEncoding = GraphicsItem::ABAInv;
        item->setItemLock(true);
        return item;
    }

private slots:
    void init()
    {
        // Lengths are stored in tenths of a millimetre and converted through this resolution. For
        // example, a width of 200 px at 300 dpi is 200 / 300 × 254 = 169.333.
        AppSettings::setValue("Application", "DocDpiX", 300.0);
    }

    void writtenFormsAndOrder()
    {
        auto item = fullySetItem();
        // Names are compared in order, so adding, dropping or reordering an attribute in writeXml
        // fails this test.
        const QXmlStreamAttributes attrs = attributesOf(write(item.get()));
        QStringList names;
        for (const QXmlStreamAttribute &a : attrs)
            names << a.name().toString();
        QCOMPARE(names, (QStringList{"ObjectName", "IsPrint", "RibbonType", "IsLock", "Opacity", "ShapeType",
                                     "ShapeRX", "ShapeRY", "PenWidth", "PenStyle", "PenCapStyle", "PenColor",
                                     "BrushColor", "rotate", "HorFlip", "VerFlip", "Left", "Top", "z", "width",
                                     "height", "WriteLog", "textSource", "textUpdated", "ignorePrefix",
                                     "ignoreSuffix", "textPrefix", "textSuffix", "dateFormat", "date", "DateTime", "string",
                                     "CounterDefault", "CounterStep", "CounterCurrent", "CounterDigits",
                                     "DatabaseColumn", "UIDFormat"}));
        // An absent attribute yields an empty string, so a missing name fails its QCOMPARE rather
        // than crashing.
        auto value = [&attrs](const char *name) { return attrs.value(QLatin1String(name)).toString(); };
        QCOMPARE(value("ObjectName"), QString("Item 3 & <co>"));
        QCOMPARE(value("IsPrint"), QString("0"));
        // Enum fields are written as numbers: black K gives 1, RoundCap gives 32 (Qt's value) and
        // ABAInv gives UIDFormat 4.
        QCOMPARE(value("RibbonType"), QString("1"));
        QCOMPARE(value("IsLock"), QString("1"));
        QCOMPARE(value("Opacity"), QString("80"));
        QCOMPARE(value("ShapeRX"), QString("12.5"));
        QCOMPARE(value("PenCapStyle"), QString("32"));
        // Colours are written as #AARRGGBB: opaque red is #ffff0000, and blue with alpha 128
        // (0x80) is #800000ff.
        QCOMPARE(value("PenColor"), QString("#ffff0000"));
        QCOMPARE(value("BrushColor"), QString("#800000ff"));
        QCOMPARE(value("rotate"), QString("330"));
        QCOMPARE(value("HorFlip"), QString("1"));
        QCOMPARE(value("Left"), QString("123.457"));
        // A width of 200 px at 300 dpi is 200 / 300 × 254 = 169.333 tenths of a millimetre,
        // rounded to six significant digits.
        QCOMPARE(value("width"), QString("169.333"));
        QCOMPARE(value("WriteLog"), QString("1"));
        QCOMPARE(value("date"), QString("14.07.2023 09:30"));
        QCOMPARE(value("DateTime"), QString("2023-07-14T09:30:00.000"));
        QCOMPARE(value("CounterDefault"), QString("-3"));
        QCOMPARE(value("UIDFormat"), QString("4"));
    }

    // Numbers are written as QString::number's default 'g' form with six significant digits:
    // 1234567 needs an exponent, and 5.0 loses its decimal point.
    void numberForms_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("six digits") << 123.4567 << "123.457";
        QTest::newRow("repeating") << 84.66666 << "84.6667";
        QTest::newRow("a million") << 1234567.0 << "1.23457e+06";
        QTest::newRow("whole") << 5.0 << "5";
        QTest::newRow("negative") << -0.25 << "-0.25";
    }

    void numberForms()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        TestItem item(QRect(0, 0, 10, 10));
        item.penWidth = value;
        // PenWidth serves as one numeric attribute; the same form is expected for the other
        // doubles.
        QCOMPARE(attributesOf(write(&item)).value("PenWidth").toString(), text);
    }

    void roundTripGivesIdenticalBytes()
    {
        auto item = fullySetItem();
        const QByteArray first = write(item.get());
        auto copy = read(first);
        QVERIFY(copy);
        // Equal bytes mean every attribute read back lands in a field that writes the same text
        // again.
        QCOMPARE(write(copy.get()), first);

        // The read item has the stored values and the same picture.
        QCOMPARE(copy->objectName(), QString("Item 3 & <co>"));
        QCOMPARE(copy->angle, 330.0);
        QVERIFY(copy->horflip);
        QVERIFY(!copy->verflip);
        QCOMPARE(copy->leftTop.x(), 123.457);
        QCOMPARE(copy->leftTop.y(), 45.5); // placing it lost nothing
        QCOMPARE(copy->transform(), item->transform());
        // The positions agree only within 0.01, because Left was rounded to 123.457 on the first
        // write.
        QVERIFY(qAbs(copy->pos().x() - item->pos().x()) < 1e-2);
        QVERIFY(qAbs(copy->pos().y() - item->pos().y()) < 1e-2);
        // The pixel width is recomputed from the rounded tenths: 300 × 169.333 × 0.003937 ≈
        // 199.999, not the 200 that was set.
        QCOMPARE(copy->m_width, 300 * 169.333 * 0.003937); // from the stored width
        QCOMPARE(copy->localRect().center(), QPointF(0, 0));
        QVERIFY(copy->islock);
        QCOMPARE(copy->m_opacity, 80);
        // The stored opacity percentage 80 becomes the graphics item's opacity 0.8.
        QCOMPARE(copy->opacity(), 0.8);
        QCOMPARE(copy->m_pen.width(), 2 * 9 / 2); // 7.5 tenths: trunc(8.86 + 0.5) = 9 px
        QCOMPARE(copy->m_brush.color(), QColor(0, 0, 255, 128));
        QCOMPARE(copy->zValue(), 3.0);
        QVERIFY(copy->output2Log);
        // sourceText(false) puts the prefix before the counter; sourceText(true) leaves it out but
        // keeps the suffix.
        QCOMPARE(copy->sourceText(false), QString("No. \"1\"00041\t-"));
        QCOMPARE(copy->sourceText(true), QString("00041\t-"));
        QCOMPARE(copy->dateTime, QDateTime(QDate(2023, 7, 14), QTime(9, 30)));
        QCOMPARE(copy->m_text, QString("fixed <text>"));
        QCOMPARE(copy->dbColumn, QString("Name"));
        // Reading a database column also sets the database text to the column name.
        QCOMPARE(copy->m_databaseText, QString("Name"));
        QCOMPARE(copy->smartCardUIDEncoding, GraphicsItem::ABAInv);
    }

    void shapeItemsWriteNoTextSource()
    {
        // Kind 1, a rectangle, writes the common attributes such as WriteLog, but none of the
        // text-source group.
        TestItem shape(QRect(0, 0, 10, 10), QStringLiteral("Rectangle"), 1);
        const QXmlStreamAttributes attrs = attributesOf(write(&shape));
        QVERIFY(attrs.hasAttribute("WriteLog"));
        QVERIFY(!attrs.hasAttribute("textSource"));
    }

    void missingAttributes()
    {
        // readXml accepts an element with no attributes at all; each absent attribute reads as
        // zero, false, empty or an invalid colour.
        auto item = read("<text/>");
        QVERIFY(item);
        QVERIFY(!item->isprint);         // a hand-made element without IsPrint does not print
        QCOMPARE(item->m_opacity, 0);    // and without Opacity is fully transparent
        QCOMPARE(item->opacity(), 0.0);
        QVERIFY(!item->m_pen.color().isValid());
        QVERIFY(!item->m_brush.color().isValid());
        QVERIFY(!item->output2Log);
        QVERIFY(!item->islock);
        QCOMPARE(item->widthU, 0.0);
        QCOMPARE(item->angle, 0.0);
        QCOMPARE(int(item->textSource), 0);
        QCOMPARE(item->counterDigits, 0);
        QVERIFY(item->dateFormat.isEmpty());
        QCOMPARE(item->sourceText(false), QString()); // unknown source: the (empty) fixed text

        // A single attribute is enough to set its field; the others keep their missing-attribute
        // values.
        auto flagged = read("<text WriteLog=\"1\"/>");
        QVERIFY(flagged->output2Log);
    }

    void textElementShowsItsString()
    {
        // Source 1 shows the string between the prefix and the suffix, and the date is parsed with
        // the given dateFormat.
        auto item = read("<text IsPrint=\"1\" Opacity=\"100\" textSource=\"1\" textPrefix=\"[\" textSuffix=\"]\""
                         " string=\"Hello\" dateFormat=\"yyyy/MM/dd\" date=\"2020/01/02\"/>");
        QCOMPARE(item->sourceText(false), QString("[Hello]"));
        QCOMPARE(item->dateTime.date(), QDate(2020, 1, 2));
    }

    void dateNotMatchingItsFormat()
    {
        // A date that does not match its format leaves dateTime invalid, and sourceText then gives
        // an empty string.
        auto item = read("<date textSource=\"3\" dateFormat=\"yyyy/MM/dd\" date=\"2020-01-02\"/>");
        QVERIFY(!item->dateTime.isValid());
        QCOMPARE(item->sourceText(false), QString());
    }

    // The date as set is kept whole, whatever part of it the format shows;
    // a document without it (or with it unreadable) reads the shown date.
    void wholeDateKept_data()
    {
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("kept") << " DateTime=\"2023-07-14T09:30:15.250\""
                              << QDateTime(QDate(2023, 7, 14), QTime(9, 30, 15, 250));
        // Without a readable DateTime, the date "2023" parsed with format yyyy gives 1 January
        // 2023 at midnight.
        QTest::newRow("written before it was kept") << "" << QDateTime(QDate(2023, 1, 1), QTime(0, 0));
        QTest::newRow("unreadable") << " DateTime=\"14.07.2023\"" << QDateTime(QDate(2023, 1, 1), QTime(0, 0));
    }
    void wholeDateKept()
    {
        QFETCH(QString, whole);
        QFETCH(QDateTime, expected);
        // The optional DateTime attribute is appended after the shown date; either way the text
        // shows only the year.
        auto item = read(("<date textSource=\"3\" dateFormat=\"yyyy\" date=\"2023\"" + whole + "/>").toUtf8());
        QCOMPARE(item->dateTime, expected);
        QCOMPARE(item->sourceText(false), QString("2023"));
    }

    // The characters an XML file cannot hold, one of each class, and their
    // neighbours that it can: a text attribute with one refuses the file,
    // naming the item, the attribute and the character.
    void textsXmlCannotHold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refused");   // empty: written and read back as it is
        // This builds a string of a single UTF-16 unit, so lone and reversed surrogate halves can
        // be formed.
        auto one = [](uint code) { return QString(QChar(ushort(code))); };
        QTest::newRow("NUL") << "a" + one(0) << "U+0000";
        QTest::newRow("U+0001") << "Chip" + one(1) + "No" << "U+0001";
        QTest::newRow("vertical tab") << one(0x0B) << "U+000B";
        QTest::newRow("U+001F") << one(0x1F) << "U+001F";
        QTest::newRow("U+FFFE") << one(0xFFFE) << "U+FFFE";
        QTest::newRow("U+FFFF") << "x" + one(0xFFFF) << "U+FFFF";
        QTest::newRow("lone high half") << one(0xD800) << "U+D800";
        QTest::newRow("lone low half") << "a" + one(0xDFFF) + "b" << "U+DFFF";
        // A low half followed by a high half is refused at the first unit, so U+DC00 is named.
        QTest::newRow("halves reversed") << one(0xDC00) + one(0xD800) << "U+DC00";
        // A valid pair followed by a lone high half is refused at that final unit, U+DBFF.
        QTest::newRow("high half at the end") << QString::fromUcs4(U"\U0001F600") + one(0xDBFF) << "U+DBFF";
        // The accepted rows hold characters XML 1.0 allows (tab, line breaks, DEL, noncharacters,
        // astral pairs), so they must round-trip unchanged.
        QTest::newRow("tab and line breaks") << "a\tb\nc\rd\r\n" << QString();
        QTest::newRow("DEL, NEL, separators") << one(0x7F) + one(0x85) + one(0x2028) + one(0x2029) << QString();
        QTest::newRow("BMP noncharacter, last BMP") << one(0xFDD0) + one(0xFFFD) << QString();
        QTest::newRow("astral pairs, noncharacters too") << QString::fromUcs4(U"\U0001F600\U0001FFFE\U0010FFFF") << QString();
        QTest::newRow("markup") << "<a href=\"x\">&amp;'</a>" << QString();
    }

    void textsXmlCannotHold()
    {
        QFETCH(QString, text);
        QFETCH(QString, refused);
        auto item = fullySetItem();
        // A fixed name makes the expected description predictable.
        item->setObjectName("Card 1");
        item->textSuffix = text;
        QByteArray bytes;
        XmlText::Problem problem;
        // XmlText::write runs the callback into the bytes; on refusal it returns false, leaves the
        // bytes empty and fills the problem.
        const bool written = XmlText::write(&bytes, [&item](QXmlStreamWriter *writer) { item->writeXml(writer); },
                                            &problem);
        QCOMPARE(written, refused.isEmpty());
        if (!written) {
            QVERIFY(bytes.isEmpty());
            QCOMPARE(problem.describe(), "Item \"Card 1\", textSuffix: " + refused);
            return;
        }
        auto back = read(bytes);
        QVERIFY(back);
        // Equal text shows that markup characters, \r and \r\n survive escaping and reading.
        QCOMPARE(back->textSuffix, text);
    }

    // A text written past the check still refuses the file: the writer's
    // own error state is asked before anything is taken.
    void writerErrorRefusesTheFile()
    {
        QByteArray bytes;
        XmlText::Problem problem;
        const bool written = XmlText::write(&bytes, [](QXmlStreamWriter *writer) {
            writer->writeStartElement("list");
            // setPlace gives the name used in the description; the character is written raw, so
            // the message gives only the place and a general reason.
            XmlText::setPlace("Entry 4");
            writer->writeAttribute("raw", QString("a") + QChar(1));
            writer->writeEndElement();
        }, &problem);
        QVERIFY(!written);
        QVERIFY(bytes.isEmpty());
        QCOMPARE(problem.describe(), QString("Entry 4: a text the file cannot hold"));
    }

    void lockedItemIsPlacedBeforeItLocks()
    {
        // The IsLock attribute comes before Left and Top, yet the position must still be applied.
        auto item = read("<rect IsPrint=\"1\" Opacity=\"100\" IsLock=\"1\" Left=\"254\" Top=\"127\""
                         " width=\"254\" height=\"127\"/>",
                         1);
        QVERIFY(item->islock);
        // The position is the item's centre: Left 254 tenths is 300 × 254 × 0.003937 = 299.9994
        // px, plus half the width.
        QVERIFY(qAbs(item->pos().x() - (300 * 254 * 0.003937 + item->m_width / 2)) < 1e-9);
        QVERIFY(qAbs(item->pos().y() - (300 * 127 * 0.003937 + item->m_height / 2)) < 1e-9);
        QVERIFY(qAbs(item->m_width - 299.9994) < 1e-9);
    }
};

TOMBRA_TEST_MAIN(TestItemXml)
#include "tst_itemxml.moc"
