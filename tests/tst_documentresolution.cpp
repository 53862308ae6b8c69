#include "support/TestHarness.h"
#include "support/CardDocument.h"

#include "core/AppSettings.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsItemGroup.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

struct Document : CardDocument
{
    bool read(const QByteArray &xml)
    {
        QXmlStreamReader reader(xml);
        return view->readDocument(&reader);
    }
};

// The resolutions a document is made at: the printer's two, and a finer one.
const QList<double> kResolutions{300, 600, 1200};

// The resolutions the printers print at.
const QList<double> kPrinterResolutions{300, 305, 600, 610};

// The place and size attributes that a save must give back as they were read.
const QStringList kGeometry{"x", "y", "rotate", "Left", "Top", "width", "height"};

// The item elements of the fixture: every kind, turned and mirrored, one a
// line.
QStringList itemElements()
{
    QFile fixture(TOMBRA_TEST_DATA "/document/turned_every_kind.xml");
    if (!fixture.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    const QStringList lines = QString::fromUtf8(fixture.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString element = line.trimmed();
        if (!element.startsWith(QLatin1Char('<')) || element.startsWith(QLatin1String("</"))
            || element.startsWith(QLatin1String("<?")) || element.startsWith(QLatin1String("<!"))
            || element.startsWith(QLatin1String("<group")) || element.startsWith(QLatin1String("<Scene"))
            || element.startsWith(QLatin1String("<view")))
            continue;
        out << element;
    }
    return out;
}

// Draws a document at dpi: items of every kind on both sides, directly and in
// groups nested up to three deep; groups at x/y "0" and at other places,
// turned and not.
class DocumentDraw
{
public:
    explicit DocumentDraw(quint32 seed) : m_random(seed), m_items(itemElements()) {}

    QByteArray document(double dpi)
    {
        const QString d = QString::number(dpi);
        QString xml = QStringLiteral("<view width=\"1012\" height=\"648\" DocDpiX=\"%1\" DocDpiY=\"%1\" Layout=\"1\" "
                                     "CardType=\"0\">")
                          .arg(d);
        for (int side : {2, 1}) {
            xml += QStringLiteral("<Scene side=\"%1\">").arg(side);
            for (int n = 0; n < 5; ++n)
                xml += entry(int(m_random.bounded(4)));
            xml += QLatin1String("</Scene>");
        }
        xml += QLatin1String("</view>");
        return xml.toUtf8();
    }

    bool usable() const { return !m_items.isEmpty(); }

private:
    QString pick(const QStringList &from) { return from.at(int(m_random.bounded(from.size()))); }

    QString place()
    {
        // A place this program writes (six digits), a whole one, or none at all.
        switch (m_random.bounded(4)) {
        case 0: return QStringLiteral("0");
        case 1: return QString::number(int(m_random.bounded(2000)) - 300);
        case 2: return QString::number(m_random.bounded(2000.0) - 300, 'g', 6);
        default: return pick({"474.999", "1650", "824.999", "-0.001"});
        }
    }

    QString entry(int depth)
    {
        if (depth == 0)
            return pick(m_items);
        QString group = QStringLiteral("<group x=\"%1\" y=\"%2\" rotate=\"%3\">")
                            .arg(place(), place(), pick({"0", "0", "30", "-45", "90"}));
        const int members = 1 + int(m_random.bounded(3));
        for (int n = 0; n < members; ++n)
            group += entry(n == 0 ? depth - 1 : int(m_random.bounded(depth)));
        return group + QLatin1String("</group>");
    }

    QRandomGenerator m_random;
    QStringList m_items;
};

// Every element with its place and size attributes, in document order.
QStringList geometryOf(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString line = reader.name().toString();
        const QXmlStreamAttributes a = reader.attributes();
        for (const QString &name : kGeometry) {
            if (a.hasAttribute(name))
                line += QStringLiteral(" %1=%2").arg(name, a.value(name).toString());
        }
        if (reader.name() != QLatin1String("point"))
            out << line;
    }
    return out;
}

// Where every item and group of both sides is drawn, in scene pixels.
QList<QRectF> drawn(const Document &doc)
{
    QList<QRectF> out;
    for (DrawScene *side : {doc.front, doc.back}) {
        const QList<QGraphicsItem *> all = side->items(Qt::AscendingOrder);
        for (QGraphicsItem *item : all) {
            if (item->type() == GraphicsItem::Type || item->type() == GraphicsItemGroup::Type)
                out << item->sceneBoundingRect();
        }
    }
    return out;
}

bool near(const QRectF &a, const QRectF &b)
{
    auto same = [](qreal x, qreal y) { return qAbs(x - y) <= 1e-6 * qMax<qreal>(1.0, qAbs(y)); };
    return same(a.x(), b.x()) && same(a.y(), b.y()) && same(a.width(), b.width()) && same(a.height(), b.height());
}

// The first line where two lists differ.
QString firstDifference(const QStringList &a, const QStringList &b)
{
    for (int i = 0; i < qMin(a.size(), b.size()); ++i) {
        if (a.at(i) != b.at(i))
            return QStringLiteral("read  %1\nsaved %2").arg(a.at(i), b.at(i));
    }
    return QStringLiteral("%1 elements read, %2 saved").arg(a.size()).arg(b.size());
}

void setSetting(double dpi)
{
    AppSettings::setValue("Application", "DocDpiX", dpi);
    AppSettings::setValue("Application", "DocDpiY", dpi);
}

} // namespace

class TestDocumentResolution : public QObject
{
    Q_OBJECT

private slots:
    // A document opens at its own resolution whatever the setting holds: for
    // every resolution, opened with the setting at every other one, its items
    // (at every depth of groups) are drawn as when the setting matches it,
    // saved as it stored them, and save and reopen give the same text round
    // after round, whatever the setting in between.
    void documentKeepsItsResolution()
    {
        DocumentDraw draw(97);
        QVERIFY(draw.usable());
        int opened = 0;
        for (double own : kResolutions) {
            for (double setting : kResolutions) {
                if (setting == own)
                    continue;
                const QByteArray source = draw.document(own);
                const QString where = QStringLiteral("document at %1 dpi, setting %2").arg(own).arg(setting);

                // As drawn and saved where the setting matches the document.
                setSetting(own);
                QList<QRectF> expectedDrawing;
                QByteArray expected;
                {
                    Document doc;
                    QVERIFY2(doc.read(source), qPrintable(where));
                    expectedDrawing = drawn(doc);
                    expected = doc.view->documentXml();
                }

                setSetting(setting);
                QByteArray saved;
                {
                    Document doc;
                    QVERIFY2(doc.read(source), qPrintable(where));
                    ++opened;
                    for (DrawScene *side : {doc.front, doc.back})
                        QCOMPARE(side->dpiX(), own);
                    const QList<QRectF> drawing = drawn(doc);
                    QCOMPARE(drawing.size(), expectedDrawing.size());
                    for (int i = 0; i < drawing.size(); ++i)
                        QVERIFY2(near(drawing.at(i), expectedDrawing.at(i)),
                                 qPrintable(where + QStringLiteral(": item %1 drawn elsewhere").arg(i)));
                    saved = doc.view->documentXml();
                }
                QVERIFY2(saved == expected, qPrintable(where + ":\n" + firstDifference(geometryOf(expected),
                                                                                       geometryOf(saved))));
                // Every place, turn and size as the document stored it (a
                // shape of points takes its size from them when first saved,
                // whatever the resolution).
                auto bySize = [](QStringList lines) {
                    const QRegularExpression pointed(QStringLiteral("^(polygon|line|bezier|polyline) "));
                    for (QString &line : lines) {
                        if (line.contains(pointed))
                            line.remove(QRegularExpression(QStringLiteral(" (width|height)=\\S+")));
                    }
                    // Print blocks keep their own stacking place: the order
                    // of the elements may change, not what they hold.
                    lines.removeFirst();
                    lines.sort();
                    return lines;
                };
                const QStringList stored = bySize(geometryOf(source));
                const QStringList kept = bySize(geometryOf(saved));
                QVERIFY2(kept == stored, qPrintable(where + ":\n" + firstDifference(stored, kept)));

                // Reopened and saved again, the setting changing in between;
                // every fourth time laid out at a printer's resolution and
                // given back its own first, as a print run does.
                QByteArray previous = saved;
                for (int round = 1; round <= 16; ++round) {
                    setSetting(kResolutions.at(round % kResolutions.size()));
                    Document doc;
                    QVERIFY(doc.read(previous));
                    if (round % 4 == 0) {
                        const double printer = kPrinterResolutions.at((round / 4) % kPrinterResolutions.size());
                        for (DrawScene *side : {doc.front, doc.back}) {
                            side->useDpi(printer, printer);
                            side->useDpi(own, own);
                        }
                    }
                    const QByteArray next = doc.view->documentXml();
                    QVERIFY2(next == previous,
                             qPrintable(where + QStringLiteral(", round %1:\n").arg(round)
                                        + firstDifference(geometryOf(previous), geometryOf(next))));
                    previous = next;
                }
            }
        }
        QCOMPARE(opened, kResolutions.size() * (kResolutions.size() - 1));
    }

    // A group's own x and y are written back as its element gave them, and
    // follow the group when it moves; a group without them writes where it
    // stands.
    void groupPlaceFollowsItsMoves()
    {
        setSetting(300);
        const QByteArray member = "<rect ObjectName=\"m\" Left=\"400\" Top=\"300\" width=\"100\" height=\"50\"/>";
        Document doc;
        QVERIFY(doc.read("<view width=\"1012\" height=\"648\" DocDpiX=\"300\" DocDpiY=\"300\"><Scene side=\"1\">"
                         "<group x=\"0\" y=\"-0.001\" rotate=\"0\">" + member + "</group><group rotate=\"0\">" + member
                         + "</group></Scene></view>"));
        QList<GraphicsItemGroup *> groups;
        for (QGraphicsItem *item : doc.front->items(Qt::AscendingOrder)) {
            if (item->type() == GraphicsItemGroup::Type)
                groups << static_cast<GraphicsItemGroup *>(item);
        }
        QCOMPARE(groups.size(), 2);
        QCOMPARE(geometryOf(doc.view->documentXml()).filter("group"),
                 QStringList({"group x=0 y=-0.001 rotate=0",
                              QStringLiteral("group x=%1 y=%2 rotate=0")
                                  .arg(groups.at(1)->pos().x(), 0, 'g', 6)
                                  .arg(groups.at(1)->pos().y(), 0, 'g', 6)}));
        for (GraphicsItemGroup *group : groups)
            group->setPos(group->pos() + QPointF(10, 5));
        const QStringList moved = geometryOf(doc.view->documentXml()).filter("group");
        QCOMPARE(moved.at(0), QStringLiteral("group x=10 y=4.999 rotate=0"));
        QCOMPARE(moved.at(1), QStringLiteral("group x=%1 y=%2 rotate=0")
                                  .arg(groups.at(1)->pos().x(), 0, 'g', 6)
                                  .arg(groups.at(1)->pos().y(), 0, 'g', 6));
    }
};

TOMBRA_TEST_MAIN(TestDocumentResolution)
#include "tst_documentresolution.moc"
