// Documents and sub-windows of the main window: creating, opening, saving and
// closing card documents, the window and recent-files menus.

#include "app/MainWindow.h"

#include "document/DocumentFile.h"
#include "document/PreviewFileWidget.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/HeldFile.h"
#include "core/UiPrompt.h"
#include "app/QRibbonSection.h"
#include "database/CheckableTableModel.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "editor/ImageCropWidget.h"
#include "editor/LayerWidget.h"
#include "items/GraphicsItem.h"
#include "items/ShapeMimeData.h"

#include <QAction>
#include <QClipboard>
#include <QDataWidgetMapper>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QPainter>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPair>
#include <QPointer>
#include <QSignalMapper>
#include <QStatusBar>
#include <QTableView>
#include <QUndoGroup>
#include <QUndoStack>

// Each document is a view over two scenes, side 1 in front and side 2 on the back, and these are
// the numbers applyDialogItemPermissions later passes to sideScene. Both scenes are wired to the
// main window through connectScene before the view exists.
DrawView *MainWindow::createMdiChild()
{
    auto *front = new DrawScene(this);
    front->updateCardRect();
    front->setCardSide(1);
    // Each side starts with the dialog items denied now; applyDialogItemPermissions sets a new
    // list on both sides of every open document when the rights change.
    front->setDeniedActions(deniedDialogItems);
    connectScene(front);

    auto *back = new DrawScene(this);
    back->setCardSide(2);
    back->updateCardRect();
    back->setDeniedActions(deniedDialogItems);
    connectScene(back);

    // The view is built on the front scene. Both scenes then point back at it through m_pView, and
    // the back scene is handed over with setBackScene.
    auto *view = new DrawView(front);
    // Judged when the document acts, on the users database as it is then.
    view->setRightCheck([this](EditRight right) { return allowsNow(rightNames(right), false); });
    view->setRightJudge(rightsJudge());
    front->m_pView = view;
    back->m_pView = view;
    view->setBackScene(back);
    // The sides of a document go with it.
    connect(view, &QObject::destroyed, front, &QObject::deleteLater);
    connect(view, &QObject::destroyed, back, &QObject::deleteLater);

    view->setRenderHint(QPainter::Antialiasing, true);
    view->setCacheMode(QGraphicsView::CacheBackground);
    view->setOptimizationFlag(QGraphicsView::DontSavePainterState, true);
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);

    // The stack leaves the group when the document is destroyed (a stack
    // takes itself out of its group on destruction), never on a cancelled
    // close.
    undoGroup->addStack(view->undoStack());
    // The print job is attached before any signal is wired, so the view has it from its first use.
    attachPrintJob(view);

    connect(view, &DrawView::positionChanged, this, &MainWindow::positionChanged);
    connect(view, &DrawView::closeview, this, &MainWindow::closeview);
    // A view printing its records reports each row here; followPrintedRow shows that row only
    // while this view is active and printing, and pushes no undo step.
    connect(view, &DrawView::updateDBMapperIndex, this, &MainWindow::followPrintedRow);

    // Moves, rotations, resizes and property changes on either side keep the view's rulers in
    // step, and card size and chip type reach the view from both sides.
    for (DrawScene *scene : {front, back}) {
        connect(scene, &DrawScene::itemMoved, view, &DrawView::updateRulerItemsRect);
        connect(scene, &DrawScene::itemRotate, view, &DrawView::updateRulerItemsRect);
        connect(scene, &DrawScene::itemResize, view, &DrawView::updateRulerItemsRect);
        // A grip drag is reported at its end; the rulers follow it meanwhile.
        connect(scene, &DrawScene::itemPropertieschanged, view, &DrawView::updateRulerItemsRect);
        connect(scene, &DrawScene::updateCardSize, view, &DrawView::updateCardSize);
        connect(scene, &DrawScene::updateSmartCardType, view, &DrawView::updateSmartCardType);
    }
    // The view's database and source-text signals fan out to both sides, so bound items on either
    // side follow the current record. Only the front side also refreshes its smart-card block data
    // from the selection.
    for (DrawScene *scene : {front, back}) {
        connect(view, &DrawView::updateSourceText, scene, &DrawScene::updateSourceText);
        connect(view, &DrawView::databaseFieldNameChanged, scene, &DrawScene::databaseFieldNameChanged);
        connect(view, &DrawView::databaseSelectionChanged, scene, &DrawScene::databaseSelectionChanged);
        connect(view, &DrawView::databaseDisconnected, scene, &DrawScene::databaseDisconnected);
        connect(view, &DrawView::updateSmardCardUID, scene, &DrawScene::updateSmardCardUID);
        if (scene == front)
            connect(view, &DrawView::databaseSelectionChanged, front, &DrawScene::updateScardBlockDBData);
    }

    // The stored zoom is applied before the view is shown, so a new document opens at that scale.
    const double zoom = DrawView::storedZoom();
    view->scale(zoom, zoom);

    // Adding the view wraps it in a new sub-window, and maximising both makes the new document
    // fill the workspace; loadFile relies on this when it restores the other windows' states.
    mdiArea->addSubWindow(view);
    mdiArea->showMaximized();
    view->showMaximized();

    // The layer panel shows the front side of the newest document.
    if (layerPanel)
        layerPanel->setScene(front);

    updateSmartCardType();
    return view;
}

// Selection, item and layout signals of a scene reach the main window, so properties, actions and
// the layout button follow whichever side changed. It is called once for each of the two sides.
void MainWindow::connectScene(DrawScene *scene)
{
    connect(scene, &QGraphicsScene::selectionChanged, this, &MainWindow::itemSelected);
    connect(scene, &QGraphicsScene::selectionChanged, this, &MainWindow::actionInputsChanged);
    connect(scene, &DrawScene::itemAdded, this, &MainWindow::itemAdded);
    connect(scene, &DrawScene::itemMoved, this, &MainWindow::itemMoved);
    connect(scene, &DrawScene::itemRotate, this, &MainWindow::itemRotate);
    connect(scene, &DrawScene::itemResize, this, &MainWindow::itemResize);
    connect(scene, &DrawScene::itemControl, this, &MainWindow::itemControl);
    connect(scene, &DrawScene::itemPropertieschanged, this, &MainWindow::updateProperties);
    connect(scene, &DrawScene::nudgeChanged, this, &MainWindow::updateActions);
    connect(scene, &DrawScene::updateAllViewRect, this, &MainWindow::updateAllViewRect);
    connect(scene, &DrawScene::updateAllSceneRect, this, &MainWindow::updateAllSceneRect);
    connect(scene, &DrawScene::orientationChanged, this, &MainWindow::updateLayoutAction);
    connect(scene, &DrawScene::updateSmartCardType, this, &MainWindow::updateSmartCardType);
}

void MainWindow::newFile()
{
    if (!permits(NewAct))
        return;
    DrawView *view = createMdiChild();
    view->newFile();
    view->show();
}

// With no active sub-window, for example while another top-level window has focus, the last window
// in activation history stands in. Commands then still reach the document used last, and the
// result is null only when no sub-window is open.
DrawView *MainWindow::activeMdiChild() const
{
    if (QMdiSubWindow *active = mdiArea->activeSubWindow())
        return qobject_cast<DrawView *>(active->widget());
    const QList<QMdiSubWindow *> history = mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (history.isEmpty())
        return nullptr;
    return qobject_cast<DrawView *>(history.last()->widget());
}

// The window whose document holds the file: the file is told by what it
// is, under any name (HeldFile).
QMdiSubWindow *MainWindow::findMdiChild(const QString &path) const
{
    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList();
    for (QMdiSubWindow *window : windows) {
        auto *view = qobject_cast<DrawView *>(window->widget());
        // Any match other than NotHeld counts, so a file held under another name is found too;
        // loadFile tells the kinds apart.
        if (view && view->heldFile().match(path) != HeldFile::NotHeld)
            return window;
    }
    return nullptr;
}

void MainWindow::open()
{
    if (!permits(OpenAct))
        return;
    // The filter lists card files by their tmb suffix first and all files second. %1 and %2 are
    // the translated labels and %3 the suffix.
    const QString filter = QStringLiteral("%1 (*.%3);;%2 (*.*)")
                               .arg(AppTranslation::translate(QStringLiteral("Card Files")),
                                    AppTranslation::translate(QStringLiteral("All files")),
                                    QStringLiteral("tmb"));
    // The folder comes from the OpenPath setting, with the home folder in native separators as the
    // fallback.
    const QString folder = AppSettings::value(QStringLiteral("File"), QStringLiteral("OpenPath"),
                                              QDir::toNativeSeparators(QDir::homePath()))
                               .toString();

    QFileDialog dialog(nullptr, QString(), QString(), QString());
    dialog.setWindowTitle(AppTranslation::translate(QStringLiteral("Open file")));
    dialog.setDirectory(folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(filter);
    // The Qt dialog is used, whose currentChanged signal feeds the preview panel below.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);

    // The thumbnails of the file under the cursor, while the dialog runs.
    const bool preview = previewPanel && thumbnailDock;
    if (preview) {
        previewPanel->clear();
        connect(&dialog, &QFileDialog::currentChanged, previewPanel, &PreviewFileWidget::updatePreview);
        thumbnailDock->show();
        thumbnailDock->raise();
    }
    const int result = UiPrompt::exec(&dialog);
    // Whatever the answer, the preview dock is hidden again and the property dock comes forward.
    if (preview) {
        thumbnailDock->hide();
        propertyDock->raise();
    }
    // The file opens with the right as it stands when the dialog has
    // answered, however long it was open.
    if (result != QDialog::Accepted || !allowsNow({OpenAct->objectName()}, true))
        return;
    // Only the first selected file is loaded.
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        loadFile(files.first(), false);
}

// Returns true when the file is open afterwards, either newly loaded or already shown in its own
// window. Templates skip the duplicate search and the status message, so the same template can
// open any number of times.
bool MainWindow::loadFile(const QString &path, bool asTemplate)
{
    // A path with the wrong suffix is refused before any window is made.
    if (!DocumentFile::hasDocumentSuffix(path)) {
        const QString text = QStringLiteral("%1 %2:\n%3.")
                                 .arg(AppTranslation::translate(QStringLiteral("Cannot read file")), path,
                                      DocumentFile::suffixReason());
        UiPrompt::warning(this, AppTranslation::translate(QStringLiteral("Load File")), text);
        return false;
    }

    // Two windows never hold one file: the window that holds it comes
    // forward, and the operator is told when it holds it under another name
    // (a hard link, a name the file was given since).
    if (!asTemplate && !path.isEmpty()) {
        // An empty path is never searched for.
        if (QMdiSubWindow *existing = findMdiChild(path)) {
            mdiArea->setActiveSubWindow(existing);
            auto *view = qobject_cast<DrawView *>(existing->widget());
            if (view && view->heldFile().match(path) == HeldFile::SameFile) {
                UiPrompt::information(this, AppTranslation::translate(QStringLiteral("Load File")),
                                      AppTranslation::translate(QStringLiteral("%1 is the file open as %2; its "
                                                                               "window is shown."))
                                          .arg(path, view->heldFile().place()));
            }
            // An already open file counts as loaded: nothing is read and no new window is made.
            return true;
        }
    }

    // The other windows as they are now: a failed load puts them back (the
    // new sub-window, shown maximised, takes the maximised state from them).
    QPointer<QMdiSubWindow> active = mdiArea->activeSubWindow();
    // QPointer lets a window closed meanwhile drop out. On failure, only windows that still exist
    // and whose state changed are set back.
    QList<QPair<QPointer<QMdiSubWindow>, Qt::WindowStates>> states;
    for (QMdiSubWindow *window : mdiArea->subWindowList())
        states.append({window, window->windowState()});

    DrawView *view = createMdiChild();
    // The view reads the file; on success the new window stays and the menus, undo stack and
    // record dock follow it through updateMenus.
    if (view->loadFile(path, asTemplate)) {
        view->show();
        if (!asTemplate)
            statusBar()->showMessage(AppTranslation::translate(QStringLiteral("File loaded")), 2000);
        updateMenus();
        return true;
    }

    // The view has shown its own message; take the new sub-window away at
    // once, so nothing of it outlives the window.
    QMdiSubWindow *window = subWindowOf(view);
    view->close();
    if (window) {
        mdiArea->removeSubWindow(window);
        // Deleting the sub-window also deletes the view it wraps; a view that never got a
        // sub-window is deleted on its own.
        delete window;
    } else {
        delete view;
    }
    if (active)
        mdiArea->setActiveSubWindow(active);
    for (const auto &state : qAsConst(states)) {
        if (state.first && state.first->windowState() != state.second)
            state.first->setWindowState(state.second);
    }
    // No document was kept, so the Connect button goes back to its unconnected state.
    updateDBActions(false);
    return false;
}

void MainWindow::save()
{
    if (DrawView *view = activeMdiChild()) {
        // The status message appears only when the view reports the save succeeded. Without an
        // active document, nothing happens.
        if (view->save())
            statusBar()->showMessage(AppTranslation::translate(QStringLiteral("File saved")), 2000);
    }
}

void MainWindow::saveAs()
{
    if (DrawView *view = activeMdiChild()) {
        if (view->saveAs())
            statusBar()->showMessage(AppTranslation::translate(QStringLiteral("File saved")), 2000);
    }
}

// A linear search over the area's sub-windows. It returns null when the widget is not wrapped in
// one, and loadFile then deletes the view itself.
QMdiSubWindow *MainWindow::subWindowOf(QWidget *widget) const
{
    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList();
    for (QMdiSubWindow *window : windows) {
        if (window->widget() == widget)
            return window;
    }
    return nullptr;
}

// A file of the recent list is opened: the rights of both.
void MainWindow::openRecentFile()
{
    // The entry's data holds the path as stored in the settings, not the native-separator text
    // shown.
    if (!permits(recentAct) || !permits(OpenAct))
        return;
    if (auto *action = qobject_cast<QAction *>(sender()))
        loadFile(action->data().toString(), false);
}

void MainWindow::openTemplate()
{
    if (!permits(templateAct))
        return;
    // The template comes from the application's resources, and passing true keeps it out of the
    // duplicate search.
    loadFile(QStringLiteral(":/Template/Template.tmb"), true);
}

void MainWindow::createMenus()
{
    // Both menus are filled now and again before each showing, so they reflect the settings and
    // the open windows at the moment they open.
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
    // Clearing first keeps repeated showings from stacking entries, and it deletes the menu's old
    // actions with their connections.
    recentFilesMenu->clear();
    const QStringList files =
        AppSettings::value(QStringLiteral("File"), QStringLiteral("RecentFiles")).toStringList();
    // At most five entries: with seven stored paths, the first five appear as &1 to &5 in stored
    // order.
    const int count = qMin(files.size(), 5);
    for (int i = 0; i < count; ++i) {
        // The path as this system writes paths.
        const QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files.at(i)));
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
        auto *view = qobject_cast<DrawView *>(window->widget());
        const QString name = view ? view->documentName() : QString();
        // Only the first nine windows get an & mnemonic, so their digits 1 to 9 act as
        // accelerators; the tenth reads "10 name" with none.
        const QString text = i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(name)
                                   : QStringLiteral("%1 %2").arg(i + 1).arg(name);
        QAction *action = windowMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(window == mdiArea->activeSubWindow());
        // The mapper carries the sub-window itself as the argument of its mapped signal for this
        // action.
        connect(action, SIGNAL(triggered()), windowMapper, SLOT(map()));
        windowMapper->setMapping(action, window);
    }
}

// A window picked from the window list.
void MainWindow::setActiveSubWindow(QWidget *window)
{
    // Picking from the list needs the right of the opened-window action.
    if (!window || !permits(openedWindowAct))
        return;
    mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(window));
}

void MainWindow::updateMenus()
{
    DrawView *view = activeMdiChild();
    const bool has = view != nullptr;

    // With no document, undo has no active stack and the layer and crop panels are emptied.
    if (!has) {
        undoGroup->setActiveStack(nullptr);
        if (layerPanel)
            layerPanel->setScene(nullptr);
        if (cropPanel)
            cropPanel->setPixmap(nullptr);
    }

    separatorAct->setVisible(has);

    if (has) {
        changeSide(view->cardSide());

        DrawScene *scene = view->currentScene();
        const bool portrait = scene && scene->cardDirection() == DrawScene::Portrait;
        layoutAct->setChecked(portrait);
        setRibbonButtonState(QStringLiteral("s3_2"), layoutAct, portrait, QStringLiteral("Portrait"),
                             QStringLiteral("Landscape"));

        itemSelected();
        // Undo and Redo now act on this document's stack.
        undoGroup->setActiveStack(view->undoStack());
    }

    // A connected document brings its record table into the dock (unless
    // the dock already shows it); otherwise the dock shows nothing.
    if (has && view->m_dbControl.isOpen()) {
        // Rebuilding is skipped when the dock already shows this document's model, so its table,
        // mapper and current row stay as they are.
        if (!(recordView && recordView->model() == view->m_dbControl.m_model))
            db_remapping(view);
        updateDBActions(true);
        return;
    }
    // The record table stays but shows no model.
    if (recordView)
        unhookRecordView();
    if (fieldValueView)
        fieldValueView->setModel(nullptr);
    if (databaseDock)
        databaseDock->setWindowTitle(AppTranslation::translate(QStringLiteral("Database")));
    // The actions follow the document now shown.
    updateDBActions(false);
}

bool MainWindow::clipboardHoldsItems() const
{
    // Only items this program put on the clipboard count, as a ShapeMimeData object; any other
    // clipboard data fails the cast.
    return qobject_cast<const ShapeMimeData *>(QGuiApplication::clipboard()->mimeData()) != nullptr;
}

void MainWindow::closeview()
{
    // After a view reports it is closing, the menus, undo stack and record dock are judged again
    // for whichever document is left.
    updateMenus();
}

void MainWindow::closeAllSubWindows()
{
    if (permits(closeAllAct))
        mdiArea->closeAllSubWindows();
}

// With Shift held, Close closes all: the right of Close all.
void MainWindow::closeActiveSubWindow()
{
    // The Shift branch is judged by Close all's right, not by Close's.
    if (shiftHeld)
        closeAllSubWindows();
    else if (permits(closeAct))
        mdiArea->closeActiveSubWindow();
}

void MainWindow::cascadeSubWindows()
{
    if (permits(cascadeAct))
        mdiArea->cascadeSubWindows();
}

void MainWindow::tileSubWindows()
{
    if (permits(tileAct))
        mdiArea->tileSubWindows();
}

void MainWindow::activatePreviousSubWindow()
{
    if (permits(previousAct))
        mdiArea->activatePreviousSubWindow();
}

void MainWindow::activateNextSubWindow()
{
    if (permits(nextAct))
        mdiArea->activateNextSubWindow();
}

void MainWindow::positionChanged(double x, double y)
{
    // The coordinates are shown with one decimal each; x 12.345 and y 6 read "12.3,6.0".
    statusBar()->showMessage(QStringLiteral("%1,%2").arg(x, 0, 'f', 1).arg(y, 0, 'f', 1));
}

QString MainWindow::strippedName(QString fullFileName)
{
    // Only the last part of the path is kept: "/a/b/card.tmb" gives "card.tmb".
    return QFileInfo(fullFileName).fileName();
}

QString MainWindow::databaseDockTitle() const
{
    QString title = AppTranslation::translate(QStringLiteral("Database"));
    DrawView *view = activeMdiChild();
    // The table name is added only for a connected document with a named table, as in
    // "Database--Customers".
    if (view && view->m_dbControl.m_model && !view->m_dbControl.m_tableName.isEmpty())
        title += QStringLiteral("--") + view->m_dbControl.m_tableName;
    return title;
}

void MainWindow::applyDialogItemPermissions(const QStringList &items)
{
    // Every document's sides, not only the active one's: a right taken away
    // holds in each window.
    if (!mdiArea)
        return;
    for (QMdiSubWindow *sub : mdiArea->subWindowList()) {
        auto *view = qobject_cast<DrawView *>(sub->widget());
        // Sides 1 and 2 are the numbers createMdiChild gave its scenes; the cast skips a side that
        // is not a DrawScene.
        for (int side : {1, 2}) {
            if (auto *scene = view ? qobject_cast<DrawScene *>(view->sideScene(side)) : nullptr)
                scene->setDeniedActions(items);
        }
    }
}

// The Connect button shows whether the active document is connected; the
// record actions are judged with every other action.
void MainWindow::updateDBActions(bool bConnected)
{
    // bConnected chooses which of the two labels of the s5 button is shown.
    setRibbonButtonState(QStringLiteral("s5"), dbConnectAct, bConnected, QStringLiteral("Disconnect"),
                         QStringLiteral("Connect"));
    updateActions();
}

// The current record moved (or the rows changed): First, Previous, Next and
// Last are judged again.
void MainWindow::updateDBIndexActions(int, int)
{
    // The row and row count are not used here; updateActions judges every record action anew.
    updateActions();
}

void MainWindow::updateAllViewRect()
{
    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList();
    // Each document refreshes its own view rect, and sub-windows that hold no DrawView are
    // skipped.
    for (QMdiSubWindow *window : windows) {
        if (auto *view = qobject_cast<DrawView *>(window->widget()))
            view->updateAllViewRect();
    }
}

void MainWindow::updateAllSceneRect()
{
    const QList<QMdiSubWindow *> windows = mdiArea->subWindowList();
    // As for the view rects, every open document refreshes its scene rect, not only the active
    // one.
    for (QMdiSubWindow *window : windows) {
        if (auto *view = qobject_cast<DrawView *>(window->widget()))
            view->updateAllSceneRect();
    }
}

void MainWindow::updateLayoutAction()
{
    DrawView *view = activeMdiChild();
    DrawScene *scene = view ? view->currentScene() : nullptr;
    // Without an active document or a current scene, the button keeps its state.
    if (!scene)
        return;
    const bool portrait = scene->cardDirection() == DrawScene::Portrait;
    layoutAct->setChecked(portrait);
    // The label follows the check: Portrait when checked, Landscape otherwise. A missing ribbon
    // section leaves only the action changed.
    if (QRibbonSection *section = ribbonSection(QStringLiteral("s3_2"))) {
        section->setButtonState(layoutAct->objectName(), portrait,
                                tr_(portrait ? QT_TR_NOOP("Portrait") : QT_TR_NOOP("Landscape")));
    }
}

// The chip types of a card changed: M1 Card, UL/NTag Card and 4442/4428
// Card follow the card's own types.
void MainWindow::updateSmartCardType()
{
    // updateActions judges these card actions together with all the others.
    updateActions();
}

void MainWindow::contextMenuEvent(QContextMenuEvent *event)
{
    DrawView *view = activeMdiChild();
    QGraphicsScene *scene = view ? view->scene() : nullptr;
    // No menu appears when no document is open.
    if (!scene)
        return;

    // The menu shows the actions as they are judged now.
    updateActions();
    const bool hasSelection = !scene->selectedItems().isEmpty();

    QMenu menu(this);
    // With a selection, the menu offers editing, stacking and fitting; without one, select all,
    // paste, zoom, ruler and grid. Paste appears in both.
    if (hasSelection) {
        menu.addActions({cutAct, copyAct, pasteAct, duplicateAct, deleteAct});
        menu.addSeparator();
        menu.addActions({bringToFrontAct, sendToBackAct, bringForwardAct, sendBackwardAct});
        menu.addSeparator();
        menu.addActions({fitToCardAct, adjustToRealSize});
    } else {
        menu.addAction(selectAllAct);
        menu.addSeparator();
        menu.addAction(pasteAct);
        menu.addSeparator();
        menu.addActions({zoomInAct, zoomOutAct});
        menu.addSeparator();
        menu.addActions({rulerAct, gridAct});
    }
    // The menu runs modally at the cursor until an action is chosen or it is dismissed.
    menu.exec(event->globalPos());
}
