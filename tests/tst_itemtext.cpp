/*
 * Checks the text side of items. sourceText builds screen and print text from the fixed text, a
 * print counter, a date, a database column or a smart card UID, with a prefix and suffix around
 * it. updateSourceText advances these sources at the chosen timing, and printJob drives it the way
 * a print run does: updateSourceText(beforePrint), read the print text, then
 * updateSourceText(afterPrint) for each card. Other tests cover the column binding across column
 * lists, records and disconnection, what writePrintLog writes for each kind, slot signatures and
 * numeric enum properties, picture reloads, and the prompt that enables the print log. init resets
 * prompt history and the WriteLog setting before every test.
 */
#include "support/TestHarness.h"

#include "tst_itemfixture.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QTextStream>

// Text sources, the database binding and the print data log entries.
class TestItemText : public QObject
{
    Q_OBJECT

    static std::unique_ptr<TestItem> textItem(int kind = 2)
    {
        return std::make_unique<TestItem>(QRect(0, 0, 100, 30), QStringLiteral("Text"), kind);
    }

    static QSqlRecord record(const QVariantMap &values, const QStringList &nullFields = {})
    {
        // Adds one typed field per map entry, in the map's key order, then one String field per
        // name in nullFields. Those last fields get no value, so they read as null.
        QSqlRecord rec;
        for (auto it = values.begin(); it != values.end(); ++it) {
            QSqlField field(it.key(), it.value().type());
            field.setValue(it.value());
            rec.append(field);
        }
        for (const QString &name : nullFields)
            rec.append(QSqlField(name, QVariant::String));
        return rec;
    }

    // One print job of n cards, as the view drives it: before rendering each
    // card updateSourceText(2), after a card printed without error (3).
    static QStringList printJob(GraphicsItem &item, int cards)
    {
        QStringList printed;
        for (int i = 0; i < cards; ++i) {
            // The print text is read between the two updates. A counter timed beforePrint has
            // therefore already advanced for this card, while one timed afterPrint advances only
            // for the next.
            item.updateSourceText(GraphicsItem::beforePrint);
            printed << item.sourceText(true);
            item.updateSourceText(GraphicsItem::afterPrint);
        }
        return printed;
    }

private slots:
    void init()
    {
        // Clearing the history and switching WriteLog off lets the prompt counts and setting
        // checks in each test start from nothing.
        UiPrompt::clearHistory();
        AppSettings::setValue("Application", "WriteLog", false);
    }

    // The value is zero-padded to counterDigits and never cut. Padding counts the sign as a
    // character: -5 is two characters, so three digits give one leading zero, "0-5".
    void counterDigits_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("padded") << 7 << 3 << "007";
        QTest::newRow("never cut") << 1234 << 3 << "1234";
        QTest::newRow("zeros before the sign") << -5 << 3 << "0-5";
        QTest::newRow("one digit") << 0 << 1 << "0";
    }

    void counterDigits()
    {
        QFETCH(int, current);
        QFETCH(int, digits);
        QFETCH(QString, text);
        auto item = textItem();
        item->setTextSource(GraphicsItem::PrintCounter);
        item->setProperty("counterCurrent", current);
        item->setProperty("counterDigits", digits);
        // Counter text is the same on screen and in print, since no prefix or suffix is set.
        QCOMPARE(item->sourceText(true), text);
        QCOMPARE(item->sourceText(false), text);
    }

    // Each row prints three cards from a counter whose first printed value is 1 under afterPrint
    // timing. afterPrint prints 1, 2, 3 and ends at 4. beforePrint advances first, printing 2, 3,
    // 4 and also ending at 4. A step of 5 prints 1, 6, 11 and ends at 16. doubleclicked timing
    // never advances during the job.
    void counterAdvancesBeforeOrAfterPrint_data()
    {
        QTest::addColumn<int>("timing");
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<int>("after");
        QTest::newRow("after print") << int(GraphicsItem::afterPrint) << 1 << QStringList{"1", "2", "3"} << 4;
        QTest::newRow("before print") << int(GraphicsItem::beforePrint) << 1 << QStringList{"2", "3", "4"} << 4;
        QTest::newRow("step 5") << int(GraphicsItem::afterPrint) << 5 << QStringList{"1", "6", "11"} << 16;
        QTest::newRow("on double-click only") << int(GraphicsItem::doubleclicked) << 1
                                              << QStringList{"1", "1", "1"} << 1;
    }

    void counterAdvancesBeforeOrAfterPrint()
    {
        QFETCH(int, timing);
        QFETCH(int, step);
        QFETCH(QStringList, printed);
        QFETCH(int, after);
        auto item = textItem();
        item->setTextSource(GraphicsItem::PrintCounter);
        item->setTextUpdated(GraphicsItem::TextUpdated(timing));
        item->setCounterStep(step);
        item->setCounterDefault(100); // stored only: the count starts from the current value
        QCOMPARE(printJob(*item, 3), printed);
        // After the job, counterCurrent holds the value that the next card would start from.
        QCOMPARE(item->counterCurrent, after);
    }

    // Every row sets the prefix "<" and suffix ">" with both ignore flags on: the screen text
    // keeps them, and the print text drops them. The date row shows only the date in the default
    // format, and the database row shows the column name while no row has arrived. An unread UID
    // shows 00000000 on screen but prints empty. Encoding 2 reverses the byte pairs, 3 gives the
    // read hex as a decimal number, and 4 gives the reversed hex as a decimal number.
    void composition_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("print");

        QTest::newRow("fixed text") << int(GraphicsItem::Keyboard) << "" << 1 << "<abc>" << "abc";
        QTest::newRow("unknown source shows the fixed text") << 4 << "" << 1 << "<abc>" << "abc";
        QTest::newRow("date") << int(GraphicsItem::PrintDate) << "" << 1 << "<2024/02/29>" << "2024/02/29";
        QTest::newRow("database") << int(GraphicsItem::Database) << "" << 1 << "<name>" << "name";
        QTest::newRow("UID not read") << int(GraphicsItem::SmartCardUID) << "" << 1 << "<00000000>" << "";
        QTest::newRow("UID as read") << int(GraphicsItem::SmartCardUID) << "04A1B2C3" << 1
                                     << "<04A1B2C3>" << "04A1B2C3";
        QTest::newRow("UID reversed") << int(GraphicsItem::SmartCardUID) << "04A1B2C3" << 2
                                      << "<C3B2A104>" << "C3B2A104";
        QTest::newRow("UID decimal") << int(GraphicsItem::SmartCardUID) << "04A1B2C3" << 3
                                     << "<" + QString::number(0x04A1B2C3) + ">"
                                     << QString::number(0x04A1B2C3);
        QTest::newRow("UID reversed decimal") << int(GraphicsItem::SmartCardUID) << "04A1B2C3" << 4
                                              << "<" + QString::number(0xC3B2A104u) + ">"
                                              << QString::number(0xC3B2A104u);
    }

    void composition()
    {
        QFETCH(int, source);
        QFETCH(QString, uid);
        QFETCH(int, encoding);
        QFETCH(QString, screen);
        QFETCH(QString, print);
        auto item = textItem();
        item->m_text = "abc";
        // Every source is given its data up front, so each row only has to switch textSource and
        // the UID settings.
        item->setDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 5)));
        item->setDbColumn("name");
        item->setTextSource(GraphicsItem::TextSource(source));
        item->setTextUID(uid);
        item->setSmartCardUIDEncoding(GraphicsItem::UIDEncoding(encoding));
        item->setTextPrefix("<");
        item->setTextSuffix(">");
        item->setIgnorePrefix(true);
        item->setIgnoreSuffix(true);
        QCOMPARE(item->sourceText(false), screen);
        QCOMPARE(item->sourceText(true), print);
        // Without the ignore flags the printed text has both.
        item->setIgnorePrefix(false);
        item->setIgnoreSuffix(false);
        // With the ignore flags cleared, both prefix and suffix wrap the print text.
        QCOMPARE(item->sourceText(true), "<" + print + ">");
    }

    void dateSource()
    {
        auto item = textItem();
        item->setTextSource(GraphicsItem::PrintDate);
        // The format includes the time, so the expected text also checks hours and minutes.
        item->setDateFormat("dd-MM-yyyy (hh:mm)");
        item->setDateTime(QDateTime(QDate(2001, 12, 31), QTime(23, 59)));
        QCOMPARE(item->sourceText(true), QString("31-12-2001 (23:59)"));
        // Advancing takes the current date and time.
        item->setTextUpdated(GraphicsItem::beforePrint);
        item->updateSourceText(GraphicsItem::afterPrint);
        QCOMPARE(item->dateTime.date(), QDate(2001, 12, 31));
        const QDateTime before = QDateTime::currentDateTime();
        item->updateSourceText(GraphicsItem::beforePrint);
        QVERIFY(item->dateTime >= before && item->dateTime <= QDateTime::currentDateTime());
        // An invalid date shows nothing.
        item->dateTime = QDateTime();
        QCOMPARE(item->sourceText(false), QString());
    }

    void dateFormatList()
    {
        auto item = textItem();
        // The list holds 54 distinct formats from "d-M-yy" to "MMMM dd,yyyy (hh:mm ap)" and
        // contains the default dateFormat.
        const QStringList formats = item->property("dateFormatList").toStringList();
        QCOMPARE(formats.size(), 54);
        QCOMPARE(formats.first(), QString("d-M-yy"));
        QCOMPARE(formats.last(), QString("MMMM dd,yyyy (hh:mm ap)"));
        QCOMPARE(QSet<QString>(formats.begin(), formats.end()).size(), 54);
        QVERIFY(formats.contains(item->dateFormat));
        // Writing the property leaves the list unchanged, so it behaves as read-only.
        item->setProperty("dateFormatList", QStringList{"x"});
        QCOMPARE(item->dateFormatList, formats);
    }

    void databaseRecordGivesTheColumnText()
    {
        auto item = textItem();
        item->setTextSource(GraphicsItem::Database);
        item->setDbColumn("name");
        // With no column list or row yet, the column name itself is the text.
        QCOMPARE(item->sourceText(false), QString("name")); // no database yet

        item->setDbColumnList({"name", "born", "note"});
        // "note" is passed as a null field. "born" is a date-time and is shown in the item's date
        // format, which by default gives 1990/05/04.
        item->databaseSelectionChanged(record({{"name", "Ann"}, {"born", QDateTime(QDate(1990, 5, 4), QTime(8, 0))}},
                                              {"note"}));
        QCOMPARE(item->sourceText(false), QString("Ann"));
        // Changing the column through the property and through the setter both switch the
        // displayed value.
        item->setProperty("dbColumn", "born");
        QCOMPARE(item->sourceText(false), QString("1990/05/04")); // with the item's date format
        item->setDbColumn("note");
        QCOMPARE(item->sourceText(false), QString()); // null value
        // A column missing from the row shows its name.
        item->setDbColumn("missing");
        QCOMPARE(item->sourceText(false), QString("missing"));

        // An empty record keeps the row.
        item->setDbColumn("name");
        // An empty record is ignored, so the previous row still supplies the text.
        item->databaseSelectionChanged(QSqlRecord());
        QCOMPARE(item->sourceText(false), QString("Ann"));

        // A database source follows a new row only when it advances.
        item->setTextUpdated(GraphicsItem::beforePrint);
        // Writing m_rowMap directly does not change the text. Under beforePrint timing, the new
        // value appears only after updateSourceText(beforePrint).
        item->m_rowMap.insert("name", "Bob");
        QCOMPARE(item->sourceText(false), QString("Ann"));
        item->updateSourceText(GraphicsItem::beforePrint);
        QCOMPARE(item->sourceText(false), QString("Bob"));
    }

    void columnListAndDisconnection()
    {
        auto item = textItem();
        item->setTextSource(GraphicsItem::Database);
        item->setDbColumn("city");
        // The bound column is the operator's: a table without it leaves it
        // bound (its records are refused at print), as does an empty list.
        for (const QStringList &columns : {QStringList{"id", "name"}, QStringList{}, QStringList{"name", "id"}}) {
            item->setDbColumnList(columns);
            QCOMPARE(item->dbColumn, QString("city"));
        }
        // The row has no "city", so recordLacksColumn reports it and the text falls back to the
        // column name.
        item->setDbRowDataMap({{"id", 42}, {"name", "Ann"}});
        QVERIFY(item->recordLacksColumn());
        QCOMPARE(item->sourceText(false), QString("city"));
        item->setDbColumnList({"city", "id"});
        // Once the list and the row contain "city", the bound column's value shows.
        item->setDbRowDataMap({{"city", "Rome"}, {"id", 42}});
        QCOMPARE(item->sourceText(false), QString("Rome"));

        // An item bound to no column yet takes the first; one newly given
        // the source Database takes the first where the table lacks its own.
        auto fresh = textItem();
        fresh->setDbColumnList({"id", "name"});
        QCOMPARE(fresh->dbColumn, QString("id"));
        auto typed = textItem();
        typed->setDbColumn("gone");
        typed->setDbColumnList({"id", "name"});
        QCOMPARE(typed->dbColumn, QString("gone"));
        typed->setTextSource(GraphicsItem::Database);
        QCOMPARE(typed->dbColumn, QString("id"));
        // "name" is in the list, so switching to Database keeps it. "gone" was replaced because
        // the list lacks it.
        auto kept = textItem();
        kept->setDbColumn("name");
        kept->setDbColumnList({"id", "name"});
        kept->setTextSource(GraphicsItem::Database);
        QCOMPARE(kept->dbColumn, QString("name"));

        item->setDbColumn("id");
        item->setDbColumnList({"id", "name"});
        item->setDbRowDataMap({{"id", 42}, {"name", "Ann"}});
        QCOMPARE(item->sourceText(false), QString("42"));
        // Disconnecting empties the column list and the row but keeps the bound column, so the
        // text goes back to the column name.
        item->databaseDisconnected();
        QVERIFY(item->dbColumnList.isEmpty());
        QVERIFY(item->m_rowMap.isEmpty());
        QCOMPARE(item->dbColumn, QString("id"));
        QCOMPARE(item->sourceText(false), QString("id"));
    }

    void copiedSourceShowsTheColumnNameUntilARowArrives()
    {
        auto item = textItem();
        item->setTextSource(GraphicsItem::Database);
        item->setDbColumnList({"name"});
        item->setDbRowDataMap({{"name", "Ann"}});
        item->m_text = "fixed";
        auto other = textItem();
        // The copy takes the source and the bound column but not the row, the column list or the
        // fixed text, so it shows the column name until a row arrives.
        other->copyTextSource(item.get());
        QCOMPARE(other->textSource, GraphicsItem::Database);
        QCOMPARE(other->sourceText(false), QString("name"));
        QVERIFY(other->m_text.isEmpty());
        QVERIFY(other->dbColumnList.isEmpty());
    }

    void slotsReachableBySignature()
    {
        // The scenes and the document reader connect these by signature text.
        const QMetaObject *meta = &GraphicsItem::staticMetaObject;
        for (const char *slot : {"updateSourceText(int)", "setDbColumnList(QStringList)",
                                 "databaseSelectionChanged(QSqlRecord)", "databaseDisconnected()",
                                 "setTextUID(QString)", "setLeftTopByValue(QPointF,bool)",
                                 "setLeftTopByValue(QPointF)", "setDbRowDataMap(QVariantMap)"})
            QVERIFY2(meta->indexOfSlot(slot) >= 0, slot);

        // The property panel and the undo commands write enumerations as numbers.
        auto item = textItem();
        // Each numeric write returns true and lands on the enum value checked next: 6 gives
        // SmartCardUID, 2 gives YMCK, 5 gives FromDatabase. A fresh item reads back 1 for
        // textUpdated and smartCardUIDEncoding.
        QVERIFY(item->setProperty("textSource", 6));
        QCOMPARE(item->textSource, GraphicsItem::SmartCardUID);
        QVERIFY(item->setProperty("black", 2));
        QCOMPARE(item->black, GraphicsItem::YMCK);
        QVERIFY(item->setProperty("imageSource", 5));
        QCOMPARE(item->imageSource, GraphicsItem::FromDatabase);
        QCOMPARE(item->property("textUpdated").toInt(), 1);
        QCOMPARE(item->property("smartCardUIDEncoding").toInt(), 1);
    }

    void pictureBoundToAColumnReloadsOnANewRow()
    {
        struct Picture : TestItem
        {
            // The override only counts calls, so the test sees when a reload is triggered without
            // loading any file.
            Picture() : TestItem(QRect(0, 0, 10, 10), QStringLiteral("Image"), 3) {}
            void reloadImage() override { ++reloads; }
            int reloads = 0;
        } picture;
        picture.setDbColumn("photo");
        QCOMPARE(picture.reloads, 0); // from disk: no reload
        // After switching to FromDatabase and setting a row, exactly one reload has happened.
        picture.setImageSource(GraphicsItem::FromDatabase);
        picture.setDbRowDataMap({{"photo", "a.jpg"}});
        QCOMPARE(picture.reloads, 1);
    }

    // Delimiters 0 and 6 both give a comma, 1 to 5 give ; | # tab and space, and a negative
    // delimiter gives no separator. The separator is written before each entry.
    void logSeparators_data()
    {
        QTest::addColumn<int>("delimiter");
        QTest::addColumn<QString>("separator");
        QTest::newRow("0") << 0 << ",";
        QTest::newRow("1") << 1 << ";";
        QTest::newRow("2") << 2 << "|";
        QTest::newRow("3") << 3 << "#";
        QTest::newRow("4") << 4 << "\t";
        QTest::newRow("5") << 5 << " ";
        QTest::newRow("6") << 6 << ",";
        QTest::newRow("negative") << -1 << "";
    }

    void logSeparators()
    {
        QFETCH(int, delimiter);
        QFETCH(QString, separator);
        auto item = textItem();
        item->m_text = "A";
        item->output2Log = true;
        QString line;
        QTextStream stream(&line);
        // writePrintLog writes into the stream, so it is flushed before the string is compared.
        item->writePrintLog(&stream, delimiter);
        stream.flush();
        QCOMPARE(line, separator + "A");
    }

    void logLineOfACard()
    {
        auto a = textItem();
        a->m_text = "A";
        a->output2Log = true;
        auto b = textItem(4); // barcode
        b->m_text = "B";
        b->output2Log = true;
        auto notLogged = textItem();
        notLogged->m_text = "C";
        auto shape = std::make_unique<TestItem>(QRect(0, 0, 5, 5)); // kind 1: nothing
        shape->output2Log = true;
        auto track = textItem(6);
        track->output2Log = true;
        track->m_text = "T";
        track->setTextPrefix("%");
        track->setIgnorePrefix(true); // left out of the encoding, not of the log
        auto uid = textItem();
        uid->output2Log = true;
        uid->setTextSource(GraphicsItem::SmartCardUID);

        // Items are logged in call order, each entry led by a tab. The unflagged text item and the
        // kind 1 shape add nothing. The ignored prefix still appears in the log as "%T", while the
        // print text drops it, and an unread UID logs 00000000.
        QString line;
        QTextStream stream(&line);
        for (GraphicsItem *item : {static_cast<GraphicsItem *>(a.get()), static_cast<GraphicsItem *>(b.get()),
                                   static_cast<GraphicsItem *>(notLogged.get()),
                                   static_cast<GraphicsItem *>(shape.get()),
                                   static_cast<GraphicsItem *>(track.get()), static_cast<GraphicsItem *>(uid.get())})
            item->writePrintLog(&stream, 4);
        stream.flush();
        QCOMPARE(line, QString("\tA\tB\t%T\t00000000"));
        QCOMPARE(track->sourceText(true), QString("T"));
    }

    // FromDisk and FromCamera log the filename. FromDatabase logs the row's value for the bound
    // column, joined to filefolder when that is set, giving /db/ann.jpg, and alone when it is
    // empty. An unknown source logs only the separator.
    void logEntryOfAPicture_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("entry");
        QTest::newRow("from disk") << int(GraphicsItem::FromDisk) << "/db" << ",/pics/a.png";
        QTest::newRow("from camera") << int(GraphicsItem::FromCamera) << "" << ",/pics/a.png";
        QTest::newRow("from database") << int(GraphicsItem::FromDatabase) << "/db" << ",/db/ann.jpg";
        QTest::newRow("from database, no folder") << int(GraphicsItem::FromDatabase) << "" << ",ann.jpg";
        QTest::newRow("unknown source") << 9 << "/db" << ",";
    }

    void logEntryOfAPicture()
    {
        QFETCH(int, source);
        QFETCH(QString, folder);
        QFETCH(QString, entry);
        TestItem picture(QRect(0, 0, 10, 10), QStringLiteral("Image"), 3);
        picture.filename = "/pics/a.png";
        picture.imageSource = GraphicsItem::ImageSource(source);
        picture.filefolder = folder;
        picture.setDbColumn("photo");
        picture.setDbRowDataMap({{"photo", "ann.jpg"}});
        picture.output2Log = true;
        QString line;
        QTextStream stream(&line);
        picture.writePrintLog(&stream, 0);
        stream.flush();
        QCOMPARE(line, entry);
    }

    void theLogQuestionBelongsToTheEditNotToTheSetter()
    {
        auto item = textItem();
        // The setter, as undo and redo replay it, never asks.
        item->setProperty("output2Log", true);
        item->setProperty("output2Log", false);
        item->setProperty("output2Log", true);
        QVERIFY(UiPrompt::history().isEmpty());
        QVERIFY(item->output2Log);

        // The operator's edit asks; No leaves the log off and the item flagged.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        // askToEnablePrintLog is static. It asks only while WriteLog is off, which init guarantees
        // here.
        GraphicsItem::askToEnablePrintLog();
        QCOMPARE(UiPrompt::history().size(), 1);
        // The title, the text, the Yes and No buttons and the absence of a default button are all
        // checked as the operator sees them.
        const UiPrompt::Request asked = UiPrompt::lastRequest();
        QCOMPARE(asked.title, QString("Warning"));
        QCOMPARE(asked.text, QString("Print log is disable. Do you want to enable print log?"));
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked.defaultButton, QMessageBox::NoButton);
        QVERIFY(!AppSettings::value("Application", "WriteLog", false).toBool());
        QVERIFY(item->output2Log);

        // Replying Yes turns WriteLog on, and the next call checks that no further prompt is made.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::Yes));
        GraphicsItem::askToEnablePrintLog();
        QVERIFY(AppSettings::value("Application", "WriteLog", false).toBool());

        // With the log on there is nothing to ask.
        GraphicsItem::askToEnablePrintLog();
        QCOMPARE(UiPrompt::history().size(), 2);
    }
};

TOMBRA_TEST_MAIN(TestItemText)
#include "tst_itemtext.moc"
