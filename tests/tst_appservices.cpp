/*
 * Tests the start-up services: where settings are kept and how grouped access works, reading and
 * reporting security keys, parsing translation tables in several encodings, locking under two
 * threads, the style sheet, the interface font, icons, the event hub's signals, choosing the
 * language, the document named on the command line, the private temporary folder and scripted
 * prompts. initTestCase points AppSettings::appDirPath at a new program folder, so keys.ini,
 * translation tables and style sheets are read from files the tests write there; cleanupTestCase
 * points it back. The settings and translation singletons are shared by the whole process, so
 * tests remove the values they set. QtTest runs the slots in declaration order, and the first one
 * expects that no settings file has been written yet.
 */
#include "support/TestHarness.h"

#include "core/AppEvent.h"
#include "core/AppResources.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "app/Startup.h"
#include "core/TempFolder.h"
#include "core/UiPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTranslator>

#include <atomic>
#include <thread>

#include <sys/stat.h>

class TestAppServices : public QObject
{
    Q_OBJECT

    QString m_programDir;

    // A program folder of the test's own, with the given translation table.
    void useTable(const QString &code, const QByteArray &bytes)
    {
        // Writes translations/<code>.dat under the test program folder; AppTranslation load(code)
        // then reads it from there.
        TestHarness::writeFile(m_programDir + "/translations/" + code + ".dat", bytes);
    }

private slots:
    // Runs once, before any test function.
    void initTestCase()
    {
        m_programDir = TestHarness::makeFolder("program");
        AppSettings::instance()->appDirPath = m_programDir;
    }

    void cleanupTestCase()
    {
        AppSettings::instance()->appDirPath = QCoreApplication::applicationDirPath();
    }

    void settingsFileLivesInTheTestsConfigFolder()
    {
        // The settings file must lie below XDG_CONFIG_HOME, and no file exists until the first
        // sync writes one.
        const QString expected = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("Halvex/TOMBRA.ini");
        QCOMPARE(AppSettings::filePath(), expected);
        QVERIFY(!QFile::exists(expected));
        AppSettings::setValue("Application", "Language", "en_us");
        AppSettings::sync();
        QVERIFY(QFile::exists(expected));
        QCOMPARE(AppSettings::settingsDirPath(), QFileInfo(expected).path());
        {
            AppSettings::Group g("Application");
            QCOMPARE(g.value("Language").toString(), QString("en_us"));
            // A key missing from the group returns the given default.
            QCOMPARE(g.value("UseLogin", false).toBool(), false);
        }
        // The group is left again: a plain key is top-level.
        QCOMPARE(AppSettings::settings()->group(), QString());
        AppSettings::remove("Application", "Language");
    }

    void securityKeysComeFromSettingsElseFromKeysIni()
    {
        // DocumentKey is 16 hexadecimal digits and reads as that 64-bit value with ok true, while
        // "bad" sets ok to false.
        TestHarness::writeFile(m_programDir + "/keys.ini",
                               "[Security]\nDocumentKey=0123456789ABCDEF\nPasswordKey=bad\n");
        bool ok = false;
        QCOMPARE(AppSettings::securityKey("DocumentKey", &ok), Q_UINT64_C(0x0123456789ABCDEF));
        QVERIFY(ok);
        AppSettings::securityKey("PasswordKey", &ok);
        QVERIFY(!ok);
        // A value in the settings file takes precedence over keys.ini: PasswordKey, unreadable in
        // keys.ini, now reads as 0xFF.
        AppSettings::setValue("Security", "PasswordKey", "00000000000000FF");
        QCOMPARE(AppSettings::securityKey("PasswordKey", &ok), Q_UINT64_C(0xFF));
        QVERIFY(ok);
        AppSettings::remove("Security", "PasswordKey");
    }

    // A key setting that is present but cannot be read is told at start,
    // naming the setting, the file it is in and the form a key needs.
    void unreadableKeyIsToldAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inKeysIni");
        QTest::newRow("document key in the settings") << "DocumentKey" << false;
        QTest::newRow("password key in keys.ini") << "PasswordKey" << true;
    }

    void unreadableKeyIsToldAtStart()
    {
        QFETCH(QString, name);
        QFETCH(bool, inKeysIni);
        const QString keysIni = m_programDir + "/keys.ini";
        // Removes any keys.ini left by an earlier test, so the only key present comes from this
        // row.
        QFile::remove(keysIni);
        if (inKeysIni)
            TestHarness::writeFile(keysIni, "[Security]\n" + name.toLatin1() + "=0x0123456789ABCDEF\n");
        else
            AppSettings::setValue("Security", name, "0x0123456789ABCDEF");
        UiPrompt::clearHistory();
        Startup::reportSettingsProblems();
        // The key is removed before the comparisons, so a failed check leaves no unreadable key
        // for later tests.
        AppSettings::remove("Security", name);
        QFile::remove(keysIni);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Warning);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Settings"));
        QCOMPARE(UiPrompt::lastRequest().text,
                 QString("The key setting cannot be read Security/%1 (%2):\nA key is 16 hexadecimal digits without "
                         "0x. Nothing is enciphered or deciphered with this key until it is corrected.")
                     .arg(name, inKeysIni ? keysIni : AppSettings::filePath()));
        // Readable keys are not told.
        UiPrompt::clearHistory();
        Startup::reportSettingsProblems();
        QVERIFY(UiPrompt::history().isEmpty());
    }

    // Settings that cannot be kept are told once at start, naming the
    // settings folder and the reason: here a folder that cannot be made (no
    // home, a path below a regular file).
    void settingsFolderThatCannotBeMadeIsTold()
    {
        // base is a regular file. Pointing XDG_CONFIG_HOME at it makes the settings folder below
        // it impossible to create.
        const QString base = TestHarness::makeFolder("unmakeable") + "/file";
        QVERIFY(TestHarness::writeFile(base, "x"));
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base));
        // reopen makes AppSettings read the changed environment.
        AppSettings::reopen();
        UiPrompt::clearHistory();
        // Nothing was there to read: the program starts, on defaults.
        QVERIFY(Startup::reportSettingsProblems());
        // A write and sync into the unmakeable folder must not add a second prompt; only the one
        // from start-up is counted.
        AppSettings::setValue("Application", "Language", "de_de");
        AppSettings::sync();
        // The real folder is restored before the comparisons, so a failed check does not leave
        // settings pointing at the unmakeable path.
        qputenv("XDG_CONFIG_HOME", configHome);
        AppSettings::reopen();
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, QString("Settings"));
        QCOMPARE(UiPrompt::lastRequest().text,
                 "Settings cannot be kept in the folder " + base
                     + "/Halvex:\nThe folder cannot be created.\nNothing is written there and no login is possible. "
                       "Changes of settings are lost when the program ends.");
        // Nothing replaced the file with a folder.
        QVERIFY(QFileInfo(base).isFile());
        UiPrompt::clearHistory();
        Startup::reportSettingsProblems();
        QVERIFY(UiPrompt::history().isEmpty());
    }

    void translationTable_data()
    {
        // The rows pin down the table format. Both sides are trimmed and CRLF endings are
        // accepted. A line with an empty translation, no '=', or three non-empty pieces is
        // ignored, while "A == B" maps A to B and an empty source is kept. ';' starts a comment
        // only in the first column, a later line wins, lookups are case sensitive, backslashes and
        // quotes are literal, and bytes are read as UTF-8.
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed") << QByteArray("Open  =  Offnen\n") << "Open" << "Offnen";
        QTest::newRow("crlf") << QByteArray("Open=Offnen\r\nSave=Sichern\r\n") << "Save" << "Sichern";
        QTest::newRow("source only") << QByteArray("Open=\n") << "Open" << "Open";
        QTest::newRow("translation only") << QByteArray("=Offnen\n") << "Open" << "Open";
        QTest::newRow("no equals") << QByteArray("Open\n") << "Open" << "Open";
        QTest::newRow("three pieces") << QByteArray("A = B = C\n") << "A" << "A";
        QTest::newRow("double equals") << QByteArray("A == B\n") << "A" << "B";
        QTest::newRow("blank translation") << QByteArray("A =   \n") << "A" << "A";
        QTest::newRow("empty source") << QByteArray("   = B\n") << "" << "B";
        QTest::newRow("comment") << QByteArray(";A = B\n") << "A" << "A";
        QTest::newRow("indented semicolon") << QByteArray("  ;A = B\n") << ";A" << "B";
        QTest::newRow("later wins") << QByteArray("A = B\nA = C\n") << "A" << "C";
        QTest::newRow("case sensitive") << QByteArray("A = B\n") << "a" << "a";
        QTest::newRow("backslash is plain") << QByteArray("A\\n = \"B\"\n") << "A\\n" << "\"B\"";
        QTest::newRow("utf8") << QByteArray("Open = \xc3\x96" "ffnen\n") << "Open" << QString::fromUtf8("\xc3\x96" "ffnen");
    }

    void translationTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        // Every row rewrites table "xx" and loads it again, so no entry remains from the row
        // before. A source with no entry translates to itself.
        useTable("xx", table);
        AppTranslation::instance()->load("xx");
        QCOMPARE(AppTranslation::translate(source), expected);
    }

    void translationTableEncodings_data()
    {
        QTest::addColumn<QByteArray>("codec");
        QTest::newRow("utf-8 bom") << QByteArray("UTF-8");
        QTest::newRow("utf-16le") << QByteArray("UTF-16LE");
        QTest::newRow("utf-16be") << QByteArray("UTF-16BE");
        QTest::newRow("utf-32le") << QByteArray("UTF-32LE");
        QTest::newRow("utf-32be") << QByteArray("UTF-32BE");
    }

    void translationTableEncodings()
    {
        QFETCH(QByteArray, codec);
        // The first line is a comment and must still be skipped when the byte-order mark comes
        // before it.
        const QString text = QString::fromUtf8("; Kommentar\nLanguage = \xe8\xaa\x9e\xe8\xa8\x80\nSave = Sichern\n");
        QTextCodec *c = QTextCodec::codecForName(codec);
        QVERIFY(c);
        // The same text, with a leading byte-order mark, is encoded in each encoding; the loader
        // must recognise the encoding from that mark.
        QByteArray bytes = c->fromUnicode(QString(QChar(0xFEFF)) + text);
        useTable("enc", bytes);
        AppTranslation::instance()->load("enc");
        QCOMPARE(AppTranslation::translate("Language"), QString::fromUtf8("\xe8\xaa\x9e\xe8\xa8\x80"));
        QCOMPARE(AppTranslation::translate("Save"), QString("Sichern"));
    }

    // Grouped settings access from two threads (the print worker reads and
    // writes settings too): every value lands in its own group, and no key
    // of one thread's group turns up inside the other's.
    void settingsLockUnderTwoThreads()
    {
        // Removes keys from an earlier run, so the key list below compares exactly.
        AppSettings::settings()->remove(QStringLiteral("LockA"));
        AppSettings::settings()->remove(QStringLiteral("LockB"));
        std::atomic<int> wrong{0};
        std::atomic<int> ready{0};
        auto work = [&wrong, &ready](const QString &group, const QString &other) {
            // Both threads start together.
            ++ready;
            // Each thread spins until both have arrived, so their 20000 iterations overlap.
            while (ready.load() < 2) {
            }
            for (int i = 0; i < 20000; ++i) {
                // Each iteration enters its own group, writes Count, and must read the same value
                // back. Meanwhile it reads the other thread's Count through the plain value call,
                // which must not leave a group entered.
                AppSettings::Group g(group);
                g.setValue(QStringLiteral("Count"), i);
                if (g.value(QStringLiteral("Count")).toInt() != i)
                    ++wrong;
                if (AppSettings::value(other, QStringLiteral("Count"), 0).toInt() < 0)
                    ++wrong;
            }
        };
        std::thread worker(work, QStringLiteral("LockB"), QStringLiteral("LockA"));
        work(QStringLiteral("LockA"), QStringLiteral("LockB"));
        worker.join();
        QCOMPARE(wrong.load(), 0);
        QStringList keys;
        for (const QString &key : AppSettings::settings()->allKeys()) {
            if (key.startsWith(QLatin1String("Lock")))
                keys << key;
        }
        keys.sort();
        // Groups mixed up between the threads would show up as keys such as LockA/LockB/Count.
        QCOMPARE(keys, (QStringList{"LockA/Count", "LockB/Count"}));
        // The last value each thread wrote is 19999, because i runs from 0 to 19999.
        QCOMPARE(AppSettings::value("LockA", "Count").toInt(), 19999);
        QCOMPARE(AppSettings::value("LockB", "Count").toInt(), 19999);
    }

    // A language switch while another thread translates: every lookup gives
    // the text of one table or the other, never anything in between.
    void translationLockUnderTwoThreads()
    {
        QByteArray first, second;
        // Two tables of 300 entries with the same sources and different translations.
        for (int i = 0; i < 300; ++i) {
            first += QStringLiteral("Text %1 = Erste %1\n").arg(i).toUtf8();
            second += QStringLiteral("Text %1 = Zweite %1\n").arg(i).toUtf8();
        }
        useTable("l1", first);
        useTable("l2", second);
        AppTranslation::instance()->load("l1");
        std::atomic<bool> done{false};
        std::atomic<bool> reading{false};
        std::atomic<int> wrong{0};
        std::thread reader([&] {
            reading = true;
            int i = 0;
            while (!done.load()) {
                const QString n = QString::number(i++ % 300);
                const QString text = AppTranslation::translate("Text " + n);
                // A result from neither table counts as wrong, for example "Text 5" coming back
                // untranslated while a table is only half loaded.
                if (text != "Erste " + n && text != "Zweite " + n)
                    ++wrong;
            }
        });
        // The main thread waits until the reader has started, so the 1500 loads overlap its
        // lookups.
        while (!reading.load()) {
        }
        for (int round = 0; round < 1500; ++round)
            AppTranslation::instance()->load(round % 2 ? "l1" : "l2");
        done = true;
        reader.join();
        QCOMPARE(wrong.load(), 0);
    }

    void missingTableFallsBackToEnglish()
    {
        useTable("de_de", "Save = Sichern\n");
        AppTranslation::instance()->load("de_de");
        QCOMPARE(AppTranslation::translate("Save"), QString("Sichern"));
        // Loading a missing table logs a debug message, which the test declares as expected;
        // afterwards lookups return the English source.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to open file: .*/translations/nowhere\\.dat"));
        AppTranslation::instance()->load("nowhere");
        QCOMPARE(AppTranslation::translate("Save"), QString("Save"));
    }

    void systemLocaleCodeFindsLowerCaseTable()
    {
        useTable("de_de", "Save = Sichern\n");
        // The system-style code de_DE finds the lower-case table de_de.dat.
        AppTranslation::instance()->load("de_DE");
        QCOMPARE(AppTranslation::translate("Save"), QString("Sichern"));
    }

    // The start loads the stored or system language's table: a locale
    // without one ("C", or a language the program has no table for) keeps
    // the texts English and logs nothing.
    void startLanguageWithoutTableIsQuiet_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("save");
        QTest::newRow("C locale") << "C" << "Save";
        QTest::newRow("POSIX locale") << "POSIX" << "Save";
        // Rows without a table drop the previously loaded de_de table and give English; the de_DE
        // row loads it again.
        QTest::newRow("no table") << "en_GB" << "Save";
        QTest::newRow("empty") << "" << "Save";
        QTest::newRow("system name of a table") << "de_DE" << "Sichern";
    }

    void startLanguageWithoutTableIsQuiet()
    {
        QFETCH(QString, code);
        QFETCH(QString, save);
        useTable("de_de", "Save = Sichern\n");
        AppTranslation::instance()->load("de_de");
        // A static list, because the handler must be a captureless lambda to convert to
        // QtMessageHandler, so it cannot capture a local.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; });
        Startup::loadTranslationTable(code);
        // The previous handler is restored before the checks, so test output is no longer
        // swallowed.
        qInstallMessageHandler(previous);
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join('\n')));
        QCOMPARE(AppTranslation::translate("Save"), save);
    }

    void styleSheetIsCutAtZeroByteAndKeepsTheCurrentFolder()
    {
        const QString before = QDir::currentPath();
        TestHarness::writeFile(m_programDir + "/styles/tombra_styles.qss",
                               QByteArray("QWidget { color: red; }\0QWidget { color: blue; }", 47));
        QVERIFY(loadStyleSheet());
        QCOMPARE(qApp->styleSheet(), QString("QWidget { color: red; }"));
        QCOMPARE(QDir::currentPath(), before);

        QFile::remove(m_programDir + "/styles/tombra_styles.qss");
        // With the file gone, loading logs this message, returns false and keeps the style sheet
        // already applied.
        QTest::ignoreMessage(QtDebugMsg, "Can't load style sheet\xEF\xBC\x9A ./styles/tombra_styles.qss");
        QVERIFY(!loadStyleSheet());
        QCOMPARE(qApp->styleSheet(), QString("QWidget { color: red; }"));
        QCOMPARE(QDir::currentPath(), before);
        // Clears the sheet so later tests run without it.
        qApp->setStyleSheet(QString());
    }

    void uiFontIsTheProgramFontElseArialAtNinePoints()
    {
        // No font in this program folder.
        Startup::initServices(m_programDir);
        QCOMPARE(QApplication::font().family(), QString("Arial"));
        QCOMPARE(QApplication::font().pointSize(), 9);
        QCOMPARE(QApplication::font().italic(), false);

        // The build's program folder holds fonts/UIFont.ttf (DejaVu Sans).
        Startup::initServices(QCoreApplication::applicationDirPath());
        QCOMPARE(QApplication::font().family(), QString("DejaVu Sans"));
        QCOMPARE(QApplication::font().pointSize(), 9);
        QCOMPARE(QCoreApplication::organizationName(), QString("Halvex"));
        QCOMPARE(QCoreApplication::applicationName(), QString("TOMBRA"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("1.4.0.26"));
        // Points appDirPath back at the test program folder, which later tests read tables and
        // keys from.
        AppSettings::instance()->appDirPath = m_programDir;
    }

    void iconPathsAndMissingIcons()
    {
        initIconPaths();
        QCOMPARE(iconPathNormal, QString(":/icons/"));
        QCOMPARE(iconPathActive, QString(":/icons/"));
        // A missing icon yields a null pixmap instead of failing.
        QVERIFY(loadIcon("no_such_icon.png").pixmap(16).isNull());
    }

    void eventHubSignalOrder()
    {
        const QStringList expected = {
            "UnitChanged()",
            "updateSourceText(int)",
            "databaseFieldNameChanged(QStringList)",
            "databaseSelectionChanged(QSqlRecord)",
            "databaseDisconnected()",
            "updateLayerOrder()",
            "updateLayerName()",
            "updateDrawRect()",
            "updateCropImage()",
            "changeCardSideSignal(int)",
            "changeDbIndexSignal(int)",
            "dodb_remapping(DrawView*)",
            "dodb_disconnect(DrawView*)",
            "db_updateModelDatacheck(QModelIndex,QVariant)",
        };
        const QMetaObject *mo = AppEvent::instance()->metaObject();
        QStringList actual;
        // Starting at methodOffset lists only AppEvent's own methods, not those inherited from
        // QObject. Adding, removing or reordering a signal breaks this comparison.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                actual << QString::fromLatin1(m.methodSignature());
        }
        QCOMPARE(actual, expected);
        // instance returns the same object on every call.
        QCOMPARE(AppEvent::instance(), AppEvent::instance());
        // Emitting a signal nobody listens to does nothing.
        emit AppEvent::instance()->updateSourceText(2);
        QSignalSpy spy(AppEvent::instance(), &AppEvent::changeCardSideSignal);
        emit AppEvent::instance()->changeCardSideSignal(2);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
    }

    void startupLanguage()
    {
        AppSettings::remove("Application", "Language");
        // A missing or empty Language setting falls back to the system locale's name, while a
        // stored code is returned as stored.
        QCOMPARE(Startup::languageCode(), QLocale::system().name());
        AppSettings::setValue("Application", "Language", "");
        QCOMPARE(Startup::languageCode(), QLocale::system().name());
        AppSettings::setValue("Application", "Language", "zh_tw");
        QCOMPARE(Startup::languageCode(), QString("zh_tw"));
        QTranslator forms;
        // A form translator is found for zh_TW but not for de_de.
        QVERIFY(Startup::loadFormTranslator(forms, "zh_TW"));
        QTranslator none;
        QVERIFY(!Startup::loadFormTranslator(none, "de_de"));
        AppSettings::remove("Application", "Language");
    }

    void commandLineDocument_data()
    {
        // Only the first argument after the program name is used. The name must end in .tmb in any
        // letter case, so card.tmb.bak is refused; with no argument the result is empty and
        // nothing is shown.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<bool>("warned");
        QTest::newRow("none") << QStringList{"tombra"} << "" << false;
        QTest::newRow("tmb") << QStringList{"tombra", "/x/card.tmb"} << "/x/card.tmb" << false;
        QTest::newRow("only first") << QStringList{"tombra", "a.tmb", "b.txt"} << "a.tmb" << false;
        QTest::newRow("upper case") << QStringList{"tombra", "card.TMB"} << "card.TMB" << false;
        QTest::newRow("mixed case") << QStringList{"tombra", "/x/card.Tmb"} << "/x/card.Tmb" << false;
        QTest::newRow("no suffix") << QStringList{"tombra", "card"} << "" << true;
        QTest::newRow("a number") << QStringList{"tombra", "15"} << "" << true;
        QTest::newRow("backup") << QStringList{"tombra", "card.tmb.bak"} << "" << true;
    }

    void commandLineDocument()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, accepted);
        QFETCH(bool, warned);
        UiPrompt::clearHistory();
        QCOMPARE(Startup::commandLineDocument(args), accepted);
        QCOMPARE(UiPrompt::history().size(), warned ? 1 : 0);
        if (warned) {
            const UiPrompt::Request r = UiPrompt::lastRequest();
            QCOMPARE(r.icon, QMessageBox::Warning);
            QCOMPARE(r.title, QString("Load File"));
            // The reason in words, as opening from the menu gives it.
            QCOMPARE(r.text, QString("Cannot read file %1:\nOnly card documents are opened, and the name of a "
                                     "card document ends in .tmb.").arg(args.at(1)));
            QCOMPARE(r.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
    }

    void privateTempFolder()
    {
        const QString dir = TempFolder::path();
        QCOMPARE(dir, qEnvironmentVariable("XDG_RUNTIME_DIR") + "/Halvex");
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        // Only the permission bits are compared: the folder must be readable, writable and
        // searchable by its owner alone.
        QCOMPARE(int(st.st_mode & 0777), 0700);

        // Emptying removes regular files of the names the program gives its
        // files there only; a linked file elsewhere survives, and so does a
        // file someone put there under another name.
        const QString outside = TestHarness::makeFolder("outside") + "/keep.txt";
        TestHarness::writeFile(outside, "keep");
        const QStringList ours{"acquired_image_20261215_083000.jpg", "acquired_image_20261215_083000_2.jpg",
                               "tmb_FrontColor.bmp", "001.png", "012.jpeg"};
        // Files are written under names the program uses and under other names, plus a subfolder
        // and a symbolic link to a file outside.
        for (const QString &name : ours)
            TestHarness::writeFile(dir + "/" + name, "x");
        const QStringList others{"card.tmb", "notes.txt", "card.tmb.backup", "acquired_image_1.jpg.bak", "01.png"};
        for (const QString &name : others)
            TestHarness::writeFile(dir + "/" + name, "y");
        QDir(dir).mkdir("sub");
        TestHarness::writeFile(dir + "/sub/inner.txt", "y");
        QFile::link(outside, dir + "/link.txt");
        // clear returns how many files it removed, which must equal the number of program-named
        // files.
        QCOMPARE(TempFolder::clear(), ours.size());
        for (const QString &name : ours)
            QVERIFY2(!QFile::exists(dir + "/" + name), qPrintable(name));
        for (const QString &name : others)
            QVERIFY2(QFile::exists(dir + "/" + name), qPrintable(name));
        QVERIFY(QFile::exists(dir + "/sub/inner.txt"));
        QVERIFY(QFile::exists(outside));
    }

    void tempFolderRefusesALink()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString other = TestHarness::makeFolder("runtime2");
        const QString target = TestHarness::makeFolder("elsewhere");
        // A symbolic link stands where the temporary folder would be, so path refuses it, logs a
        // warning and returns an empty string.
        QVERIFY(QFile::link(target, other + "/Halvex"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(other));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Temporary folder refused"));
        QCOMPARE(TempFolder::path(), QString());
        // The real runtime folder is restored for later tests.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }

    void promptsAreScriptedInTests()
    {
        UiPrompt::clearHistory();
        // A queued reply is used by the next prompt.
        UiPrompt::queueReply(UiPrompt::Reply::button_(QMessageBox::No));
        QCOMPARE(UiPrompt::question(nullptr, "T", "Q?"), QMessageBox::No);
        // Without a queued reply: the default button, else the first one.
        QCOMPARE(UiPrompt::question(nullptr, "T", "Q?", QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
                 QMessageBox::No);
        // With no queued reply, the first button is Retry, because no default is given.
        QCOMPARE(UiPrompt::warning(nullptr, "T", "W", QMessageBox::Retry | QMessageBox::Cancel),
                 QMessageBox::Retry);
        // With no queued reply, a file dialog returns an empty name.
        QCOMPARE(UiPrompt::getOpenFileName(nullptr, "Open"), QString());
        UiPrompt::queueReply(UiPrompt::Reply::file("/tmp/a.tmb"));
        QCOMPARE(UiPrompt::getOpenFileName(nullptr, "Open"), QString("/tmp/a.tmb"));
        bool ok = true;
        // With no queued reply, a text prompt sets ok to false.
        UiPrompt::getText(nullptr, "T", "L", QLineEdit::Normal, "x", &ok);
        QVERIFY(!ok);
        QDialog dialog;
        // dialogDone runs the callback on the dialog before exec returns the given result.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *d) {
            d->setWindowTitle("filled");
        }));
        QCOMPARE(UiPrompt::exec(&dialog), int(QDialog::Accepted));
        QCOMPARE(dialog.windowTitle(), QString("filled"));
        // All seven prompts are recorded, both scripted and unscripted: two questions, a warning,
        // two file dialogs, a text prompt and the dialog.
        QCOMPARE(UiPrompt::history().size(), 7);
    }
};

TOMBRA_TEST_MAIN(TestAppServices)
#include "tst_appservices.moc"
