// Documents and sub-windows of the main window: creating, opening, saving and
// closing card documents, the window and recent-files menus.

#include "app/MainWindow.h"

#include "app/AppSettings.h"
#include "app/AppTranslation.h"
#include "app/UiPrompt.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSignalMapper>
#include <QStatusBar>
#include <QUndoGroup>

DrawView *MainWindow::createMdiChild()
{
    return nullptr;
}

void MainWindow::newFile()
{
}

DrawView *MainWindow::activeMdiChild() const
{
    return nullptr;
}

QMdiSubWindow *MainWindow::findMdiChild(const QString &) const
{
    return nullptr;
}

void MainWindow::open()
{
    const QString filter = QStringLiteral("%1 (*.%3);;%2 (*.*)")
                               .arg(AppTranslation::translate(QStringLiteral("Card Files")),
                                    AppTranslation::translate(QStringLiteral("All files")),
                                    QStringLiteral("tmb"));
    const QString folder = AppSettings::value(QStringLiteral("File"), QStringLiteral("OpenPath"),
                                              QDir::toNativeSeparators(QDir::homePath()))
                               .toString();

    QFileDialog dialog(nullptr, QString(), QString(), QString());
    dialog.setWindowTitle(AppTranslation::translate(QStringLiteral("Open file")));
    dialog.setDirectory(folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);

    if (thumbnailDock) {
        thumbnailDock->show();
        thumbnailDock->raise();
    }
    const int result = UiPrompt::exec(&dialog);
    if (thumbnailDock) {
        thumbnailDock->hide();
        propertyDock->raise();
    }
    if (result != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        loadFile(files.first(), false);
}

bool MainWindow::loadFile(const QString &path, bool)
{
    if (QFileInfo(path).suffix() != QLatin1String("tmb")) {
        const QString text = QStringLiteral("%1 %2:\n%3.")
                                 .arg(AppTranslation::translate(QStringLiteral("Cannot read file")), path)
                                 .arg(4097);
        UiPrompt::warning(this, AppTranslation::translate(QStringLiteral("Load File")), text);
        return false;
    }
    return false;
}

void MainWindow::save()
{
}

void MainWindow::saveAs()
{
}

void MainWindow::openRecentFile()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        loadFile(action->data().toString(), false);
}

void MainWindow::openTemplate()
{
    loadFile(QStringLiteral(":/Template/Template.tmb"), true);
}

void MainWindow::createMenus()
{
    windowMenu = new QMenu;
    updateWindowMenu();
    connect(windowMenu, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);

    recentFilesMenu = new QMenu;
    updateRecentFilesMenu();
    connect(recentFilesMenu, &QMenu::aboutToShow, this, &MainWindow::updateRecentFilesMenu);
}

void MainWindow::updateRecentFilesMenu()
{
    if (!recentFilesMenu)
        return;
    recentFilesMenu->clear();
    const QStringList files =
        AppSettings::value(QStringLiteral("File"), QStringLiteral("RecentFiles")).toStringList();
    const int count = qMin(files.size(), 5);
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(files.at(i));
        text.replace(QLatin1Char('/'), QLatin1Char('\\'));
        QAction *action = recentFilesMenu->addAction(text);
        action->setData(files.at(i));
        connect(action, &QAction::triggered, this, &MainWindow::openRecentFile);
    }
}

void MainWindow::updateWindowMenu()
{
    if (!windowMenu)
        return;
    windowMenu->clear();
    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList();
    if (separatorAct)
        separatorAct->setVisible(!windows.isEmpty());
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow *window = windows.at(i);
        const QString name = window->widget() ? window->widget()->windowTitle() : QString();
        const QString text = i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(name)
                                   : QStringLiteral("%1 %2").arg(i + 1).arg(name);
        QAction *action = windowMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(window == mdiArea->activeSubWindow());
        connect(action, SIGNAL(triggered()), windowMapper, SLOT(map()));
        windowMapper->setMapping(action, window);
    }
}

void MainWindow::setActiveSubWindow(QWidget *window)
{
    if (!window)
        return;
    mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(window));
}

void MainWindow::updateMenus()
{
}

void MainWindow::closeview()
{
    updateMenus();
}

void MainWindow::closeAllSubWindows()
{
    mdiArea->closeAllSubWindows();
}

void MainWindow::closeActiveSubWindow()
{
    if (shiftHeld)
        mdiArea->closeAllSubWindows();
    else
        mdiArea->closeActiveSubWindow();
}

void MainWindow::positionChanged(double x, double y)
{
    statusBar()->showMessage(QStringLiteral("%1,%2").arg(x, 0, 'f', 1).arg(y, 0, 'f', 1));
}

QString MainWindow::strippedName(QString fullFileName)
{
    return QFileInfo(fullFileName).fileName();
}

QString MainWindow::databaseDockTitle() const
{
    return AppTranslation::translate(QStringLiteral("Database"));
}

void MainWindow::applyDialogItemPermissions(const QStringList &)
{
}

void MainWindow::updateDBActions(bool) {}
void MainWindow::updateDBIndexActions(int curRow, int lastindex)
{
    const bool backward = curRow != 0;
    const bool forward = curRow == 0 || curRow != lastindex;
    for (const QString &section : {QStringLiteral("s5_1"), QStringLiteral("s0_d")}) {
        setActionEnabled(section, dbFirstAct, backward);
        setActionEnabled(section, dbPrevAct, backward);
        setActionEnabled(section, dbNextAct, forward);
        setActionEnabled(section, dbLastAct, forward);
    }
}
void MainWindow::updateAllViewRect() {}
void MainWindow::updateAllSceneRect() {}
void MainWindow::updateLayoutAction() {}
void MainWindow::updateSmartCardType() {}

void MainWindow::contextMenuEvent(QContextMenuEvent *)
{
}
