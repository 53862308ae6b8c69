#include "support/TestHarness.h"
#include "support/ItemXml.h"
#include "support/OlderPictures.h"

#include "tst_itemfixture.h"

#include "core/AppEvent.h"
#include "core/AppSettings.h"
#include "core/TempFolder.h"
#include "core/UiPrompt.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/PictureData.h"
#include "items/PrintRenderCache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <sys/stat.h>

#include <cmath>

namespace {

QPixmap picture(int w, int h, const QColor &colour = Qt::blue)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return QPixmap::fromImage(image);
}

// An item of the given pixel size, centred on the origin, without outline.
std::unique_ptr<GraphicsPixmapItem> makeItem(const QSize &size, const QPixmap &pm)
{
    auto item = std::make_unique<GraphicsPixmapItem>(QRect(QPoint(0, 0), size), pm);
    item->normalizeGeometry();
    return item;
}



QByteArray difference(const QString &a, const QString &b)
{
    int i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    const int from = qMax(0, i - 40);
    return (a.mid(from, 80) + QStringLiteral("\n   vs   ") + b.mid(from, 80)).toUtf8();
}

#define COMPARE_XML(actual, expected) \
    QVERIFY2((actual) == (expected), difference((actual), (expected)).constData())

QString base64Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// The `data` child's picture in a written element.
QImage embedded(const QString &xml)
{
    QXmlStreamReader reader(xml);
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("data"))
            return PictureData::decodeImageData(reader.readElementText()).toImage();
    }
    return QImage();
}

// A camera-like photo: fine detail everywhere, so that any copy scaled to
// the card prints differently from the photo at 600 dpi.
QImage photo(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb((x * 255) / w, (y * 255) / h, int(seed >> 24));
        }
    }
    return image;
}

// The card side as the printer gets it: the scene rendered as print output
// at dpi (the card is laid out at 300 dpi).
// A picture of the file placed on a card of its own in a fit mode (null
// when the file is not taken).
GraphicsPixmapItem *placePicture(QGraphicsScene *scene, const QString &path, int mode)
{
    scene->setSceneRect(0, 0, 1012, 648);
    auto *placed = new GraphicsPixmapItem(QRect(100, 100, 700, 400));
    scene->addItem(placed);
    placed->normalizeGeometry();
    if (!placed->loadImageFile(path))
        return nullptr;
    placed->setFitMode(GraphicsPixmapItem::FitMode(mode));
    return placed;
}

QImage printedCard(QGraphicsScene &scene, int dpi)
{
    const double factor = dpi / 300.0;
    QImage image((scene.sceneRect().size() * factor).toSize(), QImage::Format_ARGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())), scene.sceneRect());
    painter.end();
    return image;
}

// The text of the `data` child in a written element.
QString dataText(const QString &xml)
{
    const int from = xml.indexOf(QLatin1String("<data>"));
    const int to = xml.indexOf(QLatin1String("</data>"));
    return from < 0 || to < from ? QString() : xml.mid(from, to - from);
}

// A 300 dpi landscape card with one picture item read from xml.
struct ReadCard
{
    QGraphicsScene scene;
    GraphicsPixmapItem *item = new GraphicsPixmapItem(QRect(1, 1, 1, 1));
    explicit ReadCard(const QString &xml)
    {
        scene.setSceneRect(0, 0, 1012, 648);
        fromXml(item, xml);
        scene.addItem(item);
    }
};

// The element with the text of its `data` child replaced by bytes.
QString withData(const QString &xml, const QByteArray &bytes)
{
    const int from = xml.indexOf(QLatin1String("<data>")) + 6;
    const int to = xml.indexOf(QLatin1String("</data>"));
    return QString(xml).replace(from, to - from, QString::fromLatin1(bytes.toBase64()));
}

using OlderPictures::blocks;
using OlderPictures::largestDifference;

} // namespace

class TestPictureItem : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        AppSettings::settings()->remove(QStringLiteral("Item"));
        AppSettings::setValue("Application", "DocDpiX", 300.0);
    }

    void fitModes_data()
    {
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRectF>("crop"); // set before the mode; empty: none
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRectF>("expected");

        QTest::newRow("cut to fit") << QSize(600, 300) << QSize(1000, 1000) << QRectF() << 1
                                    << QRectF(0, 250, 1000, 500);
        QTest::newRow("fit frame takes all") << QSize(600, 300) << QSize(1000, 800) << QRectF() << 0
                                             << QRectF(0, 0, 1000, 800);
        QTest::newRow("shrink takes all") << QSize(600, 300) << QSize(1000, 800) << QRectF() << 2
                                          << QRectF(0, 0, 1000, 800);
        QTest::newRow("ratio: widened") << QSize(600, 300) << QSize(1000, 1000) << QRectF(100, 100, 400, 400)
                                        << 3 << QRectF(100, 100, 800, 400);
        QTest::newRow("ratio: picture exactly as wide")
            << QSize(600, 300) << QSize(800, 1000) << QRectF(100, 100, 400, 400) << 3
            << QRectF(0, 100, 800, 400);
        QTest::newRow("ratio: moved left") << QSize(600, 300) << QSize(850, 1000) << QRectF(100, 100, 400, 400)
                                           << 3 << QRectF(50, 100, 800, 400);
        QTest::newRow("ratio: heightened") << QSize(300, 600) << QSize(1000, 1000) << QRectF(100, 100, 400, 400)
                                           << 3 << QRectF(100, 100, 400, 800);
        QTest::newRow("ratio: moved up") << QSize(300, 600) << QSize(1000, 850) << QRectF(100, 100, 400, 400)
                                         << 3 << QRectF(100, 50, 400, 800);
        QTest::newRow("ratio: full height") << QSize(300, 600) << QSize(1000, 800) << QRectF(100, 100, 400, 400)
                                            << 3 << QRectF(100, 0, 400, 800);
        QTest::newRow("ratio: same aspect kept") << QSize(600, 300) << QSize(1000, 1000)
                                                 << QRectF(10, 20, 200, 100) << 3 << QRectF(10, 20, 200, 100);
        QTest::newRow("without ratio keeps the crop") << QSize(600, 300) << QSize(1000, 1000)
                                                      << QRectF(10, 20, 30, 40) << 4 << QRectF(10, 20, 30, 40);
        QTest::newRow("unknown mode: empty crop") << QSize(600, 300) << QSize(1000, 1000) << QRectF() << 9
                                                  << QRectF(0, 0, 0, 0);
    }

    // The crop rectangle of each fit mode, in picture pixels.
    void fitModes()
    {
        QFETCH(QSize, content);
        QFETCH(QSize, picture);
        QFETCH(QRectF, crop);
        QFETCH(int, mode);
        QFETCH(QRectF, expected);

        auto item = makeItem(content, ::picture(picture.width(), picture.height()));
        QCOMPARE(item->contentRect().size(), QSizeF(content));
        if (!crop.isNull())
            item->setDrawImageRange(crop);
        item->setFitMode(GraphicsPixmapItem::FitMode(mode));
        QCOMPARE(item->drawImageRange(), expected);
    }

    void shrinkToFitTarget()
    {
        auto item = makeItem(QSize(600, 300), picture(1000, 1000));
        QCOMPARE(item->contentRect(), QRectF(-300, -150, 600, 300));
        QCOMPARE(item->targetRect(), QRectF(-150, -150, 300, 300));
        item->setFitMode(GraphicsPixmapItem::CutToFit);
        QCOMPARE(item->targetRect(), QRectF(-300, -150, 600, 300));
    }

    // Resizing re-derives the crop: cut to fit re-centres, a free crop stays.
    void resizeRederivesTheCrop()
    {
        auto item = makeItem(QSize(600, 300), picture(1000, 1000));
        item->setFitMode(GraphicsPixmapItem::CutToFit);
        item->setWidthU(item->widthInUnit() / 2); // 300 x 300
        item->normalizeGeometry();
        const QRectF recentred = item->drawImageRange();
        QVERIFY(qAbs(recentred.x()) < 0.01 && qAbs(recentred.y()) < 0.01);
        QVERIFY(qAbs(recentred.width() - 1000) < 0.01 && qAbs(recentred.height() - 1000) < 0.01);

        item->setFitMode(GraphicsPixmapItem::CropWithoutRatio);
        item->setDrawImageRange(QRectF(5, 6, 70, 80));
        item->setWidthU(item->widthInUnit() * 2);
        item->normalizeGeometry();
        QCOMPARE(item->drawImageRange(), QRectF(5, 6, 70, 80));
    }

    // A frame without width or height paints no picture and divides by nothing.
    void emptyFrame()
    {
        auto item = makeItem(QSize(0, 300), picture(100, 100));
        item->setFitMode(GraphicsPixmapItem::CutToFit);
        QCOMPARE(item->drawImageRange(), QRectF(0, 0, 0, 0));
        item->setFitMode(GraphicsPixmapItem::CropWithRatio);
        QCOMPARE(item->drawImageRange(), QRectF(0, 0, 0, 0));
    }

    void backgroundRemoval()
    {
        QImage image(4, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(252, 255, 253, 255));
        image.setPixel(1, 0, qRgba(251, 255, 255, 255));
        image.setPixel(2, 0, qRgba(10, 20, 30, 128));
        image.setPixel(3, 0, qRgba(254, 254, 254, 200));
        auto item = makeItem(QSize(40, 10), QPixmap::fromImage(image));
        item->setRemoveBg(true);

        QImage working = item->workingPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(working.pixel(0, 0)), 0);
        QCOMPARE(working.pixel(1, 0), qRgba(251, 255, 255, 255));
        QCOMPARE(working.pixel(2, 0), qRgba(10, 20, 30, 255)); // kept pixels become opaque
        QCOMPARE(qAlpha(working.pixel(3, 0)), 0);

        // A wider tolerance takes (251, 255, 255) too, once painted again.
        item->setBgColorRange(4);
        QImage target(10, 10, QImage::Format_ARGB32);
        QPainter painter(&target);
        item->paint(&painter, nullptr, nullptr);
        painter.end();
        working = item->workingPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(working.pixel(1, 0)), 0);

        // Off again: the original picture.
        item->setRemoveBg(false);
        QCOMPARE(item->workingPixmap().toImage().convertToFormat(QImage::Format_ARGB32).pixel(2, 0),
                 qRgba(10, 20, 30, 128));
    }

    // The colour pass prints the picture, the black pass its visible part as
    // a white silhouette, the overlay nothing.
    void printPasses()
    {
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.fillRect(QRect(25, 25, 50, 50), Qt::red);
        p.end();

        QGraphicsScene scene;
        scene.setSceneRect(0, 0, 140, 140);
        auto *item = new GraphicsPixmapItem(QRect(20, 20, 100, 100), QPixmap::fromImage(image));
        item->normalizeGeometry();
        item->setFitMode(GraphicsPixmapItem::FitFrame);
        item->setRemoveBg(true);
        scene.addItem(item);

        const QColor grey(128, 128, 128);
        item->m_renderRibbon = GraphicsItem::RbYMC;
        QImage colour = renderScene(scene, scene.sceneRect(), 300, grey);
        QCOMPARE(colour.pixel(70, 70), qRgb(255, 0, 0));
        QCOMPARE(colour.pixel(30, 30), grey.rgb());

        item->m_renderRibbon = GraphicsItem::RbK;
        QImage black = renderScene(scene, scene.sceneRect(), 300, grey);
        QCOMPARE(black.pixel(70, 70), qRgb(255, 255, 255));
        QCOMPARE(black.pixel(30, 30), grey.rgb());
        QCOMPARE(black.pixel(10, 10), grey.rgb());

        item->m_renderRibbon = GraphicsItem::RbO;
        QImage overlay = renderScene(scene, scene.sceneRect(), 300, grey);
        QCOMPARE(overlay.pixel(70, 70), grey.rgb());

        // A fit mode the program does not know draws the whole picture.
        item->setFitMode(GraphicsPixmapItem::FitMode(9));
        QCOMPARE(item->drawImageRange(), QRectF(0, 0, 0, 0));
        item->m_renderRibbon = GraphicsItem::RbYMC;
        QCOMPARE(renderScene(scene, scene.sceneRect(), 300, grey).pixel(70, 70), qRgb(255, 0, 0));
        QCOMPARE(renderScene(scene, scene.sceneRect(), 300, grey).pixel(30, 30), grey.rgb());
    }

    // A change of where the picture comes from is whole when its setter
    // returns, and a paint changes nothing; a file name set again reads the
    // file again.
    void reloading()
    {
        const QString folder = TestHarness::makeFolder("reload");
        const QString file = folder + "/face.png";
        QVERIFY(picture(30, 20).save(file));
        auto item = makeItem(QSize(100, 100), QPixmap());
        QSignalSpy newPicture(AppEvent::instance(), &AppEvent::updateCropImage);
        QSignalSpy newCrop(AppEvent::instance(), &AppEvent::updateDrawRect);
        item->setfilename(file);
        QCOMPARE(item->sourcePixmap().size(), QSize(30, 20));
        QCOMPARE(newPicture.count(), 1);
        QCOMPARE(newCrop.count(), 1);

        QVERIFY(picture(40, 20).save(file));
        item->setProperty("filename", file);
        QCOMPARE(item->sourcePixmap().size(), QSize(40, 20));

        // A reload keeps the picture placed: another picture at its name
        // is told, never taken.
        QVERIFY(picture(50, 20).save(file));
        item->setUrlType(true); // reloads
        QCOMPARE(item->sourcePixmap().size(), QSize(40, 20));
        QVERIFY(item->pictureNote().contains(QLatin1String("is not the picture the document holds")));
        const GraphicsPixmapItem::Held held = item->held();
        const GraphicsPixmapItem::Framing framing = item->framing();
        QImage target(10, 10, QImage::Format_ARGB32);
        QPainter painter(&target);
        item->paint(&painter, nullptr, nullptr);
        painter.end();
        QCoreApplication::processEvents();
        QVERIFY(item->held() == held);
        QVERIFY(item->framing() == framing);
    }

    // A database value names a file inside the picture folder; a value that
    // would leave the folder gives no picture.
    void databasePicturesStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("loads");
        QTest::newRow("file in the folder") << "a.png" << true;
        QTest::newRow("file in a sub-folder") << "sub/b.png" << true;
        QTest::newRow("parent folder") << "../outside.png" << false;
        QTest::newRow("climbing from a sub-folder") << "sub/../../outside.png" << false;
        QTest::newRow("absolute path") << "@outside" << false;
        QTest::newRow("link to a file outside") << "link.png" << false;
    }

    void databasePicturesStayInTheirFolder()
    {
        QFETCH(QString, value);
        QFETCH(bool, loads);
        const QString root = TestHarness::makeFolder("db");
        const QString pictures = root + "/pictures";
        QDir().mkpath(pictures + "/sub");
        QVERIFY(picture(10, 10).save(pictures + "/a.png"));
        QVERIFY(picture(10, 10).save(pictures + "/sub/b.png"));
        QVERIFY(picture(10, 10).save(root + "/outside.png"));
        QFile::link(root + "/outside.png", pictures + "/link.png");
        if (value == QLatin1String("@outside"))
            value = root + "/outside.png";

        auto item = makeItem(QSize(100, 100), QPixmap());
        item->setImageSource(GraphicsItem::FromDatabase);
        item->setfileFolder(pictures);
        item->setDbColumn(QStringLiteral("Photo"));
        item->setDbRowDataMap({{QStringLiteral("Photo"), value}});
        QCOMPARE(!item->sourcePixmap().isNull(), loads);
        QCOMPARE(item->imagePath().isEmpty(), !loads);
    }

    // Settings per database value: writers store under the current value,
    // loading takes them back, "Default" serves the rest.
    void settingsPerValue()
    {
        const QString folder = TestHarness::makeFolder("values");
        QVERIFY(picture(100, 100).save(folder + "/a.jpg"));
        QVERIFY(picture(100, 50).save(folder + "/b.jpg"));
        auto item = makeItem(QSize(200, 100), QPixmap());
        item->setImageSource(GraphicsItem::FromDatabase);
        item->setfileFolder(folder);
        item->setDbColumn(QStringLiteral("Photo"));
        auto show = [&item](const QString &value) { item->setDbRowDataMap({{QStringLiteral("Photo"), value}}); };

        show(QStringLiteral("a.jpg"));
        item->setFitMode(GraphicsPixmapItem::CutToFit);
        item->setBgColor(Qt::red);
        show(QStringLiteral("b.jpg"));
        QCOMPARE(item->fitMode(), GraphicsPixmapItem::ShrinkToFit); // the "Default" entry
        QCOMPARE(item->getBgColor(), QColor(Qt::white));
        item->setFitMode(GraphicsPixmapItem::FitFrame);
        show(QStringLiteral("1001"));
        item->setFitMode(GraphicsPixmapItem::CutToFit);
        show(QStringLiteral("a.jpg"));
        QCOMPARE(item->fitMode(), GraphicsPixmapItem::CutToFit);
        QCOMPARE(item->getBgColor(), QColor(Qt::red));
        QCOMPARE(item->drawImageRange(), QRectF(0, 25, 100, 50));

        const QString xml = toXml(item.get());
        QVERIFY(xml.contains(QLatin1String("<fitModeDbs><fitModeDb name=\"1001\" fitMode=\"1\"/>"
                                           "<fitModeDb name=\"Default\" fitMode=\"2\"/>"
                                           "<fitModeDb name=\"a.jpg\" fitMode=\"1\"/>"
                                           "<fitModeDb name=\"b.jpg\" fitMode=\"0\"/></fitModeDbs>")));
        QVERIFY(xml.contains(QLatin1String("<ColorBgDb name=\"a.jpg\" bgColor=\"#ffff0000\"/>")));
        QVERIFY(!xml.contains(QLatin1String("RemoveBgDbs"))); // only its "Default" entry
        // The database picture itself is no part of the document.
        QVERIFY(!xml.contains(QLatin1String("<data>")));

        auto read = makeItem(QSize(10, 10), QPixmap());
        fromXml(read.get(), xml);
        QCOMPARE(read->m_fitModeDbs, (QMap<QString, int>{{"1001", 1}, {"Default", 2}, {"a.jpg", 1}, {"b.jpg", 0}}));
        QCOMPARE(read->m_colorBgDbs.value("a.jpg"), QColor(Qt::red));
        read->setDbRowDataMap({{QStringLiteral("Photo"), QStringLiteral("a.jpg")}});
        auto dbMap = [](const QString &text) {
            const int from = text.indexOf(QLatin1String("<imageDbMap>"));
            // The crops are derived from the frame again when a picture loads.
            return text.mid(from, text.indexOf(QLatin1String("<drawImageRangeDbs>")) - from);
        };
        QVERIFY(!dbMap(xml).isEmpty());
        COMPARE_XML(dbMap(toXml(read.get())), dbMap(xml));

        // No current value: the crop is stored under "Default".
        read->setDbRowDataMap({});
        read->setDrawImageRange(QRectF(1, 2, 3, 4));
        QCOMPARE(read->m_drawImageRangeDbs.value("Default"), QRectF(1, 2, 3, 4));

        read->databaseDisconnected();
        QCOMPARE(read->m_fitModeDbs.keys(), QStringList{"Default"});
    }

    void imageDbMapOfAPlainPicture()
    {
        auto item = makeItem(QSize(100, 100), picture(10, 10));
        QVERIFY(!toXml(item.get()).contains(QLatin1String("imageDbMap")));
        item->setImageSource(GraphicsItem::FromDatabase);
        QVERIFY(toXml(item.get()).contains(QLatin1String("<imageDbMap/>")));
    }

    // A picture file of the document: the element carries the picture, and
    // writing what was read gives the same element.
    void xmlRoundTrip()
    {
        const QString folder = TestHarness::makeFolder("roundtrip");
        const QString file = folder + "/badge.png";
        QVERIFY(picture(120, 80, Qt::green).save(file));
        auto item = makeItem(QSize(300, 200), QPixmap());
        item->loadImageFile(file);
        item->setFitMode(GraphicsPixmapItem::CropWithoutRatio);
        item->setDrawImageRange(QRectF(1.5, 2.25, 60, 40));
        item->setBgColor(QColor(1, 2, 3));
        item->setBgColorRange(9);
        item->setRemoveBg(true);
        item->setShapeType(GraphicsItem::Shape_RoundRect);

        const QString xml = toXml(item.get());
        QVERIFY(xml.startsWith(QLatin1String("<image ")));
        QVERIFY(xml.contains(QLatin1String(" ImageSource=\"4\" filename=\"") + file
                             + QLatin1String("\" FolderName=\"\" IsURL=\"0\" DatabaseColumn=\"\" fitMode=\"4\" "
                                             "removeBg=\"1\" bgColor=\"#ff010203\" bgColorRange=\"9\" "
                                             "drawImageRange_X=\"1.5\" drawImageRange_Y=\"2.25\" "
                                             "drawImageRange_W=\"60\" drawImageRange_H=\"40\"")));
        QCOMPARE(embedded(xml).size(), QSize(120, 80));

        auto read = makeItem(QSize(10, 10), QPixmap());
        fromXml(read.get(), xml);
        QCOMPARE(read->fitMode(), GraphicsPixmapItem::CropWithoutRatio);
        COMPARE_XML(toXml(read.get()), xml);

        // The first paint reloads the file; the stored crop stays.
        QImage target(10, 10, QImage::Format_ARGB32);
        QPainter painter(&target);
        read->paint(&painter, nullptr, nullptr);
        painter.end();
        QCoreApplication::processEvents();
        QCOMPARE(read->workingPixmap().size(), QSize(120, 80));
        QCOMPARE(read->drawImageRange(), QRectF(1.5, 2.25, 60, 40));
        COMPARE_XML(toXml(read.get()), xml);

        // A copy has every setting; where it goes is up to the paste.
        std::unique_ptr<QGraphicsItem> copy(item->clone());
        const QRegularExpression place(QStringLiteral(" (Left|Top)=\"[^\"]*\""));
        COMPARE_XML(toXml(static_cast<GraphicsPixmapItem *>(copy.get())).remove(place), QString(xml).remove(place));
    }

    // A picture whose file is gone comes from the document, held in memory:
    // nothing is written anywhere, however often it is read, and the
    // document keeps naming the original file.
    void missingFileComesFromTheDocument()
    {
        auto item = makeItem(QSize(300, 200), picture(64, 48, Qt::red));
        item->filename = QStringLiteral("/nowhere/photo.jpg");
        item->setFitMode(GraphicsPixmapItem::CropWithoutRatio);
        item->setDrawImageRange(QRectF(4, 4, 32, 24));
        const QString xml = toXml(item.get());

        TempFolder::clear();
        for (int reading = 0; reading < 3; ++reading) {
            auto read = makeItem(QSize(10, 10), QPixmap());
            fromXml(read.get(), xml);
            QCOMPARE(read->fileName(), QStringLiteral("/nowhere/photo.jpg"));
            QCOMPARE(read->imagePath(), QStringLiteral("/nowhere/photo.jpg"));
            QCOMPARE(read->sourcePixmap().size(), QSize(64, 48));
            QCOMPARE(read->drawImageRange(), QRectF(4, 4, 32, 24));

            // The first paint reloads from the document; saving names the
            // original, with the same picture.
            QImage target(10, 10, QImage::Format_ARGB32);
            QPainter painter(&target);
            read->paint(&painter, nullptr, nullptr);
            painter.end();
            QCoreApplication::processEvents();
            QCOMPARE(read->sourcePixmap().size(), QSize(64, 48));
            QCOMPARE(read->drawImageRange(), QRectF(4, 4, 32, 24));
            COMPARE_XML(toXml(read.get()), xml);
        }
        QCOMPARE(QDir(TempFolder::path()).entryList(QDir::Files), QStringList());
    }

    // A picture item stores its picture whole in every fit mode; the QR
    // Code logo is still stored at the size that covers the card.
    void embeddedPictureSize()
    {
        QGraphicsScene scene;
        scene.setSceneRect(0, 0, 1012, 638);
        auto *item = new GraphicsPixmapItem(QRect(0, 0, 300, 200), picture(3000, 2000));
        scene.addItem(item);
        for (const int mode : {0, 1, 2, 3, 4}) {
            item->setFitMode(GraphicsPixmapItem::FitMode(mode));
            double w = 0, h = 0;
            QVERIFY(!PictureData::embeddedImageNeedsScaling(item, item->sourcePixmap(), &w, &h));
            QCOMPARE(embedded(toXml(item)).size(), QSize(3000, 2000));
        }
        auto *code = new GraphicsBarCodeItem(QRect(0, 0, 100, 100), true);
        scene.addItem(code);
        double w = 0, h = 0;
        QVERIFY(PictureData::embeddedImageNeedsScaling(code, picture(3000, 2000), &w, &h));
        QCOMPARE(QSizeF(w, h), QSizeF(1012, 638));
    }

    // The picture the card prints is the one placed, before save and after
    // reopen, in every fit mode and at 300 and 600 dpi, whatever became of
    // the file at the picture's name: the document's own bytes are kept and
    // saved again, a file that cannot be read or holds another picture is
    // told and not taken.
    void reopenedCardPrintsAsPlaced_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("note"); // a part of the note; empty: none
        const QStringList files = {"kept", "gone", "another picture", "text", "over the file limit",
                                   "over the side limit", "over 64 megapixels"};
        const QStringList notes = {"", "", "is not the picture the document holds", "it holds no picture",
                                   "at most 32 MiB", "at most 16384 pixels", "64 megapixels in all"};
        for (const int mode : {0, 1, 2, 3, 4}) {
            for (int i = 0; i < files.size(); ++i)
                QTest::addRow("mode %d, %s", mode, qPrintable(files.at(i))) << mode << files.at(i) << notes.at(i);
        }
    }

    void reopenedCardPrintsAsPlaced()
    {
        QFETCH(int, mode);
        QFETCH(QString, file);
        QFETCH(QString, note);
        const QString path = TestHarness::makeFolder("reopened") + "/face.jpg";
        QVERIFY(photo(1300, 1000, 7).save(path, "JPG", 90));

        QGraphicsScene placedScene;
        GraphicsPixmapItem *placed = placePicture(&placedScene, path, mode);
        QVERIFY(placed);
        if (mode == GraphicsPixmapItem::CropWithoutRatio)
            placed->setDrawImageRange(QRectF(210.5, 100.25, 800, 600));
        const QImage before300 = printedCard(placedScene, 300);
        const QImage before600 = printedCard(placedScene, 600);
        const QString xml = toXml(placed);

        if (file == QLatin1String("gone")) {
            QVERIFY(QFile::remove(path));
        } else if (file == QLatin1String("another picture")) {
            QVERIFY(photo(1300, 1000, 8).save(path, "JPG", 90));
        } else if (file == QLatin1String("text")) {
            QVERIFY(TestHarness::writeFile(path, "no picture"));
        } else if (file == QLatin1String("over the file limit")) {
            // A picture with 33 MiB after it, held sparse.
            QVERIFY(photo(16, 16, 9).save(path, "PNG"));
            QFile big(path);
            QVERIFY(big.resize(33LL * 1024 * 1024));
        } else if (file != QLatin1String("kept")) {
            const QSize size = file == QLatin1String("over the side limit") ? QSize(17000, 1) : QSize(8192, 8193);
            QImage large(size, QImage::Format_Mono);
            large.fill(0);
            QVERIFY(large.save(path, "PNG"));
        }

        ReadCard card(xml);
        QVERIFY2(note.isEmpty() ? card.item->pictureNote().isEmpty() : card.item->pictureNote().contains(note),
                 qPrintable(card.item->pictureNote()));
        // Saved again, the document holds the same picture: nothing is lost.
        QVERIFY(dataText(toXml(card.item)) == dataText(xml));
        QCOMPARE(largestDifference(printedCard(card.scene, 300), before300), 0);
        QCOMPARE(largestDifference(printedCard(card.scene, 600), before600), 0);
    }

    // An older document, which stored a copy scaled to the card in the fit
    // modes other than Crop (and the picture whole, as PNG, in the Crop
    // modes), prints as before: from its file while the file is there (the
    // picture the copy was made of, or the same picture), else from what it
    // holds; and saved, it holds what it held.
    void olderDocumentPrintsAsBefore()
    {
        const QString path = TestHarness::makeFolder("older") + "/face.jpg";
        const QImage original = photo(1300, 1000, 11);
        QVERIFY(original.save(path, "JPG", 90));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray fileBytes = file.readAll();
        file.close();
        for (const int mode : {0, 1, 2, 3, 4}) {
            const bool crop = mode >= GraphicsPixmapItem::CropWithRatio;
            QGraphicsScene placedScene;
            GraphicsPixmapItem *placed = placePicture(&placedScene, path, mode);
            QVERIFY(placed);
            const QImage picture = placed->sourcePixmap().toImage();
            const QString older = withData(toXml(placed), OlderPictures::stored(picture, mode));
            QCOMPARE(QImage::fromData(OlderPictures::stored(picture, mode)).size(), crop ? QSize(1300, 1000) : QSize(1012, 778));

            // (A copy shows at 600 dpi: the Crop modes held the picture whole.)
            ReadCard withFile(older);
            QCOMPARE(withFile.item->pictureNote(), QString());
            QCOMPARE(withFile.item->sourcePixmap().size(), QSize(1300, 1000));
            const int dpi = crop ? 300 : 600;
            QCOMPARE(largestDifference(printedCard(withFile.scene, dpi), printedCard(placedScene, dpi)), 0);
            QVERIFY(dataText(toXml(withFile.item)) == dataText(older));
            if (crop)
                continue;
            // Opening took nothing in: the document goes on storing its
            // copy, until a Crop mode crops the picture whole.
            QCOMPARE(withFile.item->sourceBytes(), fileBytes);
            withFile.item->setFitMode(GraphicsPixmapItem::CropWithoutRatio);
            QVERIFY(withFile.item->storedBytes() == fileBytes);
            withFile.item->setFitMode(GraphicsPixmapItem::FitMode(mode));
            QVERIFY(dataText(toXml(withFile.item)) == dataText(older));

            // What another picture was made of is no copy of this one (the
            // Crop modes' other pictures: reopenedCardPrintsAsPlaced).
            const QImage other = photo(1300, 1000, 12);
            ReadCard otherCopy(withData(toXml(placed), OlderPictures::stored(other, mode)));
            QVERIFY(otherCopy.item->pictureNote().contains("is not the picture the document holds"));
            QCOMPARE(otherCopy.item->sourcePixmap().size(), QImage::fromData(OlderPictures::stored(other, mode)).size());
        }
        QVERIFY(QFile::remove(path));
        QGraphicsScene scene;
        scene.setSceneRect(0, 0, 1012, 648);
        auto *placed = new GraphicsPixmapItem(QRect(100, 100, 700, 400), QPixmap::fromImage(original));
        placed->filename = path;
        scene.addItem(placed);
        ReadCard gone(withData(toXml(placed), OlderPictures::stored(original, 2)));
        QCOMPARE(gone.item->pictureNote(), QString());
        QCOMPARE(gone.item->sourcePixmap().size(), QSize(1012, 778));
    }

    // An older document opens with every picture it holds and saves it
    // again as it holds it, in every fit mode, at the pixel limit older
    // versions placed pictures within (64 x 1024 x 1024 pixels) and beyond
    // it: a Crop picture it holds whole shows at the limit, with its crop,
    // and beyond it is kept (told, not shown); a picture of another fit mode
    // shows its file (of which the document holds a copy scaled to the
    // card) at the limit, and its copy beyond it, told. Saved and read
    // again, nothing changes. (tst_fileops prints such a document, saves it
    // and opens it again.)
    void olderDocumentsKeepEveryPicture_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        // At the limit a picture takes 256 MiB to show: one fit mode that
        // shows the file and one that holds the picture whole stand for the
        // others, which settle the same way.
        for (const int mode : {0, 1, 2, 3, 4}) {
            if (mode == GraphicsPixmapItem::ShrinkToFit || mode == GraphicsPixmapItem::CropWithoutRatio)
                QTest::addRow("mode %d, at the limit", mode) << mode << QSize(8192, 8192);
            QTest::addRow("mode %d, beyond it", mode) << mode << QSize(8192, 8193);
        }
    }

    void olderDocumentsKeepEveryPicture()
    {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        const bool crop = mode >= GraphicsPixmapItem::CropWithRatio;
        const bool beyond = qint64(size.width()) * size.height() > PictureData::MaxEmbeddedPixels;
        // The picture as its PNG file gives it, and what an older version
        // stored of it, made once for each size.
        struct Made
        {
            QImage photo;
            QByteArray png;
            QByteArray copy;
        };
        static QMap<QPair<int, int>, Made> made;
        const QPair<int, int> key(size.width(), size.height());
        if (!made.contains(key)) {
            Made m;
            m.png = OlderPictures::png(blocks(size));
            m.photo = QImage::fromData(m.png);
            m.copy = OlderPictures::stored(m.photo, GraphicsPixmapItem::FitFrame);
            made.insert(key, m);
        }
        const Made &m = made[key];
        const QByteArray held = crop ? m.png : m.copy;
        const QString path = TestHarness::makeFolder("older_limit") + "/photo.png";
        // The Crop modes stored the picture whole: its file does not count.
        if (!crop)
            QVERIFY(TestHarness::writeFile(path, m.png));
        else
            QFile::remove(path);

        // The element as it was written, its picture as it was stored (the
        // picture it was placed with stands in: the pixels it takes to lay
        // a picture out count, not the picture).
        QGraphicsScene placedScene;
        placedScene.setSceneRect(0, 0, 1012, 648);
        auto *placed = new GraphicsPixmapItem(QRect(100, 100, 700, 400));
        placedScene.addItem(placed);
        placed->normalizeGeometry();
        placed->setImageFile(path, photo(256, 256, 1).scaled(size / 32));
        placed->setFitMode(GraphicsPixmapItem::FitMode(mode));
        if (mode == GraphicsPixmapItem::CropWithoutRatio)
            placed->setDrawImageRange(QRectF(30, 60, 150, 90));
        const QString older = withData(toXml(placed), held);

        UiPrompt::clearHistory();
        ReadCard card(older);
        QVERIFY(UiPrompt::history().isEmpty());
        const QString note = card.item->pictureNote();
        if (!beyond) {
            QVERIFY2(note.isEmpty(), qPrintable(note));
            QCOMPARE(card.item->sourcePixmap().size(), size);
        } else if (crop) {
            QVERIFY2(note.contains("The document's own picture cannot be shown (The picture is 8192 x 8193 pixels"),
                     qPrintable(note));
            QVERIFY(card.item->sourcePixmap().isNull());
            // A card would print without it: the print is refused.
            PrintRenderCache cache;
            const PrintRenderCache::Scope scope(&cache);
            printedCard(card.scene, 300);
            QVERIFY2(cache.takeProblems().join('|').contains("The picture the document holds cannot be shown."),
                     "no problem told");
        } else {
            QVERIFY2(note.contains("cannot be read (The picture is 8192 x 8193 pixels")
                         && note.contains("64 megapixels in all"),
                     qPrintable(note));
            QCOMPARE(card.item->sourcePixmap().size(), QImage::fromData(held).size());
        }
        // Saved, it holds what it held (and so reads as this card again),
        // with the operator's crop.
        const QString saved = toXml(card.item);
        QVERIFY(QByteArray::fromBase64(dataText(saved).mid(6).toLatin1()) == held);
        if (crop)
            COMPARE_XML(saved, older);
        if (beyond) {
            ReadCard again(saved);
            QCOMPARE(again.item->pictureNote(), note);
            QVERIFY(toXml(again.item) == saved);
        }
    }

    // The room a picture's bytes take in a document file is what their text
    // packs to, judged from samples of it: close to what packing the text
    // whole gives (within a hundredth and the little each sample's packing
    // adds), below the bytes' own number for bytes that pack (an
    // uncompressed scan) and a little above it for bytes that do not (a
    // photo's). Drawn: bytes of every kind a picture file holds, and
    // mixtures of them, small and large.
    void roomInFileFollowsWhatPacks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QRandomGenerator random(31);
        auto noise = [&random](int n) {
            QByteArray b((n + 3) / 4 * 4, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
            b.truncate(n);
            return b;
        };
        auto encoded = [](const QImage &image, const char *format, int quality) {
            QByteArray b;
            QBuffer buffer(&b);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, format, quality);
            return b;
        };
        for (const int size : {1000, 700 * 1024, 3 * 1024 * 1024}) {
            QTest::addRow("noise, %d bytes", size) << noise(size);
            QTest::addRow("zeros, %d bytes", size) << QByteArray(size, '\0');
            QByteArray halves = noise(size / 2);
            halves += QByteArray(size - halves.size(), '\0');
            QTest::addRow("noise then zeros, %d bytes", size) << halves;
            QByteArray stripes;
            while (stripes.size() < size)
                stripes += stripes.size() % 8192 ? QByteArray(4096, 'x') : noise(4096);
            QTest::addRow("stripes, %d bytes", size) << stripes;
        }
        QTest::newRow("photo as JPEG") << encoded(photo(2400, 1600, 3), "JPG", 95);
        QTest::newRow("photo as PNG") << encoded(photo(1200, 900, 4), "PNG", -1);
        QTest::newRow("flat PNG") << encoded(picture(3000, 2000).toImage(), "PNG", -1);
        QTest::newRow("BMP") << encoded(photo(800, 600, 5), "BMP", -1);
        QTest::newRow("scan as BMP") << encoded(blocks(QSize(2400, 1800)).convertToFormat(QImage::Format_RGB32), "BMP", -1);
        QTest::newRow("scan as 1-bit BMP") << encoded(blocks(QSize(4000, 3000)), "BMP", -1);
        QTest::newRow("grey photo as PNG")
            << encoded(photo(900, 700, 6).convertToFormat(QImage::Format_Grayscale8), "PNG", -1);
        QTest::newRow("palette scan as PNG")
            << encoded(blocks(QSize(3000, 2000)).convertToFormat(QImage::Format_Indexed8), "PNG", -1);
        // Mixtures of stretches of each kind, of lengths from a byte to 2 MiB.
        for (int row = 0; row < 24; ++row) {
            QByteArray mixed;
            const int stretches = 1 + int(random.bounded(5));
            QStringList kinds;
            for (int i = 0; i < stretches; ++i) {
                const int length = int(std::pow(2.0, random.bounded(21.0)));
                switch (random.bounded(5)) {
                case 0:
                    mixed += noise(length);
                    kinds << QStringLiteral("noise");
                    break;
                case 1:
                    mixed += QByteArray(length, char(random.bounded(256)));
                    kinds << QStringLiteral("flat");
                    break;
                case 2: {
                    const QByteArray pattern = noise(1 + int(random.bounded(300)));
                    QByteArray run;
                    while (run.size() < length)
                        run += pattern;
                    mixed += run.left(length);
                    kinds << QStringLiteral("pattern");
                    break;
                }
                case 3: {
                    // A scan's rows: white with a little ink.
                    QByteArray scan(length, char(0xff));
                    for (int k = 0; k < length / 97; ++k)
                        scan[int(random.bounded(length))] = char(random.bounded(256));
                    mixed += scan;
                    kinds << QStringLiteral("scan");
                    break;
                }
                default:
                    mixed += noise(length).toBase64().left(length);
                    kinds << QStringLiteral("text");
                    break;
                }
            }
            QTest::addRow("mixture %d: %s, %d bytes", row, qPrintable(kinds.join(QLatin1Char('+'))), mixed.size())
                << mixed;
        }
    }

    void roomInFileFollowsWhatPacks()
    {
        QFETCH(QByteArray, bytes);
        // As a document file packs the text (its frame left out).
        const qint64 packed = qCompress(bytes.toBase64(), 9).size() - 10;
        const qint64 room = PictureData::roomInFile(bytes);
        const QString figures = QStringLiteral("%1 bytes, packed %2, room %3").arg(bytes.size()).arg(packed).arg(room);
        QVERIFY2(qAbs(room - packed) <= packed / 100 + 16 * 1024, qPrintable(figures));
        if (packed < bytes.size() / 2)
            QVERIFY2(room < bytes.size(), qPrintable(figures));
        if (packed > bytes.size() && bytes.size() > 100 * 1024)
            QVERIFY2(room > bytes.size(), qPrintable(figures));
        QCOMPARE(PictureData::textInFile(bytes), qint64(bytes.toBase64().size()));
    }

    // A photo of a camera sold as of 64 megapixels is placed.
    void photoOf64MegapixelsIsPlaced()
    {
        const QString path = TestHarness::makeFolder("camera64") + "/photo.png";
        QVERIFY(blocks(QSize(9248, 6936)).save(path, "PNG"));
        UiPrompt::clearHistory();
        QGraphicsScene scene;
        QVERIFY(placePicture(&scene, path, GraphicsPixmapItem::ShrinkToFit));
        QVERIFY(UiPrompt::history().isEmpty());
    }

    // Embedded data that is no picture, or a picture beyond the size limit,
    // gives no picture.
    void embeddedDataIsChecked_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("valid");
        QTest::newRow("picture") << base64Png(QImage(20, 10, QImage::Format_ARGB32)) << true;
        QTest::newRow("not base64") << QStringLiteral("%%%%") << false;
        QTest::newRow("not a picture") << QString::fromLatin1(QByteArray("hello").toBase64()) << false;
        QImage wide(PictureData::MaxEmbeddedSide + 1, 1, QImage::Format_Mono);
        wide.fill(0);
        QTest::newRow("too wide") << base64Png(wide) << false;
        QImage limit(8192, 8192, QImage::Format_Mono); // 64 x 1024 x 1024 pixels
        limit.fill(0);
        QTest::newRow("64 megapixels") << base64Png(limit) << true;
        QImage over(8192, 8193, QImage::Format_Mono);
        over.fill(0);
        QTest::newRow("over 64 megapixels") << base64Png(over) << false;
    }

    void embeddedDataIsChecked()
    {
        QFETCH(QString, data);
        QFETCH(bool, valid);
        TempFolder::clear();
        auto item = makeItem(QSize(10, 10), QPixmap());
        fromXml(item.get(), QStringLiteral("<image ImageSource=\"4\" filename=\"/gone/x.png\" fitMode=\"2\">"
                                           "<data>%1</data></image>").arg(data));
        QCOMPARE(!item->sourcePixmap().isNull(), valid);
        QCOMPARE(QDir(TempFolder::path()).entryList(QDir::Files), QStringList());
    }

    void cameraPhoto()
    {
        QImage photo(30, 40, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        const QString file = GraphicsPixmapItem::writePhotoFile(photo);
        QVERIFY(file.startsWith(TempFolder::path() + QStringLiteral("/acquired_image_")));
        QVERIFY(file.endsWith(QStringLiteral(".jpg")));
        QVERIFY(QFile::exists(file));
        QCOMPARE(QImage(file).size(), QSize(30, 40));

        // A second photo in the same second never replaces the first one's file.
        const QString other = GraphicsPixmapItem::writePhotoFile(photo);
        QVERIFY(other != file);
        QVERIFY(QFile::exists(file));
    }

    // Picture files are held to the limits of embedded pictures before they
    // are decoded, and only regular files are opened: by the picture's file
    // name, a database value and the QR Code logo alike.
    void pictureFilesAreChecked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("loads");
        QTest::newRow("picture") << "picture" << true;
        QTest::newRow("wider than the limit") << "wide" << false;
        QTest::newRow("drawing declaring 60000 x 60000") << "svg" << false;
        QTest::newRow("fifo") << "fifo" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("text") << "text" << false;
    }

    void pictureFilesAreChecked()
    {
        QFETCH(QString, kind);
        QFETCH(bool, loads);
        const QString folder = TestHarness::makeFolder("checked_" + kind);
        const QString path = folder + "/value";
        if (kind == "picture") {
            QVERIFY(picture(20, 10).toImage().save(path, "PNG"));
        } else if (kind == "wide") {
            QImage wide(PictureData::MaxEmbeddedSide + 1, 1, QImage::Format_Mono);
            wide.fill(0);
            QVERIFY(wide.save(path, "PNG"));
        } else if (kind == "svg") {
            QVERIFY(TestHarness::writeFile(path, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60000\" "
                                                 "height=\"60000\"><rect width=\"9\" height=\"9\"/></svg>"));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(TestHarness::writeFile(path, "no picture"));
        }
        QCOMPARE(PictureData::isPictureFile(path), loads);

        auto byName = makeItem(QSize(100, 100), QPixmap());
        byName->setfilename(path);
        QCOMPARE(!byName->sourcePixmap().isNull(), loads);

        auto byValue = makeItem(QSize(100, 100), QPixmap());
        byValue->setImageSource(GraphicsItem::FromDatabase);
        byValue->setfileFolder(folder);
        byValue->setDbColumn(QStringLiteral("Photo"));
        byValue->setDbRowDataMap({{QStringLiteral("Photo"), QStringLiteral("value")}});
        QCOMPARE(!byValue->sourcePixmap().isNull(), loads);

        GraphicsBarCodeItem code(QRect(0, 0, 100, 100), true);
        code.setLogoPath(path);
        QCOMPARE(!code.logoPixmap().isNull(), loads);
    }
};

TOMBRA_TEST_MAIN(TestPictureItem)
#include "tst_pictureitem.moc"
