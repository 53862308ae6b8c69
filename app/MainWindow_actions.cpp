// The main window's actions: building them, their icons and tool tips.

#include "app/MainWindow.h"

#include "core/AppTranslation.h"
#include "editor/DrawScene.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QPixmap>
#include <QUndoGroup>

namespace {

// Names which object a row's slot is connected on: Window means this MainWindow, and Application
// means qApp. Only the Exit row uses Application, because closeAllWindows is a QApplication slot.
enum class Receiver { Window, Application };
// Says how a row's shortcut is set. None sets no key. All gives every platform binding of
// standardKey, and First gives only the first of those bindings. Fixed parses fixedKey as portable
// key text, such as "Ctrl+D".
enum class Keys { None, All, First, Fixed };

// Bit flags OR-ed into ActionSpec::state. For example, Checkable | Checked is 0x3 and makes a tool
// that starts switched on, while Checkable | Disabled is 0x5 and makes one that starts unchecked
// and greyed out.
enum StateFlag {
    Checkable = 0x1,
    Checked = 0x2,
    Disabled = 0x4,
    FrontBackGroup = 0x8
};

// One row of the action table. createActions builds a QAction from each row in table order, and
// namedActions and setActionToolTips walk the same rows again later.
struct ActionSpec
{
    // Pointer-to-member naming the MainWindow field that receives the built action. It is written
    // and read through this->*member.
    QAction *MainWindow::*member;
    // Always the stringified member name, filled in by the ACT macro. For example, ACT(NewAct)
    // gives the object name "NewAct".
    const char *objectName;
    // English source text, marked with QT_TR_NOOP so it can be extracted for translation. It is
    // translated at run time when the action is built.
    const char *text;
    // File name under the ":/icons/" resource prefix. When null, the action gets an empty icon, as
    // the Group and Ungroup rows do.
    const char *icon;
    const char *iconOn; // second image for the checked state, or null
    // Chooses which of the next two fields is read; NOKEY, ALL and FIRST fill all three at once.
    Keys keys;
    // Read only when keys is All or First.
    QKeySequence::StandardKey standardKey;
    // Read only when keys is Fixed; the Duplicate, Group and Ungroup rows spell it out by hand.
    const char *fixedKey;
    const char *toolTip; // null: no tool tip
    // OR of StateFlag bits, or 0 for a plain enabled button.
    int state;
    // Only read when slot is non-null.
    Receiver receiver;
    // A SLOT() string, connected by name at run time to triggered().
    const char *slot; // null: connected elsewhere
};

// Expands to the two leading fields, so a row cannot give a member an object name that differs
// from its own name.
#define ACT(member) &MainWindow::member, #member
// Fills keys, standardKey and fixedKey for a row with no shortcut.
#define NOKEY Keys::None, QKeySequence::UnknownKey, nullptr
// For example, ALL(New) becomes Keys::All, QKeySequence::New, nullptr.
#define ALL(k) Keys::All, QKeySequence::k, nullptr
// Like ALL, but only the first binding of the standard key is used.
#define FIRST(k) Keys::First, QKeySequence::k, nullptr

// Rows in the order of building.
const ActionSpec kActions[] = {
    // File.
    {ACT(NewAct), QT_TR_NOOP("New"), "file_new.png", nullptr, ALL(New), QT_TR_NOOP("Create a new file"), 0, Receiver::Window, SLOT(newFile())},
    {ACT(OpenAct), QT_TR_NOOP("Open"), "file_open.png", nullptr, ALL(Open), QT_TR_NOOP("Open an existing file"), 0, Receiver::Window, SLOT(open())},
    {ACT(SaveAct), QT_TR_NOOP("Save"), "file_save.png", nullptr, ALL(Save), QT_TR_NOOP("Save the card document to disk"), 0, Receiver::Window, SLOT(save())},
    {ACT(SaveAsAct), QT_TR_NOOP("Save As"), "file_saveAs.png", nullptr, ALL(SaveAs), QT_TR_NOOP("Save the card document with new name"), 0, Receiver::Window, SLOT(saveAs())},
    {ACT(cardSetAct), QT_TR_NOOP("Card Setting"), "file_cardset.png", nullptr, NOKEY, QT_TR_NOOP("Set card properties"), 0, Receiver::Window, SLOT(cardset())},
    {ACT(recentAct), QT_TR_NOOP("Recent files"), "file_recent.png", nullptr, NOKEY, QT_TR_NOOP("Recent opened files"), 0, Receiver::Window, SLOT(updateRecentFilesMenu())},
    {ACT(UserAct), QT_TR_NOOP("User Account"), "file_userAccont.png", nullptr, NOKEY, QT_TR_NOOP("Setup user account"), 0, Receiver::Window, SLOT(userAccount())},
    {ACT(exitAct), QT_TR_NOOP("Exit"), "file_exit.png", nullptr, ALL(Quit), QT_TR_NOOP("Exit the application"), 0, Receiver::Application, SLOT(closeAllWindows())},
    // Edit.
    {ACT(deleteAct), QT_TR_NOOP("Delete"), "edit_del.png", nullptr, FIRST(Delete), QT_TR_NOOP("delete selected items"), 0, Receiver::Window, SLOT(deleteItem())},
    {ACT(undoAct), QT_TR_NOOP("Undo"), "edit_undo.png", nullptr, ALL(Undo), QT_TR_NOOP("undo last step"), 0, Receiver::Window, SLOT(undo())},
    {ACT(redoAct), QT_TR_NOOP("Redo"), "edit_redo.png", nullptr, ALL(Redo), QT_TR_NOOP("Redo previous step"), 0, Receiver::Window, SLOT(redo())},
    {ACT(copyAct), QT_TR_NOOP("Copy"), "edit_copy.png", nullptr, FIRST(Copy), QT_TR_NOOP("Copy items to clipboard"), 0, Receiver::Window, SLOT(on_copy())},
    {ACT(pasteAct), QT_TR_NOOP("Paste"), "edit_paste.png", nullptr, FIRST(Paste), QT_TR_NOOP("Paste items from clipboard"), Disabled, Receiver::Window, SLOT(on_paste())},
    {ACT(duplicateAct), QT_TR_NOOP("Duplicate"), "edit_duplicate.png", nullptr, Keys::Fixed, QKeySequence::UnknownKey, "Ctrl+D", QT_TR_NOOP("Copy items and paste"), Disabled, Receiver::Window, SLOT(on_duplicate())},
    {ACT(cutAct), QT_TR_NOOP("Cut"), "edit_cut.png", nullptr, FIRST(Cut), QT_TR_NOOP("Cut items to clipboard"), Disabled, Receiver::Window, SLOT(on_cut())},
    {ACT(selectAllAct), QT_TR_NOOP("Select all"), "edit_selectAll.png", nullptr, FIRST(SelectAll), QT_TR_NOOP("select all items"), 0, Receiver::Window, SLOT(on_selectAll())},
    {ACT(fitToCardAct), QT_TR_NOOP("Fit to card"), "edit_fitToCard.png", nullptr, NOKEY, QT_TR_NOOP("fit selected item to card size"), 0, Receiver::Window, SLOT(on_fitToCard())},
    {ACT(adjustToRealSize), QT_TR_NOOP("Adjust to real size"), "edit_adjustToRealSize.png", nullptr, NOKEY, QT_TR_NOOP("resize bounding rectangle to fit content"), 0, Receiver::Window, SLOT(on_rectfitContent())},
    // Align and order.
    {ACT(rightAct), QT_TR_NOOP("Align Right"), "align_right.png", nullptr, NOKEY, QT_TR_NOOP("Align Right"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(leftAct), QT_TR_NOOP("Align Left"), "align_left.png", nullptr, NOKEY, QT_TR_NOOP("Align Left"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(hCenterAct), QT_TR_NOOP("Align HCenter"), "align_hcenter.png", nullptr, NOKEY, QT_TR_NOOP("Align HCenter"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(vCenterAct), QT_TR_NOOP("Align VCenter"), "align_vcenter.png", nullptr, NOKEY, QT_TR_NOOP("Align VCenter"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(upAct), QT_TR_NOOP("Align Top"), "align_top.png", nullptr, NOKEY, QT_TR_NOOP("Align Top"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(downAct), QT_TR_NOOP("Align Bottom"), "align_bottom.png", nullptr, NOKEY, QT_TR_NOOP("Align Bottom"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(horzAct), QT_TR_NOOP("Horizontal Even"), "align_horzeven.png", nullptr, NOKEY, QT_TR_NOOP("Horizontal Even"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(vertAct), QT_TR_NOOP("Vertical Even"), "align_verteven.png", nullptr, NOKEY, QT_TR_NOOP("Vertical Even"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(heightAct), QT_TR_NOOP("Align Height"), "align_height.png", nullptr, NOKEY, QT_TR_NOOP("Align Height"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(widthAct), QT_TR_NOOP("Align Width"), "align_width.png", nullptr, NOKEY, QT_TR_NOOP("Align Width"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(allAct), QT_TR_NOOP("Align Size"), "align_all.png", nullptr, NOKEY, QT_TR_NOOP("Align Size"), 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(bringToFrontAct), QT_TR_NOOP("Bring to front"), "align_bringtofront.png", nullptr, NOKEY, QT_TR_NOOP("Bring to front"), 0, Receiver::Window, SLOT(on_actionBringToFront_triggered())},
    {ACT(sendToBackAct), QT_TR_NOOP("Send to back"), "align_sendtoback.png", nullptr, NOKEY, QT_TR_NOOP("Send to back"), 0, Receiver::Window, SLOT(on_actionSendToBack_triggered())},
    {ACT(bringForwardAct), QT_TR_NOOP("Bring forward"), "align_bringforward.png", nullptr, NOKEY, QT_TR_NOOP("Bring forward"), 0, Receiver::Window, SLOT(on_actionBringForward_triggered())},
    {ACT(sendBackwardAct), QT_TR_NOOP("Send backward"), "align_sendbackward.png", nullptr, NOKEY, QT_TR_NOOP("Send backward"), 0, Receiver::Window, SLOT(on_actionSendBackward_triggered())},
    // Grouping: keys only, as in drawing programs.
    {ACT(groupAct), QT_TR_NOOP("Group"), nullptr, nullptr, Keys::Fixed, QKeySequence::UnknownKey, "Ctrl+G", QT_TR_NOOP("Group the selected items"), Disabled, Receiver::Window, SLOT(on_group_triggered())},
    {ACT(unGroupAct), QT_TR_NOOP("Ungroup"), nullptr, nullptr, Keys::Fixed, QKeySequence::UnknownKey, "Ctrl+Shift+G", QT_TR_NOOP("Ungroup the selected group"), Disabled, Receiver::Window, SLOT(on_unGroup_triggered())},
    // View.
    {ACT(zoomInAct), QT_TR_NOOP("Zoom In"), "view_zoomin.png", nullptr, FIRST(ZoomIn), QT_TR_NOOP("Zoom In"), 0, Receiver::Window, SLOT(zoomIn())},
    {ACT(zoomOutAct), QT_TR_NOOP("Zoom Out"), "view_zoomout.png", nullptr, FIRST(ZoomOut), QT_TR_NOOP("Zoom Out"), 0, Receiver::Window, SLOT(zoomOut())},
    {ACT(funcAct), QT_TR_NOOP("func test"), "view_test.png", nullptr, NOKEY, QT_TR_NOOP("func test"), 0, Receiver::Window, SLOT(on_func_test_triggered())},
    {ACT(frontSideAct), QT_TR_NOOP("Front side"), "view_frontside.png", nullptr, NOKEY, QT_TR_NOOP("Front side"), Checkable | Checked | FrontBackGroup, Receiver::Window, SLOT(changeViewMode())},
    {ACT(backSideAct), QT_TR_NOOP("Back side"), "view_backside.png", nullptr, NOKEY, QT_TR_NOOP("Back side"), Checkable | FrontBackGroup, Receiver::Window, SLOT(changeViewMode())},
    {ACT(rulerAct), QT_TR_NOOP("Ruler"), "view_ruler.png", nullptr, NOKEY, QT_TR_NOOP("Show ruler"), Checkable | Checked, Receiver::Window, SLOT(ruler())},
    {ACT(gridAct), QT_TR_NOOP("Grid"), "view_grid.png", nullptr, NOKEY, QT_TR_NOOP("Show grid line"), Checkable | Checked, Receiver::Window, SLOT(grid())},
    {ACT(layoutAct), QT_TR_NOOP("Layout"), "view_layout.png", nullptr, NOKEY, QT_TR_NOOP("Set card layout to portrait or landscape mode"), Checkable, Receiver::Window, SLOT(changeLayout())},
    // Create.
    {ACT(selectAct), QT_TR_NOOP("Select"), "item_sel.png", nullptr, NOKEY, QT_TR_NOOP("Select item tool"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(textAct), QT_TR_NOOP("Text"), "item_text.png", nullptr, NOKEY, QT_TR_NOOP("Add a text box"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(imageAct), QT_TR_NOOP("Image"), "item_image.png", nullptr, NOKEY, QT_TR_NOOP("Add an image"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(camAct), QT_TR_NOOP("Webcam"), "item_cam.png", nullptr, NOKEY, QT_TR_NOOP("Capture image from webcam"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(barcodeAct), QT_TR_NOOP("Barcode"), "item_barcode.png", nullptr, NOKEY, QT_TR_NOOP("Add a barcode"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(barcode2DAct), QT_TR_NOOP("2D Barcode"), "item_barcode2d.png", nullptr, NOKEY, QT_TR_NOOP("Add a 2D barcode"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(rectAct), QT_TR_NOOP("Rectangle"), "item_rectangle.png", nullptr, NOKEY, QT_TR_NOOP("Add a rectangle"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(roundRectAct), QT_TR_NOOP("Round Rectangle"), "item_roundrect.png", nullptr, NOKEY, QT_TR_NOOP("Add a round rectangle"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(lineAct), QT_TR_NOOP("Line"), "item_line.png", nullptr, NOKEY, QT_TR_NOOP("Add a line"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(ellipseAct), QT_TR_NOOP("Ellipse"), "item_ellipse.png", nullptr, NOKEY, QT_TR_NOOP("Add an ellipse"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(arrowAct), QT_TR_NOOP("Arrow"), "item_arrow.png", nullptr, NOKEY, QT_TR_NOOP("Add a arrow"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(dateAct), QT_TR_NOOP("Date"), "item_date.png", nullptr, NOKEY, QT_TR_NOOP("Add a date string"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(templateAct), QT_TR_NOOP("Template"), "item_template.png", nullptr, NOKEY, QT_TR_NOOP("Open template"), 0, Receiver::Window, SLOT(openTemplate())},
    {ACT(rotateAct), QT_TR_NOOP("Rotate"), "item_rotate.png", nullptr, NOKEY, QT_TR_NOOP("Rotate tool"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(polygonAct), QT_TR_NOOP("Polygon"), "item_polygon.png", nullptr, NOKEY, QT_TR_NOOP("Add polygon"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(polylineAct), QT_TR_NOOP("Polyline"), "item_polyline.png", nullptr, NOKEY, QT_TR_NOOP("Add polyline"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(bezierAct), QT_TR_NOOP("Bezier"), "item_bezier.png", nullptr, NOKEY, QT_TR_NOOP("Add a Bezier Curve"), Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(pntblockAct), QT_TR_NOOP("Print blocking"), "item_printblocking.png", nullptr, NOKEY, QT_TR_NOOP("Add an non-printing area"), Checkable, Receiver::Window, SLOT(addShape())},
    // Database.
    {ACT(dbConnectAct), QT_TR_NOOP("Connect"), "db_conn.png", "db_disconn.png", NOKEY, QT_TR_NOOP("Connect/disconnect to database"), Checkable, Receiver::Window, SLOT(on_db_connect())},
    {ACT(dbFirstAct), QT_TR_NOOP("First data"), "db_first.png", nullptr, NOKEY, QT_TR_NOOP("Go to first data"), Disabled, Receiver::Window, SLOT(on_db_first())},
    {ACT(dbPrevAct), QT_TR_NOOP("Previous data"), "db_prev.png", nullptr, NOKEY, QT_TR_NOOP("Go to previous data"), Disabled, Receiver::Window, SLOT(on_db_previous())},
    {ACT(dbNextAct), QT_TR_NOOP("Next data"), "db_next.png", nullptr, NOKEY, QT_TR_NOOP("Go to next data"), Disabled, Receiver::Window, SLOT(on_db_next())},
    {ACT(dbLastAct), QT_TR_NOOP("Last data"), "db_last.png", nullptr, NOKEY, QT_TR_NOOP("Go to last data"), Disabled, Receiver::Window, SLOT(on_db_last())},
    {ACT(dbRefreshAct), QT_TR_NOOP("Refresh"), "db_refresh.png", nullptr, NOKEY, QT_TR_NOOP("Refresh database"), Disabled, Receiver::Window, SLOT(on_db_refresh())},
    {ACT(dbMonitorAct), QT_TR_NOOP("Database monitor"), "db_monitor.png", nullptr, NOKEY, QT_TR_NOOP("monitor database status"), Checkable | Disabled, Receiver::Window, SLOT(on_db_monitor())},
    {ACT(dbFindAct), QT_TR_NOOP("Find"), "db_find.png", nullptr, NOKEY, QT_TR_NOOP("Search data in database"), Disabled, Receiver::Window, SLOT(on_db_find())},
    {ACT(dbFilterAct), QT_TR_NOOP("Filter"), "db_filter.png", nullptr, NOKEY, QT_TR_NOOP("Filter data in database"), Disabled, Receiver::Window, SLOT(on_db_filter())},
    // Print and smart card.
    {ACT(printAct), QT_TR_NOOP("Print"), "prn_print.png", nullptr, NOKEY, QT_TR_NOOP("Print current document"), 0, Receiver::Window, SLOT(on_print())},
    {ACT(testToolAct), QT_TR_NOOP("Test Tool"), "card_test.png", nullptr, NOKEY, QT_TR_NOOP("Test Card information"), 0, Receiver::Window, SLOT(testTool())},
    {ACT(cardMagAct), QT_TR_NOOP("Magnetic Card"), "card_mag.png", nullptr, NOKEY, QT_TR_NOOP("Setup magnetic card information"), 0, Receiver::Window, SLOT(cardMag())},
    {ACT(cardM1Act), QT_TR_NOOP("M1 Card"), "card_m1.png", nullptr, NOKEY, QT_TR_NOOP("Setup M1 card information"), Disabled, Receiver::Window, SLOT(cardM1())},
    {ACT(cardUlAct), QT_TR_NOOP("UL/NTag Card"), "card_ul.png", nullptr, NOKEY, QT_TR_NOOP("Setup UL/NTag card information"), Disabled, Receiver::Window, SLOT(cardUl())},
    {ACT(card4442Act), QT_TR_NOOP("4442/4428 Card"), "card_4442.png", nullptr, NOKEY, QT_TR_NOOP("Setup 4442/4428 information"), Disabled, Receiver::Window, SLOT(card4442())},
    // Window.
    {ACT(cascadeAct), QT_TR_NOOP("Cascade"), "win_cascade.png", nullptr, NOKEY, QT_TR_NOOP("Cascade the windows"), 0, Receiver::Window, SLOT(cascadeSubWindows())},
    {ACT(tileAct), QT_TR_NOOP("Tile"), "win_tile.png", nullptr, NOKEY, QT_TR_NOOP("Tile the windows"), 0, Receiver::Window, SLOT(tileSubWindows())},
    {ACT(previousAct), QT_TR_NOOP("Previous window"), "win_prev.png", nullptr, ALL(PreviousChild), QT_TR_NOOP("Move the focus to the previous window"), 0, Receiver::Window, SLOT(activatePreviousSubWindow())},
    {ACT(nextAct), QT_TR_NOOP("Next window"), "win_next.png", nullptr, ALL(NextChild), QT_TR_NOOP("Move the focus to the next window"), 0, Receiver::Window, SLOT(activateNextSubWindow())},
    {ACT(closeAct), QT_TR_NOOP("Close"), "win_close.png", nullptr, NOKEY, QT_TR_NOOP("Close the active window"), 0, Receiver::Window, SLOT(closeActiveSubWindow())},
    {ACT(closeAllAct), QT_TR_NOOP("Close all"), "win_closeall.png", nullptr, NOKEY, QT_TR_NOOP("Close all the windows"), 0, Receiver::Window, SLOT(closeAllSubWindows())},
    {ACT(openedWindowAct), QT_TR_NOOP("Switch windows"), "win_opened.png", nullptr, NOKEY, nullptr, 0, Receiver::Window, SLOT(updateWindowMenu())},
    // Help.
    {ACT(helpAct), QT_TR_NOOP("Help"), "help_help.png", nullptr, NOKEY, QT_TR_NOOP("Show the application's user manual"), 0, Receiver::Window, SLOT(help())},
    {ACT(aboutAct), QT_TR_NOOP("About"), "help_about.png", nullptr, NOKEY, QT_TR_NOOP("Show the application's About box"), 0, Receiver::Window, SLOT(about())},
};

#undef ACT
#undef NOKEY
#undef ALL
#undef FIRST

} // namespace

// Builds the icon from one image, used for both the unchecked and the checked state. A checkable
// tool therefore looks the same on and off, with its button frame showing the state. For example,
// "file_new.png" loads ":/icons/file_new.png".
QIcon MainWindow::actionIcon(const QString &fileName)
{
    // A missing resource yields a null pixmap, which QIcon::addPixmap ignores, so the icon ends up
    // empty rather than failing.
    const QPixmap pixmap(QStringLiteral("%1%2").arg(QStringLiteral(":/icons/"), fileName));
    QIcon icon;
    // Only the Normal and Active modes are filled; Qt derives the Disabled and Selected looks from
    // these.
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::On);
    icon.addPixmap(pixmap, QIcon::Active, QIcon::Off);
    icon.addPixmap(pixmap, QIcon::Active, QIcon::On);
    return icon;
}

// Builds the icon from two images: offFileName for the unchecked state and onFileName for the
// checked one. In the table only the database Connect row has a second image, so it shows
// db_conn.png while unchecked and db_disconn.png once checked.
QIcon MainWindow::actionIcon(const QString &offFileName, const QString &onFileName)
{
    const QPixmap off(QStringLiteral("%1%2").arg(QStringLiteral(":/icons/"), offFileName));
    const QPixmap on(QStringLiteral("%1%2").arg(QStringLiteral(":/icons/"), onFileName));
    QIcon icon;
    icon.addPixmap(off, QIcon::Normal, QIcon::Off);
    icon.addPixmap(off, QIcon::Active, QIcon::Off);
    icon.addPixmap(on, QIcon::Normal, QIcon::On);
    icon.addPixmap(on, QIcon::Active, QIcon::On);
    return icon;
}

// Builds every action from kActions in table order. The order matters: rows later in the table
// depend on earlier ones through the side steps at the end of the loop body. undoGroup must
// already exist before this runs.
void MainWindow::createActions()
{
    for (const ActionSpec &spec : kActions) {
        // The English text is kept beside its translation so it can also be stored as the action's
        // data.
        const QString english = QString::fromUtf8(spec.text);
        const QString text = AppTranslation::translate(english);
        QAction *action = nullptr;

        // Undo and Redo come from the undo group instead of new QAction, then take the same
        // shortcut, flag and connection steps as every other row.
        if (spec.member == &MainWindow::undoAct || spec.member == &MainWindow::redoAct) {
            // The undo group keeps the text current; the window's own
            // command, which checks the right, steps the stack, and the
            // enabled state is judged with the other actions.
            const bool undo = spec.member == &MainWindow::undoAct;
            // The translated text is passed as the prefix the group puts in front of the current
            // command's text.
            action = undo ? undoGroup->createUndoAction(this, text) : undoGroup->createRedoAction(this, text);
            // Passing nullptr as the method removes every link from triggered into the group. That
            // leaves the window slot connected further down as the only thing that steps the
            // stack.
            disconnect(action, &QAction::triggered, undoGroup, nullptr);
            if (undo)
                disconnect(undoGroup, &QUndoGroup::canUndoChanged, action, nullptr);
            else
                disconnect(undoGroup, &QUndoGroup::canRedoChanged, action, nullptr);
            // This path reads only spec.icon, so a second image on these rows would be ignored.
            action->setIcon(actionIcon(QString::fromLatin1(spec.icon)));
            action->setObjectName(QString::fromLatin1(spec.objectName));
            action->setData(english);
        } else {
            // Picks one of three cases: no image gives an empty icon, a second image gives the
            // two-state icon, and otherwise the single-image icon is used.
            const QIcon icon = !spec.icon ? QIcon()
                               : spec.iconOn ? actionIcon(QString::fromLatin1(spec.icon),
                                                        QString::fromLatin1(spec.iconOn))
                                           : actionIcon(QString::fromLatin1(spec.icon));
            // Parented to the window, so the window owns and deletes every action.
            action = new QAction(icon, text, this);
            action->setObjectName(QString::fromLatin1(spec.objectName));
            action->setData(english);
        }

        switch (spec.keys) {
        case Keys::None:
            break;
        case Keys::All:
            // Sets the full list of platform bindings for the standard key, with the first one as
            // the primary shortcut.
            action->setShortcuts(spec.standardKey);
            // Platforms without a desktop theme give Quit no key.
            if (spec.standardKey == QKeySequence::Quit && action->shortcuts().isEmpty())
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
            break;
        case Keys::First:
            // QKeySequence built from a StandardKey holds only the first platform binding, so any
            // other bindings for that key are left off.
            action->setShortcut(QKeySequence(spec.standardKey));
            break;
        case Keys::Fixed:
            // For example, "Ctrl+Shift+G" is parsed into the Ungroup shortcut.
            action->setShortcut(QKeySequence(QString::fromLatin1(spec.fixedKey)));
            break;
        }
        // An action's key works while the window is active, whichever
        // ribbon page shows its button.
        if (spec.keys != Keys::None)
            addAction(action);

        // Checkable must be set before Checked, because setChecked has no effect on an action that
        // is not checkable.
        if (spec.state & Checkable)
            action->setCheckable(true);
        if (spec.state & Checked)
            action->setChecked(true);
        // Disabled rows start greyed out until other window code enables them. For example, the
        // database navigation rows stay off until a connection exists.
        if (spec.state & Disabled)
            action->setEnabled(false);

        // A row with a null slot gets neither connection below, not even the gesture ending.
        if (spec.slot) {
            // Every command, from a key, the ribbon, a menu or the context
            // menu, finds the gesture under way ended first (connected
            // before the command, so called before it).
            connect(action, &QAction::triggered, this, [] { DrawScene::endGesturesEverywhere(); });
            // The cast makes both branches of the conditional the same type, QObject *.
            QObject *receiver = spec.receiver == Receiver::Application ? static_cast<QObject *>(qApp) : this;
            // This is a string-based connection, so a misspelled slot only shows up at run time,
            // when connect prints a warning and returns false. Several rows share one slot, such
            // as addShape, on_aglin_triggered and changeViewMode, and this connection passes that
            // slot no argument telling which row fired it.
            connect(action, SIGNAL(triggered()), receiver, spec.slot);
        }

        // Stores the action in the field the row names. For example, the ACT(NewAct) row sets
        // this->NewAct. This must happen before the checks below, which read the stored fields.
        this->*spec.member = action;

        // The Back side row comes after the Front side row, so both fields are set here. A
        // QActionGroup is exclusive by default, so checking one side unchecks the other, and Front
        // side starts checked.
        if (spec.member == &MainWindow::backSideAct) {
            viewSideGroup = new QActionGroup(this);
            viewSideGroup->addAction(frontSideAct);
            viewSideGroup->addAction(backSideAct);
        } else if (spec.member == &MainWindow::closeAllAct) {
            // Made here so it exists before createMenus runs on the openedWindowAct row a little
            // further down.
            separatorAct = new QAction(this);
            separatorAct->setSeparator(true);
        } else if (spec.member == &MainWindow::openedWindowAct) {
            // The menus are built partway through the loop, as soon as openedWindowAct is stored.
            // Every row above it is set by then, while the Help rows below it are not yet.
            createMenus();
            createLanguageMenu();
        }
    }
}

// Returns the built actions in table order, skipping any field that is null. After createActions
// has run, that is one entry per row.
QList<QAction *> MainWindow::namedActions() const
{
    QList<QAction *> actions;
    for (const ActionSpec &spec : kActions) {
        // The same pointer-to-member used for storing in createActions is used here for reading.
        if (QAction *action = this->*spec.member)
            actions.append(action);
    }
    return actions;
}

// Translates and applies tool tips apart from createActions, and each call translates again. A row
// whose toolTip is null, such as Switch windows, keeps whatever tool tip its action already has,
// and a row whose action is not yet built is skipped.
void MainWindow::setActionToolTips()
{
    for (const ActionSpec &spec : kActions) {
        QAction *action = this->*spec.member;
        if (action && spec.toolTip)
            action->setToolTip(AppTranslation::translate(QString::fromUtf8(spec.toolTip)));
    }
}
