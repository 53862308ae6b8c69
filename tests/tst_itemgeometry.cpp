/*
 * Checks the geometry of GraphicsItem through TestItem. It covers how pixel sizes at the document
 * resolution relate to the stored lengths widthU, heightU and leftTop, normalisation that centres
 * the local rectangle on the item's position, and resizing by the eight handles about the opposite
 * one. It also covers rotation and flips, locking, fitting to a card, re-layout for a new
 * resolution, pen width in pixels, the content area, fonts, opacity, cloning, groups and the
 * handles themselves. Every test starts at 300 dpi with millimetres as the user unit and an empty
 * prompt history, so the pixel figures below and the check for a fit-to-card prompt hold.
 */
#include "support/TestHarness.h"

#include "tst_itemfixture.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "items/GraphicsItemGroup.h"
#include "items/ItemOps.h"
#include "items/SizeHandleRect.h"

#include <QGraphicsItemGroup>
#include <QGraphicsScene>

// Position, size, resizing, rotation, flips, locking, fitting to the card,
// re-layout for a new resolution, pens, copying and the selection handles.
class TestItemGeometry : public QObject
{
    Q_OBJECT

    // A 100 x 50 px item, normalised so that it is centred on its position.
    static TestItem *makeItem(const QString &typeName = QStringLiteral("Rectangle"))
    {
        auto *item = new TestItem(QRect(10, 20, 100, 50), typeName);
        // The rectangle (10, 20, 100, 50) becomes local (-50, -25, 100, 50) with the position at
        // its centre, (60, 45).
        item->normalizeGeometry();
        return item;
    }

    static QPolygonF sceneCorners(const GraphicsItem *item)
    {
        // Maps the bounding rectangle's four corners to the scene, so rotation and mirroring show
        // in the result.
        return item->mapToScene(item->boundingRect());
    }

    static bool samePolygon(const QPolygonF &a, const QPolygonF &b, double tolerance = 1e-6)
    {
        // Points are compared in order, so the same corners listed from a different start count as
        // different.
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (qAbs(a[i].x() - b[i].x()) > tolerance || qAbs(a[i].y() - b[i].y()) > tolerance)
                return false;
        }
        return true;
    }

private slots:
    void init()
    {
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppUnit::setUnit(AppUnit::MM);
        // fitToCard tests whether a prompt was shown by looking at this history.
        UiPrompt::clearHistory();
    }

    void constructionGivesTheBaseDefaults()
    {
        TestItem item(QRect(10, 20, 100, 50));
        QCOMPARE(item.type(), QGraphicsItem::UserType + 1);
        QCOMPARE(item.localRect(), QRectF(10, 20, 100, 50));
        // Before any normalisation the local rectangle keeps the given corner, and the position
        // stays at the origin.
        QCOMPARE(item.m_initialRect, QRectF(10, 20, 100, 50));
        QCOMPARE(item.m_width, 100.0);
        // Stored lengths are in tenths of a millimetre: 100 px at 300 dpi is 100 * 254 / 300 ≈
        // 84.67.
        QCOMPARE(item.widthU, 100 * 254 / 300.0);
        QCOMPARE(item.pos(), QPointF(0, 0));
        QVERIFY(item.isprint);
        QVERIFY(!item.islock);
        QVERIFY(!item.output2Log);
        QCOMPARE(item.m_opacity, 100);
        QCOMPARE(item.dateFormat, QString("yyyy/MM/dd"));
        QCOMPARE(item.counterCurrent, 1);
        QVERIFY(item.flags() & QGraphicsItem::ItemIsMovable);
        QVERIFY(item.flags() & QGraphicsItem::ItemIsSelectable);
        QCOMPARE(item.handleCount(), 8);
        for (int i = 0; i < 8; ++i) {
            // Handles are numbered 1 to 8 in the order of m_handles, are children of the item and
            // stay hidden until it is selected.
            QCOMPARE(item.m_handles.at(i)->handleId(), i + 1);
            QCOMPARE(item.m_handles.at(i)->parentItem(), static_cast<QGraphicsItem *>(&item));
            QVERIFY(!item.m_handles.at(i)->isVisible());
        }
        // A QRect's width counts both edges: (0, 0)-(9, 4) is 10 x 5.
        TestItem fromCorners(QRect(QPoint(0, 0), QPoint(9, 4)));
        QCOMPARE(fromCorners.m_width, 10.0);
        QCOMPARE(fromCorners.m_height, 5.0);
        // Without a rectangle the item has no size.
        TestItem empty(QRect(0, 0, 0, 0));
        // An empty rectangle gives a stored width of 0.
        QCOMPARE(empty.widthU, 0.0);
    }

    void conversionsAreNotExactInverses()
    {
        TestItem item(QRect(0, 0, 100, 100));
        QCOMPARE(item.widthU, 84.66666666666667);
        // Turns the stored width back into pixels using the factor 0.003937; since 254 * 0.003937
        // = 0.999998, the 100 px come back as 99.9998.
        item.updatePixelSize();
        QCOMPARE(item.m_width, 300 * (100 * 254 / 300.0) * 0.003937);
        QVERIFY(qAbs(item.m_width - 99.9998) < 1e-9);
        // Rebuilding from the stored size also centres the local rectangle on the origin.
        QCOMPARE(item.localRect(), QRectF(-item.m_width / 2, -item.m_width / 2, item.m_width, item.m_width));
    }

    // Off a side an item keeps the resolution it was built at: a new
    // document's (the setting's), unless it was built for a document's; the
    // setting changing later moves nothing.
    void resolutionOutsideASideIsTheOneBuiltAt()
    {
        TestItem item(QRect(0, 0, 600, 600));
        // The resolution is taken from the setting when the item is built and kept from then on.
        QCOMPARE(item.documentDpi(), 300.0);
        AppSettings::setValue("Application", "DocDpiX", 600.0);
        QCOMPARE(item.documentDpi(), 300.0);
        TestItem later(QRect(0, 0, 600, 600));
        QCOMPARE(later.documentDpi(), 600.0);
        QCOMPARE(later.widthU, 600 * 254 / 600.0);
        {
            // While this object lives, new items are laid out at 1200 dpi instead of the setting;
            // it is scoped so later items go back to the setting.
            const GraphicsItem::LaidOutAt laidOut(1200);
            TestItem read(QRect(0, 0, 600, 600));
            QCOMPARE(read.documentDpi(), 1200.0);
            QCOMPARE(read.widthU, 600 * 254 / 1200.0);
        }
        // An unusable stored resolution never divides by zero.
        AppSettings::setValue("Application", "DocDpiX", 0.0);
        TestItem unusable(QRect(0, 0, 600, 600));
        QCOMPARE(unusable.documentDpi(), 300.0);
    }

    void itemInACardSideUsesTheSideResolution()
    {
        DrawScene side(nullptr);
        // The scene's first resolution (600) is the one its items use.
        side.setDocDpi(600, 300);
        AppSettings::setValue("Application", "DocDpiX", 150.0);
        TestItem *item = makeItem();
        // Adding the item to a DrawScene makes it use the scene's 600 dpi rather than the 150 dpi
        // setting.
        side.addItem(item);
        QCOMPARE(item->documentDpi(), 600.0);
        item->penWidth = 5;
        QCOMPARE(item->penWidthPixels(), 12); // trunc(11.811 + 0.5)

        QSignalSpy changed(&side, &DrawScene::itemPropertieschanged);
        // The item reports the change through its scene, which emits the signal exactly once.
        item->notifyPropertiesChanged();
        QCOMPARE(changed.count(), 1);
    }

    void normalisationCentresTheItemOnItsPosition()
    {
        std::unique_ptr<TestItem> item(makeItem());
        QCOMPARE(item->pos(), QPointF(60, 45));
        QCOMPARE(item->localRect(), QRectF(-50, -25, 100, 50));
        QCOMPARE(item->m_initialRect, item->localRect());
        QCOMPARE(item->sceneBoundingRect(), QRectF(10, 20, 100, 50));
        // The corner is kept in stored units: 10 px and 20 px at 300 dpi are about 8.47 and 16.93.
        QCOMPARE(item->leftTop, QPointF(10 * 254 / 300.0, 20 * 254 / 300.0));
        // Handle 1 is the top-left corner, 4 the middle of the right edge, 6 the middle of the
        // bottom edge.
        QCOMPARE(item->handlePos(1), QPointF(-50, -25));
        QCOMPARE(item->handlePos(4), QPointF(50, 0));
        QCOMPARE(item->handlePos(6), QPointF(0, 25));
        // Opposite handles are four apart: 1 and 5, 2 and 6, 4 and 8.
        QCOMPARE(item->oppositeHandlePos(1), item->handlePos(5));
        QCOMPARE(item->oppositeHandlePos(5), item->handlePos(1));
        QCOMPARE(item->oppositeHandlePos(2), item->handlePos(6));
        QCOMPARE(item->oppositeHandlePos(8), item->handlePos(4));
        // Ids outside 1 to 8 give a null point instead of failing.
        QCOMPARE(item->oppositeHandlePos(9), QPointF());
        QCOMPARE(item->handlePos(12), QPointF());
    }

    void leftTopPlacesTheCentre()
    {
        std::unique_ptr<TestItem> item(makeItem());
        // The corner is given in stored units, and the position is the corner in pixels plus half
        // the size: 300 * 100 * 0.003937 + 50 = 168.11.
        item->setLeftTopByValue(QPointF(100, 200), false);
        QCOMPARE(item->pos(), QPointF(300 * 100 * 0.003937 + 50, 300 * 200 * 0.003937 + 25));
        // Reading it back from the pixel position would lose a little
        // (0.003937 * 254 = 0.999998): the corner stays as given.
        QCOMPARE(item->leftTop, QPointF(100, 200));
        // A real move moves it.
        item->setItemPos(item->pos() + QPointF(1.1811, 0));
        QVERIFY(qAbs(item->leftTop.x() - 101) < 1e-3);

        // Through the property, in the user's unit (mm).
        item->setProperty("leftTop", QPointF(2, 3));
        QVERIFY(qAbs(item->pos().x() - (300 * 20 * 0.003937 + 50)) < 1e-9);

        // A locked item keeps its place, and the corner it stores is where
        // it is drawn; so do its size, turn and mirror.
        item->setItemLock(true);
        const QPointF before = item->pos();
        const QPointF corner = item->leftTop;
        const double width = item->widthU;
        const double height = item->heightU;
        item->setLeftTopByValue(QPointF(300, 300), false);
        item->setProperty("leftTop", QPointF(9, 9));
        item->setProperty("widthU", 33.0);
        item->setProperty("heightU", 44.0);
        item->setProperty("angle", 45.0);
        item->setProperty("horflip", true);
        item->setProperty("verflip", true);
        QCOMPARE(item->pos(), before);
        QCOMPARE(item->leftTop, corner);
        QCOMPARE(item->widthU, width);
        QCOMPARE(item->heightU, height);
        // The turn and mirror were never applied, so the angle stays 0 and the transform stays the
        // identity.
        QCOMPARE(item->angle, 0.0);
        QVERIFY(!item->horflip && !item->verflip);
        QVERIFY(item->transform().isIdentity());
    }

    void widthAndHeightKeepTheLeftAndTopEdges()
    {
        std::unique_ptr<TestItem> item(makeItem());
        item->setRotation(0);
        // 20 mm is 200 stored units, which is 200 * 300 * 0.003937 = 236.22 px.
        item->setProperty("widthU", 20.0); // mm
        QVERIFY(qAbs(item->m_width - 200 * 300 * 0.003937) < 1e-9);
        // The size grows to the right and down: the position moves so that the left and top edges
        // stay at 10 and 20.
        QVERIFY(qAbs(item->sceneBoundingRect().left() - 10) < 1e-9);
        QVERIFY(qAbs(item->sceneBoundingRect().top() - 20) < 1e-9);
        item->setHeightU(10.0);
        QVERIFY(qAbs(item->m_height - 100 * 300 * 0.003937) < 1e-9);
        QVERIFY(qAbs(item->sceneBoundingRect().left() - 10) < 1e-9);
        QVERIFY(qAbs(item->sceneBoundingRect().top() - 20) < 1e-9);
        // The local rectangle stays centred after a size change.
        QCOMPARE(item->localRect().center(), QPointF(0, 0));
    }

    void resizeByHandle_data()
    {
        QTest::addColumn<int>("handle");
        // Each expected rectangle is the 100 x 50 item at (10, 20) scaled about the opposite
        // handle: for handle 8 that handle is at x = 110, so a width of 150 puts the left edge at
        // -40.
        QTest::addColumn<QRectF>("expected"); // scene rectangle after normalisation
        // The 100 x 50 item at (10, 20), scaled by (1.5, 2) about the opposite handle.
        QTest::newRow("right middle: width only") << 4 << QRectF(10, 20, 150, 50);
        QTest::newRow("left middle: width only") << 8 << QRectF(-40, 20, 150, 50);
        QTest::newRow("bottom middle: height only") << 6 << QRectF(10, 20, 100, 100);
        QTest::newRow("bottom-right corner: both") << 5 << QRectF(10, 20, 150, 100);
        // The top-left corner scales about the bottom-right corner (110, 70): 150 x 100 gives
        // (-40, -30).
        QTest::newRow("top-left corner: both") << 1 << QRectF(-40, -30, 150, 100);
    }

    void resizeByHandle()
    {
        QFETCH(int, handle);
        QFETCH(QRectF, expected);
        std::unique_ptr<TestItem> item(makeItem());
        // The fixed point of the drag is the opposite handle in local coordinates.
        const QPointF origin = item->oppositeHandlePos(handle);
        // Steps of one drag all start from the shape at the last normalisation.
        item->resizeByHandle(handle, 3.0, 5.0, origin);
        // The result reflects only this call: a scale of 1.5 x 2, not 3 x 5 followed by 1.5 x 2.
        item->resizeByHandle(handle, 1.5, 2.0, origin);
        QCOMPARE(item->m_width, expected.width());
        QCOMPARE(item->m_height, expected.height());
        QCOMPARE(item->sceneBoundingRect(), expected);
        item->normalizeGeometry();
        // Normalising moves the local rectangle to the origin and shifts the position to match, so
        // the scene rectangle does not move.
        QCOMPARE(item->sceneBoundingRect(), expected);
        QCOMPARE(item->pos(), expected.center());
        QCOMPARE(item->localRect().center(), QPointF(0, 0));
        // The stored width follows the new size: 150 * 254 / 300 = 127.
        QCOMPARE(item->widthU, expected.width() * 254 / 300);
    }

    void normalisationKeepsARotatedAndMirroredItemInPlace()
    {
        std::unique_ptr<TestItem> item(makeItem());
        item->setHorFlip(true);
        item->setRotation(30);
        // Stretches the mirrored, turned item by 1.6 in width, leaving its local rectangle
        // off-centre before normalisation.
        item->resizeByHandle(4, 1.6, 1.0, item->oppositeHandlePos(4));
        const QPolygonF before = sceneCorners(item.get());
        item->normalizeGeometry();
        // Normalising a turned and mirrored item must keep every scene corner where it was.
        QVERIFY(samePolygon(sceneCorners(item.get()), before));
        QCOMPARE(item->localRect().center(), QPointF(0, 0));
        // The turn and mirror work about the local origin, which is now the centre.
        QCOMPARE(item->transformOriginPoint(), QPointF(0, 0));
    }

    void rotationRange_data()
    {
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("expected");
        QTest::newRow("0") << 0.0 << 0.0;
        // Angles are brought into 0 to 360, with 360 kept as it is: 725 gives 5, -90 gives 270 and
        // 720 gives 360, yet -360 gives 0.
        QTest::newRow("360 stays") << 360.0 << 360.0;
        QTest::newRow("-90") << -90.0 << 270.0;
        QTest::newRow("725") << 725.0 << 5.0;
        QTest::newRow("720") << 720.0 << 360.0;
        QTest::newRow("-360") << -360.0 << 0.0;
    }

    void rotationRange()
    {
        QFETCH(double, input);
        QFETCH(double, expected);
        std::unique_ptr<TestItem> item(makeItem());
        item->setProperty("angle", input);
        QCOMPARE(item->angle, expected);
        // The stored angle and the QGraphicsItem rotation are kept the same.
        QCOMPARE(item->rotation(), expected);
    }

    void flipsReverseTheRotationAndToggle()
    {
        std::unique_ptr<TestItem> item(makeItem());
        item->setRotation(30);
        const QPolygonF unmirrored = sceneCorners(item.get());
        item->setHorFlip(true);
        // Mirroring turns the angle around: 30 becomes 360 - 30 = 330, and the transform scales x
        // by -1.
        QCOMPARE(item->angle, 330.0);
        QVERIFY(item->horflip);
        QCOMPARE(item->transform().m11(), -1.0);
        // The mirrored item occupies the mirror image about its centre line.
        QVERIFY(!samePolygon(sceneCorners(item.get()), unmirrored));
        // Setting the flip it already has changes neither the angle nor the transform.
        item->setHorFlip(true); // unchanged: nothing
        QCOMPARE(item->angle, 330.0);
        item->setHorFlip(false);
        // Removing the flip brings back 30 and the identity, and the item lands on its first
        // corners again.
        QCOMPARE(item->angle, 30.0);
        QVERIFY(item->transform().isIdentity());
        QVERIFY(samePolygon(sceneCorners(item.get()), unmirrored));

        item->setVerFlip(true);
        // A vertical flip turns the angle around in the same way but scales y by -1.
        QCOMPARE(item->angle, 330.0);
        QCOMPARE(item->transform().m22(), -1.0);
    }

    void lockRefusesEveryMoveInAScene()
    {
        QGraphicsScene scene(0, 0, 1012, 648);
        TestItem *item = makeItem();
        scene.addItem(item);

        // A drag (plain setPos) keeps leftTop in step.
        item->setPos(QPointF(200, 100));
        // A plain setPos also updates the stored corner: (200 - 50, 100 - 25) px gives (150, 75) *
        // 254 / 300.
        QCOMPARE(item->leftTop, QPointF(150 * 254 / 300.0, 75 * 254 / 300.0));

        item->setProperty("islock", true);
        QVERIFY(!(item->flags() & QGraphicsItem::ItemIsMovable));
        // Once locked, setPos, moveByOffset and setPosUnlessLocked all leave the position at (200,
        // 100).
        item->setPos(QPointF(400, 400));
        item->moveByOffset(10, 10);
        item->setPosUnlessLocked(QPointF(5, 5));
        QCOMPARE(item->pos(), QPointF(200, 100));

        item->setItemLock(false);
        QVERIFY(item->flags() & QGraphicsItem::ItemIsMovable);
        // With the lock off, moveByOffset adds to the position: (200, 100) + (10, -10).
        item->moveByOffset(QPointF(10, -10));
        QCOMPARE(item->pos(), QPointF(210, 90));
        item->setPosUnlessLocked(300, 200);
        QCOMPARE(item->pos(), QPointF(300, 200));
    }

    void selectionShowsHandlesAndIsRefusedInsideAGroup()
    {
        QGraphicsScene scene;
        TestItem *item = makeItem();
        scene.addItem(item);
        item->setSelected(true);
        QVERIFY(item->isSelected());
        for (SizeHandleRect *handle : item->m_handles) {
            // A selected item puts each handle into state 2, which shows it.
            QCOMPARE(handle->state(), 2);
            QVERIFY(handle->isVisible());
        }
        item->setSelected(false);
        for (SizeHandleRect *handle : item->m_handles)
            QVERIFY(!handle->isVisible());

        TestItem *member = makeItem();
        scene.addItem(member);
        QGraphicsItemGroup *group = scene.createItemGroup({member});
        // A member of a QGraphicsItemGroup refuses selection, and its handles stay hidden.
        member->setSelected(true);
        QVERIFY(!member->isSelected());
        QVERIFY(!member->m_handles.first()->isVisible());
        Q_UNUSED(group);
    }

    void fitToCard_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QSizeF>("size");
        // The card is 1012 x 648 px. At 0, 180 and 360 degrees the item takes the card's size.
        QTest::newRow("0 degrees") << 0.0 << false << true << QSizeF(1012, 648);
        QTest::newRow("180 degrees") << 180.0 << false << true << QSizeF(1012, 648);
        QTest::newRow("360 degrees") << 360.0 << false << true << QSizeF(1012, 648);
        // At 90 and 270 degrees width and height are swapped, so the turned item still covers the
        // card.
        QTest::newRow("90 degrees swaps") << 90.0 << false << true << QSizeF(648, 1012);
        QTest::newRow("270 degrees swaps") << 270.0 << false << true << QSizeF(648, 1012);
        // Any other angle is refused with a prompt, and the item keeps its 100 x 50 size.
        QTest::newRow("45 degrees refused") << 45.0 << false << false << QSizeF(100, 50);
        // A locked item is refused without a prompt.
        QTest::newRow("locked") << 0.0 << true << false << QSizeF(100, 50);
    }

    void fitToCard()
    {
        QFETCH(double, angle);
        QFETCH(bool, locked);
        QFETCH(bool, fits);
        QFETCH(QSizeF, size);
        const QRectF card(0, 0, 1012, 648);
        std::unique_ptr<TestItem> item(makeItem());
        item->setRotation(angle);
        item->setItemLock(locked);
        const QPointF before = item->pos();
        item->fitToCard(card);
        QCOMPARE(QSizeF(item->m_width, item->m_height), size);
        const bool asked = !UiPrompt::history().isEmpty();
        // Only the 45 degree row shows a prompt; the locked row is refused silently.
        QCOMPARE(asked, angle == 45.0);
        if (asked) {
            QCOMPARE(UiPrompt::lastRequest().title, QString("Fit to card"));
            QCOMPARE(UiPrompt::lastRequest().text, QString("Rotated item cannot fit."));
        }
        if (fits) {
            // A fitted item is centred on the card and its turned outline covers the card exactly;
            // the stored width becomes, for example, 1012 * 254 / 300.
            QCOMPARE(item->pos(), card.center());
            QCOMPARE(item->widthU, size.width() * 254 / 300);
            const QRectF covered = item->sceneBoundingRect();
            QVERIFY(qAbs(covered.width() - card.width()) < 1e-6);
            QVERIFY(qAbs(covered.height() - card.height()) < 1e-6);
        } else {
            // A refused fit does not move the item.
            QCOMPARE(item->pos(), before);
        }
    }

    void relayoutFrom300To600Dpi_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("unlocked") << false;
        QTest::newRow("locked") << true;
    }

    void relayoutFrom300To600Dpi()
    {
        QFETCH(bool, locked);
        QGraphicsScene scene;
        TestItem *item = makeItem();
        scene.addItem(item);
        // Gives the item a known corner in stored units before the change.
        item->setLeftTopByValue(QPointF(100, 200), false);
        item->setItemLock(locked);
        const QPointF oldLeftTop = item->leftTop;
        const QPointF oldPos = item->pos();
        const double oldWidthU = item->widthU, oldHeightU = item->heightU;
        const double oldWidth = item->m_width;

        // The one re-layout every path of a new resolution takes.
        ItemOps::relayoutForDpi(item, 300, 600);

        // The tolerances allow for the 0.003937 factor not being exactly 1/254.
        QVERIFY(qAbs(item->m_width - 2 * oldWidth) < 1e-2);
        QVERIFY(qAbs(item->pos().x() - 2 * oldPos.x()) < 1e-2);
        QVERIFY(qAbs(item->pos().y() - 2 * oldPos.y()) < 1e-2);
        // The position is rebuilt from the stored corner at the new resolution plus half the new
        // width.
        QCOMPARE(item->pos().x(), 600 * oldLeftTop.x() * 0.003937 + item->m_width / 2);
        QCOMPARE(item->leftTop, oldLeftTop);
        // The stored lengths stay exactly as they were.
        QCOMPARE(item->widthU, oldWidthU);
        QCOMPARE(item->heightU, oldHeightU);
        QCOMPARE(item->islock, locked);
        // A locked item is re-laid out too, and keeps its lock and its missing ItemIsMovable flag.
        QCOMPARE(bool(item->flags() & QGraphicsItem::ItemIsMovable), !locked);
    }

    void penWidthInPixels_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<double>("tenths");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("style");
        // Pixels are trunc(300 * tenths * 0.003937 + 0.5): 5 tenths gives trunc(6.41) = 6, and the
        // closed shapes double it to 12.
        QTest::newRow("rectangle doubles") << "Rectangle" << 5.0 << 12 << int(Qt::SolidLine);
        QTest::newRow("round rectangle doubles") << "RoundRect" << 5.0 << 12 << int(Qt::SolidLine);
        // 1 tenth gives trunc(1.68) = 1, doubled to 2.
        QTest::newRow("ellipse doubles") << "Ellipse" << 1.0 << 2 << int(Qt::SolidLine);
        QTest::newRow("polygon doubles") << "Polygon" << 5.0 << 12 << int(Qt::SolidLine);
        // A line's pen is not doubled: 5 tenths stay 6 px.
        QTest::newRow("line") << "Line" << 5.0 << 6 << int(Qt::SolidLine);
        // 0.4 tenths gives trunc(0.97) = 0, and a zero-width pen becomes Qt::NoPen instead of
        // keeping its dash style.
        QTest::newRow("rounds to nothing") << "Rectangle" << 0.4 << 0 << int(Qt::NoPen);
    }

    void penWidthInPixels()
    {
        QFETCH(QString, typeName);
        QFETCH(double, tenths);
        QFETCH(int, pixels);
        QFETCH(int, style);
        TestItem item(QRect(0, 0, 10, 10), typeName);
        item.setPenStyle(GraphicsItem::DashLine);
        // The property takes millimetres, so tenths / 10 mm is stored as tenths.
        item.setProperty("penWidth", tenths / 10); // mm
        QCOMPARE(item.penWidth, tenths);
        QCOMPARE(item.m_pen.width(), pixels);
        // Any non-zero width keeps the dash style set above; only the zero-width row expects
        // NoPen.
        QCOMPARE(int(item.m_pen.style()), style == int(Qt::SolidLine) ? int(Qt::DashLine) : style);
        // Pens always get mitred joins, and setting the width marks the outline as changed.
        QCOMPARE(item.m_pen.joinStyle(), Qt::MiterJoin);
        QVERIFY(item.m_outlineChanged);
    }

    void contentAreaInsideTheOutline()
    {
        TestItem item(QRect(0, 0, 100, 60));
        item.normalizeGeometry();
        item.penWidth = 5; // 6 px
        // With no outline shape the content area is the whole local rectangle, whatever the pen.
        QCOMPARE(item.contentRect(), QRectF(-50, -30, 100, 60));
        item.shapetype = GraphicsItem::Shape_Rect;
        // With a rectangle outline the content is inset by the pen's 6 px on every side: 100 x 60
        // becomes 88 x 48.
        QCOMPARE(item.contentRect(), QRectF(-44, -24, 88, 48));
        // With the arguments (2, 0) the path is inset by 2 on every side: (-48, -28, 96, 56).
        QCOMPARE(item.localContentPath(2, 0).boundingRect(), QRectF(-48, -28, 96, 56));
        item.shapetype = GraphicsItem::Shape_Elipse;
        // With an ellipse outline the shape leaves out the corners.
        QVERIFY(!item.shape().contains(QPointF(-49, -29)));
        QVERIFY(item.shape().contains(QPointF(0, 0)));
        item.shapetype = GraphicsItem::Shape_NO;
        // With no outline shape the given rectangle comes back unchanged.
        QCOMPARE(item.contentPath(QRectF(1, 2, 3, 4), 1, 0).boundingRect(), QRectF(1, 2, 3, 4));
    }

    void fontKeepsItsSizeOnTheCard()
    {
        TestItem item(QRect(0, 0, 10, 10));
        QImage screenLike(10, 10, QImage::Format_ARGB32);
        screenLike.setDotsPerMeterX(3780); // 96 dpi
        QPainter painter(&screenLike);
        QFont font("Arial");
        font.setPointSizeF(12);
        // Fonts are scaled from the painter's 96 dpi up to the document's 300: 12 * 300 / 96 =
        // 37.5 points, so text covers the same area of the card.
        QCOMPARE(item.fontForPainter(&painter, font).pointSizeF(), 12 * 300 / 96.0);
    }

    void opacityPropertySetsTheItemOpacity()
    {
        TestItem item(QRect(0, 0, 10, 10));
        item.setProperty("opacity", 40);
        QCOMPARE(item.m_opacity, 40);
        // The opacity property takes a percentage, and 40 becomes an item opacity of 0.4.
        QCOMPARE(item.opacity(), 0.4);
        QCOMPARE(item.property("opacity").toInt(), 40);
    }

    void cloneCopiesEverySetting()
    {
        std::unique_ptr<TestItem> item(makeItem("Text"));
        item->isprint = false;
        item->black = GraphicsItem::YMCK;
        item->setItemOpacity(70);
        item->shapetype = GraphicsItem::Shape_RoundRect;
        item->shaperoundx = 12;
        item->shaperoundy = 14;
        item->penstyle = GraphicsItem::DotLine;
        item->penWidth = 8;
        item->pencapstyle = GraphicsItem::RoundCap;
        item->m_pen.setColor(Qt::red);
        // Rebuilds the pen from penstyle, penWidth and pencapstyle, keeping the red colour, so the
        // copy's pen can be compared as a whole.
        item->updatePen(false);
        item->m_brush.setColor(Qt::blue);
        item->setLeftTopByValue(QPointF(50, 60), false);
        item->setRotation(30);
        item->setHorFlip(true);
        item->setZValue(7);
        item->output2Log = true;
        item->textPrefix = "No. ";
        item->counterCurrent = 9;
        // Locked last, so the setters above were not refused.
        item->setItemLock(true);

        std::unique_ptr<GraphicsItem> copy(static_cast<GraphicsItem *>(item->clone()));
        QVERIFY(!copy->isprint);
        QCOMPARE(copy->black, GraphicsItem::YMCK);
        QCOMPARE(copy->m_opacity, 70);
        QCOMPARE(copy->opacity(), 0.7);
        QCOMPARE(copy->shapetype, GraphicsItem::Shape_RoundRect);
        QCOMPARE(copy->shaperoundx, 12.0);
        QCOMPARE(copy->shaperoundy, 14.0);
        QCOMPARE(copy->m_pen, item->m_pen);
        QCOMPARE(copy->m_brush.color(), QColor(Qt::blue));
        // The copy keeps the flipped angle (30 mirrored to 330) rather than applying the flip
        // again.
        QCOMPARE(copy->angle, 330.0);
        QVERIFY(copy->horflip);
        // Same picture: the copy is placed from the stored corner, which
        // differs from the pixel position only by the conversion factor.
        QCOMPARE(copy->transform(), item->transform());
        QVERIFY(samePolygon(sceneCorners(copy.get()), sceneCorners(item.get()), 1e-3));
        QVERIFY(qAbs(copy->leftTop.x() - item->leftTop.x()) < 1e-3);
        QCOMPARE(copy->zValue(), 7.0);
        QVERIFY(copy->output2Log);
        QCOMPARE(copy->textPrefix, QString("No. "));
        QCOMPARE(copy->counterCurrent, 9);
        QVERIFY(copy->islock);
        QVERIFY(!(copy->flags() & QGraphicsItem::ItemIsMovable));
    }

    // A GraphicsItemGroup is also a GraphicsItem, with its own type id, the type name "Group",
    // kind 255, no pen and an opaque brush.
    void groupBase()
    {
        QGraphicsScene scene;
        auto *group = new GraphicsItemGroup;
        scene.addItem(group);
        QCOMPARE(group->type(), QGraphicsItem::UserType + 2);
        QCOMPARE(group->typeName(), QString("Group"));
        QCOMPARE(group->itemKind(), 255);
        QCOMPARE(group->handleCount(), 8);
        QCOMPARE(group->m_pen.style(), Qt::NoPen);
        QCOMPARE(group->m_brush.color().alpha(), 255);

        TestItem *member = makeItem();
        group->addToGroup(member);
        auto *inner = new GraphicsItemGroup;
        group->addToGroup(inner);
        group->setSelected(true);
        QVERIFY(group->isSelected());
        QVERIFY(group->m_handles.first()->isVisible());
        inner->setSelected(true);
        // Selecting the outer group shows its handles, but a group nested in another is not
        // selected on its own.
        QVERIFY(!inner->isSelected()); // a nested group is never selected on its own

        group->setRotation(45);
        QByteArray xml;
        QXmlStreamWriter writer(&xml);
        QVERIFY(group->writeXml(&writer));
        QXmlStreamReader reader(xml);
        QVERIFY(reader.readNextStartElement());
        // The group is written as a "group" element carrying its own 45 degree turn.
        QCOMPARE(reader.name().toString(), QString("group"));
        QCOMPARE(reader.attributes().value("rotate").toString(), QString("45"));
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.name().toString(), QString("rect"));
        // The member is written with its own turn, 0, not with the group's.
        QCOMPARE(reader.attributes().value("rotate").toString(), QString("0"));
        reader.skipCurrentElement();
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.name().toString(), QString("group"));
        // The members are back in the group after writing.
        QCOMPARE(member->parentItem(), static_cast<QGraphicsItem *>(group));
        QCOMPARE(inner->parentItem(), static_cast<QGraphicsItem *>(group));
    }

    void handlesAreInvisibleMarks()
    {
        QGraphicsScene scene(0, 0, 20, 20);
        auto *holder = new QGraphicsRectItem(0, 0, 1, 1);
        holder->setPen(Qt::NoPen);
        scene.addItem(holder);
        auto *handle = new SizeHandleRect(holder, 9, SizeHandleRect::RoundMark);
        // The handle is a 6 x 6 square centred on its position, and it keeps the same size on
        // screen whatever the item's transform.
        QCOMPARE(handle->rect(), QRectF(-3, -3, 6, 6));
        QCOMPARE(handle->roundMark(), 1);
        QVERIFY(handle->flags() & QGraphicsItem::ItemIgnoresTransformations);
        // A new handle is hidden: its state starts at 0.
        QVERIFY(!handle->isVisible());
        handle->setState(2);
        QVERIFY(handle->isVisible());
        handle->setState(1);
        QVERIFY(handle->isVisible());
        // States other than 0, 1 and 2 are kept as given, and the handle stays visible.
        handle->setState(7); // stored only
        QCOMPARE(handle->state(), 7);
        QVERIFY(handle->isVisible());
        // State 0 hides the handle.
        handle->setState(0);
        QVERIFY(!handle->isVisible());
        handle->setState(2);
        // move sets the handle's position, in the holder's coordinates.
        handle->move(10, 10);
        QCOMPARE(handle->pos(), QPointF(10, 10));
        // Visible or not, the handle leaves no trace of its own.
        const QImage image = renderScene(scene, scene.sceneRect(), 96);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
        // Hit testing is the 6 x 6 square.
        QVERIFY(handle->contains(QPointF(2.9, -2.9)));
        // The half-width is 3, so a point 3.5 from the centre is outside.
        QVERIFY(!handle->contains(QPointF(3.5, 0)));
    }
};

TOMBRA_TEST_MAIN(TestItemGeometry)
#include "tst_itemgeometry.moc"
