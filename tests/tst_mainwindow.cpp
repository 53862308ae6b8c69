/*
 * Qt Test cases that build MainWindow objects and check what they set up: docks, tool bars, the
 * ribbon pages made by the permission step, texts after a language change, denied and reset
 * permissions, temporary folder clean-up, file drag and drop, the recent-files menu and start-up.
 * Each test keeps its window in m_window, and cleanup deletes it after every test function. init
 * clears the stored language and the prompt history and resets the shared draw tool, so no test
 * sees what an earlier one left. Most checks reach ribbon widgets through the object names of
 * sections and buttons, using the helpers in the anonymous namespace.
 */
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "app/QRibbon.h"
#include "app/QRibbonButton.h"
#include "app/QRibbonSection.h"
#include "core/TempFolder.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/ImageCropWidget.h"
#include "editor/LayerWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QUrl>

// The main window frame: docks, tool bars, ribbon, title, languages,
// permissions and the temporary folder.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after every test function.
    void init();
    void cleanup();

    // Supplies rows for dockWidths: a screen width and the three widths expected from
    // dockWidthsForScreen.
    void dockWidths_data();
    void dockWidths();
    void frameLayout();
    void ribbonContent();
    void ribbonMenusAndExclusiveSections();
    void windowTitle_data();
    void windowTitle();
    void languageMenu();
    void languageSwitchRetranslatesAndBack();
    void buttonStateTextFollowsLanguage();
    void permissions();
    void permissionsReset();
    void tempFolderEmptiedAtStartAndEnd();
    void dragAcceptsOnlyUriLists();
    void droppedFilesWithWrongSuffixEachWarn();
    void recentFilesMenu();
    void statusBarPosition();
    void shiftHeldUntilNextRelease();
    void aboutAndHelp();
    void closeWithoutDocumentsRemovesDatabaseDock();
    void startUpOpensTheWindow();

private:
    // Builds a window, applies the given denied action and dock names as a first application
    // rather than a reset, and retranslates so ribbon texts and dock titles exist.
    MainWindow *makeWindow(const QStringList &deniedActions = {}, const QStringList &deniedDocks = {});
    // A QPointer clears itself when the window is destroyed elsewhere, so cleanup then deletes
    // null, which does nothing.
    QPointer<MainWindow> m_window;
};

namespace {

// Looked up by object name. It is null until applyPermissions has built the ribbon, as frameLayout
// checks.
QRibbon *ribbonOf(MainWindow *w)
{
    return w->findChild<QRibbon *>(QStringLiteral("ribbonTap"));
}

// Sections are found by object name, such as "s0_f", and the result is null if no section has that
// name.
QRibbonSection *sectionOf(MainWindow *w, const char *name)
{
    return w->findChild<QRibbonSection *>(QString::fromLatin1(name));
}

// Returns null when the section is missing; otherwise it returns whatever the section's own lookup
// gives for name.
QWidget *buttonOf(MainWindow *w, const char *section, const QString &name)
{
    QRibbonSection *s = sectionOf(w, section);
    return s ? s->button(name) : nullptr;
}

// Lists button object names in the section's order. An entry with no object name appears as an
// empty string, as in the s8_2 list that ribbonContent expects.
QStringList buttonNames(QRibbonSection *section)
{
    QStringList names;
    for (int i = 0; i < section->buttonCount(); ++i)
        names << section->buttonAt(i)->objectName();
    return names;
}

// Every ribbon button with an action, as (button, action).
QList<QPair<QRibbonButton *, QAction *>> ribbonButtons(MainWindow *w)
{
    QList<QPair<QRibbonButton *, QAction *>> result;
    // Sections come in findChildren order, so an action placed in two sections yields two pairs.
    for (QRibbonSection *section : w->findChildren<QRibbonSection *>()) {
        for (int i = 0; i < section->buttonCount(); ++i) {
            // Entries that are not QRibbonButton are skipped, and so are buttons whose action is
            // missing or is a separator.
            auto *button = dynamic_cast<QRibbonButton *>(section->buttonAt(i));
            if (button && button->action() && !button->action()->isSeparator())
                result << qMakePair(button, button->action());
        }
    }
    return result;
}

} // namespace

MainWindow *TestMainWindow::makeWindow(const QStringList &deniedActions, const QStringList &deniedDocks)
{
    m_window = new MainWindow(nullptr, nullptr);
    // The final false marks this as a first application, not a reset. The ribbon is built in this
    // step.
    m_window->applyPermissions(deniedActions, {}, deniedDocks, {}, false);
    // Must follow applyPermissions: before that step, retranslateUi leaves the item list dock
    // title empty.
    m_window->retranslateUi(m_window);
    return m_window;
}

void TestMainWindow::init()
{
    // With no stored language the window starts in English, which languageMenu relies on.
    AppSettings::remove(QStringLiteral("Application"), QStringLiteral("Language"));
    // Several tests count UiPrompt::history, so prompts from earlier tests must not remain.
    UiPrompt::clearHistory();
    // The tool is the program's: each window starts with the select tool.
    DrawTool::currentShape = DrawTool::SelectShape;
}

void TestMainWindow::cleanup()
{
    delete m_window;
    // The translation table is shared by the whole application, so a test that switched to German
    // would otherwise leave German loaded for the next test.
    AppTranslation::instance()->load(QStringLiteral("en_us"));
}

void TestMainWindow::dockWidths_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("crop");
    QTest::addColumn<int>("start");
    // Rows sit on both sides of each step. Below 1050 the property minimum is 200. From 1050 it is
    // 300, with crop side 210 and start width 330 unchanged. From 1300 the three values become
    // 350, 320 and 350.
    QTest::newRow("800") << 800 << 200 << 210 << 330;
    QTest::newRow("1049") << 1049 << 200 << 210 << 330;
    QTest::newRow("1050") << 1050 << 300 << 210 << 330;
    QTest::newRow("1299") << 1299 << 300 << 210 << 330;
    QTest::newRow("1300") << 1300 << 350 << 320 << 350;
    QTest::newRow("1920") << 1920 << 350 << 320 << 350;
}

void TestMainWindow::dockWidths()
{
    QFETCH(int, screen);
    QFETCH(int, property);
    QFETCH(int, crop);
    QFETCH(int, start);
    // dockWidthsForScreen is static, so the widths are checked without building a window.
    const MainWindow::DockWidths widths = MainWindow::dockWidthsForScreen(screen);
    QCOMPARE(widths.propertyMinWidth, property);
    QCOMPARE(widths.cropPanelSide, crop);
    QCOMPARE(widths.propertyWidth, start);
}

void TestMainWindow::frameLayout()
{
    // Built without makeWindow so that the state before applyPermissions can be checked.
    auto *w = new MainWindow(nullptr, nullptr);
    m_window = w;

    // Before the permission step only the title exists, no ribbon.
    QVERIFY(!ribbonOf(w));
    // The MDI area is the central widget and shows its horizontal scroll bar only when needed.
    QCOMPARE(w->centralWidget(), w->mdiArea);
    QCOMPARE(w->mdiArea->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(w->isMaximized());
    QVERIFY(w->acceptDrops());

    // Right: Property, Thumbnail (hidden) and Database tabbed together.
    QCOMPARE(w->dockWidgetArea(w->propertyDock), Qt::RightDockWidgetArea);
    // No features means the property dock cannot be moved, closed or floated.
    QCOMPARE(w->propertyDock->features(), QDockWidget::NoDockWidgetFeatures);
    // Expected widths come from the same function applied to the real primary screen width, so the
    // check holds on any screen size.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(w->propertyDock->minimumWidth(),
             MainWindow::dockWidthsForScreen(screen.width()).propertyMinWidth);
    QCOMPARE(w->propertyDock->windowTitle(), QStringLiteral("Property"));
    QVERIFY(w->thumbnailDock->isHidden());
    QCOMPARE(w->thumbnailDock->minimumSize(), QSize(200, 500));
    QVERIFY(w->tabifiedDockWidgets(w->propertyDock).contains(w->thumbnailDock));
    QVERIFY(w->tabifiedDockWidgets(w->propertyDock).contains(w->databaseDock));
    QVERIFY(!w->databaseDock->isHidden());
    QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Database"));
    // The database dock shows the field/value table, which is read-only and selects whole rows.
    QCOMPARE(w->databaseDock->widget(), w->fieldValueView);
    QCOMPARE(w->fieldValueModel->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Field name"));
    QCOMPARE(w->fieldValueModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    QCOMPARE(w->fieldValueView->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w->fieldValueView->selectionBehavior(), QAbstractItemView::SelectRows);

    // Left: item list above image crop, floatable only, untitled until the
    // first retranslation.
    QCOMPARE(w->dockWidgetArea(w->itemListDock), Qt::LeftDockWidgetArea);
    QCOMPARE(w->dockWidgetArea(w->imageCropDock), Qt::LeftDockWidgetArea);
    QCOMPARE(w->itemListDock->features(), QDockWidget::DockWidgetFloatable);
    QCOMPARE(w->imageCropDock->features(), QDockWidget::DockWidgetFloatable);
    QCOMPARE(w->itemListDock->widget(), w->layerPanel);
    QCOMPARE(w->imageCropDock->widget(), w->cropPanel);
    const int side = MainWindow::dockWidthsForScreen(screen.width()).cropPanelSide;
    QCOMPARE(w->cropPanel->minimumSize(), QSize(side, side));
    QCOMPARE(w->cropPanel->maximumSize(), QSize(side, side));
    QVERIFY(!w->layerPanel->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(w->itemListDock->windowTitle().isEmpty());
    w->retranslateUi(w);
    // A second retranslation alone still leaves the title empty. Only after applyPermissions does
    // the next retranslation give both left docks their titles.
    QVERIFY(w->itemListDock->windowTitle().isEmpty());
    w->applyPermissions({}, {}, {}, {}, false);
    w->retranslateUi(w);
    QCOMPARE(w->itemListDock->windowTitle(), QStringLiteral("Item List"));
    QCOMPARE(w->imageCropDock->windowTitle(), QStringLiteral("Image Crop"));

    // Tool bars.
    QCOMPARE(w->toolBarArea(w->drawingToolBar), Qt::LeftToolBarArea);
    QCOMPARE(w->drawingToolBar->windowTitle(), QStringLiteral("drawing"));
    QCOMPARE(w->drawingToolBar->iconSize(), QSize(32, 32));
    // The action group and the drawing tool bar must both list these sixteen actions in this exact
    // order.
    const QList<QAction *> tools = {w->selectAct, w->rotateAct, w->textAct, w->imageAct, w->barcodeAct,
                                    w->barcode2DAct, w->rectAct, w->roundRectAct, w->lineAct,
                                    w->ellipseAct, w->polygonAct, w->polylineAct, w->bezierAct,
                                    w->dateAct, w->templateAct, w->pntblockAct};
    QCOMPARE(w->drawToolGroup->actions(), tools);
    QCOMPARE(w->drawingToolBar->actions(), tools);
    // Because the group is exclusive, triggering the text tool unchecks select, which starts
    // checked.
    QVERIFY(w->drawToolGroup->isExclusive());
    QVERIFY(w->selectAct->isChecked());
    w->textAct->trigger();
    QVERIFY(!w->selectAct->isChecked());

    QCOMPARE(w->toolBarArea(w->alignToolBar), Qt::BottomToolBarArea);
    QCOMPARE(w->alignToolBar->windowTitle(), QStringLiteral("align"));
    const QList<QAction *> align = w->alignToolBar->actions();
    // The seventeen entries are eleven alignment actions, an unnamed separator at index 11, then
    // four stacking actions and separatorAct.
    QCOMPARE(align.size(), 17);
    QCOMPARE(align.mid(0, 11), (QList<QAction *>{w->upAct, w->vCenterAct, w->downAct, w->leftAct,
                                                 w->hCenterAct, w->rightAct, w->horzAct, w->vertAct,
                                                 w->heightAct, w->widthAct, w->allAct}));
    QVERIFY(align.at(11)->isSeparator());
    // The separator at index 11 is a different action from separatorAct, which comes last.
    QVERIFY(align.at(11) != w->separatorAct);
    QCOMPARE(align.mid(12), (QList<QAction *>{w->bringToFrontAct, w->sendToBackAct, w->bringForwardAct,
                                              w->sendBackwardAct, w->separatorAct}));
}

void TestMainWindow::ribbonContent()
{
    MainWindow *w = makeWindow();
    QRibbon *ribbon = ribbonOf(w);
    QVERIFY(ribbon);
    // The ribbon sits inside the window's menu widget.
    QVERIFY(w->menuWidget()->isAncestorOf(ribbon));

    // Expected content of one tab: the object name of its content widget, the tab label with its
    // mnemonic, and each section's name with its button names in order.
    struct Page
    {
        const char *name;
        const char *label;
        QList<QPair<const char *, QStringList>> sections;
    };
    // Ten pages in tab order. An action may appear on several pages, for example NewAct in both
    // s0_f and s1.
    const QList<Page> pages = {
        {"Common", "&Common",
         {{"s0_f", {"NewAct", "OpenAct", "SaveAct"}},
          {"s0_e", {"undoAct", "redoAct", "fitToCardAct"}},
          {"s0_v", {"zoomInAct", "zoomOutAct"}},
          {"s0_l", {"frontSideAct", "backSideAct"}},
          {"s0_d", {"dbFirstAct", "dbPrevAct", "dbNextAct", "dbLastAct"}},
          {"s0_p", {"printAct"}}}},
        {"File", "&File",
         {{"s1", {"NewAct", "OpenAct", "SaveAct", "SaveAsAct", "recentAct", "UserAct", "exitAct"}}}},
        {"Edit", "&Edit",
         {{"s2_1", {"undoAct", "redoAct"}},
          {"s2_2", {"cutAct", "copyAct", "pasteAct", "duplicateAct", "deleteAct", "selectAllAct", "fitToCardAct"}},
          {"s2_3", {"bringToFrontAct", "bringForwardAct", "sendBackwardAct", "sendToBackAct"}},
          {"s2_4", {"leftAct", "hCenterAct", "rightAct"}}}},
        {"View", "&View",
         {{"s3", {"zoomInAct", "zoomOutAct"}},
          {"s3_1", {"frontSideAct", "backSideAct"}},
          {"s3_2", {"rulerAct", "gridAct", "layoutAct"}}}},
        {"Create", "C&reate",
         {{"s4", {"selectAct", "textAct", "imageAct", "barcodeAct", "barcode2DAct", "rectAct", "roundRectAct",
                  "lineAct", "ellipseAct", "polygonAct", "polylineAct", "bezierAct", "rotateAct", "dateAct",
                  "templateAct", "pntblockAct"}}}},
        {"Database", "&Database",
         {{"s5", {"dbConnectAct"}},
          {"s5_1", {"dbFirstAct", "dbPrevAct", "dbNextAct", "dbLastAct"}},
          {"s5_2", {"dbRefreshAct", "dbFindAct", "dbFilterAct", "dbMonitorAct"}}}},
        {"Print", "&Print", {{"s6", {"printAct"}}}},
        {"SmartCard", "&SmartCard", {{"s7", {"cardM1Act", "cardUlAct"}}}},
        {"Window", "&Window",
         {{"s8", {"cascadeAct", "tileAct"}},
          {"s8_1", {"previousAct", "nextAct"}},
          {"s8_2", {"closeAct", "closeAllAct", "", "openedWindowAct"}}}},
        {"Help", "&Help", {{"s9", {"languageBtn", "helpAct", "aboutAct"}}}},
    };

    QCOMPARE(ribbon->count(), 10);
    for (int p = 0; p < pages.size(); ++p) {
        const Page &page = pages.at(p);
        QCOMPARE(ribbon->tabText(p), QString::fromLatin1(page.label));
        // The content widget is found by name anywhere under the ribbon, then must lie under the
        // tab at index p.
        auto *content = ribbon->findChild<QWidget *>(QString::fromLatin1(page.name));
        QVERIFY2(content, page.name);
        QVERIFY(ribbon->widget(p)->isAncestorOf(content));
        QLayout *layout = content->layout();
        // The layout count must equal the section count, and every item must cast to a section, so
        // the layout holds nothing else.
        QCOMPARE(layout->count(), page.sections.size());
        for (int s = 0; s < page.sections.size(); ++s) {
            auto *section = qobject_cast<QRibbonSection *>(layout->itemAt(s)->widget());
            QVERIFY(section);
            QCOMPARE(section->objectName(), QString::fromLatin1(page.sections.at(s).first));
            QCOMPARE(buttonNames(section), page.sections.at(s).second);
            // Buttons reach their actions and copy their states.
            for (int b = 0; b < section->buttonCount(); ++b) {
                auto *button = dynamic_cast<QRibbonButton *>(section->buttonAt(b));
                // Skips entries that are not ribbon buttons or have no action. Every other button
                // must mirror its action's enabled state and tool tip.
                if (!button || !button->action())
                    continue;
                QCOMPARE(button->isEnabled(), button->action()->isEnabled());
                QCOMPARE(button->toolTip(), button->action()->toolTip());
            }
        }
    }
    // An action in two sections has two independent buttons.
    QVERIFY(buttonOf(w, "s0_f", QStringLiteral("NewAct")) != buttonOf(w, "s1", QStringLiteral("NewAct")));
    QVERIFY(buttonOf(w, "s0_d", QStringLiteral("dbFirstAct"))
            != buttonOf(w, "s5_1", QStringLiteral("dbFirstAct")));
}

void TestMainWindow::ribbonMenusAndExclusiveSections()
{
    MainWindow *w = makeWindow();
    // These ribbon buttons are read as QToolButton to reach their menu and popup mode.
    auto *recent = qobject_cast<QToolButton *>(buttonOf(w, "s1", QStringLiteral("recentAct")));
    auto *windows = qobject_cast<QToolButton *>(buttonOf(w, "s8_2", QStringLiteral("openedWindowAct")));
    // Clicking recentAct or openedWindowAct drops down the window's own recent-files or window
    // menu at once.
    QCOMPARE(recent->menu(), w->recentFilesMenu);
    QCOMPARE(recent->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(windows->menu(), w->windowMenu);
    QCOMPARE(windows->popupMode(), QToolButton::InstantPopup);

    // Exclusive sections: checking a tool button unchecks the previous one.
    auto *select = qobject_cast<QToolButton *>(buttonOf(w, "s4", QStringLiteral("selectAct")));
    auto *text = qobject_cast<QToolButton *>(buttonOf(w, "s4", QStringLiteral("textAct")));
    QVERIFY(select->isChecked());
    // In an exclusive section, checking textAct's button unchecks selectAct's button and also
    // checks the action itself.
    w->setRibbonButtonChecked(QStringLiteral("s4"), w->textAct, true);
    QVERIFY(text->isChecked());
    QVERIFY(!select->isChecked());
    QVERIFY(w->textAct->isChecked());

    auto *front = qobject_cast<QToolButton *>(buttonOf(w, "s3_1", QStringLiteral("frontSideAct")));
    auto *back = qobject_cast<QToolButton *>(buttonOf(w, "s3_1", QStringLiteral("backSideAct")));
    // Same in s3_1: checking back unchecks the front button and frontSideAct.
    w->setRibbonButtonChecked(QStringLiteral("s3_1"), w->backSideAct, true);
    QVERIFY(back->isChecked());
    QVERIFY(!front->isChecked());
    QVERIFY(!w->frontSideAct->isChecked());

    // A section name that does not exist leaves the buttons but sets the action.
    w->setRibbonButtonChecked(QStringLiteral("nope"), w->frontSideAct, true);
    QVERIFY(w->frontSideAct->isChecked());
    // back stays checked because no section is named "nope", even though frontSideAct is now
    // checked.
    QVERIFY(back->isChecked());
}

void TestMainWindow::windowTitle_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("title");
    // The login name goes between the brackets. With no user it is empty, which leaves two spaces
    // around it.
    QTest::newRow("no login") << QString() << QStringLiteral("TOMBRA (V1.4.0)   [ Login:  ]");
    QTest::newRow("logged in") << QStringLiteral("ALICE") << QStringLiteral("TOMBRA (V1.4.0)   [ Login: ALICE ]");
}

void TestMainWindow::windowTitle()
{
    QFETCH(QString, user);
    QFETCH(QString, title);
    // A name remembered from an earlier run is not who is logged in now.
    AppSettings::setValue(QStringLiteral("Login"), QStringLiteral("LastLoginer"), QStringLiteral("BOB"));

    // Constructed directly so the title can be compared both before and after applyPermissions;
    // both must match.
    auto *w = new MainWindow(nullptr, nullptr);
    m_window = w;
    w->setLoggedInUser(user);
    w->retranslateUi(w);
    QCOMPARE(w->windowTitle(), title);
    w->applyPermissions({}, {}, {}, {}, false);
    w->retranslateUi(w);
    QCOMPARE(w->windowTitle(), title);

    // loadLanguage retranslates at once. The German title differs only in the word before the
    // colon.
    w->loadLanguage(QStringLiteral("de_de"));
    QCOMPARE(w->windowTitle(), QString(title).replace(QStringLiteral("Login"), QStringLiteral("Anmeldung")));
    // Removes the stored name so later tests do not see it.
    AppSettings::remove(QStringLiteral("Login"), QStringLiteral("LastLoginer"));
}

void TestMainWindow::languageMenu()
{
    MainWindow *w = makeWindow();
    QStringList names;
    for (QAction *action : w->m_languageMenu->actions())
        names << action->text();
    // Exactly two languages are offered, with German listed before English.
    QCOMPARE(names, (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English")}));
    QVERIFY(w->m_languageGroup->isExclusive());
    QCOMPARE(w->m_languageButton->objectName(), QStringLiteral("languageBtn"));
    QCOMPARE(w->m_languageButton->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(w->m_languageButton->menu(), w->m_languageMenu);

    // No stored language and no table for the system locale: English.
    QCOMPARE(w->currentLanguage(), QStringLiteral("en_us"));
    // Language actions carry the locale code as their object name, and that is how the tests find
    // them.
    QAction *english = w->findChild<QAction *>(QStringLiteral("en_us"));
    QVERIFY(english->isChecked());
    // The button uses the checked language's action as its default action, so its text is that
    // language's name.
    QCOMPARE(w->m_languageButton->defaultAction(), english);
    QCOMPARE(w->m_languageButton->text(), QStringLiteral("English"));

    // Choosing the current language reloads nothing and shows no text.
    w->statusBar()->clearMessage();
    english->trigger();
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
    QVERIFY(english->isChecked());
}

void TestMainWindow::languageSwitchRetranslatesAndBack()
{
    MainWindow *w = makeWindow();
    QRibbon *ribbon = ribbonOf(w);

    QAction *german = w->findChild<QAction *>(QStringLiteral("de_de"));
    // Switching stores the code under Application/Language (which init removes), sets the default
    // QLocale to German and shows a status message in German.
    german->trigger();
    QCOMPARE(w->currentLanguage(), QStringLiteral("de_de"));
    QCOMPARE(AppSettings::value(QStringLiteral("Application"), QStringLiteral("Language")).toString(),
             QStringLiteral("de_de"));
    QCOMPARE(QLocale().language(), QLocale::German);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Sprache geändert auf Deutsch"));
    QCOMPARE(w->m_languageButton->defaultAction(), german);

    // German labels keep a mnemonic, but not always on the first letter, as in Daten&bank.
    const QStringList germanTabs = {"&Allgemein", "&Datei",   "&Bearbeiten", "&Ansicht", "&Erstellen",
                                    "Daten&bank", "&Drucken", "&Chipkarte",  "&Fenster", "&Hilfe"};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(ribbon->tabText(i), germanTabs.at(i));
    QCOMPARE(w->NewAct->text(), QStringLiteral("Neu"));
    QCOMPARE(qobject_cast<QToolButton *>(buttonOf(w, "s0_f", QStringLiteral("NewAct")))->text(),
             QStringLiteral("Neu"));
    QCOMPARE(w->NewAct->toolTip(), QStringLiteral("Eine neue Datei anlegen"));
    QCOMPARE(w->adjustToRealSize->text(), QStringLiteral("An tatsächliche Größe anpassen"));
    QCOMPARE(w->propertyDock->windowTitle(), QStringLiteral("Eigenschaften"));
    QCOMPARE(w->itemListDock->windowTitle(), QStringLiteral("Elementliste"));
    QCOMPARE(w->imageCropDock->windowTitle(), QStringLiteral("Bildausschnitt"));
    QCOMPARE(w->thumbnailDock->windowTitle(), QStringLiteral("Vorschau"));
    QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Datenbank"));
    QCOMPARE(w->fieldValueModel->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Feldname"));
    QCOMPARE(w->fieldValueModel->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Wert"));
    // Each button's text is the translation of its action's data, which holds the English text.
    for (const auto &pair : ribbonButtons(w)) {
        QCOMPARE(pair.first->text(), AppTranslation::translate(pair.second->data().toString()));
        if (pair.second != w->openedWindowAct) // has no tip of its own
            QCOMPARE(pair.first->toolTip(), pair.second->toolTip());
    }
    // Every ribbon text has a German entry.
    for (const auto &pair : ribbonButtons(w)) {
        if (pair.second->actionGroup() == w->m_languageGroup)
            continue;
        const QString english = pair.second->data().toString();
        const QStringList sameInGerman = {"Text", "Ellipse", "Polygon", "Barcode", "Filter"};
        QVERIFY2(AppTranslation::instance()->lookup(english) != english || sameInGerman.contains(english),
                 qPrintable(english));
    }

    // Switching back must rebuild every text from the English data, on both the button and the
    // action.
    w->findChild<QAction *>(QStringLiteral("en_us"))->trigger();
    QCOMPARE(ribbon->tabText(0), QStringLiteral("&Common"));
    QCOMPARE(ribbon->tabText(9), QStringLiteral("&Help"));
    for (const auto &pair : ribbonButtons(w)) {
        if (pair.second->actionGroup() == w->m_languageGroup)
            continue;
        QCOMPARE(pair.first->text(), pair.second->data().toString());
        QCOMPARE(pair.second->text(), pair.second->data().toString());
    }
    QCOMPARE(w->NewAct->toolTip(), QStringLiteral("Create a new file"));
    QCOMPARE(w->propertyDock->windowTitle(), QStringLiteral("Property"));
    QCOMPARE(w->itemListDock->windowTitle(), QStringLiteral("Item List"));
    QCOMPARE(w->databaseDock->windowTitle(), QStringLiteral("Database"));
    QCOMPARE(w->fieldValueModel->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Field name"));
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Current Language changed to English"));
}

void TestMainWindow::buttonStateTextFollowsLanguage()
{
    MainWindow *w = makeWindow();
    auto *connect = qobject_cast<QToolButton *>(buttonOf(w, "s5", QStringLiteral("dbConnectAct")));
    // Checks both button and action and stores the checked-state text in the action's data. A
    // later language change then translates that text, not the original label.
    w->setRibbonButtonState(QStringLiteral("s5"), w->dbConnectAct, true, QStringLiteral("Disconnect"),
                            QStringLiteral("Connect"));
    QVERIFY(connect->isChecked());
    QVERIFY(w->dbConnectAct->isChecked());
    QCOMPARE(connect->text(), QStringLiteral("Disconnect"));
    QCOMPARE(w->dbConnectAct->data().toString(), QStringLiteral("Disconnect"));

    // After the switch the button shows the German form of the stored text. Unchecking then picks
    // the second text and translates it too.
    w->loadLanguage(QStringLiteral("de_de"));
    QCOMPARE(connect->text(), QStringLiteral("Trennen"));
    w->setRibbonButtonState(QStringLiteral("s5"), w->dbConnectAct, false, QStringLiteral("Disconnect"),
                            QStringLiteral("Connect"));
    QCOMPARE(connect->text(), QStringLiteral("Verbinden"));
    QVERIFY(!connect->isChecked());
}

void TestMainWindow::permissions()
{
    // Both denied lists include names that match nothing, and these must not disturb the rest.
    // ImageCrop is not denied, so the image crop dock stays enabled.
    MainWindow *w = makeWindow({QStringLiteral("printAct"), QStringLiteral("languageBtn"),
                                QStringLiteral("noSuchAction")},
                               {QStringLiteral("ItemList"), QStringLiteral("AlignToolBar"),
                                QStringLiteral("DatabaseDock"), QStringLiteral("Elsewhere")});
    QVERIFY(!w->printAct->isEnabled());
    // printAct is disabled in both sections that hold it, s6 and s0_p.
    QVERIFY(!buttonOf(w, "s6", QStringLiteral("printAct"))->isEnabled());
    QVERIFY(!buttonOf(w, "s0_p", QStringLiteral("printAct"))->isEnabled());
    QVERIFY(!w->m_languageButton->isEnabled());
    QVERIFY(!w->itemListDock->isEnabled());
    QVERIFY(w->imageCropDock->isEnabled());
    QVERIFY(!w->alignToolBar->isEnabled());
    QVERIFY(!w->databaseDock->isEnabled());

    // A denied action is never switched back on.
    w->setActionEnabled(QStringLiteral("s6"), w->printAct, true);
    QVERIFY(!w->printAct->isEnabled());
    QVERIFY(!buttonOf(w, "s6", QStringLiteral("printAct"))->isEnabled());
    w->enableAction(w->printAct, true);
    QVERIFY(!w->printAct->isEnabled());

    // Other actions follow both operations.
    w->setActionEnabled(QStringLiteral("s2_2"), w->pasteAct, true);
    QVERIFY(w->pasteAct->isEnabled());
    QVERIFY(buttonOf(w, "s2_2", QStringLiteral("pasteAct"))->isEnabled());
    // enableAction changes only the action, so the s2_2 button stays enabled; setActionEnabled
    // changes both action and button.
    w->enableAction(w->pasteAct, false);
    QVERIFY(!w->pasteAct->isEnabled());
    QVERIFY(buttonOf(w, "s2_2", QStringLiteral("pasteAct"))->isEnabled());
}

void TestMainWindow::permissionsReset()
{
    MainWindow *w = makeWindow({QStringLiteral("printAct"), QStringLiteral("exitAct")},
                               {QStringLiteral("ImageCrop")});
    // A reset (final true) replaces the earlier denials: printAct and the image crop dock are
    // enabled again, exitAct stays denied and helpAct is newly denied. The ribbon is not built a
    // second time.
    w->applyPermissions({QStringLiteral("exitAct"), QStringLiteral("helpAct")}, {}, {}, {}, true);
    QVERIFY(w->printAct->isEnabled());
    QVERIFY(buttonOf(w, "s6", QStringLiteral("printAct"))->isEnabled());
    QVERIFY(!w->exitAct->isEnabled());
    QVERIFY(!w->helpAct->isEnabled());
    QVERIFY(!buttonOf(w, "s9", QStringLiteral("helpAct"))->isEnabled());
    QVERIFY(w->imageCropDock->isEnabled());
    QCOMPARE(w->findChildren<QRibbon *>().size(), 1);
}

void TestMainWindow::tempFolderEmptiedAtStartAndEnd()
{
    const QString folder = TempFolder::path();
    QVERIFY(!folder.isEmpty());
    // Places one file at the top of the temporary folder and one in a subfolder before any window
    // exists.
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/acquired_image_1.jpg"), "x"));
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/sub/keep.txt"), "y"));

    auto *w = new MainWindow(nullptr, nullptr);
    // The constructor removed the top-level file and left the subfolder untouched.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/acquired_image_1.jpg")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/sub/keep.txt")));

    // A copy of a document's picture goes; a file of a name the program
    // never gives there stays.
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/002.png"), "z"));
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/picture.png"), "z"));
    // Deleted directly rather than through m_window, so the destructor's clean-up can be checked
    // here. m_window stays null, and cleanup deletes nothing.
    delete w;
    // 002.png is gone while picture.png and the subfolder file remain, so the destructor removes
    // only some names.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/002.png")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/picture.png")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/sub/keep.txt")));
}

void TestMainWindow::dragAcceptsOnlyUriLists()
{
    MainWindow *w = makeWindow();
    QMimeData withUrls;
    withUrls.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.tmb"))});
    // A drag carrying URLs is accepted even though the file does not exist.
    QDragEnterEvent enterUrls(QPoint(5, 5), Qt::CopyAction, &withUrls, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enterUrls);
    QVERIFY(enterUrls.isAccepted());

    QMimeData textOnly;
    textOnly.setText(QStringLiteral("just text"));
    QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
    // Events start accepted, so ignore() makes a handler that does nothing leave it rejected.
    // Text-only data must end up rejected.
    enterText.ignore();
    QApplication::sendEvent(w, &enterText);
    QVERIFY(!enterText.isAccepted());
}

void TestMainWindow::droppedFilesWithWrongSuffixEachWarn()
{
    MainWindow *w = makeWindow();
    const int before = w->mdiArea->subWindowList().size();
    UiPrompt::clearHistory();
    QMimeData data;
    // None of these names ends in .tmb: one has another suffix after .tmb, one has a different
    // suffix and one has no suffix.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/one.tmb.bak")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/two.txt")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/three"))});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Delivered straight to the window's handler, as at the end of a drag.
    static_cast<QObject *>(w)->event(&drop);

    // One warning per file in drop order, each with only an OK button.
    const QList<UiPrompt::Request> asked = UiPrompt::history();
    QCOMPARE(asked.size(), 3);
    const QStringList paths = {"/tmp/one.tmb.bak", "/tmp/two.txt", "/tmp/three"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(asked.at(i).icon, QMessageBox::Warning);
        QCOMPARE(asked.at(i).title, QStringLiteral("Load File"));
        QCOMPARE(asked.at(i).text, QStringLiteral("Cannot read file %1:\nOnly card documents are opened, and the "
                                                  "name of a card document ends in .tmb.").arg(paths.at(i)));
        QCOMPARE(asked.at(i).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // No document window was opened for any of the files.
    QCOMPARE(w->mdiArea->subWindowList().size(), before);
}

void TestMainWindow::recentFilesMenu()
{
    QStringList files;
    for (int i = 1; i <= 7; ++i)
        files << QStringLiteral("/cards/c%1.txt").arg(i);
    // Seven stored paths, but the menu must show only the first five.
    AppSettings::setValue(QStringLiteral("File"), QStringLiteral("RecentFiles"), files);
    MainWindow *w = makeWindow();
    // The menu is rebuilt when it is about to show, so the signal is emitted by hand.
    emit w->recentFilesMenu->aboutToShow();
    const QList<QAction *> entries = w->recentFilesMenu->actions();
    QCOMPARE(entries.size(), 5);
    for (int i = 0; i < 5; ++i) {
        // Each text is an & mnemonic numbered from 1, a space and the full path, for example "&3
        // /cards/c3.txt". data holds the bare path.
        QCOMPARE(entries.at(i)->text(), QStringLiteral("&%1 /cards/c%1.txt").arg(i + 1));
        QCOMPARE(entries.at(i)->data().toString(), files.at(i));
    }
    // Choosing an entry opens the stored path (refused here by its suffix).
    UiPrompt::clearHistory();
    entries.at(2)->trigger();
    QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Cannot read file /cards/c3.txt:\nOnly card documents "
                                                          "are opened, and the name of a card document ends in .tmb."));

    // With an empty stored list, the next rebuild leaves no entries, so old entries are removed
    // rather than kept.
    AppSettings::setValue(QStringLiteral("File"), QStringLiteral("RecentFiles"), QStringList());
    emit w->recentFilesMenu->aboutToShow();
    QVERIFY(w->recentFilesMenu->actions().isEmpty());
}

void TestMainWindow::statusBarPosition()
{
    MainWindow *w = makeWindow();
    // Each coordinate is shown with one decimal, joined by a comma: 12.345 and 6.78 give
    // "12.3,6.8", and -0.04 becomes "-0.0" with its sign kept.
    w->positionChanged(12.345, 6.78);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("12.3,6.8"));
    w->positionChanged(-0.04, 100);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("-0.0,100.0"));
    // strippedName keeps only the last path component.
    QCOMPARE(w->strippedName(QStringLiteral("/a/b/card.tmb")), QStringLiteral("card.tmb"));
}

void TestMainWindow::shiftHeldUntilNextRelease()
{
    MainWindow *w = makeWindow();
    // A Shift press carries the state before it; Qt reports it as Shift held.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(w, &shift);
    QVERIFY(w->shiftHeld);
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    // Any key release clears shiftHeld, even the release of another key.
    QApplication::sendEvent(w, &other);
    QVERIFY(!w->shiftHeld);
}

void TestMainWindow::aboutAndHelp()
{
    MainWindow *w = makeWindow();
    UiPrompt::clearHistory();
    // The about box is sent through UiPrompt, so its text can be read from the history.
    w->aboutAct->trigger();
    const UiPrompt::Request about = UiPrompt::lastRequest();
    QCOMPARE(about.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(about.text.contains(QStringLiteral("<h2>TOMBRA</h2>")));
    QVERIFY(about.text.contains(QStringLiteral("version 1.4.0.26")));

    const QString english = QStringLiteral("/Help/Halvex TOMBRA2 Operation Instruction_en.pdf");
    const QString chinese = QStringLiteral("/Help/Halvex TOMBRA2 Operation Instruction_zh.pdf");
    // The manual depends on the current language: zh_cn selects the _zh file, while English and
    // any other code, including zh_TW, get the _en file.
    QVERIFY(w->helpDocumentPath().endsWith(english));
    w->m_currLang = QStringLiteral("zh_cn");
    QVERIFY(w->helpDocumentPath().endsWith(chinese));
    w->m_currLang = QStringLiteral("zh_TW");
    QVERIFY(w->helpDocumentPath().endsWith(english));
    // The full path is the application directory followed by the fixed /Help/ part.
    QCOMPARE(w->helpDocumentPath(), QCoreApplication::applicationDirPath() + english);
}

void TestMainWindow::closeWithoutDocumentsRemovesDatabaseDock()
{
    MainWindow *w = makeWindow();
    // With no document open, the close is accepted and the test expects databaseDock to read null
    // afterwards.
    w->mdiArea->closeAllSubWindows();
    QCloseEvent close;
    QApplication::sendEvent(w, &close);
    QVERIFY(close.isAccepted());
    QVERIFY(!w->databaseDock);
}

void TestMainWindow::startUpOpensTheWindow()
{
    Startup::Session session;
    session.userName = QStringLiteral("ALICE");
    session.deniedMenuActions = QStringList{QStringLiteral("printAct")};
    session.deniedDocks = QStringList{QStringLiteral("DatabaseDock")};
    // Returns the window as a unique_ptr that owns it, so the test deletes it. The session's user
    // name and denied names are applied as in makeWindow.
    std::unique_ptr<MainWindow> w = Startup::openMainWindow(QString(), session);

    QVERIFY(w->isVisible());
    // The shown window covers the whole primary screen.
    QCOMPARE(w->geometry(), QGuiApplication::primaryScreen()->geometry());
    QCOMPARE(w->windowTitle(), QStringLiteral("TOMBRA (V1.4.0)   [ Login: ALICE ]"));
    QVERIFY(ribbonOf(w.get()));
    QCOMPARE(w->itemListDock->windowTitle(), QStringLiteral("Item List"));
    // One document window is already open after start-up.
    QCOMPARE(w->mdiArea->subWindowList().size(), 1);
    QVERIFY(!w->printAct->isEnabled());
    QVERIFY(!buttonOf(w.get(), "s0_p", QStringLiteral("printAct"))->isEnabled());
    QVERIFY(!w->databaseDock->isEnabled());

    // Without a login nothing is restricted.
    std::unique_ptr<MainWindow> plain = Startup::openMainWindow(QString(), Startup::Session());
    QVERIFY(plain->printAct->isEnabled());
    QCOMPARE(plain->windowTitle(), QStringLiteral("TOMBRA (V1.4.0)   [ Login:  ]"));
}

// The .moc include below is needed because TestMainWindow declares Q_OBJECT inside this .cpp file.
TOMBRA_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
