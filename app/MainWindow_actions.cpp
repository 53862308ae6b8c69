// The main window's actions: building them, their icons and tool tips.

#include "app/MainWindow.h"

#include "core/AppTranslation.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QPixmap>
#include <QUndoGroup>

namespace {

enum class Receiver { Window, Application };
enum class Keys { None, All, First, Fixed };

enum StateFlag {
    Checkable = 0x1,
    Checked = 0x2,
    Disabled = 0x4,
    FrontBackGroup = 0x8
};

struct ActionSpec
{
    QAction *MainWindow::*member;
    const char *objectName;
    const char *text;
    const char *icon;
    const char *iconOn; // second image for the checked state, or null
    Keys keys;
    QKeySequence::StandardKey standardKey;
    const char *fixedKey;
    const char *toolTip; // null: no tool tip
    int state;
    Receiver receiver;
    const char *slot; // null: connected elsewhere
};

#define ACT(member) &MainWindow::member, #member
#define NOKEY Keys::None, QKeySequence::UnknownKey, nullptr
#define ALL(k) Keys::All, QKeySequence::k, nullptr
#define FIRST(k) Keys::First, QKeySequence::k, nullptr

// Rows in the order of building.
const ActionSpec kActions[] = {
    // File.
    {ACT(NewAct), "New", "file_new.png", nullptr, ALL(New), "Create a new file", 0, Receiver::Window, SLOT(newFile())},
    {ACT(OpenAct), "Open", "file_open.png", nullptr, ALL(Open), "Open an existing file", 0, Receiver::Window, SLOT(open())},
    {ACT(SaveAct), "Save", "file_save.png", nullptr, ALL(Save), "Save the card document to disk", 0, Receiver::Window, SLOT(save())},
    {ACT(SaveAsAct), "Save As", "file_saveAs.png", nullptr, ALL(SaveAs), "Save the card document with new name", 0, Receiver::Window, SLOT(saveAs())},
    {ACT(cardSetAct), "Card Setting", "file_cardset.png", nullptr, NOKEY, "Set card properties", 0, Receiver::Window, SLOT(cardset())},
    {ACT(recentAct), "Recent files", "file_recent.png", nullptr, NOKEY, "Recent opened files", 0, Receiver::Window, SLOT(updateRecentFilesMenu())},
    {ACT(UserAct), "User Account", "file_userAccont.png", nullptr, NOKEY, "Setup user account", 0, Receiver::Window, SLOT(userAccount())},
    {ACT(exitAct), "Exit", "file_exit.png", nullptr, ALL(Quit), "Exit the application", 0, Receiver::Application, SLOT(closeAllWindows())},
    // Edit.
    {ACT(deleteAct), "Delete", "edit_del.png", nullptr, FIRST(Delete), "delete selected items", 0, Receiver::Window, SLOT(deleteItem())},
    {ACT(undoAct), "Undo", "edit_undo.png", nullptr, ALL(Undo), "undo last step", 0, Receiver::Window, SLOT(undo())},
    {ACT(redoAct), "Redo", "edit_redo.png", nullptr, ALL(Redo), "Redo previous step", 0, Receiver::Window, SLOT(redo())},
    {ACT(copyAct), "Copy", "edit_copy.png", nullptr, FIRST(Copy), "Copy items to clipboard", 0, Receiver::Window, SLOT(on_copy())},
    {ACT(pasteAct), "Paste", "edit_paste.png", nullptr, FIRST(Paste), "Paste items from clipboard", Disabled, Receiver::Window, SLOT(on_paste())},
    {ACT(duplicateAct), "Duplicate", "edit_duplicate.png", nullptr, Keys::Fixed, QKeySequence::UnknownKey, "Ctrl+D", "Copy items and paste", Disabled, Receiver::Window, SLOT(on_duplicate())},
    {ACT(cutAct), "Cut", "edit_cut.png", nullptr, FIRST(Cut), "Cut items to clipboard", Disabled, Receiver::Window, SLOT(on_cut())},
    {ACT(selectAllAct), "Select all", "edit_selectAll.png", nullptr, FIRST(SelectAll), "select all items", 0, Receiver::Window, SLOT(on_selectAll())},
    {ACT(fitToCardAct), "Fit to card", "edit_fitToCard.png", nullptr, NOKEY, "fit selected item to card size", 0, Receiver::Window, SLOT(on_fitToCard())},
    {ACT(adjustToRealSize), "Adjust to real size", "edit_adjustToRealSize.png", nullptr, NOKEY, "resize bounding rectangle to fit content", 0, Receiver::Window, SLOT(on_rectfitContent())},
    // Align and order.
    {ACT(rightAct), "Align Right", "align_right.png", nullptr, NOKEY, "Align Right", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(leftAct), "Align Left", "align_left.png", nullptr, NOKEY, "Align Left", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(hCenterAct), "Align HCenter", "align_hcenter.png", nullptr, NOKEY, "Align HCenter", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(vCenterAct), "Align VCenter", "align_vcenter.png", nullptr, NOKEY, "Align VCenter", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(upAct), "Align Top", "align_top.png", nullptr, NOKEY, "Align Top", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(downAct), "Align Bottom", "align_bottom.png", nullptr, NOKEY, "Align Bottom", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(horzAct), "Horizontal Even", "align_horzeven.png", nullptr, NOKEY, "Horizontal Even", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(vertAct), "Vertical Even", "align_verteven.png", nullptr, NOKEY, "Vertical Even", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(heightAct), "Align Height", "align_height.png", nullptr, NOKEY, "Align Height", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(widthAct), "Align Width", "align_width.png", nullptr, NOKEY, "Align Width", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(allAct), "Align Size", "align_all.png", nullptr, NOKEY, "Align Size", 0, Receiver::Window, SLOT(on_aglin_triggered())},
    {ACT(bringToFrontAct), "Bring to front", "align_bringtofront.png", nullptr, NOKEY, "Bring to front", 0, Receiver::Window, SLOT(on_actionBringToFront_triggered())},
    {ACT(sendToBackAct), "Send to back", "align_sendtoback.png", nullptr, NOKEY, "Send to back", 0, Receiver::Window, SLOT(on_actionSendToBack_triggered())},
    {ACT(bringForwardAct), "Bring forward", "align_bringforward.png", nullptr, NOKEY, "Bring forward", 0, Receiver::Window, SLOT(on_actionBringForward_triggered())},
    {ACT(sendBackwardAct), "Send backward", "align_sendbackward.png", nullptr, NOKEY, "Send backward", 0, Receiver::Window, SLOT(on_actionSendBackward_triggered())},
    // Grouping: keys only, as in drawing programs.
    {ACT(groupAct), "Group", nullptr, nullptr, Keys::Fixed, QKeySequence::UnknownKey, "Ctrl+G", "Group the selected items", Disabled, Receiver::Window, SLOT(on_group_triggered())},
    {ACT(unGroupAct), "Ungroup", nullptr, nullptr, Keys::Fixed, QKeySequence::UnknownKey, "Ctrl+Shift+G", "Ungroup the selected group", Disabled, Receiver::Window, SLOT(on_unGroup_triggered())},
    // View.
    {ACT(zoomInAct), "Zoom In", "view_zoomin.png", nullptr, FIRST(ZoomIn), "Zoom In", 0, Receiver::Window, SLOT(zoomIn())},
    {ACT(zoomOutAct), "Zoom Out", "view_zoomout.png", nullptr, FIRST(ZoomOut), "Zoom Out", 0, Receiver::Window, SLOT(zoomOut())},
    {ACT(funcAct), "func test", "view_test.png", nullptr, NOKEY, "func test", 0, Receiver::Window, SLOT(on_func_test_triggered())},
    {ACT(frontSideAct), "Front side", "view_frontside.png", nullptr, NOKEY, "Front side", Checkable | Checked | FrontBackGroup, Receiver::Window, SLOT(changeViewMode())},
    {ACT(backSideAct), "Back side", "view_backside.png", nullptr, NOKEY, "Back side", Checkable | FrontBackGroup, Receiver::Window, SLOT(changeViewMode())},
    {ACT(rulerAct), "Ruler", "view_ruler.png", nullptr, NOKEY, "Show ruler", Checkable | Checked, Receiver::Window, SLOT(ruler())},
    {ACT(gridAct), "Grid", "view_grid.png", nullptr, NOKEY, "Show grid line", Checkable | Checked, Receiver::Window, SLOT(grid())},
    {ACT(layoutAct), "Layout", "view_layout.png", nullptr, NOKEY, "Set card layout to portrait or landscape mode", Checkable, Receiver::Window, SLOT(changeLayout())},
    // Create.
    {ACT(selectAct), "Select", "item_sel.png", nullptr, NOKEY, "Select item tool", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(textAct), "Text", "item_text.png", nullptr, NOKEY, "Add a text box", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(imageAct), "Image", "item_image.png", nullptr, NOKEY, "Add an image", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(camAct), "Webcam", "item_cam.png", nullptr, NOKEY, "Capture image from webcam", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(barcodeAct), "Barcode", "item_barcode.png", nullptr, NOKEY, "Add a barcode", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(barcode2DAct), "2D Barcode", "item_barcode2d.png", nullptr, NOKEY, "Add a 2D barcode", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(rectAct), "Rectangle", "item_rectangle.png", nullptr, NOKEY, "Add a rectangle", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(roundRectAct), "Round Rectangle", "item_roundrect.png", nullptr, NOKEY, "Add a round rectangle", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(lineAct), "Line", "item_line.png", nullptr, NOKEY, "Add a line", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(ellipseAct), "Ellipse", "item_ellipse.png", nullptr, NOKEY, "Add an ellipse", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(arrowAct), "Arrow", "item_arrow.png", nullptr, NOKEY, "Add a arrow", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(dateAct), "Date", "item_date.png", nullptr, NOKEY, "Add a date string", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(templateAct), "Template", "item_template.png", nullptr, NOKEY, "Open template", 0, Receiver::Window, SLOT(openTemplate())},
    {ACT(rotateAct), "Rotate", "item_rotate.png", nullptr, NOKEY, "Rotate tool", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(polygonAct), "Polygon", "item_polygon.png", nullptr, NOKEY, "Add polygon", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(polylineAct), "Polyline", "item_polyline.png", nullptr, NOKEY, "Add polyline", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(bezierAct), "Bezier", "item_bezier.png", nullptr, NOKEY, "Add a Bezier Curve", Checkable, Receiver::Window, SLOT(addShape())},
    {ACT(pntblockAct), "Print blocking", "item_printblocking.png", nullptr, NOKEY, "Add an non-printing area", Checkable, Receiver::Window, SLOT(addShape())},
    // Database.
    {ACT(dbConnectAct), "Connect", "db_conn.png", "db_disconn.png", NOKEY, "Connect/disconnect to database", Checkable, Receiver::Window, SLOT(on_db_connect())},
    {ACT(dbFirstAct), "First data", "db_first.png", nullptr, NOKEY, "Go to first data", Disabled, Receiver::Window, SLOT(on_db_first())},
    {ACT(dbPrevAct), "Previous data", "db_prev.png", nullptr, NOKEY, "Go to previous data", Disabled, Receiver::Window, SLOT(on_db_previous())},
    {ACT(dbNextAct), "Next data", "db_next.png", nullptr, NOKEY, "Go to next data", Disabled, Receiver::Window, SLOT(on_db_next())},
    {ACT(dbLastAct), "Last data", "db_last.png", nullptr, NOKEY, "Go to last data", Disabled, Receiver::Window, SLOT(on_db_last())},
    {ACT(dbRefreshAct), "Refresh", "db_refresh.png", nullptr, NOKEY, "Refresh database", Disabled, Receiver::Window, SLOT(on_db_refresh())},
    {ACT(dbMonitorAct), "Database monitor", "db_monitor.png", nullptr, NOKEY, "monitor database status", Checkable | Disabled, Receiver::Window, SLOT(on_db_monitor())},
    {ACT(dbFindAct), "Find", "db_find.png", nullptr, NOKEY, "Search data in database", Disabled, Receiver::Window, SLOT(on_db_find())},
    {ACT(dbFilterAct), "Filter", "db_filter.png", nullptr, NOKEY, "Filter data in database", Disabled, Receiver::Window, SLOT(on_db_filter())},
    // Print and smart card.
    {ACT(printAct), "Print", "prn_print.png", nullptr, NOKEY, "Print current document", 0, Receiver::Window, SLOT(on_print())},
    {ACT(testToolAct), "Test Tool", "card_test.png", nullptr, NOKEY, "Test Card information", 0, Receiver::Window, SLOT(testTool())},
    {ACT(cardMagAct), "Magnetic Card", "card_mag.png", nullptr, NOKEY, "Setup magnetic card information", 0, Receiver::Window, SLOT(cardMag())},
    {ACT(cardM1Act), "M1 Card", "card_m1.png", nullptr, NOKEY, "Setup M1 card information", Disabled, Receiver::Window, SLOT(cardM1())},
    {ACT(cardUlAct), "UL/NTag Card", "card_ul.png", nullptr, NOKEY, "Setup UL/NTag card information", Disabled, Receiver::Window, SLOT(cardUl())},
    {ACT(card4442Act), "4442/4428 Card", "card_4442.png", nullptr, NOKEY, "Setup 4442/4428 information", Disabled, Receiver::Window, SLOT(card4442())},
    // Window.
    {ACT(cascadeAct), "Cascade", "win_cascade.png", nullptr, NOKEY, "Cascade the windows", 0, Receiver::Window, SLOT(cascadeSubWindows())},
    {ACT(tileAct), "Tile", "win_tile.png", nullptr, NOKEY, "Tile the windows", 0, Receiver::Window, SLOT(tileSubWindows())},
    {ACT(previousAct), "Previous window", "win_prev.png", nullptr, ALL(PreviousChild), "Move the focus to the previous window", 0, Receiver::Window, SLOT(activatePreviousSubWindow())},
    {ACT(nextAct), "Next window", "win_next.png", nullptr, ALL(NextChild), "Move the focus to the next window", 0, Receiver::Window, SLOT(activateNextSubWindow())},
    {ACT(closeAct), "Close", "win_close.png", nullptr, NOKEY, "Close the active window", 0, Receiver::Window, SLOT(closeActiveSubWindow())},
    {ACT(closeAllAct), "Close all", "win_closeall.png", nullptr, NOKEY, "Close all the windows", 0, Receiver::Window, SLOT(closeAllSubWindows())},
    {ACT(openedWindowAct), "Switch windows", "win_opened.png", nullptr, NOKEY, nullptr, 0, Receiver::Window, SLOT(updateWindowMenu())},
    // Help.
    {ACT(helpAct), "Help", "help_help.png", nullptr, NOKEY, "Show the application's user manual", 0, Receiver::Window, SLOT(help())},
    {ACT(aboutAct), "About", "help_about.png", nullptr, NOKEY, "Show the application's About box", 0, Receiver::Window, SLOT(about())},
};

#undef ACT
#undef NOKEY
#undef ALL
#undef FIRST

} // namespace

QIcon MainWindow::actionIcon(const QString &fileName)
{
    const QPixmap pixmap(QStringLiteral("%1%2").arg(QStringLiteral(":/icons/"), fileName));
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::On);
    icon.addPixmap(pixmap, QIcon::Active, QIcon::Off);
    icon.addPixmap(pixmap, QIcon::Active, QIcon::On);
    return icon;
}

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

void MainWindow::createActions()
{
    for (const ActionSpec &spec : kActions) {
        const QString english = QString::fromUtf8(spec.text);
        const QString text = AppTranslation::translate(english);
        QAction *action = nullptr;

        if (spec.member == &MainWindow::undoAct || spec.member == &MainWindow::redoAct) {
            // The undo group keeps the text and enabled state current; the
            // window's own command, which checks the right, steps the stack.
            action = spec.member == &MainWindow::undoAct ? undoGroup->createUndoAction(this, text)
                                                         : undoGroup->createRedoAction(this, text);
            disconnect(action, &QAction::triggered, undoGroup, nullptr);
            action->setIcon(actionIcon(QString::fromLatin1(spec.icon)));
            action->setObjectName(QString::fromLatin1(spec.objectName));
            action->setData(english);
        } else {
            const QIcon icon = !spec.icon ? QIcon()
                               : spec.iconOn ? actionIcon(QString::fromLatin1(spec.icon),
                                                        QString::fromLatin1(spec.iconOn))
                                           : actionIcon(QString::fromLatin1(spec.icon));
            action = new QAction(icon, text, this);
            action->setObjectName(QString::fromLatin1(spec.objectName));
            action->setData(english);
        }

        switch (spec.keys) {
        case Keys::None:
            break;
        case Keys::All:
            action->setShortcuts(spec.standardKey);
            // Platforms without a desktop theme give Quit no key.
            if (spec.standardKey == QKeySequence::Quit && action->shortcuts().isEmpty())
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
            break;
        case Keys::First:
            action->setShortcut(QKeySequence(spec.standardKey));
            break;
        case Keys::Fixed:
            action->setShortcut(QKeySequence(QString::fromLatin1(spec.fixedKey)));
            break;
        }
        // An action's key works while the window is active, whichever
        // ribbon page shows its button.
        if (spec.keys != Keys::None)
            addAction(action);

        if (spec.state & Checkable)
            action->setCheckable(true);
        if (spec.state & Checked)
            action->setChecked(true);
        if (spec.state & Disabled)
            action->setEnabled(false);

        if (spec.slot) {
            QObject *receiver = spec.receiver == Receiver::Application ? static_cast<QObject *>(qApp) : this;
            connect(action, SIGNAL(triggered()), receiver, spec.slot);
        }

        this->*spec.member = action;

        if (spec.member == &MainWindow::backSideAct) {
            viewSideGroup = new QActionGroup(this);
            viewSideGroup->addAction(frontSideAct);
            viewSideGroup->addAction(backSideAct);
        } else if (spec.member == &MainWindow::closeAllAct) {
            separatorAct = new QAction(this);
            separatorAct->setSeparator(true);
        } else if (spec.member == &MainWindow::openedWindowAct) {
            createMenus();
            createLanguageMenu();
        }
    }
}

void MainWindow::setActionToolTips()
{
    for (const ActionSpec &spec : kActions) {
        QAction *action = this->*spec.member;
        if (action && spec.toolTip)
            action->setToolTip(AppTranslation::translate(QString::fromUtf8(spec.toolTip)));
    }
}
