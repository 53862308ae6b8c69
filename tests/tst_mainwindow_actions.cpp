/*
 * Qt Test checks of the main window's actions against the kRows table, using one MainWindow built
 * once in initTestCase and shared by every test. actionTable_data emits one data row per table
 * entry carrying its index. actionTable looks the action up by object name and compares its text,
 * data, tips, icons, shortcuts, check and enable state, and its triggered() connection. The
 * remaining tests cover the set of names as a whole, the separator, the exclusive side group, a
 * language round trip, undo/redo tracking of the window's undo group, and icons whose resource
 * files are absent. Qt Test runs private slots in declaration order, so each test sees whatever
 * state the earlier ones left in m_window.
 */
#include "support/TestHarness.h"

#include "core/AppResources.h"
#include "app/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QMdiArea>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>

// Every command of the main window, checked against the list of actions.
class TestMainWindowActions : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other test function and creates the shared window; nothing here
    // deletes it, so it lives for the whole run.
    void initTestCase();
    void actionTable_data();
    void actionTable();
    void actionSetAsAWhole();
    void undoRedoFollowTheUndoGroup();
    void absentIconsStayEmpty();

private:
    // Created in initTestCase; the tests read it and some of them trigger its actions or reload
    // its language.
    MainWindow *m_window = nullptr;
};

namespace {

// Selects the object that the action's triggered() signal must reach: the window itself, or qApp
// for the exit command.
enum Receiver { Window, App };
// Tells actionTable how to build the expected shortcut list: NoKey gives an empty list, AllOf
// every platform binding of the standard key, FirstOf only the first binding, and the last three a
// fixed sequence.
enum Keys { NoKey, AllOf, FirstOf, CtrlD, CtrlG, CtrlShiftG };
// Bit flags that are combined with |; Plain (0) means not checkable, unchecked and enabled, and
// Checkable | Checked gives 3.
enum State { Plain = 0, Checkable = 1, Checked = 2, Disabled = 4 };

// One expected action; key is read only for AllOf and FirstOf, and a null tip means the tool tip
// must equal text.
struct Row
{
    const char *name;
    const char *text;
    const char *icon;
    Keys keys;
    QKeySequence::StandardKey key;
    const char *tip;
    int state;
    Receiver receiver;
    // A signature string built with SLOT(); if it is null, actionTable skips the connection check.
    const char *slot;
};

// Expands to two initializers that fill keys and key, so K(AllOf, New) becomes AllOf,
// QKeySequence::New.
#define K(kind, key) kind, QKeySequence::key
// Fills keys and key for actions that carry no shortcut.
#define NK NoKey, QKeySequence::UnknownKey

// Each entry's name becomes a data row tag, and together the names must match the window's named
// actions exactly. groupAct and unGroupAct have an empty icon name, so their icons must be null.
// The fixed-key kinds pair with UnknownKey because key goes unread for them.
const Row kRows[] = {
    {"NewAct", "New", "file_new.png", K(AllOf, New), "Create a new file", Plain, Window, SLOT(newFile())},
    {"OpenAct", "Open", "file_open.png", K(AllOf, Open), "Open an existing file", Plain, Window, SLOT(open())},
    {"SaveAct", "Save", "file_save.png", K(AllOf, Save), "Save the card document to disk", Plain, Window, SLOT(save())},
    {"SaveAsAct", "Save As", "file_saveAs.png", K(AllOf, SaveAs), "Save the card document with new name", Plain, Window, SLOT(saveAs())},
    {"cardSetAct", "Card Setting", "file_cardset.png", NK, "Set card properties", Plain, Window, SLOT(cardset())},
    {"recentAct", "Recent files", "file_recent.png", NK, "Recent opened files", Plain, Window, SLOT(updateRecentFilesMenu())},
    {"UserAct", "User Account", "file_userAccont.png", NK, "Setup user account", Plain, Window, SLOT(userAccount())},
    {"exitAct", "Exit", "file_exit.png", K(AllOf, Quit), "Exit the application", Plain, App, SLOT(closeAllWindows())},
    {"deleteAct", "Delete", "edit_del.png", K(FirstOf, Delete), "delete selected items", Plain, Window, SLOT(deleteItem())},
    {"undoAct", "Undo", "edit_undo.png", K(AllOf, Undo), "undo last step", Disabled, Window, SLOT(undo())},
    {"redoAct", "Redo", "edit_redo.png", K(AllOf, Redo), "Redo previous step", Disabled, Window, SLOT(redo())},
    {"copyAct", "Copy", "edit_copy.png", K(FirstOf, Copy), "Copy items to clipboard", Plain, Window, SLOT(on_copy())},
    {"pasteAct", "Paste", "edit_paste.png", K(FirstOf, Paste), "Paste items from clipboard", Disabled, Window, SLOT(on_paste())},
    {"duplicateAct", "Duplicate", "edit_duplicate.png", CtrlD, QKeySequence::UnknownKey, "Copy items and paste", Disabled, Window, SLOT(on_duplicate())},
    {"cutAct", "Cut", "edit_cut.png", K(FirstOf, Cut), "Cut items to clipboard", Disabled, Window, SLOT(on_cut())},
    {"selectAllAct", "Select all", "edit_selectAll.png", K(FirstOf, SelectAll), "select all items", Plain, Window, SLOT(on_selectAll())},
    {"fitToCardAct", "Fit to card", "edit_fitToCard.png", NK, "fit selected item to card size", Plain, Window, SLOT(on_fitToCard())},
    {"adjustToRealSize", "Adjust to real size", "edit_adjustToRealSize.png", NK, "resize bounding rectangle to fit content", Plain, Window, SLOT(on_rectfitContent())},
    {"rightAct", "Align Right", "align_right.png", NK, "Align Right", Plain, Window, SLOT(on_aglin_triggered())},
    {"leftAct", "Align Left", "align_left.png", NK, "Align Left", Plain, Window, SLOT(on_aglin_triggered())},
    {"hCenterAct", "Align HCenter", "align_hcenter.png", NK, "Align HCenter", Plain, Window, SLOT(on_aglin_triggered())},
    {"vCenterAct", "Align VCenter", "align_vcenter.png", NK, "Align VCenter", Plain, Window, SLOT(on_aglin_triggered())},
    {"upAct", "Align Top", "align_top.png", NK, "Align Top", Plain, Window, SLOT(on_aglin_triggered())},
    {"downAct", "Align Bottom", "align_bottom.png", NK, "Align Bottom", Plain, Window, SLOT(on_aglin_triggered())},
    {"horzAct", "Horizontal Even", "align_horzeven.png", NK, "Horizontal Even", Plain, Window, SLOT(on_aglin_triggered())},
    {"vertAct", "Vertical Even", "align_verteven.png", NK, "Vertical Even", Plain, Window, SLOT(on_aglin_triggered())},
    {"heightAct", "Align Height", "align_height.png", NK, "Align Height", Plain, Window, SLOT(on_aglin_triggered())},
    {"widthAct", "Align Width", "align_width.png", NK, "Align Width", Plain, Window, SLOT(on_aglin_triggered())},
    {"allAct", "Align Size", "align_all.png", NK, "Align Size", Plain, Window, SLOT(on_aglin_triggered())},
    {"bringToFrontAct", "Bring to front", "align_bringtofront.png", NK, "Bring to front", Plain, Window, SLOT(on_actionBringToFront_triggered())},
    {"sendToBackAct", "Send to back", "align_sendtoback.png", NK, "Send to back", Plain, Window, SLOT(on_actionSendToBack_triggered())},
    {"bringForwardAct", "Bring forward", "align_bringforward.png", NK, "Bring forward", Plain, Window, SLOT(on_actionBringForward_triggered())},
    {"sendBackwardAct", "Send backward", "align_sendbackward.png", NK, "Send backward", Plain, Window, SLOT(on_actionSendBackward_triggered())},
    {"groupAct", "Group", "", K(CtrlG, UnknownKey), "Group the selected items", Disabled, Window, SLOT(on_group_triggered())},
    {"unGroupAct", "Ungroup", "", K(CtrlShiftG, UnknownKey), "Ungroup the selected group", Disabled, Window, SLOT(on_unGroup_triggered())},
    {"zoomInAct", "Zoom In", "view_zoomin.png", K(FirstOf, ZoomIn), "Zoom In", Plain, Window, SLOT(zoomIn())},
    {"zoomOutAct", "Zoom Out", "view_zoomout.png", K(FirstOf, ZoomOut), "Zoom Out", Plain, Window, SLOT(zoomOut())},
    {"funcAct", "func test", "view_test.png", NK, "func test", Plain, Window, SLOT(on_func_test_triggered())},
    {"frontSideAct", "Front side", "view_frontside.png", NK, "Front side", Checkable | Checked, Window, SLOT(changeViewMode())},
    {"backSideAct", "Back side", "view_backside.png", NK, "Back side", Checkable, Window, SLOT(changeViewMode())},
    {"rulerAct", "Ruler", "view_ruler.png", NK, "Show ruler", Checkable | Checked, Window, SLOT(ruler())},
    {"gridAct", "Grid", "view_grid.png", NK, "Show grid line", Checkable | Checked, Window, SLOT(grid())},
    {"layoutAct", "Layout", "view_layout.png", NK, "Set card layout to portrait or landscape mode", Checkable, Window, SLOT(changeLayout())},
    {"selectAct", "Select", "item_sel.png", NK, "Select item tool", Checkable | Checked, Window, SLOT(addShape())},
    {"textAct", "Text", "item_text.png", NK, "Add a text box", Checkable, Window, SLOT(addShape())},
    {"imageAct", "Image", "item_image.png", NK, "Add an image", Checkable, Window, SLOT(addShape())},
    {"camAct", "Webcam", "item_cam.png", NK, "Capture image from webcam", Checkable, Window, SLOT(addShape())},
    {"barcodeAct", "Barcode", "item_barcode.png", NK, "Add a barcode", Checkable, Window, SLOT(addShape())},
    {"barcode2DAct", "2D Barcode", "item_barcode2d.png", NK, "Add a 2D barcode", Checkable, Window, SLOT(addShape())},
    {"rectAct", "Rectangle", "item_rectangle.png", NK, "Add a rectangle", Checkable, Window, SLOT(addShape())},
    {"roundRectAct", "Round Rectangle", "item_roundrect.png", NK, "Add a round rectangle", Checkable, Window, SLOT(addShape())},
    {"lineAct", "Line", "item_line.png", NK, "Add a line", Checkable, Window, SLOT(addShape())},
    {"ellipseAct", "Ellipse", "item_ellipse.png", NK, "Add an ellipse", Checkable, Window, SLOT(addShape())},
    {"arrowAct", "Arrow", "item_arrow.png", NK, "Add a arrow", Checkable, Window, SLOT(addShape())},
    {"dateAct", "Date", "item_date.png", NK, "Add a date string", Checkable, Window, SLOT(addShape())},
    {"templateAct", "Template", "item_template.png", NK, "Open template", Plain, Window, SLOT(openTemplate())},
    {"rotateAct", "Rotate", "item_rotate.png", NK, "Rotate tool", Checkable, Window, SLOT(addShape())},
    {"polygonAct", "Polygon", "item_polygon.png", NK, "Add polygon", Checkable, Window, SLOT(addShape())},
    {"polylineAct", "Polyline", "item_polyline.png", NK, "Add polyline", Checkable, Window, SLOT(addShape())},
    {"bezierAct", "Bezier", "item_bezier.png", NK, "Add a Bezier Curve", Checkable, Window, SLOT(addShape())},
    {"pntblockAct", "Print blocking", "item_printblocking.png", NK, "Add an non-printing area", Checkable, Window, SLOT(addShape())},
    {"dbConnectAct", "Connect", "db_conn.png", NK, "Connect/disconnect to database", Checkable, Window, SLOT(on_db_connect())},
    {"dbFirstAct", "First data", "db_first.png", NK, "Go to first data", Disabled, Window, SLOT(on_db_first())},
    {"dbPrevAct", "Previous data", "db_prev.png", NK, "Go to previous data", Disabled, Window, SLOT(on_db_previous())},
    {"dbNextAct", "Next data", "db_next.png", NK, "Go to next data", Disabled, Window, SLOT(on_db_next())},
    {"dbLastAct", "Last data", "db_last.png", NK, "Go to last data", Disabled, Window, SLOT(on_db_last())},
    {"dbRefreshAct", "Refresh", "db_refresh.png", NK, "Refresh database", Disabled, Window, SLOT(on_db_refresh())},
    {"dbMonitorAct", "Database monitor", "db_monitor.png", NK, "monitor database status", Checkable | Disabled, Window, SLOT(on_db_monitor())},
    {"dbFindAct", "Find", "db_find.png", NK, "Search data in database", Disabled, Window, SLOT(on_db_find())},
    {"dbFilterAct", "Filter", "db_filter.png", NK, "Filter data in database", Disabled, Window, SLOT(on_db_filter())},
    {"printAct", "Print", "prn_print.png", NK, "Print current document", Plain, Window, SLOT(on_print())},
    {"testToolAct", "Test Tool", "card_test.png", NK, "Test Card information", Plain, Window, SLOT(testTool())},
    {"cardMagAct", "Magnetic Card", "card_mag.png", NK, "Setup magnetic card information", Plain, Window, SLOT(cardMag())},
    {"cardM1Act", "M1 Card", "card_m1.png", NK, "Setup M1 card information", Disabled, Window, SLOT(cardM1())},
    {"cardUlAct", "UL/NTag Card", "card_ul.png", NK, "Setup UL/NTag card information", Disabled, Window, SLOT(cardUl())},
    {"card4442Act", "4442/4428 Card", "card_4442.png", NK, "Setup 4442/4428 information", Disabled, Window, SLOT(card4442())},
    {"cascadeAct", "Cascade", "win_cascade.png", NK, "Cascade the windows", Plain, Window, SLOT(cascadeSubWindows())},
    {"tileAct", "Tile", "win_tile.png", NK, "Tile the windows", Plain, Window, SLOT(tileSubWindows())},
    {"previousAct", "Previous window", "win_prev.png", K(AllOf, PreviousChild), "Move the focus to the previous window", Plain, Window, SLOT(activatePreviousSubWindow())},
    {"nextAct", "Next window", "win_next.png", K(AllOf, NextChild), "Move the focus to the next window", Plain, Window, SLOT(activateNextSubWindow())},
    {"closeAct", "Close", "win_close.png", NK, "Close the active window", Plain, Window, SLOT(closeActiveSubWindow())},
    {"closeAllAct", "Close all", "win_closeall.png", NK, "Close all the windows", Plain, Window, SLOT(closeAllSubWindows())},
    {"openedWindowAct", "Switch windows", "win_opened.png", NK, nullptr, Plain, Window, SLOT(updateWindowMenu())},
    {"helpAct", "Help", "help_help.png", NK, "Show the application's user manual", Plain, Window, SLOT(help())},
    {"aboutAct", "About", "help_about.png", NK, "Show the application's About box", Plain, Window, SLOT(about())},
};

#undef K
#undef NK

// Renders the icon at 32x32 for one mode and state and converts the result to ARGB32, so QImage
// equality compares pixels in the same format as fileImage.
QImage iconImage(const QIcon &icon, QIcon::Mode mode, QIcon::State state)
{
    return icon.pixmap(QSize(32, 32), mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Loads a resource picture through a QIcon with the default mode and state at the same size and
// format, so it can be compared with iconImage output.
QImage fileImage(const QString &file)
{
    return QIcon(QPixmap(QStringLiteral(":/icons/") + file))
        .pixmap(QSize(32, 32))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void TestMainWindowActions::initTestCase()
{
    // Both constructor arguments are null, and applyPermissions receives four empty lists and
    // false before retranslateUi runs on the window.
    m_window = new MainWindow(nullptr, nullptr);
    m_window->applyPermissions({}, {}, {}, {}, false);
    m_window->retranslateUi(m_window);
}

void TestMainWindowActions::actionTable_data()
{
    // The count comes from sizeof(kRows) / sizeof(kRows[0]), and each row is tagged with its
    // action name so a failure names the action.
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(sizeof(kRows) / sizeof(kRows[0])); ++i)
        QTest::newRow(kRows[i].name) << i;
}

void TestMainWindowActions::actionTable()
{
    QFETCH(int, row);
    const Row &r = kRows[row];

    // findChildren searches the whole tree by object name, so a count of 1 also requires the name
    // to be unique below the window.
    const QList<QAction *> named = m_window->findChildren<QAction *>(QString::fromLatin1(r.name));
    QCOMPARE(named.size(), 1);
    QAction *action = named.first();
    // The action must be a direct child of the window, not owned by a menu or toolbar.
    QCOMPARE(action->parent(), m_window);

    // The layout command is labelled with the card orientation of the active
    // document (a new card is landscape).
    const QString text = action == m_window->layoutAct ? QStringLiteral("Landscape") : QString::fromLatin1(r.text);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->data(), QVariant(text));
    // Without a tip of its own an action shows its text as the tip.
    QCOMPARE(action->toolTip(), QString::fromLatin1(r.tip ? r.tip : r.text));
    QVERIFY(action->statusTip().isEmpty());
    QVERIFY(action->whatsThis().isEmpty());

    // Icons: every mode and state shows the named picture; the database
    // connection shows its second picture while checked.
    if (*r.icon && QFile::exists(QStringLiteral(":/icons/") + QString::fromLatin1(r.icon))) {
        const QImage expected = fileImage(QString::fromLatin1(r.icon));
        // Only dbConnectAct expects a different picture in the On state; every other action
        // expects the same image in all four combinations.
        const QImage expectedOn = qstrcmp(r.name, "dbConnectAct") == 0 ? fileImage(QStringLiteral("db_disconn.png"))
                                                                        : expected;
        // For dbConnectAct, the two pictures must differ, otherwise the On-state checks could not
        // tell them apart.
        QVERIFY(expected != expectedOn || qstrcmp(r.name, "dbConnectAct") != 0);
        QCOMPARE(iconImage(action->icon(), QIcon::Normal, QIcon::Off), expected);
        QCOMPARE(iconImage(action->icon(), QIcon::Active, QIcon::Off), expected);
        QCOMPARE(iconImage(action->icon(), QIcon::Normal, QIcon::On), expectedOn);
        QCOMPARE(iconImage(action->icon(), QIcon::Active, QIcon::On), expectedOn);
    } else {
        QVERIFY(action->icon().isNull());
    }

    // Starts empty, which is already the expected value for NoKey.
    QList<QKeySequence> keys;
    switch (r.keys) {
    case NoKey:
        break;
    case AllOf:
        // keyBindings is platform dependent, so the expectation follows the platform the test runs
        // on.
        keys = QKeySequence::keyBindings(r.key);
        // Where the platform gives Quit no key, Ctrl+Q stands in.
        if (keys.isEmpty() && r.key == QKeySequence::Quit)
            keys << QKeySequence(Qt::CTRL | Qt::Key_Q);
        break;
    case FirstOf:
        // For FirstOf, only the first binding is expected; an empty binding list leaves keys
        // empty.
        if (!QKeySequence::keyBindings(r.key).isEmpty())
            keys << QKeySequence::keyBindings(r.key).first();
        break;
    case CtrlD:
        keys << QKeySequence(Qt::CTRL | Qt::Key_D);
        break;
    case CtrlG:
        keys << QKeySequence(Qt::CTRL | Qt::Key_G);
        break;
    case CtrlShiftG:
        keys << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G);
        break;
    }
    // QList comparison is order sensitive, so the bindings must appear in keyBindings order.
    QCOMPARE(action->shortcuts(), keys);
    QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);

    // Each flag is tested separately, so dbMonitorAct (Checkable | Disabled) must be checkable,
    // unchecked and disabled.
    QCOMPARE(action->isCheckable(), bool(r.state & Checkable));
    QCOMPARE(action->isChecked(), bool(r.state & Checked));
    // The fresh document has nothing selected, so the commands on a
    // selection start off with it; every other action shows its built state.
    static const QStringList selectionBound = {
        "copyAct", "deleteAct", "fitToCardAct", "adjustToRealSize", "rightAct", "leftAct", "hCenterAct",
        "vCenterAct", "upAct", "downAct", "horzAct", "vertAct", "heightAct", "widthAct", "allAct",
        "bringToFrontAct", "sendToBackAct", "bringForwardAct", "sendBackwardAct"};
    // With no subwindow open, the table state applies; otherwise selection-bound actions must be
    // disabled. copyAct, for example, is Plain in the table, so it is expected enabled only while
    // the MDI area is empty.
    if (!selectionBound.contains(QLatin1String(r.name)) || m_window->mdiArea->subWindowList().isEmpty())
        QCOMPARE(action->isEnabled(), !(r.state & Disabled));
    else
        QVERIFY(!action->isEnabled());

    // The connection: disconnecting it succeeds only when it was made.
    if (r.slot) {
        // Only exitAct uses App, so it is checked against qApp and every other row against the
        // window.
        QObject *receiver = r.receiver == App ? static_cast<QObject *>(qApp) : m_window;
        QVERIFY(QObject::disconnect(action, SIGNAL(triggered()), receiver, r.slot));
        // Reconnects right away, so later tests that trigger these actions still reach their
        // slots.
        QObject::connect(action, SIGNAL(triggered()), receiver, r.slot);
    }
}

void TestMainWindowActions::actionSetAsAWhole()
{
    // Named actions are exactly the listed ones (language actions aside).
    QStringList names;
    // Only direct children count; unnamed actions and members of the language group are left out.
    for (QAction *action : m_window->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!action->objectName().isEmpty() && action->actionGroup() != m_window->m_languageGroup)
            names << action->objectName();
    }
    QStringList expected;
    for (const Row &r : kRows)
        expected << QString::fromLatin1(r.name);
    // Sorting both lists makes the comparison ignore creation order, while a duplicate or missing
    // name still shows as a mismatch.
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);

    // The separator: no name, text, icon, data, tip.
    QAction *separator = m_window->separatorAct;
    QVERIFY(separator->isSeparator());
    QCOMPARE(separator->parent(), m_window);
    QVERIFY(separator->objectName().isEmpty());
    QVERIFY(separator->text().isEmpty());
    QVERIFY(separator->icon().isNull());
    QVERIFY(!separator->data().isValid());
    QVERIFY(separator->toolTip().isEmpty());

    // Front and back side: one exclusive group, exactly one checked.
    QActionGroup *sides = m_window->viewSideGroup;
    QVERIFY(sides->isExclusive());
    // The group must hold exactly these two actions, front side first.
    QCOMPARE(sides->actions(), (QList<QAction *>{m_window->frontSideAct, m_window->backSideAct}));
    // Triggering a checkable action toggles it, and the exclusive group unchecks the other one.
    // The sequence ends with front side checked, the state the table expects.
    m_window->backSideAct->trigger();
    QVERIFY(m_window->backSideAct->isChecked());
    QVERIFY(!m_window->frontSideAct->isChecked());
    m_window->frontSideAct->trigger();
    QVERIFY(m_window->frontSideAct->isChecked());
    QVERIFY(!m_window->backSideAct->isChecked());

    // Language changes keep the English data and renew the tool tips.
    m_window->loadLanguage(QStringLiteral("de_de"));
    m_window->loadLanguage(QStringLiteral("en_us"));
    for (const Row &r : kRows) {
        // findChild searches recursively; actionTable has already shown each name to be unique.
        QAction *action = m_window->findChild<QAction *>(QString::fromLatin1(r.name));
        if (action != m_window->layoutAct)
            QCOMPARE(action->data().toString(), QString::fromLatin1(r.text));
        // Rows with a null tip are not checked here.
        if (r.tip)
            QCOMPARE(action->toolTip(), QString::fromLatin1(r.tip));
    }
}

void TestMainWindowActions::undoRedoFollowTheUndoGroup()
{
    QUndoGroup *group = m_window->undoGroup;
    // Saved so that the group's original active stack can be restored at the end.
    QUndoStack *previous = group->activeStack();

    // The stack lives on this function's frame, so it is removed from the group before returning;
    // otherwise the group would keep a pointer to a destroyed stack.
    QUndoStack stack;
    group->addStack(&stack);
    group->setActiveStack(&stack);
    int value = 0;
    // Writes 1 on redo and 0 on undo through a reference, so the test can see which direction ran.
    struct Set : QUndoCommand
    {
        int &target;
        Set(int &t) : QUndoCommand(QStringLiteral("Set value")), target(t) {}
        void redo() override { target = 1; }
        void undo() override { target = 0; }
    };
    // QUndoStack::push runs redo at once, so value is 1 and the window's undo action must show the
    // command text after the "Undo" prefix.
    stack.push(new Set(value));
    QCOMPARE(m_window->undoAct->text(), QStringLiteral("Undo Set value"));
    QVERIFY(m_window->undoAct->isEnabled());
    // Undo through the window's action resets value to 0 and makes the command redoable.
    m_window->undoAct->trigger();
    QCOMPARE(value, 0);
    QCOMPARE(m_window->redoAct->text(), QStringLiteral("Redo Set value"));
    m_window->redoAct->trigger();
    QCOMPARE(value, 1);

    // With no active stack, the undo text drops back to plain "Undo" and both actions turn off.
    group->setActiveStack(nullptr);
    QCOMPARE(m_window->undoAct->text(), QStringLiteral("Undo"));
    QVERIFY(!m_window->undoAct->isEnabled());
    QVERIFY(!m_window->redoAct->isEnabled());
    // Removes the stack first, then restores the saved stack, which may itself be null.
    group->removeStack(&stack);
    group->setActiveStack(previous);
}

void TestMainWindowActions::absentIconsStayEmpty()
{
    // Precondition: these resource files must not exist, and the file name is the failure message.
    for (const char *file : {"edit_adjustToRealSize.png", "item_cam.png", "view_test.png"})
        QVERIFY2(!QFile::exists(QStringLiteral(":/icons/") + QString::fromLatin1(file)), file);
    // Without a file, each of these actions must have a null icon, matching the else branch in
    // actionTable.
    QVERIFY(m_window->adjustToRealSize->icon().isNull());
    QVERIFY(m_window->camAct->icon().isNull());
    QVERIFY(m_window->funcAct->icon().isNull());
}

// The class is declared in this .cpp with Q_OBJECT, so the moc output included below provides its
// meta-object code.
TOMBRA_TEST_MAIN(TestMainWindowActions)
#include "tst_mainwindow_actions.moc"
