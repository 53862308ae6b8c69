/*
 * Opens the main window at 1024 x 768 and checks two things: every visible, labelled ribbon button
 * on each page is at least as wide as its label's text, and each drawing toolbar action has a
 * visible widget. Each test builds its window through makeWindow, which keeps it in a QPointer
 * that cleanup deletes after the test.
 */
#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/QRibbon.h"
#include "app/QRibbonButton.h"

#include <QAction>
#include <QPointer>
#include <QToolBar>

// The main window on a screen of 1024 x 768.
class TestMainWindowSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    // QPointer turns null if the window is destroyed elsewhere, and deleting null does nothing.
    void cleanup() { delete m_window; }

    void ribbonLabelsStayWhole();
    void drawingToolBarShowsEveryTool();

private:
    MainWindow *makeWindow()
    {
        m_window = new MainWindow(nullptr, nullptr);
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->setGeometry(0, 0, 1024, 768);
        // The window is shown before events are processed, so layout has run before any width is
        // read.
        m_window->show();
        // Layout and the adjustments that follow it.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return m_window;
    }

    QPointer<MainWindow> m_window;
};

// On every page each button is wide enough for its whole label.
void TestMainWindowSmallScreen::ribbonLabelsStayWhole()
{
    MainWindow *w = makeWindow();
    auto *ribbon = w->findChild<QRibbon *>();
    QVERIFY(ribbon);
    QStringList cut;
    for (int page = 0; page < ribbon->count(); ++page) {
        ribbon->setCurrentIndex(page);
        // Events are processed after switching pages so the new page's buttons have current
        // visibility and widths.
        QCoreApplication::processEvents();
        for (QRibbonButton *button : ribbon->widget(page)->findChildren<QRibbonButton *>()) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            const int needed = button->fontMetrics().horizontalAdvance(button->text());
            // Every cut label is collected, as in "Print (40 < 52)", so one failure reports all of
            // them.
            if (button->width() < needed)
                cut << QStringLiteral("%1 (%2 < %3)").arg(button->text()).arg(button->width()).arg(needed);
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
}

void TestMainWindowSmallScreen::drawingToolBarShowsEveryTool()
{
    MainWindow *w = makeWindow();
    QStringList hidden;
    for (QAction *action : w->drawingToolBar->actions()) {
        QWidget *button = w->drawingToolBar->widgetForAction(action);
        // A null widget from widgetForAction counts as hidden too.
        if (!button || !button->isVisible())
            hidden << action->objectName();
    }
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral(", "))));
}

TOMBRA_TEST_MAIN(TestMainWindowSmallScreen)
#include "tst_mainwindow_smallscreen.moc"
