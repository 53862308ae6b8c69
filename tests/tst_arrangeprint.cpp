#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "support/CardPrint.h"
#include "support/EditorWindow.h"
#include "support/OperatorInput.h"

#include "app/MainWindow.h"
#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsTextItem.h"
#include "items/ItemOps.h"
#include "items/SizeHandleRect.h"

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTransform>
#include <QUndoStack>

#include <cmath>
#include <memory>

// The commands that arrange an item on the card (Adjust to real size, Fit to
// card, the turn tool, a mirror), given as the operator gives them (the
// context menu, the ribbon, the mouse on the card, the property panel), on
// items turned by 0, 90, 180 and 270 degrees and by angles between, mirrored
// or not. The printed card is the oracle, held to what the command says: a
// fitted item covers the card; a text adjusted to its content prints inside
// a frame of the size that text takes unturned, turned with the item; a
// turned item prints where its rectangle turned by its new angle lies; a
// mirror leaves the item where it is; a command that cannot act at the
// item's angle says so and changes nothing; each undo gives the document
// and its print back as they were.
namespace {

// The pixels of the colour panel of the colour (any but white when none is
// given), bounded.
QRect inkOf(const QImage &print, const QRect &within = QRect(), QRgb colour = 0xffffffff)
{
    const QRect area = within.isNull() ? print.rect() : within.intersected(print.rect());
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(print.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool ink = colour == 0xffffffff ? (line[x] & 0xffffff) != 0xffffff
                                                   : std::abs(qRed(line[x]) - qRed(colour)) < 24
                                                         && std::abs(qGreen(line[x]) - qGreen(colour)) < 24
                                                         && std::abs(qBlue(line[x]) - qBlue(colour)) < 24;
            if (ink) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return left > right ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where a rectangle of the size (pixels) turned by the angle about its
// middle lies on the card, from the item's stored corner and size (tenths
// of a millimetre) at the resolution.
QRectF turnedBox(const GraphicsItem *item, double dpi)
{
    const double k = dpi / 254.0;
    const QRectF own(item->leftTop.x() * k, item->leftTop.y() * k, item->widthU * k, item->heightU * k);
    QTransform turn;
    turn.translate(own.center().x(), own.center().y());
    turn.rotate(item->itemAngle());
    turn.translate(-own.center().x(), -own.center().y());
    return turn.mapRect(own);
}

bool near(const QRectF &a, const QRectF &b, double slack)
{
    return std::fabs(a.left() - b.left()) <= slack && std::fabs(a.top() - b.top()) <= slack
           && std::fabs(a.right() - b.right()) <= slack && std::fabs(a.bottom() - b.bottom()) <= slack;
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2 to %3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

const QRgb kBoxColour = qRgb(0x20, 0x60, 0xc0);
const QRgb kTextColour = qRgb(0, 0, 0);

struct Counts
{
    int documents = 0;
    int steps = 0;
    int refused = 0;
    QMap<QString, int> byCommand;
};

} // namespace

class TestArrangePrint : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        UiPrompt::clearHistory();
        AppUnit::setUnit(AppUnit::MM);
        DrawTool::currentShape = DrawTool::SelectShape;
    }

    void cleanup()
    {
        EditorWindow::close(m_window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DrawTool::currentShape = DrawTool::SelectShape;
    }

    // A text 35 x 8 mm turned by 0, 90, 180 and 270 degrees, adjusted to its
    // content: in its own frame it takes the size the text needs, the same at
    // every angle (as unturned), and it prints inside that frame turned with
    // it; undo gives it back.
    void adjustingATurnedTextKeepsItsOwnFrame()
    {
        QSizeF unturned;
        for (int angle : {0, 90, 180, 270}) {
            DrawView *view = open(QStringLiteral(
                "<text ObjectName=\"Name\" IsPrint=\"1\" Opacity=\"100\" rotate=\"%1\" Left=\"300\" Top=\"200\" width=\"350\" "
                "height=\"80\" textSource=\"1\" string=\"Jane Doe 42\" faceName=\"Arial\" PointSize=\"12\" "
                "textColor=\"#ff000000\" TextAlign=\"33\"/>").arg(angle));
            QVERIFY(view);
            DrawScene *side = view->frontScene();
            auto *text = dynamic_cast<GraphicsSimpleTextItem *>(ItemOps::cardItem(side->items().isEmpty() ? nullptr : byName(side, "Name")));
            QVERIFY(text);
            const QByteArray before = view->documentXml();
            EditorWindow::select(m_window, side, {text});
            QVERIFY(adjust(view, text));
            const QSizeF size(text->widthU, text->heightU);
            QVERIFY2(size.width() > size.height(), qPrintable(QStringLiteral("at %1 degrees %2 x %3").arg(angle).arg(size.width()).arg(size.height())));
            if (angle == 0)
                unturned = size;
            QVERIFY2(std::fabs(size.width() - unturned.width()) < 0.01 && std::fabs(size.height() - unturned.height()) < 0.01,
                     qPrintable(QStringLiteral("at %1 degrees %2 x %3, unturned %4 x %5")
                                    .arg(angle).arg(size.width()).arg(size.height()).arg(unturned.width()).arg(unturned.height())));
            const QRect ink = inkOf(CardPrint::print(side).colour, QRect(), kTextColour);
            const QRectF box = turnedBox(text, 300);
            QVERIFY2(box.adjusted(-2, -2, 2, 2).contains(ink), qPrintable(QStringLiteral("at %1 degrees the text prints at %2, its frame at %3")
                                                                                .arg(angle).arg(describe(ink), describe(box))));
            m_window->undo();
            QCOMPARE(view->documentXml(), before);
        }
    }

    // The generated check (see the top of the file).
    void arrangementPrintsAsItSays_data() { TestParts::addShares(3); }

    void arrangementPrintsAsItSays()
    {
        const int rounds = TestHarness::envNumber("TOMBRA_ARRANGE_ROUNDS", 12);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_ARRANGE_SEED", 2281));
        Counts counts;
        for (int round = 0; round < rounds; ++round) {
            if (!TestParts::inShare(round))
                continue;
            document(seed + quint32(round), &counts);
            if (QTest::currentTestFailed())
                return;
        }
        const QString by = TestParts::countsText(counts.byCommand);
        qInfo("%d documents, %d commands (%s), %d of them refused at the item's angle", counts.documents, counts.steps,
              qPrintable(by), counts.refused);
    }

private:
    MainWindow *m_window = nullptr;
    std::unique_ptr<QTemporaryDir> m_folder;
    // The document before the last step made.
    QByteArray m_beforeLast;

    DrawView *open(const QString &items)
    {
        EditorWindow::close(m_window);
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppSettings::setValue("Application", "DocDpiY", 300.0);
        const QByteArray text = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE TOMBRA><view width=\"1012\" height=\"648\" "
            "DocDpiX=\"300\" DocDpiY=\"300\" Layout=\"1\" CardType=\"0\"><Scene side=\"2\"/><Scene side=\"1\">%1"
            "</Scene></view>").arg(items).toUtf8();
        m_folder.reset(new QTemporaryDir);
        const QString path = m_folder->path() + QStringLiteral("/document.tmb");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(DrawView::cryptDocument(text, true));
        file.close();
        DrawView *view = EditorWindow::open(m_window, path);
        if (view && !OperatorInput::focusCard(m_window, view))
            return nullptr;
        return view;
    }

    static QGraphicsItem *byName(DrawScene *side, const char *name)
    {
        for (QGraphicsItem *item : side->items()) {
            if (QObject *object = ItemOps::object(item)) {
                if (object->objectName() == QLatin1String(name))
                    return item;
            }
        }
        return nullptr;
    }

    // Adjust to real size from the context menu over the text; the text is
    // measured as it is next painted. False when the menu did not offer it.
    bool adjust(DrawView *view, GraphicsItem *text)
    {
        const QPointF at = text->mapToScene(text->localRect().center());
        view->centerOn(at);
        if (!OperatorInput::contextMenuEntry(view, at, m_window->adjustToRealSize))
            return false;
        QImage image(view->currentScene()->sceneRect().size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view->currentScene()->render(&painter);
        painter.end();
        QCoreApplication::processEvents();
        return true;
    }

    // Fit to card from the ribbon (the context menu where the ribbon does
    // not show it).
    bool fit(DrawView *view, GraphicsItem *item)
    {
        if (QRibbonButton *button = OperatorInput::ribbonButton(m_window, m_window->fitToCardAct)) {
            if (!button->isEnabled())
                return false;
            OperatorInput::click(button);
            return true;
        }
        const QPointF at = item->mapToScene(item->localRect().center());
        view->centerOn(at);
        return OperatorInput::contextMenuEntry(view, at, m_window->fitToCardAct);
    }

    // The item turned with the turn tool: its grip dragged about its middle.
    void turn(DrawView *view, GraphicsItem *item, double degrees)
    {
        const SizeHandleRect *grip = nullptr;
        for (const SizeHandleRect *each : item->m_handles) {
            if (each->handleId() == 3)
                grip = each;
        }
        if (!grip)
            return;
        const QPointF centre = item->mapToScene(item->localRect().center());
        const QPointF from = grip->scenePos();
        const QPointF arm = from - centre;
        const double r = qDegreesToRadians(degrees);
        const QPointF to = centre + QPointF(arm.x() * std::cos(r) - arm.y() * std::sin(r),
                                            arm.x() * std::sin(r) + arm.y() * std::cos(r));
        DrawTool::currentShape = DrawTool::RotateShape;
        view->centerOn(centre);
        OperatorInput::card(view, QEvent::MouseMove, from);
        OperatorInput::card(view, QEvent::MouseButtonPress, from);
        OperatorInput::card(view, QEvent::MouseMove, (from + to) / 2);
        OperatorInput::card(view, QEvent::MouseMove, to);
        OperatorInput::card(view, QEvent::MouseButtonRelease, to);
        DrawTool::currentShape = DrawTool::SelectShape;
    }

    // A mirror ticked or unticked in the property panel.
    bool mirror(const char *row)
    {
        QWidget *editor = OperatorInput::panelEditor(m_window, QStringLiteral("Basic"), QString::fromLatin1(row), "QCheckBox");
        auto *box = qobject_cast<QCheckBox *>(editor);
        if (!box || !box->isEnabled() || !box->isVisible())
            return false;
        QApplication::setActiveWindow(m_window);
        // On its mark, at its left.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect mark = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        OperatorInput::click(box, mark.center());
        return true;
    }

    void document(quint32 seed, Counts *counts)
    {
        QRandomGenerator random(seed);
        // Right angles and angles between, a mirror now and then.
        auto drawnAngle = [&random] {
            return random.bounded(3) == 0 ? 1 + random.bounded(359) : 90 * random.bounded(4);
        };
        const int boxAngle = drawnAngle();
        const int textAngle = drawnAngle();
        const bool flipped = random.bounded(3) == 0;
        DrawView *view = open(QStringLiteral(
            "<rect ObjectName=\"Box\" IsPrint=\"1\" Opacity=\"100\" PenWidth=\"0\" BrushColor=\"#ff2060c0\" rotate=\"%1\" "
            "HorFlip=\"%3\" Left=\"%4\" Top=\"%5\" width=\"%6\" height=\"%7\" z=\"0\"/>"
            "<text ObjectName=\"Name\" IsPrint=\"1\" Opacity=\"100\" PenWidth=\"0\" BrushColor=\"#00ffffff\" rotate=\"%2\" Left=\"450\" "
            "Top=\"300\" width=\"350\" height=\"80\" z=\"1\" textSource=\"1\" string=\"Jane Doe 42\" faceName=\"Arial\" "
            "PointSize=\"12\" textColor=\"#ff000000\" TextAlign=\"33\"/>")
                                  .arg(boxAngle)
                                  .arg(textAngle)
                                  .arg(flipped ? 1 : 0)
                                  .arg(100 + random.bounded(200))
                                  .arg(80 + random.bounded(150))
                                  .arg(150 + random.bounded(200))
                                  .arg(80 + random.bounded(120)));
        QVERIFY(view);
        ++counts->documents;
        DrawScene *side = view->frontScene();
        QUndoStack *stack = view->undoStack();
        GraphicsItem *box = ItemOps::cardItem(byName(side, "Box"));
        GraphicsItem *text = ItemOps::cardItem(byName(side, "Name"));
        QVERIFY(box && text);
        const int steps = 3 + random.bounded(3);
        for (int step = 0; step < steps; ++step) {
            const int command = random.bounded(4);
            GraphicsItem *item = command == 1 || random.bounded(2) ? text : box;
            const QString where = QStringLiteral("seed %1 step %2: %3 at %4 degrees%5")
                                      .arg(seed)
                                      .arg(step)
                                      .arg(item->objectName())
                                      .arg(item->itemAngle())
                                      .arg(item->horFlip() || item->verFlip() ? ", mirrored" : "");
            const QByteArray before = view->documentXml();
            const QImage printBefore = CardPrint::print(side).colour;
            EditorWindow::select(m_window, side, {item});
            m_window->updateActions();
            const int index = stack->index();
            const bool rightAngle = GraphicsItem::fitsCardAt(item->itemAngle());
            UiPrompt::clearHistory();
            QString name;
            if (command == 0) {
                name = QStringLiteral("fit to card");
                const bool offered = fit(view, item);
                if (!rightAngle) {
                    // Refused: told so, or not offered at all.
                    QVERIFY2(!offered || UiPrompt::lastRequest().text.contains(QStringLiteral("cannot fit")),
                             qPrintable(where + ": not told"));
                } else {
                    QVERIFY2(offered, qPrintable(where + ": not offered"));
                    // It covers the card, whatever its turn.
                    const QImage print = CardPrint::print(side).colour;
                    const QRgb fill = item == box ? qRgb(0x20, 0x60, 0xc0) : qRgb(255, 255, 255);
                    const QRect inner = print.rect().adjusted(40, 40, -40, -40);
                    if (item == box) {
                        // (The text stands above it.)
                        const QRectF over = turnedBox(text, 300).adjusted(-3, -3, 3, 3);
                        for (int y = inner.top(); y <= inner.bottom(); y += 7) {
                            for (int x = inner.left(); x <= inner.right(); x += 7)
                                QVERIFY2(over.contains(x, y) || (print.pixel(x, y) & 0xffffff) == (fill & 0xffffff),
                                         qPrintable(where + QStringLiteral(": fitted, the card at %1, %2 is not the item's; it lies at %3, prints at %4")
                                                                .arg(x).arg(y).arg(describe(turnedBox(item, 300)), describe(inkOf(print)))));
                        }
                    }
                    QVERIFY2(near(turnedBox(item, 300), side->sceneRect(), 0.05),
                             qPrintable(where + QStringLiteral(": fitted, it lies at %1").arg(describe(turnedBox(item, 300)))));
                }
            } else if (command == 1) {
                name = QStringLiteral("adjust to real size");
                const QSizeF was(item->widthU, item->heightU);
                QVERIFY2(adjust(view, item), qPrintable(where + ": not offered"));
                if (!rightAngle) {
                    QVERIFY2(UiPrompt::lastRequest().text.contains(QStringLiteral("cannot fit")), qPrintable(where + ": not told"));
                } else if (stack->index() > index) {
                    // In its own frame: longer than high, the text inside.
                    QVERIFY2(item->widthU > item->heightU,
                             qPrintable(where + QStringLiteral(": adjusted to %1 x %2 (was %3 x %4)")
                                                    .arg(item->widthU).arg(item->heightU).arg(was.width()).arg(was.height())));
                    const QRect ink = inkOf(CardPrint::print(side).colour, turnedBox(item, 300).toAlignedRect().adjusted(-30, -30, 30, 30), kTextColour);
                    QVERIFY2(turnedBox(item, 300).adjusted(-2, -2, 2, 2).contains(ink),
                             qPrintable(where + QStringLiteral(": prints at %1, its frame at %2").arg(describe(ink), describe(turnedBox(item, 300)))));
                }
            } else if (command == 2) {
                name = QStringLiteral("turn tool");
                turn(view, item, -100 + random.bounded(200));
                if (item == box && stack->index() > index) {
                    // Prints where its rectangle turned by its new angle lies.
                    const QRect ink = inkOf(CardPrint::print(side).colour, QRect(), kBoxColour);
                    QVERIFY2(near(ink, turnedBox(item, 300), 2.5),
                             qPrintable(where + QStringLiteral(": turned to %1, prints at %2, lies at %3")
                                                    .arg(item->itemAngle()).arg(describe(ink), describe(turnedBox(item, 300)))));
                }
            } else {
                name = QStringLiteral("mirror");
                const QRectF at = turnedBox(item, 300);
                if (!mirror(random.bounded(2) ? "horflip" : "verflip"))
                    continue;
                // Where it lies stays.
                QVERIFY2(near(turnedBox(item, 300), at, 0.01),
                         qPrintable(where + QStringLiteral(": mirrored, it lies at %1, was at %2").arg(describe(turnedBox(item, 300)), describe(at))));
                if (item == box) {
                    const QRect ink = inkOf(CardPrint::print(side).colour, QRect(), kBoxColour);
                    QVERIFY2(near(ink, at, 2.5), qPrintable(where + QStringLiteral(": mirrored, prints at %1").arg(describe(ink))));
                }
            }
            ++counts->steps;
            ++counts->byCommand[name];
            if (stack->index() == index) {
                QVERIFY2(view->documentXml() == before, qPrintable(where + " " + name + ": no step, yet a change"));
                ++counts->refused;
                continue;
            }
            if (name == QLatin1String("mirror") && stack->index() == index - 1) {
                // Ticked back in the panel: the edit it joined is gone, and
                // the document is as before it.
                QVERIFY2(view->documentXml() == m_beforeLast,
                         qPrintable(where + ": ticked back\n" + EditorWindow::diff(m_beforeLast, view->documentXml())));
                continue;
            }
            m_beforeLast = before;
            QVERIFY2(stack->index() == index + 1, qPrintable(where + " " + name + ": more than one step"));
            const QByteArray after = view->documentXml();
            m_window->undo();
            QVERIFY2(view->documentXml() == before, qPrintable(where + " " + name + ": undone\n" + EditorWindow::diff(before, view->documentXml())));
            QVERIFY2(CardPrint::print(side).colour == printBefore, qPrintable(where + " " + name + ": undone, the print differs"));
            m_window->redo();
            QVERIFY2(view->documentXml() == after, qPrintable(where + " " + name + ": redone"));
        }
    }
};

TOMBRA_TEST_MAIN(TestArrangePrint)
#include "tst_arrangeprint.moc"
