/*
 * Exercises reading and writing the card-design document XML through a DrawView and its two
 * DrawScene sides, front and back. Each test builds a Document, fills it by reading hand-written
 * or generated text or by setting its items and chip write lists directly, then checks
 * documentXml() output, the scene items, the Mifare, NTAG and 4442 lists, the recorded UiPrompt
 * requests and AppSettings snapshots. The anonymous-namespace helpers build entries and document
 * text, and extract placements, numbers, outlines and differing lines for comparison. init() runs
 * before each slot, clearing the prompt history and resetting chip and stripe settings, so prompt
 * counts and settings snapshots start from the same state in every test.
 */
#include "support/TestHarness.h"
#include "support/CardDocument.h"
#include "support/ChipEntries.h"
#include "support/XmlTexts.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "editor/ShapeCommands.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsEllipseItem.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "items/ItemOps.h"
#include "smartcard/WriteListRecords.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUndoStack>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// A CardDocument that can be filled from raw XML bytes; the view and its front and back scenes
// come from CardDocument, and read() keeps the refusal text for comparison.
struct Document : CardDocument
{
    // Parses the bytes with a fresh reader through the view and returns readDocument's verdict;
    // the error is overwritten on each call, so it reflects only the latest read.
    bool read(const QByteArray &xml)
    {
        QXmlStreamReader reader(xml);
        // readDocument works on this reader, so a refusal it raises ends up in the reader's error
        // string taken next (nestingDepth checks the same string directly).
        const bool read = view->readDocument(&reader);
        error = reader.errorString();
        return read;
    }
    QString error;   // why the last read failed
};

// Builds one Mifare block entry with key type 1 and a fixed twelve-digit hex key; source and
// dbColumn keep the BlockValue defaults, which writtenText expects to be written as SourceType="0"
// and dbColumn="".
BlockValue block(int sector, int blockNo, bool write, const QString &data)
{
    BlockValue b;
    b.sector = sector;
    b.block = blockNo;
    b.keyType = 1;
    b.key = QStringLiteral("A0A1A2A3A4A5");
    b.isWrite = write;
    b.data = data;
    return b;
}

// Builds one NtagPageValue, the record type used both for NTAG pages and for the contact chip's
// rows; with the defaults it is written with SourceType="0" and an empty dbColumn.
NtagPageValue page(int number, bool write, const QString &data, int source = 0,
                   const QString &column = QString())
{
    NtagPageValue p;
    p.pageNum = number;
    p.isWrite = write;
    p.data = data;
    p.source = source;
    p.dbColumn = column;
    return p;
}

// Wraps side contents in a view root fixed at 1012 by 648 at 300 dpi, layout 1 and card type 0.
// Side 2 comes first in the text, so a reader that assigned scenes by their order rather than by
// the side attribute would put the contents on the wrong side.
QByteArray wrap(const QByteArray &front, const QByteArray &back = QByteArray())
{
    return "<view width=\"1012\" height=\"648\" DocDpiX=\"300\" DocDpiY=\"300\" Layout=\"1\" CardType=\"0\">"
           "<Scene side=\"2\">" + back + "</Scene><Scene side=\"1\">" + front + "</Scene></view>";
}

// Rotation and position of every group and member, to 0.01.
QStringList placement(const QByteArray &xml)
{
    // One line per group, rect or ellipse in document order, so two saves can be compared for
    // placement alone.
    QStringList out;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        // A missing or unparsable attribute reads as 0 and prints as "0.00"; two decimals hide
        // float noise, e.g. rotate "29.999" and "30.001" both print "30.00".
        auto n = [&a](const char *name) { return QString::number(a.value(QLatin1String(name)).toDouble(), 'f', 2); };
        // Groups report their x, y and rotation; rects and ellipses their name, Left, Top and
        // rotation. Other elements are passed over.
        if (reader.name() == QLatin1String("group"))
            out << QStringLiteral("group %1,%2 @%3").arg(n("x"), n("y"), n("rotate"));
        else if (reader.name() == QLatin1String("rect") || reader.name() == QLatin1String("ellipse"))
            out << QStringLiteral("%1 %2,%3 @%4").arg(a.value(QLatin1String("ObjectName")).toString(), n("Left"),
                                                      n("Top"), n("rotate"));
    }
    return out;
}

// Page numbers in list order as text, so the order and numbering of entries compare in one check;
// pages 4 and -1 give "4", "-1".
QStringList pageNumbers(const QList<NtagPageValue> &pages)
{
    QStringList out;
    for (const NtagPageValue &p : pages)
        out << QString::number(p.pageNum);
    return out;
}

// Every attribute value of the text that reads as a number.
QList<double> numbersIn(const QByteArray &xml)
{
    // Values collected in document order across all elements and attributes; order matters only
    // for the failure message.
    QList<double> out;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute &a : reader.attributes()) {
            bool ok = false;
            const double v = a.value().toDouble(&ok);
            if (ok || a.value().contains(QLatin1String("nan"), Qt::CaseInsensitive)
                || a.value().contains(QLatin1String("inf"), Qt::CaseInsensitive))
                out << v;
        }
    }
    return out;
}

// Text of n groups, each inside the one before, around one rectangle.
QByteArray nestedGroups(int n)
{
    // n opening tags, the rectangle named core, then n closing tags; n = 2 gives two group tags
    // around the rect. The reservation only estimates the text size.
    QByteArray xml;
    xml.reserve(n * 40);
    for (int i = 0; i < n; ++i)
        xml += "<group rotate=\"0\">";
    xml += "<rect ObjectName=\"core\" IsPrint=\"1\" Opacity=\"100\" width=\"50\" height=\"50\"/>";
    for (int i = 0; i < n; ++i)
        xml += "</group>";
    return xml;
}

// How many groups hold the item, one inside the other.
int groupDepth(QGraphicsItem *item)
{
    // Counts parents up to the scene: an item directly on a side has depth 0, the core rectangle
    // of nestedGroups(100) has depth 100.
    int depth = 0;
    for (QGraphicsItem *p = item->parentItem(); p; p = p->parentItem())
        ++depth;
    return depth;
}

// True only when the value has a name in the enum's metadata, so an out-of-range cast such as
// Enum(99) fails; the enum must be registered with Q_ENUM for QMetaEnum::fromType.
template <typename Enum>
bool isEnumerator(Enum value)
{
    return QMetaEnum::fromType<Enum>().valueToKey(int(value)) != nullptr;
}

// Returns the lowest-stacked top-level card item, skipping groups and items of other types, or
// null when the side has none.
GraphicsItem *firstCardItem(DrawScene *scene)
{
    for (QGraphicsItem *item : scene->topLevelItems(Qt::AscendingOrder)) {
        if (item->type() == GraphicsItem::Type)
            return static_cast<GraphicsItem *>(item);
    }
    return nullptr;
}

// The outline of every named card item on the card, by name.
QMap<QString, QPolygonF> outlines(DrawScene *scene)
{
    // scene->items() lists children of groups as well, so members of groups are included; outlines
    // are mapped to scene coordinates so they compare across grouping and ungrouping.
    QMap<QString, QPolygonF> out;
    for (QGraphicsItem *item : scene->items()) {
        if (item->type() == GraphicsItem::Type) {
            auto *card = static_cast<GraphicsItem *>(item);
            // Items sharing a name overwrite each other, so only the one listed last is kept.
            out.insert(card->objectName(), card->mapToScene(card->outlinePath().toFillPolygon()));
        }
    }
    return out;
}

// Points are compared in order by index, so the same polygon starting at another vertex counts as
// moved; a tolerance of 1e-6 checks an in-memory change, 1e-2 a pass through text.
bool samePlaces(const QMap<QString, QPolygonF> &a, const QMap<QString, QPolygonF> &b, double tolerance)
{
    // Different sets of names fail at once; keys() of a QMap are sorted, so order of insertion
    // does not matter.
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const QPolygonF &p = it.value(), &q = b.value(it.key());
        if (p.size() != q.size())
            return false;
        for (int i = 0; i < p.size(); ++i) {
            if (QLineF(p.at(i), q.at(i)).length() > tolerance)
                return false;
        }
    }
    return true;
}

// The lines in which two texts differ, each with its counterpart.
QString changedLines(const QByteArray &before, const QByteArray &after)
{
    // Lines are paired by position only: one inserted line makes every later line differ. A side
    // with fewer lines yields empty texts through value(i).
    const QList<QByteArray> a = before.split('\n'), b = after.split('\n');
    QStringList changed;
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        const QByteArray x = a.value(i), y = b.value(i);
        if (x != y)
            changed << QString::fromUtf8(x.trimmed()) + "\n  became " + QString::fromUtf8(y.trimmed());
    }
    return changed.join('\n');
}

} // namespace

// Test slots run by the harness; QtTest calls init before each slot and pairs every slot named
// X_data with X, running X once per row.
class TestDocumentXml : public QObject
{
    Q_OBJECT

private slots:
    // Clears recorded prompts and resets the Mifare and NTAG types, so tests that count prompts or
    // compare settings to a snapshot do not see what an earlier test left.
    void init()
    {
        UiPrompt::clearHistory();
        AppSettings::setValue("SmartCard/M1", "CardType", 0);
        AppSettings::setValue("SmartCard/Ntag", "CardType", 0);
        // New sides start without the tracks of a magnetic stripe.
        AppSettings::setValue("Application", "MagCardType", 0u);
    }

    // The whole text: declaration, document type, the card of the side
    // shown, the side not shown first, chip lists only where they hold
    // entries, with their attribute order and number forms.
    void writtenText()
    {
        Document doc;
        // Both sides declare the Mifare and 4442 chips; the view's CardType attribute holds the
        // combined flags as one decimal number.
        doc.front->setCardType(DrawScene::M1 | DrawScene::Card4442);
        doc.back->setCardType(DrawScene::M1 | DrawScene::Card4442);
        doc.front->m_m1Blocks << block(1, 2, true, "0102") << block(15, 3, false, "");
        // The second block takes its data from a database column, and the ampersand in the column
        // name must come out escaped as &amp;.
        doc.front->m_m1Blocks[1].source = 1;
        doc.front->m_m1Blocks[1].dbColumn = "Card & No";
        doc.back->m_pCard4442->cardType = 1;
        doc.back->m_pCard4442->key = "1234";
        // Row -1 stands before row 2 in the expected text, so rows keep their list order rather
        // than being sorted.
        doc.back->m_pCard4442->rows << page(-1, true, "4321") << page(2, false, "00FF", 1, "Name");
        // The document's own Mifare type, whatever the setting says.
        doc.front->m_m1CardType = 1;
        // The shown side is written last, so side 1 comes first in the expected text.
        doc.view->setCardSide(2);

        // Four-space indentation and a fixed attribute order; no MayLock attribute appears since
        // no entry sets it, and lists with no entries (the front's NTAG and 4442, the back's
        // Mifare) are absent.
        const QByteArray expected =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE TOMBRA>\n"
            "<view width=\"1012\" height=\"648\" DocDpiX=\"300\" DocDpiY=\"300\" Layout=\"1\" CardType=\"65792\">\n"
            "    <Scene side=\"1\">\n"
            "        <M1Sectors M1Type=\"1\">\n"
            "            <M1Block SectorID=\"1\" BlockID=\"2\" KeyType=\"1\" Key=\"A0A1A2A3A4A5\" SourceType=\"0\" IsWrite=\"1\" data=\"0102\" dbColumn=\"\"/>\n"
            "            <M1Block SectorID=\"15\" BlockID=\"3\" KeyType=\"1\" Key=\"A0A1A2A3A4A5\" SourceType=\"1\" IsWrite=\"0\" data=\"\" dbColumn=\"Card &amp; No\"/>\n"
            "        </M1Sectors>\n"
            "    </Scene>\n"
            "    <Scene side=\"2\">\n"
            "        <Pages4442 CardType4442=\"1\" Key4442=\"1234\">\n"
            "            <NTagPageData PageNum=\"-1\" SourceType=\"0\" IsWrite=\"1\" data=\"4321\" dbColumn=\"\"/>\n"
            "            <NTagPageData PageNum=\"2\" SourceType=\"1\" IsWrite=\"0\" data=\"00FF\" dbColumn=\"Name\"/>\n"
            "        </Pages4442>\n"
            "    </Scene>\n"
            "</view>\n";
        // Compared as strings so a mismatch prints readable text rather than bytes.
        QCOMPARE(QString::fromUtf8(doc.view->documentXml()), QString::fromUtf8(expected));
    }

    // Written chip lists read back into the same records, on the side they
    // came from, and the document opens on the side it was saved on.
    void chipListsRoundTrip()
    {
        Document doc;
        doc.front->m_ntagPages << page(4, true, "DEADBEEF") << page(2, true, "", 1, "Id");
        doc.front->m_ntagPages[1].mayLock = true;   // allowed to lock the tag
        // A high sector and block number with sixteen bytes of hex data, which must read back
        // unchanged.
        doc.back->m_m1Blocks << block(39, 15, true, "001122334455FF078069AABBCCDDEEFF");
        doc.back->m_m1CardType = 1;
        doc.back->m_pCard4442->rows << page(-1, true, "FFFFFF");
        doc.front->m_ntagCardType = 3;
        doc.view->setCardSide(2);
        // Saved while side 2 is shown, so side 2 must be the side shown after reading.
        const QByteArray xml = doc.view->documentXml();
        // The permission to lock is written where it was given, and only there.
        QCOMPARE(xml.count("MayLock=\"1\""), 1);
        // The flag is written as the last attribute, after dbColumn.
        QVERIFY(xml.contains("<NTagPageData PageNum=\"2\" SourceType=\"1\" IsWrite=\"1\" data=\"\" dbColumn=\"Id\" MayLock=\"1\"/>"));

        Document copy;
        // On a refusal the reason is printed with the failure.
        QVERIFY2(copy.read(xml), qPrintable(copy.error));
        QCOMPARE(copy.view->cardSide(), 2);
        // The types are the document's own: reading changes no setting.
        QCOMPARE(copy.front->m_ntagCardType, 3);
        QCOMPARE(copy.back->m_m1CardType, 1);
        // init set the NTAG type setting to 0; reading a file that says 3 leaves it there and
        // keeps 3 only on the document.
        QCOMPARE(AppSettings::value("SmartCard/Ntag", "CardType").toInt(), 0);
        QCOMPARE(copy.front->m_ntagPages.size(), 2);
        QCOMPARE(copy.front->m_ntagPages.at(1).dbColumn, QStringLiteral("Id"));
        // Whole-record equality, so page number, write flag, data, source, column and the lock
        // permission all came back.
        QCOMPARE(copy.front->m_ntagPages, doc.front->m_ntagPages);
        QCOMPARE(copy.back->m_m1Blocks.size(), 1);
        QCOMPARE(copy.back->m_m1Blocks.at(0).data, doc.back->m_m1Blocks.at(0).data);
        QCOMPARE(copy.back->m_pCard4442->rows.at(0).pageNum, -1);
        // The copy writes the same bytes, so nothing was lost or reordered on the way through
        // text.
        QCOMPARE(copy.view->documentXml(), xml);

        // Once for each side that holds chip lists.
        QCOMPARE(UiPrompt::history().size(), 2);
        // The last prompt shown on reading is the notice that the file holds chip write data.
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Load File"));
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("File contains smart card write data."));
    }

    void entryAttributes_data()
    {
        // Columns: the entry text, whether readXml accepts it, and the fields expected after the
        // call.
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("isWrite");
        QTest::addColumn<int>("sector");
        QTest::addColumn<QString>("key");
        // IsWrite is 0 or 1: another number is no entry.
        QTest::newRow("IsWrite 0") << QByteArray("<M1Block SectorID=\"3\" BlockID=\"1\" IsWrite=\"0\" Key=\"\" data=\"\"/>")
                                   << true << false << 3 << QString();
        QTest::newRow("IsWrite 1") << QByteArray("<M1Block SectorID=\"4\" BlockID=\"0\" IsWrite=\"1\" Key=\"K\" data=\"\"/>")
                                   << true << true << 4 << QStringLiteral("K");
        QTest::newRow("IsWrite 2") << QByteArray("<M1Block SectorID=\"4\" BlockID=\"0\" IsWrite=\"2\" Key=\"K\" data=\"\"/>")
                                   << false << false << 4 << QStringLiteral("K");
        QTest::newRow("IsWrite word") << QByteArray("<M1Block SectorID=\"5\" BlockID=\"0\" IsWrite=\"true\" Key=\"\" data=\"\"/>")
                                      << false << false << 5 << QString();
        // The entry is refused yet isWrite already reads true and sector stays INT_MIN: fields of
        // a refused entry show partial parsing and say nothing about the file.
        QTest::newRow("sector word") << QByteArray("<M1Block SectorID=\"x\" BlockID=\"0\" IsWrite=\"1\" Key=\"\" data=\"\"/>")
                                     << false << true << int(INT_MIN) << QString();
    }

    // Reads one element through BlockValue::readXml and checks both its verdict and the fields it
    // leaves.
    void entryAttributes()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, taken);
        QFETCH(bool, isWrite);
        QFETCH(int, sector);
        QFETCH(QString, key);
        // The trailing <after/> element lets the check see where readXml stopped.
        QXmlStreamReader reader(ChipEntries::complete(element) + "<after/>");
        QVERIFY(reader.readNextStartElement());
        BlockValue entry;
        QCOMPARE(entry.readXml(&reader), taken);
        // Accepted or refused, the reader must end on the entry's end element, so a refused entry
        // does not leave the stream in the middle of the element.
        QVERIFY(reader.isEndElement());
        QCOMPARE(entry.isWrite, isWrite);
        QCOMPARE(entry.sector, sector);
        QCOMPARE(entry.key, key);
        // Key type and data come out as 0 and empty in every row, taken or not.
        QCOMPARE(entry.keyType, 0);
        QCOMPARE(entry.data, QString());
    }

    // Every number of a document's chip lists is parsed with a check: an
    // entry whose sector, block, page or row is no whole number in range, or
    // whose other numbers do not parse, refuses the document with the
    // reason a write-list file is refused for (never read as 0, never left
    // out). A missing one: attributeNamesChecked.
    void chipListNumbers_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("refused");
        // Each list opens with one valid entry, so the bad entry is the second and the refusal
        // must come from it, not from the first.
        const QByteArray m1 = "<M1Sectors M1Type=\"1\"><M1Block SectorID=\"5\" BlockID=\"1\" IsWrite=\"1\"/>";
        const QByteArray ntag = "<NtagPages NtagCardType=\"0\"><NTagPageData PageNum=\"5\" IsWrite=\"1\"/>";
        const QByteArray sle = "<Pages4442 CardType4442=\"1\" Key4442=\"FFFF\"><NTagPageData PageNum=\"5\" IsWrite=\"1\"/>";
        // Sixteen bytes of hex data for the block-3 row, so that in the 2^32 row only the sector
        // is wrong.
        const QByteArray keys = " data=\"C0C1C2C3C4C5FF078069D0D1D2D3D4D5\"";
        // Joins head, bad entry and closing tag into one list text, paired with the detail the
        // refusal must name.
        auto row = [](const char *name, const QByteArray &head, const QByteArray &entry, const char *end,
                      const QString &refused) { QTest::newRow(name) << head + entry + end << refused; };
        // 4294967296 is one past the unsigned 32-bit range; a reader that kept only 32 bits would
        // see sector 0 and accept it.
        row("sector 2^32", m1, "<M1Block SectorID=\"4294967296\" BlockID=\"3\" IsWrite=\"1\"" + keys + "/>",
            "</M1Sectors>", "SectorID=4294967296, BlockID=3");
        row("sector 99999999999", m1, "<M1Block SectorID=\"99999999999\" BlockID=\"1\" IsWrite=\"1\"/>",
            "</M1Sectors>", "SectorID=99999999999, BlockID=1");
        row("sector abc", m1, "<M1Block SectorID=\"abc\" BlockID=\"1\" IsWrite=\"1\"/>", "</M1Sectors>",
            "SectorID=abc, BlockID=1");
        // Fractions, a plus sign and negatives are refused rather than rounded, stripped or
        // wrapped.
        row("block 1.5", m1, "<M1Block SectorID=\"0\" BlockID=\"1.5\" IsWrite=\"1\"/>", "</M1Sectors>",
            "SectorID=0, BlockID=1.5");
        row("sector +1", m1, "<M1Block SectorID=\"+1\" BlockID=\"1\" IsWrite=\"1\"/>", "</M1Sectors>",
            "SectorID=+1, BlockID=1");
        row("sector negative", m1, "<M1Block SectorID=\"-1\" BlockID=\"1\" IsWrite=\"1\"/>", "</M1Sectors>",
            "SectorID=-1, BlockID=1");
        // A key type that does not parse is named by KeyType after the place, not read as 0.
        row("key type abc", m1, "<M1Block SectorID=\"0\" BlockID=\"1\" KeyType=\"abc\" IsWrite=\"1\"/>",
            "</M1Sectors>", "SectorID=0, BlockID=1, KeyType=abc");
        row("write flag 1.5", m1, "<M1Block SectorID=\"0\" BlockID=\"1\" IsWrite=\"1.5\"/>", "</M1Sectors>",
            "SectorID=0, BlockID=1, IsWrite=1.5");
        // A write flag of 7 is neither 0 nor 1 and is refused with IsWrite named.
        row("write flag 7", m1, "<M1Block SectorID=\"5\" BlockID=\"0\" IsWrite=\"7\"/>", "</M1Sectors>",
            "SectorID=5, BlockID=0, IsWrite=7");
        row("page 9999999999", ntag, "<NTagPageData PageNum=\"9999999999\" IsWrite=\"1\"/>", "</NtagPages>",
            "PageNum=9999999999");
        row("page abc", ntag, "<NTagPageData PageNum=\"abc\" IsWrite=\"1\"/>", "</NtagPages>", "PageNum=abc");
        row("page 1.5", ntag, "<NTagPageData PageNum=\"1.5\" IsWrite=\"1\"/>", "</NtagPages>", "PageNum=1.5");
        row("page +1", ntag, "<NTagPageData PageNum=\"+1\" IsWrite=\"1\"/>", "</NtagPages>", "PageNum=+1");
        // An NTAG page of -1 is refused, while the 4442 list accepts row -1 (writtenText); the
        // "row -7" case shows that no other negative row passes.
        row("page negative", ntag, "<NTagPageData PageNum=\"-1\" IsWrite=\"1\"/>", "</NtagPages>", "PageNum=-1");
        // A source of 2 is refused like a flag; for pages the place begins with the page number.
        row("page source 2", ntag, "<NTagPageData PageNum=\"6\" SourceType=\"2\" IsWrite=\"1\"/>", "</NtagPages>",
            "PageNum=6, SourceType=2");
        // The same 32-bit wrap check for a 4442 row.
        row("row 2^32", sle, "<NTagPageData PageNum=\"4294967296\" IsWrite=\"1\"/>", "</Pages4442>",
            "PageNum=4294967296");
        row("row abc", sle, "<NTagPageData PageNum=\"abc\" IsWrite=\"1\"/>", "</Pages4442>", "PageNum=abc");
        row("row +1", sle, "<NTagPageData PageNum=\"+1\" IsWrite=\"1\"/>", "</Pages4442>", "PageNum=+1");
        row("row -7", sle, "<NTagPageData PageNum=\"-7\" IsWrite=\"1\"/>", "</Pages4442>", "PageNum=-7");
    }

    // Reads the list inside a whole document and expects the exact refusal, no prompt and
    // untouched settings.
    void chipListNumbers()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, refused);
        const AppSettings::Snapshot before = AppSettings::snapshot();
        Document doc;
        QVERIFY(!doc.read(wrap(ChipEntries::complete(list))));
        // The reason names the setting that failed, or the place.
        const QRegularExpression setting("(KeyType|IsWrite|SourceType)=");
        const QRegularExpressionMatch flag = setting.match(refused);
        // Details naming KeyType, IsWrite or SourceType get the flag message: "SectorID=5,
        // BlockID=0, IsWrite=7" gives "An entry's IsWrite is neither 0 nor 1 (SectorID=5,
        // BlockID=0, IsWrite=7)". All other details get the outside-the-card message.
        const QString reason = flag.hasMatch()
                                   ? QString("An entry's %1 is neither 0 nor 1 (%2)").arg(flag.captured(1), refused)
                                   : QString("An entry lies outside the card (%1)").arg(refused);
        QCOMPARE(doc.error, reason);
        // No prompt is shown for a refused document, and its numbers reach no setting.
        QVERIFY(UiPrompt::history().isEmpty());
        QCOMPARE(AppSettings::snapshot(), before);
    }

    // Every text a document holds (an item's name, texts and column, a chip
    // entry's key, data and column, the contact chip's PIN) reads back
    // exactly as it was, or the document is not written at all and the
    // reason names where the first text XML cannot hold stands, its
    // attribute and the character. The texts draw every class of code point
    // (XmlTexts). TOMBRA_XMLTEXT_ROUNDS=n runs n times as many.
    void generatedTextsReadBackOrRefuse()
    {
        // 120 rounds by default; the environment value multiplies them, with unset or 0 counting
        // as 1.
        const int rounds = qMax(1, qEnvironmentVariableIntValue("TOMBRA_XMLTEXT_ROUNDS")) * 120;
        // A fixed seed, so a failing round repeats with the same texts.
        QRandomGenerator random(20261215);
        int readBack = 0;
        int refused = 0;
        // The attribute names that caused refusals, reported once at the end.
        QSet<QString> refusedFor;
        for (int round = 0; round < rounds; ++round) {
            // Half the documents hold only texts XML can hold; in the others
            // each text may hold anything.
            const bool clean = random.bounded(2) == 0;
            // Redraws until the text is writable, except that in a mixed document each draw is
            // kept as it is one time in three, writable or not, so most texts stay writable even
            // there.
            auto draw = [&random, clean]() {
                for (;;) {
                    const QString text = XmlTexts::drawText(random);
                    if (!clean && random.bounded(3) == 0)
                        return text;
                    if (XmlTexts::firstUnwritable(text).isEmpty())
                        return text;
                }
            };
            Document doc;
            // A one-item document read from text provides a text item on the front side to fill.
            QVERIFY(doc.read(wrap("<text ObjectName=\"T\" IsPrint=\"1\" Opacity=\"100\" width=\"200\" height=\"40\"/>")));
            GraphicsItem *item = firstCardItem(doc.front);
            QVERIFY(item);
            // The leading T keeps the name non-empty and gives the item's place in the reason.
            const QString name = "T" + draw();
            item->setObjectName(name);
            item->textPrefix = draw();
            item->textSuffix = draw();
            item->dateFormat = draw();
            item->m_text = draw();
            item->dbColumn = draw();
            // Entries not written: what they hold is no write the list's
            // rules judge, and any text reads back.
            BlockValue m1 = block(1, 0, false, draw());
            m1.key = draw();
            m1.dbColumn = draw();
            doc.front->m_m1Blocks << m1;
            // An unwritten NTAG page 4 with source 1 and drawn data and column.
            doc.front->m_ntagPages << page(4, false, draw(), 1, draw());
            // The 4442 key is written as the list's Key4442 attribute.
            doc.front->m_pCard4442->key = draw();
            doc.front->m_pCard4442->rows << page(-1, false, draw(), 0, draw());

            // The oracle: the first text in the order of the file that XML
            // cannot hold, with where it stands.
            const QString itemPlace = QString("Item \"%1\"").arg(name);
            // In the order the writer meets them: the item's attributes, then the Mifare, NTAG and
            // 4442 lists; each entry holds the place, the attribute and the text.
            const QList<std::tuple<QString, QString, QString>> texts{
                {itemPlace, "ObjectName", name},
                {itemPlace, "textPrefix", item->textPrefix},
                {itemPlace, "textSuffix", item->textSuffix},
                {itemPlace, "dateFormat", item->dateFormat},
                {itemPlace, "string", item->m_text},
                {itemPlace, "DatabaseColumn", item->dbColumn},
                {"M1Block SectorID=1, BlockID=0", "Key", m1.key},
                {"M1Block SectorID=1, BlockID=0", "data", m1.data},
                {"M1Block SectorID=1, BlockID=0", "dbColumn", m1.dbColumn},
                {"NTagPageData PageNum=4", "data", doc.front->m_ntagPages.at(0).data},
                {"NTagPageData PageNum=4", "dbColumn", doc.front->m_ntagPages.at(0).dbColumn},
                {"Pages4442", "Key4442", doc.front->m_pCard4442->key},
                {"NTagPageData PageNum=-1", "data", doc.front->m_pCard4442->rows.at(0).data},
                {"NTagPageData PageNum=-1", "dbColumn", doc.front->m_pCard4442->rows.at(0).dbColumn},
            };
            QString expected;
            // The expected reason comes from the first text holding an unwritable character, e.g.
            // an item column holding U+0001 with nothing earlier gives "Item \"T...\",
            // DatabaseColumn: U+0001".
            for (const auto &text : texts) {
                const QString character = XmlTexts::firstUnwritable(std::get<2>(text));
                if (!character.isEmpty()) {
                    expected = QString("%1, %2: %3").arg(std::get<0>(text), std::get<1>(text), character);
                    break;
                }
            }

            QString why;
            const QByteArray xml = doc.view->documentXml(&why);
            const QString context = QString("round %1: %2").arg(round).arg(expected);
            if (!expected.isEmpty()) {
                // A refused document writes no bytes at all, not a partial text.
                QVERIFY2(xml.isEmpty(), qPrintable(context));
                QCOMPARE(why, expected);
                // Recovers the attribute name of the refusing text from the place-and-attribute
                // prefix; expected was built from one of these entries, so the search always finds
                // one.
                refusedFor << std::get<1>(*std::find_if(texts.begin(), texts.end(), [&expected](const auto &t) {
                    return expected.startsWith(QString("%1, %2:").arg(std::get<0>(t), std::get<1>(t)));
                }));
                ++refused;
                continue;
            }
            // A writable document must write bytes and give no reason.
            QVERIFY2(!xml.isEmpty() && why.isEmpty(), qPrintable(why));
            Document copy;
            UiPrompt::clearHistory();
            QVERIFY2(copy.read(xml), qPrintable(copy.error));
            GraphicsItem *back = firstCardItem(copy.front);
            QVERIFY(back);
            QCOMPARE(back->objectName(), name);
            QCOMPARE(back->textPrefix, item->textPrefix);
            QCOMPARE(back->textSuffix, item->textSuffix);
            QCOMPARE(back->dateFormat, item->dateFormat);
            QCOMPARE(back->m_text, item->m_text);
            QCOMPARE(back->dbColumn, item->dbColumn);
            // Whole-record equality on each list, so keys, data and columns all came back exactly.
            QVERIFY(copy.front->m_m1Blocks == doc.front->m_m1Blocks);
            QVERIFY(copy.front->m_ntagPages == doc.front->m_ntagPages);
            // The copy's 4442 record must exist before it is compared.
            QVERIFY(copy.front->m_pCard4442 && *copy.front->m_pCard4442 == *doc.front->m_pCard4442);
            ++readBack;
        }
        qInfo("Documents read back: %d; refused: %d, for %s", readBack, refused,
              qPrintable(QStringList(refusedFor.values()).join(' ')));
        // With half the documents mixed and some text in most of them kept unwritable, both
        // outcomes come often; at least a third must read back and a quarter be refused.
        QVERIFY(readBack >= rounds / 3 && refused >= rounds / 4);
    }

    // A save that would lose a text is refused before the file is touched:
    // the old file keeps its bytes, and the operator is told which item and
    // which character.
    void refusedSaveLeavesTheFile_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("character");
        // The column holds one unpaired high surrogate, which has no UTF-8 form.
        QTest::newRow("lone surrogate (an .xlsx _xD800_)") << QString(QChar(0xD800)) << "U+D800";
        QTest::newRow("control inside") << QString("Chip") + QChar(1) + "No" << "U+0001";
        // U+FFFE is a noncharacter that XML does not allow.
        QTest::newRow("U+FFFE") << QString("Name") + QChar(0xFFFE) << "U+FFFE";
    }

    void refusedSaveLeavesTheFile()
    {
        QFETCH(QString, column);
        QFETCH(QString, character);
        // A fresh folder, so the list of files afterwards shows whether anything was left beside
        // the document.
        const QString folder = TestHarness::makeFolder("refusedsave");
        const QString path = folder + "/card.tmb";
        // Known bytes that are no document at all; a save that touched them would change them.
        const QByteArray old = "the old document, whole";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(old);
        }
        Document doc;
        QVERIFY(doc.read(wrap("<text ObjectName=\"Name\" IsPrint=\"1\" Opacity=\"100\" width=\"200\" height=\"40\"/>")));
        // The read item takes the unwritable column, so only that text stands in the way of the
        // save.
        firstCardItem(doc.front)->dbColumn = column;
        UiPrompt::clearHistory();
        // The save reports failure.
        QVERIFY(!doc.view->saveFile(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        // Hidden files included: card.tmb is the only file, so no temporary file remains.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"card.tmb"});
        // Exactly one prompt, naming the item, the attribute and the character, and not claiming
        // the file saved.
        QCOMPARE(UiPrompt::history().size(), 1);
        const QString told = UiPrompt::lastRequest().text;
        QVERIFY2(told.contains(QString("Item \"Name\", DatabaseColumn: %1").arg(character)), qPrintable(told));
        QVERIFY2(!told.contains("File saved"), qPrintable(told));
    }

    // Assignment fills a fixed record: its position stays, the rest is taken;
    // list copies keep every position.
    void assignmentKeepsPosition()
    {
        BlockValue fixed = block(5, 2, false, "00");
        const BlockValue other = block(7, 1, true, "A1B2");
        // The mismatched sector and block each log one debug line; QtTest fails the slot if a
        // declared message does not appear.
        QTest::ignoreMessage(QtDebugMsg, "sector mismatch!");
        QTest::ignoreMessage(QtDebugMsg, "block mismatch!");
        // Sector 5 and block 2 stay; the write flag and data come from sector 7, block 1.
        fixed = other;
        QCOMPARE(fixed.sector, 5);
        QCOMPARE(fixed.block, 2);
        QVERIFY(fixed.isWrite);
        QCOMPARE(fixed.data, QString("A1B2"));

        NtagPageValue row = page(3, false, "00");
        QTest::ignoreMessage(QtDebugMsg, "page addr mismatch!");
        // Row -1 assigned onto page 3: the page number stays 3, column and source are taken.
        row = page(-1, true, "123456", 1, "Pin");
        QCOMPARE(row.pageNum, 3);
        QCOMPARE(row.dbColumn, QString("Pin"));
        QCOMPARE(row.source, 1);

        // Each page in the list keeps its own number, 4 then -1, unlike assignment into a fixed
        // record.
        const QList<NtagPageValue> copy = QList<NtagPageValue>{page(4, true, "01"), page(-1, true, "02")};
        QCOMPARE(pageNumbers(copy), (QStringList{"4", "-1"}));
    }

    // A chip list holds its entries and nothing else: an element of another
    // name (a damaged entry name, another case, a wrapper, an entry inside an
    // entry) refuses the document, naming the element and its line, so that
    // no entry goes missing without a word.
    void foreignElementsInChipLists_data()
    {
        QTest::addColumn<QByteArray>("lists");
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("line");
        const QByteArray good = "<M1Block SectorID=\"4\" BlockID=\"0\" IsWrite=\"0\"/>\n";
        QTest::newRow("damaged Mifare name") << "<M1Sectors M1Type=\"0\">\n" + good
                                                    + "<M1B_ock SectorID=\"5\" BlockID=\"0\" IsWrite=\"1\"/>\n</M1Sectors>"
                                             << "M1B_ock" << 3;
        QTest::newRow("Mifare name in lower case") << "<M1Sectors M1Type=\"0\">\n" + good + good
                                                          + "<m1block SectorID=\"5\" BlockID=\"0\" IsWrite=\"1\"/></M1Sectors>"
                                                   << "m1block" << 4;
        QTest::newRow("wrapped NTAG page") << QByteArray("<NtagPages NtagCardType=\"2\">\n<NTagPageData PageNum=\"4\" IsWrite=\"0\"/>"
                                                         "\n<foreign><NTagPageData PageNum=\"9\" IsWrite=\"0\"/></foreign></NtagPages>")
                                           << "foreign" << 3;
        QTest::newRow("page inside a page") << QByteArray("<NtagPages>\n<NTagPageData PageNum=\"4\" IsWrite=\"0\">\n"
                                                          "<NTagPageData PageNum=\"5\" IsWrite=\"0\"/></NTagPageData></NtagPages>")
                                            << "NTagPageData" << 3;
        QTest::newRow("contact row wrapped") << QByteArray("<Pages4442 CardType4442=\"0\" Key4442=\"ABCDEF\">\n<other>"
                                                           "<NTagPageData PageNum=\"2\" IsWrite=\"0\"/></other></Pages4442>")
                                             << "other" << 2;
    }

    void foreignElementsInChipLists()
    {
        QFETCH(QByteArray, lists);
        QFETCH(QString, element);
        QFETCH(int, line);
        Document doc;
        // Whatever the list holds besides the stray element would read; the element alone refuses
        // the document.
        QVERIFY(!doc.read(wrap(ChipEntries::complete(lists))));
        QCOMPARE(doc.error, QString("The list holds an element that is not one of its entries <%1> (line %2)").arg(element).arg(line));
        QVERIFY(UiPrompt::history().isEmpty());
    }

    // An entry or a list holding an attribute it does not know (a damaged
    // name, another case, a control character inside a name), or missing
    // one it needs, refuses the document, naming the element, the attribute
    // and the line: it is never read as a missing attribute's default.
    void attributeNamesChecked_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("told");
        using ChipEntries::complete;
        const QByteArray m1 = complete("\n<M1Sectors M1Type=\"0\">\n<M1Block SectorID=\"1\" BlockID=\"0\"/>\n");
        const QByteArray ntag = complete("\n<NtagPages NtagCardType=\"0\">\n<NTagPageData PageNum=\"5\"/>\n");
        // %1 is the element with its identifying attributes, %2 the attribute, %3 the line.
        const QString unknown = "<%1> holds an attribute it does not know: %2 (line %3)";
        const QString lacking = "<%1> lacks an attribute it needs: %2 (line %3)";
        auto row = [](const char *name, const QByteArray &list, const QString &told) {
            QTest::newRow(name) << list << told;
        };
        // Unknown: the entry is whole but for the damaged name.
        row("Mifare data as Data",
            m1 + complete("<M1Block SectorID=\"2\" BlockID=\"1\" IsWrite=\"1\" Data=\"" + QByteArray(32, 'A') + "\"/>") + "\n</M1Sectors>",
            unknown.arg("M1Block SectorID=2, BlockID=1", "Data").arg(4));
        // A difference of case alone makes the name unknown.
        row("tag SourceType as Sourcetype",
            ntag + complete("<NTagPageData PageNum=\"6\" Sourcetype=\"1\" dbColumn=\"Id\"/>") + "\n</NtagPages>",
            unknown.arg("NTagPageData PageNum=6", "Sourcetype").arg(4));
        // The control character inside the name is shown as <U+0019> in the message.
        row("control character inside a name",
            ntag + complete("<NTagPageData PageNum=\"7\" da\x19ta=\"01020304\"/>") + "\n</NtagPages>",
            unknown.arg("NTagPageData PageNum=7", "da<U+0019>ta").arg(4));
        // A namespace prefix keeps x:data from counting as data; it is reported with its prefix.
        row("a prefix before a name",
            ntag + complete("<NTagPageData PageNum=\"7\" x:data=\"01020304\" xmlns:x=\"urn:x\"/>") + "\n</NtagPages>",
            unknown.arg("NTagPageData PageNum=7", "x:data").arg(4));
        row("Mifare type as M1type", "\n<M1Sectors M1type=\"1\">\n</M1Sectors>", unknown.arg("M1Sectors", "M1type").arg(2));
        row("tag list with a stray attribute", "\n<NtagPages NtagCardType=\"2\" Key4442=\"FFFFFF\">\n</NtagPages>",
            unknown.arg("NtagPages", "Key4442").arg(2));
        // Missing: written out whole but for the one attribute.
        row("Mifare data missing",
            m1 + "<M1Block SectorID=\"2\" BlockID=\"2\" KeyType=\"0\" Key=\"FFFFFFFFFFFF\" SourceType=\"0\" IsWrite=\"1\" "
                 "dbColumn=\"\"/>\n</M1Sectors>",
            lacking.arg("M1Block SectorID=2, BlockID=2", "data").arg(4));
        row("Mifare key type missing",
            m1 + "<M1Block SectorID=\"2\" BlockID=\"2\" Key=\"FFFFFFFFFFFF\" SourceType=\"0\" IsWrite=\"1\" data=\"\" "
                 "dbColumn=\"\"/>\n</M1Sectors>",
            lacking.arg("M1Block SectorID=2, BlockID=2", "KeyType").arg(4));
        row("tag source missing",
            ntag + "<NTagPageData PageNum=\"8\" IsWrite=\"1\" data=\"01020304\" dbColumn=\"Id\"/>\n</NtagPages>",
            lacking.arg("NTagPageData PageNum=8", "SourceType").arg(4));
        // With the page number absent, the place reads PageNum=(missing).
        row("page missing", ntag + "<NTagPageData SourceType=\"0\" IsWrite=\"1\" data=\"01020304\" dbColumn=\"\"/>\n</NtagPages>",
            lacking.arg("NTagPageData PageNum=(missing)", "PageNum").arg(4));
        row("write flag missing",
            "\n<Pages4442 CardType4442=\"0\" Key4442=\"FFFFFF\">\n<NTagPageData PageNum=\"2\" SourceType=\"0\" data=\"00\" "
            "dbColumn=\"\"/>\n</Pages4442>",
            lacking.arg("NTagPageData PageNum=2", "IsWrite").arg(3));
    }

    void attributeNamesChecked()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, told);
        const AppSettings::Snapshot before = AppSettings::snapshot();
        Document doc;
        // Refused with the exact message; no prompt and no setting change, as in chipListNumbers.
        QVERIFY(!doc.read(wrap(list)));
        QCOMPARE(doc.error, told);
        QVERIFY(UiPrompt::history().isEmpty());
        QCOMPARE(AppSettings::snapshot(), before);
    }

    // An unknown element of a side (not inside a chip list) is passed over
    // with its content, chip lists inside it included.
    void unknownSideElementSkipped()
    {
        Document doc;
        // A back page set before reading; the read does not empty a list the file does not
        // mention, so page 30 stays.
        doc.back->m_ntagPages << page(30, true, "11111111");
        // The block inside <note> lacks attributes a list entry needs; being skipped with its
        // parent, it causes no refusal.
        QVERIFY(doc.read(wrap("", "<note><M1Sectors><M1Block SectorID=\"7\" IsWrite=\"0\"/></M1Sectors></note>")));
        QVERIFY(doc.back->m_m1Blocks.isEmpty());
        QCOMPARE(pageNumbers(doc.back->m_ntagPages), QStringList{"30"});
        // No chip list was read, so there is no prompt.
        QVERIFY(UiPrompt::history().isEmpty());
    }

    void emptyChipListStillEmptiesTheSide()
    {
        Document doc;
        doc.front->m_m1Blocks << block(1, 1, true, "00");
        // A present but empty list replaces the side's blocks with none and still takes the list's
        // Mifare type.
        QVERIFY(doc.read(wrap("<M1Sectors M1Type=\"1\"/>")));
        QVERIFY(doc.front->m_m1Blocks.isEmpty());
        QCOMPARE(doc.front->m_m1CardType, 1);
        // The empty list still counts as chip data and prompts once.
        QCOMPARE(UiPrompt::history().size(), 1);
    }

    // The card follows the resolution and orientation, not the stored size.
    void cardFromResolutionAndLayout()
    {
        Document doc;
        // Layout 0 at 300 dpi gives a 648 by 1012 portrait card whatever width 5 and height 7 say;
        // the card type applies to both sides.
        QVERIFY(doc.read("<view width=\"5\" height=\"7\" DocDpiX=\"300\" DocDpiY=\"300\" Layout=\"0\" "
                         "CardType=\"65794\"><Scene side=\"1\"/><Scene side=\"2\"/></view>"));
        for (DrawScene *side : {doc.front, doc.back}) {
            QCOMPARE(side->sceneRect(), QRectF(0, 0, 648, 1012));
            QCOMPARE(side->cardDirection(), DrawScene::Portrait);
            QCOMPARE(side->cardType(), 65794u);
        }
        // Side 2 comes last in the text and is the side shown after reading, as the writer puts
        // the shown side last.
        QCOMPARE(doc.view->cardSide(), 2);
    }

    void notACardDocument_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // A root other than view, no text at all, and a view whose Scene never closes are each
        // refused.
        QTest::newRow("other root") << QByteArray("<card><Scene side=\"1\"/></card>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("broken") << QByteArray("<view width=\"1\"><Scene side=\"1\"></view>");
    }

    void notACardDocument()
    {
        QFETCH(QByteArray, xml);
        Document doc;
        QVERIFY(!doc.read(xml));
    }

    // Items take z 0, 1, 2 ... in file order; print blocks and tracks keep
    // their own; the track read last of each name stays.
    void stackingOrderAndTracks()
    {
        Document doc;
        // Stored z values 9 and 3 are replaced by file order, while the print block keeps its 50
        // and takes no place in the count: A gets 0 and the text 1. The rect inside the unknown
        // note is skipped.
        const QByteArray front = "<rect ObjectName=\"A\" z=\"9\" width=\"100\" height=\"100\"/>"
                                 "<printBlock ObjectName=\"P\" z=\"50\" width=\"100\" height=\"100\"/>"
                                 "<note><rect ObjectName=\"hidden\"/></note>"
                                 "<text z=\"3\" width=\"100\" height=\"40\" string=\"x\" TextAlign=\"33\"/>";
        // Two Track 2 items: the one read later, with string second, replaces the first.
        const QByteArray back = "<MagTrack ObjectName=\"Track 2\" MagTrack=\"2\" z=\"100\" string=\"first\"/>"
                                "<MagTrack ObjectName=\"Track 1\" MagTrack=\"1\" z=\"100\" string=\"one\"/>"
                                "<MagTrack ObjectName=\"Track 2\" MagTrack=\"2\" z=\"101\" string=\"second\"/>";
        QVERIFY(doc.read(wrap(front, back)));

        QMap<QString, double> z;
        for (QGraphicsItem *item : doc.front->layerItems())
            z.insert(static_cast<GraphicsItem *>(item)->objectName(), item->zValue());
        // A, P and the unnamed text; the hidden rect is absent.
        QCOMPARE(z.size(), 3);
        QCOMPARE(z.value("A"), 0.0);
        QCOMPARE(z.value("P"), 50.0);
        QVERIFY(!z.contains("hidden"));
        // The unnamed item got the next item name.
        const QString textName = z.keys().at(z.values().indexOf(1.0));
        QVERIFY(textName.startsWith("Item "));

        QStringList tracks;
        for (QGraphicsItem *item : doc.back->topLevelItems(Qt::AscendingOrder)) {
            // Only tracks stand on the back here, so each top-level item is taken as a card item
            // and tracks are picked out with qobject_cast.
            if (auto *track = qobject_cast<GraphicsMagTrackItem *>(static_cast<GraphicsItem *>(item)))
                tracks << track->objectName() + "=" + track->m_text;
        }
        // Sorted so the check does not depend on stacking order.
        tracks.sort();
        QCOMPARE(tracks, (QStringList{"Track 1=one", "Track 2=second"}));
    }

    void groupOfReadableChildren()
    {
        Document doc;
        // The list inside the group is dropped, not taken as the side's list, although its block
        // lacks attributes a list entry needs.
        QVERIFY(doc.read(wrap("<rect ObjectName=\"before\" width=\"50\" height=\"50\"/>"
                              "<group rotate=\"0\"><rect ObjectName=\"a\" Left=\"10\" width=\"50\" height=\"50\"/>"
                              "<M1Sectors><M1Block SectorID=\"5\"/></M1Sectors>"
                              "<ellipse ObjectName=\"b\" Left=\"100\" width=\"50\" height=\"50\"/></group>")));
        const QList<QGraphicsItem *> layers = doc.front->topLevelItems(Qt::AscendingOrder);
        // The rect named before, then the group.
        QCOMPARE(layers.size(), 2);
        QCOMPARE(layers.at(1)->type(), int(GraphicsItemGroup::Type));
        // The group takes the next z after the first rect, 1.
        QCOMPARE(layers.at(1)->zValue(), 1.0);
        int members = 0;
        for (QGraphicsItem *child : layers.at(1)->childItems())
            members += child->type() == GraphicsItem::Type ? 1 : 0;
        QCOMPARE(members, 2);
        // Chip lists inside a group are no chip lists of the side.
        QVERIFY(doc.front->m_m1Blocks.isEmpty());
        QVERIFY(UiPrompt::history().isEmpty());
    }

    // A turned group comes back in the same place, open after open.
    void turnedGroupKeepsItsMembers()
    {
        const QByteArray original = wrap("<group rotate=\"30\">"
                                         "<rect ObjectName=\"a\" Left=\"100\" Top=\"100\" width=\"200\" height=\"100\"/>"
                                         "<ellipse ObjectName=\"b\" Left=\"400\" Top=\"100\" width=\"100\" height=\"100\"/>"
                                         "</group>");
        // The first save turns the hand-written text into the writer's own form; the next read and
        // save must reproduce its placements to 0.01.
        QByteArray first;
        {
            Document doc;
            QVERIFY(doc.read(original));
            first = doc.view->documentXml();
        }
        Document doc;
        QVERIFY(doc.read(first));
        const QByteArray second = doc.view->documentXml();
        const QStringList before = placement(first);
        // One group line and two member lines.
        QCOMPARE(before.size(), 3);
        QCOMPARE(placement(second), before);
    }

    void emptyGroupAddsNothing()
    {
        Document doc;
        // Counted before reading; a group with no members, or holding only unknown elements,
        // leaves no item behind.
        const int before = doc.front->items().size();
        QVERIFY(doc.read(wrap("<group rotate=\"30\"></group><group rotate=\"0\"><unknown/></group>")));
        QCOMPARE(doc.front->items().size(), before);
    }

    // Numbers beyond any sane size, or no numbers at all, become sane values
    // when read: nothing turns into NaN or infinity on the next save, and
    // the saved document comes back unchanged, cycle after cycle.
    void hostileNumbersReadAsSaneValues_data()
    {
        QTest::addColumn<QByteArray>("element");
        // Attributes shared by every row, so only the hostile numbers vary.
        const QByteArray base = "IsPrint=\"1\" Opacity=\"100\" PenColor=\"#ff000000\" BrushColor=\"#ffffffff\" ";
        QTest::newRow("huge size and corner")
            << "<rect " + base + "width=\"1e308\" height=\"1e308\" Left=\"1e308\" Top=\"-1e308\"/>";
        QTest::newRow("pen and radii not finite")
            << "<roundrect " + base + "width=\"100\" height=\"50\" PenWidth=\"inf\" ShapeType=\"2\" ShapeRX=\"nan\" "
                                      "ShapeRY=\"1e308\" rx=\"nan\" ry=\"1e308\"/>";
        // A print block keeps its own z rather than taking file order, so a huge z must be made
        // sane instead of being replaced.
        QTest::newRow("print block keeps its z") << "<printBlock " + base + "width=\"100\" height=\"50\" z=\"1e308\"/>";
        // The lowest and highest 32-bit integers as start and span angles.
        QTest::newRow("ellipse angles at the integer ends")
            << "<ellipse " + base + "width=\"100\" height=\"50\" startAngle=\"-2147483648\" spanAngle=\"2147483647\"/>";
        QTest::newRow("polygon points")
            << "<polygon " + base + "width=\"100\" height=\"100\"><point x=\"1e308\" y=\"nan\"/><point x=\"0\" y=\"0\"/>"
                                    "<point x=\"-1e308\" y=\"50\"/></polygon>";
        QTest::newRow("line points") << "<line " + base + "width=\"10\" height=\"10\"><point x=\"inf\" y=\"0\"/>"
                                                          "<point x=\"1e308\" y=\"1e308\"/></line>";
        QTest::newRow("group rotation not a number")
            << "<group rotate=\"nan\"><rect " + base + "width=\"50\" height=\"50\"/></group>";
        // LeterSpacing is the attribute name the reader takes, spelt as it stands.
        QTest::newRow("text sizes") << "<text " + base + "width=\"100\" height=\"40\" string=\"x\" PointSize=\"1e308\" "
                                                         "LeterSpacing=\"nan\" stretch=\"99999\"/>";
        // A requested digit count of two billion; the counter text afterwards may be no longer
        // than MaxCounterDigits.
        QTest::newRow("counter digits") << "<text " + base + "width=\"100\" height=\"40\" textSource=\"2\" "
                                                             "CounterCurrent=\"7\" CounterDigits=\"2000000000\"/>";
        QTest::newRow("barcode") << "<barcode " + base + "width=\"300\" height=\"100\" string=\"123\" symbology=\"9999\" "
                                                         "scale=\"1e308\" whiteSpace=\"100000\" PointSize=\"inf\"/>";
        // Every part of the crop rectangle is huge, negative or not finite.
        QTest::newRow("picture crop") << "<image " + base + "width=\"100\" height=\"100\" fitMode=\"4\" "
                                                            "drawImageRange_X=\"1e308\" drawImageRange_Y=\"nan\" "
                                                            "drawImageRange_W=\"-1e308\" drawImageRange_H=\"inf\"/>";
    }

    void hostileNumbersReadAsSaneValues()
    {
        QFETCH(QByteArray, element);
        QByteArray first;
        {
            Document doc;
            QVERIFY(doc.read(wrap(element)));
            first = doc.view->documentXml();
            // Only simple text items are checked; the counter row shows the digit count was
            // limited.
            if (auto *text = qobject_cast<GraphicsSimpleTextItem *>(firstCardItem(doc.front)))
                QVERIFY(text->sourceText(false).size() <= GraphicsItem::MaxCounterDigits);
        }
        // Every number written after reading must be finite and at most 1e9 in absolute value; the
        // saved text is printed on failure.
        for (double v : numbersIn(first))
            QVERIFY2(qIsFinite(v) && qAbs(v) <= 1e9, first.constData());

        QByteArray again = first;
        // Three more read-and-save cycles must each reproduce the first save exactly, so the sane
        // values do not drift.
        for (int cycle = 0; cycle < 3; ++cycle) {
            Document doc;
            QVERIFY(doc.read(again));
            again = doc.view->documentXml();
            QCOMPARE(QString::fromUtf8(again), QString::fromUtf8(first));
        }
    }

    // Numbers that name no value of a choice read as its default, never as
    // a value outside the enumeration.
    void unknownChoicesReadAsDefaults()
    {
        // Out-of-range values for choices every item kind reads, added to each element below.
        const QByteArray wild = "RibbonType=\"99\" PenStyle=\"77\" PenCapStyle=\"1000\" ShapeType=\"-5\" textSource=\"100\" "
                                "textUpdated=\"9\" UIDFormat=\"12\" ";
        Document doc;
        QVERIFY(doc.read(wrap("<text " + wild + "BorderType=\"40\" width=\"100\" height=\"40\"/>"
                              "<barcode " + wild + "symbology=\"1000\" width=\"300\" height=\"100\"/>"
                              "<barcode2d " + wild + "symbology=\"-7\" width=\"300\" height=\"300\"/>"
                              "<image " + wild + "ImageSource=\"99\" fitMode=\"77\" width=\"100\" height=\"100\"/>",
                              "<MagTrack ObjectName=\"Track 1\" MagTrack=\"9\" MagEncode=\"7\" MagEncodeMode=\"5\" "
                              "MagCoercivity=\"3\"/>")));
        // Counts items checked on both sides.
        int seen = 0;
        for (DrawScene *side : {doc.front, doc.back}) {
            for (QGraphicsItem *top : side->topLevelItems()) {
                auto *item = static_cast<GraphicsItem *>(top);
                if (auto *track = qobject_cast<GraphicsMagTrackItem *>(item)) {
                    // Track number 9 reads as track1.
                    QCOMPARE(track->trackFlag, GraphicsMagTrackItem::track1);
                    QVERIFY(isEnumerator(track->magEncode) && isEnumerator(track->magEncodeMode)
                            && isEnumerator(track->magCoercivity));
                    ++seen;
                    continue;
                }
                QVERIFY(isEnumerator(item->black) && isEnumerator(item->penstyle) && isEnumerator(item->pencapstyle));
                QVERIFY(isEnumerator(item->textSource) && isEnumerator(item->textUpdated)
                        && isEnumerator(item->smartCardUIDEncoding));
                // Shape_NO is accepted as well as any named shape.
                QVERIFY(item->shapetype == GraphicsItem::Shape_NO || isEnumerator(item->shapetype));
                if (auto *text = qobject_cast<GraphicsSimpleTextItem *>(item))
                    QVERIFY(isEnumerator(text->lineType()));
                if (auto *code = qobject_cast<GraphicsBarCodeItem *>(item))
                    QVERIFY(GraphicsBarCodeItem::isKnownSymbology(code->renderer().symbology(), code->is2D()));
                if (auto *picture = qobject_cast<GraphicsPixmapItem *>(item)) {
                    QVERIFY(isEnumerator(picture->imageSource));
                    QVERIFY(isEnumerator(GraphicsPixmapItem::FitMode(picture->fitModeField())));
                }
                ++seen;
            }
        }
        // Four front items and one track.
        QCOMPARE(seen, 5);
    }


    // Reading a document changes no setting, and the same text always
    // reads as the same document: drawn card setups (resolution, layout,
    // card type) and item looks (pens, fills, a group's colours given or
    // left out) over every kind of item; the settings are the same before
    // and after, and two readings write the same text.
    void readingChangesNoSetting()
    {
        // The fixture path is a string literal joined to the test-data folder macro.
        QFile fixture(TOMBRA_TEST_DATA "/document/every_kind.xml");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QString base = QString::fromUtf8(fixture.readAll());
        // A fixed seed with 60 draws, so a failing draw repeats.
        QRandomGenerator random(4);
        // Resolutions include a fraction, zero, a negative, a huge value, text and an empty value.
        const QStringList dpis{"300", "600", "150.5", "0", "-3", "1e9", "x", ""};
        const QStringList colours{"#ff203040", "#80ff0000", "red", "", "nonsense", "#00000000"};
        int draws = 0;
        for (; draws < 60; ++draws) {
            QString text = base;
            auto pick = [&random](const QStringList &from) { return from.at(int(random.bounded(from.size()))); };
            text.replace(QRegularExpression(QStringLiteral(" DocDpiX=\"[^\"]*\"")), " DocDpiX=\"" + pick(dpis) + "\"");
            text.replace(QRegularExpression(QStringLiteral(" DocDpiY=\"[^\"]*\"")), " DocDpiY=\"" + pick(dpis) + "\"");
            // Layout values 0 to 3; card type any 32-bit number.
            text.replace(QRegularExpression(QStringLiteral(" Layout=\"[^\"]*\"")),
                         QStringLiteral(" Layout=\"%1\"").arg(random.bounded(4)));
            text.replace(QRegularExpression(QStringLiteral(" CardType=\"[^\"]*\"")),
                         QStringLiteral(" CardType=\"%1\"").arg(random.generate()));
            // Every pen and fill of the items, one by one.
            for (const QString &attribute : {QStringLiteral("PenWidth"), QStringLiteral("PenColor"),
                                             QStringLiteral("BrushColor"), QStringLiteral("PenStyle")}) {
                const QRegularExpression pattern(" " + attribute + "=\"[^\"]*\"");
                QString out;
                int last = 0;
                auto it = pattern.globalMatch(text);
                while (it.hasNext()) {
                    const QRegularExpressionMatch m = it.next();
                    // Text between matches is copied unchanged.
                    out += text.midRef(last, m.capturedStart() - last);
                    const QString value = attribute == QLatin1String("PenWidth")
                                              ? QString::number(random.bounded(200))
                                              : attribute == QLatin1String("PenStyle")
                                                    ? QString::number(random.bounded(7))
                                                    : pick(colours);
                    if (random.bounded(4) != 0)
                        out += " " + attribute + "=\"" + value + "\"";
                    last = m.capturedEnd();
                }
                out += text.midRef(last);
                text = out;
            }
            // Groups with and without their colours.
            if (random.bounded(2))
                text.replace(QStringLiteral("<group rotate=\"0\">"),
                             QStringLiteral("<group rotate=\"0\" PenColor=\"%1\" BrushColor=\"%2\">")
                                 .arg(pick(colours), pick(colours)));
            const QByteArray xml = text.toUtf8();
            const AppSettings::Snapshot before = AppSettings::snapshot();
            // Read twice from the same bytes; each read must leave the settings as before, and
            // both must write the same text.
            QByteArray written[2];
            for (QByteArray &once : written) {
                Document doc;
                QVERIFY2(doc.read(xml), xml.left(300).constData());
                QVERIFY2(AppSettings::snapshot() == before, qPrintable(QStringLiteral("draw %1").arg(draws)));
                once = doc.view->documentXml();
            }
            QVERIFY2(written[0] == written[1], qPrintable(QStringLiteral("draw %1").arg(draws)));
            // What was read opens the next new document as before.
            Document fresh;
            // Constructing a new document after the reads shows no changed setting either.
            QVERIFY(AppSettings::snapshot() == before);
        }
        // All 60 draws ran without an early return.
        QCOMPARE(draws, 60);
    }

    // Orientation, card and chip types and resolutions the document cannot
    // mean read as the defaults (or keep the side's resolution).
    void unknownCardSettings()
    {
        Document doc;
        const AppSettings::Snapshot before = AppSettings::snapshot();
        // A tiny and a huge resolution, layout 7 and the all-ones 32-bit card type are all values
        // the document cannot mean.
        QVERIFY(doc.read("<view width=\"1\" height=\"1\" DocDpiX=\"1e-9\" DocDpiY=\"1e9\" Layout=\"7\" "
                         "CardType=\"4294967295\"><Scene side=\"1\">"
                         + ChipEntries::complete("<M1Sectors/><NtagPages/><Pages4442/>") + "</Scene></view>"));
        for (DrawScene *side : {doc.front, doc.back}) {
            // Both sides fall back to 300 dpi, portrait and card type 0.
            QCOMPARE(side->dpiX(), 300.0);
            QCOMPARE(side->dpiY(), 300.0);
            QCOMPARE(side->cardDirection(), DrawScene::Portrait);
            QCOMPARE(side->cardType(), 0u);
        }
        // Reading changes no setting.
        QVERIFY(AppSettings::snapshot() == before);
        // The empty contact list leaves its card type at 0.
        QCOMPARE(doc.front->m_pCard4442->cardType, 0);
    }

    // A chip list's card type that is not one of its known values refuses
    // the document, naming it: read as another type, an SLE list would be
    // checked and written for a card it was not made for.
    void unknownChipListTypes_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("named");
        QTest::newRow("SLE type 5") << QByteArray("<Pages4442 CardType4442=\"5\" Key4442=\"FFFF\"/>") << "CardType4442=5";
        QTest::newRow("SLE type -1") << QByteArray("<Pages4442 CardType4442=\"-1\"/>") << "CardType4442=-1";
        QTest::newRow("SLE type junk") << QByteArray("<Pages4442 CardType4442=\"SLE4428\"/>") << "CardType4442=SLE4428";
        QTest::newRow("SLE type empty") << QByteArray("<Pages4442 CardType4442=\"\"/>") << "CardType4442=";
        // The character reference makes the value end in a line feed, shown raw in the message.
        QTest::newRow("SLE type with a line feed") << QByteArray("<Pages4442 CardType4442=\"1&#10;\"/>") << "CardType4442=1\n";
        QTest::newRow("Mifare type 9") << QByteArray("<M1Sectors M1Type=\"9\"/>") << "M1Type=9";
        QTest::newRow("tag type -3") << QByteArray("<NtagPages NtagCardType=\"-3\"/>") << "NtagCardType=-3";
    }
    void unknownChipListTypes()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, named);
        // Both types are set before the snapshot, so a read that stored type 1 from the Mifare
        // list would show in the comparison.
        AppSettings::setValue("SmartCard/M1", "CardType", 0);
        AppSettings::setValue("SmartCard/Card4442", "CardType", 0);
        const AppSettings::Snapshot before = AppSettings::snapshot();
        Document doc;
        // A valid 4442 list placed after the one under test.
        const QByteArray sle = ChipEntries::complete("<Pages4442 CardType4442=\"1\" Key4442=\"FFFF\"><NTagPageData PageNum=\"5\" IsWrite=\"1\" data=\"AB\"/></Pages4442>");
        // Valid lists before and after do not save the document: the one bad type refuses all of
        // it.
        QVERIFY(!doc.read(wrap("<M1Sectors M1Type=\"1\"/>" + ChipEntries::complete(list) + sle)));
        QCOMPARE(doc.error, "The card type of the list is not valid (" + named + ")");
        QCOMPARE(AppSettings::snapshot(), before);
        // Known types read.
        QVERIFY(doc.read(wrap("<M1Sectors M1Type=\"1\"/>" + sle)));
        QCOMPARE(doc.front->m_pCard4442->cardType, 1);
    }

    // Two tracks of one name inside a group: the later one stays, in the
    // group, and so does every other member; a track of that name directly
    // on the side before the group goes.
    void trackTwiceInAGroup()
    {
        Document doc;
        // A Track 2 on the side, then a group holding two Track 2 items around a rect.
        QVERIFY(doc.read(wrap(QByteArray(), "<MagTrack ObjectName=\"Track 2\" MagTrack=\"2\" string=\"outside\"/>"
                                             "<group rotate=\"0\">"
                                             "<MagTrack ObjectName=\"Track 2\" MagTrack=\"2\" string=\"first\"/>"
                                             "<rect ObjectName=\"r\" width=\"50\" height=\"50\"/>"
                                             "<MagTrack ObjectName=\"Track 2\" MagTrack=\"2\" string=\"second\"/>"
                                             "</group>")));
        QStringList members;
        int groups = 0;
        for (QGraphicsItem *top : doc.back->topLevelItems(Qt::AscendingOrder)) {
            if (top->type() == GraphicsItemGroup::Type) {
                ++groups;
                for (QGraphicsItem *child : top->childItems()) {
                    if (child->type() == GraphicsItem::Type)
                        members << static_cast<GraphicsItem *>(child)->objectName() + "="
                                       + static_cast<GraphicsItem *>(child)->m_text;
                }
            } else if (auto *track = qobject_cast<GraphicsMagTrackItem *>(static_cast<GraphicsItem *>(top))) {
                // No top-level Track 2 remains; the failure shows which text survived if one does.
                QVERIFY2(track->objectName() != "Track 2", qPrintable(track->m_text));
            }
        }
        QCOMPARE(groups, 1);
        members.sort();
        // The rect has no text, hence "r=".
        QCOMPARE(members, (QStringList{"Track 2=second", "r="}));
        // It saves and reads back the same.
        const QByteArray xml = doc.view->documentXml();
        Document copy;
        QVERIFY(copy.read(xml));
        QCOMPARE(copy.view->documentXml(), xml);
    }

    // Groups may nest 100 deep; deeper nesting is a read error, found
    // before the stack or the time runs out.
    void nestingDepth_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("readable");
        // 100 levels read; 101 is the first refused.
        QTest::newRow("100 deep") << 100 << true;
        QTest::newRow("101 deep") << 101 << false;
        QTest::newRow("40000 deep") << 40000 << false;
    }

    void nestingDepth()
    {
        QFETCH(int, depth);
        QFETCH(bool, readable);
        Document doc;
        // Reads through the view directly, so the reader's error string can be inspected
        // afterwards.
        QXmlStreamReader reader(wrap(nestedGroups(depth)));
        QCOMPARE(doc.view->readDocument(&reader), readable);
        if (!readable) {
            QVERIFY2(reader.errorString().contains("nests groups"), qPrintable(reader.errorString()));
            return;
        }
        QList<QGraphicsItem *> tops = doc.front->topLevelItems();
        // All groups nest inside one top-level group.
        QCOMPARE(tops.size(), 1);
        QGraphicsItem *core = nullptr;
        // The core rectangle is the only card item; groups have another type.
        for (QGraphicsItem *item : doc.front->items()) {
            if (item->type() == GraphicsItem::Type)
                core = item;
        }
        QVERIFY(core);
        // Exactly depth groups stand above the rectangle.
        QCOMPARE(groupDepth(core), depth);
        Document copy;
        QVERIFY(copy.read(doc.view->documentXml()));
        // Deep nesting survives writing and reading byte for byte.
        QCOMPARE(copy.view->documentXml(), doc.view->documentXml());
    }

    // Reading nested groups, and writing them, takes steps in proportion to
    // the groups (the preview reader builds them the same way): twice as
    // deep, about twice the steps, never the square. Turned groups, nested
    // 25 to 100 deep, on the side or inside a group beside a rectangle.
    void nestedGroupsTakeStepsInProportion()
    {
        // Rotations 0 to 6 repeat down the levels, so neighbouring groups turn differently. With
        // beside, a second rect is placed before the (depth/2+1)-th closing tag counted from the
        // innermost, e.g. the 13th of 25.
        auto nested = [](int depth, bool beside) {
            QByteArray xml;
            for (int i = 0; i < depth; ++i)
                xml += "<group rotate=\"" + QByteArray::number(i % 7) + "\">";
            xml += "<rect IsPrint=\"1\" Opacity=\"100\" width=\"50\" height=\"50\"/>";
            for (int i = 0; i < depth; ++i) {
                if (beside && i == depth / 2)
                    xml += "<rect IsPrint=\"1\" Opacity=\"100\" width=\"20\" height=\"20\"/>";
                xml += "</group>";
            }
            return xml;
        };
        for (const bool beside : {false, true}) {
            QList<quint64> reading;
            QList<quint64> writing;
            for (const int depth : {25, 50, 100}) {
                Document doc;
                // layoutSteps is a running count, so differences are taken around each read and
                // each write.
                const quint64 start = GraphicsItemGroup::layoutSteps();
                QVERIFY(doc.read(wrap(nested(depth, beside))));
                reading << GraphicsItemGroup::layoutSteps() - start;
                const quint64 written = GraphicsItemGroup::layoutSteps();
                const QByteArray xml = doc.view->documentXml();
                writing << GraphicsItemGroup::layoutSteps() - written;
                Document again;
                // Each depth must also round-trip exactly.
                QVERIFY(again.read(xml));
                QCOMPARE(again.view->documentXml(), xml);
            }
            for (int i = 1; i < 3; ++i) {
                // Doubling the depth may at most double the steps plus 8, where a cost growing
                // with the square would quadruple them; 300 steps at 25 allow at most 608 at 50.
                QVERIFY2(reading.at(i) <= 2 * reading.at(i - 1) + 8, qPrintable(QStringLiteral("%1 then %2")
                                                                              .arg(reading.at(i - 1))
                                                                              .arg(reading.at(i))));
                QVERIFY2(writing.at(i) <= 2 * writing.at(i - 1) + 8, qPrintable(QStringLiteral("%1 then %2")
                                                                              .arg(writing.at(i - 1))
                                                                              .arg(writing.at(i))));
            }
        }
    }

    // A document that fails to read changes nothing in the settings, though
    // it held a resolution, orientation, card and chip types before it broke.
    void failedReadLeavesTheSettings()
    {
        // Known values set before the snapshot.
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppSettings::setValue("Application", "DocDpiY", 300.0);
        AppSettings::setValue("Application", "CardDirection", 1);
        AppSettings::setValue("Application", "ContactCardType", 0u);
        AppSettings::setValue("SmartCard/M1", "CardType", 0);
        const AppSettings::Snapshot before = AppSettings::snapshot();
        Document doc;
        // Resolution 600, layout 0, the card and Mifare types and a pen all come before the group
        // one level too deep, so a reader applying values as it went would have changed settings
        // before failing.
        QVERIFY(!doc.read("<view width=\"648\" height=\"1012\" DocDpiX=\"600\" DocDpiY=\"600\" Layout=\"0\" "
                          "CardType=\"65794\"><Scene side=\"1\"><M1Sectors M1Type=\"1\"/>"
                          "<rect PenStyle=\"3\" PenWidth=\"9\" width=\"50\" height=\"50\"/>"
                          + nestedGroups(DrawView::MaxGroupDepth + 1) + "</Scene></view>"));
        QCOMPARE(AppSettings::snapshot(), before);
    }

    // Items of every kind, turned and mirrored, directly on a side and in
    // turned groups nested two deep, save the same text cycle after cycle.
    void turnedAndMirroredItemsSaveTheSameText()
    {
        QFile fixture(TOMBRA_TEST_DATA "/document/turned_every_kind.xml");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QByteArray first;
        {
            Document doc;
            QVERIFY(doc.read(fixture.readAll()));
            // The fixture holds 14 top-level items on the front and 13 on the back.
            QCOMPARE(doc.front->topLevelItems().size(), 14);
            QCOMPARE(doc.back->topLevelItems().size(), 13);
            first = doc.view->documentXml();
        }
        QByteArray previous = first;
        for (int cycle = 1; cycle <= 4; ++cycle) {
            Document doc;
            QVERIFY(doc.read(previous));
            const QByteArray next = doc.view->documentXml();
            // On a mismatch the message lists each changed line with its replacement.
            QVERIFY2(next == previous, qPrintable(QStringLiteral("cycle %1:\n").arg(cycle) + changedLines(previous, next)));
            previous = next;
        }
    }

    // A turned group with turned and mirrored members, ungrouped: each member
    // carries the turn in its own angle and place, so the document reopens
    // with the same picture. Undo puts the group back as it was.
    void ungroupedTurnedGroupReopensTheSame()
    {
        const QByteArray base = "IsPrint=\"1\" Opacity=\"100\" PenWidth=\"2\" PenColor=\"#ff000000\" BrushColor=\"#ff80a0c0\" ";
        Document doc;
        // Members with their own turns, a horizontal and a vertical flip, and an inner group
        // turned -20, all inside a group turned 35.
        QVERIFY(doc.read(wrap("<group rotate=\"35\">"
                              "<rect ObjectName=\"a\" " + base + "rotate=\"10\" HorFlip=\"1\" Left=\"100\" Top=\"100\" width=\"200\" height=\"80\"/>"
                              "<ellipse ObjectName=\"b\" " + base + "startAngle=\"30\" spanAngle=\"300\" VerFlip=\"1\" Left=\"400\" Top=\"150\" width=\"120\" height=\"60\"/>"
                              "<polygon ObjectName=\"c\" " + base + "rotate=\"300\" Left=\"250\" Top=\"300\" width=\"100\" height=\"100\">"
                              "<point x=\"0\" y=\"-59\"/><point x=\"59\" y=\"59\"/><point x=\"-59\" y=\"40\"/></polygon>"
                              "<group rotate=\"-20\"><line ObjectName=\"d\" " + base + "Left=\"500\" Top=\"400\" width=\"200\" height=\"50\">"
                              "<point x=\"-118.11\" y=\"-29.5275\"/><point x=\"118.11\" y=\"29.5275\"/></line></group>"
                              "</group>")));
        const QByteArray grouped = doc.view->documentXml();
        QGraphicsItem *group = doc.front->topLevelItems().first();
        QCOMPARE(group->type(), int(GraphicsItemGroup::Type));
        // Scene outlines while grouped, the picture every later state must match.
        const QMap<QString, QPolygonF> shown = outlines(doc.front);

        // Pushing a command onto a QUndoStack runs its redo, so the group is undone at once.
        doc.view->undoStack()->push(new UnGroupShapeCommand(group, doc.front));
        // Ungrouping keeps every outline to 1e-6 in scene coordinates.
        QVERIFY(samePlaces(outlines(doc.front), shown, 1e-6));
        // The lowest item after ungrouping is a card item.
        auto *a = qobject_cast<GraphicsItem *>(ItemOps::object(doc.front->topLevelItems(Qt::AscendingOrder).first()));
        QVERIFY(a);
        const QByteArray ungrouped = doc.view->documentXml();
        QByteArray reopened;
        {
            Document copy;
            QVERIFY(copy.read(ungrouped));
            // After passing through text, places agree to the looser 1e-2.
            QVERIFY(samePlaces(outlines(copy.front), shown, 1e-2));
            reopened = copy.view->documentXml();
        }
        Document again;
        QVERIFY(again.read(reopened));
        // A second cycle reproduces the reopened text exactly.
        QVERIFY2(again.view->documentXml() == reopened, qPrintable(changedLines(reopened, again.view->documentXml())));
        // Undo restores the grouped text byte for byte and the outlines.
        doc.view->undoStack()->undo();
        QVERIFY2(doc.view->documentXml() == grouped, qPrintable(changedLines(grouped, doc.view->documentXml())));
        QVERIFY(samePlaces(outlines(doc.front), shown, 1e-6));
        // Redo gives the ungrouped text again.
        doc.view->undoStack()->redo();
        QVERIFY2(doc.view->documentXml() == ungrouped, qPrintable(changedLines(ungrouped, doc.view->documentXml())));
    }
};

// The harness macro supplies main for this class; the moc include provides the Q_OBJECT code for a
// class declared in a source file.
TOMBRA_TEST_MAIN(TestDocumentXml)
#include "tst_documentxml.moc"
