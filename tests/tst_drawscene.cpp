/*
 * Exercises DrawScene through its public and directly inspected members. It covers the card size
 * from resolution and direction, the settings read at construction and written by the setters, and
 * the packed card type word. It also covers item lists and names, database and chip data passed to
 * items, magnetic tracks, data log fields and what render() paints. All scenes share settings
 * through AppSettings, so init() clears them before every test, and a second scene built inside a
 * test shows what a later side starts with. Items are added through addProbe so the scene's item
 * signals reach them, and the painting tests read pixels from renders whose source rectangle
 * starts 20 pixels outside the card.
 */
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "items/GraphicsItemGroup.h"
#include "items/GraphicsItem.h"
#include "items/SizeHandleRect.h"

#include <QGraphicsItemGroup>
#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <QSignalSpy>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// A plain card item: fills its rectangle with its brush colour by the print
// pass rules.
class ProbeItem : public GraphicsItem
{
public:
    // Builds the item around the given rectangle with no parent. The tests use kind 6 for magnetic
    // tracks and kinds 1 and 2 for ordinary layer items. Handles are built here so that selection
    // painting has grips to show.
    explicit ProbeItem(const QRect &rect, int kind = 1)
        : GraphicsItem(rect, nullptr), m_kind(kind)
    {
        updateHandles();
    }
    int itemKind() const override { return m_kind; }
    QString typeName() const override { return QStringLiteral("Rectangle"); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        // Filling boundingRect() makes the coloured area exactly the item's rectangle, which the
        // pixel checks rely on: a 100 by 50 item centred at 200,200 covers 150..250 by 175..225.
        if (shouldPaint(painter))
            painter->fillRect(boundingRect(), printColor(painter, m_brush.color()));
    }
    // Reading and writing XML succeed without doing anything, because no test here saves or loads
    // a document.
    bool readXml(QXmlStreamReader *) override { return true; }
    bool writeXml(QXmlStreamWriter *) override { return true; }

private:
    int m_kind;
};

// A group item as the scene sees it.
class ProbeGroup : public QGraphicsItemGroup
{
public:
    // Selectable so that the selection tests can select the group as a whole.
    ProbeGroup() { setFlag(QGraphicsItem::ItemIsSelectable, true); }
    // Overriding type() gives the group a user type of its own instead of QGraphicsItemGroup's
    // built-in type.
    int type() const override { return QGraphicsItem::UserType + 2; }
};

// The item is added to the scene before connectItemSignals is called. This is what lets the
// database, card UID and source text signals emitted by the scene in
// currentRecordReachesSceneAndItems reach it. Items added with scene.addItem alone, such as the
// groups, are not connected this way.
ProbeItem *addProbe(DrawScene &scene, const QRect &rect = QRect(0, 0, 100, 50), int kind = 1)
{
    auto *item = new ProbeItem(rect, kind);
    scene.addItem(item);
    scene.connectItemSignals(item);
    return item;
}

// A wide kind 6 item named "Track n" whose text prefix is the track's data. magneticTracks shows
// that a lowercase name no longer counts as a track.
ProbeItem *addTrack(DrawScene &scene, int number, const QString &text)
{
    ProbeItem *track = addProbe(scene, QRect(0, 0, 900, 40), 6);
    track->setObjectName(QStringLiteral("Track %1").arg(number));
    track->setTextPrefix(text);
    return track;
}

// Builds a QSqlRecord from name/value pairs in order. A null value gets a String field type
// because a null QVariant carries no usable type, and the scene is then expected to store it as a
// null QString variant.
QSqlRecord record(const QList<QPair<QString, QVariant>> &fields)
{
    QSqlRecord rec;
    for (const auto &f : fields) {
        QSqlField field(f.first, f.second.isNull() ? QVariant::String : f.second.type());
        field.setValue(f.second);
        rec.append(field);
    }
    return rec;
}

} // namespace

class TestDrawScene : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test. Settings are shared by every DrawScene and GridTool, so without
    // clearing them one test's saved resolution, colours or card type would become the next test's
    // defaults. The unit is fixed to millimetres because the radius and grid sizes are read and
    // written in the current unit.
    void init()
    {
        AppSettings::settings()->clear();
        AppUnit::setUnit(AppUnit::MM);
        UiPrompt::clearHistory();
    }

    // At 300 dpi a landscape card is 1012 by 648 pixels and portrait swaps the sides. Every other
    // row scales these sizes by the resolution, so 600 dpi gives 2024 by 1296.
    void cardRectangle_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("dpiX");
        QTest::addColumn<double>("dpiY");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("landscape 300") << 1 << 300.0 << 300.0 << QRectF(0, 0, 1012, 648);
        QTest::newRow("portrait 300") << 0 << 300.0 << 300.0 << QRectF(0, 0, 648, 1012);
        QTest::newRow("landscape 600") << 1 << 600.0 << 600.0 << QRectF(0, 0, 2024, 1296);
        QTest::newRow("portrait 600") << 0 << 600.0 << 600.0 << QRectF(0, 0, 1296, 2024);
        // Landscape takes its width from the vertical resolution.
        QTest::newRow("landscape 300x150") << 1 << 300.0 << 150.0 << QRectF(0, 0, 506, 648);
        // Portrait takes its width from the horizontal resolution and its height from the vertical
        // one: 1012 * 150 / 300 = 506 high. In the landscape row above, the height of 648 follows
        // the horizontal 300 dpi.
        QTest::newRow("portrait 300x150") << 0 << 300.0 << 150.0 << QRectF(0, 0, 648, 506);
        // Direction 1 is landscape, and any other value, here 5, gives portrait.
        QTest::newRow("other direction is portrait") << 5 << 300.0 << 300.0 << QRectF(0, 0, 648, 1012);
        // Sizes are truncated, not rounded: 1012 * 96 / 300 = 323.84 becomes 323, and 648 * 96 /
        // 300 = 207.36 becomes 207.
        QTest::newRow("truncated 96") << 1 << 96.0 << 96.0 << QRectF(0, 0, 323, 207);
    }
    void cardRectangle()
    {
        QFETCH(int, direction);
        QFETCH(double, dpiX);
        QFETCH(double, dpiY);
        QFETCH(QRectF, rect);
        // The direction is stored before the scene exists because the scene reads it at
        // construction.
        AppSettings::setValue("Application", "CardDirection", direction);
        DrawScene scene;
        // The spies are attached before setDocDpi so that the single resize signal and the single
        // resolution signal it sends are both counted. The new resolution must also reach the grid
        // and be saved to settings.
        QSignalSpy sized(&scene, &DrawScene::updateCardSize);
        QSignalSpy dpiChanged(&scene, &DrawScene::docDpiChanged);
        scene.setDocDpi(dpiX, dpiY);
        QCOMPARE(scene.sceneRect(), rect);
        QCOMPARE(sized.count(), 1);
        QCOMPARE(dpiChanged.count(), 1);
        QCOMPARE(dpiChanged.first().at(0).toDouble(), dpiX);
        QCOMPARE(dpiChanged.first().at(1).toDouble(), dpiY);
        QCOMPARE(scene.m_grid.dpiX(), dpiX);
        QCOMPARE(scene.m_grid.dpiY(), dpiY);
        QCOMPARE(AppSettings::value("Application", "DocDpiX").toDouble(), dpiX);
        QCOMPARE(AppSettings::value("Application", "DocDpiY").toDouble(), dpiY);
        // A new side starts with the resolution last used.
        DrawScene next;
        // updateCardRect builds the card rectangle from the saved resolution, so the new side
        // matches the first one without any call to setDocDpi.
        next.updateCardRect();
        QCOMPARE(next.dpiX(), dpiX);
        QCOMPARE(next.sceneRect(), rect);
    }

    void defaultScene()
    {
        DrawScene scene;
        // updateCardRect is called so that sceneRect reflects the defaults read from the cleared
        // settings.
        scene.updateCardRect();
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, 1012, 648));
        QCOMPARE(scene.dpiX(), 300.0);
        QCOMPARE(scene.cardDirection(), DrawScene::Landscape);
        QCOMPARE(scene.cardColor(), QColor(Qt::white));
        QCOMPARE(scene.viewColor(), QColor(Qt::darkGray));
        QVERIFY(scene.roundEdge());
        // The radius is kept in tenths of a millimetre and is shared by all scenes. roundRadius
        // reports it in the current unit, so 31.8 tenths reads as 3.18 mm.
        QCOMPARE(DrawScene::roundRadiusTenths(), 31.8);
        QCOMPARE(scene.roundRadius(), 3.18); // millimetres
        QCOMPARE(scene.cardType(), 0u);
        QVERIFY(!scene.isBackSide());
        // A scene built on its own has no undo stack and no view attached.
        QVERIFY(!scene.undoStack());
        QVERIFY(!scene.m_pView);
        // The 4442 chip data starts with this key, card type 0 and no rows.
        QCOMPARE(scene.m_pCard4442->key, QString("FFFFFF"));
        QCOMPARE(scene.m_pCard4442->cardType, 0);
        QVERIFY(scene.m_pCard4442->rows.isEmpty());
        // Only the hidden marker item, which is no card item.
        QCOMPARE(scene.items().size(), 1);
        QVERIFY(!scene.items().first()->isVisible());
        QVERIFY(scene.topLevelItems().isEmpty());
    }

    void settingsAreReadAtConstruction()
    {
        {
            // The inner block ends the group object's life after these writes, before the
            // single-key writes that follow.
            AppSettings::Group g("Application");
            g.setValue("CardDirection", 0);
            g.setValue("CardColor", QColor(Qt::yellow));
            g.setValue("WorkSpaceColor", QColor(Qt::blue));
            g.setValue("CardRound", false);
            g.setValue("CardRoundRadius", 20.0);
            g.setValue("MagCardType", 2u);
            g.setValue("ContactlessCardType", 0x100u);
            g.setValue("ContactCardType", 0x20000u);
        }
        AppSettings::setValue("SmartCard/Card4442", "CardType", 1);
        DrawScene scene;
        QCOMPARE(scene.cardDirection(), DrawScene::Portrait);
        QCOMPARE(scene.cardColor(), QColor(Qt::yellow));
        QCOMPARE(scene.viewColor(), QColor(Qt::blue));
        QVERIFY(!scene.roundEdge());
        QCOMPARE(DrawScene::roundRadiusTenths(), 20.0);
        // The three stored parts combine into one word: magnetic 2 in the low byte, contactless
        // 0x100 and contact 0x20000, giving 0x20102.
        QCOMPARE(scene.cardType(), 0x20102u);
        // The 4442 card type is read from its own settings group.
        QCOMPARE(scene.m_pCard4442->cardType, 1);

        // A colour that cannot be read gives an invalid colour.
        AppSettings::setValue("Application", "CardColor", "no such colour");
        // This scene is built after the unreadable colour is stored, so it is the one that reads
        // it.
        DrawScene other;
        QVERIFY(!other.cardColor().isValid());
    }

    // A missing or non-positive resolution keeps the current one and is never saved.
    void unusableResolutionIsKept_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("expectedX");
        QTest::addColumn<double>("expectedY");
        // Each axis is judged on its own. With both values zero, the 600 dpi set just before
        // stays; in the next row x is rejected while y = 150 is taken.
        QTest::newRow("both zero") << 0.0 << 0.0 << 600.0 << 600.0;
        QTest::newRow("negative x") << -300.0 << 150.0 << 600.0 << 150.0;
        // NaN is rejected like a missing value.
        QTest::newRow("nan y") << 200.0 << double(NAN) << 200.0 << 600.0;
        // These two rows reject 1e-9 and 1e9 on their own axis while still accepting the other
        // axis.
        QTest::newRow("below one dpi") << 1e-9 << 300.0 << 600.0 << 300.0;
        QTest::newRow("above 10000 dpi") << 150.0 << 1e9 << 150.0 << 600.0;
    }
    void unusableResolutionIsKept()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, expectedX);
        QFETCH(double, expectedY);
        DrawScene scene;
        // A first, usable call sets and saves 600 by 600, which is the value the rejected axes
        // must keep.
        scene.setDocDpi(600, 600);
        scene.setDocDpi(x, y);
        QCOMPARE(scene.dpiX(), expectedX);
        QCOMPARE(scene.dpiY(), expectedY);
        // The grid ends up with the same per-axis result as the scene.
        QCOMPARE(scene.m_grid.dpiX(), expectedX);
        QCOMPARE(AppSettings::value("Application", "DocDpiX").toDouble(), expectedX);
        QCOMPARE(AppSettings::value("Application", "DocDpiY").toDouble(), expectedY);
    }

    void unusableStoredResolution_data()
    {
        QTest::addColumn<QVariant>("x");
        QTest::addColumn<QVariant>("y");
        // Text and zero cannot be used as a resolution, and neither can values outside the range
        // tested above.
        QTest::newRow("zero and text") << QVariant(0) << QVariant("abc");
        QTest::newRow("out of range") << QVariant(1e-9) << QVariant(1e9);
    }

    // The side starts at 300 dpi, and its grid paints (a resolution near 0
    // once froze the start in the grid's loop).
    void unusableStoredResolution()
    {
        QFETCH(QVariant, x);
        QFETCH(QVariant, y);
        // The values are stored before construction so that the scene and its grid read them.
        AppSettings::setValue("Application", "DocDpiX", x);
        AppSettings::setValue("Application", "DocDpiY", y);
        DrawScene scene;
        scene.updateCardRect();
        // Both axes fall back to 300 dpi, giving the default 1012 by 648 card.
        QCOMPARE(scene.dpiX(), 300.0);
        QCOMPARE(scene.dpiY(), 300.0);
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, 1012, 648));
        QCOMPARE(scene.m_grid.dpiX(), 300.0);
        // Showing the grid makes render() run the grid drawing. There is no check after render():
        // returning at all is the pass condition.
        scene.m_grid.setShowGrid(true);
        QPixmap screen(200, 200);
        screen.fill(Qt::black);
        QPainter painter(&screen);
        scene.render(&painter, QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200));
    }

    // Stored card settings that name nothing known read as the defaults.
    void unknownStoredCardSettings()
    {
        {
            AppSettings::Group g("Application");
            // Direction 9 is not 1, so it reads as portrait. The values 77, 5 and 0x30000 match no
            // magnetic, contactless or contact type, so each part reads as none.
            g.setValue("CardDirection", 9);
            g.setValue("MagCardType", 77u);
            g.setValue("ContactlessCardType", 5u);
            g.setValue("ContactCardType", 0x30000u);
        }
        DrawScene scene;
        QCOMPARE(scene.cardDirection(), DrawScene::Portrait);
        QCOMPARE(scene.cardType(), 0u);
        // A word with every bit set matches no type in any part and reads as 0.
        scene.setCardType(0xFFFFFFFFu);
        QCOMPARE(scene.cardType(), 0u);
        // cardDirectionFrom maps only 1 to landscape; -1, like 9, gives portrait.
        QCOMPARE(DrawScene::cardDirectionFrom(1), DrawScene::Landscape);
        QCOMPARE(DrawScene::cardDirectionFrom(-1), DrawScene::Portrait);
    }

    void resolutionRelaysOutEveryItem()
    {
        DrawScene scene;
        scene.updateCardRect();
        // The item is centred on its position, since its rectangle is (-50,-25,100,50).
        ProbeItem *item = addProbe(scene, QRect(-50, -25, 100, 50));
        // The position is given in tenths of a millimetre, so at 600 dpi every pixel coordinate
        // derived from it must double.
        item->setLeftTopByValue(QPointF(100, 50), true); // 10 mm, 5 mm
        const QPointF before = item->pos();
        item->setItemLock(true); // locked items follow too
        // A 20 by 20 item placed at 300,300 and then put inside a GraphicsItemGroup.
        ProbeItem *grouped = addProbe(scene, QRect(-10, -10, 20, 20));
        grouped->setPos(300, 300);
        auto *group = new GraphicsItemGroup;
        scene.addItem(group);
        group->addToGroup(grouped);
        group->normalizeGeometry();

        // Doubling the resolution doubles everything. The card becomes 2024 by 1296, the 100 wide
        // item becomes 200 wide, the grouped 20 wide item becomes 40 wide, and its scene position
        // moves from 300,300 to 600,600.
        scene.setDocDpi(600, 600);
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, 2024, 1296));
        // Compared with a tolerance because positions pass through unit conversions.
        QVERIFY(qAbs(item->pos().x() - 2 * before.x()) < 0.01);
        QVERIFY(qAbs(item->pos().y() - 2 * before.y()) < 0.01);
        QVERIFY(qAbs(item->boundingRect().width() - 200) < 0.01);
        // Grouped items follow as well.
        QVERIFY(qAbs(grouped->boundingRect().width() - 40) < 0.01);
        QVERIFY(QLineF(grouped->scenePos(), QPointF(600, 600)).length() < 0.01);
    }

    void propertySetters()
    {
        DrawScene scene;
        scene.updateCardRect();
        // A second scene made before any change, used to show which values are shared by all
        // sides.
        DrawScene other;
        QSignalSpy viewRect(&scene, &DrawScene::updateAllViewRect);
        QSignalSpy sceneRect(&scene, &DrawScene::updateAllSceneRect);
        QSignalSpy orientation(&scene, &DrawScene::orientationChanged);
        QSignalSpy smartCard(&scene, &DrawScene::updateSmartCardType);

        // Unchanged values: nothing written, nothing emitted.
        QVERIFY(scene.setProperty("viewcolor", QColor(Qt::darkGray)));
        scene.setProperty("cardcolor", QColor(Qt::white));
        scene.setProperty("carddirection", int(DrawScene::Landscape));
        scene.setProperty("roundRadius", scene.roundRadius());
        scene.setProperty("magcardtype", int(DrawScene::MagNone));
        scene.setProperty("contactcardtype", int(DrawScene::CTNone));
        scene.setProperty("contactlesscardtype", int(DrawScene::CTLNone));
        QCOMPARE(viewRect.count() + sceneRect.count() + orientation.count() + smartCard.count(), 0);
        // An empty key list also shows that constructing both scenes wrote nothing.
        QVERIFY(AppSettings::settings()->allKeys().isEmpty());

        // roundEdge writes and signals even when unchanged.
        scene.setProperty("roundEdge", true);
        QCOMPARE(sceneRect.count(), 1);
        QCOMPARE(AppSettings::value("Application", "CardRound").toBool(), true);

        // The workspace colour is announced through updateAllViewRect.
        scene.setProperty("viewcolor", QColor(Qt::black));
        QCOMPARE(viewRect.count(), 1);
        QCOMPARE(AppSettings::value("Application", "WorkSpaceColor").value<QColor>(), QColor(Qt::black));

        // Shared by every side.
        scene.setProperty("cardcolor", QColor(Qt::cyan));
        QCOMPARE(sceneRect.count(), 2);
        QCOMPARE(other.property("cardcolor").value<QColor>(), QColor(Qt::cyan));
        QCOMPARE(AppSettings::value("Application", "CardColor").value<QColor>(), QColor(Qt::cyan));

        // The radius is given in the current unit, millimetres, and stored in tenths, so 5.0 mm
        // becomes 50.
        scene.setProperty("roundRadius", 5.0); // mm
        QCOMPARE(sceneRect.count(), 3);
        QCOMPARE(DrawScene::roundRadiusTenths(), 50.0);
        QCOMPARE(AppSettings::value("Application", "CardRoundRadius").toDouble(), 50.0);

        // A direction change swaps the card rectangle, and portrait is saved as 0.
        scene.setProperty("carddirection", int(DrawScene::Portrait));
        QCOMPARE(orientation.count(), 1);
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, 648, 1012));
        QCOMPARE(AppSettings::value("Application", "CardDirection").toInt(), 0);

        // Each of the three type setters sends its own updateSmartCardType, three in all, and
        // stores its own part: M1 as 0x100, Card4428 as 0x20000 and LOCO as 1.
        scene.setProperty("contactlesscardtype", int(DrawScene::M1));
        scene.setProperty("contactcardtype", int(DrawScene::Card4428));
        scene.setProperty("magcardtype", int(DrawScene::LOCO));
        QCOMPARE(smartCard.count(), 3);
        QCOMPARE(AppSettings::value("Application", "ContactlessCardType").toUInt(), 0x100u);
        QCOMPARE(AppSettings::value("Application", "ContactCardType").toUInt(), 0x20000u);
        QCOMPARE(AppSettings::value("Application", "MagCardType").toUInt(), 1u);

        // The grid through the scene's properties.
        scene.setProperty("gridsize", QSizeF(2, 3));
        QCOMPARE(scene.property("gridsize").toSizeF(), QSizeF(2, 3));
        QCOMPARE(sceneRect.count(), 4); // relayed from the grid
        scene.setProperty("gridcolor", QColor(Qt::green));
        // The grid colour is shared as well, so the other scene's grid reports it.
        QCOMPARE(other.property("gridcolor").value<QColor>(), QColor(Qt::green));
        QCOMPARE(sceneRect.count(), 5);
    }

    void cardTypeWord()
    {
        DrawScene scene;
        QSignalSpy smartCard(&scene, &DrawScene::updateSmartCardType);
        // 0x10202 splits into contact 0x10000 (Card4442), contactless 0x200 (ULNtag) and magnetic
        // 2 (HICO). 66050 is the same word written in decimal.
        scene.setCardType(0x10202);
        QCOMPARE(scene.contactlessCardType(), DrawScene::ULNtag);
        QCOMPARE(scene.contactCardType(), DrawScene::Card4442);
        QCOMPARE(scene.magCardType(), DrawScene::HICO);
        QCOMPARE(scene.cardType(), 66050u);
        // All three at once, announced once, and kept for the next side.
        QCOMPARE(smartCard.count(), 1);
        QCOMPARE(AppSettings::value("Application", "MagCardType").toUInt(), 2u);
        QCOMPARE(AppSettings::value("Application", "ContactlessCardType").toUInt(), 0x200u);
        QCOMPARE(AppSettings::value("Application", "ContactCardType").toUInt(), 0x10000u);
        // Setting the same word again changes nothing and sends no signal.
        scene.setCardType(0x10202);
        QCOMPARE(smartCard.count(), 1);
        QVERIFY(scene.isMagCard());
        QVERIFY(scene.isContactlessCard());
        // isNtagCard and isM1Card tell the two contactless kinds apart.
        QVERIFY(scene.isNtagCard());
        QVERIFY(!scene.isM1Card());
        QVERIFY(scene.isContactCard());

        // Replacing the word clears the parts it lacks: with only 0x100, the magnetic and contact
        // parts become none.
        scene.setCardType(0x100);
        QVERIFY(scene.isM1Card());
        QVERIFY(!scene.isMagCard());
        QVERIFY(!scene.isContactCard());
    }

    void smartCardData()
    {
        DrawScene scene;
        // Only the list that matches the chip type counts: M1 blocks with M1, NTAG pages with
        // ULNtag, and the 4442 rows with a contact type (Card4428 here).
        QVERIFY(!scene.hasSmartCardData());
        scene.m_m1Blocks.append(BlockValue());
        QVERIFY(!scene.hasSmartCardData()); // no contactless type
        // setCardType replaces the whole word, so each call here sets one chip type and clears the
        // others.
        scene.setCardType(DrawScene::ULNtag);
        QVERIFY(!scene.hasSmartCardData()); // the list of the other chip
        scene.setCardType(DrawScene::M1);
        QVERIFY(scene.hasSmartCardData());

        scene.m_m1Blocks.clear();
        scene.m_ntagPages.append(NtagPageValue());
        QVERIFY(!scene.hasSmartCardData());
        scene.setCardType(DrawScene::ULNtag);
        QVERIFY(scene.hasSmartCardData());

        scene.m_ntagPages.clear();
        scene.m_pCard4442->rows.append(NtagPageValue());
        // The rows alone do not count while the type is ULNtag with no contact part.
        QVERIFY(!scene.hasSmartCardData());
        scene.setCardType(DrawScene::Card4428);
        QVERIFY(scene.hasSmartCardData());
    }

    void itemLists()
    {
        DrawScene scene;
        scene.updateCardRect();
        // Two plain items, a track and a grouped item. The z values set below order them as top 3,
        // group 2, track 1 and bottom 0.
        ProbeItem *bottom = addProbe(scene);
        ProbeItem *track = addTrack(scene, 1, QString());
        ProbeItem *top = addProbe(scene);
        ProbeItem *grouped = addProbe(scene);
        auto *group = new ProbeGroup;
        scene.addItem(group);
        group->addToGroup(grouped);
        bottom->setZValue(0);
        track->setZValue(1);
        top->setZValue(3);
        group->setZValue(2);

        // topLevelItems sorts by z and includes the group and the track, but not the grouped item,
        // which is a child of the group.
        QCOMPARE(scene.topLevelItems(Qt::DescendingOrder),
                 (QList<QGraphicsItem *>{top, group, track, bottom}));
        QCOMPARE(scene.topLevelItems(Qt::AscendingOrder),
                 (QList<QGraphicsItem *>{bottom, track, group, top}));
        // layerItems leaves out the track and the group, so only the two plain top-level items
        // remain.
        QCOMPARE(scene.layerItems(Qt::DescendingOrder), (QList<QGraphicsItem *>{top, bottom}));

        bottom->setSelected(true);
        group->setSelected(true);
        top->setSelected(true);
        top->setItemLock(true);
        // selectedLayerItems skips the group and orderedSelectedItems keeps it.
        // selectedUnlockedItems drops both the locked top item and the group, leaving only bottom.
        QCOMPARE(scene.selectedLayerItems(Qt::DescendingOrder), (QList<QGraphicsItem *>{top, bottom}));
        QCOMPARE(scene.orderedSelectedItems(Qt::AscendingOrder), (QList<QGraphicsItem *>{bottom, group, top}));
        QCOMPARE(scene.selectedUnlockedItems(), (QList<QGraphicsItem *>{bottom}));

        scene.clearSelection();
        top->setItemLock(false);
        // With nothing selected, the bounding rectangle is null.
        QVERIFY(scene.selectionBoundingRect().isNull());
        bottom->setPos(100, 100);
        top->setPos(300, 200);
        bottom->setSelected(true);
        top->setSelected(true);
        // Both items are 100 by 50 from their origin, so bottom spans 100..200 by 100..150 and top
        // spans 300..400 by 200..250. Their union starts at 100,100 and is 300 by 150.
        QCOMPARE(scene.selectionBoundingRect(), QRectF(100, 100, 300, 150));
    }

    void itemNames()
    {
        DrawScene scene;
        // Each call takes the next number from this scene's own counter.
        QCOMPARE(scene.nextItemName(), QString("Item 1"));
        QCOMPARE(scene.nextItemName(), QString("Item 2"));

        DrawScene other;
        QList<ProbeItem *> items;
        for (int i = 0; i < 5; ++i) {
            other.nextItemName();
            items << addProbe(other);
        }
        // Deleting items does not give their numbers back: five names were handed out, so the next
        // is 6 even though one item remains.
        for (int i = 0; i < 4; ++i)
            delete items.takeLast();
        QCOMPARE(other.nextItemName(), QString("Item 6"));

        // More items than names given (items read without the counter).
        DrawScene third;
        for (int i = 0; i < 3; ++i)
            addProbe(third);
        addTrack(third, 1, QString()); // tracks are no layer items
        // With three unnamed layer items and a fresh counter, the names start at 3 rather than 1
        // and then continue at 4; the track is not counted.
        QCOMPARE(third.nextItemName(), QString("Item 3"));
        QCOMPARE(third.nextItemName(), QString("Item 4"));
    }

    void renderRibbonReachesGroupMembers()
    {
        DrawScene scene;
        ProbeItem *plain = addProbe(scene);
        ProbeItem *grouped = addProbe(scene);
        auto *group = new ProbeGroup;
        scene.addItem(group);
        group->addToGroup(grouped);
        // Each of the three ribbon passes must reach both the top-level item and the item inside
        // the group.
        for (auto pass : {GraphicsItem::RbK, GraphicsItem::RbO, GraphicsItem::RbYMC}) {
            scene.setRenderRibbon(pass);
            QCOMPARE(plain->m_renderRibbon, pass);
            QCOMPARE(grouped->m_renderRibbon, pass);
        }
    }

    void cardUidUse()
    {
        DrawScene scene;
        ProbeItem *plain = addProbe(scene);
        QVERIFY(!scene.usesCardUid());
        ProbeItem *grouped = addProbe(scene);
        auto *group = new ProbeGroup;
        scene.addItem(group);
        group->addToGroup(grouped);
        // A grouped item that uses the UID makes the answer true. After it switches back, the
        // top-level item using the UID keeps the answer true.
        grouped->setTextSource(GraphicsItem::SmartCardUID);
        QVERIFY(scene.usesCardUid());
        grouped->setTextSource(GraphicsItem::Keyboard);
        plain->setTextSource(GraphicsItem::SmartCardUID);
        QVERIFY(scene.usesCardUid());
    }

    void currentRecordReachesSceneAndItems()
    {
        DrawScene scene;
        ProbeItem *item = addProbe(scene);
        item->setTextSource(GraphicsItem::Database);
        item->setDbColumn("Name");

        // The scene's signals are emitted directly, and connectItemSignals is what lets the item
        // receive the column names.
        emit scene.databaseFieldNameChanged({"Id", "Name", "Note"});
        QCOMPARE(item->getDbColumnList(), (QStringList{"Id", "Name", "Note"}));

        // The record fills m_dbDataMap by field name, with the null Note kept as a null string.
        // The item bound to column Name then shows Ann.
        emit scene.databaseSelectionChanged(record({{"Id", 7}, {"Name", "Ann"}, {"Note", QVariant()}}));
        QCOMPARE(scene.m_dbDataMap.value("Id"), QVariant(7));
        QCOMPARE(scene.m_dbDataMap.value("Name"), QVariant("Ann"));
        QCOMPARE(scene.m_dbDataMap.value("Note"), QVariant(QString()));
        QCOMPARE(item->sourceText(true), QString("Ann"));

        // An empty record changes nothing.
        emit scene.databaseSelectionChanged(QSqlRecord());
        // The map still holds the three earlier fields.
        QCOMPARE(scene.m_dbDataMap.size(), 3);
        QCOMPARE(item->sourceText(true), QString("Ann"));

        // The chip slot leaves the write lists alone.
        scene.m_m1Blocks.append(BlockValue());
        scene.updateScardBlockDBData(record({{"Name", "Bob"}}));
        QCOMPARE(scene.m_m1Blocks.size(), 1);

        item->setTextSource(GraphicsItem::SmartCardUID);
        item->setSmartCardUIDEncoding(GraphicsItem::ABA);
        // With ABA encoding, the hexadecimal UID 000000FF is shown in decimal as 255.
        emit scene.updateSmardCardUID("000000FF");
        QCOMPARE(item->sourceText(true), QString("255"));

        item->setTextSource(GraphicsItem::PrintCounter);
        item->setTextUpdated(GraphicsItem::afterPrint);
        const int counter = item->getCounterCurrent();
        // An afterPrint update advances by one step a print counter that is set to update after
        // printing.
        emit scene.updateSourceText(GraphicsItem::afterPrint);
        QCOMPARE(item->getCounterCurrent(), counter + item->getCounterStep());

        // Disconnecting clears the items' column lists.
        emit scene.databaseDisconnected();
        QVERIFY(item->getDbColumnList().isEmpty());
    }

    void magneticTracks()
    {
        // The front side leaves tracks alone.
        DrawScene front;
        // Side 1 is the front, where a track stays visible after updateCardRect even with no
        // stripe type.
        front.setCardSide(1);
        ProbeItem *frontTrack = addTrack(front, 1, "X");
        front.setCardType(DrawScene::MagNone);
        front.updateCardRect();
        QVERIFY(frontTrack->isVisible());

        DrawScene back;
        // Side 2 is the back, where the stripe type decides whether tracks show.
        back.setCardSide(2);
        QVERIFY(back.isBackSide());
        back.updateCardRect();
        ProbeItem *t1 = addTrack(back, 1, "%B123?");
        ProbeItem *t2 = addTrack(back, 2, QString());
        ProbeItem *t3 = addTrack(back, 3, QString());

        // No stripe: the tracks are hidden, keep their text, and hold no data to encode.
        back.updateCardRect();
        QVERIFY(!t1->isVisible() && !t2->isVisible() && !t3->isVisible());
        QVERIFY(!back.hasMagTrackData());
        QCOMPARE(t1->sourceText(true), QString("%B123?"));

        // Choosing a stripe type through the property shows the tracks again. There is data while
        // any track's text is non-empty.
        back.setProperty("magcardtype", int(DrawScene::HICO));
        QVERIFY(t1->isVisible() && t2->isVisible() && t3->isVisible());
        QVERIFY(back.hasMagTrackData());
        // Emptying track 1 leaves no text on any track, so there is no data; text on track 3 alone
        // brings the data back.
        t1->setTextPrefix(QString());
        QVERIFY(!back.hasMagTrackData());
        t3->setTextPrefix("3");
        QVERIFY(back.hasMagTrackData());

        // Only the names "Track 1" to "Track 3" count.
        t3->setObjectName("track 3");
        // The renamed item is no longer a track: its text stops counting, and clearing the stripe
        // type no longer hides it.
        QVERIFY(!back.hasMagTrackData());
        back.setProperty("magcardtype", int(DrawScene::MagNone));
        QVERIFY(t3->isVisible());
    }

    // Tracks that a document holds inside a group are still the side's
    // tracks: another stripe type adds no second set, and their data counts.
    void groupedTracksStayTheSidesTracks()
    {
        DrawScene back;
        back.setCardSide(2);
        back.updateCardRect();
        ProbeItem *t1 = addTrack(back, 1, "%B123?");
        ProbeItem *t2 = addTrack(back, 2, QString());
        addTrack(back, 3, QString());
        auto *group = new ProbeGroup;
        back.addItem(group);
        group->addToGroup(t1);
        group->addToGroup(t2);

        // Switching to LOCO and then to HICO must reuse the three existing tracks, grouped or not,
        // rather than add more.
        back.setProperty("magcardtype", int(DrawScene::LOCO));
        back.setProperty("magcardtype", int(DrawScene::HICO));
        int tracks = 0;
        // items() lists every item in the scene, children included, and kind 6 marks a track.
        for (QGraphicsItem *item : back.items()) {
            if (item->type() == GraphicsItem::Type && static_cast<GraphicsItem *>(item)->itemKind() == 6)
                ++tracks;
        }
        QCOMPARE(tracks, 3);
        // Track 1's text counts even though it sits in a group.
        QVERIFY(back.hasMagTrackData());
    }

    // A side's data log fields: every item that logs, grouped ones included,
    // topmost first; the magnetic log takes only the tracks. The print run
    // writes them (tst_printrun).
    void dataLogFields()
    {
        DrawScene scene;
        ProbeItem *bottom = addProbe(scene, QRect(0, 0, 10, 10), 2);
        ProbeItem *top = addProbe(scene, QRect(0, 0, 10, 10), 2);
        ProbeItem *silent = addProbe(scene, QRect(0, 0, 10, 10), 2);
        ProbeItem *grouped = addProbe(scene, QRect(0, 0, 10, 10), 2);
        ProbeItem *track = addTrack(scene, 2, "T2");
        auto *group = new ProbeGroup;
        scene.addItem(group);
        group->addToGroup(grouped);
        // From the top, the z order is top 4, group 3, silent 2, bottom 1 and track 0.
        bottom->setZValue(1);
        silent->setZValue(2);
        group->setZValue(3);
        top->setZValue(4);
        track->setZValue(0);
        // silent is not set to log, so its text S never appears.
        for (ProbeItem *item : {bottom, top, grouped, track})
            item->setOutput2Log(true);
        bottom->setTextPrefix("B");
        top->setTextPrefix("A");
        grouped->setTextPrefix("G");
        silent->setTextPrefix("S");

        // Each field is preceded by a semicolon and the fields follow z order from the top, with
        // the grouped item taking its group's place: A, G, B, then T2.
        QCOMPARE(scene.dataLogFields(false, 1), QString(";A;G;B;T2"));
        // With the first argument true, only the track's field remains.
        QCOMPARE(scene.dataLogFields(true, 1), QString(";T2"));
    }

    // ---- painting --------------------------------------------------------

    void renderingIntoAnImageShowsOnlyTheItems()
    {
        DrawScene scene;
        scene.updateCardRect();
        scene.setCardColor(Qt::yellow);
        ProbeItem *item = addProbe(scene, QRect(-50, -25, 100, 50));
        item->setBrushColor(Qt::blue);
        item->setPos(200, 200);
        item->setSelected(true);

        // A QImage filled with transparency, unlike the pixmaps in the next tests. The source
        // rectangle starts at -20,-20, so scene point 0,0 lands on pixel 20,20.
        QImage image(1052, 688, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 1052, 688), QRectF(-20, -20, 1052, 688));
        painter.end();

        QCOMPARE(image.pixelColor(20 + 200, 20 + 200), QColor(Qt::blue)); // the item
        QCOMPARE(image.pixelColor(20 + 600, 20 + 400).alpha(), 0);       // no card, no grid
        QCOMPARE(image.pixelColor(5, 5).alpha(), 0);                     // no workspace
        QCOMPARE(image.pixelColor(20 + 2, 20 + 2).alpha(), 0);           // no corner mask
        // No handle grip at the item's top-left corner.
        QCOMPARE(image.pixelColor(20 + 150 - 2, 20 + 175 - 2).alpha(), 0);
    }

    void screenShowsCardWorkspaceCornersAndGrid()
    {
        DrawScene scene;
        scene.updateCardRect();
        scene.setCardColor(Qt::yellow);
        scene.setViewColor(Qt::darkBlue);
        scene.m_grid.setShowGrid(false);

        // Each call renders onto a pixmap pre-filled with black, using the same 20 pixel margin as
        // above.
        auto paintScreen = [&scene]() {
            QPixmap pixmap(1052, 688);
            pixmap.fill(Qt::black);
            QPainter painter(&pixmap);
            scene.render(&painter, QRectF(0, 0, 1052, 688), QRectF(-20, -20, 1052, 688));
            painter.end();
            return pixmap.toImage();
        };

        QImage screen = paintScreen();
        // Near the card centre the card colour shows. At 5,5, and to the right of the card's 1012
        // pixel width, the workspace colour shows.
        QCOMPARE(screen.pixelColor(20 + 502, 20 + 325), QColor(Qt::yellow));
        QCOMPARE(screen.pixelColor(5, 5), QColor(Qt::darkBlue));
        QCOMPARE(screen.pixelColor(20 + 1012 + 10, 20 + 300), QColor(Qt::darkBlue));
        // A round corner of 31.8 tenths (about 37.6 pixels) is cut away.
        QCOMPARE(screen.pixelColor(20 + 3, 20 + 3), QColor(Qt::darkBlue));
        // Twelve pixels in along the diagonal is already inside the rounded corner.
        QCOMPARE(screen.pixelColor(20 + 12, 20 + 12), QColor(Qt::yellow));

        scene.setRoundEdge(false);
        screen = paintScreen();
        QCOMPARE(screen.pixelColor(20 + 3, 20 + 3), QColor(Qt::yellow));
        // Without rounding the card starts exactly at pixel 20, so 3 pixels to its left is
        // workspace.
        QCOMPARE(screen.pixelColor(20 - 3, 20 + 3), QColor(Qt::darkBlue));

        // A translucent card colour shows over white.
        scene.setCardColor(QColor(255, 0, 0, 0));
        screen = paintScreen();
        // Fully transparent red leaves exactly white, not the workspace colour or the black fill.
        QCOMPARE(screen.pixelColor(20 + 502, 20 + 325), QColor(Qt::white));

        scene.setCardColor(Qt::yellow);
        const QImage withoutGrid = paintScreen();
        scene.m_grid.setShowGrid(true);
        // The grid only has to change some pixel here; its exact lines are tested in
        // tst_drawscene_grid.
        QVERIFY(paintScreen() != withoutGrid);
    }

    void selectionMarks()
    {
        DrawScene scene;
        scene.updateCardRect();
        scene.setCardColor(Qt::yellow);
        scene.m_grid.setShowGrid(false);
        ProbeItem *item = addProbe(scene, QRect(-50, -25, 100, 50));
        item->setBrushColor(Qt::darkGreen);
        item->setPos(300, 300);

        auto paintScreen = [&scene]() {
            // Source and target are both the card rectangle at 300 dpi, so scene and pixel
            // coordinates coincide.
            QPixmap pixmap(1012, 648);
            QPainter painter(&pixmap);
            scene.render(&painter, QRectF(0, 0, 1012, 648), QRectF(0, 0, 1012, 648));
            painter.end();
            return pixmap.toImage();
        };
        const QPoint centre(300, 300);
        const QPoint grip(250 + 1, 275 + 1); // inside the top-left grip, off its border

        // The cross is drawn antialiased over the item: blue wins.
        auto isCross = [](const QColor &c) { return c.blue() > 100 && c.red() < 50 && c.green() < 80; };

        QImage screen = paintScreen();
        // When unselected, the centre and the grip area both show the item's dark green and there
        // is no cross.
        QCOMPARE(screen.pixelColor(centre), QColor(Qt::darkGreen));
        QVERIFY(!isCross(screen.pixelColor(centre + QPoint(4, 0))));
        QCOMPARE(screen.pixelColor(grip), QColor(Qt::darkGreen));

        item->setSelected(true);
        screen = paintScreen();
        QVERIFY(isCross(screen.pixelColor(centre + QPoint(4, 0)))); // centre cross
        QVERIFY(isCross(screen.pixelColor(centre + QPoint(0, -4))));
        // When selected, a white grip appears at the top-left corner, and the bottom-right grip
        // shows its black border at 347,322.
        QCOMPARE(screen.pixelColor(grip), QColor(Qt::white));                 // size grip
        QCOMPARE(screen.pixelColor(QPoint(300 + 50 - 3, 300 + 25 - 3)), QColor(Qt::black)); // grip border

        // A locked item keeps its cross and outline but shows no grips.
        item->setItemLock(true);
        screen = paintScreen();
        QVERIFY(isCross(screen.pixelColor(centre + QPoint(4, 0))));
        QCOMPARE(screen.pixelColor(grip), QColor(Qt::darkGreen));

        // A round grip for a control handle.
        item->setItemLock(false);
        // A handle with id 9 in the round style, moved to 0,0 in item coordinates, which is the
        // item's centre. Once it is in m_handles, the test expects a green round mark there.
        auto *control = new SizeHandleRect(item, 9, SizeHandleRect::RoundMark);
        control->move(0, 0);
        item->m_handles.append(control);
        screen = paintScreen();
        QCOMPARE(screen.pixelColor(centre + QPoint(1, 1)), QColor(Qt::green));
    }
};

TOMBRA_TEST_MAIN(TestDrawScene)
#include "tst_drawscene.moc"
