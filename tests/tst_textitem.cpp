#include "support/TestHarness.h"
#include "support/ItemXml.h"

#include "tst_itemfixture.h"

#include "core/AppSettings.h"
#include "editor/DrawScene.h"
#include "items/GraphicsTextItem.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

constexpr int kMargin = 20;

// A scene holding one text item of the given pixel size at (kMargin, kMargin),
// with a thin black pen and a transparent fill.
template <typename Scene>
struct TextSide
{
    Scene scene;
    GraphicsSimpleTextItem *item = nullptr;

    TextSide(const QString &text, const QSize &size, bool isDate = false)
    {
        item = new GraphicsSimpleTextItem(QRect(QPoint(kMargin, kMargin), size), text, isDate);
        item->normalizeGeometry();
        item->setBrushColor(QColor(255, 255, 255, 0));
        scene.setSceneRect(0, 0, size.width() + 2 * kMargin, size.height() + 2 * kMargin);
        scene.addItem(item);
    }

    // What the screen shows (no print rules).
    QImage screen()
    {
        item->m_previewMode = true;
        const QImage image = renderScene(scene, scene.sceneRect(), 300);
        item->m_previewMode = false;
        return image;
    }

    QImage pass(GraphicsItem::RendeRibbon ribbon)
    {
        item->m_renderRibbon = ribbon;
        return renderScene(scene, scene.sceneRect(), 300);
    }
};

bool isInk(QRgb p)
{
    return qGray(p) < 160;
}

QRect inkBox(const QImage &image, const std::function<bool(QRgb)> &test = isInk)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Rows holding ink, grouped into bands separated by blank rows.
int inkBands(const QImage &image)
{
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = isInk(image.pixel(x, y));
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    return bands;
}

bool hasGreyEdge(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(image.pixel(x, y));
            if (g > 40 && g < 215)
                return true;
        }
    return false;
}



QVariant option(const QString &key)
{
    return AppSettings::value(QStringLiteral("Item/Default/Text/Option"), key);
}

// The text's extent at a point size on a 300 dpi image, as the item measures it.
QRect measure(const GraphicsSimpleTextItem *item, int pointSize, const QRect &room)
{
    QImage device(1, 1, QImage::Format_ARGB32);
    device.setDotsPerMeterX(qRound(300 / 0.0254));
    device.setDotsPerMeterY(qRound(300 / 0.0254));
    QFont font = GraphicsSimpleTextItem::plainFont(item->textFont());
    font.setPointSize(pointSize);
    return QFontMetrics(font, &device).boundingRect(room, item->textFlags(), item->text());
}

// The extent of a given text at a point size, as the item measures it.
QRect measureText(const GraphicsSimpleTextItem *item, int pointSize, const QRect &room, const QString &text)
{
    QImage device(1, 1, QImage::Format_ARGB32);
    device.setDotsPerMeterX(qRound(300 / 0.0254));
    device.setDotsPerMeterY(qRound(300 / 0.0254));
    QFont font = GraphicsSimpleTextItem::plainFont(item->textFont());
    font.setPointSize(pointSize);
    return QFontMetrics(font, &device).boundingRect(room, item->textFlags(), text);
}

} // namespace

class TestTextItem : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        AppSettings::settings()->remove(QStringLiteral("Item"));
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        GraphicsSimpleTextItem::setShapeRectHandler(nullptr);
    }

    void defaultsAndSavedOptions()
    {
        GraphicsSimpleTextItem text(QRect(0, 0, 200, 50), false);
        QCOMPARE(text.property("textSource").toInt(), int(GraphicsItem::Keyboard));
        QCOMPARE(text.black, GraphicsItem::K);
        QCOMPARE(int(text.textAlign()), 33);
        QCOMPARE(text.textColor(), QColor(0, 0, 0, 255));
        QCOMPARE(text.textFont().family(), QStringLiteral("Arial"));
        QVERIFY(text.textFont().overline());
        QVERIFY(!text.textFont().kerning());

        text.setProperty("wordwrap", true);
        text.setProperty("textcolor", QColor(Qt::red));
        text.setProperty("textAlign", int(Qt::AlignRight | Qt::AlignBottom));
        text.setProperty("lineType", int(GraphicsSimpleTextItem::UP));
        text.setProperty("autoPointSize", true);
        QVERIFY(text.textFont().kerning());

        // A date item reads the same defaults, with its own text source.
        GraphicsSimpleTextItem date(QRect(0, 0, 200, 50), true);
        QCOMPARE(date.property("textSource").toInt(), int(GraphicsItem::PrintDate));
        QCOMPARE(date.typeName(), QStringLiteral("Text"));
        QVERIFY(date.wordWrap());
        QCOMPARE(date.textColor(), QColor(Qt::red));
        QCOMPARE(int(date.textAlign()), 66);
        QCOMPARE(date.lineType(), GraphicsSimpleTextItem::UP);
        QVERIFY(date.autoPointSize());
        QVERIFY(date.textFont().kerning());

        // The font editor hands the automatic size back in the kerning flag.
        QFont font = date.textFont();
        font.setKerning(false);
        font.setPointSize(20);
        date.setProperty("textfont", font);
        QVERIFY(!date.autoPointSize());
        QCOMPARE(option("AutoPoint").toBool(), false);
        QCOMPARE(AppSettings::value("Item/Default/Text/Font", "Point").toDouble(), 20.0);
    }

    void alignmentProperty()
    {
        GraphicsSimpleTextItem item(QRect(0, 0, 200, 50), false);
        item.setProperty("textAlign", int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignJustify));
        QCOMPARE(item.rawTextAlign(), 132);
        QCOMPARE(option("Align").toInt(), 132);
        fromXml(&item, QStringLiteral("<text TextAlign=\"8\"/>"));
        QCOMPARE(item.rawTextAlign(), 8);
        QCOMPARE(int(item.textAlign()), 33);
    }

    void alignments_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("column"); // 0 left, 1 centre, 2 right
        QTest::addColumn<int>("row");    // 0 top, 1 centre, 2 bottom
        const int h[] = {int(Qt::AlignLeft), int(Qt::AlignHCenter), int(Qt::AlignRight)};
        const int v[] = {int(Qt::AlignTop), int(Qt::AlignVCenter), int(Qt::AlignBottom)};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                QTest::addRow("%d", h[c] | v[r]) << (h[c] | v[r]) << c << r;
    }

    // The nine alignments place the text in the corners, edges and centre of
    // the item's rectangle.
    void alignments()
    {
        QFETCH(int, align);
        QFETCH(int, column);
        QFETCH(int, row);
        TextSide<QGraphicsScene> side(QStringLiteral("Hx"), QSize(400, 200));
        side.item->setPenWidth(0);
        side.item->setProperty("textAlign", align);
        const QRect ink = inkBox(side.screen());
        QVERIFY(!ink.isEmpty());
        const QRect item(kMargin, kMargin, 400, 200);
        const int slack = 30;
        const int x[] = {ink.left() - item.left(), ink.center().x() - item.center().x(),
                         item.right() - ink.right()};
        const int y[] = {ink.top() - item.top(), ink.center().y() - item.center().y(),
                         item.bottom() - ink.bottom()};
        QVERIFY2(qAbs(x[column]) < slack, qPrintable(QString::number(x[column])));
        QVERIFY2(qAbs(y[row]) < slack, qPrintable(QString::number(y[row])));
    }

    // A line feed breaks the line; word wrap breaks long texts; without it a
    // long text stays on one line.
    void lineBreaks()
    {
        TextSide<QGraphicsScene> side(QStringLiteral("AB\nCD"), QSize(500, 300));
        side.item->setPenWidth(0);
        QCOMPARE(inkBands(side.screen()), 2);
        side.item->setText(QStringLiteral("AB CD"));
        QCOMPARE(inkBands(side.screen()), 1);

        side.item->setText(QStringLiteral("Wrapped words on a narrow card item"));
        QCOMPARE(inkBands(side.screen()), 1);
        side.item->setProperty("wordwrap", true);
        QVERIFY(inkBands(side.screen()) >= 2);
    }

    void spacingAndStretch()
    {
        TextSide<QGraphicsScene> side(QStringLiteral("IIIII"), QSize(1000, 200));
        side.item->setPenWidth(0);
        const int plain = inkBox(side.screen()).width();
        side.item->setProperty("letterSpacing", 20);
        QCOMPARE(side.item->property("letterSpacing").toInt(), 20);
        const int spaced = inkBox(side.screen()).width();
        side.item->setProperty("letterSpacing", 40);
        const int wider = inkBox(side.screen()).width();
        // Four gaps widen by the spacing each, linearly.
        QVERIFY2(spaced > plain + 4 * 20 && qAbs((wider - plain) - 2 * (spaced - plain)) <= 4,
                 qPrintable(QString("%1 %2 %3").arg(plain).arg(spaced).arg(wider)));

        side.item->setProperty("letterSpacing", 0);
        side.item->setText(QStringLiteral("MMMM"));
        const int normal = inkBox(side.screen()).width();
        side.item->setProperty("stretch", 200);
        QCOMPARE(side.item->property("stretch").toInt(), 200);
        const int wide = inkBox(side.screen()).width();
        QVERIFY2(wide > normal * 1.8 && wide < normal * 2.2, qPrintable(QString("%1 %2").arg(normal).arg(wide)));
    }

    // Opaque black is drawn without antialiasing; any other colour, black
    // with alpha 254 too, with it.
    void antialiasing()
    {
        TextSide<QGraphicsScene> side(QStringLiteral("Sharp 0"), QSize(600, 200));
        side.item->setPenWidth(0);
        QVERIFY(!hasGreyEdge(side.screen()));
        side.item->setProperty("textcolor", QColor(0, 0, 0, 254));
        QVERIFY(hasGreyEdge(side.screen()));
    }

    // Lines above and below take the pen's width out of the text's room and
    // lie inside the item; a line type switches the outline shape off.
    void borderLines()
    {
        TextSide<QGraphicsScene> side(QStringLiteral("Bound"), QSize(400, 150));
        side.item->setShapeType(GraphicsItem::Shape_Rect);
        side.item->setProperty("lineType", int(GraphicsSimpleTextItem::BIND));
        QCOMPARE(side.item->shapetype, GraphicsItem::Shape_NO);
        side.item->setPenWidth(1.0); // 1 mm: 12 pixels at 300 dpi
        QCOMPARE(side.item->penWidthPixels(), 12);
        const QRectF local = side.item->localRect();
        QCOMPARE(side.item->textRect(local, 12), local.adjusted(0, 12, 0, -12));
        QCOMPARE(side.item->itemRectForText(local.adjusted(0, 12, 0, -12), 12), local);

        side.item->setText(QString());
        const QImage image = side.screen();
        // Lines of 12 rows at the top and bottom edges of the item, nothing outside.
        for (int y = kMargin; y < kMargin + 12; ++y)
            QVERIFY2(isInk(image.pixel(kMargin + 200, y)), qPrintable(QString::number(y)));
        for (int y = kMargin + 150 - 12; y < kMargin + 150; ++y)
            QVERIFY2(isInk(image.pixel(kMargin + 200, y)), qPrintable(QString::number(y)));
        QVERIFY(!isInk(image.pixel(kMargin + 200, kMargin - 1)));
        QVERIFY(!isInk(image.pixel(kMargin + 200, kMargin + 150)));
        QVERIFY(!isInk(image.pixel(kMargin + 200, kMargin + 75)));
        QCOMPARE(inkBox(image), QRect(kMargin, kMargin, 400, 150));

        side.item->setProperty("lineType", int(GraphicsSimpleTextItem::DOWN));
        QCOMPARE(side.item->textRect(local, 12), local.adjusted(0, 0, 0, -12));
        QVERIFY(!isInk(side.screen().pixel(kMargin + 200, kMargin + 3)));
        side.item->setProperty("lineType", int(GraphicsSimpleTextItem::UP));
        QCOMPARE(side.item->textRect(local, 12), local.adjusted(0, 12, 0, 0));
        QVERIFY(!isInk(side.screen().pixel(kMargin + 200, kMargin + 147)));
    }

    // The three print passes follow the colour rules: opaque black text of a
    // black-resin item prints on the black panel only, coloured text on the
    // colour panel only, and text never prints in the overlay.
    void printPasses()
    {
        TextSide<QGraphicsScene> side(QStringLiteral("Pass"), QSize(400, 150));
        side.item->setPenWidth(0);
        auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 80; };
        QVERIFY(inkBox(side.pass(GraphicsItem::RbYMC)).isEmpty());
        QVERIFY(!inkBox(side.pass(GraphicsItem::RbK)).isEmpty());
        QVERIFY(inkBox(side.pass(GraphicsItem::RbO)).isEmpty());

        side.item->setProperty("textcolor", QColor(Qt::red));
        QVERIFY(!inkBox(side.pass(GraphicsItem::RbYMC), red).isEmpty());
        QVERIFY(inkBox(side.pass(GraphicsItem::RbK)).isEmpty());

        side.item->setBlackType(GraphicsItem::YMC);
        side.item->setProperty("textcolor", QColor(Qt::black));
        QVERIFY(!inkBox(side.pass(GraphicsItem::RbYMC)).isEmpty());
        QVERIFY(inkBox(side.pass(GraphicsItem::RbK)).isEmpty());
    }

    // The automatic size is measured while painting, drawn at once, and
    // stored right after the paint as the largest whole point size that fits.
    void automaticPointSize()
    {
        TextSide<DrawScene> side(QStringLiteral("A rather long name for a small field"), QSize(300, 60));
        side.scene.setSceneRect(0, 0, 340, 100);
        side.item->setPenWidth(0);
        side.item->setProperty("autoPointSize", true);
        QFont font = side.item->textFont();
        font.setPointSize(40);
        side.item->setProperty("textfont", QVariant::fromValue(font)); // keeps the kerning marker
        QVERIFY(side.item->autoPointSize());
        QSignalSpy changed(&side.scene, &DrawScene::itemPropertieschanged);

        const QImage drawn = side.pass(GraphicsItem::RbK);
        QCOMPARE(side.item->textFont().pointSize(), 40); // painting changed nothing
        QCoreApplication::processEvents();
        const int fitted = side.item->textFont().pointSize();
        QVERIFY2(fitted < 40 && fitted > 3, qPrintable(QString::number(fitted)));
        QCOMPARE(changed.count(), 1);

        const QRect room = side.item->textRect(side.item->localRect(), 0).toRect();
        const QRect atSize = measure(side.item, fitted, room);
        QVERIFY(atSize.width() <= room.width() && atSize.height() <= room.height());
        const QRect larger = measure(side.item, fitted + 1, room);
        QVERIFY(larger.width() > room.width() || larger.height() > room.height());

        // The first paint already showed the fitted size.
        QCOMPARE(side.pass(GraphicsItem::RbK), drawn);
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1);

        // A growing item lets the text grow again.
        side.item->setWidthU(side.item->widthU * 2);
        side.item->normalizeGeometry();
        side.pass(GraphicsItem::RbK);
        QCoreApplication::processEvents();
        QVERIFY(side.item->textFont().pointSize() > fitted);
    }

    // Nothing to measure: the size stays and nothing divides by zero.
    void automaticPointSizeWithoutExtent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::newRow("empty text") << QString() << QSize(300, 60);
        QTest::newRow("zero width") << QStringLiteral("Text") << QSize(0, 60);
        QTest::newRow("zero height") << QStringLiteral("Text") << QSize(300, 0);
    }

    void automaticPointSizeWithoutExtent()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        TextSide<QGraphicsScene> side(text, size);
        side.item->setPenWidth(0);
        side.item->setProperty("autoPointSize", true);
        QCOMPARE(side.item->textFont().pointSize(), 12);
        side.pass(GraphicsItem::RbK);
        QCoreApplication::processEvents();
        QCOMPARE(side.item->textFont().pointSize(), 12);
    }

    // Fit to content measures in the next paint and hands the fitted
    // rectangle to the editor's resize command; a fitting item hands an empty
    // one, so that the operator can be told.
    void fitToContent()
    {
        QList<QRectF> requests;
        GraphicsSimpleTextItem::setShapeRectHandler([&requests](GraphicsItem *item, const QRectF &rect) {
            requests.append(rect);
            if (!rect.isNull())
                item->fitToCard(rect);
        });
        TextSide<DrawScene> side(QStringLiteral("Fit me"), QSize(600, 200));
        side.scene.setSceneRect(0, 0, 640, 240);
        side.item->setPenWidth(0);
        side.item->requestFitToContent();
        QVERIFY(side.item->fitRequested());
        side.pass(GraphicsItem::RbK);
        QVERIFY(!side.item->fitRequested());
        QVERIFY(requests.isEmpty()); // not from inside the paint
        QCoreApplication::processEvents();
        QCOMPARE(requests.size(), 1);

        const QRectF measured = QFontMetricsF(GraphicsSimpleTextItem::plainFont(side.item->textFont()))
                                    .boundingRect(QStringLiteral("Fit me"));
        QVERIFY(requests.first().width() < 300);
        QVERIFY(qAbs(requests.first().height() - measured.height() * 300 / 96) < 3);
        // Top-left alignment keeps the top-left corner.
        QCOMPARE(requests.first().topLeft(), QPointF(kMargin, kMargin));
        QCOMPARE(side.item->localRect().size(), requests.first().size());

        const QRectF fitted = side.item->mapRectToScene(side.item->localRect());
        side.item->requestFitToContent();
        side.pass(GraphicsItem::RbK);
        QCoreApplication::processEvents();
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests.last().isNull());
        QCOMPARE(side.item->mapRectToScene(side.item->localRect()), fitted);

        // Without an editor the item fits itself, and a fitting one stays.
        GraphicsSimpleTextItem::setShapeRectHandler(nullptr);
        side.item->requestFitToContent();
        side.pass(GraphicsItem::RbK);
        QCoreApplication::processEvents();
        QCOMPARE(side.item->mapRectToScene(side.item->localRect()), fitted);
    }

    // Automatic point size fits line breaks and wrapped words as they are
    // drawn: every line inside the item.
    void automaticPointSizeOfSeveralLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("lines");
        QTest::newRow("line breaks") << QStringLiteral("First line\nSecond\nThird line here") << false << 3;
        QTest::newRow("wrapped words") << QStringLiteral("Words that wrap onto several lines of a narrow field") << true << 2;
    }

    void automaticPointSizeOfSeveralLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        QFETCH(int, lines);
        TextSide<DrawScene> side(text, QSize(300, 200));
        side.scene.setSceneRect(0, 0, 340, 240);
        side.item->setPenWidth(0);
        side.item->setProperty("wordwrap", wrap);
        side.item->setProperty("autoPointSize", true);
        QFont font = side.item->textFont();
        font.setPointSize(60);
        side.item->setProperty("textfont", QVariant::fromValue(font));
        side.pass(GraphicsItem::RbK);
        QCoreApplication::processEvents();
        const int fitted = side.item->textFont().pointSize();
        QVERIFY2(fitted < 60 && fitted > 3, qPrintable(QString::number(fitted)));

        const QRect room = side.item->textRect(side.item->localRect(), 0).toRect();
        QString drawn = text;
        drawn.replace('\n', QChar(0x2028));
        const QRect atSize = measureText(side.item, fitted, room, drawn);
        QVERIFY2(atSize.width() <= room.width() && atSize.height() <= room.height(), qPrintable(QString::number(fitted)));

        // Drawn: every line shows, and the ink stays inside the item.
        const QImage image = side.pass(GraphicsItem::RbK);
        QVERIFY2(inkBands(image) >= lines, qPrintable(QString::number(inkBands(image))));
        const QRect item(kMargin, kMargin, 300, 200);
        QVERIFY(item.contains(inkBox(image)));
    }

    // Fit to content fits the drawn lines: line breaks make it taller, words
    // that wrap stay within the width and take the height they need; an
    // empty text has no content to fit and keeps the item's size.
    void fitToContentOfSeveralLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("line breaks") << QStringLiteral("Name\nStreet 12\nTown") << false;
        QTest::newRow("wrapped words") << QStringLiteral("Words that wrap onto several lines") << true;
        QTest::newRow("empty") << QString() << false;
    }

    void fitToContentOfSeveralLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        // The lines the text makes at this width when height is no limit.
        TextSide<DrawScene> tall(text, QSize(200, 600));
        tall.item->setPenWidth(0);
        tall.item->setProperty("wordwrap", wrap);
        const int lines = inkBands(tall.pass(GraphicsItem::RbK));

        QList<QRectF> requests;
        GraphicsSimpleTextItem::setShapeRectHandler([&requests](GraphicsItem *item, const QRectF &rect) {
            requests.append(rect);
            if (!rect.isNull())
                item->fitToCard(rect);
        });
        TextSide<DrawScene> side(text, QSize(200, 40));
        side.scene.setSceneRect(0, 0, 640, 640);
        side.item->setPenWidth(0);
        side.item->setProperty("wordwrap", wrap);
        const QSizeF before = side.item->localRect().size();
        side.item->requestFitToContent();
        side.pass(GraphicsItem::RbK);
        QCoreApplication::processEvents();
        if (text.isEmpty()) {
            QVERIFY(requests.isEmpty());
            QCOMPARE(side.item->localRect().size(), before);
            return;
        }
        QVERIFY(lines >= 2);
        QCOMPARE(requests.size(), 1);
        if (wrap)
            QVERIFY(requests.first().width() <= before.width());
        QVERIFY(requests.first().height() > before.height());
        // Every line shows, inside the fitted item.
        const QImage image = side.pass(GraphicsItem::RbK);
        QCOMPARE(inkBands(image), lines);
        const QRectF fitted = side.item->mapRectToScene(side.item->localRect());
        QVERIFY(fitted.adjusted(-1, -1, 1, 1).contains(QRectF(inkBox(image))));
    }

    void xmlRoundTrip_data()
    {
        QTest::addColumn<bool>("isDate");
        QTest::newRow("text") << false;
        QTest::newRow("date") << true;
    }

    void xmlRoundTrip()
    {
        QFETCH(bool, isDate);
        GraphicsSimpleTextItem item(QRect(0, 0, 300, 80), QStringLiteral("Name \"<&>\""), isDate);
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(13.5);
        font.setBold(true);
        font.setItalic(true);
        font.setStrikeOut(true);
        font.setOverline(true);
        item.setProperty("textfont", font);
        item.setProperty("letterSpacing", 3);
        item.setProperty("stretch", 120);
        item.setProperty("textcolor", QColor(10, 20, 30, 40));
        item.setProperty("wordwrap", true);
        item.setProperty("autoPointSize", true);
        item.setProperty("textAlign", 132);
        item.setProperty("lineType", int(GraphicsSimpleTextItem::BIND));
        item.setTextPrefix(QStringLiteral("No. "));

        const QString xml = toXml(&item);
        QVERIFY(xml.startsWith(isDate ? QLatin1String("<date ") : QLatin1String("<text ")));
        QVERIFY(xml.contains(QLatin1String(" LeterSpacing=\"3\"")));
        QVERIFY(xml.contains(QLatin1String(" textColor=\"#280a141e\"")));
        QVERIFY(xml.contains(QLatin1String(" PointSize=\"13.5\" Bold=\"1\" Italic=\"1\"")));

        GraphicsSimpleTextItem read(QRect(0, 0, 10, 10), isDate);
        fromXml(&read, xml);
        QCOMPARE(toXml(&read), xml);
        QCOMPARE(read.text(), item.text());
        QCOMPARE(read.letterSpacing(), 3);
        QVERIFY(read.textFont().kerning());
        QCOMPARE(read.textColor(), QColor(10, 20, 30, 40));

        std::unique_ptr<QGraphicsItem> copy(item.clone());
        QCOMPARE(toXml(static_cast<GraphicsItem *>(static_cast<GraphicsSimpleTextItem *>(copy.get()))), xml);
    }

    // Missing attributes read as 0: the size stays, the family and colour
    // become empty and invalid.
    void readsSparseElements()
    {
        GraphicsSimpleTextItem item(QRect(0, 0, 10, 10), false);
        fromXml(&item, QStringLiteral("<text string=\"X\" AutoPointSize=\"1\" Kerning=\"0\"><extra/></text>"));
        QCOMPARE(item.text(), QStringLiteral("X"));
        QCOMPARE(item.textFont().pointSize(), 12);
        QVERIFY(item.textFont().family().isEmpty());
        QVERIFY(!item.textColor().isValid());
        QVERIFY(item.autoPointSize());
        QVERIFY(item.textFont().kerning());
    }
};

TOMBRA_TEST_MAIN(TestTextItem)
#include "tst_textitem.moc"
