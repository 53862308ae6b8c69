/*
 * Tests a drawing view for two-sided cards under Qt Test. Each test builds a Document fixture that
 * wires a front and a back DrawScene to one DrawView. It then drives the view through its slots,
 * synthetic mouse and drag events, global settings and its shared undo stack, and checks the
 * scenes, rulers, signals and stored values. init resets prompt history and the unit to
 * millimetres before every test, because unit and settings are global and would otherwise leak
 * between tests. Prompts are answered from UiPrompt's queued replies. One test starts itself again
 * as child processes to read a JPEG under AddressSanitizer.
 */
#include "support/ChildProcess.h"
#include "support/TestHarness.h"

#include "core/AppEvent.h"
#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "editor/GridTool.h"
#include "editor/ShapeCommands.h"
#include "editor/QtCornerBox.h"
#include "editor/QtRuleBar.h"
#include "items/GraphicsPixmapItem.h"

#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QUndoCommand>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A document as the main window assembles it: two sides, the view wired to
// them, the view at 1:1 and shown.
struct Document
{
    // Parent of both scenes. Members are destroyed after the destructor body, so the view is
    // deleted first and the scenes after it.
    QObject owner;
    DrawScene *front = nullptr;
    DrawScene *back = nullptr;
    // A QPointer, so it turns null when a test deletes the view or the view deletes itself on
    // close. The destructor then deletes a null pointer, which does nothing.
    QPointer<DrawView> view;

    explicit Document(double zoom = 1.0)
    {
        front = new DrawScene(&owner);
        back = new DrawScene(&owner);
        // The back side is numbered 2. The view starts on side 1, as sidesShareTheUndoStack
        // checks.
        back->setCardSide(2);
        view = new DrawView(front);
        // Both scenes keep a raw back-pointer to the view. The view clears it when it is deleted,
        // which sidesShareTheUndoStack relies on.
        front->m_pView = view;
        back->m_pView = view;
        view->setBackScene(back);
        for (DrawScene *side : {front, back}) {
            // Wired for both sides, so a card size or smart card type change on either side
            // reaches the view.
            QObject::connect(side, &DrawScene::updateCardSize, view.data(), &DrawView::updateCardSize);
            QObject::connect(side, &DrawScene::updateSmartCardType, view.data(),
                             &DrawView::updateSmartCardType);
        }
        // Zoom is applied before newFile. zoomPercentage reads the resulting title and grid line
        // width.
        view->scale(zoom, zoom);
        // rulerMargins derives its expected ruler widths and heights from this 640 by 480 size.
        view->resize(640, 480);
        view->newFile();
        view->show();
    }
    // Deleting the view before the owner deletes the scenes lets the view detach from live scenes.
    ~Document() { delete view.data(); }
};

// Left and top viewport margins, inside the frame.
QPoint margins(QGraphicsView *view)
{
    // Subtracting the frame width leaves only the room the rulers take: 23 by 23 when they are
    // shown, 0 by 0 when hidden.
    return view->viewport()->geometry().topLeft() - QPoint(view->frameWidth(), view->frameWidth());
}

} // namespace

class TestDrawView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init before each test function, so every test starts in millimetres with
        // no recorded prompts.
        UiPrompt::clearHistory();
        AppUnit::setUnit(AppUnit::MM);
    }

    void sidesShareTheUndoStack()
    {
        Document doc;
        // One stack serves both sides, so an edit on either side is undone from the same place.
        QCOMPARE(doc.front->undoStack(), doc.view->undoStack());
        QCOMPARE(doc.back->undoStack(), doc.view->undoStack());
        QCOMPARE(doc.view->cardSide(), 1);
        doc.view->setCardSide(2);
        QCOMPARE(doc.view->scene(), doc.back);
        QCOMPARE(doc.view->cardSide(), 2);
        // A side number that is neither 1 nor 2, here 7, gives the front scene.
        QCOMPARE(doc.view->sideScene(7), doc.front);

        // The scenes outlive the view and must not keep its stack.
        delete doc.view.data();
        // Without this the scenes, which the owner deletes later, would still point at the dead
        // view and its stack.
        QVERIFY(!doc.front->undoStack());
        QVERIFY(!doc.back->undoStack());
        QVERIFY(!doc.front->m_pView);
    }

    void sidesReleasedBeforeTheView()
    {
        Document doc;
        // The sides go first, so the view must notice them missing. sideScene(2) becomes null, and
        // updateAllSceneRect must skip the absent scenes.
        delete doc.front;
        delete doc.back;
        QVERIFY(!doc.view->sideScene(2));
        doc.view->updateAllSceneRect();
        // Deleting here makes the QPointer null, so the Document destructor has nothing left to
        // delete.
        delete doc.view.data();
    }

    void zoomPercentage_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("text");
        // 0.482253 is the zoom used when no zoom is stored (see storedZoom). At that zoom the
        // title ends "[*] @48.23%". Zooms below one show two decimals ("90.00"), while 1.0 and 1.2
        // show none.
        QTest::newRow("default") << 0.482253 << "48.23";
        QTest::newRow("one") << 1.0 << "100";
        QTest::newRow("above one") << 1.2 << "120";
        QTest::newRow("below one") << 0.9 << "90.00";
    }

    void zoomPercentage()
    {
        QFETCH(double, zoom);
        QFETCH(QString, text);
        Document doc(zoom);
        QVERIFY2(doc.view->windowTitle().endsWith(QStringLiteral("[*] @%1%").arg(text)),
                 qPrintable(doc.view->windowTitle()));
        // Grid lines are drawn 0.1 divided by the zoom wide. At 1.2 that is about 0.0833, so they
        // keep the same width on screen.
        QCOMPARE(doc.front->m_grid.lineWidth(), 0.1 / zoom);
    }

    // A stored zoom of 0 or less, or beyond any use, starts documents at
    // 100 %.
    void storedZoom_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("zoom");
        // With the key removed, storedZoom falls back to 0.482253, the default zoom.
        QTest::newRow("missing") << QVariant() << 0.482253;
        QTest::newRow("kept") << QVariant(2.5) << 2.5;
        QTest::newRow("zero") << QVariant(0.0) << 1.0;
        QTest::newRow("negative") << QVariant(-3.0) << 1.0;
        QTest::newRow("not a number") << QVariant("nan") << 1.0;
        QTest::newRow("text") << QVariant("big") << 1.0;
        QTest::newRow("huge") << QVariant(1e300) << 1.0;
    }

    void storedZoom()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, zoom);
        // The key is written or removed before storedZoom reads it, so each row sees only its own
        // value.
        if (stored.isValid())
            AppSettings::setValue("Application", "Zoom", stored);
        else
            AppSettings::remove("Application", "Zoom");
        QCOMPARE(DrawView::storedZoom(), zoom);
    }

    void zoomLimits()
    {
        Document doc(9.0);
        for (int i = 0; i < 10; ++i)
            doc.view->zoomIn();
        // From 9.0, ten zoomIn calls raise the zoom only once, to 10.8. Each later call is
        // refused.
        QVERIFY(qAbs(doc.view->zoomFactor() - 9.0 * 1.2) < 1e-9);
        // The zoom reached is written back to the settings.
        QCOMPARE(AppSettings::value("Application", "Zoom").toDouble(), doc.view->zoomFactor());

        Document small(0.11);
        for (int i = 0; i < 10; ++i)
            small.view->zoomOut();
        // From 0.11, ten zoomOut calls lower the zoom only once, to about 0.0917.
        QVERIFY(qAbs(small.view->zoomFactor() - 0.11 / 1.2) < 1e-9);
    }

    void rulerMargins()
    {
        Document doc;
        QCOMPARE(margins(doc.view), QPoint(23, 23));
        // The horizontal ruler starts past the 24-pixel corner and is 24 high. The vertical ruler
        // mirrors it.
        QCOMPARE(doc.view->horizontalRuler()->geometry(), QRect(24, 0, 640 - 25, 24));
        QCOMPARE(doc.view->verticalRuler()->geometry(), QRect(0, 24, 24, 480 - 25));
        doc.view->setRulerVisible(false);
        doc.view->resize(700, 500);
        // The resize has to be processed before the margins are read.
        QCoreApplication::processEvents();
        // With rulers hidden the viewport takes the whole frame.
        QCOMPARE(margins(doc.view), QPoint(0, 0));
        QVERIFY(!doc.view->horizontalRuler()->isVisible());
        doc.view->setRulerVisible(true);
        QCOMPARE(margins(doc.view), QPoint(23, 23));
    }

    // Every number on the horizontal ruler stands where its scene position
    // is shown, in each unit and at each zoom.
    void rulersFollowUnitAndZoom_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("zoom");
        // The factor is scene pixels per ruler unit. For millimetres at 300 dpi it is 300 / 25.4 ≈
        // 11.811, and for inches it is 30, as unitSwitchReachesEveryView notes.
        QTest::newRow("mm 1:1") << int(AppUnit::MM) << 11.811 << 1.0;
        // The zoomed rows are powers of 1.2, the step of zoomIn and zoomOut, so the loops below
        // can reach them.
        QTest::newRow("mm zoomed") << int(AppUnit::MM) << 11.811 << 1.2 * 1.2 * 1.2;
        QTest::newRow("px 1:1") << int(AppUnit::PX) << 10.0 << 1.0;
        QTest::newRow("in zoomed out") << int(AppUnit::IN) << 30.0 << 1.0 / 1.2;
    }

    void rulersFollowUnitAndZoom()
    {
        QFETCH(int, unit);
        QFETCH(double, factor);
        QFETCH(double, zoom);
        AppUnit::setUnit(unit);
        Document doc;
        doc.view->changeUnit();
        // The loops step from the default zoom until the factor is within 1e-9 of the row's zoom.
        while (doc.view->zoomFactor() < zoom - 1e-9)
            doc.view->zoomIn();
        while (doc.view->zoomFactor() > zoom + 1e-9)
            doc.view->zoomOut();
        QCoreApplication::processEvents();

        const QtRuleBar *ruler = doc.view->horizontalRuler();
        // Both rulers must pick the same label spacing.
        QCOMPARE(ruler->currentLevel(), doc.view->verticalRuler()->currentLevel());
        // s is the horizontal zoom. ox is where the scene rect's left edge falls in the view.
        const double s = doc.view->transform().m11();
        const double ox = doc.view->mapFromScene(doc.view->sceneRect().topLeft()).x();
        const int w = doc.view->width();
        int labels = 0;
        for (const QtRuleBar::Tick &tick : ruler->ticks()) {
            if (tick.label.isEmpty())
                continue;
            // Labels ending in 'k' count thousands, so "1.5k" is read as 1500.
            const double v = tick.label.endsWith('k') ? tick.label.chopped(1).toDouble() * 1000
                                                      : tick.label.toDouble();
            // The label value is turned into scene pixels by the unit factor, then into view
            // pixels by zoom and origin, then scaled by (w - 25) / (w - 24). At 1:1 in
            // millimetres, a label of 10 is expected at (118.11 + ox) times that ratio.
            const double expected = (v * factor * s + ox) * (w - 25) / (w - 24);
            QVERIFY2(qAbs(tick.position - expected) < 0.01,
                     qPrintable(QStringLiteral("%1 at %2, expected %3").arg(tick.label).arg(tick.position)
                                    .arg(expected)));
            ++labels;
        }
        // At least two labels must be checked, so the loop cannot pass on an empty ruler.
        QVERIFY(labels >= 2);
    }

    void unitSwitchReachesEveryView()
    {
        // The inch grid gap is stored before either document exists.
        AppSettings::setValue("Application", "GridSizeIN", QSizeF(20.0, 30.0));
        Document a;
        Document b;
        const QString before = b.view->horizontalRuler()->ticks().last().label;
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // A double-click on one view's corner box switches the global unit from millimetres, set
        // by init, to inches. The other view's ruler and grid must follow.
        QCoreApplication::sendEvent(a.view->cornerBox(), &click);
        QCOMPARE(AppUnit::unit(), int(AppUnit::IN));
        // Inches count in tenths at 300 dpi: 30 scene pixels, not 11.811.
        const QtRuleBar::Tick last = b.view->horizontalRuler()->ticks().last();
        QVERIFY(last.label != before);
        // The grid of the shown side takes the size kept for inches.
        const QSizeF grid = b.front->gridSize();
        // The gap is stored in the form that AppUnit::toUnit at 300 dpi turns into the shown unit.
        QVERIFY(qAbs(grid.width() - AppUnit::toUnit(20.0, 300.0)) < 1e-6);
        QVERIFY(qAbs(grid.height() - AppUnit::toUnit(30.0, 300.0)) < 1e-6);
    }

    // Each unit keeps a grid gap of its own. A change of the gap shown is
    // undone and done again as stored, whatever unit is shown then: the gap
    // of the unit it was typed in goes back and comes again, the others
    // stay, and the grid shown is always the gap of the unit shown. Every
    // unit to type in, to undo in and to redo in.
    void gridGapUndoneInAnyUnit()
    {
        // Unit codes index names and storedGaps' list, so this order must match the codes.
        const int units[] = {AppUnit::MM, AppUnit::PX, AppUnit::IN};
        const char *const names[] = {"mm", "px", "in"}; // by code
        // Setting the unit and emitting UnitChanged switches the shown unit as the corner box
        // does.
        auto show = [](int unit) {
            AppUnit::setUnit(unit);
            emit AppEvent::instance()->UnitChanged();
        };
        // The list is ordered millimetres, pixels, inches, so before.at(unit) is that unit's
        // stored gap.
        auto storedGaps = [] {
            QList<QSizeF> gaps;
            for (const char *key : {"GridSizeMM", "GridSizePX", "GridSizeIN"})
                gaps << AppSettings::value("Application", key).toSizeF();
            return gaps;
        };
        // Twenty-seven rounds, one per combination of typing, undo and redo unit.
        for (int typedIn : units) {
            for (int undoneIn : units) {
                for (int redoneIn : units) {
                    const QString row = QStringLiteral("typed in %1, undone in %2, redone in %3")
                                            .arg(names[typedIn], names[undoneIn], names[redoneIn]);
                    // Each round starts from the same stored gaps and a fresh document, so rounds
                    // cannot affect one another.
                    AppUnit::setUnit(AppUnit::MM);
                    AppSettings::setValue("Application", "GridSizeMM", QSizeF(12.5, 10.0));
                    AppSettings::setValue("Application", "GridSizePX", QSizeF(8.4667, 16.9333));
                    AppSettings::setValue("Application", "GridSizeIN", QSizeF(25.4, 50.8));
                    Document doc;
                    QUndoStack *stack = doc.view->undoStack();
                    show(typedIn);
                    const QList<QSizeF> before = storedGaps();
                    // 2.5 by 3.75 mm, in the unit shown.
                    const double k = AppUnit::toUnit(AppUnit::TenthsPerMM, 300.0);
                    // QUndoStack::push runs redo at once, so the stored gaps already differ on the
                    // next lines.
                    stack->push(new SetItemParametersCommand(doc.front, "gridsize", "Grid gap",
                                                             QSizeF(2.5 * k, 3.75 * k), true));
                    QCOMPARE(stack->count(), 1);
                    const QList<QSizeF> after = storedGaps();
                    QVERIFY2(after != before, qPrintable(row));
                    const QSizeF shownAfter = doc.front->gridSize();

                    show(undoneIn);
                    stack->undo();
                    QVERIFY2(storedGaps() == before, qPrintable(row));
                    // After the undo, the grid tool reports the old gap of whatever unit is shown
                    // now.
                    QVERIFY2(GridTool::gridSizeTenths() == before.at(undoneIn), qPrintable(row));
                    show(redoneIn);
                    // Switching units between undo and redo shows the old gap of that unit, not a
                    // stale one.
                    QVERIFY2(GridTool::gridSizeTenths() == before.at(redoneIn), qPrintable(row));
                    stack->redo();
                    QVERIFY2(storedGaps() == after, qPrintable(row));
                    QVERIFY2(GridTool::gridSizeTenths() == after.at(redoneIn), qPrintable(row));
                    show(typedIn);
                    // Back in the unit it was typed in, the redone grid matches the grid seen
                    // right after the push.
                    QVERIFY2(doc.front->gridSize() == shownAfter, qPrintable(row));
                    stack->undo();
                    QVERIFY2(storedGaps() == before, qPrintable(row));
                    // Millimetres are restored so the next round starts as init would.
                    show(AppUnit::MM);
                }
            }
        }
    }

    void mousePositionInUnit()
    {
        Document doc;
        // Each mouse move over the viewport should emit one positionChanged carrying the scene
        // position in the current unit.
        QSignalSpy spy(doc.view.data(), &DrawView::positionChanged);
        const QPoint at(200, 150);
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(doc.view->viewport(), &move);
        QCOMPARE(spy.count(), 1);
        const QPointF sp = doc.view->mapToScene(at);
        // In millimetres the position is scene pixels / 11.811.
        QCOMPARE(spy.at(0).at(0).toDouble(), sp.x() / 11.811);
        QCOMPARE(spy.at(0).at(1).toDouble(), sp.y() / 11.811);

        AppUnit::setUnit(AppUnit::PX);
        // In pixels the divisor stays 10 even at 600 dpi, so the document dpi does not change it.
        doc.front->setDocDpi(600, 600);
        QCoreApplication::sendEvent(doc.view->viewport(), &move);
        QCOMPARE(spy.at(1).at(0).toDouble(), doc.view->mapToScene(at).x() / 10.0);
    }

    void sidesKeepTheSameCard()
    {
        Document doc;
        // Card direction and card types set on one side show on the other, so both sides describe
        // one card.
        doc.back->setCardDirection(DrawScene::Portrait);
        QCOMPARE(doc.front->cardDirection(), DrawScene::Portrait);
        doc.front->setCardDirection(DrawScene::Landscape);
        QCOMPARE(doc.back->cardDirection(), DrawScene::Landscape);

        doc.back->setContactCardType(DrawScene::Card4442);
        QCOMPARE(doc.front->contactCardType(), DrawScene::Card4442);
        doc.front->setMagCardType(DrawScene::HICO);
        QCOMPARE(doc.back->magCardType(), DrawScene::HICO);
    }

    // A document's card types come from the document, for both sides,
    // whatever types the last document left in the settings.
    void openedCardTypesAreTheDocuments_data()
    {
        // left holds the types left in the settings, and document holds the CardType attribute
        // read from the file.
        QTest::addColumn<unsigned>("left");
        QTest::addColumn<unsigned>("document");
        QTest::newRow("stripe and Mifare over none")
            << 0u << unsigned(DrawScene::HICO | DrawScene::M1);
        QTest::newRow("stripe and Mifare over a stripe")
            << unsigned(DrawScene::HICO) << unsigned(DrawScene::HICO | DrawScene::M1);
        QTest::newRow("all three over others")
            << unsigned(DrawScene::LOCO | DrawScene::ULNtag | DrawScene::Card4428)
            << unsigned(DrawScene::HICO | DrawScene::M1 | DrawScene::Card4442);
        QTest::newRow("none over all three")
            << unsigned(DrawScene::LOCO | DrawScene::ULNtag | DrawScene::Card4428) << 0u;
    }
    void openedCardTypesAreTheDocuments()
    {
        QFETCH(unsigned, left);
        QFETCH(unsigned, document);
        // The three keys are the three bytes of one value: magnetic in the low byte, contactless
        // in the next, contact in the third.
        AppSettings::setValue("Application", "MagCardType", left & 0xFFu);
        AppSettings::setValue("Application", "ContactlessCardType", left & 0xFF00u);
        AppSettings::setValue("Application", "ContactCardType", left & 0xFF0000u);
        Document doc;
        // A new document takes its card type from the settings on both sides.
        QCOMPARE(doc.front->cardType(), left);
        QCOMPARE(doc.back->cardType(), left);
        // A minimal view element that lists the back scene before the front.
        const QByteArray xml = QStringLiteral("<view width=\"1012\" height=\"648\" DocDpiX=\"300\" DocDpiY=\"300\" "
                                              "Layout=\"1\" CardType=\"%1\"><Scene side=\"2\"/><Scene side=\"1\"/>"
                                              "</view>")
                                   .arg(document)
                                   .toUtf8();
        QXmlStreamReader reader(xml);
        QVERIFY(doc.view->readDocument(&reader));
        // After reading, both sides carry the document's CardType, even 0 over all three left
        // types.
        QCOMPARE(doc.front->cardType(), document);
        QCOMPARE(doc.back->cardType(), document);
    }

    void closeAsksWhenModified()
    {
        Document doc;
        // Counts closeview signals, which are emitted only when a close goes through.
        QSignalSpy closed(doc.view.data(), &DrawView::closeview);
        // Not modified: closes without asking.
        {
            // This document closes and is destroyed inside the block, apart from doc.
            Document clean;
            QSignalSpy cleanClosed(clean.view.data(), &DrawView::closeview);
            QVERIFY(clean.view->close());
            QCOMPARE(cleanClosed.count(), 1);
            QVERIFY(UiPrompt::history().isEmpty());
        }

        // Any command on the stack counts as a modification, and the title gets the modified mark.
        doc.view->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        QVERIFY(doc.view->isModified());
        QVERIFY(doc.view->isWindowModified());

        // The queued Cancel stands in for the user's answer. The view stays open and its edit
        // stays on the stack.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Cancel));
        QVERIFY(!doc.view->close());
        QVERIFY(doc.view);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(doc.view->undoStack()->count(), 1);
        const UiPrompt::Request asked = UiPrompt::lastRequest();
        // The prompt offers Save, Discard and Cancel and names the document.
        QCOMPARE(asked.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QVERIFY(asked.text.startsWith(QStringLiteral("'%1' has been modified.").arg(doc.view->documentName())));

        // Discard closes without saving and emits closeview once.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Discard));
        QVERIFY(doc.view->close());
        QCOMPARE(closed.count(), 1);
        // The view is deleted only once deferred deletes run, and then the QPointer turns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!doc.view);
    }

    // Three pictures and a text file: three picture items 50 pixels apart,
    // one undo step.
    void dropPictures()
    {
        Document doc;
        const QString folder = TestHarness::makeFolder("dropped");
        QList<QUrl> urls;
        // Three pictures in three formats and one text file, in that drop order.
        for (const char *name : {"a.png", "note.txt", "b.jpg", "c.bmp"}) {
            const QString path = folder + "/" + name;
            if (QString(name).endsWith(".txt")) {
                TestHarness::writeFile(path, "not a picture");
            } else {
                QImage image(16, 12, QImage::Format_RGB32);
                image.fill(Qt::red);
                QVERIFY(image.save(path));
            }
            urls << QUrl::fromLocalFile(path);
        }
        // Content decides the format, not the name.
        QVERIFY(QFile::rename(folder + "/c.bmp", folder + "/c.txt"));
        urls.last() = QUrl::fromLocalFile(folder + "/c.txt");

        QMimeData data;
        data.setUrls(urls);
        const QPoint at(300, 320);
        // Enter and move must both be accepted, or the drop would not be offered.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(doc.view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(doc.view->viewport(), &move);
        QVERIFY(move.isAccepted());
        // The drop point on the card as the view shows it when it is dropped
        // (the view may follow the pictures' extent once they are placed).
        const QPointF sp = doc.view->mapToScene(at);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(doc.view->viewport(), &drop);

        QList<GraphicsPixmapItem *> pictures;
        for (QGraphicsItem *item : doc.front->topLevelItems(Qt::AscendingOrder)) {
            // Ascending stacking order gives the pictures in drop order.
            if (auto *p = qobject_cast<GraphicsPixmapItem *>(static_cast<GraphicsItem *>(item)))
                pictures << p;
        }
        QCOMPARE(pictures.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QPointF corner = pictures.at(i)->mapToScene(pictures.at(i)->localRect().topLeft());
            // The first picture's corner is at the drop point less (125, 250). Each following
            // picture is 50 further on both axes, so the third is at (sp.x - 25, sp.y - 150).
            QVERIFY(qAbs(corner.x() - (sp.x() - 125 + 50 * i)) < 0.5);
            QVERIFY(qAbs(corner.y() - (sp.y() - 250 + 50 * i)) < 0.5);
            QVERIFY(qAbs(pictures.at(i)->widthU - 250) < 0.01);
            QVERIFY(qAbs(pictures.at(i)->heightU - 250) < 0.01);
        }
        // The renamed file is loaded and keeps its .txt path.
        QCOMPARE(pictures.at(2)->fileName(), folder + "/c.txt");

        // All three pictures are added in one "add item" step. One undo removes all three and one
        // redo brings them back.
        QCOMPARE(doc.view->undoStack()->count(), 1);
        QCOMPARE(doc.view->undoStack()->undoText(), QStringLiteral("add item"));
        doc.view->undoStack()->undo();
        QVERIFY(doc.front->topLevelItems().isEmpty());
        doc.view->undoStack()->redo();
        QCOMPARE(doc.front->topLevelItems().size(), 3);
    }

    void dropRefusesFilesThatAreNoPictures()
    {
        Document doc;
        const QString text = TestHarness::makeFolder("drop") + "/note.txt";
        // The drag carries only a text file, so neither enter nor move may be accepted.
        TestHarness::writeFile(text, "not a picture");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(text)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(doc.view->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDragMoveEvent move(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(doc.view->viewport(), &move);
        QVERIFY(!move.isAccepted());
    }

    // Whether a drag offers a picture is decided when it enters, from the
    // file's header: its moves decode nothing, so a move answers the same
    // even when the file has changed meanwhile. The next drag looks again.
    void dragDecidesOnceWhenItEnters()
    {
        Document doc;
        const QString path = TestHarness::makeFolder("drag") + "/photo.png";
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at(120, 120);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(doc.view->viewport(), &enter);
        QVERIFY(enter.isAccepted());

        // The file stops being a picture after the drag has entered.
        QVERIFY(TestHarness::writeFile(path, "no longer a picture"));
        // Moves keep the answer given on entering and do not read the file again.
        for (int step = 0; step < 3; ++step) {
            QDragMoveEvent move(at + QPoint(step, step), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(doc.view->viewport(), &move);
            QVERIFY(move.isAccepted());
        }

        // A fresh enter reads the file again and now refuses it.
        QDragEnterEvent again(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(doc.view->viewport(), &again);
        QVERIFY(!again.isAccepted());
    }

    // A dropped JPEG loads libjpeg, whose thread-local block the C library
    // allocates on the heap. Under the sanitizers the leak check at exit
    // scans the thread-local blocks it knows of: wherever in a page that
    // block lands (every 32-byte slot of one, drawn by what a program
    // allocated before), the program ends with its leak check whole, never
    // with the check itself crashing. Each slot is a program of its own; in
    // a build without the sanitizers there is nothing to check.
    void aJpegReadAnywhereInTheHeapEndsWithTheLeakCheckWhole()
    {
        // A child process started below runs only this branch, under the task name "jpeg reader".
        if (ChildProcess::task() == QLatin1String("jpeg reader")) {
            readJpegAfterAllocations();
            return;
        }
#ifndef __SANITIZE_ADDRESS__
        // QSKIP ends the test here when AddressSanitizer is absent.
        QSKIP("built without AddressSanitizer");
#endif
        const QString folder = TestHarness::makeFolder(QStringLiteral("jpeg slots"));
        const QString path = folder + QStringLiteral("/photo.jpg");
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        // 4096 / 32 gives 128 slots, read four programs at a time, so 32 rounds.
        constexpr int slotCount = 4096 / 32;
        constexpr int together = 4;
        for (int first = 0; first < slotCount; first += together) {
            QProcess readers[together];
            for (int k = 0; k < together; ++k) {
                QProcessEnvironment env;
                env.insert(QStringLiteral("TOMBRA_JPEG"), path);
                // Each child gets the JPEG path and its own shift, from 0 to 127.
                env.insert(QStringLiteral("TOMBRA_HEAP_SHIFT"), QString::number(first + k));
                // Each child runs this same test function under the "jpeg reader" task, with the
                // environment above.
                ChildProcess::start(&readers[k], {QStandardPaths::findExecutable(QStringLiteral("env"))},
                                    QStringLiteral("aJpegReadAnywhereInTheHeapEndsWithTheLeakCheckWhole"),
                                    QStringLiteral("jpeg reader"), env);
            }
            for (int k = 0; k < together; ++k) {
                QByteArray output;
                // A child passes only if it exits with 0, printed "@read", and printed no
                // LeakSanitizer report. The message shows the last 2000 bytes of its output.
                const int code = ChildProcess::finish(&readers[k], &output, TestHarness::EventWaitMs);
                QVERIFY2(code == 0 && output.contains("@read") && !output.contains("LeakSanitizer"),
                         qPrintable(QStringLiteral("shift %1: exit %2\n%3")
                                        .arg(first + k)
                                        .arg(code)
                                        .arg(QString::fromLocal8Bit(output.right(2000)))));
            }
        }
        qInfo("%d programs read a JPEG, each with libjpeg's block in another slot of a page", slotCount);
    }

private:
    // The reader of aJpegReadAnywhereInTheHeapEndsWithTheLeakCheckWhole:
    // moves the heap on by TOMBRA_HEAP_SHIFT small blocks, reads the JPEG,
    // and ends as a test program does.
    void readJpegAfterAllocations()
    {
        // The blocks stay allocated until the function returns, so the shift is still in place
        // while the JPEG loads.
        std::vector<std::unique_ptr<char[]>> blocks;
        // A shift of n allocates n blocks of 16 bytes. A missing or unreadable variable gives 0
        // and no blocks.
        for (int n = qEnvironmentVariableIntValue("TOMBRA_HEAP_SHIFT"); n > 0; --n)
            blocks.emplace_back(new char[16]);
        QImage image;
        QVERIFY(image.load(qEnvironmentVariable("TOMBRA_JPEG")));
        QCOMPARE(image.size(), QSize(16, 12));
        // "@read" is the marker the parent looks for. The flush sends it to the pipe before the
        // program ends.
        std::fputs("@read\n", stdout);
        std::fflush(stdout);
    }
};

TOMBRA_TEST_MAIN(TestDrawView)
#include "tst_drawview.moc"
