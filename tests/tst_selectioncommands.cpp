#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "support/CardDocument.h"
#include "support/DocumentDraw.h"
#include "support/EditorWindow.h"

#include "app/MainWindow.h"
#include "core/AppEvent.h"
#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/ShapeGeometry.h"
#include "editor/StackingOrder.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsLineItem.h"
#include "items/ItemOps.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <functional>

// Commands on a selection, taken through the main window as the operator
// takes them, over documents read from files: the project's fixtures and
// documents drawn from them (groups nested three deep, turned and plain, a
// locked item now and then, lines whose stored size stands apart from their
// ends), at every resolution a document is made at, opened with the setting
// at another, with the unit shown switched between the steps. The saved
// document is the oracle: an ungroup leaves every member as the file says
// (its stored lengths and points; a group within, its own x and y; a plain
// group's members to the last attribute) and nothing moves on the card; an
// alignment moves along its axis only, to the selection's own edge or
// middle, gives the same document whatever order the items were selected
// in, and finds them aligned already afterwards (no step); a same-size
// command takes the size of the item selected first; a copy (Copy and
// Paste, Cut and Paste, Duplicate) is the item as it is, moved by the paste
// offset, in the stacking order the items stood in. After every step the
// history holds one step more for a change and none for no change, and undo
// and redo give back each document and history recorded, byte for byte.
namespace {

// One element of a saved document: its attributes in written order, the
// points it holds, and how deep in groups it stands.
struct Element
{
    QString tag;
    int depth = 0;
    QList<QPair<QString, QString>> attributes;
    QStringList points;

    QString value(const QString &name) const
    {
        for (const auto &a : attributes) {
            if (a.first == name)
                return a.second;
        }
        return QString();
    }
    QString describe() const
    {
        QStringList out{tag};
        for (const auto &a : attributes)
            out << QStringLiteral("%1=%2").arg(a.first, a.second);
        return out.join(QLatin1Char(' ')) + (points.isEmpty() ? QString() : QStringLiteral(" points ") + points.join(' '));
    }
};

// The elements of the items and groups of a document (or of one element),
// in written order.
// With side 1 or 2, only those of that side.
QList<Element> elementsOf(const QByteArray &xml, int side = 0)
{
    QList<Element> out;
    QXmlStreamReader reader(xml);
    int depth = 0;
    int item = -1;
    bool taken = side == 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            if (reader.name() == QLatin1String("group") && taken)
                --depth;
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        if (reader.name() == QLatin1String("Scene") && side != 0)
            taken = a.value(QLatin1String("side")).toInt() == side;
        if (!taken)
            continue;
        if (reader.name() == QLatin1String("point")) {
            if (item >= 0)
                out[item].points << QStringLiteral("%1,%2").arg(a.value(QLatin1String("x")).toString(),
                                                               a.value(QLatin1String("y")).toString());
            continue;
        }
        if (!a.hasAttribute(QLatin1String("ObjectName")) && reader.name() != QLatin1String("group"))
            continue;
        Element e;
        e.tag = reader.name().toString();
        e.depth = depth;
        for (const QXmlStreamAttribute &each : a)
            e.attributes << qMakePair(each.name().toString(), each.value().toString());
        out << e;
        item = out.size() - 1;
        if (e.tag == QLatin1String("group"))
            ++depth;
    }
    return out;
}

// What two elements differ in, the attributes named left aside; empty when
// they are alike.
QString difference(const Element &a, const Element &b, const QStringList &aside)
{
    if (a.tag != b.tag)
        return QStringLiteral("%1 became %2").arg(a.tag, b.tag);
    if (a.points != b.points)
        return QStringLiteral("%1 points %2 became %3").arg(a.tag, a.points.join(' '), b.points.join(' '));
    QStringList out;
    QStringList names;
    for (const auto &x : a.attributes)
        names << x.first;
    for (const auto &x : b.attributes) {
        if (!names.contains(x.first))
            names << x.first;
    }
    for (const QString &name : names) {
        if (!aside.contains(name) && a.value(name) != b.value(name))
            out << QStringLiteral("%1 %2 -> %3").arg(name, a.value(name), b.value(name));
    }
    return out.isEmpty() ? QString() : a.tag + QLatin1Char(' ') + a.value(QStringLiteral("ObjectName")) + QStringLiteral(": ")
                                           + out.join(QStringLiteral(", "));
}

// The element one top-level card item writes.
Element elementOf(GraphicsItem *item)
{
    QString text;
    QXmlStreamWriter writer(&text);
    item->writeXml(&writer);
    const QList<Element> all = elementsOf(text.toUtf8());
    return all.value(0);
}

// Two lengths in tenths of a millimetre that differ by the loss of their way
// through pixels only.
bool sameLength(const QString &a, double b, double scale = 0)
{
    return std::fabs(a.toDouble() - b) <= 1e-5 * std::max({1.0, std::fabs(b), std::fabs(scale)});
}

// Two places on the card (pixels) alike but for rounding.
bool samePlace(qreal a, qreal b)
{
    return std::fabs(a - b) <= 1e-6 * std::max<qreal>(1.0, std::fabs(b));
}

// Where a card item is drawn on the card: the corners of its rectangle.
QPolygonF drawnAt(QGraphicsItem *item)
{
    GraphicsItem *card = ItemOps::cardItem(item);
    return card ? card->mapToScene(card->localRect()) : QPolygonF();
}

// The rectangle an alignment moves an item by, on the card: a card item's
// own, and for a group what its members draw (not its frame, which takes in
// their grips).
QRectF alignedRect(QGraphicsItem *item)
{
    if (GraphicsItem *card = ItemOps::cardItem(item))
        return card->mapToScene(card->localRect()).boundingRect();
    QRectF drawn;
    for (QGraphicsItem *child : item->childItems()) {
        if (ItemOps::cardItem(child) || ItemOps::groupItem(child))
            drawn |= alignedRect(child);
    }
    return drawn;
}

// The items and groups of a side in the order a save writes their elements
// (the side's lowest first, each group followed by what it holds).
QList<QGraphicsItem *> writtenItems(DrawScene *side)
{
    QList<QGraphicsItem *> out;
    std::function<void(QGraphicsItem *)> walk = [&](QGraphicsItem *item) {
        out << item;
        if (ItemOps::groupItem(item)) {
            for (QGraphicsItem *child : item->childItems()) {
                if (ItemOps::cardItem(child) || ItemOps::groupItem(child))
                    walk(child);
            }
        }
    };
    for (QGraphicsItem *item : side->items(Qt::AscendingOrder)) {
        if (!item->parentItem() && (ItemOps::cardItem(item) || ItemOps::groupItem(item)))
            walk(item);
    }
    return out;
}

// The element each item and group of the side shown writes.
QHash<QGraphicsItem *, Element> elementsByItem(DrawView *view)
{
    DrawScene *side = view->currentScene();
    const QList<QGraphicsItem *> items = writtenItems(side);
    const QList<Element> elements = elementsOf(view->documentXml(), side->isBackSide() ? 2 : 1);
    QHash<QGraphicsItem *, Element> out;
    for (int i = 0; i < items.size() && i < elements.size(); ++i)
        out.insert(items.at(i), elements.at(i));
    return items.size() == elements.size() ? out : QHash<QGraphicsItem *, Element>();
}

// The history as the operator meets it.
struct History
{
    int count = 0;
    int index = 0;
    int clean = 0;
    QStringList texts;
    bool operator==(const History &o) const
    {
        return count == o.count && index == o.index && clean == o.clean && texts == o.texts;
    }
    QString describe() const
    {
        return QStringLiteral("%1 steps, at %2, saved at %3: %4").arg(count).arg(index).arg(clean).arg(texts.join(" | "));
    }
};

History historyOf(const QUndoStack *stack)
{
    History h;
    h.count = stack->count();
    h.index = stack->index();
    h.clean = stack->cleanIndex();
    for (int i = 0; i < stack->count(); ++i)
        h.texts << stack->text(i);
    return h;
}

using EditorWindow::diff;

QString nameOf(QGraphicsItem *item)
{
    QObject *object = ItemOps::object(item);
    return object ? object->objectName() : QString();
}

QString namesOf(const QList<QGraphicsItem *> &items)
{
    QStringList names;
    for (QGraphicsItem *item : items)
        names << nameOf(item);
    return names.join(QStringLiteral(", "));
}

bool isPrintBlock(QGraphicsItem *item)
{
    const GraphicsItem *card = ItemOps::cardItem(item);
    return card && card->itemKind() == 7;
}

// The document texts the histories start from: a fixture as the file holds
// it, or a document drawn from the fixture of every kind, at a resolution,
// with an item locked now and then.
QByteArray startingText(QRandomGenerator &random, double dpi, QString *what)
{
    QByteArray text;
    const int kind = random.bounded(3);
    if (kind < 2) {
        const char *name = kind == 0 ? "every_kind.xml" : "turned_every_kind.xml";
        QFile file(QStringLiteral(TOMBRA_TEST_DATA "/document/") + QLatin1String(name));
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        text.replace("DocDpiX=\"300\" DocDpiY=\"300\"", QStringLiteral("DocDpiX=\"%1\" DocDpiY=\"%1\"").arg(dpi).toUtf8());
        *what = QString::fromLatin1(name);
    } else {
        const quint32 seed = random.generate();
        DocumentDraw draw(seed);
        text = draw.document(dpi);
        *what = QStringLiteral("drawn document %1").arg(seed);
    }
    if (random.bounded(3) == 0) {
        // One item locked.
        const QList<int> at = [&text] {
            QList<int> found;
            for (int i = text.indexOf("IsLock=\"0\""); i >= 0; i = text.indexOf("IsLock=\"0\"", i + 1))
                found << i;
            return found;
        }();
        if (!at.isEmpty()) {
            const int i = at.at(random.bounded(at.size()));
            text.replace(i, 10, "IsLock=\"1\"");
            *what += QStringLiteral(", an item locked");
        }
    }
    *what += QStringLiteral(" at %1 dpi").arg(dpi);
    return text;
}

struct Counts
{
    int histories = 0;
    int steps = 0;
    int changes = 0;
    int orders = 0;
    int told = 0;
    int inPlace = 0;
    int unitSwitches = 0;
    int reopened = 0;
    QMap<QString, int> byOp;
};

const QList<double> kDpis{150, 300, 305, 600, 1200};

} // namespace

class TestSelectionCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The scene lists its selection in hash order: one hash seed draws
        // the same histories on every run.
        qSetGlobalQHashSeed(TestHarness::envNumber("TOMBRA_SELECTION_HASH_SEED", 0));
    }

    void init()
    {
        UiPrompt::clearHistory();
        AppUnit::setUnit(AppUnit::MM);
        DrawTool::currentShape = DrawTool::SelectShape;
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        closeWindow();
        AppUnit::setUnit(AppUnit::MM);
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppSettings::setValue("Application", "DocDpiY", 300.0);
        QGuiApplication::clipboard()->clear();
    }

    // Four overlapping rectangles read from a file, selected in every
    // order, cut and pasted: they come back in the order they stood, as
    // after Copy and Paste.
    void cutAndPasteKeepTheStackingOrder()
    {
        QString items;
        for (int i = 0; i < 4; ++i)
            items += QStringLiteral("<rect ObjectName=\"R%1\" Left=\"%2\" Top=\"%2\" width=\"300\" height=\"200\" "
                                    "z=\"%1\"/>")
                         .arg(i)
                         .arg(100 + 40 * i);
        QList<int> order{0, 1, 2, 3};
        int orders = 0;
        do {
            for (bool cut : {true, false}) {
                DrawView *view = open(document(300, items));
                QVERIFY(view);
                DrawScene *side = view->frontScene();
                QList<QGraphicsItem *> chosen;
                for (int i : order)
                    chosen << byName(side, QStringLiteral("R%1").arg(i));
                select(side, chosen);
                QVERIFY(trigger(cut ? m_window->cutAct : m_window->copyAct));
                QVERIFY(trigger(m_window->pasteAct));
                QStringList names;
                for (QGraphicsItem *item : StackingOrder::items(side, Qt::AscendingOrder)) {
                    if (!chosen.contains(item))
                        names << elementOf(ItemOps::cardItem(item)).value(QStringLiteral("Top"));
                }
                // Pasted 10 pixels on, lowest first as they stood.
                QStringList expected;
                for (int i = 0; i < 4; ++i)
                    expected << QString::number(100 + 40 * i + 10 * 254 / 300.0, 'g', 6);
                bool alike = names.size() == expected.size();
                for (int i = 0; alike && i < names.size(); ++i)
                    alike = sameLength(names.at(i), expected.at(i).toDouble());
                QVERIFY2(alike,
                         qPrintable(QStringLiteral("%1 in the order %2: pasted %3")
                                        .arg(cut ? "cut" : "copied", namesOf(chosen), names.join(", "))));
                ++orders;
            }
        } while (std::next_permutation(order.begin(), order.end()));
        QCOMPARE(orders, 48);
    }

    // A level line read from a file (the fixture's "Rule", its stored size
    // apart from its ends) duplicated, copied and pasted, cut and pasted:
    // each copy is the same line (its element as the original's, moved by
    // the paste offset), and the panel shows the length it prints.
    void aReadLineCopiedIsTheSameLine()
    {
        QFile fixture(QStringLiteral(TOMBRA_TEST_DATA "/document/every_kind.xml"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray text = fixture.readAll();
        for (const char *how : {"duplicate", "copy", "cut"}) {
            DrawView *view = open(text);
            QVERIFY(view);
            DrawScene *side = view->frontScene();
            auto *rule = dynamic_cast<GraphicsLineItem *>(ItemOps::cardItem(byName(side, QStringLiteral("Rule"))));
            QVERIFY(rule);
            select(side, {rule});
            // The panel shows the length its ends draw: 500 pixels.
            auto *width = static_cast<QtVariantProperty *>(m_window->propertyPanel->row("Basic", "widthU"));
            QVERIFY(width);
            QVERIFY2(std::fabs(width->value().toDouble() - 42.33) < 0.01, qPrintable(width->value().toString()));
            const Element original = elementOf(rule);
            const QPolygonF ends(QVector<QPointF>{rule->mapToScene(rule->m_points.at(0)),
                                                  rule->mapToScene(rule->m_points.at(1))});
            if (QByteArray(how) == "duplicate") {
                QVERIFY(trigger(m_window->duplicateAct));
            } else {
                QVERIFY(trigger(QByteArray(how) == "cut" ? m_window->cutAct : m_window->copyAct));
                QVERIFY(trigger(m_window->pasteAct));
            }
            const QList<QGraphicsItem *> selected = side->selectedItems();
            QCOMPARE(selected.size(), 1);
            auto *copy = dynamic_cast<GraphicsLineItem *>(ItemOps::cardItem(selected.first()));
            QVERIFY(copy);
            const Element copied = elementOf(copy);
            QVERIFY2(difference(original, copied, {"ObjectName", "z", "Left", "Top"}).isEmpty(),
                     qPrintable(QStringLiteral("%1: %2").arg(how, difference(original, copied, {"ObjectName", "z"}))));
            const double offset = 10 * 254 / 300.0;
            QVERIFY(sameLength(copied.value("Left"), original.value("Left").toDouble() + offset));
            QVERIFY(sameLength(copied.value("Top"), original.value("Top").toDouble() + offset));
            for (int i = 0; i < 2; ++i) {
                const QPointF at = copy->mapToScene(copy->m_points.at(i));
                QVERIFY(samePlace(at.x(), ends.at(i).x() + 10) && samePlace(at.y(), ends.at(i).y() + 10));
            }
        }
    }

    // Align Width of two items selected one after the other (each order, in
    // a document opened again each time): the second takes the width of the
    // first, as the panel shows it.
    void theFirstSelectedIsTheReference()
    {
        const QString items = QStringLiteral(
            "<rect ObjectName=\"A\" Left=\"100\" Top=\"100\" width=\"300\" height=\"100\"/>"
            "<rect ObjectName=\"B\" Left=\"100\" Top=\"300\" width=\"123.45\" height=\"100\"/>"
            "<ellipse ObjectName=\"C\" Left=\"100\" Top=\"500\" width=\"200\" height=\"100\"/>");
        for (const QStringList &order : {QStringList{"A", "C"}, QStringList{"C", "A"}, QStringList{"B", "C"},
                                         QStringList{"C", "B"}, QStringList{"A", "B"}, QStringList{"B", "A"}}) {
            for (int open = 0; open < 3; ++open) {
                DrawView *view = this->open(document(300, items));
                QVERIFY(view);
                DrawScene *side = view->frontScene();
                QGraphicsItem *first = byName(side, order.at(0));
                QGraphicsItem *second = byName(side, order.at(1));
                const QString width = elementOf(ItemOps::cardItem(first)).value("width");
                select(side, {first, second});
                auto *row = static_cast<QtVariantProperty *>(m_window->propertyPanel->row("Basic", "widthU"));
                QVERIFY(row);
                QVERIFY2(std::fabs(row->value().toDouble() - width.toDouble() / 10) < 1e-6,
                         qPrintable(QStringLiteral("%1 selected first, the panel shows %2")
                                        .arg(order.at(0), row->value().toString())));
                QVERIFY(trigger(m_window->widthAct));
                QCOMPARE(elementOf(ItemOps::cardItem(first)).value("width"), width);
                QVERIFY2(elementOf(ItemOps::cardItem(second)).value("width") == width,
                         qPrintable(order.join(" then ") + ": " + elementOf(ItemOps::cardItem(second)).value("width")));
            }
        }
    }

    // Align Width, Height and Size, pressed again and again over every pair
    // of the fixture of every kind (each item the reference of each other
    // one, saved and reopened between the rounds): each item changes the
    // lengths the command names and keeps everything else it stores, to the
    // last digit (a plain item its corner too); undo gives the document
    // back.
    void sameSizeChangesOnlyWhatItNames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Align Width") << 0;
        QTest::newRow("Align Height") << 1;
        QTest::newRow("Align Size") << 2;
    }

    void sameSizeChangesOnlyWhatItNames()
    {
        QFETCH(int, mode);
        QFile fixture(QStringLiteral(TOMBRA_TEST_DATA "/document/every_kind.xml"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QByteArray text = fixture.readAll();
        const QStringList names{"Band", "Frame", "Badge", "Star", "Name", "Valid", "Code", "Wave"};
        QStringList changed;
        int pairs = 0;
        for (int round = 0; round < 2; ++round) {
            for (const QString &first : names) {
                for (const QString &second : names) {
                    if (first == second)
                        continue;
                    DrawView *view = open(text);
                    QVERIFY(view);
                    DrawScene *side = view->frontScene();
                    GraphicsItem *reference = ItemOps::cardItem(byName(side, first));
                    GraphicsItem *sized = ItemOps::cardItem(byName(side, second));
                    QVERIFY(reference && sized);
                    const QByteArray before = saved(view);
                    const Element was = elementOf(sized);
                    select(side, {reference, sized});
                    QVERIFY(trigger(mode == 0 ? m_window->widthAct : mode == 1 ? m_window->heightAct : m_window->allAct));
                    Element is = elementOf(sized);
                    // The points of a shape of them scale along the axes
                    // named; along the other they stay as stored.
                    if (was.points.size() == is.points.size()) {
                        for (int i = 0; i < is.points.size(); ++i) {
                            QStringList p = is.points.at(i).split(QLatin1Char(','));
                            const QStringList q = was.points.at(i).split(QLatin1Char(','));
                            if (mode != 1)
                                p[0] = q.at(0);
                            if (mode != 0)
                                p[1] = q.at(1);
                            is.points[i] = p.join(QLatin1Char(','));
                        }
                    }
                    QStringList named;
                    if (mode != 1)
                        named << "width";
                    if (mode != 0)
                        named << "height";
                    // Only a turned item's corner moves with its size.
                    if (sized->itemAngle() != 0)
                        named << "Left" << "Top";
                    const QString differs = difference(was, is, named);
                    if (!differs.isEmpty())
                        changed << QStringLiteral("%1 to %2: %3").arg(second, first, differs);
                    ++pairs;
                    m_window->undo();
                    QVERIFY2(saved(view) == before, qPrintable(first + " " + second + " undone\n" + diff(before, saved(view))));
                    m_window->redo();
                    // The next round reads what this one saved.
                    if (first == names.last() && second == names.at(names.size() - 2))
                        text = saved(view);
                }
            }
        }
        QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("%1 of %2 pairs changed more than the command names:\n")
                                                   .arg(changed.size())
                                                   .arg(pairs)
                                               + changed.mid(0, 12).join(QLatin1Char('\n'))));
    }

    // Click C, Ctrl+click A; then Ctrl+G, Delete or Cut, and undo: the
    // selection is C and A again, with C selected first, so Align Width
    // gives A the width of C, and the property panel shows C.
    void theReferenceSurvivesAnUndo_data()
    {
        QTest::addColumn<QString>("step");
        for (const char *step : {"group", "delete", "cut", "group undone and redone twice"})
            QTest::newRow(step) << QString::fromLatin1(step);
    }

    void theReferenceSurvivesAnUndo()
    {
        QFETCH(QString, step);
        // A stands above C: a stacking order that is not the selection's.
        const QString items = QStringLiteral(
            "<rect ObjectName=\"C\" Opacity=\"100\" Left=\"100\" Top=\"100\" width=\"300\" height=\"100\" z=\"0\"/>"
            "<ellipse ObjectName=\"A\" Opacity=\"100\" Left=\"100\" Top=\"400\" width=\"123.45\" height=\"100\" z=\"1\"/>");
        DrawView *view = open(document(300, items));
        QVERIFY(view);
        DrawScene *side = view->frontScene();
        QGraphicsItem *c = byName(side, QStringLiteral("C"));
        QGraphicsItem *a = byName(side, QStringLiteral("A"));
        select(side, {c, a});
        const QString width = elementOf(ItemOps::cardItem(c)).value("width");
        if (step.startsWith(QLatin1String("group"))) {
            QVERIFY(trigger(m_window->groupAct));
            m_window->undo();
            if (step.endsWith(QLatin1String("twice"))) {
                for (int i = 0; i < 2; ++i) {
                    m_window->redo();
                    m_window->undo();
                }
            }
        } else {
            QVERIFY(trigger(step == QLatin1String("cut") ? m_window->cutAct : m_window->deleteAct));
            m_window->undo();
        }
        QCOMPARE(side->selectedItems().size(), 2);
        QCOMPARE(side->selectionInOrder(), (QList<QGraphicsItem *>{c, a}));
        auto *row = static_cast<QtVariantProperty *>(m_window->propertyPanel->row("Basic", "widthU"));
        QVERIFY(row);
        QVERIFY2(std::fabs(row->value().toDouble() - width.toDouble() / 10) < 1e-6,
                 qPrintable(QStringLiteral("the panel shows %1").arg(row->value().toString())));
        QVERIFY(trigger(m_window->widthAct));
        QCOMPARE(elementOf(ItemOps::cardItem(c)).value("width"), width);
        QCOMPARE(elementOf(ItemOps::cardItem(a)).value("width"), width);
    }

    // A level line selected first for Align Height or Align Size: the line
    // has no height to give, and the operator is told so (not that the
    // items are aligned already); Align Size gives its width all the same.
    void aLevelLineAsReference_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Align Height") << 1;
        QTest::newRow("Align Size") << 2;
    }

    void aLevelLineAsReference()
    {
        QFETCH(int, mode);
        const QString items = QStringLiteral(
            "<line ObjectName=\"Rule\" Opacity=\"100\" Left=\"40\" Top=\"360\" width=\"500\" height=\"10\">"
            "<point x=\"-250\" y=\"0\"/><point x=\"250\" y=\"0\"/></line>"
            "<rect ObjectName=\"Box\" Opacity=\"100\" Left=\"100\" Top=\"100\" width=\"300\" height=\"200\"/>");
        DrawView *view = open(document(300, items));
        QVERIFY(view);
        DrawScene *side = view->frontScene();
        GraphicsItem *rule = ItemOps::cardItem(byName(side, QStringLiteral("Rule")));
        GraphicsItem *box = ItemOps::cardItem(byName(side, QStringLiteral("Box")));
        const Element was = elementOf(box);
        select(side, {rule, box});
        UiPrompt::clearHistory();
        QVERIFY(trigger(mode == 1 ? m_window->heightAct : m_window->allAct));
        const QString told = UiPrompt::lastRequest().text;
        QVERIFY2(told.contains(QStringLiteral("no height to give")) && !told.contains(QStringLiteral("aligned already")),
                 qPrintable(told));
        const Element is = elementOf(box);
        QCOMPARE(is.value("height"), was.value("height"));
        if (mode == 2) {
            // The width its ends draw (500 pixels), stored as the line stores it.
            QVERIFY2(std::fabs(box->m_width - rule->m_width) < 1e-6, qPrintable(is.describe()));
            QCOMPARE(view->undoStack()->count(), 1);
        } else {
            QVERIFY(difference(was, is, {}).isEmpty());
            QCOMPARE(view->undoStack()->count(), 0);
        }
    }

    // Edges aligned to a group are those of what it draws: the group's own
    // frame takes in its members' grips. Align Top, Bottom, Left and Right
    // of a rectangle and a group: the rectangle's edge ends on the edge of
    // the group's members, exactly.
    void edgesOfAGroupAreWhatItDraws_data()
    {
        QTest::addColumn<int>("edge");
        QTest::newRow("top") << 0;
        QTest::newRow("bottom") << 3;
        QTest::newRow("left") << 4;
        QTest::newRow("right") << 5;
    }

    void edgesOfAGroupAreWhatItDraws()
    {
        QFETCH(int, edge);
        const QString items = QStringLiteral(
            "<group rotate=\"0\"><rect ObjectName=\"G1\" Opacity=\"100\" Left=\"100\" Top=\"80\" width=\"200\" "
            "height=\"100\"/><ellipse ObjectName=\"G2\" Opacity=\"100\" Left=\"250\" Top=\"150\" width=\"120\" "
            "height=\"120\"/></group>"
            "<rect ObjectName=\"R\" Opacity=\"100\" Left=\"200\" Top=\"140\" width=\"50\" height=\"30\"/>");
        DrawView *view = open(document(300, items));
        QVERIFY(view);
        DrawScene *side = view->frontScene();
        GraphicsItem *r = ItemOps::cardItem(byName(side, QStringLiteral("R")));
        GraphicsItem *g1 = ItemOps::cardItem(byName(side, QStringLiteral("G1")));
        GraphicsItem *g2 = ItemOps::cardItem(byName(side, QStringLiteral("G2")));
        QGraphicsItem *group = g1->parentItem();
        QVERIFY(group);
        const QRectF drawn = g1->mapToScene(g1->localRect()).boundingRect() | g2->mapToScene(g2->localRect()).boundingRect();
        select(side, {group, r});
        QAction *const actions[] = {m_window->upAct, nullptr, nullptr, m_window->downAct, m_window->leftAct, m_window->rightAct};
        QVERIFY(trigger(actions[edge]));
        const QRectF at = r->mapToScene(r->localRect()).boundingRect();
        const qreal got = edge == 0 ? at.top() : edge == 3 ? at.bottom() : edge == 4 ? at.left() : at.right();
        const qreal want = edge == 0 ? drawn.top() : edge == 3 ? drawn.bottom() : edge == 4 ? drawn.left() : drawn.right();
        QVERIFY2(std::fabs(got - want) < 1e-6, qPrintable(QStringLiteral("at %1, the group draws to %2").arg(got).arg(want)));
    }

    // The generated check (see the top of the file).
    void selectionCommandsKeepWhatTheySay_data() { TestParts::addShares(4); }

    void selectionCommandsKeepWhatTheySay()
    {
        const int histories = TestHarness::envNumber("TOMBRA_SELECTION_ROUNDS", 24);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_SELECTION_SEED", 1093));
        Counts counts;
        for (int round = 0; round < histories; ++round) {
            if (!TestParts::inShare(round))
                continue;
            history(seed + quint32(round), &counts);
            if (QTest::currentTestFailed())
                return;
        }
        const QString ops = TestParts::countsText(counts.byOp);
        qInfo("%d histories, %d steps (%s), %d of them changes, %d told why nothing changed; %d selection orders "
              "compared, %d alignments made again on items in place, %d unit switches, %d saves reopened",
              counts.histories, counts.steps, qPrintable(ops), counts.changes,
              counts.told, counts.orders, counts.inPlace, counts.unitSwitches, counts.reopened);
    }

private:
    MainWindow *m_window = nullptr;
    // The document and history that each index of the history stands for.
    QMap<int, QByteArray> m_recorded;
    QMap<int, History> m_histories;

    // Records the document and history where the history stands now: the
    // indices above it are gone.
    void note(DrawView *view)
    {
        const int at = view->undoStack()->index();
        for (auto it = m_recorded.begin(); it != m_recorded.end();) {
            if (it.key() >= at)
                it = m_recorded.erase(it);
            else
                ++it;
        }
        m_recorded.insert(at, saved(view));
        m_histories.insert(at, historyOf(view->undoStack()));
    }

    static QByteArray document(double dpi, const QString &items)
    {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE TOMBRA><view width=\"1012\" "
                              "height=\"648\" DocDpiX=\"%1\" DocDpiY=\"%1\" Layout=\"1\" CardType=\"0\"><Scene "
                              "side=\"2\"/><Scene side=\"1\">%2</Scene></view>")
            .arg(dpi)
            .arg(items)
            .toUtf8();
    }

    // Opens the text as a document file in a new main window.
    DrawView *open(const QByteArray &text)
    {
        closeWindow();
        m_folder.reset(new QTemporaryDir);
        const QString path = m_folder->path() + QStringLiteral("/document.tmb");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(DrawView::cryptDocument(text, true));
        file.close();
        return EditorWindow::open(m_window, path);
    }

    void closeWindow() { EditorWindow::close(m_window); }

    static QGraphicsItem *byName(DrawScene *side, const QString &name)
    {
        for (QGraphicsItem *item : side->items()) {
            if (nameOf(item) == name)
                return item;
        }
        return nullptr;
    }

    void select(DrawScene *side, const QList<QGraphicsItem *> &items) { EditorWindow::select(m_window, side, items); }

    bool trigger(QAction *action) { return EditorWindow::trigger(m_window, action); }

    static QByteArray saved(DrawView *view) { return view->documentXml(); }


    // A save opens again and is written as it was from then on, the setting
    // at another resolution.
    static QString reopenFails(const QByteArray &xml, double setting)
    {
        AppSettings::setValue("Application", "DocDpiX", setting);
        AppSettings::setValue("Application", "DocDpiY", setting);
        CardDocument again;
        QXmlStreamReader reader(xml);
        if (!again.view->readDocument(&reader))
            return QStringLiteral("the saved document does not open");
        const QByteArray written = again.view->documentXml();
        // From its first reopen on, the same text (a place worked out again
        // through pixels may take a last digit once).
        CardDocument third;
        QXmlStreamReader again2(written);
        if (!third.view->readDocument(&again2))
            return QStringLiteral("the document saved again does not open");
        const QByteArray rewritten = third.view->documentXml();
        if (rewritten == written)
            return QString();
        // (The points of a shape of them are written with six digits, and
        // read again about their middle: their last digit may move once
        // more, by the rounding of the text.)
        const QList<Element> a = elementsOf(written), b = elementsOf(rewritten);
        bool alike = a.size() == b.size();
        for (int i = 0; alike && i < a.size(); ++i) {
            Element pointsAside = a.at(i);
            pointsAside.points = b.at(i).points;
            alike = difference(pointsAside, b.at(i), {}).isEmpty() && a.at(i).points.size() == b.at(i).points.size();
            for (int k = 0; alike && k < a.at(i).points.size(); ++k) {
                const QStringList p = a.at(i).points.at(k).split(','), q = b.at(i).points.at(k).split(',');
                for (int c = 0; c < 2; ++c)
                    alike = alike && std::fabs(p.at(c).toDouble() - q.at(c).toDouble()) <= 1e-3;
            }
        }
        return alike ? QString() : QStringLiteral("reopened twice, it is written otherwise:\n") + diff(written, rewritten);
    }

    // Draws a selection of n of the items, in a drawn order.
    static QList<QGraphicsItem *> drawn(QRandomGenerator &random, QList<QGraphicsItem *> from, int n)
    {
        QList<QGraphicsItem *> out;
        while (out.size() < n && !from.isEmpty())
            out << from.takeAt(random.bounded(from.size()));
        return out;
    }

    // The orders a selection is made in: all of them for up to three
    // items, else three drawn; with keepFirst, only those that select the
    // same item first.
    static QList<QList<QGraphicsItem *>> ordersOf(QRandomGenerator &random, const QList<QGraphicsItem *> &selection,
                                                  bool keepFirst)
    {
        QList<QList<QGraphicsItem *>> orders{selection};
        QList<QGraphicsItem *> rest = selection;
        QGraphicsItem *first = keepFirst ? rest.takeFirst() : nullptr;
        if (rest.size() <= 3) {
            std::sort(rest.begin(), rest.end());
            do {
                QList<QGraphicsItem *> order = first ? QList<QGraphicsItem *>{first} + rest : rest;
                if (!orders.contains(order))
                    orders << order;
            } while (std::next_permutation(rest.begin(), rest.end()));
        } else {
            for (int i = 0; i < 3; ++i) {
                QList<QGraphicsItem *> shuffled = drawn(random, rest, rest.size());
                orders << (first ? QList<QGraphicsItem *>{first} + shuffled : shuffled);
            }
        }
        return orders;
    }

    void history(quint32 seed, Counts *counts)
    {
        QGuiApplication::clipboard()->clear();
        AppUnit::setUnit(AppUnit::MM);
        std::srand(seed);
        QRandomGenerator random(seed);
        const double dpi = kDpis.at(random.bounded(kDpis.size()));
        double setting = dpi;
        while (setting == dpi)
            setting = kDpis.at(random.bounded(kDpis.size()));
        AppSettings::setValue("Application", "DocDpiX", setting);
        AppSettings::setValue("Application", "DocDpiY", setting);
        QString what;
        const QByteArray text = startingText(random, dpi, &what);
        DrawView *view = open(text);
        QVERIFY2(view, qPrintable(what));
        DrawScene *side = view->frontScene();
        QUndoStack *stack = view->undoStack();
        QCOMPARE(side->dpiX(), dpi);
        const QString start = QStringLiteral("seed %1 (%2, setting %3)").arg(seed).arg(what).arg(setting);
        ++counts->histories;

        // The document and history each index of the history stands for.
        m_recorded.clear();
        m_histories.clear();
        note(view);
        QMap<int, QByteArray> &recorded = m_recorded;
        QMap<int, History> &histories = m_histories;
        int pasteOffset = 0;
        const int steps = 22 + random.bounded(6);
        for (int step = 0; step < steps; ++step) {
            if (random.bounded(3) == 0) {
                EditorWindow::switchUnit(random);
                ++counts->unitSwitches;
            }
            const QByteArray before = saved(view);
            const History historyBefore = historyOf(stack);
            const int op = random.bounded(10);
            QString where = QStringLiteral("%1, step %2, unit %3:").arg(start).arg(step).arg(AppUnit::unit());
            QString kind;
            switch (op) {
            case 0:
            case 1:
                kind = QStringLiteral("ungroup");
                ungroup(random, view, &where);
                break;
            case 2:
                kind = QStringLiteral("group");
                group(random, view, &where);
                break;
            case 3:
            case 4:
                kind = QStringLiteral("align");
                align(random, view, &where, counts);
                break;
            case 5:
                kind = QStringLiteral("same size");
                sameSize(random, view, &where, counts);
                break;
            case 9:
                kind = QStringLiteral("same size after an undo");
                sameSizeAfterUndo(random, view, &where, counts);
                break;
            case 6:
                kind = QStringLiteral("distribute");
                distribute(random, view, &where, counts);
                break;
            case 7:
                kind = QStringLiteral("copy");
                copyAndPaste(random, view, &where, &pasteOffset);
                break;
            default:
                kind = random.bounded(2) ? QStringLiteral("undo") : QStringLiteral("redo");
                if (kind == QLatin1String("undo"))
                    m_window->undo();
                else
                    m_window->redo();
                break;
            }
            if (QTest::currentTestFailed())
                return;
            ++counts->steps;
            ++counts->byOp[kind];
            const QByteArray after = saved(view);
            const History historyAfter = historyOf(stack);
            if (kind == QLatin1String("undo") || kind == QLatin1String("redo")) {
                QVERIFY2(recorded.contains(stack->index()), qPrintable(where + " " + kind));
                QVERIFY2(after == recorded.value(stack->index()),
                         qPrintable(where + QStringLiteral(" %1: not the document of step %2\n").arg(kind).arg(stack->index())
                                    + diff(recorded.value(stack->index()), after)));
                const int at = stack->index();
                QVERIFY2(historyAfter.texts.mid(0, at) == histories.value(at).texts.mid(0, at)
                             && historyAfter.count == historyBefore.count,
                         qPrintable(where + " " + kind + ": the history is " + historyAfter.describe()));
            } else if (after != before) {
                ++counts->changes;
                // A paste after a cut is a step of its own.
                const int steps = kind == QLatin1String("copy") ? stack->index() - historyBefore.index : 1;
                QVERIFY2(stack->index() == historyBefore.index + steps && steps >= 1 && steps <= 3,
                         qPrintable(where + QStringLiteral(" %1 left %2 steps").arg(kind).arg(stack->index() - historyBefore.index)));
                note(view);
            } else if (kind == QLatin1String("same size after an undo")) {
                // The step undone is left to redo: the history below as it was.
                QVERIFY2(historyAfter.index == historyBefore.index
                             && historyAfter.texts.mid(0, historyAfter.index) == historyBefore.texts.mid(0, historyBefore.index),
                         qPrintable(where + QStringLiteral(" %1 changed nothing, yet the history is\n  ").arg(kind)
                                    + historyAfter.describe()));
                note(view);
            } else {
                QVERIFY2(historyAfter == historyBefore,
                         qPrintable(where + QStringLiteral(" %1 changed nothing, yet the history was\n  ").arg(kind)
                                    + historyBefore.describe() + QStringLiteral("\nand is\n  ")
                                    + historyAfter.describe()));
            }
            if (random.bounded(6) == 0) {
                const QString reopened = reopenFails(after, kDpis.at(random.bounded(kDpis.size())));
                QVERIFY2(reopened.isEmpty(), qPrintable(where + QStringLiteral(" ") + reopened));
                ++counts->reopened;
            }
        }

        // Undone to the start and redone to the end, the unit switched
        // between the steps now and then: every document and history as
        // recorded.
        const int end = stack->index();
        for (const bool back : {true, false}) {
            while (back ? stack->canUndo() : stack->index() < end) {
                if (random.bounded(3) == 0) {
                    EditorWindow::switchUnit(random);
                    ++counts->unitSwitches;
                }
                if (back)
                    m_window->undo();
                else
                    m_window->redo();
                const int at = stack->index();
                if (!recorded.contains(at))
                    continue;
                QVERIFY2(saved(view) == recorded.value(at),
                         qPrintable(start + QStringLiteral(" %1 to step %2:\n").arg(back ? "undone" : "redone").arg(at)
                                    + diff(recorded.value(at), saved(view))));
                const History now = historyOf(stack);
                QVERIFY2(now.texts.mid(0, at) == histories.value(at).texts.mid(0, at),
                         qPrintable(start + QStringLiteral(" %1 to step %2: the history is\n  ").arg(back ? "undone" : "redone").arg(at)
                                    + now.describe() + QStringLiteral("\nwhere it was\n  ") + histories.value(at).describe()));
            }
        }
        QVERIFY2(stack->index() == end, qPrintable(start + " did not redo to the end"));
        const QString reopened = reopenFails(saved(view), setting);
        QVERIFY2(reopened.isEmpty(), qPrintable(start + QStringLiteral(" at the end: ") + reopened));
        ++counts->reopened;
    }

    // The top-level items of the side shown that the operator can select.
    static QList<QGraphicsItem *> topLevel(DrawScene *side, bool groups, bool cards)
    {
        QList<QGraphicsItem *> out;
        for (QGraphicsItem *item : StackingOrder::items(side)) {
            if ((groups && ItemOps::groupItem(item)) || (cards && ItemOps::cardItem(item)))
                out << item;
        }
        return out;
    }

    // Ungroup of a drawn group: nothing moves on the card, the members take
    // the group's place in the order, every member keeps what it stores
    // (all of it, but for the stacking number, out of a plain group; its
    // stored lengths and points out of a turned one, and a group within its
    // own x and y), as far down as groups go.
    void ungroup(QRandomGenerator &random, DrawView *view, QString *where)
    {
        DrawScene *side = view->frontScene();
        const QList<QGraphicsItem *> groups = topLevel(side, true, false);
        if (groups.isEmpty())
            return;
        auto *group = static_cast<GraphicsItemGroup *>(groups.at(random.bounded(groups.size())));
        const bool turned = std::fmod(group->rotation(), 360.0) != 0;
        *where += QStringLiteral(" ungroup %1 (turned %2)").arg(nameOf(group)).arg(group->rotation());
        QHash<QGraphicsItem *, QPolygonF> drawing;
        for (QGraphicsItem *item : side->items()) {
            if (ItemOps::cardItem(item))
                drawing.insert(item, drawnAt(item));
        }
        const QList<QGraphicsItem *> orderBefore = StackingOrder::items(side);
        const QList<QGraphicsItem *> members = StackingOrder::membersOf(group);
        // What it holds, at every depth.
        QSet<QGraphicsItem *> held;
        std::function<void(QGraphicsItem *)> hold = [&](QGraphicsItem *item) {
            for (QGraphicsItem *child : ShapeGeometry::membersOf(item)) {
                held.insert(child);
                hold(child);
            }
        };
        hold(group);
        const QHash<QGraphicsItem *, Element> before = elementsByItem(view);
        QVERIFY2(!before.isEmpty(), qPrintable(*where + ": the elements do not follow the items"));
        select(side, {group});
        QVERIFY2(trigger(m_window->unGroupAct), qPrintable(*where));
        const QHash<QGraphicsItem *, Element> after = elementsByItem(view);
        QVERIFY2(after.size() == before.size() - 1 && !after.contains(group), qPrintable(*where + ": elements lost"));
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            QVERIFY2(before.contains(it.key()), qPrintable(*where + ": an element came"));
            const Element &was = before.value(it.key());
            const Element &is = it.value();
            // Stacking numbers are given anew, but for a print block's.
            QStringList aside;
            if (!isPrintBlock(it.key()))
                aside << "z";
            const bool member = held.contains(it.key());
            if (member && turned && was.tag != QLatin1String("group")) {
                // Out of a turned group a member is written turned, at its
                // place on the card; what it stores stays.
                aside << "Left" << "Top";
                if (was.depth == 1)
                    aside << "rotate";
            } else if (member && turned && was.depth == 1) {
                // A group within takes the turn; its own x and y stay.
                aside << "rotate";
            }
            const QString differs = difference(was, is, aside);
            QVERIFY2(differs.isEmpty(), qPrintable(*where + QStringLiteral(": ") + differs));
            QVERIFY2(is.depth == (member ? was.depth - 1 : was.depth), qPrintable(*where + ": depth"));
        }
        // Nothing moved on the card.
        for (auto it = drawing.cbegin(); it != drawing.cend(); ++it) {
            const QPolygonF now = drawnAt(it.key());
            for (int k = 0; k < now.size(); ++k) {
                QVERIFY2(samePlace(now.at(k).x(), it.value().at(k).x()) && samePlace(now.at(k).y(), it.value().at(k).y()),
                         qPrintable(*where + QStringLiteral(": %1 moved on the card").arg(nameOf(it.key()))));
            }
        }
        // The members stand where the group stood (print blocks keep their
        // own place above the rest).
        QList<QGraphicsItem *> expected, now;
        for (QGraphicsItem *item : orderBefore) {
            if (item == group)
                expected += members;
            else
                expected << item;
        }
        for (QGraphicsItem *item : StackingOrder::items(side)) {
            if (!isPrintBlock(item))
                now << item;
        }
        expected.erase(std::remove_if(expected.begin(), expected.end(), isPrintBlock), expected.end());
        QVERIFY2(now == expected, qPrintable(*where + QStringLiteral(": the order is %1").arg(namesOf(now))));
    }

    // Ctrl+G of a drawn selection: every member keeps all it stores, but
    // for its stacking number.
    void group(QRandomGenerator &random, DrawView *view, QString *where)
    {
        DrawScene *side = view->frontScene();
        QList<QGraphicsItem *> candidates;
        for (QGraphicsItem *item : topLevel(side, true, true)) {
            const GraphicsItem *card = ItemOps::cardItem(item);
            if (!card || (card->itemKind() != 6 && card->itemKind() != 7))
                candidates << item;
        }
        const QList<QGraphicsItem *> chosen = drawn(random, candidates, 2 + random.bounded(2));
        if (chosen.size() < 2)
            return;
        *where += QStringLiteral(" group %1").arg(namesOf(chosen));
        QList<Element> before;
        for (const Element &e : elementsOf(saved(view)))
            before << e;
        select(side, chosen);
        QVERIFY2(trigger(m_window->groupAct), qPrintable(*where));
        QList<Element> after = elementsOf(saved(view));
        // Without the new group's element, what it holds one level up, the
        // elements are as they were (the order aside: the members move to
        // the topmost's place).
        QStringList was, is;
        for (const Element &e : before)
            was << e.describe().remove(QRegularExpression(QStringLiteral(" z=\\S+")));
        int newGroup = -1;
        for (int i = 0; i < after.size(); ++i) {
            if (after.at(i).tag == QLatin1String("group") && after.at(i).depth == 0
                && !was.contains(after.at(i).describe().remove(QRegularExpression(QStringLiteral(" z=\\S+")))))
                newGroup = i;
        }
        QVERIFY2(newGroup >= 0, qPrintable(*where + ": no new group"));
        for (int i = 0; i < after.size(); ++i) {
            if (i == newGroup)
                continue;
            Element e = after.at(i);
            bool inside = i > newGroup;
            for (int k = newGroup + 1; k <= i && inside; ++k)
                inside = after.at(k).depth > 0;
            if (inside)
                --e.depth;
            is << e.describe().remove(QRegularExpression(QStringLiteral(" z=\\S+")));
        }
        std::sort(was.begin(), was.end());
        std::sort(is.begin(), is.end());
        QStringList gone, came;
        for (const QString &e : was) {
            if (!is.contains(e))
                gone << e;
        }
        for (const QString &e : is) {
            if (!was.contains(e))
                came << e;
        }
        QVERIFY2(was == is, qPrintable(*where + ": an element changed:\n- " + gone.join("\n- ") + "\n+ " + came.join("\n+ ")));
    }

    // The action on the selection made in each of the orders (the first
    // again last: the step the history keeps): the same document and history
    // whatever the order; judge looks at the first; a command that changes
    // nothing leaves no step and says why. Then the action again on the
    // items it left: in place, no step.
    void inEveryOrder(DrawView *view, const QList<QList<QGraphicsItem *>> &orders, QAction *action,
                      const QString &where, Counts *counts, const std::function<void()> &judge,
                      const QString &toldAgain = QStringLiteral("aligned already"))
    {
        DrawScene *side = view->frontScene();
        const QByteArray before = saved(view);
        const History historyBefore = historyOf(view->undoStack());
        QByteArray result;
        History historyAfter;
        for (int o = 0; o <= orders.size(); ++o) {
            const QList<QGraphicsItem *> &order = orders.at(o % orders.size());
            select(side, order);
            UiPrompt::clearHistory();
            QVERIFY(trigger(action));
            const QByteArray now = saved(view);
            if (o == 0) {
                result = now;
                historyAfter = historyOf(view->undoStack());
                judge();
                if (QTest::currentTestFailed())
                    return;
            } else {
                QVERIFY2(now == result, qPrintable(where + QStringLiteral(": selected in the order %1 it gives\n")
                                                               .arg(namesOf(order))
                                                   + diff(result, now)));
                QVERIFY2(historyOf(view->undoStack()) == historyAfter, qPrintable(where + ": another history"));
                ++counts->orders;
            }
            if (now == before) {
                QVERIFY2(!UiPrompt::lastRequest().text.isEmpty(), qPrintable(where + ": not told why nothing changed"));
                ++counts->told;
                QVERIFY2(historyOf(view->undoStack()) == historyBefore, qPrintable(where + ": a step of nothing"));
                continue;
            }
            if (o < orders.size()) {
                m_window->undo();
                QVERIFY2(saved(view) == before, qPrintable(where + ": undone\n" + diff(before, saved(view))));
            }
        }
        if (result == before)
            return;
        UiPrompt::clearHistory();
        QVERIFY(trigger(action));
        QVERIFY2(saved(view) == result, qPrintable(where + ": made again\n" + diff(result, saved(view))));
        QVERIFY2(historyOf(view->undoStack()) == historyAfter, qPrintable(where + ": made again, a step"));
        QVERIFY2(UiPrompt::lastRequest().text.contains(toldAgain),
                 qPrintable(where + ": made again, not told " + toldAgain));
        ++counts->inPlace;
    }

    // The six edge and middle alignments on a drawn selection, made in
    // every order: the same document whatever the order; each item moved
    // along the axis only, to the selection's edge or middle; after it,
    // aligned already (no step, and the operator told so).
    void align(QRandomGenerator &random, DrawView *view, QString *where, Counts *counts)
    {
        DrawScene *side = view->frontScene();
        QList<QGraphicsItem *> candidates = topLevel(side, random.bounded(3) == 0, true);
        QList<QGraphicsItem *> selection = drawn(random, candidates, 2 + random.bounded(3));
        bool movable = false;
        for (QGraphicsItem *item : selection)
            movable = movable || (ItemOps::cardItem(item) && !ItemOps::locked(item) && ItemOps::cardItem(item)->itemKind() != 6);
        if (selection.size() < 2 || !movable)
            return;
        QAction *const actions[] = {m_window->upAct, m_window->hCenterAct, m_window->vCenterAct,
                                    m_window->downAct, m_window->leftAct, m_window->rightAct};
        const int mode = random.bounded(6);
        QAction *action = actions[mode];
        const bool horizontal = mode == 1 || mode == 4 || mode == 5;
        *where += QStringLiteral(" %1 of %2").arg(action->objectName(), namesOf(selection));
        // The edge the selection has, and the middle of the items it leaves
        // where they are (groups, locked items), else its own.
        QRectF extent, staying;
        for (QGraphicsItem *item : selection) {
            extent |= alignedRect(item);
            if (!ItemOps::cardItem(item) || ItemOps::locked(item))
                staying |= alignedRect(item);
        }
        const QPointF middle = staying.isNull() ? extent.center() : staying.center();
        const QList<Element> elementsBefore = elementsOf(saved(view));
        inEveryOrder(view, ordersOf(random, selection, false), action, *where, counts, [&] {
            // Along the axis only, to the edge or middle.
            const QList<Element> elements = elementsOf(saved(view));
            QCOMPARE(elements.size(), elementsBefore.size());
            for (int i = 0; i < elements.size(); ++i) {
                const QString differs = difference(elementsBefore.at(i), elements.at(i), {horizontal ? "Left" : "Top"});
                QVERIFY2(differs.isEmpty(), qPrintable(*where + QStringLiteral(": ") + differs));
            }
            for (QGraphicsItem *item : selection) {
                GraphicsItem *card = ItemOps::cardItem(item);
                if (!card || ItemOps::locked(item) || card->itemKind() == 6)
                    continue;
                const QRectF r = alignedRect(item);
                const qreal got[] = {r.top(), r.center().x(), r.center().y(), r.bottom(), r.left(), r.right()};
                const qreal want[] = {extent.top(), middle.x(), middle.y(), extent.bottom(), extent.left(), extent.right()};
                // (Within what the item's stored place holds: a move below
                // that is none.)
                const double holds = 1e-5 * std::max({1.0, std::fabs(want[mode]), r.width(), r.height()});
                QVERIFY2(std::fabs(got[mode] - want[mode]) <= holds,
                         qPrintable(*where + QStringLiteral(": %1 at %2, the selection's at %3")
                                                 .arg(nameOf(item))
                                                 .arg(got[mode])
                                                 .arg(want[mode])));
            }
        });
    }

    // Align Width, Height or Size of a drawn selection: each item takes the
    // size of the item selected first, stored as that item stores it,
    // sized from the grip opposite the one the command takes; selected in
    // every order with the same first item, the same document; after it,
    // sized already.
    void sameSize(QRandomGenerator &random, DrawView *view, QString *where, Counts *counts)
    {
        DrawScene *side = view->frontScene();
        QList<QGraphicsItem *> selection = drawn(random, topLevel(side, random.bounded(3) == 0, true), 2 + random.bounded(3));
        if (selection.size() < 2)
            return;
        // The first a card item, the reference.
        for (int i = 0; i < selection.size(); ++i) {
            if (ItemOps::cardItem(selection.at(i))) {
                selection.move(i, 0);
                break;
            }
        }
        GraphicsItem *reference = ItemOps::cardItem(selection.first());
        if (!reference)
            return;
        const int mode = random.bounded(3); // width, height, size
        QAction *action = mode == 0 ? m_window->widthAct : mode == 1 ? m_window->heightAct : m_window->allAct;
        const int handle = mode == 0 ? 4 : mode == 1 ? 6 : 5;
        *where += QStringLiteral(" %1 of %2").arg(action->objectName(), namesOf(selection));
        QHash<QGraphicsItem *, QPointF> anchors;
        QHash<QGraphicsItem *, double> widths, heights;
        QSet<QGraphicsItem *> framed;
        for (QGraphicsItem *item : selection) {
            if (GraphicsItem *card = ItemOps::cardItem(item)) {
                anchors.insert(item, card->mapToScene(card->oppositeHandlePos(handle)));
                if (card->boundingRect() == card->localRect())
                    framed.insert(item);
                widths.insert(item, card->m_width);
                heights.insert(item, card->m_height);
            }
        }
        const Element referenceElement = elementOf(reference);
        const double referenceWidth = reference->m_width, referenceHeight = reference->m_height;
        // Every element of the document as it was, to compare all they store.
        const QList<Element> elementsBefore = elementsOf(saved(view));
        const QHash<QGraphicsItem *, Element> byItemBefore = elementsByItem(view);
        // The lengths the reference stores (a line read with a size apart
        // from its ends writes that size while it keeps its ends; it stores
        // the one its ends draw).
        const QString storedWidth = QString::number(reference->widthU, 'g', 6);
        const QString storedHeight = QString::number(reference->heightU, 'g', 6);
        inEveryOrder(view, ordersOf(random, selection, true), action, *where, counts, [&] {
            for (QGraphicsItem *item : selection) {
                GraphicsItem *card = ItemOps::cardItem(item);
                if (!card || card == reference || ItemOps::locked(item) || card->itemKind() == 6)
                    continue;
                const Element e = elementOf(card);
                // A length without extent (a level line's height) takes no
                // factor; a reference without one gives a factor none can
                // take, and the item stays; one alike but for rounding is
                // none.
                const auto factor = [](double target, double length) {
                    return length == 0 || std::fabs(target - length) < 1e-6 ? 1.0 : target / length;
                };
                const double fx = mode != 1 ? factor(referenceWidth, widths.value(item)) : 1.0;
                const double fy = mode != 0 ? factor(referenceHeight, heights.value(item)) : 1.0;
                if (fx == 0 || fy == 0)
                    continue;
                if (fx != 1.0)
                    QVERIFY2(e.value("width") == storedWidth,
                             qPrintable(*where + QStringLiteral(": %1 stores the width %2, %3 %4")
                                                     .arg(nameOf(item), e.value("width"), nameOf(reference), storedWidth)));
                if (fy != 1.0)
                    QVERIFY2(e.value("height") == storedHeight,
                             qPrintable(*where + QStringLiteral(": %1 stores the height %2, %3 %4")
                                                     .arg(nameOf(item), e.value("height"), nameOf(reference), storedHeight)));
                // (Grips that stand around an item's stroke, not on its
                // rectangle, move with the stroke a resize does not scale.)
                if (!framed.contains(item))
                    continue;
                const QPointF anchor = card->mapToScene(card->oppositeHandlePos(handle));
                QVERIFY2(std::fabs(anchor.x() - anchors.value(item).x()) < 1e-4
                             && std::fabs(anchor.y() - anchors.value(item).y()) < 1e-4,
                         qPrintable(*where + QStringLiteral(": %1 not sized from its grip").arg(nameOf(item))));
            }
            QVERIFY2(elementOf(reference).describe() == referenceElement.describe(),
                     qPrintable(*where + ": the reference changed"));
            // Every other stored attribute of every item as it was: a sized
            // item changes the lengths named (its points along them, a
            // turned one its corner), nothing else.
            const QHash<QGraphicsItem *, Element> byItem = elementsByItem(view);
            QCOMPARE(byItem.size(), byItemBefore.size());
            for (auto it = byItem.cbegin(); it != byItem.cend(); ++it) {
                const Element was = byItemBefore.value(it.key());
                Element is = it.value();
                QStringList named;
                GraphicsItem *card = ItemOps::cardItem(it.key());
                if (selection.contains(it.key()) && card && card != reference) {
                    if (mode != 1)
                        named << "width";
                    if (mode != 0)
                        named << "height";
                    if (card->itemAngle() != 0)
                        named << "Left" << "Top";
                    // A line is as long as its ends are apart: the box it
                    // stores follows its ends once they change.
                    if (is.tag == QLatin1String("line"))
                        named << "Left" << "Top" << "width" << "height";
                    for (int i = 0; i < is.points.size() && i < was.points.size(); ++i) {
                        QStringList p = is.points.at(i).split(QLatin1Char(','));
                        const QStringList q = was.points.at(i).split(QLatin1Char(','));
                        if (mode != 1 || card->itemAngle() != 0)
                            p[0] = q.at(0);
                        if (mode != 0 || card->itemAngle() != 0)
                            p[1] = q.at(1);
                        is.points[i] = p.join(QLatin1Char(','));
                    }
                }
                const QString differs = difference(was, is, named);
                QVERIFY2(differs.isEmpty(), qPrintable(*where + QStringLiteral(": ") + differs));
            }
            Q_UNUSED(elementsBefore);
        },
                     // A reference without the length asked for says so.
                     (mode != 1 && referenceWidth == 0) || (mode != 0 && referenceHeight == 0)
                         ? QStringLiteral("to give")
                         : QStringLiteral("aligned already"));
    }

    // A same-size command on a selection that an undo gave back (of Ctrl+G,
    // Delete or Cut of it): the reference is the item the operator selected
    // first, as before the step undone; the document is the one the command
    // gives on that selection made anew, its undo the document before it,
    // and its redo that document again.
    void sameSizeAfterUndo(QRandomGenerator &random, DrawView *view, QString *where, Counts *counts)
    {
        DrawScene *side = view->frontScene();
        QList<QGraphicsItem *> selection = drawn(random, topLevel(side, false, true), 2 + random.bounded(2));
        if (selection.size() < 2)
            return;
        const int mode = random.bounded(3);
        QAction *action = mode == 0 ? m_window->widthAct : mode == 1 ? m_window->heightAct : m_window->allAct;
        const int how = random.bounded(3);
        QAction *step = how == 0 ? m_window->groupAct : how == 1 ? m_window->deleteAct : m_window->cutAct;
        *where += QStringLiteral(" %1 after %2 undone, of %3").arg(action->objectName(), step->objectName(), namesOf(selection));
        const QByteArray before = saved(view);
        const History historyBefore = historyOf(view->undoStack());
        // The command on the selection made anew.
        select(side, selection);
        UiPrompt::clearHistory();
        QVERIFY(trigger(action));
        const QByteArray direct = saved(view);
        if (direct != before)
            m_window->undo();
        QVERIFY2(saved(view) == before, qPrintable(*where + ": undone\n" + diff(before, saved(view))));
        // The step and its undo give the selection back; the command on it.
        select(side, selection);
        if (!trigger(step))
            return;
        m_window->undo();
        QVERIFY2(saved(view) == before, qPrintable(*where + ": the step undone\n" + diff(before, saved(view))));
        UiPrompt::clearHistory();
        QVERIFY(trigger(action));
        QVERIFY2(saved(view) == direct,
                 qPrintable(*where + ": after the undo it gives\n" + diff(direct, saved(view))));
        if (direct == before) {
            QVERIFY2(historyOf(view->undoStack()).index == historyBefore.index, qPrintable(*where + ": a step of nothing"));
            ++counts->told;
            return;
        }
        m_window->undo();
        QVERIFY2(saved(view) == before, qPrintable(*where + ": its undo\n" + diff(before, saved(view))));
        m_window->redo();
        QVERIFY2(saved(view) == direct, qPrintable(*where + ": its redo\n" + diff(direct, saved(view))));
        ++counts->orders;
    }

    // Horizontal and Vertical Even: along the axis only; after it, spaced
    // evenly already.
    void distribute(QRandomGenerator &random, DrawView *view, QString *where, Counts *counts)
    {
        DrawScene *side = view->frontScene();
        const QList<QGraphicsItem *> selection = drawn(random, topLevel(side, random.bounded(3) == 0, true),
                                                       3 + random.bounded(2));
        if (selection.size() < 3)
            return;
        const bool horizontal = random.bounded(2);
        QAction *action = horizontal ? m_window->horzAct : m_window->vertAct;
        *where += QStringLiteral(" %1 of %2").arg(action->objectName(), namesOf(selection));
        select(side, selection);
        const QList<Element> before = elementsOf(saved(view));
        const History historyBefore = historyOf(view->undoStack());
        UiPrompt::clearHistory();
        if (!trigger(action))
            return;
        const QByteArray result = saved(view);
        const QList<Element> after = elementsOf(result);
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i) {
            const QString differs = difference(before.at(i), after.at(i), {horizontal ? "Left" : "Top"});
            QVERIFY2(differs.isEmpty(), qPrintable(*where + QStringLiteral(": ") + differs));
        }
        const History historyAfter = historyOf(view->undoStack());
        if (historyAfter == historyBefore) {
            QVERIFY2(!UiPrompt::lastRequest().text.isEmpty(), qPrintable(*where + ": not told why nothing changed"));
            ++counts->told;
            return;
        }
        // Spaced evenly already, where every item moves and none overlaps
        // (a group or a locked item keeps its place, and items laid over each
        // other may change their order).
        QList<QRectF> rects;
        for (QGraphicsItem *item : selection) {
            if (!ItemOps::cardItem(item) || ItemOps::locked(item))
                return;
            rects << item->mapRectToScene(item->boundingRect());
        }
        std::sort(rects.begin(), rects.end(), [horizontal](const QRectF &a, const QRectF &b) {
            return horizontal ? a.center().x() < b.center().x() : a.center().y() < b.center().y();
        });
        for (int i = 1; i < rects.size(); ++i) {
            if (horizontal ? rects.at(i).left() < rects.at(i - 1).right() : rects.at(i).top() < rects.at(i - 1).bottom())
                return;
        }
        UiPrompt::clearHistory();
        select(side, selection);
        QVERIFY(trigger(action));
        QVERIFY2(saved(view) == result, qPrintable(*where + ": spaced again\n" + diff(result, saved(view))));
        QVERIFY2(historyOf(view->undoStack()) == historyAfter, qPrintable(*where + ": spaced again, a step"));
        ++counts->inPlace;
    }

    // Copy and Paste (once or twice), Cut and Paste, or Duplicate of a
    // drawn selection of card items: each copy is the item as it is, moved
    // by the paste offset, and the copies stand on top in the order the
    // items stood.
    void copyAndPaste(QRandomGenerator &random, DrawView *view, QString *where, int *pasteOffset)
    {
        DrawScene *side = view->frontScene();
        QList<QGraphicsItem *> candidates;
        for (QGraphicsItem *item : topLevel(side, false, true)) {
            if (DrawScene::pasteable(item))
                candidates << item;
        }
        const QList<QGraphicsItem *> selection = drawn(random, candidates, 1 + random.bounded(4));
        if (selection.isEmpty())
            return;
        const int how = random.bounded(3); // copy, cut, duplicate
        *where += QStringLiteral(" %1 of %2").arg(how == 0 ? "copy" : how == 1 ? "cut" : "duplicate",
                                                  namesOf(selection));
        // The items as they stand, lowest first, and what each writes.
        QList<QGraphicsItem *> ascending;
        for (QGraphicsItem *item : StackingOrder::items(side, Qt::AscendingOrder)) {
            if (selection.contains(item))
                ascending << item;
        }
        QList<Element> originals;
        for (QGraphicsItem *item : ascending)
            originals << elementOf(ItemOps::cardItem(item));
        const QList<QGraphicsItem *> orderBefore = StackingOrder::items(side);
        select(side, selection);
        const int pastes = how == 0 ? 1 + random.bounded(2) : 1;
        if (how == 2) {
            QVERIFY(trigger(m_window->duplicateAct));
            *pasteOffset = 10;
        } else {
            QVERIFY(trigger(how == 0 ? m_window->copyAct : m_window->cutAct));
            if (how == 0)
                *pasteOffset = 0;
            else
                note(view);
            for (int p = 0; p < pastes; ++p) {
                QVERIFY(trigger(m_window->pasteAct));
                *pasteOffset += 10;
                if (p + 1 < pastes)
                    note(view);
            }
        }
        // The last paste's items, lowest first: what came on top.
        QList<QGraphicsItem *> pasted;
        for (QGraphicsItem *item : StackingOrder::items(side, Qt::AscendingOrder)) {
            if (!orderBefore.contains(item) && item->isSelected())
                pasted << item;
        }
        QVERIFY2(pasted.size() == ascending.size(),
                 qPrintable(*where + QStringLiteral(": %1 pasted").arg(pasted.size())));
        // Print blocks keep their own stacking number, wherever that puts
        // them: each copy of one is a copy of one of them; the other copies
        // stand in the order their items stood.
        QList<QGraphicsItem *> items, copies;
        QList<Element> itemElements, blocks;
        for (int i = 0; i < ascending.size(); ++i) {
            if (isPrintBlock(ascending.at(i))) {
                blocks << originals.at(i);
            } else {
                items << ascending.at(i);
                itemElements << originals.at(i);
            }
        }
        for (QGraphicsItem *item : pasted) {
            if (!isPrintBlock(item))
                copies << item;
        }
        QVERIFY2(copies.size() == items.size(), qPrintable(*where + ": copies of print blocks and items mixed up"));
        const double dpi = side->dpiX();
        const double offset = *pasteOffset * 254.0 / dpi;
        for (QGraphicsItem *item : pasted) {
            const Element copy = elementOf(ItemOps::cardItem(item));
            Element original;
            QString differs = QStringLiteral("no item of its kind");
            if (isPrintBlock(item)) {
                // The one it is a copy of, moved by the offset.
                for (const Element &block : qAsConst(blocks)) {
                    const double size = std::max(block.value("width").toDouble(), block.value("height").toDouble());
                    const QString d = difference(block, copy, {"ObjectName", "z", "Left", "Top"});
                    const bool there = sameLength(copy.value("Left"), block.value("Left").toDouble() + offset, size)
                                       && sameLength(copy.value("Top"), block.value("Top").toDouble() + offset, size);
                    if ((d.isEmpty() && there) || differs == QLatin1String("no item of its kind")) {
                        differs = d;
                        original = block;
                    }
                }
            } else {
                original = itemElements.at(copies.indexOf(item));
                differs = difference(original, copy, {"ObjectName", "z", "Left", "Top"});
            }
            QVERIFY2(differs.isEmpty(), qPrintable(*where + QStringLiteral(": a copy of the items lowest first: ")
                                                   + differs));
            // Moved by the paste offset. (A corner is worked out through
            // pixels from the middle: its loss follows the size.)
            const double size = std::max(original.value("width").toDouble(), original.value("height").toDouble());
            QVERIFY2(sameLength(copy.value("Left"), original.value("Left").toDouble() + offset, size)
                         && sameLength(copy.value("Top"), original.value("Top").toDouble() + offset, size),
                     qPrintable(*where + QStringLiteral(": copy at %1, %2 of an item at %3, %4, moved by %5")
                                             .arg(copy.value("Left"), copy.value("Top"), original.value("Left"),
                                                  original.value("Top"))
                                             .arg(offset)));
        }
        // On top of what stood (print blocks keep their own place).
        QList<QGraphicsItem *> rest;
        for (QGraphicsItem *item : StackingOrder::items(side)) {
            if (!pasted.contains(item))
                rest << item;
        }
        const QList<QGraphicsItem *> now = StackingOrder::items(side);
        int firstRest = -1;
        for (int i = 0; i < now.size(); ++i) {
            if (rest.contains(now.at(i)) && !isPrintBlock(now.at(i))) {
                firstRest = i;
                break;
            }
        }
        for (int i = firstRest; i >= 0 && i < now.size(); ++i)
            QVERIFY2(!pasted.contains(now.at(i)) || isPrintBlock(now.at(i)),
                     qPrintable(*where + QStringLiteral(": a copy below the items: %1").arg(namesOf(now))));
    }

    QScopedPointer<QTemporaryDir> m_folder;
};

TOMBRA_TEST_MAIN(TestSelectionCommands)
#include "tst_selectioncommands.moc"
