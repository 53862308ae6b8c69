#pragma once

#include <functional>

#include "core/ActionRights.h"
#include "editor/EditRight.h"

#include <QEvent>
#include <QHash>
#include <QMainWindow>
#include <QModelIndex>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <QVariant>

class CheckableTableModel;
class RowProgress;
class DrawScene;
class ImageCropWidget;
class LayerWidget;
class PreviewFileWidget;
class PropertyController;
class DrawView;
class QAbstractItemModel;
class QAction;
class QActionGroup;
class QContextMenuEvent;
class QDataWidgetMapper;
class QDockWidget;
class QGraphicsItem;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QRibbonButton;
class QRibbonSection;
class QSignalMapper;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QUndoGroup;

// Empties the program's private temporary folder (regular files only).
void removeTempFiles();

// The program's one top-level window: an MDI area with one sub-window per
// card document, the docks, the two tool bars, the ribbon and the status bar.
// Every command exists once as a QAction of this window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Widths that depend on the width of the primary screen.
    struct DockWidths
    {
        int propertyMinWidth;
        int cropPanelSide;
        // The Property dock's width at start: room for the rows of every
        // kind of item side by side, so that it never has to widen.
        int propertyWidth;
    };
    static DockWidths dockWidthsForScreen(int screenWidth);

    MainWindow(const QString *fileName = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Documents.
    DrawView *activeMdiChild() const;
    QMdiSubWindow *findMdiChild(const QString &path) const;
    bool loadFile(const QString &path, bool asTemplate);

    // Title and texts in the current language.
    void retranslateUi(QMainWindow *window);
    // The user logged in during this run (empty without a login); the window
    // title shows it. The account is followed by its id (found by the name
    // at the first check when not given): renamed meanwhile, it stays
    // logged in, and the title shows its name as stored now.
    void setLoggedInUser(const QString &userName, qint64 userId = -1);
    QString loggedInUser() const { return m_loggedInUser; }

    // Permission lists of the logged-in user.
    void applyPermissions(const QStringList &menuActions, const QStringList &propertyGroups,
                          const QStringList &docks, const QStringList &dialogItems, bool reset);
    void resetPermissions();
    // The logged-in account as the users database holds it now (nothing
    // without a login), whatever window is open: its rights follow the
    // database, none while its group is missing or cannot be read; an
    // account deleted or turned off is told and logged out. `wait`: another
    // program's lock is waited for (bounded, the window kept alive) and,
    // when it is not let go, told; otherwise the check is left for later.
    // `offerLoginLater`: a login after a logout is offered once the work
    // under way is over. True when the account has its rights now.
    bool checkAccount(bool wait, bool offerLoginLater = false);
    // Ends the session of the logged-in account (told unless `told`): no
    // rights, no name in the title, and a login is offered, at once or,
    // when `offerLoginLater` or while a dialog is open, once it is over.
    void logOut(const QString &reason, bool told, bool offerLoginLater = false);
    // The rights (object names the permission keys deny: actions, property
    // groups, docks, dialog items) judged now, when the work they protect
    // acts: on the users database as it is at this moment (the account read
    // again, its rights applied), else on the lists in force. A refusal is
    // told when `tell`. True when every one of them holds.
    bool allowsNow(const QStringList &rights, bool tell);
    // allowsNow as a judge for the work of an action under way, which
    // tells (core/ActionRights.h).
    ActionRights::Judge rightsJudge();
    // The object names an edit right of the documents stands for.
    QStringList rightNames(EditRight right) const;
    // The right to perform an action (by the action or its object name):
    // false while the logged-in user's group is denied it. Each command
    // asks for the right of the action it performs, whatever reaches it
    // (ribbon, menu, key, another command, a dialog's button); a disabled
    // action only shows the refusal.
    bool permits(const QAction *action) const;
    bool permits(const QString &name) const;
    // The rights the documents ask of what they write and take in, answered
    // by the rights of the actions that do the same.
    bool permits(EditRight right) const;

    // Ribbon and action states.
    // Every named action of the window (the separator is none).
    QList<QAction *> namedActions() const;
    // How many times the action states were judged (updateActions): tests
    // count the work a selection or a key costs.
    int actionJudgements() const { return m_actionJudgements; }
    void createRibbon();
    void setActionEnabled(const QString &section, QAction *action, bool enabled);
    void enableAction(QAction *action, bool enabled);
    void setRibbonButtonChecked(const QString &section, QAction *action, bool checked);
    void setRibbonButtonState(const QString &section, QAction *action, bool checked,
                              const QString &textChecked, const QString &textUnchecked);
    void updateSenderButton(const QString &section, const QString &textChecked,
                            const QString &textUnchecked);
    void retranslateRibbonSection(const QString &section);
    // The ribbon section of that name (the ribbon made last); null for none.
    QRibbonSection *ribbonSection(const QString &name) const;

    // Actions and language.
    void setActionToolTips();
    static QIcon actionIcon(const QString &fileName);
    static QIcon actionIcon(const QString &offFileName, const QString &onFileName);
    // Switches every translation to the language; false when it was the
    // current one already. It writes no setting: only the operator's choice
    // in the language menu does (slotLanguageChanged).
    bool loadLanguage(const QString &language);
    QString currentLanguage() const { return m_currLang; }
    QString helpDocumentPath() const;

    // Moves the record table along with the card being printed.
    void followPrintedRow(int row);

    // The record dock (MainWindow_database.cpp).
    void rebuildRecordMapper();
    void onMapperRowChanged(int row);
    void showRecordFields(int row);
    void deleteFieldValueView();
    CheckableTableModel *activeRecordModel() const;

    // Documents and sub-windows.
    QMdiArea *mdiArea = nullptr;
    QSignalMapper *windowMapper = nullptr;
    QUndoGroup *undoGroup = nullptr;
    QMenu *windowMenu = nullptr;
    QMenu *recentFilesMenu = nullptr;

    // File actions.
    QAction *NewAct = nullptr;
    QAction *OpenAct = nullptr;
    QAction *SaveAct = nullptr;
    QAction *SaveAsAct = nullptr;
    QAction *cardSetAct = nullptr;
    QAction *recentAct = nullptr;
    QAction *UserAct = nullptr;
    QAction *exitAct = nullptr;
    // Edit actions.
    QAction *deleteAct = nullptr;
    QAction *undoAct = nullptr;
    QAction *redoAct = nullptr;
    QAction *copyAct = nullptr;
    QAction *pasteAct = nullptr;
    QAction *duplicateAct = nullptr;
    QAction *cutAct = nullptr;
    QAction *selectAllAct = nullptr;
    QAction *fitToCardAct = nullptr;
    QAction *adjustToRealSize = nullptr;
    // Align and order actions.
    QAction *rightAct = nullptr;
    QAction *leftAct = nullptr;
    QAction *hCenterAct = nullptr;
    QAction *vCenterAct = nullptr;
    QAction *upAct = nullptr;
    QAction *downAct = nullptr;
    QAction *horzAct = nullptr;
    QAction *vertAct = nullptr;
    QAction *heightAct = nullptr;
    QAction *widthAct = nullptr;
    QAction *allAct = nullptr;
    QAction *bringToFrontAct = nullptr;
    QAction *sendToBackAct = nullptr;
    QAction *bringForwardAct = nullptr;
    QAction *sendBackwardAct = nullptr;
    QAction *groupAct = nullptr;
    QAction *unGroupAct = nullptr;
    // View actions.
    QAction *zoomInAct = nullptr;
    QAction *zoomOutAct = nullptr;
    QAction *funcAct = nullptr;
    QAction *frontSideAct = nullptr;
    QAction *backSideAct = nullptr;
    QActionGroup *viewSideGroup = nullptr;
    QAction *rulerAct = nullptr;
    QAction *gridAct = nullptr;
    QAction *layoutAct = nullptr;
    // Create actions.
    QAction *selectAct = nullptr;
    QAction *textAct = nullptr;
    QAction *imageAct = nullptr;
    QAction *camAct = nullptr;
    QAction *barcodeAct = nullptr;
    QAction *barcode2DAct = nullptr;
    QAction *rectAct = nullptr;
    QAction *roundRectAct = nullptr;
    QAction *lineAct = nullptr;
    QAction *ellipseAct = nullptr;
    QAction *arrowAct = nullptr;
    QAction *dateAct = nullptr;
    QAction *templateAct = nullptr;
    QAction *rotateAct = nullptr;
    QAction *polygonAct = nullptr;
    QAction *polylineAct = nullptr;
    QAction *bezierAct = nullptr;
    QAction *pntblockAct = nullptr;
    // Database actions.
    QAction *dbConnectAct = nullptr;
    QAction *dbFirstAct = nullptr;
    QAction *dbPrevAct = nullptr;
    QAction *dbNextAct = nullptr;
    QAction *dbLastAct = nullptr;
    QAction *dbRefreshAct = nullptr;
    QAction *dbMonitorAct = nullptr;
    QAction *dbFindAct = nullptr;
    QAction *dbFilterAct = nullptr;
    // Print and smart-card actions.
    QAction *printAct = nullptr;
    QAction *testToolAct = nullptr;
    QAction *cardMagAct = nullptr;
    QAction *cardM1Act = nullptr;
    QAction *cardUlAct = nullptr;
    QAction *card4442Act = nullptr;
    // Window actions.
    QAction *cascadeAct = nullptr;
    QAction *tileAct = nullptr;
    QAction *previousAct = nullptr;
    QAction *nextAct = nullptr;
    QAction *closeAct = nullptr;
    QAction *closeAllAct = nullptr;
    QAction *separatorAct = nullptr;
    QAction *openedWindowAct = nullptr;
    // Help actions.
    QAction *helpAct = nullptr;
    QAction *aboutAct = nullptr;

    QActionGroup *drawToolGroup = nullptr;
    QToolBar *drawingToolBar = nullptr;
    QToolBar *alignToolBar = nullptr;

    // Docks.
    QDockWidget *propertyDock = nullptr;
    PropertyController *propertyPanel = nullptr;
    QDockWidget *thumbnailDock = nullptr;
    PreviewFileWidget *previewPanel = nullptr;
    QDockWidget *itemListDock = nullptr;
    LayerWidget *layerPanel = nullptr;
    QDockWidget *imageCropDock = nullptr;
    ImageCropWidget *cropPanel = nullptr;
    QDockWidget *databaseDock = nullptr;
    QTableView *fieldValueView = nullptr;
    QStandardItemModel *fieldValueModel = nullptr;
    QTableView *recordView = nullptr;
    QDataWidgetMapper *recordMapper = nullptr;
    // The record table, its mapper or the fields are being set to show the
    // records as they are (made anew for a document, or following a step):
    // the current row they set is no move of the operator's.
    bool showingRecords = false;
    int pasteOffset = 0;
    bool shiftHeld = false;
    // The Property dock still waits for its start width (given once the
    // window has its size on the screen).
    bool propertyWidthPending = true;

    // Language state.
    QTranslator m_translator;
    QTranslator m_translatorQt;
    QTranslator m_translatorQtBase;
    QString m_currLang;
    QString m_langPath;
    QRibbonButton *m_languageButton = nullptr;
    QMenu *m_languageMenu = nullptr;
    QActionGroup *m_languageGroup = nullptr;

    // Permission lists.
    QStringList deniedActions;
    // The sections of the ribbon made last, by name: their buttons show the
    // states of their actions.
    QHash<QString, QPointer<QRibbonSection>> m_ribbonSections;
    QStringList deniedPropertyGroups;
    QStringList deniedDocks;
    QStringList deniedDialogItems;

public slots:
    // Documents and sub-windows.
    DrawView *createMdiChild();
    void newFile();
    void open();
    void save();
    void saveAs();
    void openRecentFile();
    void openTemplate();
    void closeview();
    void closeAllSubWindows();
    void closeActiveSubWindow();
    void cascadeSubWindows();
    void tileSubWindows();
    void activatePreviousSubWindow();
    void activateNextSubWindow();
    QString strippedName(QString fullFileName);
    void setActiveSubWindow(QWidget *window);
    void updateMenus();
    void updateWindowMenu();
    void updateRecentFilesMenu();
    void positionChanged(double x, double y);

    // Editing.
    void cardset();
    void deleteItem();
    void on_cut();
    void on_copy();
    void on_paste();
    void on_duplicate();
    void dataChanged();
    void on_selectAll();
    void on_deleteAll();
    void on_fitToCard();
    void undo();
    void redo();
    void on_rectfitContent();
    void itemSelected();
    void itemMoved(QGraphicsItem *item, QPointF oldPosition, bool bCanMerge);
    void itemAdded(QGraphicsItem *item);
    void itemRotate(QGraphicsItem *item, double oldAngle);
    void itemResize(QGraphicsItem *item, int handle, QPointF scale);
    void itemControl(QGraphicsItem *item, int handle, QPointF newPos, QPointF lastPos_);
    void on_aglin_triggered();
    void on_actionBringToFront_triggered();
    void on_actionSendToBack_triggered();
    void on_actionBringForward_triggered();
    void on_actionSendBackward_triggered();
    void on_group_triggered();
    void on_unGroup_triggered();
    void zoomIn();
    void zoomOut();
    void changeViewMode();
    void ruler();
    void grid();
    void changeLayout();
    void addShape();
    void updateProperties();
    void changeSide(int side);

    // Database.
    void on_db_connect();
    void on_db_disconnect();
    void on_db_first();
    void on_db_previous();
    void on_db_next();
    void on_db_last();
    void on_db_refresh();
    void on_db_find();
    void on_db_monitor();
    void on_db_filter();
    void dbIndexChanged(int curRow);
    void db_remapping(DrawView *activeView);
    void db_disconnect(DrawView *activeView);
    void db_sortByView(int logicIndex);
    void db_setTableModelDataCheck(const QModelIndex &index, const QVariant &value);
    void db_setTableModelCheckAll(bool bisCheck);

    // Print, smart card, user account, update check.
    void userAccount();
    void on_print();
    void testTool();
    void cardMag();
    void cardM1();
    void cardUl();
    void card4442();
    void updateSmartCardType();
    void onlineUpdate();

    // Action states. updateActions judges every action now, on the
    // account's rights and the active document's state together, and the
    // ribbon's buttons follow; it runs whenever what it weighs may have
    // changed and again before each key or click reaches the window. The
    // others give the Connect button its state and judge the actions.
    void updateActions();
    void updateDBActions(bool bConnected);
    void updateDBIndexActions(int curRow, int lastindex);
    void updateAllViewRect();
    void updateAllSceneRect();
    void updateLayoutAction();

    // Help, About.
    void help();
    void about();

    // Style sheet.
    void on_func_test_triggered();

protected slots:
    // The operator's choice in the language menu: the language is shown,
    // and stored in the settings when it changed.
    void slotLanguageChanged(QAction *action);
    void contextMenuEvent(QContextMenuEvent *event) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

public:
    // Where the record table's sort, reload and filter report their
    // progress, in place of the window's own box (not owned; tests count
    // and cancel with it).
    void setRecordProgress(RowProgress *progress) { m_recordProgress = progress; }

private:
    // Runs a step of the record table with its progress shown: a step
    // cancelled there changes nothing and is not kept for undo.
    void withRecordProgress(CheckableTableModel *model, const std::function<void()> &step);
    RowProgress *m_recordProgress = nullptr;
    bool actionOn(const QAction *action) const;
    // Tells the operator why the action leaves the selection as it is, when
    // there is a reason; true when told.
    bool toldWhyNot(const QString &reason, const QAction *action);
    // A stacking action on the selection: it changes the order, or the
    // operator is told why not.
    void restackSelection(DrawScene *scene, QAction *action, bool (DrawScene::*restack)());
    // The work of Copy and Paste, without the checks of their actions:
    // Duplicate does both. A copy that a paste would bring nothing of is
    // refused with its reason (the action `by` titles it): false.
    bool copySelection(const QAction *by);
    // Duplicate pastes too; a refusal then says the items are not duplicated.
    void pasteClipboard(bool duplicating = false);
    // Gives a new document its print job (MainWindow_print.cpp).
    void attachPrintJob(DrawView *view);
    // Why the running print jobs may no longer print (the account's rights
    // in force deny Print, or it has none); empty while they may.
    QString printRightGone() const;
    // The rights in force changed: every print job judges its right again
    // and stops at its next card when it is gone.
    void judgePrintJobs();
    void createActions();
    void createMenus();
    void createLanguageMenu();
    // Shows the action's language, checks the action and makes it the
    // language button's; true when the language changed. Stores nothing.
    bool showLanguage(QAction *action);
    void createDockWindows();
    // The property panel in the property dock (MainWindow_properties.cpp).
    void createPropertyPanel();
    void applyPropertyGroupPermissions(bool denied);
    void retranslatePropertyPanel();
    void createDatabaseDock();
    void createToolBars();
    bool switchTranslator(QTranslator &translator, const QString &fileName);
    QString databaseDockTitle() const;
    void connectScene(DrawScene *scene);
    DrawScene *activeScene() const;
    DrawScene *notifyingScene(QGraphicsItem *item) const;
    // The drawing tool actions with the tool (DrawTool::ShapeId) of each.
    QList<QPair<QAction *, int>> toolActions() const;
    QMdiSubWindow *subWindowOf(QWidget *widget) const;
    bool clipboardHoldsItems() const;
    QWidget *deniedDockWidget(const QString &name) const;
    void applyDialogItemPermissions(const QStringList &items);
    void unhookRecordView();
    void setRecordViewModel(QAbstractItemModel *model);
    void releaseRecordViews();
    void showRecordRow(CheckableTableModel *model, int row);

    // Whether the lists in force allow the object name.
    bool listsAllow(const QString &right) const;
    // Offers the login after a logout, once no dialog is open.
    void offerLogin();

    // What the action states weigh may have changed: they are judged again
    // once the event loop runs, and before the next key or click.
    void actionInputsChanged();
    // Queues one judgement for the event loop (however often it is asked).
    void queueActionJudgement();
    // A key or click is about to be delivered (`passedOn`: once more, to a
    // widget around the one it came to): the action it may call is judged
    // first.
    void inputArrives(QEvent::Type type, bool passedOn);
    // Starts watching the keys and clicks (once the window is made).
    void watchInput();
    // The action states do not show the latest change yet.
    bool m_actionsStale = false;
    // A key or click was handled since the last judgement.
    bool m_inputHandled = false;
    // A judgement is queued for the event loop.
    bool m_actionJudgementQueued = false;
    int m_actionJudgements = 0;
    // Watches the keys and clicks of the whole program (inputArrives).
    QObject *m_inputWatch = nullptr;

    QString m_loggedInUser;
    qint64 m_loggedInUserId = -1;
    // The standing of the logged-in account last found (AccountRights).
    int m_accountStanding = 0;
    // A logout's login waits to be offered.
    bool m_loginOffered = false;
    // A check of the account is under way.
    bool m_checkingAccount = false;
    // What the operator was told when the account lost its rights (or was
    // logged out); empty while it has them.
    QString m_rightsLost;
};
