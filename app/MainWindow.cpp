// The main window frame: construction, docks, tool bars, keyboard, drag and
// drop, context menu, closing and the temporary folder.

#include "app/MainWindow.h"
#include "app/Startup.h"

#include "core/AppEvent.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/TempFolder.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/ImageCropWidget.h"
#include "editor/LayerWidget.h"
#include "document/PreviewFileWidget.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiArea>
#include <QLayout>
#include <QToolBar>
#include <QStatusBar>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSignalMapper>
#include <QStandardItemModel>
#include <QResizeEvent>
#include <QTableView>
#include <QUndoGroup>
#include <QUndoStack>
#include <QUrl>

#include <functional>

// TempFolder::clear returns the number removed, and the count is logged only when it is above
// zero. The constructor and the destructor both call this.
void removeTempFiles()
{
    const int removed = TempFolder::clear();
    if (removed > 0)
        qDebug() << "Deleted files:" << removed;
}

// Screens 1300 px and wider get {350, 320, 350}, screens 1050 to 1299 px get {300, 210, 330}, and
// narrower ones get {200, 210, 330}, in the order propertyMinWidth, cropPanelSide, propertyWidth.
// For example, a 1280 px screen gives a minimum width of 300, a crop side of 210 and a start width
// of 330.
MainWindow::DockWidths MainWindow::dockWidthsForScreen(int screenWidth)
{
    if (screenWidth > 1299)
        return {350, 320, 350};
    if (screenWidth >= 1050)
        return {300, 210, 330};
    return {200, 210, 330};
}

MainWindow::MainWindow(const QString *fileName, QWidget *parent)
    : QMainWindow(parent)
{
    // The temporary folder is emptied before any document is created or loaded.
    removeTempFiles();
    setUnifiedTitleAndToolBarOnMac(true);

    undoGroup = new QUndoGroup(this);

    mdiArea = new QMdiArea;
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);
    // QMdiArea emits this signal with null when no sub-window is active, which is why the second
    // handler checks the window.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::updateMenus);
    // An item still being drawn in another document ends when this one
    // becomes active (not when the window itself loses the focus).
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        if (window)
            DrawTool::endDrawingsElsewhere(DrawTool::findTool(DrawTool::currentShape), activeScene());
    });

    // The mapper turns an action's mapped widget into a call of setActiveSubWindow with that
    // widget.
    windowMapper = new QSignalMapper(this);
    connect(windowMapper, &QSignalMapper::mappedWidget, this, &MainWindow::setActiveSubWindow);

    // createToolBars dereferences the action pointers, so the actions must exist before it runs.
    createActions();
    // Undo and Redo are judged with the other actions when the history can
    // step again or no longer; any other step of it changes what the
    // commands act on.
    connect(undoGroup, &QUndoGroup::canUndoChanged, this, &MainWindow::updateActions);
    connect(undoGroup, &QUndoGroup::canRedoChanged, this, &MainWindow::updateActions);
    // A change of index or active stack only marks the states stale, to be judged later, whereas
    // canUndo and canRedo changes judge them at once.
    connect(undoGroup, &QUndoGroup::indexChanged, this, &MainWindow::actionInputsChanged);
    connect(undoGroup, &QUndoGroup::activeStackChanged, this, &MainWindow::actionInputsChanged);
    // The dock windows must come before createDatabaseDock, which tabifies against propertyDock,
    // and before the propertyDock->raise below.
    createDockWindows();
    createToolBars();
    setActionToolTips();

    setAcceptDrops(true);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &MainWindow::dataChanged);

    pasteOffset = 0;
    shiftHeld = false;

    QFont windowFont = font();
    windowFont.setFamily(AppSettings::uiFontFamily());
    setFont(windowFont);

    AppEvent *hub = AppEvent::instance();
    connect(hub, &AppEvent::UnitChanged, this, &MainWindow::updateProperties);
    connect(hub, &AppEvent::changeCardSideSignal, this, &MainWindow::changeSide);
    connect(hub, &AppEvent::changeDbIndexSignal, this, &MainWindow::dbIndexChanged);
    connect(hub, &AppEvent::dodb_remapping, this, &MainWindow::db_remapping);
    connect(hub, &AppEvent::dodb_disconnect, this, &MainWindow::db_disconnect);
    connect(hub, &AppEvent::db_updateModelDatacheck, this, &MainWindow::db_setTableModelDataCheck);

    // These are nulled before createDatabaseDock because it tests databaseDock and deletes the old
    // field view and model; deleting a null pointer does nothing.
    recordView = nullptr;
    databaseDock = nullptr;
    fieldValueView = nullptr;
    fieldValueModel = nullptr;
    createDatabaseDock();
    recordMapper = nullptr;

    // Of the docks tabified with it, the Property dock ends up as the visible tab.
    propertyDock->raise();
    showMaximized();

    // A null fileName opens a new empty document; otherwise the named file is loaded, not as a
    // template.
    if (fileName)
        loadFile(*fileName, false);
    else
        newFile();
    // Input watching starts only once the window is built, and one judgement follows at once so
    // the first states are right.
    watchInput();
    updateActions();
}

MainWindow::~MainWindow()
{
    // Sub-windows are hidden while the window goes; nothing may reach the
    // half-destroyed window from them.
    delete m_inputWatch;
    m_inputWatch = nullptr;
    // disconnect(this) removes every connection from mdiArea to this window, including the lambda
    // that has this as its context.
    mdiArea->disconnect(this);
    undoGroup->disconnect(this);
    // The card sides go after the docks; clearing a side changes its
    // selection, which must not reach the panels already gone.
    const QList<DrawScene *> sides = findChildren<DrawScene *>(QString(), Qt::FindDirectChildrenOnly);
    for (DrawScene *side : sides)
        side->disconnect(this);
    removeTempFiles();
    // The two menus have no parent; they go with the window.
    delete windowMenu;
    windowMenu = nullptr;
    delete recentFilesMenu;
    recentFilesMenu = nullptr;
}

void MainWindow::createDockWindows()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // right - left + 1 equals the screen geometry's width.
    const DockWidths widths = dockWidthsForScreen(screen.right() - screen.left() + 1);

    propertyDock = new QDockWidget(AppTranslation::translate(QStringLiteral("Property")), this);
    addDockWidget(Qt::RightDockWidgetArea, propertyDock);
    // Without features, the dock cannot be closed, moved or floated.
    propertyDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // A minimum height of 1 means only the width is really bounded.
    propertyDock->setMinimumSize(widths.propertyMinWidth, 1);
    propertyDock->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    createPropertyPanel();

    previewPanel = new PreviewFileWidget(this);
    thumbnailDock = new QDockWidget(AppTranslation::translate(QStringLiteral("Thumbnail")), this);
    thumbnailDock->setWidget(previewPanel);
    addDockWidget(Qt::RightDockWidgetArea, thumbnailDock);
    thumbnailDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    thumbnailDock->setMinimumSize(200, 500);
    // The thumbnail dock shares the Property dock's tab area and is then hidden until something
    // shows it.
    tabifyDockWidget(propertyDock, thumbnailDock);
    thumbnailDock->hide();

    layerPanel = new LayerWidget(this);
    // The panel is left out of the rule that quits the program when the last window closes.
    layerPanel->setAttribute(Qt::WA_QuitOnClose, false);

    itemListDock = new QDockWidget(this);
    itemListDock->setWidget(layerPanel);
    // DockWidgetFloatable alone lets the dock be detached but neither closed nor moved.
    itemListDock->setFeatures(QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::LeftDockWidgetArea, itemListDock);
    itemListDock->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

    connect(AppEvent::instance(), &AppEvent::updateLayerOrder, layerPanel,
            &LayerWidget::updateWidgetOrderFromScene);
    connect(AppEvent::instance(), &AppEvent::updateLayerName, this, &MainWindow::itemSelected);

    // The crop panel's side follows the screen: 320 on screens 1300 px and wider, 210 otherwise.
    cropPanel = new ImageCropWidget(this, widths.cropPanelSide);
    cropPanel->setAttribute(Qt::WA_QuitOnClose, false);

    imageCropDock = new QDockWidget(this);
    imageCropDock->setWidget(cropPanel);
    imageCropDock->setFeatures(QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::LeftDockWidgetArea, imageCropDock);
    imageCropDock->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

    connect(AppEvent::instance(), &AppEvent::updateDrawRect, cropPanel, &ImageCropWidget::updateCropRect);
    connect(AppEvent::instance(), &AppEvent::updateCropImage, this, &MainWindow::itemSelected);
}

void MainWindow::createDatabaseDock()
{
    // The dock is made only once; every call builds a new table and model and places them in the
    // existing dock.
    if (!databaseDock) {
        databaseDock = new QDockWidget(this);
        addDockWidget(Qt::RightDockWidgetArea, databaseDock);
        databaseDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        databaseDock->setWindowTitle(AppTranslation::translate(QStringLiteral("Database")));
        tabifyDockWidget(propertyDock, databaseDock);
    }
    // The old model is deleted before the old view that shows it.
    delete fieldValueModel;
    fieldValueModel = nullptr;
    delete fieldValueView;
    fieldValueView = nullptr;

    fieldValueModel = new QStandardItemModel(this);
    fieldValueView = new QTableView(this);
    fieldValueView->setModel(fieldValueModel);
    fieldValueView->setAlternatingRowColors(true);
    fieldValueView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fieldValueView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fieldValueView->setSelectionMode(QAbstractItemView::SingleSelection);

    fieldValueModel->setColumnCount(2);
    fieldValueModel->setHorizontalHeaderLabels({AppTranslation::translate(QStringLiteral("Field name")),
                                                AppTranslation::translate(QStringLiteral("Value"))});
    databaseDock->setWidget(fieldValueView);

    // The dock is hidden when the denied-docks list contains "DatabaseDock".
    databaseDock->setVisible(!deniedDocks.contains(QStringLiteral("DatabaseDock")));
}

namespace {

// Calls back whenever the watched widget gets a new size.
class ResizeWatcher : public QObject
{
public:
    // The watcher is parented to the watched widget, so it is destroyed with that widget and needs
    // no other owner.
    ResizeWatcher(QWidget *watched, std::function<void()> onResize)
        : QObject(watched)
        , m_onResize(std::move(onResize))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_onResize();
        // Returning false lets the resize still reach the widget itself.
        return false;
    }

private:
    std::function<void()> m_onResize;
};

// The largest icon size (32 down to 16) at which every tool of a vertical
// tool bar fits its height.
void fitToolIcons(QToolBar *bar)
{
    const QList<QAction *> tools = bar->actions();
    if (tools.isEmpty() || !bar->layout())
        return;
    const QMargins margins = bar->layout()->contentsMargins();
    // The handle and a little slack besides the margins.
    const int room = bar->height() - margins.top() - margins.bottom() - 16;
    for (int size : {32, 24, 20, 16}) {
        bar->setIconSize(QSize(size, size));
        int needed = 0;
        for (QAction *tool : tools) {
            // Actions with no button widget add nothing to the sum.
            if (QWidget *button = bar->widgetForAction(tool))
                needed += button->sizeHint().height() + bar->layout()->spacing();
        }
        if (needed <= room)
            return;
    }
}

} // namespace

void MainWindow::createToolBars()
{
    drawToolGroup = new QActionGroup(this);
    // All 16 tools share one group. A QActionGroup is exclusive by default, so checking Select
    // leaves exactly one tool checked.
    const QList<QAction *> tools = {selectAct, rotateAct, textAct, imageAct, barcodeAct, barcode2DAct,
                                    rectAct, roundRectAct, lineAct, ellipseAct, polygonAct, polylineAct,
                                    bezierAct, dateAct, templateAct, pntblockAct};
    for (QAction *tool : tools)
        drawToolGroup->addAction(tool);
    selectAct->setChecked(true);

    drawingToolBar = new QToolBar(QStringLiteral("drawing"), this);
    addToolBar(Qt::LeftToolBarArea, drawingToolBar);
    drawingToolBar->setIconSize(QSize(32, 32));
    drawingToolBar->addActions(drawToolGroup->actions());
    // On a low screen the icons get smaller until every tool shows.
    new ResizeWatcher(drawingToolBar, [bar = drawingToolBar] {
        QTimer::singleShot(0, bar, [bar] { fitToolIcons(bar); });
    });

    alignToolBar = new QToolBar(QStringLiteral("align"), this);
    addToolBar(Qt::BottomToolBarArea, alignToolBar);
    alignToolBar->setIconSize(QSize(32, 32));
    alignToolBar->addActions({upAct, vCenterAct, downAct, leftAct, hCenterAct, rightAct, horzAct,
                              vertAct, heightAct, widthAct, allAct});
    alignToolBar->addSeparator();
    alignToolBar->addActions({bringToFrontAct, sendToBackAct, bringForwardAct, sendBackwardAct,
                              separatorAct});
}

// The empty override keeps mouse presses away from QMainWindow's own handling.
void MainWindow::mousePressEvent(QMouseEvent *)
{
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must be exactly Control: Ctrl+Shift+Z matches neither this branch nor the
    // Shift branch, so it falls through to the base class.
    if (event->modifiers() == Qt::ControlModifier) {
        // Each key acts only while the action it stands for is enabled.
        auto allowed = [](QAction *action) { return action && action->isEnabled(); };
        switch (event->key()) {
        case Qt::Key_A:
            if (allowed(selectAllAct))
                on_selectAll();
            break;
        case Qt::Key_C:
            if (allowed(copyAct))
                on_copy();
            break;
        case Qt::Key_V:
            if (allowed(pasteAct))
                on_paste();
            break;
        case Qt::Key_X:
            if (allowed(cutAct))
                on_cut();
            break;
        case Qt::Key_D:
            if (allowed(duplicateAct))
                on_duplicate();
            break;
        case Qt::Key_P:
            if (allowed(printAct))
                on_print();
            break;
        case Qt::Key_Z:
            if (allowed(undoAct))
                undo();
            break;
        case Qt::Key_Y:
            if (allowed(redoAct))
                redo();
            break;
        case Qt::Key_S:
            if (allowed(SaveAct))
                save();
            break;
        case Qt::Key_N:
            if (allowed(NewAct))
                newFile();
            break;
        case Qt::Key_O:
            if (allowed(OpenAct))
                open();
            break;
        default:
            break;
        }
        // Every Ctrl key stops here, including keys with no case, and none is passed on to the
        // base class.
        return;
    }
    if (event->modifiers() == Qt::ShiftModifier) {
        // Any key pressed with Shift as its only modifier sets this, and any key release clears
        // it, even the release of a different key.
        shiftHeld = true;
        return;
    }
    // Delete with no modifier calls deleteItem and is not passed on.
    if (event->key() == Qt::Key_Delete) {
        deleteItem();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent *event)
{
    shiftHeld = false;
    QMainWindow::keyReleaseEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry a URL list are accepted, so other drops never reach dropEvent.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

// A dropped file is opened: the right of Open.
void MainWindow::dropEvent(QDropEvent *event)
{
    // The right is checked once per drop. URLs that are not local files give an empty path and are
    // skipped; each other file is loaded in turn.
    if (!permits(OpenAct))
        return;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            loadFile(path, false);
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The Property dock starts with room for every kind's rows, once the
    // window spans the screen; from then on it keeps the width the operator
    // gives it.
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    // For example, on a 1920 px screen the threshold is 1728 px, and the start width is 350. The
    // flag is cleared first so that later resizes do not apply it again, and the resize is queued
    // to run after the current event.
    if (propertyWidthPending && propertyDock && width() >= screenWidth * 9 / 10) {
        propertyWidthPending = false;
        QMetaObject::invokeMethod(
            this,
            [this, screenWidth] {
                resizeDocks({propertyDock}, {dockWidthsForScreen(screenWidth).propertyWidth}, Qt::Horizontal);
            },
            Qt::QueuedConnection);
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    // A locale change reloads the language named by the system locale; a language change, which
    // installing a translator causes, retranslates the texts.
    if (event->type() == QEvent::LocaleChange)
        loadLanguage(QLocale::system().name());
    else if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Every document answers first (printing, unsaved changes); the data
    // binding and the docks are only taken down once all have closed.
    mdiArea->closeAllSubWindows();
    // A sub-window that is still open refused to close, so the whole window close is refused and
    // nothing is taken down.
    if (!mdiArea->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }

    // The data binding is taken down first, then the record views, and only then the dock that may
    // hold them.
    on_db_disconnect();
    if (databaseDock) {
        // The record views may sit in the dock; they go with it.
        releaseRecordViews();
        removeDockWidget(databaseDock);
        delete databaseDock;
        databaseDock = nullptr;
        // The field view was the dock's widget and went with it, so only the pointer is cleared;
        // the field model belongs to the window and remains.
        fieldValueView = nullptr;
    }
    // Settings changes not written yet are written now, or given up by the
    // operator, while the window still paints.
    if (!Startup::writeSettingsAtExit(this)) {
        event->ignore();
        return;
    }
    event->accept();
}
