// Rendering a card into the printer's panels, and what reaches the printer:
// raster per driver, cropping and stretching, pictures from the job's cache,
// one encoding per barcode, side-by-side printing and the magnetic stripe.

#include "support/Decoders.h"
#include "support/TestHarness.h"

#include "tst_itemfixture.h"
#include "tst_panelcompare.h"
#include "tst_printfixture.h"

#include "core/TempFolder.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsPrintBlockItem.h"
#include "printing/CardRenderer.h"

#include <QLinearGradient>
#include <QPainter>

using namespace PrintFixture;

// Registers PrintRaster with Qt's meta-type system, so values of it can be held in a QVariant.
Q_DECLARE_METATYPE(PrintRaster)

namespace {

// A black bar printed in the colour panel, across the card at the given
// scene rectangle.
TestItem *addBar(DrawScene *side, const QRect &rect)
{
    auto *bar = new TestItem(rect);
    bar->normalizeGeometry();
    // With no pen the bar covers exactly its rectangle, with no stroke widening it. The tests
    // below test pixels a few rows or columns either side of a bar's edge, so a stroke would move
    // those edges.
    bar->m_pen = QPen(Qt::NoPen);
    bar->setBrushColor(Qt::black);
    bar->setBlackType(GraphicsItem::YMC);
    side->addItem(bar);
    return bar;
}

// A pixel counts as dark when its grey value is below the midpoint 128, so an anti-aliased edge
// pixel falls on whichever side it is nearer.
bool dark(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

QPixmap photo()
{
    // A 600 x 800 picture with a diagonal gradient through three colours and thick black lines, so
    // it has both smooth tones and hard edges.
    QImage image(600, 800, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 800);
    g.setColorAt(0, QColor(200, 40, 40));
    g.setColorAt(0.5, QColor(40, 200, 90));
    g.setColorAt(1, QColor(30, 60, 220));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::black, 9));
    // Each line runs from (x, 0) to (600 - x, 800), so all of them cross at the picture's centre.
    for (int x = 0; x < 600; x += 37)
        p.drawLine(x, 0, 600 - x, 800);
    return QPixmap::fromImage(image);
}

// Mean difference of two images per channel, in parts of 255.
double meanDifference(const QImage &a, const QImage &b)
{
    // Sums the absolute red, green and blue differences over every pixel of a, reading b at the
    // same places, so b must be at least as large as a. Identical images give 0; all-black against
    // all-white gives 1.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * 255.0 * a.width() * a.height());
}

} // namespace

// The side's magnetic track of the name, grouped or not.
static GraphicsMagTrackItem *trackNamed(DrawScene *side, const QString &name)
{
    // QGraphicsScene::items() lists every item, children of groups included, which is how a track
    // inside a group is still found; the first match in that list is returned.
    for (QGraphicsItem *item : side->items()) {
        auto *track = dynamic_cast<GraphicsMagTrackItem *>(item);
        if (track && track->objectName() == name)
            return track;
    }
    return nullptr;
}

// A Qt Test class: each private slot is a test, and a slot with a _data partner runs once per data
// row.
class TestPrintRender : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // init runs before every test function and every data row, so no test sees what an earlier
        // one left behind.
        startAfresh();
    }

    void rasterPerDriver_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QList<int>>("raster"); // dpi, width, height
        // Each row pairs a driver, resolution index and orientation value with the expected dpi,
        // width and height. T470A at index 1 doubles both the dpi and the size of the T140 row.
        // M75 at index 1 keeps 300 dpi but doubles the width from 1012 to 2024, and its portrait
        // row swaps 648 and 1012.
        QTest::newRow("T140 landscape") << "Halvex T140" << 0 << 2 << QList<int>{305, 1030, 648};
        QTest::newRow("T470A landscape") << "Halvex T470A" << 1 << 2 << QList<int>{610, 2060, 1296};
        QTest::newRow("T490 portrait") << "Halvex T490" << 0 << 1 << QList<int>{610, 1296, 2060};
        QTest::newRow("M75 300 x 600") << "Halvex M75" << 1 << 2 << QList<int>{300, 2024, 648};
        QTest::newRow("M75 portrait") << "Halvex M75" << 0 << 1 << QList<int>{300, 648, 1012};
    }
    void rasterPerDriver()
    {
        QFETCH(QString, driver);
        QFETCH(int, resolution);
        QFETCH(int, orientation);
        QFETCH(QList<int>, raster);
        PrintOptionData job;
        job.setDriverName(driver);
        job.Resolution = resolution;
        job.Orientation = orientation;
        const PrintRaster r = PrintRaster::forJob(job);
        QCOMPARE((QList<int>{r.dpiX, r.width, r.height}), raster);
        // dpiY must equal dpiX even in the M75 row, so the doubled horizontal resolution shows
        // only in the raster's width, never in its dpi.
        QCOMPARE(r.dpiY, r.dpiX);
    }

    void sidesAreCutAndStretchedToTheRaster()
    {
        DrawScene side;
        side.updateCardRect();
        side.setDocDpi(300, 300);
        addBar(&side, QRect(0, 0, 1012, 20)); // the top 20 rows
        // A 100 x 100 square covering x 100..200 and y 300..400, used to measure horizontal
        // stretching.
        addBar(&side, QRect(100, 300, 100, 100));

        // 305 dpi: the 1029 x 659 side loses 5 rows at the top.
        CardRenderer at305({305, 305, 1030, 648});
        QImage color, black, overlay;
        at305.renderSide(&side, &color, &black, &overlay);
        QCOMPARE(color.size(), QSize(1030, 648));
        QCOMPARE(color.format(), QImage::Format_ARGB32_Premultiplied);
        // The top bar's 20 rows scale to about 20 * 305 / 300 = 20.3, and after the 5 cropped rows
        // it ends near row 15. Row 12 is therefore still dark and row 17 light.
        QVERIFY(dark(color, 500, 12) && !dark(color, 500, 17));
        // Rendering at 305 dpi must leave the side's own document resolution at 300.
        QCOMPARE(side.dpiX(), 300.0);

        // 300 x 600: the 1012 pixels are stretched to 2024. The side's own
        // resolutions differ and are both kept.
        side.setDocDpi(300, 600);
        CardRenderer wide({300, 300, 2024, 648});
        wide.renderSide(&side, &color, &black, &overlay);
        QCOMPARE(color.size(), QSize(2024, 648));
        // Doubling the width moves the square from x 100..200 to 200..400. At row 350, which is
        // inside its height, pixels 190 and 410 lie outside it and 210 and 390 inside.
        QVERIFY(!dark(color, 190, 350) && dark(color, 210, 350) && dark(color, 390, 350) && !dark(color, 410, 350));
        QCOMPARE(side.dpiX(), 300.0);
        QCOMPARE(side.dpiY(), 600.0);
        // The overlay panel is black where nothing prints on it.
        QCOMPARE(overlay.pixel(5, 5), qRgb(0, 0, 0));
    }

    // The overlay panel is black where the overlay goes and white under a
    // print block; a side with nothing else on it leaves the colour and the
    // black panel blank.
    void overlayLeavesPrintBlocksOut()
    {
        DrawScene side;
        side.updateCardRect();
        side.setDocDpi(300, 300);
        auto *block = new GraphicsPrintBlockItem(QRect(300, 200, 200, 100));
        block->normalizeGeometry();
        side.addItem(block);
        block->setItemPos(QPointF(400, 250));
        // The raster equals the side's own 1012 x 648 at 300 dpi, so no scaling happens and scene
        // coordinates are panel pixels.
        CardRenderer renderer({300, 300, 1012, 648});
        QImage color, black, overlay;
        renderer.renderSide(&side, &color, &black, &overlay);
        QCOMPARE(overlay.pixel(100, 100), qRgb(0, 0, 0));
        QCOMPARE(overlay.pixel(900, 600), qRgb(0, 0, 0));
        // The expected pixels place the block over x 300..500 and y 200..300, centred on the
        // position just set. (290, 250), 10 pixels left of its edge, must stay black.
        QCOMPARE(overlay.pixel(400, 250), qRgb(255, 255, 255));
        QCOMPARE(overlay.pixel(310, 210), qRgb(255, 255, 255));
        QCOMPARE(overlay.pixel(290, 250), qRgb(0, 0, 0));
        // Every seventh pixel in each direction is sampled to keep the check short. Each sample
        // must be white.
        for (const QImage *panel : {&color, &black}) {
            for (int y = 0; y < panel->height(); y += 7) {
                for (int x = 0; x < panel->width(); x += 7)
                    QCOMPARE(panel->pixel(x, y), qRgb(255, 255, 255));
            }
        }
    }

    // Every card of a run draws each item as every other card does, at each
    // resolution of the printers: a text fitted to its box inside a group
    // of a group, from whatever size the document holds, prints the same on
    // the first card as on the later ones, while the window shows the card
    // (and fits the text for the screen) before and between them, or not.
    void everyCardOfARunDrawsItsItemsAlike_data()
    {
        QTest::addColumn<QString>("driver");
        for (const char *driver : {"Halvex M75", "Halvex T180", "Halvex T470"})
            QTest::newRow(driver) << QString(driver);
    }
    void everyCardOfARunDrawsItsItemsAlike()
    {
        QFETCH(QString, driver);
        PrintOptionData job;
        job.setDriverName(driver);
        // Orientation 2 for every driver; the resolution stays at the job's default.
        job.Orientation = 2;
        const PrintRaster raster = PrintRaster::forJob(job);
        QStringList differ;
        // Runs from each size the document may hold, with and without the window.
        for (int run = 0; run < 14; ++run) {
            const int held = 6 + run / 2;
            const bool window = run % 2 == 1;
            DrawScene side;
            side.updateCardRect();
            side.setDocDpi(300, 300);
            auto *text = new GraphicsSimpleTextItem(QRect(60, 300, 400, 80), QStringLiteral("東京 太郎 1"), false);
            text->normalizeGeometry();
            QFont font(QStringLiteral("Arial"));
            font.setPointSize(held);
            font.setKerning(true); // fitted to the box
            text->setTextFont(font);
            side.addItem(text);
            auto *fixed = new GraphicsSimpleTextItem(QRect(60, 450, 600, 90), QStringLiteral("ID"), false);
            fixed->normalizeGeometry();
            side.addItem(fixed);
            // The fitted text is alone in the inner group, and the outer group holds that group
            // and the fixed text, so the fitted text sits two groups deep.
            GraphicsItemGroup *inner = side.createGroup({text});
            inner->normalizeGeometry();
            GraphicsItemGroup *outer = side.createGroup({inner, fixed});
            outer->normalizeGeometry();

            // The window shows the card before and between the cards.
            const auto showOnScreen = [&side]() {
                // Painting into a discarded 1012 x 648 image runs the scene's ordinary paint, as a
                // window showing the card would.
                QImage screen(1012, 648, QImage::Format_ARGB32_Premultiplied);
                screen.fill(Qt::white);
                QPainter painter(&screen);
                side.render(&painter);
                painter.end();
                // Lets any events queued by that paint run before the next card is rendered.
                QCoreApplication::processEvents();
            };
            CardRenderer renderer(raster);
            QImage first, color, black, overlay;
            for (int card = 1; card <= 3; ++card) {
                if (window)
                    showOnScreen();
                // Each card starts with beginCard, as a print run does, before its side is
                // rendered.
                renderer.beginCard();
                renderer.renderSide(&side, &color, &black, &overlay);
                QCoreApplication::processEvents();
                if (card == 1)
                    first = black.copy();
                else if (black != first)
                    differ << QStringLiteral("%1 (card %2%3)").arg(held).arg(card).arg(window ? ", window" : "");
            }
        }
        // An empty list means every card of every run matched its first card exactly.
        QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("held at %1 points").arg(differ.join(", "))));
    }

    void itemsKeepTheirSizeCardAfterCard()
    {
        DrawScene side;
        side.updateCardRect();
        TestItem *bar = addBar(&side, QRect(103, 211, 337, 97));
        // Geometry is read before printing and compared exactly afterwards.
        const double width = bar->widthU;
        const double height = bar->heightU;
        const QPointF corner = bar->leftTop;
        CardRenderer at610({610, 610, 2060, 1296});
        QImage color, black, overlay;
        // Fifty renders at 610 dpi: any change that rendering leaves in the item would build up
        // card after card and show in the exact comparisons below.
        for (int card = 0; card < 50; ++card)
            at610.renderSide(&side, &color, &black, &overlay);
        QCOMPARE(bar->widthU, width);
        QCOMPARE(bar->heightU, height);
        QCOMPARE(bar->leftTop, corner);
    }

    // Every item prints at its true size and place on every raster of the
    // printer catalogue: a rectangle alone and the same rectangle inside
    // groups of groups, with turned, mirrored and locked members and turned
    // groups. Each panel is the side drawn at its own resolution and scaled
    // to the printer's; afterwards the side is drawn and stored as before.
    void groupsPrintAtEveryResolution_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("orientation");
        for (const char *driver :
             {"Halvex M75", "Halvex T140", "Halvex T180", "Halvex T470", "Halvex T470A", "Halvex T490"})
            QTest::newRow(driver) << QString(driver) << 0 << 2;
        QTest::newRow("M75 300 x 600") << "Halvex M75" << 1 << 2;
        QTest::newRow("T470 portrait") << "Halvex T470" << 0 << 1;
        QTest::newRow("T140 portrait") << "Halvex T140" << 0 << 1;
    }
    void groupsPrintAtEveryResolution()
    {
        QFETCH(QString, driver);
        QFETCH(int, resolution);
        QFETCH(int, orientation);
        PrintOptionData job;
        job.setDriverName(driver);
        job.Resolution = resolution;
        job.Orientation = orientation;
        const PrintRaster raster = PrintRaster::forJob(job);

        DrawScene side;
        side.updateCardRect();
        side.setDocDpi(300, 300);
        // Any orientation other than 2 turns the side to portrait, so the side's shape matches the
        // raster's swapped width and height.
        if (orientation != 2)
            side.setCardDirection(DrawScene::Portrait);
        using PanelCompare::Shape;
        // Fills a PanelCompare::Shape from the arguments and adds it to the side. Unless given,
        // black prints in the colour panel and the outline is 5.
        auto shape = [&side](int kind, const QRectF &box, double angle, bool hor, bool ver, const QColor &fill,
                             GraphicsItem::BlackType black = GraphicsItem::YMC, int outline = 5) {
            Shape s;
            s.kind = kind;
            s.box = box;
            s.angle = angle;
            s.horizontalMirror = hor;
            s.verticalMirror = ver;
            s.fill = fill;
            s.outline = outline;
            s.black = black;
            return PanelCompare::addShape(&side, s);
        };
        // A 300 x 80 rectangle with no outline, left outside every group.
        const QRectF lonely(201, 40, 300, 80);
        shape(0, lonely, 0, false, false, Qt::red, GraphicsItem::YMC, 0);
        // The same rectangle 140 units lower; it goes into the outer group, so any drift that
        // grouping causes shows as a difference between the two.
        GraphicsItem *twin = shape(0, lonely.translated(0, 140), 0, false, false, Qt::red, GraphicsItem::YMC, 0);
        GraphicsItem *mirrored = shape(2, QRectF(60, 300, 120, 70), 0, true, false, Qt::green, GraphicsItem::K);
        GraphicsItem *turned = shape(3, QRectF(230, 300, 130, 90), 35, false, true, Qt::blue, GraphicsItem::YMCK);
        GraphicsItem *line = shape(4, QRectF(400, 300, 150, 60), 120, true, true, Qt::black, GraphicsItem::K);
        GraphicsItem *rounded = shape(1, QRectF(380, 420, 140, 70), 200, false, true, Qt::magenta);
        // A picture, smooth so that scaling it leaves no seams, turned.
        QImage smooth(120, 90, QImage::Format_ARGB32);
        smooth.fill(Qt::white);
        {
            QPainter p(&smooth);
            QLinearGradient g(0, 0, 120, 90);
            g.setColorAt(0, QColor(200, 40, 40));
            g.setColorAt(1, QColor(30, 60, 220));
            p.fillRect(smooth.rect(), g);
        }
        auto *picture = new GraphicsPixmapItem(QRect(0, 0, 120, 90), QPixmap::fromImage(smooth));
        picture->normalizeGeometry();
        side.addItem(picture);
        picture->setItemPos(QPointF(120, 470));
        picture->setAngle(15);
        // Three nested levels: inner (mirrored, turned, picture) turned 25 degrees, middle (inner
        // and line) turned -40, and outer (middle, twin, rounded) not turned. Each group's
        // rotation is set before its geometry is normalized.
        GraphicsItemGroup *inner = side.createGroup({mirrored, turned, picture});
        inner->setRotation(25);
        inner->normalizeGeometry();
        GraphicsItemGroup *middle = side.createGroup({inner, line});
        middle->setRotation(-40);
        middle->normalizeGeometry();
        GraphicsItemGroup *outer = side.createGroup({middle, twin, rounded});
        outer->normalizeGeometry();
        // Locked after grouping, so a locked member sits inside a group that already exists.
        rounded->setItemLock(true);
        // The twin must be a direct child of the outer group, not of middle.
        QCOMPARE(twin->parentItem(), outer);

        // Outlines, corners and sizes are taken before printing, with card items in ascending
        // stacking order. The checks at the end walk the same order, so the n-th entries match.
        const QVector<QPolygonF> before = PanelCompare::outlines(side);
        QVector<QPointF> corners;
        QVector<QSizeF> sizes;
        for (QGraphicsItem *each : side.items(Qt::AscendingOrder)) {
            if (GraphicsItem *item = ItemOps::cardItem(each)) {
                corners << item->leftTop;
                sizes << QSizeF(item->widthU, item->heightU);
            }
        }
        // The reference panels are built before renderSide runs, from the side as it then is.
        const PanelCompare::Panels expected = PanelCompare::reference(&side, raster);
        CardRenderer renderer(raster);
        QImage color, black, overlay;
        renderer.renderSide(&side, &color, &black, &overlay);

        // The twin spans what the rectangle alone spans, where the card says.
        const QRect place = PanelCompare::onRaster(side, raster, lonely, 0);
        // Returns the first and last x in row y whose pixel is strongly red (red above 200, green
        // below 60), which is the two rectangles' fill. It returns -1 for both when the row has
        // none.
        auto span = [&color](int y) {
            int first = -1, last = -1;
            for (int x = 0; x < color.width(); ++x) {
                if (qRed(color.pixel(x, y)) > 200 && qGreen(color.pixel(x, y)) < 60) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            return QPair<int, int>(first, last);
        };
        // The raster offset of 140 scene units, found by mapping two 1 x 1 rectangles, so the
        // twin's row is found at any scale. At 610 dpi it is about 140 * 610 / 300 = 285.
        const int dy = PanelCompare::onRaster(side, raster, QRectF(0, 140, 1, 1), 0).top()
                       - PanelCompare::onRaster(side, raster, QRectF(0, 0, 1, 1), 0).top();
        const auto alone = span(place.center().y());
        const auto grouped = span(place.center().y() + dy);
        // The lone rectangle must end within 3 pixels of where the card says on each side, and the
        // grouped twin within 1 pixel of the lone one.
        QVERIFY2(std::abs(alone.first - place.left()) <= 3 && std::abs(alone.second - place.right()) <= 3,
                 qPrintable(QString("alone %1..%2, the card says %3..%4")
                                .arg(alone.first).arg(alone.second).arg(place.left()).arg(place.right())));
        QVERIFY2(std::abs(grouped.first - alone.first) <= 1 && std::abs(grouped.second - alone.second) <= 1,
                 qPrintable(QString("grouped %1..%2, alone %3..%4")
                                .arg(grouped.first).arg(grouped.second).arg(alone.first).arg(alone.second)));

        // References avoid copying the images; the name only labels a failure message.
        const struct
        {
            const char *name;
            const QImage &printed;
            const QImage &reference;
        } panels[] = {{"colour", color, expected.color},
                      {"black", black, expected.black},
                      {"overlay", overlay, expected.overlay}};
        for (const auto &p : panels) {
            // Each panel must leave no pixel that the comparison cannot account for; a failure
            // reports the count and the first such pixel.
            const PanelCompare::Difference d = PanelCompare::unexplained(p.printed, p.reference, 3, 48);
            QVERIFY2(d.pixels == 0, qPrintable(QString("%1 panel: %2 pixels differ, the first at (%3, %4)")
                                                   .arg(p.name).arg(d.pixels).arg(d.first.x()).arg(d.first.y())));
        }

        // Drawn and stored as before.
        QVERIFY(PanelCompare::farthest(PanelCompare::outlines(side), before) < 1e-6);
        // n indexes the snapshot in the order it was taken, so the item order must be the same as
        // before printing.
        int n = 0;
        for (QGraphicsItem *each : side.items(Qt::AscendingOrder)) {
            if (GraphicsItem *item = ItemOps::cardItem(each)) {
                QCOMPARE(item->leftTop, corners.at(n));
                QCOMPARE(QSizeF(item->widthU, item->heightU), sizes.at(n));
                ++n;
            }
        }
        // The side's document resolution is back at 300 after the print.
        QCOMPARE(side.dpiX(), 300.0);
    }

    void picturesTextsAndBarcodesAreMadeOncePerJob()
    {
        DrawScene side;
        side.updateCardRect();
        auto *picture = new GraphicsPixmapItem(QRect(40, 40, 300, 400), photo());
        picture->normalizeGeometry();
        side.addItem(picture);
        // A barcode whose symbol is checked below for reuse and then for re-encoding.
        auto *barcode = new GraphicsBarCodeItem(QRect(400, 100, 500, 200), false, QStringLiteral("CARD-1"));
        barcode->normalizeGeometry();
        side.addItem(barcode);

        auto *name = new GraphicsSimpleTextItem(QRect(400, 400, 560, 90), QStringLiteral("Jane Example"), false);
        name->normalizeGeometry();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(18);
        name->setTextFont(font);
        name->setTextColor(QColor(20, 40, 160));
        side.addItem(name);

        // The raster is the size of the side's scene, so cached panels can be compared pixel for
        // pixel with the ordinary paint.
        CardRenderer renderer({300, 300, 1012, 648});
        QImage color, black, overlay;
        renderer.beginCard();
        renderer.renderSide(&side, &color, &black, &overlay);
        // The symbol pointer from the first card; the second card must hand back the same one.
        const BarcodeSymbol *symbol = barcode->renderer().symbol();
        QVERIFY(symbol);
        // The picture and its black copy, the text in the colour and the
        // black pass.
        QCOMPARE(renderer.cache().size(), 4);

        // The same panels as the ordinary paint gives them.
        for (GraphicsItem::RendeRibbon pass : {GraphicsItem::RbYMC, GraphicsItem::RbK}) {
            // Selects which ribbon pass the ordinary paint draws, so each panel is compared with
            // its own pass.
            side.setRenderRibbon(pass);
            const QImage plain = renderScene(side, side.sceneRect());
            const QImage &cached = pass == GraphicsItem::RbYMC ? color : black;
            // Only the picture and the text are compared, not the barcode. The limit 0.002 is
            // about half a grey level per channel on average, since 0.002 * 255 = 0.51.
            for (const QRect &part : {QRect(40, 40, 300, 400), QRect(400, 400, 560, 90)})
                QVERIFY2(meanDifference(plain.copy(part), cached.copy(part)) < 0.002,
                         qPrintable(QString::number(meanDifference(plain.copy(part), cached.copy(part)))));
        }

        // A second card draws from what the first one made; the barcode is
        // encoded again only for new data.
        renderer.beginCard();
        renderer.renderSide(&side, &color, &black, &overlay);
        // A second card with unchanged data adds no cache entries.
        QCOMPARE(renderer.cache().size(), 4);
        // The same pointer shows the barcode was not encoded again.
        QCOMPARE(barcode->renderer().symbol(), symbol);
        barcode->setText(QStringLiteral("CARD-2"));
        renderer.beginCard();
        renderer.renderSide(&side, &color, &black, &overlay);
        // The barcode is decoded from the black panel. Exactly one symbol carrying the new text
        // shows the new data was encoded and printed.
        const auto symbols = Decoders::zbar(black);
        QCOMPARE(symbols.size(), 1);
        QCOMPARE(symbols[0].second, QStringLiteral("CARD-2"));
    }

    void sideBySidePrinting()
    {
        PrintDocument doc;
        // A reference into the document's printer job, so the settings below reach doc.print().
        PrintOptionData &job = doc.printer->m_printJob;
        job.setPrinterName(QString::fromStdU16String(simplex()));
        job.PrintBackSide = true;
        job.BackRotate180 = true;
        job.BackMirror = true;
        job.AutoDetectRibbon = false;
        job.PrintPanelFront = 1;
        job.PrintPanelBack = 2;
        doc.print();
        QVERIFY(doc.finish());
        // Card 1 on the single-sided printer takes two print calls: the first says another side
        // follows, the last does not.
        const QJsonArray printCalls = cardJson(simplex(), 1).value(QStringLiteral("calls")).toArray();
        QCOMPARE(printCalls.size(), 2);
        QVERIFY(printCalls[0].toObject().value(QStringLiteral("anotherSideFollows")).toBool());
        QVERIFY(!printCalls[1].toObject().value(QStringLiteral("anotherSideFollows")).toBool());
        QFile front(cardFile(simplex(), 1, QStringLiteral("config-1.bin")));
        QFile back(cardFile(simplex(), 1, QStringLiteral("config-2.bin")));
        QVERIFY(front.open(QIODevice::ReadOnly) && back.open(QIODevice::ReadOnly));
        const QByteArray f = front.readAll();
        const QByteArray b = back.readAll();
        // Front: its own bits only; back: its rotation, mirror and panel
        // moved to the front's places.
        QCOMPARE((QList<int>{f[2], f[3], f[7], f[16]}), (QList<int>{1, 1, 0, 0}));
        QCOMPARE((QList<int>{b[2], b[3], b[7], b[16]}), (QList<int>{1, 2, 1, 1}));
        QVERIFY(QFile::exists(cardFile(simplex(), 1, QStringLiteral("back-overlay.png"))));

        // Only the back: one call carrying the back's panels.
        job.PrintFrontSide = false;
        // Clearing the journal makes the call count below cover only the second print.
        hvxprinter::clearJournal();
        doc.print();
        QVERIFY(doc.finish());
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 1);
        // The only call's arguments carry next=0, as no other side follows.
        QVERIFY(hvxprinter::journal().back().args.find("next=0") != std::string::npos);
    }

    void bothSidesInOneCall()
    {
        // A default document goes to the double-sided printer, which takes both sides in one call.
        PrintDocument doc;
        doc.print();
        QVERIFY(doc.finish());
        // A front-only card: the back's records are empty.
        const QJsonObject images = cardJson(duplex(), 1)
                                       .value(QStringLiteral("calls"))
                                       .toArray()[0]
                                       .toObject()
                                       .value(QStringLiteral("images"))
                                       .toObject();
        // QJsonObject::keys() is sorted, so this is the full set of image records in the call, all
        // of them front panels.
        QCOMPARE(images.keys(), (QStringList{"front-black", "front-color", "front-overlay"}));
    }

    void rawPanelsOnlyWhenAskedFor()
    {
        PrintDocument doc;
        const QString folder = TempFolder::path();
        QVERIFY(!folder.isEmpty());
        // Emptying the folder first means any tmb_ file found below comes from this print.
        TempFolder::clear();
        doc.print();
        QVERIFY(doc.finish());
        // With the setting off, no raw panel file may appear.
        QVERIFY(QDir(folder).entryList(QDir::Files).filter(QStringLiteral("tmb_")).isEmpty());

        // Switched on, the printed side's panels go to the private folder.
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("SaveRaw"), true);
        doc.print();
        QVERIFY(doc.finish());
        QStringList raw = QDir(folder).entryList(QDir::Files).filter(QStringLiteral("tmb_"));
        // Sorting makes the comparison independent of the order entryList returns.
        raw.sort();
        QCOMPARE(raw, (QStringList{"tmb_frontColor.bmp", "tmb_frontK.bmp", "tmb_frontO.bmp"}));
        // The raw colour panel has the raster size of the default job.
        QCOMPARE(QImage(folder + QStringLiteral("/tmb_frontColor.bmp")).size(), QSize(1012, 648));
        // All group and other permission bits; the folder must have none of them, so only its
        // owner can reach it.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(folder).permissions() & others, QFile::Permissions());
    }

    void magneticStripe()
    {
        PrintDocument doc;
        // Track 2 is looked up on the back after the magnetic card type is set.
        doc.back->setMagCardType(DrawScene::HICO);
        GraphicsMagTrackItem *track2 = trackNamed(doc.back, QStringLiteral("Track 2"));
        QVERIFY(track2);
        track2->setTrackText(QStringLiteral("12345"));
        doc.print();
        QVERIFY(doc.finish());
        const auto encode = hvxprinter::journal();
        int found = 0;
        // Only EncodeTrack entries of the journal are counted and checked.
        for (const auto &e : encode) {
            if (e.call != "HVX_PR_EncodeTrackW")
                continue;
            ++found;
            QCOMPARE(e.arg, 1u);
            // Each track's length appears in the arguments: track 2 holds "12345", so 5, and
            // tracks 1 and 3 are empty, so 0.
            QVERIFY(e.args.find("<track1:0> <track2:5> <track3:0>") != std::string::npos);
        }
        // Exactly one encode call for the card.
        QCOMPARE(found, 1);
        // The double-sided printer's record of card 1 must hold the written track text.
        QFile tracks(cardFile(duplex(), 1, QStringLiteral("tracks.txt")));
        QVERIFY(tracks.open(QIODevice::ReadOnly));
        QVERIFY(tracks.readAll().contains("track2: 12345\n"));

        // Encoding only: no print call, the card goes out after the stripe.
        doc.printer->m_printJob.PrintFrontSide = false;
        // The journal is cleared so the counts below cover only the encode-only job.
        hvxprinter::clearJournal();
        doc.print();
        QVERIFY(doc.finish());
        QCOMPARE(calls("HVX_PR_PrintOneCard2W"), 0);
        QCOMPARE(calls("HVX_PR_EncodeTrackW"), 1);
        QCOMPARE(calls("HVX_PR_ExecCommandW", 1901), 1);
        // The second job is card 2 on the same printer, and its destination is "preset output".
        QCOMPARE(cardJson(duplex(), 2).value(QStringLiteral("destination")).toString(),
                 QStringLiteral("preset output"));
    }

    // A track that a document holds inside a group is encoded like any
    // other.
    void groupedTrackIsEncoded()
    {
        PrintDocument doc;
        doc.back->setMagCardType(DrawScene::HICO);
        GraphicsMagTrackItem *track2 = trackNamed(doc.back, QStringLiteral("Track 2"));
        QVERIFY(track2);
        track2->setTrackText(QStringLiteral("12345"));
        QVERIFY(doc.back->createGroup({track2}, true));
        // The side must still report track data once the track is inside a group.
        QVERIFY(doc.back->hasMagTrackData());
        doc.print();
        QVERIFY(doc.finish());
        // Exactly one encode call, as for a track that is not grouped.
        QCOMPARE(calls("HVX_PR_EncodeTrackW"), 1);
        QFile tracks(cardFile(duplex(), 1, QStringLiteral("tracks.txt")));
        QVERIFY(tracks.open(QIODevice::ReadOnly));
        QVERIFY(tracks.readAll().contains("track2: 12345\n"));
    }
};

TOMBRA_TEST_MAIN(TestPrintRender)
#include "tst_printrender.moc"
