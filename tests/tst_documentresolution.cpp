#include "support/TestHarness.h"
#include "support/CardDocument.h"
#include "support/DocumentDraw.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/ShapeCommands.h"
#include "editor/ShapeGeometry.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsItemGroup.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <cmath>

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
const QList<double> kResolutions{150, 300, 305, 600, 1200};

// The resolutions the printers print at.
const QList<double> kPrinterResolutions{300, 305, 600, 610};

// The place and size attributes that a save must give back as they were read.
const QStringList kGeometry{"x", "y", "rotate", "Left", "Top", "width", "height"};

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

// One item made on a side of the document as the operator makes it: drawn
// with its tool through the view, then now and then sized and placed by
// typing (in a unit drawn, with the decimals the panel shows), nudged with
// the arrow keys, turned. What was done, for the record.
QString makeItem(Document &doc, QRandomGenerator &random)
{
    DrawScene *side = random.bounded(2) ? doc.front : doc.back;
    doc.view->setCardSide(side == doc.back ? 2 : 1);
    const int tools[] = {DrawTool::RectShape,    DrawTool::RoundRectShape, DrawTool::EllipseShape,
                         DrawTool::TextShape,    DrawTool::BarcodeShape,   DrawTool::PrintBlockShape,
                         DrawTool::LineShape,    DrawTool::DateShape,      DrawTool::Barcode2DShape};
    const int tool = tools[random.bounded(int(sizeof tools / sizeof *tools))];
    const QRectF card = side->sceneRect();
    const QPointF from(card.width() * (0.05 + random.bounded(0.5)), card.height() * (0.05 + random.bounded(0.5)));
    const QPointF to = from + QPointF(card.width() * (0.05 + random.bounded(0.3)),
                                      card.height() * (0.05 + random.bounded(0.3)));
    auto send = [&doc](QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget *viewport = doc.view->viewport();
        const QPoint p = doc.view->mapFromScene(at);
        QMouseEvent event(type, p, viewport->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const QList<QGraphicsItem *> before = side->items();
    DrawTool::currentShape = tool;
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    DrawTool::currentShape = DrawTool::SelectShape;
    GraphicsItem *item = nullptr;
    for (QGraphicsItem *each : side->items()) {
        if (!before.contains(each) && each->type() == GraphicsItem::Type)
            item = static_cast<GraphicsItem *>(each);
    }
    QString how = QStringLiteral("tool %1 from (%2, %3) to (%4, %5)")
                      .arg(tool)
                      .arg(from.x())
                      .arg(from.y())
                      .arg(to.x())
                      .arg(to.y());
    if (!item)
        return how + QStringLiteral(": none drawn");
    side->clearSelection();
    item->setSelected(true);
    const int units[] = {AppUnit::MM, AppUnit::IN, AppUnit::PX};
    const char *const names[] = {"widthU", "heightU", "leftTop", "angle"};
    for (int edit = random.bounded(4); edit > 0; --edit) {
        const int unit = units[random.bounded(3)];
        AppUnit::setUnit(unit);
        const double scale = unit == AppUnit::IN ? 1e4 : unit == AppUnit::PX ? 1 : 1e2;
        auto typed = [&](double mm) {
            return std::round(AppUnit::toUnit(mm * AppUnit::TenthsPerMM, side->dpiX()) * scale) / scale;
        };
        const char *name = names[random.bounded(4)];
        if (QByteArray(name) == "leftTop")
            item->setProperty(name, QPointF(typed(1 + random.bounded(40.0)), typed(1 + random.bounded(25.0))));
        else if (QByteArray(name) == "angle")
            item->setProperty(name, double(random.bounded(4) * 90 + (random.bounded(3) == 0 ? 30 : 0)));
        else
            item->setProperty(name, typed(2 + random.bounded(40.0)));
        how += QStringLiteral(", %1 typed in unit %2").arg(QLatin1String(name)).arg(unit);
    }
    const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    for (int nudge = random.bounded(3); nudge > 0; --nudge) {
        AppUnit::setUnit(units[random.bounded(3)]);
        const int key = keys[random.bounded(4)];
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(side, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(side, &release);
        how += QStringLiteral(", nudged in unit %1").arg(AppUnit::unit());
    }
    AppUnit::setUnit(AppUnit::MM);
    return how;
}

QStringList lines(const QByteArray &xml)
{
    return QString::fromUtf8(xml).split(QLatin1Char('\n'));
}

// The own x and y of every group of a document, by name.
QMap<QString, QString> groupPlaces(const QByteArray &xml)
{
    QMap<QString, QString> places;
    QXmlStreamReader reader(xml);
    QString side;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        if (reader.name() == QLatin1String("Scene"))
            side = a.value(QLatin1String("side")).toString();
        if (reader.name() != QLatin1String("group"))
            continue;
        places.insert(side + QLatin1Char('/') + a.value(QLatin1String("ObjectName")).toString(),
                      QStringLiteral("%1 %2").arg(a.value(QLatin1String("x")).toString(),
                                                  a.value(QLatin1String("y")).toString()));
    }
    return places;
}

// Every group read is written at its place, besides the new one.
bool keeps(const QMap<QString, QString> &read, const QMap<QString, QString> &now, const QString &made, int *kept)
{
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (it.key().section(QLatin1Char('/'), 1) == made)
            continue;
        if (read.value(it.key()) != it.value())
            return false;
        ++*kept;
    }
    return true;
}

QString placeDifference(const QMap<QString, QString> &read, const QByteArray &xml)
{
    QStringList out;
    const QMap<QString, QString> now = groupPlaces(xml);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (read.contains(it.key()) && read.value(it.key()) != it.value())
            out << QStringLiteral("%1: read %2, written %3").arg(it.key(), read.value(it.key()), it.value());
    }
    return out.join(QLatin1Char('\n'));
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

    // A document made at any resolution (the printers', and coarser and
    // finer ones) saves byte-identical from its first reopen on: items drawn
    // with the tools in the view's pixels at a zoom, sized and placed by
    // typing in every unit, nudged with the arrow keys and turned, saved,
    // reopened and saved again three times (the setting at the document's
    // resolution or at another), each time the same text.
    void documentsMadeAtAnyResolutionReopenAsSaved_data()
    {
        QTest::addColumn<double>("dpi");
        for (double dpi : {150.0, 300.0, 305.0, 600.0, 1200.0})
            QTest::addRow("%g dpi", dpi) << dpi;
    }

    void documentsMadeAtAnyResolutionReopenAsSaved()
    {
        QFETCH(double, dpi);
        QRandomGenerator random(quint32(dpi * 13));
        int items = 0;
        int reopened = 0;
        for (int round = 0; round < 12; ++round) {
            setSetting(dpi);
            AppUnit::setUnit(AppUnit::MM);
            QByteArray made;
            QString how;
            {
                Document doc;
                QCOMPARE(doc.front->dpiX(), dpi);
                // New items are recorded as the main window records them.
                for (DrawScene *side : {doc.front, doc.back}) {
                    QObject::connect(side, &DrawScene::itemAdded, side, [&doc, side](QGraphicsItem *item) {
                        doc.view->undoStack()->push(new AddShapeCommand(item, side));
                    });
                }
                doc.view->resize(900, 700);
                doc.view->show();
                // The zoom a new document opens at, or a whole one.
                const double zoom = round % 2 ? 0.482253 : 1.0;
                doc.view->resetTransform();
                doc.view->scale(zoom, zoom);
                for (int n = 0; n < 8; ++n) {
                    how += makeItem(doc, random) + QLatin1Char('\n');
                    ++items;
                }
                DrawTool::currentShape = DrawTool::SelectShape;
                made = doc.view->documentXml();
            }
            QByteArray previous = made;
            for (int reopen = 1; reopen <= 3; ++reopen) {
                setSetting(reopen == 2 ? (dpi == 300 ? 600 : 300) : dpi);
                Document doc;
                QVERIFY(doc.read(previous));
                const QByteArray saved = doc.view->documentXml();
                QVERIFY2(saved == previous,
                         qPrintable(QStringLiteral("round %1, reopen %2 of items made so:\n%3")
                                        .arg(round)
                                        .arg(reopen)
                                        .arg(how)
                                    + firstDifference(geometryOf(previous), geometryOf(saved))));
                ++reopened;
            }
        }
        AppUnit::setUnit(AppUnit::MM);
        qInfo("%d items made at %g dpi, %d reopens", items, dpi, reopened);
    }

    // Grouping a read group with its neighbour (Ctrl+G), ungrouping the new
    // group, undoing and redoing both, saving and reopening: every group
    // read keeps its own x and y as its element gave them (at rounding
    // places such as "-0.001" and "1650", turned or not, nested or not),
    // and once the new group is moved they follow it by as far.
    void groupingKeepsTheGroupsOwnPlaces()
    {
        setSetting(300);
        int groupings = 0;
        int placesKept = 0;
        for (quint32 seed = 1; seed <= 12; ++seed) {
            DocumentDraw draw(seed);
            QVERIFY(draw.usable());
            QByteArray read;
            {
                Document doc;
                QVERIFY(doc.read(draw.document(300)));
                read = doc.view->documentXml();
            }
            const QMap<QString, QString> places = groupPlaces(read);
            Document doc;
            QVERIFY(doc.read(read));
            QUndoStack *stack = doc.view->undoStack();
            for (DrawScene *side : {doc.front, doc.back}) {
                doc.view->setCardSide(side == doc.back ? 2 : 1);
                const QList<QGraphicsItem *> top = side->topLevelItems();
                for (QGraphicsItem *group : top) {
                    if (group->type() != GraphicsItemGroup::Type)
                        continue;
                    QGraphicsItem *neighbour = nullptr;
                    for (QGraphicsItem *other : top) {
                        if (other != group && other->type() == GraphicsItem::Type
                            && static_cast<GraphicsItem *>(other)->itemKind() <= 5)
                            neighbour = other;
                    }
                    if (!neighbour)
                        continue;
                    const QString where = QStringLiteral("seed %1, %2 grouped with %3")
                                              .arg(seed)
                                              .arg(static_cast<GraphicsItemGroup *>(group)->objectName(),
                                                   static_cast<GraphicsItem *>(neighbour)->objectName());
                    const QByteArray before = doc.view->documentXml();
                    // As Ctrl+G does it.
                    side->clearSelection();
                    GraphicsItemGroup *outer = side->createGroup({group, neighbour}, true);
                    stack->push(new GroupShapeCommand(outer, side));
                    const QString outerName = outer->objectName();
                    const QByteArray grouped = doc.view->documentXml();
                    QVERIFY2(keeps(places, groupPlaces(grouped), outerName, &placesKept),
                             qPrintable(where + QStringLiteral(":\n") + placeDifference(places, grouped)));
                    stack->push(new UnGroupShapeCommand(outer, side));
                    const QByteArray ungrouped = doc.view->documentXml();
                    QVERIFY2(keeps(places, groupPlaces(ungrouped), outerName, &placesKept),
                             qPrintable(where + QStringLiteral(", ungrouped:\n")
                                        + placeDifference(places, ungrouped)));
                    stack->undo();
                    QVERIFY2(doc.view->documentXml() == grouped, qPrintable(where + ", ungrouping undone"));
                    stack->undo();
                    QVERIFY2(doc.view->documentXml() == before,
                             qPrintable(where + ", grouping undone:\n"
                                        + firstDifference(lines(before), lines(doc.view->documentXml()))));
                    stack->redo();
                    QVERIFY2(doc.view->documentXml() == grouped, qPrintable(where + ", grouping redone"));
                    // Saved and reopened grouped, as it was written.
                    {
                        Document again;
                        QVERIFY(again.read(grouped));
                        QVERIFY2(again.view->documentXml() == grouped, qPrintable(where + ", reopened"));
                    }
                    // Moved, the groups it holds follow it.
                    const QPointF moved(12.5, -7.25);
                    outer->setPos(outer->pos() + moved);
                    const QMap<QString, QString> followed = groupPlaces(doc.view->documentXml());
                    const QString name = QStringLiteral("%1/%2").arg(side == doc.back ? 2 : 1).arg(
                        static_cast<GraphicsItemGroup *>(group)->objectName());
                    QVERIFY2(followed.value(name) != places.value(name), qPrintable(where + ", moved: not followed"));
                    for (auto it = places.cbegin(); it != places.cend(); ++it) {
                        if (!followed.contains(it.key()) || followed.value(it.key()) == it.value())
                            continue;
                        const QStringList was = it.value().split(QLatin1Char(' '));
                        const QStringList now = followed.value(it.key()).split(QLatin1Char(' '));
                        QVERIFY2(std::fabs(now.at(0).toDouble() - was.at(0).toDouble() - moved.x()) < 1e-3
                                     && std::fabs(now.at(1).toDouble() - was.at(1).toDouble() - moved.y()) < 1e-3,
                                 qPrintable(where + QStringLiteral(", moved: %1 was %2, is %3")
                                                        .arg(it.key(), it.value(), followed.value(it.key()))));
                    }
                    outer->setPos(outer->pos() - moved);
                    stack->undo();
                    QVERIFY2(doc.view->documentXml() == before, qPrintable(where + ", grouping undone again"));
                    ++groupings;
                }
            }
        }
        QVERIFY(groupings > 10);
        qInfo("%d groupings of read groups, %d group places kept", groupings, placesKept);
    }

    // Ungrouping groups read from a file as Ctrl+Shift+G does (a plain one,
    // the fixture's band and dot; a turned one holding a turned group; a
    // line among the members whose stored size stands apart from its ends),
    // then grouping the members again, saving and reopening, twelve rounds:
    // at every resolution, with the setting at another, every member stores
    // the lengths the file gave, to the last digit, and the group within
    // keeps its own x and y, though turned with the group it left; undo and
    // redo of the ungrouping give back each document.
    void ungroupingReadGroupsKeepsWhatTheFileSays_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("setting");
        for (double dpi : kResolutions) {
            for (double setting : {300.0, 600.0})
                QTest::addRow("%g dpi, setting %g", dpi, setting) << dpi << setting;
        }
    }

    void ungroupingReadGroupsKeepsWhatTheFileSays()
    {
        QFETCH(double, dpi);
        QFETCH(double, setting);
        setSetting(setting);
        const QString rule = QStringLiteral(
            "<line ObjectName=\"Rule\" PenWidth=\"2\" PenStyle=\"1\" rotate=\"0\" Left=\"40\" Top=\"360\" "
            "width=\"500\" height=\"10\"><point x=\"-250\" y=\"0\"/><point x=\"250\" y=\"0\"/></line>");
        QByteArray text = QStringLiteral(
            "<view width=\"1012\" height=\"648\" DocDpiX=\"%1\" DocDpiY=\"%1\"><Scene side=\"2\"/><Scene side=\"1\">"
            "<group rotate=\"0\"><rect ObjectName=\"Grouped band\" Left=\"500\" Top=\"460\" width=\"100\" "
            "height=\"40\"/><ellipse ObjectName=\"Grouped dot\" Left=\"650\" Top=\"460\" width=\"41.41\" "
            "height=\"40\"/>%2</group>"
            "<group x=\"1650\" y=\"474.999\" rotate=\"30\"><rect ObjectName=\"Turned\" Left=\"100\" Top=\"100\" "
            "width=\"123.45\" height=\"67.891\" rotate=\"20\"/><group x=\"1650\" y=\"474.999\" rotate=\"-45\">"
            "<rect ObjectName=\"Nested\" Left=\"300\" Top=\"150\" width=\"99.99\" height=\"40.01\"/>"
            "<ellipse ObjectName=\"Nested dot\" Left=\"420\" Top=\"150\" width=\"41.41\" height=\"41.41\"/>"
            "</group></group></Scene></view>")
                              .arg(dpi)
                              .arg(rule)
                              .toUtf8();
        // What the file says of each member and group, by name.
        const QMap<QString, QString> sizes{{"Grouped band", "100 40"}, {"Grouped dot", "41.41 40"},
                                           {"Rule", "500 10"},         {"Turned", "123.45 67.891"},
                                           {"Nested", "99.99 40.01"},  {"Nested dot", "41.41 41.41"}};
        auto check = [&](const QByteArray &xml, const QString &where) {
            QXmlStreamReader reader(xml);
            int seen = 0;
            // The x and y of the groups open at each element.
            QStringList groupPlaces;
            while (!reader.atEnd()) {
                reader.readNext();
                if (reader.isEndElement() && reader.name() == QLatin1String("group"))
                    groupPlaces.removeLast();
                if (!reader.isStartElement())
                    continue;
                const QXmlStreamAttributes a = reader.attributes();
                if (reader.name() == QLatin1String("group"))
                    groupPlaces << QStringLiteral("%1 %2").arg(a.value(QLatin1String("x")).toString(),
                                                              a.value(QLatin1String("y")).toString());
                const QString name = a.value(QLatin1String("ObjectName")).toString();
                if (sizes.contains(name)) {
                    const QString size = QStringLiteral("%1 %2").arg(a.value(QLatin1String("width")).toString(),
                                                                     a.value(QLatin1String("height")).toString());
                    QVERIFY2(size == sizes.value(name),
                             qPrintable(QStringLiteral("%1: %2 stores %3, the file %4").arg(where, name, size,
                                                                                          sizes.value(name))));
                    ++seen;
                }
                // The group within the turned one (the group holding
                // "Nested"), wherever it stands now.
                if (name == QLatin1String("Nested")) {
                    QVERIFY2(!groupPlaces.isEmpty() && groupPlaces.last() == QLatin1String("1650 474.999"),
                             qPrintable(QStringLiteral("%1: the group within is written at %2")
                                            .arg(where, groupPlaces.value(groupPlaces.size() - 1))));
                }
            }
            QVERIFY2(seen == sizes.size(), qPrintable(where + ": a member is missing"));
        };
        int ungroupings = 0;
        for (int round = 0; round < 12; ++round) {
            Document doc;
            QVERIFY(doc.read(text));
            QUndoStack *stack = doc.view->undoStack();
            DrawScene *side = doc.front;
            check(doc.view->documentXml(), QStringLiteral("round %1, opened").arg(round));
            QList<GraphicsItemGroup *> groups;
            for (QGraphicsItem *item : side->topLevelItems()) {
                if (item->type() == GraphicsItemGroup::Type)
                    groups << static_cast<GraphicsItemGroup *>(item);
            }
            QCOMPARE(groups.size(), 2);
            for (GraphicsItemGroup *group : groups) {
                const QString where = QStringLiteral("round %1, %2 group").arg(round).arg(group->rotation() ? "turned" : "plain");
                const QByteArray before = doc.view->documentXml();
                side->clearSelection();
                group->setSelected(true);
                const QList<QGraphicsItem *> members = ShapeGeometry::membersOf(group);
                stack->push(new UnGroupShapeCommand(group, side));
                ++ungroupings;
                const QByteArray after = doc.view->documentXml();
                check(after, where + QStringLiteral(", ungrouped"));
                stack->undo();
                QVERIFY2(doc.view->documentXml() == before,
                         qPrintable(where + ", undone:\n" + firstDifference(geometryOf(before),
                                                                            geometryOf(doc.view->documentXml()))));
                stack->redo();
                QVERIFY2(doc.view->documentXml() == after,
                         qPrintable(where + ", redone:\n" + firstDifference(geometryOf(after),
                                                                            geometryOf(doc.view->documentXml()))));
                // Grouped again, as Ctrl+G does.
                side->clearSelection();
                GraphicsItemGroup *again = side->createGroup(members, true);
                stack->push(new GroupShapeCommand(again, side));
                check(doc.view->documentXml(), where + QStringLiteral(", grouped again"));
            }
            // Saved and reopened for the next round.
            text = doc.view->documentXml();
        }
        qInfo("%d ungroupings at %g dpi", ungroupings, dpi);
    }

    // A group made here (no place of its own read) is written where it
    // stands; taken into another group (Ctrl+G) and out of it again
    // (ungroup), and through the undo and redo of both, it is written at
    // that place still: nothing moved on the card.
    void aGroupMadeHereKeepsItsPlaceInAndOutOfAnother()
    {
        setSetting(300);
        Document doc;
        QVERIFY(doc.read("<view width=\"1012\" height=\"648\" DocDpiX=\"300\" DocDpiY=\"300\"><Scene side=\"1\">"
                         "<rect ObjectName=\"a\" Left=\"400\" Top=\"300\" width=\"100\" height=\"50\"/>"
                         "<rect ObjectName=\"b\" Left=\"100\" Top=\"100\" width=\"60\" height=\"50\" rotate=\"30\"/>"
                         "<ellipse ObjectName=\"c\" Left=\"600\" Top=\"400\" width=\"80\" height=\"80\"/></Scene></view>"));
        DrawScene *side = doc.front;
        QUndoStack *stack = doc.view->undoStack();
        QMap<QString, QGraphicsItem *> items;
        for (QGraphicsItem *item : side->topLevelItems())
            items.insert(static_cast<GraphicsItem *>(item)->objectName(), item);
        GraphicsItemGroup *inner = side->createGroup({items.value("a"), items.value("b")}, true);
        stack->push(new GroupShapeCommand(inner, side));
        inner->setRotation(20);
        const QString place = groupPlaces(doc.view->documentXml()).value("1/" + inner->objectName());
        QVERIFY(!place.isEmpty());
        auto innerPlace = [&] { return groupPlaces(doc.view->documentXml()).value("1/" + inner->objectName()); };
        GraphicsItemGroup *outer = side->createGroup({inner, items.value("c")}, true);
        stack->push(new GroupShapeCommand(outer, side));
        QCOMPARE(innerPlace(), place);
        stack->undo();
        QCOMPARE(innerPlace(), place);
        stack->redo();
        QCOMPARE(innerPlace(), place);
        outer->setRotation(45);
        stack->push(new UnGroupShapeCommand(outer, side));
        QCOMPARE(innerPlace(), place);
        stack->undo();
        QCOMPARE(innerPlace(), place);
        stack->redo();
        QCOMPARE(innerPlace(), place);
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
