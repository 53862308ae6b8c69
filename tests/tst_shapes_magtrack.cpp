/*
 * Tests for the magnetic track item: where it sits on the card and how it is turned, its defaults,
 * text validation, encoding problems and encoded capitals, painting only on screen, XML round
 * trips, and how DrawScene keeps three tracks on a card's back side. Positions are checked against
 * fixed expected centres for 1012 x 648 and 648 x 1012 cards. Text is seen three ways: trackText
 * as stored, sourceText(false) as shown on screen with its prefix and suffix, and sourceText(true)
 * as handed to the encoder. encodingProblem gives the message for a text the encoder cannot write,
 * or an empty string when there is none.
 */
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppUnit.h"
#include "editor/DrawScene.h"
#include "items/GraphicsMagTrackItem.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

// Magnetic track items: placement on the card, text rules, painting, XML and
// the back side's three tracks.
class TestShapesMagTrack : public QObject
{
    Q_OBJECT

    static QList<GraphicsMagTrackItem *> tracksOf(QGraphicsScene &scene)
    {
        // Tracks are collected in ascending stacking order. Only items whose type() is the base
        // GraphicsItem::Type are cast, and the dynamic_cast drops other kinds that share that
        // type.
        QList<GraphicsMagTrackItem *> tracks;
        const QList<QGraphicsItem *> all = scene.items(Qt::AscendingOrder);
        for (QGraphicsItem *item : all) {
            if (item->type() == GraphicsItem::Type) {
                if (auto *track = dynamic_cast<GraphicsMagTrackItem *>(static_cast<GraphicsItem *>(item)))
                    tracks.append(track);
            }
        }
        return tracks;
    }

    static GraphicsMagTrackItem *named(QGraphicsScene &scene, const QString &name)
    {
        // Returns the first track with that object name, or nullptr; a second track with the same
        // name is never reached.
        for (GraphicsMagTrackItem *track : tracksOf(scene)) {
            if (track->objectName() == name)
                return track;
        }
        return nullptr;
    }

    // A tolerance of 1e-6 is needed because the expected positions are fractional.
    static bool near(double a, double b) { return qAbs(a - b) < 1e-6; }

private slots:
    void init()
    {
        // Both axes are fixed because the height and the stripe checks below are computed with 300
        // in each direction.
        AppSettings::setValue("Application", "DocDpiX", 300.0);
        AppSettings::setValue("Application", "DocDpiY", 300.0);
        AppUnit::setUnit(AppUnit::MM);
    }

    void placement_data()
    {
        // On a landscape card the track lies flat with its centre at half the width. On a portrait
        // card it is turned 90 degrees and measured the same distance in from the right edge, 648
        // - 76.7715 = 571.2285. A 600 x 600 card takes the portrait branch, so track 2 sits at 600
        // - 124.0155 and its length follows the 600 side. Neighbouring tracks are 47.244 apart.
        QTest::addColumn<int>("track");
        QTest::addColumn<QSizeF>("card");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("length");
        const QSizeF landscape(1012, 648), portrait(648, 1012);
        QTest::newRow("track 1 landscape") << 1 << landscape << QPointF(506, 76.7715) << 0.0 << 1012.0;
        QTest::newRow("track 2 landscape") << 2 << landscape << QPointF(506, 124.0155) << 0.0 << 1012.0;
        QTest::newRow("track 3 landscape") << 3 << landscape << QPointF(506, 171.2595) << 0.0 << 1012.0;
        QTest::newRow("track 1 portrait") << 1 << portrait << QPointF(571.2285, 506) << 90.0 << 1012.0;
        QTest::newRow("square counts as portrait") << 2 << QSizeF(600, 600) << QPointF(600 - 124.0155, 300)
                                                   << 90.0 << 600.0;
    }

    void placement()
    {
        QFETCH(int, track);
        QFETCH(QSizeF, card);
        QFETCH(QPointF, centre);
        QFETCH(double, angle);
        QFETCH(double, length);
        const QRectF cardRect(QPointF(0, 0), card);
        GraphicsMagTrackItem item(&cardRect, GraphicsMagTrackItem::MagTrack(track));
        QVERIFY2(near(item.pos().x(), centre.x()) && near(item.pos().y(), centre.y()),
                 qPrintable(QString("%1,%2").arg(item.pos().x()).arg(item.pos().y())));
        QCOMPARE(item.rotation(), angle);
        // The track's length is the card's long side: 1012 for both orientations here, 600 for the
        // square.
        QCOMPARE(item.m_width, length);
        QVERIFY(near(item.m_height, 35.433));
        // The stripe's offset above the item and its height both scale with the DPI of 300 set in
        // init.
        QVERIFY(near(item.m_stripeRect.top(), -35.433 / 2 - 300 * 5 * 0.003937));
        QVERIFY(near(item.m_stripeRect.height(), 300 * 125 * 0.003937));
        // A placed track is locked and lacks ItemIsMovable.
        QVERIFY(item.itemLock());
        QVERIFY(!(item.flags() & QGraphicsItem::ItemIsMovable));
    }

    void trackDefaults()
    {
        const QRectF card(0, 0, 1012, 648);
        GraphicsMagTrackItem item(&card, GraphicsMagTrackItem::track2);
        // The name and the prefix come from the track number, and by default the prefix is a label
        // that the encoder ignores.
        QCOMPARE(item.objectName(), QString("Track 2"));
        QCOMPARE(item.getTextPrefix(), QString("Track 2: "));
        QVERIFY(item.getIgnorePrefix());
        QCOMPARE(item.zValue(), 1000.0);
        QVERIFY(!item.itemPrint());
        // Default bpi differs by track: 75 on this track 2 item and 210 on the track 3 item below.
        QCOMPARE(item.getT2Bpi(), 75);
        QCOMPARE(item.getMagEncode(), GraphicsMagTrackItem::HasData);
        QCOMPARE(item.typeName(), QString("MagTrack"));
        QCOMPARE(item.itemKind(), 6);
        // clone gives null for a track, so tracks are never duplicated by cloning.
        QVERIFY(!item.clone());
        // The white text shows on the black stripe, as checked in paintsTheStripeOnScreenOnly.
        QCOMPARE(item.m_textColor, QColor(255, 255, 255));

        GraphicsMagTrackItem withText(&card, QString("abc"), GraphicsMagTrackItem::track3);
        // Text is stored in capitals, both from the constructor and through the trackText
        // property.
        QCOMPARE(withText.trackText(), QString("ABC"));
        QCOMPARE(withText.getT2Bpi(), 210);
        // On screen the name shows before the text; the encoded text has no prefix.
        QCOMPARE(withText.sourceText(false), QString("Track 3: ABC"));
        QCOMPARE(withText.sourceText(true), QString("ABC"));
        withText.setProperty("trackText", "x1");
        QCOMPARE(withText.trackText(), QString("X1"));
    }

    void textRules_data()
    {
        // exactMatch needs the whole text to match, so any single bad character, including a final
        // line feed or blank, fails it. An empty text fails on every track, and track 1 also
        // refuses a blank inside the text.
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("track 2 digits and separators") << 2 << "0123456789<=>:" << true;
        QTest::newRow("track 2 letter") << 2 << "12A4" << false;
        QTest::newRow("track 3 digits") << 3 << "998877" << true;
        QTest::newRow("track 1 letters and signs") << 1 << "AbZ09!\"#$&'()*+,-./:;<=>@^_[]" << true;
        QTest::newRow("track 1 per cent") << 1 << "AB%" << false;
        QTest::newRow("track 1 question mark") << 1 << "AB?" << false;
        QTest::newRow("track 1 space") << 1 << "A B" << false;
        QTest::newRow("empty track 1") << 1 << "" << false;
        QTest::newRow("empty track 2") << 2 << "" << false;
        // The whole text: a final line feed or a blank is no track character.
        QTest::newRow("track 2 with a final line feed") << 2 << "1234\n" << false;
        QTest::newRow("track 1 with a final line feed") << 1 << "ABC\n" << false;
        QTest::newRow("track 3 with a final blank") << 3 << "998877 " << false;
    }

    void textRules()
    {
        QFETCH(int, track);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Checking the text rules needs no card rect.
        GraphicsMagTrackItem item(nullptr, GraphicsMagTrackItem::MagTrack(track));
        QCOMPARE(item.trackValidator().exactMatch(text), valid);
    }

    // A record's value is encoded in capitals on track 1; what is refused
    // is named and counted as the record writes it.
    void refusalsNameTheWrittenText_data()
    {
        QTest::addColumn<QString>("written");
        // capitalsFrom and capitalsTo bound the part of the written text that is turned into
        // capitals. A character outside that range is judged as written, like the x at index 0 of
        // "xAB" with range 1 to 3. Length is counted after capitals: 78 A's plus ß are 79
        // characters written but 80 encoded, which is over track 1's limit of 79, and the message
        // gives both counts.
        QTest::addColumn<int>("capitalsFrom");
        QTest::addColumn<int>("capitalsTo");
        QTest::addColumn<QString>("problem");
        const QString s78(78, QLatin1Char('A'));
        QTest::newRow("e acute") << "José" << 0 << 4 << "Track 1 cannot hold the character \"é\".";
        QTest::newRow("u umlaut") << "Müller" << 0 << 6 << "Track 1 cannot hold the character \"ü\".";
        // Characters whose capitals are plain letters pass with no problem: ß becomes SS, the
        // dotless i becomes I, the ff ligature becomes FF, and the Kelvin sign is accepted too.
        QTest::newRow("sharp s becomes SS") << "Straße" << 0 << 6 << "";
        QTest::newRow("dotless i becomes I") << "ılık" << 0 << 4 << "";
        QTest::newRow("lower case outside the capitals") << "xAB" << 1 << 3
                                                         << "Track 1 cannot hold the character \"x\".";
        QTest::newRow("79 written, 80 in capitals") << s78 + "ß" << 0 << 79
                                                    << "Track 1 holds at most 79 characters; the text has 79, which "
                                                       "are 80 in capitals.";
        QTest::newRow("80 written") << s78 + "AB" << 0 << 80
                                    << "Track 1 holds at most 79 characters; the text has 80.";
        QTest::newRow("79 written, all capitals") << s78 + "a" << 0 << 79 << "";
        // Named as the operator sees the character: a letter with its
        // combining mark, a CR LF pair.
        const QString decomposed = QStringLiteral("e") + QChar(0x0301);
        // A refused letter is named together with its combining mark, as the two code points the
        // operator sees as one character.
        QTest::newRow("decomposed e acute") << "Jos" + decomposed + "X" << 0 << 5
                                            << "Track 1 cannot hold the character \"" + decomposed + "\".";
        // Characters that do not show are named by code point: the CR LF pair as U+000D U+000A,
        // and the zero-width joiner together with the A before it.
        QTest::newRow("CR LF") << "AB\r\nC" << 0 << 5 << "Track 1 cannot hold the character \"U+000D U+000A\".";
        QTest::newRow("a mark that does not show") << "A" + QString(QChar(0x200D)) + "B" << 0 << 3
                                                   << "Track 1 cannot hold the character \"A U+200D\".";
        QTest::newRow("ff ligature becomes FF") << QString(QChar(0xFB00)) + "X" << 0 << 2 << "";
        QTest::newRow("kelvin sign") << QString(QChar(0x212A)) << 0 << 1 << "";
    }
    void refusalsNameTheWrittenText()
    {
        QFETCH(QString, written);
        QFETCH(int, capitalsFrom);
        QFETCH(int, capitalsTo);
        QFETCH(QString, problem);
        // The static form takes the track number, the written text and the range to put in
        // capitals; an empty string means the text can be encoded.
        QCOMPARE(GraphicsMagTrackItem::encodingProblem(1, written, capitalsFrom, capitalsTo), problem);
    }

    // What the encoder takes: the capitals, composed; a character that is
    // canonically another one is that one.
    void encodedTextIsComposedCapitals_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("sharp s") << "Straße" << "STRASSE";
        QTest::newRow("kelvin sign") << QString(QChar(0x212A)) + "elvin" << "KELVIN";
        QTest::newRow("ff ligature") << QString(QChar(0xFB00)) << "FF";
        QTest::newRow("dotless i") << QString(QChar(0x0131)) << "I";
        QTest::newRow("decomposed e acute") << QStringLiteral("e") + QChar(0x0301) << QString(QChar(0x00C9));
    }
    void encodedTextIsComposedCapitals()
    {
        QFETCH(QString, written);
        QFETCH(QString, encoded);
        // Capitals are composed afterwards, so e plus a combining acute encodes as the single É,
        // U+00C9.
        QCOMPARE(GraphicsMagTrackItem::encodedText(written, 0, written.size()), encoded);
        GraphicsMagTrackItem track(nullptr, GraphicsMagTrackItem::track1);
        track.setObjectName("Track 1");
        // The same text read from column "v" of a database record must reach sourceText(true)
        // encoded the same way.
        track.setTextSource(GraphicsItem::Database);
        track.setDbColumn("v");
        QVariantMap record;
        record.insert("v", written);
        track.setDbRowDataMap(record);
        QCOMPARE(track.sourceText(true), encoded);
    }

    void lengthLimits()
    {
        const int expected[] = {79, 40, 107};
        for (int track = 1; track <= 3; ++track) {
            GraphicsMagTrackItem item(nullptr, GraphicsMagTrackItem::MagTrack(track));
            // The limits are 79, 40 and 107 characters for tracks 1 to 3; 79 is the limit named in
            // the track 1 refusal messages.
            QCOMPARE(item.maxTrackLength(), expected[track - 1]);
        }
    }

    void changedTrackNumberMovesButKeepsTheName()
    {
        QGraphicsScene scene(0, 0, 1012, 648);
        auto *item = new GraphicsMagTrackItem(nullptr, GraphicsMagTrackItem::track1);
        scene.addItem(item);
        // With no card rect passed, the track is expected at the same track 1 height as on a 1012
        // x 648 card, the scene's size.
        item->placeOnCard(nullptr);
        QVERIFY(near(item->pos().y(), 76.7715));
        // Setting trackFlag through the property system moves the item to the track 3 height but
        // keeps its name and prefix; reading XML in xmlRoundTrip does rename the item.
        item->setProperty("trackFlag", int(GraphicsMagTrackItem::track3));
        QVERIFY(near(item->pos().y(), 171.2595));
        QCOMPARE(item->objectName(), QString("Track 1"));
        QCOMPARE(item->getTextPrefix(), QString("Track 1: "));
        QVERIFY(item->itemLock());
    }

    void paintsTheStripeOnScreenOnly()
    {
        QGraphicsScene scene(0, 0, 1012, 648);
        const QRectF card = scene.sceneRect();
        auto *track1 = new GraphicsMagTrackItem(&card, GraphicsMagTrackItem::track1);
        auto *track2 = new GraphicsMagTrackItem(&card, QString("123"), GraphicsMagTrackItem::track2);
        scene.addItem(track1);
        scene.addItem(track2);

        // A QPixmap target is expected to get the stripe and a QImage target not, so the pixmap
        // plays the screen and the image the printout.
        QPixmap screen(1012, 648);
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            scene.render(&painter, card, card);
        }
        const QImage shown = screen.toImage();
        // The stripe starts 4.5 mm from the edge and is 12.5 mm wide.
        QCOMPARE(shown.pixelColor(500, 60), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(500, 195), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(500, 45), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(500, 210), QColor(Qt::white));
        // The white text of track 2 shows on the black stripe.
        bool whiteOnStripe = false;
        // Searches the left 300 pixels of track 2's band, y 110 to 139, for any pixel with
        // lightness over 200.
        for (int x = 0; x < 300 && !whiteOnStripe; ++x) {
            for (int y = 110; y < 140 && !whiteOnStripe; ++y)
                whiteOnStripe = shown.pixelColor(x, y).lightness() > 200;
        }
        QVERIFY(whiteOnStripe);

        QImage printed(1012, 648, QImage::Format_ARGB32);
        printed.fill(Qt::white);
        {
            QPainter painter(&printed);
            scene.render(&painter, card, card);
        }
        QCOMPARE(printed.pixelColor(500, 60), QColor(Qt::white));
    }

    void xmlRoundTrip()
    {
        const QRectF card(0, 0, 1012, 648);
        GraphicsMagTrackItem source(&card, QString("1234"), GraphicsMagTrackItem::track2);
        // These enum values are written as numbers: JIS_II as 2, High_Co as 1 and Yes as 1.
        source.setMagEncodeMode(GraphicsMagTrackItem::JIS_II);
        source.setMagCoercivity(GraphicsMagTrackItem::High_Co);
        source.setMagEncode(GraphicsMagTrackItem::Yes);
        source.setT2Bpi(150);
        QString xml;
        {
            QXmlStreamWriter writer(&xml);
            source.writeXml(&writer);
        }
        QVERIFY(xml.startsWith("<MagTrack "));
        QVERIFY(xml.contains("MagTrack=\"2\"") && xml.contains("MagT2Bpi=\"150\"")
                && xml.contains("MagEncodeMode=\"2\"") && xml.contains("MagCoercivity=\"1\"")
                && xml.contains("MagEncode=\"1\"") && xml.contains("string=\"1234\""));

        // The reader builds a track-1 item on the card, then reads the element.
        GraphicsMagTrackItem read(&card, GraphicsMagTrackItem::track1);
        QXmlStreamReader reader(xml);
        QVERIFY(reader.readNextStartElement());
        QVERIFY(read.readXml(&reader));
        // Reading switches this track 1 item to track 2 and renames it, prefix included, unlike
        // the trackFlag property change.
        QCOMPARE(read.getTrackFlag(), GraphicsMagTrackItem::track2);
        QCOMPARE(read.objectName(), QString("Track 2"));
        QCOMPARE(read.getTextPrefix(), QString("Track 2: "));
        QCOMPARE(read.trackText(), QString("1234"));
        QCOMPARE(read.getT2Bpi(), 150);
        QCOMPARE(read.getMagEncodeMode(), GraphicsMagTrackItem::JIS_II);
        QCOMPARE(read.getMagCoercivity(), GraphicsMagTrackItem::High_Co);
        // The y position is compared with the source's within 0.01.
        QVERIFY(qAbs(read.pos().y() - source.pos().y()) < 1e-2);
        QVERIFY(read.itemLock());
    }

    // A document keeps whatever text its tracks hold: a text the stripe
    // cannot take belongs to print time, where the track tells it (as
    // encodingProblem), never to reading. A blank is data of track 1.
    void readingKeepsEveryTrackText_data()
    {
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("text");
        // Each text is patched into the written empty string attribute, so only the reading path
        // judges it.
        QTest::addColumn<QString>("problem");
        QTest::newRow("track 1 sentinels") << 1 << 1 << "BOB?LEE%"
                                           << "Track 1 cannot hold the character \"?\". It marks the end of the "
                                              "track's data.";
        QTest::newRow("track 2 start sentinel") << 2 << 1 << "12;34"
                                                << "Track 2 cannot hold the character \";\". It marks the start "
                                                   "of the track's data.";
        QTest::newRow("track 3 line feed") << 3 << 1 << "12\n" << "Track 3 cannot hold the character \"U+000A\".";
        QTest::newRow("track 2 too long") << 2 << 1 << QString(41, '1')
                                          << "Track 2 holds at most 40 characters; the text has 41.";
        QTest::newRow("track 1 blank") << 1 << 1 << "ANN LEE" << "";
        // Reading keeps the text and reports no problem for the column row with source 5, even
        // with sentinel characters. The track 1 blank is also no problem here, although textRules
        // refuses a space.
        QTest::newRow("column track") << 1 << 5 << "%X?" << "";
    }
    void readingKeepsEveryTrackText()
    {
        QFETCH(int, track);
        QFETCH(int, source);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        const QRectF card(0, 0, 1012, 648);
        GraphicsMagTrackItem written(&card, GraphicsMagTrackItem::MagTrack(track));
        written.setTextSource(GraphicsItem::TextSource(source));
        QString xml;
        {
            QXmlStreamWriter writer(&xml);
            written.writeXml(&writer);
        }
        // toHtmlEscaped escapes quotes, ampersands and angle brackets for the attribute. The line
        // feed is written as &#10; because an XML reader turns a literal line feed inside an
        // attribute into a blank.
        xml.replace(QStringLiteral("string=\"\""), QStringLiteral("string=\"%1\"").arg(text.toHtmlEscaped().replace("\n", "&#10;")));
        GraphicsMagTrackItem read(&card, GraphicsMagTrackItem::track1);
        QXmlStreamReader reader(xml);
        QVERIFY(reader.readNextStartElement());
        QVERIFY(read.readXml(&reader));
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(read.trackText(), text);
        // The instance form judges the item's current text on its current track.
        QCOMPARE(read.encodingProblem(), problem);
    }

    // Track 1 encodes the letters of a prefix and suffix that print with it
    // in capitals, as it does the value's; one marked not to print is a
    // label on screen, shown as written. What cannot be encoded in capitals
    // either is named as written.
    void printedPrefixAndSuffixInCapitals_data()
    {
        // On track 1 a printed prefix or suffix is put in capitals on screen and in the encoded
        // text, while on tracks 2 and 3 it stays as written, so the T of "Track 2: " is refused. A
        // label prefix or suffix shows on screen as written and is left out of the encoded text. é
        // shows and encodes as É, yet it is still refused and named as é.
        QTest::addColumn<int>("track");
        QTest::addColumn<bool>("prefixPrinted");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("suffixPrinted");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("problem");
        QTest::newRow("track 1, label prefix") << 1 << false << "" << false << "Track 1: ABC" << "ABC" << "";
        QTest::newRow("track 1, printed prefix") << 1 << true << "" << false << "TRACK 1: ABC"
                                                 << "TRACK 1: ABC" << "";
        QTest::newRow("track 1, printed suffix") << 1 << false << "-end" << true << "Track 1: ABC-END"
                                                 << "ABC-END" << "";
        QTest::newRow("track 1, label suffix") << 1 << true << "-end" << false << "TRACK 1: ABC-end"
                                               << "TRACK 1: ABC" << "";
        QTest::newRow("track 1, sharp s suffix") << 1 << false << "ß" << true << "Track 1: ABCSS" << "ABCSS" << "";
        QTest::newRow("track 1, e acute suffix") << 1 << false << "é" << true << "Track 1: ABCÉ" << "ABCÉ"
                                                 << "Track 1 cannot hold the character \"é\".";
        QTest::newRow("track 2, printed prefix") << 2 << true << "" << false << "Track 2: 123"
                                                 << "Track 2: 123" << "Track 2 cannot hold the character \"T\".";
        QTest::newRow("track 3, e acute suffix") << 3 << false << "é" << true << "Track 3: 123é" << "123é"
                                                 << "Track 3 cannot hold the character \"é\".";
    }
    void printedPrefixAndSuffixInCapitals()
    {
        QFETCH(int, track);
        QFETCH(bool, prefixPrinted);
        QFETCH(QString, suffix);
        QFETCH(bool, suffixPrinted);
        QFETCH(QString, screen);
        QFETCH(QString, encoded);
        QFETCH(QString, problem);
        GraphicsMagTrackItem item(nullptr, track == 1 ? QString("abc") : QString("123"),
                                  GraphicsMagTrackItem::MagTrack(track));
        // setIgnorePrefix(true) makes the prefix a label, so each row's printed flag is passed
        // negated.
        item.setIgnorePrefix(!prefixPrinted);
        item.setTextSuffix(suffix);
        item.setIgnoreSuffix(!suffixPrinted);
        QCOMPARE(item.sourceText(false), screen);
        QCOMPARE(item.sourceText(true), encoded);
        QCOMPARE(item.encodingProblem(), problem);
    }

    void backSideKeepsThreeTracks()
    {
        DrawScene back;
        back.setCardSide(2);
        back.setMagCardType(DrawScene::MagNone);
        back.updateCardRect();
        // With no magnetic type, the back side holds no tracks.
        QVERIFY(tracksOf(back).isEmpty());

        back.setMagCardType(DrawScene::LOCO);
        // LOCO adds three tracks, named Track 1 to 3, with low coercivity.
        QCOMPARE(tracksOf(back).size(), 3);
        GraphicsMagTrackItem *t1 = named(back, "Track 1");
        GraphicsMagTrackItem *t3 = named(back, "Track 3");
        QVERIFY(t1 && named(back, "Track 2") && t3);
        QCOMPARE(t1->getMagCoercivity(), GraphicsMagTrackItem::Low_Co);
        QVERIFY(near(t3->pos().y(), 171.2595));
        t1->setTrackText("ABC");

        back.setMagCardType(DrawScene::MagNone);
        // Going back to MagNone hides the tracks rather than removing them. HICO then shows the
        // same items again with their text kept and their coercivity set high.
        QVERIFY(!t1->isVisible() && !t3->isVisible());
        back.setMagCardType(DrawScene::HICO);
        QCOMPARE(tracksOf(back).size(), 3);
        QVERIFY(t1->isVisible());
        QCOMPARE(named(back, "Track 1"), t1);
        QCOMPARE(t1->trackText(), QString("ABC"));
        QCOMPARE(t1->getMagCoercivity(), GraphicsMagTrackItem::High_Co);

        // A portrait card moves the stripe to the right edge.
        back.setCardDirection(DrawScene::Portrait);
        QCOMPARE(t1->rotation(), 90.0);
        // The portrait x is measured from the right edge, the card width minus 76.7715.
        QVERIFY(near(t1->pos().x(), back.sceneRect().width() - 76.7715));

        DrawScene front;
        front.setCardSide(1);
        front.setMagCardType(DrawScene::LOCO);
        front.updateCardRect();
        // The front side, card side 1, never gets tracks, even with a magnetic type set.
        QVERIFY(tracksOf(front).isEmpty());
    }

    void readTrackReplacesTheSidesOwn()
    {
        DrawScene back;
        back.setCardSide(2);
        back.setMagCardType(DrawScene::LOCO);
        back.updateCardRect();
        const QRectF card = back.sceneRect();
        auto *read = new GraphicsMagTrackItem(&card, QString("55"), GraphicsMagTrackItem::track2);
        // The scene takes ownership of the read track, and the side's own track 2 is still
        // present.
        back.addItem(read);
        // With four tracks in the scene, removeDuplicateTracks leaves three, and the read item is
        // now the one named Track 2.
        read->removeDuplicateTracks();
        QCOMPARE(tracksOf(back).size(), 3);
        QCOMPARE(named(back, "Track 2"), read);
    }
};

TOMBRA_TEST_MAIN(TestShapesMagTrack)
#include "tst_shapes_magtrack.moc"
