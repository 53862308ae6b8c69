/*
 * Tests how the main window handles languages: how it picks one at start, how switching works
 * through the menu, and which help PDF the help action opens. makeWindow writes translation tables
 * into a fresh program folder, points AppSettings at that folder, sets or removes the stored
 * language, and only then builds a MainWindow, so start-up sees all three. cleanup undoes each of
 * these steps after every test and reloads en_us, so the next test starts from English. The help
 * tests catch the URL the desktop would open with a QDesktopServices handler, and they read
 * UiPrompt's history to see any message shown instead.
 */
#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/QRibbonButton.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMenu>
#include <QStatusBar>
#include <QUrl>

namespace {

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open, in call order; the help tests expect exactly one.
    QList<QUrl> urls;
public slots:
    // Qt calls this slot by the name given to QDesktopServices::setUrlHandler, in place of
    // launching a viewer, so its name and its (const QUrl &) signature must stay as they are.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The language menu from the tables in the program folder, switching
// languages, and the help document of each language.
class TestLanguages : public QObject
{
    Q_OBJECT

    int m_run = 0;
    // Holds the window of the current test; resetting it in makeWindow deletes the previous
    // window, and cleanup deletes it before the settings are restored.
    QScopedPointer<MainWindow> m_window;

    // A main window over a program folder holding the given tables.
    MainWindow *makeWindow(const QStringList &tables, const QString &setting)
    {
        // The counter gives each window its own folder (program1, program2, …), so tables written
        // for an earlier test or data row never appear in a later menu.
        const QString program = TestHarness::makeFolder(QStringLiteral("program%1").arg(++m_run));
        for (const QString &code : tables) {
            // Only codes starting with "de" get real entries, the two texts the switching test
            // looks for; every other table holds a single comment line, so that language keeps the
            // English texts.
            const QByteArray text = code.startsWith("de")
                                        ? QByteArray("Current Language changed to = Sprache geändert auf\n"
                                                     "Property = Eigenschaften\n")
                                        : QByteArray("; empty\n");
            // The file name is kept with its case, and it becomes the code the menu stores as the
            // action's data and object name.
            TestHarness::writeFile(program + "/translations/" + code + ".dat", text);
        }
        // Folder and setting are prepared before the window is constructed, because the start-up
        // checks read the menu straight after construction.
        AppSettings::instance()->appDirPath = program;
        // A null setting removes the key instead of storing an empty string, so the "no setting"
        // row starts with no value at all.
        if (setting.isNull())
            AppSettings::remove("Application", "Language");
        else
            AppSettings::setValue("Application", "Language", setting);
        m_window.reset(new MainWindow(nullptr, nullptr));
        return m_window.data();
    }

    static QStringList menuNames(MainWindow *w)
    {
        QStringList names;
        // The texts come in menu order, so one comparison checks both the display names and how
        // they are sorted.
        for (QAction *action : w->m_languageMenu->actions())
            names << action->text();
        return names;
    }

private slots:
    // Runs after each test function and each data row, whether the test passed or failed.
    void cleanup()
    {
        m_window.reset();
        AppSettings::instance()->appDirPath = QCoreApplication::applicationDirPath();
        AppSettings::remove("Application", "Language");
        // The translation is process-wide and AppTranslation::translate reads it, so a language
        // left loaded would change the texts later tests expect.
        AppTranslation::instance()->load(QStringLiteral("en_us"));
    }

    // Columns: the tables written, the setting before start, the expected menu texts, the language
    // chosen, and the setting after start.
    void startUp_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("stored");

        // The tables are given unsorted, and the expected menu is sorted by display name, not by
        // code; "my.lang" names no known language and shows as "Unknown".
        QTest::newRow("display names in name order")
            << QStringList{"zh_tw", "en_us", "my.lang", "de_de", "ar", "fr_fr"} << "de_de"
            << QStringList{QString::fromUtf8("\u0627\u0627\u0644\u0639\u0631\u0628\u064a"), "Deutsch", "English",
                           QString::fromUtf8("Fran\u00e7ais"), "Unknown",
                           QString::fromUtf8("\u7e41\u9ad4\u4e2d\u6587")}
            << "de_de"
            << "de_de";
        // The start shows a language and stores none: the setting stays as
        // the operator left it.
        QTest::newRow("file name in other case") << QStringList{"en_us", "zh_TW"} << "zh_tw"
                                                 << QStringList{"English", "Unknown"} << "zh_TW" << "zh_tw";
        // The setting names a table that does not exist: the window falls back to en_us, but the
        // stored fr_fr is kept.
        QTest::newRow("table of setting deleted") << QStringList{"de_de", "en_us"} << "fr_fr"
                                                  << QStringList{"Deutsch", "English"} << "en_us" << "fr_fr";
        // With nothing stored, en_us is chosen and not written back; the null value reads as an
        // empty string.
        QTest::newRow("no setting") << QStringList{"de_de", "en_us"} << QString()
                                    << QStringList{"Deutsch", "English"} << "en_us" << QString();
        // Neither the table of the setting nor en_us exists, so no language is chosen, even though
        // Deutsch is listed.
        QTest::newRow("no table and no English") << QStringList{"de_de"} << "fr_fr" << QStringList{"Deutsch"}
                                                 << QString() << "fr_fr";
        QTest::newRow("no tables") << QStringList() << "de_de" << QStringList() << QString() << "de_de";
    }

    void startUp()
    {
        QFETCH(QStringList, tables);
        QFETCH(QString, setting);
        QFETCH(QStringList, names);
        QFETCH(QString, current);
        QFETCH(QString, stored);
        MainWindow *w = makeWindow(tables, setting);
        QCOMPARE(menuNames(w), names);
        QCOMPARE(w->currentLanguage(), current);
        QCOMPARE(AppSettings::value("Application", "Language").toString(), stored);
        QAction *checked = w->m_languageGroup->checkedAction();
        // With no language chosen, nothing is checked and no "changed to" message appears;
        // otherwise the checked action carries the code as data and is the ribbon button's default
        // action.
        if (current.isEmpty()) {
            QVERIFY(!checked);
            QVERIFY(w->statusBar()->currentMessage().isEmpty());
        } else {
            QCOMPARE(checked->data().toString(), current);
            QCOMPARE(w->m_languageButton->defaultAction(), checked);
        }
    }

    void switching()
    {
        MainWindow *w = makeWindow({"en_us", "fr_fr", "zh_tw", "de_de", "my.lang"}, "en_us");
        w->applyPermissions({}, {}, {}, {}, false); // builds the ribbon, as start-up does
        // trigger runs the same path a menu click does; the actions are found by object name,
        // which is the code.
        w->findChild<QAction *>("fr_fr")->trigger();
        // Switching also sets the default QLocale, so both its language and its country are
        // checked.
        QCOMPARE(QLocale().language(), QLocale::French);
        QCOMPARE(QLocale().country(), QLocale::France);
        // The message names the new language by its display name; the French table is empty, so
        // the rest of the text stays English.
        QCOMPARE(w->statusBar()->currentMessage(), QString::fromUtf8("Current Language changed to Fran\u00e7ais"));
        QCOMPARE(AppSettings::value("Application", "Language").toString(), QString("fr_fr"));
        QVERIFY(!w->m_translatorQtBase.filePath().isEmpty());

        // The program's own table of the language is loaded and the window
        // retranslated.
        QAction *german = w->findChild<QAction *>("de_de");
        german->trigger();
        // The de table maps "Current Language changed to" to its German text with " = ", and the
        // language's own display name is appended.
        QCOMPARE(w->statusBar()->currentMessage(), QString("Sprache geändert auf Deutsch"));
        QCOMPARE(w->propertyDock->windowTitle(), QString("Eigenschaften"));

        // Choosing the current language again reloads nothing, but the entry
        // stays checked and the button's action.
        w->statusBar()->clearMessage();
        // The setting is removed first, so an unchanged null afterwards proves that choosing the
        // same language again writes nothing.
        AppSettings::remove("Application", "Language");
        // The catalogue path is remembered so the check below can show nothing was reloaded.
        const QString catalogue = w->m_translatorQtBase.filePath();
        german->trigger();
        QVERIFY(w->statusBar()->currentMessage().isEmpty());
        QVERIFY(AppSettings::value("Application", "Language").isNull());
        QCOMPARE(w->m_translatorQtBase.filePath(), catalogue);
        QVERIFY(german->isChecked());
        QCOMPARE(w->m_languageButton->defaultAction(), german);

        // No qtbase catalogue for zh_tw: that translator stays removed.
        w->findChild<QAction *>("zh_tw")->trigger();
        // Three translators are loaded: the program's own file, the qt_ file and the qtbase file,
        // each named with the code.
        QVERIFY(w->m_translator.filePath().endsWith("Tombra_zh_tw.qm"));
        QVERIFY(w->m_translatorQt.filePath().endsWith("qt_zh_tw.qm"));
        QVERIFY(w->m_translatorQtBase.filePath().isEmpty());
        // The ribbon button shows the display name of the chosen language.
        QCOMPARE(w->m_languageButton->text(), QString::fromUtf8("\u7e41\u9ad4\u4e2d\u6587"));

        // A code of no known language: the texts stay in English.
        w->findChild<QAction *>("my.lang")->trigger();
        // The my.lang table holds only a comment, so the code is accepted but translates nothing.
        QCOMPARE(w->currentLanguage(), QString("my.lang"));
        QCOMPARE(AppTranslation::translate("Current Language changed to"), QString("Current Language changed to"));
    }

    void helpDocumentOfTheLanguage_data()
    {
        // Each row gives the current language and the file ending of the help document it should
        // open.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ending");
        // Both lower-case Chinese codes map to _zh; "zh_TW" in capitals and every other code fall
        // back to _en, so the match is case sensitive.
        QTest::newRow("zh_cn") << "zh_cn" << "_zh.pdf";
        QTest::newRow("zh_tw") << "zh_tw" << "_zh.pdf";
        QTest::newRow("zh_TW") << "zh_TW" << "_en.pdf";
        QTest::newRow("ar") << "ar" << "_en.pdf";
        QTest::newRow("en_us") << "en_us" << "_en.pdf";
    }

    void helpDocumentOfTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, ending);
        // The language is both the only table and the setting, so it becomes the current language,
        // as the next line checks.
        MainWindow *w = makeWindow({language}, language);
        QCOMPARE(w->currentLanguage(), language);
        const QString document = AppSettings::programDir() + "/Help/Halvex TOMBRA2 Operation Instruction" + ending;
        // Only the document with the expected ending exists, so a wrong choice would find no file,
        // raise a prompt and fail the last check.
        QVERIFY(TestHarness::writeFile(document, "%PDF-1.4\n"));
        UiPrompt::clearHistory();
        UrlCatcher catcher;
        // file URLs now go to catcher.open; the handler is removed straight after, so later tests
        // get the platform's own handling again.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        w->helpAct->trigger();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first(), QUrl::fromLocalFile(document));
        // An empty prompt history means the document was handed over without any warning.
        QVERIFY(UiPrompt::history().isEmpty());
    }

    // Help that cannot be shown says where the document is: when the desktop
    // has no viewer for it (as under a bare X server), and when it is missing.
    void helpThatCannotOpenSaysWhere()
    {
        // No help file is written before the first trigger, so the missing-document warning comes
        // first.
        MainWindow *w = makeWindow({"en_us"}, "en_us");
        const QString document = AppSettings::programDir() + "/Help/Halvex TOMBRA2 Operation Instruction_en.pdf";
        UiPrompt::clearHistory();
        // Every prompt is recorded in UiPrompt's history, so its size counts the messages this
        // trigger raised.
        w->helpAct->trigger();
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Warning);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Help"));
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("The help document is missing:\n") + document);

        // The offscreen platform opens nothing, as a desktop without a viewer.
        QVERIFY(TestHarness::writeFile(document, "%PDF-1.4\n"));
        // The history is cleared so the count below covers only the second trigger.
        UiPrompt::clearHistory();
        w->helpAct->trigger();
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Information);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Help"));
        QCOMPARE(UiPrompt::lastRequest().text,
                 QStringLiteral("No program to show PDF documents was found. Open the help document with a PDF "
                                "viewer:\n")
                     + document);
    }

    // The build lays out the English help document in the program folder.
    void helpDocumentShipped()
    {
        // This uses the real application folder, not a test folder, because it checks what the
        // build installed.
        QFile pdf(QCoreApplication::applicationDirPath() + "/Help/Halvex TOMBRA2 Operation Instruction_en.pdf");
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // The first five bytes must be the PDF signature, and a size over 1000 bytes rules out a
        // file as short as the ones the other tests write.
        QVERIFY(pdf.read(5) == "%PDF-");
        QVERIFY(pdf.size() > 1000);
    }
};

TOMBRA_TEST_MAIN(TestLanguages)
#include "tst_languages.moc"
