#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/QRibbonButton.h"
#include "app/QRibbonSection.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/LayerWidget.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "propertybrowser/QtProperty.h"
#include "propertypanel/PropertyController.h"
#include "users/CUserGroupDataBase.h"
#include "users/PermissionKeys.h"
#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbUndoCommands.h"
#include "items/ShapeMimeData.h"
#include "tst_itemfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDataWidgetMapper>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolBar>
#include <QScopeGuard>
#include <QSqlTableModel>
#include <QUndoStack>

#include <sodium.h>

#include <memory>


// The generated rights check: every action a permission key can deny, run by
// each path that reaches it (its action as the ribbon, menus and tool bars
// trigger it, each ribbon button, each key, the command as another command
// or a dialog's button calls it, and the menus and questions that perform it
// on the way), and every way the card view takes something in (files and
// other data dropped on the view, the side and the item list, a drawing
// tool's stroke, a double-click that takes a photo), for every built-in
// account. The action happens exactly when the permission table allows its
// group every right the path needs; a path that takes nothing in never acts.
namespace rights {

enum class Path {
    Trigger, Ribbon, Key, Command, WindowList, RecentFile, Language, Drop, CloseQuestion,
    ViewDrop, SideDrop, ItemListDrop, ToolStroke, DoubleClick
};

struct Case
{
    QString action;     // object name of the action (or the language button)
    Path path = Path::Trigger;
    QString detail;     // ribbon section, key, command slot, or what is dropped
    QStringList needs;  // object names of the rights the path needs
    QString setup;      // what the documents show first (see Fixture::reset)
    bool never = false; // the path takes nothing in, whatever the rights
};

// The Webcam tool draws a picture item: it needs the Image tool's right too.
QStringList rightsOf(const QString &action)
{
    if (action == QLatin1String("camAct"))
        return {action, QStringLiteral("imageAct")};
    return {action};
}

// The command (slot) that performs an action where another command or a
// dialog's button calls it directly. Commands that follow their sending
// action or the checked state of it have none.
const QMap<QString, const char *> &commands()
{
    static const QMap<QString, const char *> map = {
        {"NewAct", "newFile"}, {"OpenAct", "open"}, {"SaveAct", "save"}, {"SaveAsAct", "saveAs"},
        {"UserAct", "userAccount"}, {"deleteAct", "deleteItem"}, {"undoAct", "undo"}, {"redoAct", "redo"},
        {"copyAct", "on_copy"}, {"pasteAct", "on_paste"}, {"duplicateAct", "on_duplicate"}, {"cutAct", "on_cut"},
        {"selectAllAct", "on_selectAll"}, {"fitToCardAct", "on_fitToCard"},
        {"bringToFrontAct", "on_actionBringToFront_triggered"}, {"sendToBackAct", "on_actionSendToBack_triggered"},
        {"bringForwardAct", "on_actionBringForward_triggered"}, {"sendBackwardAct", "on_actionSendBackward_triggered"},
        {"zoomInAct", "zoomIn"}, {"zoomOutAct", "zoomOut"}, {"templateAct", "openTemplate"},
        {"dbConnectAct", "on_db_disconnect"}, {"dbFirstAct", "on_db_first"}, {"dbPrevAct", "on_db_previous"},
        {"dbNextAct", "on_db_next"}, {"dbLastAct", "on_db_last"}, {"dbRefreshAct", "on_db_refresh"},
        {"dbFindAct", "on_db_find"}, {"dbFilterAct", "on_db_filter"}, {"cardM1Act", "cardM1"},
        {"cardUlAct", "cardUl"}, {"printAct", "on_print"}, {"cascadeAct", "cascadeSubWindows"},
        {"tileAct", "tileSubWindows"}, {"previousAct", "activatePreviousSubWindow"},
        {"nextAct", "activateNextSubWindow"}, {"closeAct", "closeActiveSubWindow"},
        {"closeAllAct", "closeAllSubWindows"}, {"helpAct", "help"}, {"aboutAct", "about"},
    };
    return map;
}

// Keys the window itself turns into commands (besides the actions' own).
const QMultiMap<QString, QKeySequence> &windowKeys()
{
    static const QMultiMap<QString, QKeySequence> map = {
        {"selectAllAct", QKeySequence(Qt::CTRL | Qt::Key_A)}, {"copyAct", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"pasteAct", QKeySequence(Qt::CTRL | Qt::Key_V)},     {"cutAct", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"duplicateAct", QKeySequence(Qt::CTRL | Qt::Key_D)}, {"printAct", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"undoAct", QKeySequence(Qt::CTRL | Qt::Key_Z)},      {"redoAct", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"SaveAct", QKeySequence(Qt::CTRL | Qt::Key_S)},      {"NewAct", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"OpenAct", QKeySequence(Qt::CTRL | Qt::Key_O)},      {"deleteAct", QKeySequence(Qt::Key_Delete)},
    };
    return map;
}

// What the documents must show for the action to apply.
QString setupFor(const QString &action)
{
    if (action.startsWith(QLatin1String("db")))
        return QStringLiteral("database");
    if (action == QLatin1String("cardM1Act"))
        return QStringLiteral("m1");
    if (action == QLatin1String("cardUlAct"))
        return QStringLiteral("ntag");
    if (action == QLatin1String("frontSideAct"))
        return QStringLiteral("back");
    return QString();
}

QString sectionOf(QWidget *button)
{
    for (QWidget *w = button; w; w = w->parentWidget()) {
        if (qobject_cast<QRibbonSection *>(w))
            return w->objectName();
    }
    return QString();
}

QList<QRibbonButton *> ribbonButtons(MainWindow *w, const QString &action)
{
    QList<QRibbonButton *> buttons;
    for (QRibbonSection *section : w->findChildren<QRibbonSection *>()) {
        for (int i = 0; i < section->buttonCount(); ++i) {
            auto *button = dynamic_cast<QRibbonButton *>(section->buttonAt(i));
            // A button with a menu opens it: its entries are paths of their own.
            if (button && button->action() && button->action()->objectName() == action && !button->menu())
                buttons << button;
        }
    }
    return buttons;
}

// Every path of every deniable action, built from a window's actions.
QList<Case> allCases(MainWindow *w)
{
    QList<Case> cases;
    const auto add = [&cases](const QString &action, Path path, const QString &detail, const QStringList &needs,
                              const QString &setup) { cases.append({action, path, detail, needs, setup}); };
    QStringList actions = PermissionKeys::keyMaps().menuActions.values();
    actions.removeDuplicates();
    for (const QString &name : qAsConst(actions)) {
        const QString setup = setupFor(name);
        // The menus: the recent files, the window list and the languages.
        if (name == QLatin1String("recentAct")) {
            add(name, Path::RecentFile, QString(), {name, QStringLiteral("OpenAct")}, setup);
            continue;
        }
        if (name == QLatin1String("openedWindowAct")) {
            add(name, Path::WindowList, QString(), rightsOf(name), setup);
            continue;
        }
        if (name == QLatin1String("languageBtn")) {
            add(name, Path::Language, QString(), rightsOf(name), setup);
            continue;
        }
        QAction *action = w->findChild<QAction *>(name);
        if (!action)
            continue;
        // Save of a document without a file is a Save As: both rights.
        const QList<QPair<QString, QStringList>> variants =
            name == QLatin1String("SaveAct")
                ? QList<QPair<QString, QStringList>>{{setup, {name}},
                                                     {QStringLiteral("untitled"), {name, QStringLiteral("SaveAsAct")}}}
                : QList<QPair<QString, QStringList>>{{setup, rightsOf(name)}};
        for (const auto &variant : variants) {
            add(name, Path::Trigger, QString(), variant.second, variant.first);
            for (QRibbonButton *button : ribbonButtons(w, name))
                add(name, Path::Ribbon, sectionOf(button), variant.second, variant.first);
            QList<QKeySequence> keys = action->shortcuts();
            for (const QKeySequence &key : windowKeys().values(name)) {
                if (!keys.contains(key))
                    keys << key;
            }
            for (const QKeySequence &key : qAsConst(keys))
                add(name, Path::Key, key.toString(), variant.second, variant.first);
            if (commands().contains(name))
                add(name, Path::Command, QString::fromLatin1(commands().value(name)), variant.second, variant.first);
        }
    }
    // Close with Shift held closes all.
    add(QStringLiteral("closeAllAct"), Path::Command, QStringLiteral("closeActiveSubWindow"),
        {QStringLiteral("closeAllAct")}, QStringLiteral("shift"));
    // A dropped file is opened.
    add(QStringLiteral("OpenAct"), Path::Drop, QString(), {QStringLiteral("OpenAct")}, QString());
    // The Save button of the question a closing document asks.
    add(QStringLiteral("SaveAct"), Path::CloseQuestion, QString(), {QStringLiteral("SaveAct")}, QString());
    add(QStringLiteral("SaveAct"), Path::CloseQuestion, QString(), {QStringLiteral("SaveAsAct")},
        QStringLiteral("untitled"));

    // What the card view takes in. Image files dropped on the view or the
    // side add pictures: the Image tool's right.
    const QString image = QStringLiteral("imageAct");
    const QString webcam = QStringLiteral("camAct");
    for (Path path : {Path::ViewDrop, Path::SideDrop}) {
        add(image, path, QStringLiteral("picture"), {image}, QString());
        // Other data offers nothing to add: items copied from a side, text.
        for (const char *other : {"items", "text"})
            cases.append({image, path, QString::fromLatin1(other), {}, QString(), true});
    }
    // A document dragged over the view or the item list is the window's:
    // it is opened.
    const QString open = QStringLiteral("OpenAct");
    add(open, Path::ViewDrop, QStringLiteral("document"), {open}, QString());
    add(open, Path::ItemListDrop, QStringLiteral("document"), {open}, QStringLiteral("itemlist"));
    // The picture tools draw with the rights of their actions, however the
    // tool was chosen.
    add(image, Path::ToolStroke, QString(), {image}, QStringLiteral("imagetool"));
    add(webcam, Path::ToolStroke, QString(), rightsOf(webcam), QStringLiteral("webcamtool"));
    // A double-click on a camera picture opens its image dialog and takes a
    // new photo.
    QStringList photo = rightsOf(webcam);
    photo.prepend(QStringLiteral("OpenImageFile"));
    add(webcam, Path::DoubleClick, QString(), photo, QStringLiteral("camera"));
    // Entries dragged in the item list restack the side: both stacking
    // steps, in the item list's dock.
    add(QStringLiteral("bringForwardAct"), Path::ItemListDrop, QStringLiteral("entries"),
        {QStringLiteral("bringForwardAct"), QStringLiteral("sendBackwardAct"), QStringLiteral("ItemList")},
        QStringLiteral("itemlist"));
    return cases;
}

// What a drop carries: an image file, a document, items copied from a side,
// or text.
QMimeData *dropData(const QString &what, const QString &folder, MainWindow *w)
{
    auto *data = new QMimeData;
    if (what == QLatin1String("picture"))
        data->setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/picture.png"))});
    if (what == QLatin1String("document"))
        data->setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/other.tmb"))});
    if (what == QLatin1String("text"))
        data->setText(QStringLiteral("picture.png"));
    if (what == QLatin1String("items")) {
        DrawScene *side = w->activeMdiChild()->currentScene();
        delete data;
        data = new ShapeMimeData({side->items().constFirst()});
    }
    return data;
}

// Sends a drag over the widget at the point, and drops it there. As in a
// real drag, a widget that refuses the drag leaves it to the widgets it is
// in, and the drop goes where the drag was taken.
void dragAndDrop(QWidget *target, const QPoint &at, QMimeData *data)
{
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

void mouse(DrawView *view, QEvent::Type type, const QPointF &scenePos, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    const QPoint at = view->mapFromScene(scenePos);
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

QString pathName(const Case &c)
{
    static const char *const names[] = {"trigger",        "ribbon",        "key",         "command",
                                        "window list",    "recent file",   "language menu", "drop",
                                        "close question", "drop on view",  "drop on side", "drop on item list",
                                        "tool stroke",    "double-click"};
    QString text = QStringLiteral("%1 by %2").arg(c.action, QString::fromLatin1(names[int(c.path)]));
    if (!c.detail.isEmpty())
        text += QLatin1Char(' ') + c.detail;
    if (!c.setup.isEmpty())
        text += QStringLiteral(" (%1)").arg(c.setup);
    return text;
}

struct Edit : QUndoCommand
{
    Edit() : QUndoCommand(QStringLiteral("Edit")) {}
};

// Counts the files the desktop is asked to show (the help document).
class UrlCounter : public QObject
{
    Q_OBJECT
public:
    int opened = 0;
public slots:
    void open(const QUrl &) { ++opened; }
};

// The documents every case starts from: a document with a file and one
// without, each with four items of which three are selected, a step to undo
// and one to redo; items on the clipboard; the one with the file active.
class Fixture
{
public:
    Fixture(MainWindow *w, const QString &folder) : m_w(w), m_folder(folder) {}

    void reset(const QString &setup)
    {
        for (QMdiSubWindow *sub : m_w->mdiArea->subWindowList()) {
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        m_w->mdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString &file : QDir(m_folder).entryList(QDir::Files))
            QFile::remove(m_folder + QLatin1Char('/') + file);
        if (m_w->currentLanguage() != QLatin1String("en_us"))
            m_w->loadLanguage(QStringLiteral("en_us"));
        m_w->shiftHeld = setup == QLatin1String("shift");
        DrawTool::currentShape = DrawTool::ArrowShape;

        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(m_folder + QStringLiteral("/picture.png")));
        titled = m_w->createMdiChild();
        titled->newFile();
        // An empty document is saved once; later resets write its bytes.
        const QString titledPath = m_folder + QStringLiteral("/titled.tmb");
        if (m_savedDocument.isEmpty()) {
            QVERIFY(titled->saveFile(titledPath));
            QFile saved(titledPath);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            m_savedDocument = saved.readAll();
            QVERIFY(!m_savedDocument.isEmpty());
        } else {
            QVERIFY(TestHarness::writeFile(titledPath, m_savedDocument));
            titled->setCurrentFile(titledPath);
        }
        QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/other.tmb"), m_savedDocument));
        untitled = m_w->createMdiChild();
        untitled->newFile();
        for (DrawView *view : {titled, untitled}) {
            DrawScene *scene = view->frontScene();
            for (int i = 0; i < 4; ++i) {
                auto *item = new TestItem(QRect(20 + 70 * i, 10 + 25 * i, 20 + 10 * i, 15 + 5 * i));
                scene->addItem(item);
                item->setSelected(i < 3);
            }
            view->undoStack()->push(new Edit);
            view->undoStack()->push(new Edit);
            view->undoStack()->undo();
        }
        DrawView *active = setup == QLatin1String("untitled") ? untitled : titled;
        for (QMdiSubWindow *sub : m_w->mdiArea->subWindowList()) {
            if (sub->widget() == active)
                m_w->mdiArea->setActiveSubWindow(sub);
        }
        if (setup == QLatin1String("back"))
            m_w->changeSide(2);
        // A picture tool chosen behind the actions' back.
        if (setup == QLatin1String("imagetool"))
            DrawTool::currentShape = DrawTool::ImageShape;
        if (setup == QLatin1String("webcamtool"))
            DrawTool::currentShape = DrawTool::CameraShape;
        if (setup == QLatin1String("camera")) {
            // A camera picture, selected alone.
            active->frontScene()->clearSelection();
            cameraPicture = new GraphicsPixmapItem(QRect(-50, -50, 100, 100));
            cameraPicture->normalizeGeometry();
            cameraPicture->setImageSource(GraphicsItem::FromCamera);
            active->frontScene()->addItem(cameraPicture);
            cameraPicture->setItemPos(QPointF(400, 300));
            cameraPicture->setSelected(true);
        }
        if (setup == QLatin1String("itemlist")) {
            // The item list shows the side, its topmost entry selected.
            DrawScene *side = active->currentScene();
            side->clearSelection();
            side->layerItems().constFirst()->setSelected(true);
            m_w->itemListDock->show();
            m_w->layerPanel->setScene(side);
            m_w->layerPanel->updateWidgetSelectFromScene();
        }
        if (setup == QLatin1String("m1") || setup == QLatin1String("ntag")) {
            active->frontScene()->setContactlessCardType(setup == QLatin1String("m1") ? DrawScene::M1
                                                                                       : DrawScene::ULNtag);
            m_w->updateSmartCardType();
        }
        if (setup == QLatin1String("database")) {
            QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/people.csv"),
                                           "id,Name\n1,Anne\n2,Bob\n3,Carl\n"));
            DBControl &binding = active->m_dbControl;
            binding.m_tableName = QStringLiteral("people.csv");
            binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + m_folder;
            QVERIFY(binding.reconnect(DbTextFile));
            active->undoStack()->push(new DbConnectCommand(active, true));
            QVERIFY(m_w->recordMapper);
            m_w->recordMapper->setCurrentIndex(1);
        }
        AppSettings::setValue(QStringLiteral("File"), QStringLiteral("RecentFiles"),
                              QStringList{m_folder + QStringLiteral("/other.tmb")});
        auto *clip = new ShapeMimeData({titled->frontScene()->selectedItems().constFirst()});
        clip->setProperty("fixture", true);
        QApplication::clipboard()->setMimeData(clip);
        m_w->updateMenus();
        m_w->updateActions();
        UiPrompt::clearHistory();
        active->setFocus();
    }

    // What any of the actions changes, as text.
    QStringList state(int helpOpened) const
    {
        QStringList s;
        const QList<QMdiSubWindow *> subs = m_w->mdiArea->subWindowList();
        s << QStringLiteral("active %1").arg(subs.indexOf(m_w->mdiArea->activeSubWindow()));
        for (QMdiSubWindow *sub : subs) {
            auto *view = qobject_cast<DrawView *>(sub->widget());
            // The state, not the geometry: the layout settles in its own time.
            s << QStringLiteral("window %1").arg(int(sub->windowState()));
            if (!view)
                continue;
            DrawScene *scene = view->currentScene();
            s << QStringLiteral("document %1 steps %2 at %3 clean %4 side %5 zoom %6 selected %7 items %8 "
                                "ruler %9 grid %10")
                     .arg(view->filePath())
                     .arg(view->undoStack()->count())
                     .arg(view->undoStack()->index())
                     .arg(view->undoStack()->isClean())
                     .arg(view->cardSide())
                     .arg(view->zoomFactor())
                     .arg(scene ? scene->selectedItems().size() : -1)
                     .arg(scene ? scene->items().size() : -1)
                     .arg(DrawView::rulersShown())
                     .arg(scene && scene->m_grid.showGrid());
        }
        s << QStringLiteral("tool %1").arg(DrawTool::currentShape);
        const QMimeData *clip = QApplication::clipboard()->mimeData();
        s << QStringLiteral("clipboard %1").arg(clip && clip->property("fixture").toBool());
        int prompts = 0;
        for (const UiPrompt::Request &request : UiPrompt::history()) {
            // A refusal tells the operator, and the question of a closing
            // document comes whatever the answer leads to: neither is the action.
            if (!request.text.contains(QLatin1String("does not allow")) && !(request.buttons & QMessageBox::Save))
                ++prompts;
        }
        s << QStringLiteral("prompts %1 help %2").arg(prompts).arg(helpOpened);
        s << QStringLiteral("language ") + m_w->currentLanguage();
        s << QStringLiteral("record %1 monitor %2")
                 .arg(m_w->recordMapper ? m_w->recordMapper->currentIndex() : -1)
                 .arg(m_w->databaseDock && m_w->recordView && m_w->databaseDock->widget() == static_cast<QWidget *>(m_w->recordView));
        s << QStringLiteral("files ") + QDir(m_folder).entryList(QDir::Files).join(QLatin1Char(' '));
        return s;
    }

    DrawView *titled = nullptr;
    DrawView *untitled = nullptr;
    GraphicsPixmapItem *cameraPicture = nullptr;

private:
    MainWindow *m_w;
    QString m_folder;
    // The bytes of an empty document as saved, shared by every reset.
    static QByteArray m_savedDocument;
};

QByteArray Fixture::m_savedDocument;

} // namespace rights

// The program runs in parts, which ctest runs side by side:
// TOMBRA_PERMISSIONS_PART names a built-in account, whose rows of the rights
// check run alone, or is "lists" for the other tests. Without it every part
// runs.
QString programPart()
{
    return qEnvironmentVariable("TOMBRA_PERMISSIONS_PART");
}

bool runsLists()
{
    return programPart().isEmpty() || programPart() == QLatin1String("lists");
}

// The lists of each built-in group, applied to the main window and reset.
class TestPermissions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        QFile::remove(CUserGroupDataBase::databasePath());
        const QString part = programPart();
        QVERIFY2(part.isEmpty() || part == QLatin1String("lists") || CUserGroupDataBase::builtInUsers().contains(part),
                 qPrintable(QStringLiteral("no such part: ") + part));
        MainWindow probe(nullptr, nullptr);
        probe.applyPermissions({}, {}, {}, {}, false);
        m_cases = rights::allCases(&probe);
        for (auto *sub : probe.mdiArea->subWindowList())
            qobject_cast<DrawView *>(sub->widget())->undoStack()->setClean();
    }
    void cleanupTestCase() { closeRightsWindow(); }

    void cleanup()
    {
        for (MainWindow *w : {m_plain.data(), m_user.data()}) {
            if (!w)
                continue;
            for (QMdiSubWindow *sub : w->mdiArea->subWindowList()) {
                if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                    view->undoStack()->setClean();
            }
            delete w;
        }
        DrawTool::editingAllowed = true;
    }

    void eachGroupSeesItsListsDisabledUntilReset_data()
    {
        QTest::addColumn<QString>("user");
        for (const QString &user : CUserGroupDataBase::builtInUsers())
            QTest::newRow(qPrintable(user)) << user;
    }

    void eachGroupSeesItsListsDisabledUntilReset()
    {
        if (!runsLists())
            QSKIP("run by the lists part");
        QFETCH(QString, user);
        CUserGroupDataBase store;
        QVERIFY(store.login(user, CUserGroupDataBase::initialPassword(user)));
        const QStringList actions = store.deniedMenuActions(user);
        const QStringList groups = store.deniedPropertyGroups(user);
        const QStringList docks = store.deniedDocks(user);
        const QStringList items = store.deniedDialogItems(user);

        m_plain = new MainWindow(nullptr, nullptr);
        m_plain->applyPermissions({}, {}, {}, {}, false);
        m_plain->updateActions();
        const QMap<QString, bool> baseline = actionStates(m_plain);

        m_user = new MainWindow(nullptr, nullptr);
        m_user->applyPermissions(actions, groups, docks, items, false);
        m_user->updateActions();
        const QMap<QString, bool> restricted = actionStates(m_user);
        for (auto it = baseline.cbegin(); it != baseline.cend(); ++it) {
            bool denied = false;
            for (const QString &right : rights::rightsOf(it.key()))
                denied = denied || actions.contains(right);
            QVERIFY2(restricted.value(it.key()) == (it.value() && !denied), qPrintable(it.key()));
            for (QRibbonButton *button : buttonsOf(m_user, it.key())) {
                if (denied)
                    QVERIFY2(!button->isEnabled(), qPrintable(it.key()));
            }
        }
        QCOMPARE(m_user->deniedPropertyGroups, groups);
        // Every row of a denied group is off, whatever selection shows it;
        // the other groups keep what their own rules give.
        const QMap<QString, bool> plainRows = panelRows(m_plain);
        const QMap<QString, bool> userRows = panelRows(m_user);
        QCOMPARE(userRows.keys(), plainRows.keys());
        QSet<QString> lockedGroups;
        for (auto it = plainRows.cbegin(); it != plainRows.cend(); ++it) {
            const QString group = it.key().section(QLatin1Char('|'), 0, 0);
            if (groups.contains(group)) {
                QVERIFY2(!userRows.value(it.key()), qPrintable(it.key()));
                lockedGroups << group;
            } else {
                QVERIFY2(userRows.value(it.key()) == it.value(), qPrintable(it.key()));
            }
        }
        QCOMPARE(lockedGroups, QSet<QString>(groups.cbegin(), groups.cend()));
        QCOMPARE(DrawTool::editingAllowed, !groups.contains(QStringLiteral("Basic")));
        QCOMPARE(dockStates(m_user), expectedDocks(docks));
        QCOMPARE(m_user->activeMdiChild()->frontScene()->deniedActions(), items);
        QCOMPARE(m_user->activeMdiChild()->backScene()->deniedActions(), items);
        // A document opened later gets the dialog items too.
        m_user->newFile();
        QCOMPARE(m_user->activeMdiChild()->frontScene()->deniedActions(), items);

        // Reset: the next refresh (and, for Paste, the next document switch)
        // brings every action back to its own rule.
        m_user->applyPermissions({}, {}, {}, {}, true);
        m_user->newFile();
        m_user->updateActions();
        m_plain->newFile();
        m_plain->updateActions();
        QCOMPARE(actionStates(m_user), actionStates(m_plain));
        QCOMPARE(panelRows(m_user), panelRows(m_plain));
        QVERIFY(DrawTool::editingAllowed);
        QCOMPARE(dockStates(m_user), expectedDocks({}));
        QVERIFY(m_user->activeMdiChild()->frontScene()->deniedActions().isEmpty());
        for (QRibbonButton *button : allButtons(m_user))
            QVERIFY2(button->isEnabled() == button->action()->isEnabled(),
                     qPrintable(button->action()->objectName()));
    }

    void aSecondListReplacesTheFirst()
    {
        if (!runsLists())
            QSKIP("run by the lists part");
        m_user = new MainWindow(nullptr, nullptr);
        m_user->applyPermissions({QStringLiteral("helpAct"), QStringLiteral("aboutAct"), QStringLiteral("languageBtn")},
                                 {QStringLiteral("Basic")}, {QStringLiteral("ItemList")}, {}, false);
        QVERIFY(!m_user->helpAct->isEnabled());
        QVERIFY(!m_user->m_languageButton->isEnabled());
        QVERIFY(!DrawTool::editingAllowed);

        m_user->applyPermissions({QStringLiteral("aboutAct"), QStringLiteral("cascadeAct")}, {},
                                 {QStringLiteral("ImageCrop")}, {}, true);
        QVERIFY(m_user->helpAct->isEnabled());
        QVERIFY(m_user->m_languageButton->isEnabled());
        QVERIFY(!m_user->aboutAct->isEnabled());
        QVERIFY(!m_user->cascadeAct->isEnabled());
        QVERIFY(DrawTool::editingAllowed);
        QVERIFY(m_user->itemListDock->isEnabled());
        QVERIFY(!m_user->imageCropDock->isEnabled());
    }

    void everyPathChecksTheRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("index");
        // The lists part runs no rows of the check.
        if (programPart() == QLatin1String("lists")) {
            QTest::newRow("lists part") << QString() << -1;
            return;
        }
        // The part's account, or every built-in account.
        const QStringList users =
            programPart().isEmpty() ? CUserGroupDataBase::builtInUsers() : QStringList{programPart()};
        for (const QString &user : qAsConst(users)) {
            for (int i = 0; i < m_cases.size(); ++i)
                QTest::newRow(qPrintable(user + QStringLiteral(": ") + rights::pathName(m_cases.at(i)))) << user << i;
        }
        QSet<QString> actions;
        for (const rights::Case &c : qAsConst(m_cases))
            actions << c.action;
        qInfo("Rights check: %d accounts x %d paths (of %d actions) = %d runs", int(users.size()), int(m_cases.size()),
              int(actions.size()), int(users.size() * m_cases.size()));
    }

    void everyPathChecksTheRight()
    {
        QFETCH(QString, user);
        QFETCH(int, index);
        if (index < 0)
            QSKIP("run by the parts of the accounts");
        const rights::Case c = m_cases.at(index);
        MainWindow *w = rightsWindow(user);
        QVERIFY(w);
        DrawTool::editingAllowed = !w->deniedPropertyGroups.contains(QStringLiteral("Basic"));
        const QString folder = TestHarness::makeFolder(QStringLiteral("rights"));
        rights::Fixture fixture(w, folder);
        fixture.reset(c.setup);
        if (QTest::currentTestFailed())
            return;
        // Questions: Save; file dialogs: a new file in the folder.
        UiPrompt::setHandler([folder](const UiPrompt::Request &request) {
            if (request.kind == UiPrompt::SaveFile)
                return UiPrompt::Reply::file(folder + QStringLiteral("/chosen.tmb"));
            if (request.kind == UiPrompt::Message && (request.buttons & QMessageBox::Save))
                return UiPrompt::Reply::button_(QMessageBox::Save);
            return UiPrompt::Reply::cancel();
        });
        const auto handlerReset = qScopeGuard([] { UiPrompt::setHandler({}); });
        rights::UrlCounter help;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &help, "open");
        const auto urlReset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

        const QStringList before = fixture.state(help.opened);
        QAction *action = w->findChild<QAction *>(c.action);
        switch (c.path) {
        case rights::Path::Trigger:
            action->trigger();
            break;
        case rights::Path::Ribbon:
            for (QRibbonButton *button : rights::ribbonButtons(w, c.action)) {
                if (rights::sectionOf(button) == c.detail)
                    button->click();
            }
            break;
        case rights::Path::Key:
            QTest::keySequence(w->activeMdiChild(), QKeySequence(c.detail));
            break;
        case rights::Path::Command:
            QVERIFY(QMetaObject::invokeMethod(w, qPrintable(c.detail)));
            break;
        case rights::Path::WindowList: {
            w->updateWindowMenu();
            const QList<QAction *> entries = w->windowMenu->actions();
            for (QAction *entry : entries) {
                if (!entry->isChecked()) {
                    entry->trigger();
                    break;
                }
            }
            break;
        }
        case rights::Path::RecentFile:
            w->updateRecentFilesMenu();
            QVERIFY(!w->recentFilesMenu->actions().isEmpty());
            w->recentFilesMenu->actions().constFirst()->trigger();
            break;
        case rights::Path::Language:
            for (QAction *entry : w->m_languageMenu->actions()) {
                if (entry->data().toString() != w->currentLanguage()) {
                    entry->trigger();
                    break;
                }
            }
            break;
        case rights::Path::Drop: {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/other.tmb"))});
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            static_cast<QObject *>(w)->event(&drop);
            break;
        }
        case rights::Path::CloseQuestion:
            w->mdiArea->activeSubWindow()->close();
            break;
        case rights::Path::ViewDrop: {
            DrawView *view = w->activeMdiChild();
            const std::unique_ptr<QMimeData> data(rights::dropData(c.detail, folder, w));
            rights::dragAndDrop(view->viewport(), view->mapFromScene(view->sceneRect().center()), data.get());
            break;
        }
        case rights::Path::SideDrop: {
            DrawScene *side = w->activeMdiChild()->currentScene();
            const std::unique_ptr<QMimeData> data(rights::dropData(c.detail, folder, w));
            QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
            drop.setMimeData(data.get());
            drop.setScenePos(side->sceneRect().center());
            drop.setPossibleActions(Qt::CopyAction);
            drop.setProposedAction(Qt::CopyAction);
            QApplication::sendEvent(side, &drop);
            break;
        }
        case rights::Path::ItemListDrop: {
            LayerWidget *list = w->layerPanel;
            QVERIFY(list->count() == 4 && list->item(0)->isSelected());
            // The list takes a drag of entries only from itself, which no
            // event made here is: its drop handler is called as such a
            // drop calls it, with the last row as the place.
            if (c.detail == QLatin1String("entries")) {
                QVERIFY(QMetaObject::invokeMethod(list, "handle_item_dropped", Q_ARG(int, 3)));
                break;
            }
            const std::unique_ptr<QMimeData> data(rights::dropData(c.detail, folder, w));
            rights::dragAndDrop(list->viewport(), list->visualItemRect(list->item(3)).center(), data.get());
            break;
        }
        case rights::Path::ToolStroke: {
            DrawView *view = w->activeMdiChild();
            const QPointF from = view->sceneRect().center();
            rights::mouse(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
            rights::mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            for (int i = 1; i <= 4; ++i)
                rights::mouse(view, QEvent::MouseMove, from + QPointF(30, 20) * i, Qt::NoButton, Qt::LeftButton);
            rights::mouse(view, QEvent::MouseButtonRelease, from + QPointF(120, 80), Qt::LeftButton, Qt::NoButton);
            break;
        }
        case rights::Path::DoubleClick: {
            DrawView *view = w->activeMdiChild();
            const QPointF at = fixture.cameraPicture->sceneBoundingRect().center();
            rights::mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            rights::mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            rights::mouse(view, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
            rights::mouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            break;
        }
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QStringList after = fixture.state(help.opened);

        bool allowed = !c.never;
        for (const QString &need : c.needs)
            allowed = allowed && !m_denied.value(user).contains(need);
        const bool happened = before != after;
        QVERIFY2(happened == allowed,
                 qPrintable(QStringLiteral("%1 %2; before:\n%3\nafter:\n%4")
                                .arg(allowed ? QStringLiteral("allowed but nothing happened")
                                             : c.never ? QStringLiteral("takes nothing in but it happened")
                                                       : QStringLiteral("denied but it happened"),
                                     c.needs.join(QLatin1Char(',')), before.join(QLatin1Char('\n')),
                                     after.join(QLatin1Char('\n')))));
    }

    // Each action a permission key names has its paths in the check.
    void theRightsCheckCoversEveryDeniableAction()
    {
        if (!runsLists())
            QSKIP("run by the lists part");
        QSet<QString> covered;
        for (const rights::Case &c : qAsConst(m_cases))
            covered << c.action;
        const QList<QString> names = PermissionKeys::keyMaps().menuActions.values();
        QCOMPARE(covered, QSet<QString>(names.cbegin(), names.cend()));
    }

private:
    // Enabled state of every action a permission key can name.
    static QMap<QString, bool> actionStates(MainWindow *w)
    {
        QMap<QString, bool> states;
        for (const QString &name : PermissionKeys::keyMaps().menuActions) {
            if (QAction *action = w->findChild<QAction *>(name))
                states.insert(name, action->isEnabled());
        }
        return states;
    }

    // Ribbon buttons made from actions (the button class has no meta-object
    // of its own, so the sections are asked).
    static QList<QRibbonButton *> allButtons(MainWindow *w)
    {
        QList<QRibbonButton *> buttons;
        for (QRibbonSection *section : w->findChildren<QRibbonSection *>()) {
            for (int i = 0; i < section->buttonCount(); ++i) {
                auto *button = dynamic_cast<QRibbonButton *>(section->buttonAt(i));
                if (button && button->action())
                    buttons << button;
            }
        }
        return buttons;
    }

    static QList<QRibbonButton *> buttonsOf(MainWindow *w, const QString &action)
    {
        QList<QRibbonButton *> buttons;
        for (QRibbonButton *button : allButtons(w)) {
            if (button->action()->objectName() == action)
                buttons << button;
        }
        return buttons;
    }

    // Enabled state of every row of the property panel, keyed
    // "group|row|selection",
    // for the card and for one item of each kind that shows the other
    // groups. The items are taken away again.
    static QMap<QString, bool> panelRows(MainWindow *w)
    {
        QMap<QString, bool> rows;
        DrawScene *scene = w->activeMdiChild()->currentScene();
        const QList<QGraphicsItem *> items{new GraphicsSimpleTextItem(QRect(0, 0, 200, 60), false),
                                           new GraphicsPixmapItem(QRect(0, 0, 100, 100)),
                                           new GraphicsBarCodeItem(QRect(0, 0, 200, 100), false),
                                           new GraphicsBarCodeItem(QRect(0, 0, 200, 100), true)};
        for (QGraphicsItem *item : items)
            scene->addItem(item);
        QList<QGraphicsItem *> selections{nullptr};
        selections += items;
        for (int n = 0; n < selections.size(); ++n) {
            QGraphicsItem *selected = selections.at(n);
            scene->clearSelection();
            if (selected)
                selected->setSelected(true);
            for (const QString &group : w->propertyPanel->shownGroups()) {
                if (QtProperty *g = w->propertyPanel->groupProperty(group)) {
                    for (QtProperty *row : g->subProperties())
                        rows.insert(QStringLiteral("%1|%2|%3").arg(group, row->propertyName()).arg(n),
                                    row->isEnabled());
                }
            }
        }
        scene->clearSelection();
        for (QGraphicsItem *item : items) {
            scene->removeItem(item);
            delete item;
        }
        return rows;
    }

    static QList<bool> dockStates(MainWindow *w)
    {
        return {w->itemListDock->isEnabled(), w->imageCropDock->isEnabled(), w->alignToolBar->isEnabled(),
                w->databaseDock->isEnabled()};
    }

    static QList<bool> expectedDocks(const QStringList &denied)
    {
        QList<bool> states;
        for (const char *name : {"ItemList", "ImageCrop", "AlignToolBar", "DatabaseDock"})
            states << !denied.contains(QString::fromLatin1(name));
        return states;
    }

    // One window per built-in account, logged in through the store, kept
    // for all the account's cases.
    MainWindow *rightsWindow(const QString &user)
    {
        if (m_rightsUser == user && m_rightsWindow)
            return m_rightsWindow;
        closeRightsWindow();
        CUserGroupDataBase store;
        if (!store.login(user, CUserGroupDataBase::initialPassword(user)))
            return nullptr;
        // The names of every denied thing: actions, property groups, docks
        // and dialog items (the names of the four lists differ).
        m_denied.insert(user, store.deniedMenuActions(user) + store.deniedPropertyGroups(user)
                                  + store.deniedDocks(user) + store.deniedDialogItems(user));
        m_rightsWindow = new MainWindow(nullptr, nullptr);
        m_rightsWindow->applyPermissions(store.deniedMenuActions(user), store.deniedPropertyGroups(user),
                                         store.deniedDocks(user), store.deniedDialogItems(user), false);
        m_rightsWindow->resize(1024, 768);
        m_rightsWindow->show();
        QApplication::setActiveWindow(m_rightsWindow);
        if (!QTest::qWaitForWindowActive(m_rightsWindow))
            qWarning("main window not active");
        m_rightsUser = user;
        return m_rightsWindow;
    }

    void closeRightsWindow()
    {
        if (!m_rightsWindow)
            return;
        for (QMdiSubWindow *sub : m_rightsWindow->mdiArea->subWindowList()) {
            if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                view->undoStack()->setClean();
        }
        delete m_rightsWindow;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DrawTool::editingAllowed = true;
    }

    QPointer<MainWindow> m_plain;
    QPointer<MainWindow> m_user;
    QList<rights::Case> m_cases;
    QMap<QString, QStringList> m_denied;
    QPointer<MainWindow> m_rightsWindow;
    QString m_rightsUser;
};

TOMBRA_TEST_MAIN(TestPermissions)
#include "tst_permissions.moc"
