/*
 * Renders small scenes into images with renderScene and reads single pixels to check what an item
 * paints in each print pass. The pass is chosen through m_renderRibbon: RbYMC for colour, RbK for
 * black and RbO for overlay. Most tests build a square with addSquare and set its black type,
 * fill, opacity and print flag, then set the pass before each render, because the item reads the
 * pass when it paints. A grey pixel means the item painted nothing there. Other tests cover print
 * blocks read from XML, screen and preview painting, edges in the black pass, grouped text, and
 * text that depends on the device.
 */
#include "support/TestHarness.h"

#include "tst_itemfixture.h"

#include "core/AppSettings.h"
#include "items/GraphicsPrintBlockItem.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <QGraphicsItemGroup>
#include <QGraphicsScene>
#include <QPixmap>

// What an item paints in the colour, black and overlay print passes, probed
// in the rendered images.
class TestItemPrint : public QObject
{
    Q_OBJECT

    static constexpr QRgb Grey = 0xff808080; // background of the images
    static constexpr QRgb White = 0xffffffff;
    static constexpr QRgb Black = 0xff000000;

    // A 60 x 60 filled square centred in a 100 x 100 scene, without outline.
    static TestItem *addSquare(QGraphicsScene &scene, int kind = 1)
    {
        // The square spans 20 to 80 on both axes, so the probed point (50, 50) lies inside it. The
        // pen is cleared so that only the fill colours the probed pixels.
        auto *item = new TestItem(QRect(20, 20, 60, 60), QStringLiteral("Rectangle"), kind);
        item->normalizeGeometry();
        item->m_pen = QPen(Qt::NoPen);
        scene.addItem(item);
        return item;
    }

    // The pass is written before rendering because painting reads it. The grey background makes a
    // pixel the item left unpainted easy to tell from white or black.
    static QRgb centreAfterPass(QGraphicsScene &scene, GraphicsItem *item, GraphicsItem::RendeRibbon pass)
    {
        item->m_renderRibbon = pass;
        return renderScene(scene, scene.sceneRect(), 300, QColor(Grey)).pixel(50, 50);
    }

private slots:
    void initTestCase()
    {
        // The document DPI is set once for the whole class, with the same 300 that every
        // renderScene call is given.
        AppSettings::setValue("Application", "DocDpiX", 300.0);
    }

    // Each row gives the item kind, the black type, the fill, the opacity and the print flag, then
    // the expected centre pixel in the colour, black and overlay passes. For example, pure black
    // under K is grey in the colour pass and black in the black pass. Under YMC it moves to the
    // colour pass, and the black pass paints white.
    void passColours_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("black");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<bool>("isprint");
        QTest::addColumn<QRgb>("colourPass");
        QTest::addColumn<QRgb>("blackPass");
        QTest::addColumn<QRgb>("overlayPass");

        const QColor black(0, 0, 0);
        QTest::newRow("pure black, K: black panel only")
            << 1 << int(GraphicsItem::K) << black << 100 << true << Grey << Black << Grey;
        QTest::newRow("pure black, YMCK: both panels")
            << 1 << int(GraphicsItem::YMCK) << black << 100 << true << Black << Black << Grey;
        QTest::newRow("pure black, YMC: colour panel, white in black")
            << 1 << int(GraphicsItem::YMC) << black << 100 << true << Black << White << Grey;
        // A fill of (1, 1, 1) is not pure black, so under K it stays in the colour pass, and the
        // black pass covers the square with white.
        QTest::newRow("dark grey, K: not pure black")
            << 1 << int(GraphicsItem::K) << QColor(1, 1, 1) << 100 << true << qRgb(1, 1, 1) << White << Grey;
        QTest::newRow("red, YMCK: white in black")
            << 1 << int(GraphicsItem::YMCK) << QColor(Qt::red) << 100 << true << qRgb(255, 0, 0) << White << Grey;
        // A fill with zero alpha leaves the grey background in all three passes.
        QTest::newRow("transparent fill stays transparent")
            << 1 << int(GraphicsItem::YMC) << QColor(255, 255, 255, 0) << 100 << true << Grey << Grey << Grey;
        QTest::newRow("not printed")
            << 1 << int(GraphicsItem::YMCK) << black << 100 << false << Grey << Grey << Grey;
        // Kind 7 differs from the plain shapes: it paints white in the black pass and keeps its
        // red in the overlay pass.
        QTest::newRow("print block: in every pass")
            << 7 << int(GraphicsItem::YMC) << QColor(Qt::red) << 100 << true << qRgb(255, 0, 0) << White
            << qRgb(255, 0, 0);
        QTest::newRow("print block not printed")
            << 7 << int(GraphicsItem::YMC) << QColor(Qt::red) << 100 << false << Grey << Grey << Grey;
        // Kind 2 with pure black under K paints only in the black pass and leaves the overlay
        // grey.
        QTest::newRow("text: never in the overlay")
            << 2 << int(GraphicsItem::K) << black << 100 << true << Grey << Black << Grey;
    }

    void passColours()
    {
        QFETCH(int, kind);
        QFETCH(int, black);
        QFETCH(QColor, fill);
        QFETCH(int, opacity);
        QFETCH(bool, isprint);
        QFETCH(QRgb, colourPass);
        QFETCH(QRgb, blackPass);
        QFETCH(QRgb, overlayPass);
        QGraphicsScene scene(0, 0, 100, 100);
        TestItem *item = addSquare(scene, kind);
        // The black type travels through the table as an int and is cast back to the enum here.
        item->black = GraphicsItem::BlackType(black);
        item->m_brush.setColor(fill);
        item->setItemOpacity(opacity);
        item->isprint = isprint;

        // The same scene is rendered three times, and each call switches the pass before
        // rendering.
        QCOMPARE(centreAfterPass(scene, item, GraphicsItem::RbYMC), colourPass);
        QCOMPARE(centreAfterPass(scene, item, GraphicsItem::RbK), blackPass);
        QCOMPARE(centreAfterPass(scene, item, GraphicsItem::RbO), overlayPass);
    }

    // A print block read with a fill of its own, an outline and the print
    // flag off (no panel row shows or changes them): it is drawn and printed
    // white, as every block made here, and blocks in every pass; what it was
    // read with is written back as read.
    void aPrintBlockReadWithAFillPrintsWhite()
    {
        // The element turns the print flag off, carries its own BrushColor and a 20-wide pen, and
        // gives a geometry that must cover all three probed points.
        const QString element = QStringLiteral(
            "<printBlock ObjectName=\"Block\" IsPrint=\"0\" Opacity=\"100\" PenWidth=\"20\" PenStyle=\"1\" "
            "PenColor=\"#ff0000ff\" BrushColor=\"#ffff0000\" rotate=\"0\" Left=\"16.9333\" Top=\"16.9333\" "
            "width=\"50.8\" height=\"50.8\"/>");
        // The 1 x 1 rect is not where the block ends up: the probes at (22, 22) and (77, 50) pass
        // only because readXml supplies the geometry.
        GraphicsPrintBlockItem block(QRect(1, 1, 1, 1));
        QXmlStreamReader reader(element);
        // readXml is handed a reader already positioned on the printBlock start element.
        reader.readNextStartElement();
        QVERIFY(block.readXml(&reader));
        QGraphicsScene scene(0, 0, 100, 100);
        // A pure black YMCK square would show black in the colour and black passes, so white at
        // its centre proves that the block covers it.
        TestItem *under = addSquare(scene);
        under->m_brush.setColor(Qt::black);
        under->black = GraphicsItem::YMCK;
        scene.addItem(&block);
        // Both items read their own m_renderRibbon, so each round sets the same pass on both.
        for (GraphicsItem::RendeRibbon pass : {GraphicsItem::RbYMC, GraphicsItem::RbK, GraphicsItem::RbO}) {
            under->m_renderRibbon = pass;
            block.m_renderRibbon = pass;
            const QImage print = renderScene(scene, scene.sceneRect(), 300, QColor(Grey));
            // On failure, the message gives the pass, the point and the pixel as eight hex digits.
            for (const QPoint at : {QPoint(50, 50), QPoint(22, 22), QPoint(77, 50)})
                QVERIFY2(print.pixel(at) == White, qPrintable(QStringLiteral("pass %1 at %2, %3: %4")
                                                                   .arg(int(pass)).arg(at.x()).arg(at.y())
                                                                   .arg(print.pixel(at), 8, 16)));
        }
        // The block lives on the stack but the scene is destroyed first, and a scene deletes the
        // items it still holds, so the block must be removed before then.
        scene.removeItem(&block);
        QString written;
        QXmlStreamWriter writer(&written);
        // Writing after the renders checks that the white printing left the stored print flag and
        // brush colour as read.
        block.writeXml(&writer);
        QVERIFY2(written.contains(QStringLiteral("IsPrint=\"0\"")) && written.contains(QStringLiteral("BrushColor=\"#ffff0000\"")),
                 qPrintable(written));
    }

    // At opacity 99, black is no longer pure black, so under K it stays in the colour pass and is
    // almost black there. In the black pass, white at 99 % over grey gives about 0.99 x 255 + 0.01
    // x 128, or 254, in red.
    void blackAtPartialOpacityIsNoPureBlack()
    {
        QGraphicsScene scene(0, 0, 100, 100);
        TestItem *item = addSquare(scene);
        item->black = GraphicsItem::K;
        item->m_brush.setColor(Qt::black);
        item->setItemOpacity(99);
        const QRgb colour = centreAfterPass(scene, item, GraphicsItem::RbYMC);
        QVERIFY(qRed(colour) < 10 && qGreen(colour) < 10 && qBlue(colour) < 10);
        // White at 99 % over grey.
        QVERIFY(qRed(centreAfterPass(scene, item, GraphicsItem::RbK)) > 250);
    }

    void screenAndPreviewPaintRealColours()
    {
        QGraphicsScene scene(0, 0, 100, 100);
        TestItem *item = addSquare(scene);
        item->black = GraphicsItem::K;
        item->isprint = false;
        item->m_brush.setColor(Qt::black);
        // With the print flag off, an image render would leave grey, but a pixmap is painted as
        // screen, so the real black shows.
        item->m_renderRibbon = GraphicsItem::RbK;

        // Any device other than an image or a printer is the screen.
        QPixmap screen(100, 100);
        screen.fill(QColor(Grey));
        {
            QPainter painter(&screen);
            scene.render(&painter, QRectF(0, 0, 100, 100), scene.sceneRect());
        }
        QCOMPARE(screen.toImage().pixel(50, 50), Black);

        // Items of a document preview paint into images like on screen.
        item->m_previewMode = true;
        item->m_brush.setColor(Qt::red);
        item->isprint = true;
        item->black = GraphicsItem::YMC;
        QCOMPARE(centreAfterPass(scene, item, GraphicsItem::RbK), qRgb(255, 0, 0));
        QCOMPARE(centreAfterPass(scene, item, GraphicsItem::RbO), qRgb(255, 0, 0));
    }

    void theBlackPanelHasHardEdges()
    {
        QGraphicsScene scene(0, 0, 100, 100);
        TestItem *item = addSquare(scene);
        // The 30 degree rotation makes the edges diagonal, so any antialiasing would add
        // intermediate colours.
        item->setRotation(30);
        item->black = GraphicsItem::YMCK;
        item->m_brush.setColor(Qt::black);

        auto distinctColours = [&](GraphicsItem::RendeRibbon pass) {
            item->m_renderRibbon = pass;
            // A white background means the black pass may contain only the two colours the item
            // can paint there.
            const QImage image = renderScene(scene, scene.sceneRect(), 300, Qt::white);
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    colours.insert(image.pixel(x, y));
            return colours;
        };
        QCOMPARE(distinctColours(GraphicsItem::RbK), (QSet<QRgb>{Black, White}));
        QVERIFY(distinctColours(GraphicsItem::RbYMC).size() > 2); // antialiased edges
    }

    void groupedTextFollowsTheSameRules()
    {
        QGraphicsScene scene(0, 0, 100, 100);
        TestItem *item = addSquare(scene, 2);
        item->m_brush.setColor(Qt::blue);
        // createItemGroup reparents the item to the group. The expected pixels are those of an
        // ungrouped text item: its colour in the colour pass, white in the black pass, nothing in
        // the overlay pass.
        QGraphicsItemGroup *group = scene.createItemGroup({item});
        QVERIFY(item->parentItem() == group);
        QCOMPARE(centreAfterPass(scene, item, GraphicsItem::RbYMC), qRgb(0, 0, 255));
        QCOMPARE(centreAfterPass(scene, item, GraphicsItem::RbK), White);
        QCOMPARE(centreAfterPass(scene, item, GraphicsItem::RbO), Grey);
    }

    void printFormOfTheTextFollowsTheDevice()
    {
        TestItem item(QRect(0, 0, 10, 10), QStringLiteral("Text"), 2);
        item.m_text = "X";
        item.textPrefix = "<";
        item.ignorePrefix = true;
        QImage image(4, 4, QImage::Format_ARGB32);
        QPainter onImage(&image);
        // On an image painter, which counts as print output, the ignored prefix is left out. On a
        // pixmap painter it is kept. With no painter at all, isPrintOutput is false.
        QCOMPARE(item.sourceTextForPainter(&onImage), QString("X"));
        QPixmap pixmap(4, 4);
        QPainter onPixmap(&pixmap);
        QCOMPARE(item.sourceTextForPainter(&onPixmap), QString("<X"));
        QVERIFY(!item.isPrintOutput(nullptr));
    }
};

TOMBRA_TEST_MAIN(TestItemPrint)
#include "tst_itemprint.moc"
