/*
 * Runs a data-driven Qt Test suite over a table of dialog paths. dialogPaths builds DialogPath
 * records whose setup, open, answer and effect callbacks each drive one modal dialog. The
 * callbacks share a Rig that holds the main window, a scratch folder, the pending Change and the
 * item being acted on. The _data slot crosses every path with each kind of change, and the test
 * slot opens the window as CLERK and records effect before and after opening the dialog through a
 * UiPrompt handler that routes requests to the path's answer. A second test calls checkAccount
 * directly while a plain modal dialog is up.
 */
#include "support/CameraFixture.h"
#include "support/OdbcFixture.h"
#include "support/OtherUsersProgram.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"
#include "support/WindowInput.h"

#include "tst_printfixture.h"

#include "app/MainWindow.h"
#include "camera/ImageAcquisitionDialog.h"
#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbUndoCommands.h"
#include "database/OdbcAdminDialog.h"
#include "database/SelectDatabaseWizard.h"
#include "database/DbFindDlg.h"
#include "editor/DrawScene.h"
#include "editor/DrawTool.h"
#include "editor/DrawView.h"
#include "editor/QTrackInputDialog.h"
#include "items/GraphicsBarCodeItem.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/GraphicsPixmapItem.h"
#include "items/GraphicsTextItem.h"
#include "printing/PrintOptionDlg.h"
#include "propertybrowser/QtButtonPropertyBrowser.h"
#include "propertybrowser/QtDialogEditWidgets.h"
#include "propertypanel/PropertyController.h"
#include "smartcardui/MifareDialog.h"
#include "smartcardui/NtagDialog.h"
#include "smartcardui/PrinterSCardSettingDlg.h"
#include "smartcardui/ChipRowWidget.h"
#include "smartcardui/MifareBlockWidget.h"
#include "smartcardui/NtagPageWidget.h"
#include "users/CUserGroupDataBase.h"
#include "users/PermissionKeys.h"
#include "users/QUserPermissionDialog.h"
#include "users/UserWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDataWidgetMapper>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QToolButton>
#include <QUndoStack>

#include <sodium.h>

#include <functional>
#include <memory>

// A right is judged when the work it protects acts, on the users database as
// it is then, whatever dialog is open: the generated check runs every modal
// dialog that does a protected action, through the path that opens it, for
// an account whose group may do everything; while the dialog is open another
// program changes the users database (takes away each right the work needs,
// takes away another right, turns the account off, deletes its group, or
// changes nothing), and then the dialog acts. The work is done exactly when
// the database, as it is when the work acts, grants every right it needs;
// otherwise nothing of it is done and the operator is told why.
namespace {

// init writes these names into the users and groups tables, and every Change targets them;
// inserted permission rows carry Group in their groupname column.
const QString Account = QStringLiteral("CLERK");
const QString Group = QStringLiteral("CLERKS");

// The permission key that denies an object name.
QString keyOf(const QString &right)
{
    // The maps go from key to object name, so this scans values rather than keys, in the order
    // menuActions, propertyGroups, docks, dialogItems, and returns the key of the first match.
    const PermissionKeys::KeyMaps &maps = PermissionKeys::keyMaps();
    for (const QMap<QString, QString> *map : {&maps.menuActions, &maps.propertyGroups, &maps.docks, &maps.dialogItems}) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            if (it.value() == right)
                return it.key();
        }
    }
    // Reached only when no map holds the name.
    return QString();
}

// What another program does while the dialog is open.
struct Change
{
    // Nothing and OtherRight leave every right the path needs in place, so the test expects the
    // work to be done; Deny, TurnedOff and GroupGone expect it to be refused. The default member
    // value makes a default-built Change a no-op.
    enum Kind { Nothing, OtherRight, Deny, TurnedOff, GroupGone } kind = Nothing;
    QString right; // Deny: the object name denied
};

// Gives the suffix of each data-row name, as in "Print: Print: printAct taken away". Deny includes
// the object name, so a path needing several rights gets a distinct row name for each.
QString changeName(const Change &change)
{
    switch (change.kind) {
    case Change::Nothing:
        return QStringLiteral("nothing changes");
    case Change::OtherRight:
        return QStringLiteral("another right taken away");
    case Change::Deny:
        return QStringLiteral("%1 taken away").arg(change.right);
    case Change::TurnedOff:
        return QStringLiteral("account turned off");
    case Change::GroupGone:
        return QStringLiteral("group deleted");
    }
    return QString();
}

// Each kind is one SQL statement run by OtherUsersProgram, whose bool result is returned;
// changeNow verifies that result. Deny and OtherRight both insert a permissions row with value 1
// and differ only in the key.
bool apply(const Change &change)
{
    switch (change.kind) {
    case Change::Nothing:
        return true;
    case Change::OtherRight:
        return OtherUsersProgram::run(QStringLiteral("INSERT INTO permissions (groupname, action, permissions) VALUES (?, ?, 1)"),
                            {Group, QStringLiteral("Menu_Help_About")});
    case Change::Deny:
        return OtherUsersProgram::run(QStringLiteral("INSERT INTO permissions (groupname, action, permissions) VALUES (?, ?, 1)"),
                            {Group, keyOf(change.right)});
    case Change::TurnedOff:
        // Only the actived flag of CLERK changes; the test then expects the logout message and a
        // login prompt.
        return OtherUsersProgram::run(QStringLiteral("UPDATE users SET actived = 0 WHERE username = ?"), {Account});
    case Change::GroupGone:
        // Only the groups row is deleted; the users and permissions rows stay, and the test
        // expects "The account has no rights."
        return OtherUsersProgram::run(QStringLiteral("DELETE FROM groups WHERE groupname = ?"), {Group});
    }
    // Reached only for a kind outside the enum; the false result makes changeNow's QVERIFY fail.
    return false;
}

// A double-click on an item, selected alone first.
void doubleClick(DrawView *view, GraphicsItem *item, const QPointF &at)
{
    // Clearing first leaves the target as the only selected item, so nothing left selected by
    // earlier steps shares the double-click.
    view->currentScene()->clearSelection();
    item->setSelected(true);
    WindowInput::doubleClick(view, at);
}

QString writePicture(const QString &folder)
{
    // Writes a solid 40×30 PNG into the case folder and returns its path; the picture paths give
    // this path as the file-dialog answer.
    const QString path = folder + QStringLiteral("/picture.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path);
    return path;
}

// Needed because DialogPath's callbacks take Rig& and Rig is defined after DialogPath.
struct Rig;

// One modal dialog that does a protected action, as a path reaches it.
struct DialogPath
{
    // Prefix of every data-row name for this path; the test also skips paths whose name contains
    // "ODBC" when the driver is missing.
    QString name;
    // Object names (not keys); the _data slot adds one Deny row per entry, and apply maps each one
    // to a key through keyOf.
    QStringList needs;
    // Makes what the path needs (items, a binding, a card type).
    std::function<void(Rig &)> setup;
    // Opens the dialog the way the operator does.
    std::function<void(Rig &)> open;
    // Answers a request of the dialog (the change made while it is open,
    // then what the operator does in it); false for requests of others.
    std::function<bool(Rig &, const UiPrompt::Request &, UiPrompt::Reply *)> answer;
    // What the work leaves (compared before and after).
    std::function<QString(Rig &)> effect;
};

struct Rig
{
    // Borrowed from the test's m_window, which owns and closes it.
    MainWindow *window = nullptr;
    // A new folder per case, numbered by m_run, so files from one case never satisfy another
    // case's effect.
    QString folder;
    Change change;
    // Set on the first changeNow. The test also checks it after open, so a dialog that never
    // opened fails instead of passing as a refusal.
    bool changed = false;
    // Items the paths act on.
    QPointer<GraphicsItem> item;

    // Neither accessor checks for null; the paths rely on the window having an active document.
    DrawView *view() const { return window->activeMdiChild(); }
    DrawScene *front() const { return view()->frontScene(); }
    // The change of the other program, once, while the dialog is open.
    void changeNow()
    {
        // answer can be called for several requests of one dialog, for example a nested dialog and
        // a file request, but the change must happen once.
        if (changed)
            return;
        // Set before apply, so a failed apply is not retried by a later request.
        changed = true;
        // QVERIFY returns only from changeNow; the failure is recorded and the test finds it
        // through currentTestFailed or its later checks.
        QVERIFY(apply(change));
    }
    template <typename T>
    T *place(T *placed, const QPointF &at = QPointF(400, 300))
    {
        // Geometry is normalized before the item joins the front scene, and the position defaults
        // to (400, 300) in scene coordinates.
        placed->normalizeGeometry();
        front()->addItem(placed);
        placed->setItemPos(at);
        // Recorded so the path's open and effect callbacks find the same item. QPointer turns null
        // if the scene deletes it.
        item = placed;
        return placed;
    }
    void bindPeople()
    {
        // Three data rows, so the Find path can move the record mapper from index 0 to index 2.
        QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/people.csv"), "id,Name\n1,Anne\n2,Bob\n3,Carl\n"));
        // The binding is set directly and reconnected, then a DbConnectCommand is pushed onto the
        // undo stack. recordMapper must exist afterwards and is put on the first record.
        DBControl &binding = view()->m_dbControl;
        binding.m_tableName = QStringLiteral("people.csv");
        binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder;
        QVERIFY(binding.reconnect(DbTextFile));
        view()->undoStack()->push(new DbConnectCommand(view(), true));
        QVERIFY(window->recordMapper);
        window->recordMapper->setCurrentIndex(0);
    }
};

// A dialog request answered by closing it with `result` after `work`.
bool dialogOf(const UiPrompt::Request &request, const char *className, UiPrompt::Reply *reply, int result,
              std::function<void(QDialog *)> work)
{
    // Matches only Dialog requests whose widget inherits className, so the dialog's real class is
    // matched by name.
    if (request.kind != UiPrompt::Dialog || !request.dialog || !request.dialog->inherits(className))
        return false;
    *reply = UiPrompt::Reply::dialogDone(result, std::move(work));
    return true;
}

// A file dialog of UiPrompt answered with a path, after the change.
bool fileOf(Rig &rig, const UiPrompt::Request &request, UiPrompt::Kind kind, const QString &path,
            UiPrompt::Reply *reply)
{
    // File requests come without a widget, so the change is made as the request is answered,
    // before the chosen path reaches the code that uses it.
    if (request.kind != kind)
        return false;
    rig.changeNow();
    *reply = UiPrompt::Reply::file(path);
    return true;
}

QList<DialogPath> dialogPaths()
{
    QList<DialogPath> paths;
    // Effect of the text path: the item's text property, or empty when no item is recorded.
    const auto text = [](Rig &rig) { return rig.item ? rig.item->property("text").toString() : QString(); };

    paths.append({QStringLiteral("Print: Print"), {QStringLiteral("printAct")}, nullptr,
                  [](Rig &rig) { rig.window->printAct->trigger(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      // The change comes inside the dialog, just before pushButtonPrint is
                      // clicked, so the print work is judged after the rights changed.
                      return dialogOf(r, "PrintOptionDlg", reply, QDialog::Accepted, [&rig](QDialog *d) {
                          rig.changeNow();
                          d->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
                      });
                  },
                  [](Rig &rig) {
                      // A job that started prints its card.
                      if (!QTest::qWaitFor([&rig] { return !rig.view()->m_bPrinting; }, 20000))
                          return QStringLiteral("still printing");
                      // The effect waits up to 20000 ms for m_bPrinting to clear, then reports how
                      // many calls PrintFixture recorded under that name.
                      return QString::number(PrintFixture::calls("HVX_PR_PrintOneCard2W"));
                  }});
    paths.append({QStringLiteral("Save As: file dialog"), {QStringLiteral("SaveAsAct")}, nullptr,
                  [](Rig &rig) { rig.window->SaveAsAct->trigger(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      // The effect is "0" or "1" for whether chosen.tmb exists, so a granted save
                      // turns "0" into "1".
                      return fileOf(rig, r, UiPrompt::SaveFile, rig.folder + QStringLiteral("/chosen.tmb"), reply);
                  },
                  [](Rig &rig) { return QString::number(QFile::exists(rig.folder + QStringLiteral("/chosen.tmb"))); }});
    paths.append({QStringLiteral("closing question: Save, then the file dialog"), {QStringLiteral("SaveAsAct")},
                  [](Rig &rig) { rig.view()->undoStack()->push(new QUndoCommand(QStringLiteral("edit"))); },
                  [](Rig &rig) { rig.window->mdiArea->activeSubWindow()->close(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      // Save is picked on that message; the change then happens at the following
                      // save-file request, through fileOf.
                      if (r.kind == UiPrompt::Message && (r.buttons & QMessageBox::Save)) {
                          *reply = UiPrompt::Reply::button_(QMessageBox::Save);
                          return true;
                      }
                      return fileOf(rig, r, UiPrompt::SaveFile, rig.folder + QStringLiteral("/closing.tmb"), reply);
                  },
                  [](Rig &rig) { return QString::number(QFile::exists(rig.folder + QStringLiteral("/closing.tmb"))); }});
    paths.append({QStringLiteral("Open: file dialog"), {QStringLiteral("OpenAct")},
                  [](Rig &rig) { QVERIFY(rig.view()->saveFile(rig.folder + QStringLiteral("/other.tmb"))); QVERIFY(QFile::copy(rig.folder + QStringLiteral("/other.tmb"), rig.folder + QStringLiteral("/opened.tmb"))); },
                  [](Rig &rig) { rig.window->OpenAct->trigger(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      // Open uses a real QFileDialog widget, so it goes through dialogOf; the file
                      // is selected after the change and the dialog is accepted.
                      return dialogOf(r, "QFileDialog", reply, QDialog::Accepted, [&rig](QDialog *d) {
                          rig.changeNow();
                          qobject_cast<QFileDialog *>(d)->selectFile(rig.folder + QStringLiteral("/opened.tmb"));
                      });
                  },
                  [](Rig &rig) { return QString::number(rig.window->mdiArea->subWindowList().size()); }});
    paths.append({QStringLiteral("User Account: login switch"), {QStringLiteral("UserAct")}, nullptr,
                  [](Rig &rig) { rig.window->UserAct->trigger(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      // The login checkbox is flipped after the change, and the dialog closes
                      // Rejected, so only the toggle itself can change the setting.
                      return dialogOf(r, "QUserPermissionDialog", reply, QDialog::Rejected, [&rig](QDialog *d) {
                          rig.changeNow();
                          QCheckBox *box = static_cast<QUserPermissionDialog *>(d)->loginBox();
                          box->setChecked(!box->isChecked());
                      });
                  },
                  [](Rig &) {
                      // Read as a string, so a granted toggle shows as "false" becoming "true" or
                      // the reverse.
                      return AppSettings::value(QStringLiteral("Application"), QStringLiteral("UseLogin"), false).toString();
                  }});
    paths.append({QStringLiteral("User Account: Save of a new user"),
                  {QStringLiteral("UserAct"), QStringLiteral("UserManagement_EditUser"), QStringLiteral("UserManagement_AddUser")},
                  nullptr, [](Rig &rig) { rig.window->UserAct->trigger(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return dialogOf(r, "QUserPermissionDialog", reply, QDialog::Rejected, [&rig](QDialog *d) {
                          UserWidget *users = static_cast<QUserPermissionDialog *>(d)->userPage();
                          users->addButton()->click();
                          QTest::keyClicks(users->nameEdit(), QStringLiteral("newbie"));
                          QTest::keyClicks(users->passwordEdit(), QStringLiteral("pw"));
                          QTest::keyClicks(users->confirmEdit(), QStringLiteral("pw"));
                          // The change comes after the form is filled and before Save is clicked.
                          rig.changeNow();
                          users->saveButton()->click();
                      });
                  },
                  [](Rig &) {
                      QString rows;
                      // A separate connection named "look" reads the users database file directly.
                      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
                      db.setDatabaseName(CUserGroupDataBase::databasePath());
                      if (db.open()) {
                          QSqlQuery q(db);
                          q.exec(QStringLiteral("SELECT count(*) FROM users WHERE username = 'NEWBIE'"));
                          // "?" when the count query returns no row; empty when the database does
                          // not open.
                          rows = q.next() ? q.value(0).toString() : QStringLiteral("?");
                      }
                      // The handle is dropped before removeDatabase, which is the order
                      // QSqlDatabase needs so the connection is not still in use.
                      db = QSqlDatabase();
                      QSqlDatabase::removeDatabase(QStringLiteral("look"));
                      return rows;
                  }});
    const auto m1 = [](Rig &rig) {
        // Sets the front scene to M1 and refreshes the window's card type before cardM1 is called.
        rig.front()->setContactlessCardType(DrawScene::M1);
        rig.window->updateSmartCardType();
    };
    const auto addM1 = [](QDialog *d) {
        // Picks a sector and a row, ticks that row's write box and adds it to the list, so the
        // list has content.
        auto *dialog = static_cast<MifareDialog *>(d);
        dialog->sectorCombo()->setCurrentIndex(7);
        dialog->rowEditors().at(2)->writeBox()->setChecked(true);
        dialog->onBtnAddToList();
    };
    // Effect: the count of M1 blocks in the front scene. The change follows the add, so only
    // taking the list into the document is judged.
    paths.append({QStringLiteral("M1 Card: the list into the document"), {QStringLiteral("cardM1Act")}, m1,
                  [](Rig &rig) { rig.window->cardM1(); },
                  [addM1](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return dialogOf(r, "MifareDialog", reply, QDialog::Rejected, [&rig, addM1](QDialog *d) {
                          addM1(d);
                          rig.changeNow();
                      });
                  },
                  [](Rig &rig) { return QString::number(rig.front()->m_m1Blocks.size()); }});
    paths.append({QStringLiteral("M1 Card: Export to file"), {QStringLiteral("cardM1Act")}, m1,
                  [](Rig &rig) { rig.window->cardM1(); },
                  [addM1](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      // fileOf is tried first on every request; the MifareDialog answer makes no
                      // change, so the change happens at the save-file request raised by
                      // onBtnExportToFile.
                      if (fileOf(rig, r, UiPrompt::SaveFile, rig.folder + QStringLiteral("/list.xml"), reply))
                          return true;
                      return dialogOf(r, "MifareDialog", reply, QDialog::Rejected, [addM1](QDialog *d) {
                          addM1(d);
                          // Export is started before the dialog closes, so its file request
                          // arrives while the Mifare dialog is still open.
                          static_cast<MifareDialog *>(d)->onBtnExportToFile();
                      });
                  },
                  [](Rig &rig) { return QString::number(QFile::exists(rig.folder + QStringLiteral("/list.xml"))); }});
    paths.append({QStringLiteral("M1 Card: Setting, the station's Save"), {QStringLiteral("cardM1Act")}, m1,
                  [](Rig &rig) { rig.window->cardM1(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      // The nested settings dialog emits pressed on its save button rather than
                      // clicking it, and closes Rejected.
                      if (dialogOf(r, "PrinterSCardSettingDlg", reply, QDialog::Rejected, [](QDialog *d) {
                              emit d->findChild<QPushButton *>(QStringLiteral("BtnSaveScardSetting"))->pressed();
                          }))
                          return true;
                      return dialogOf(r, "MifareDialog", reply, QDialog::Rejected, [&rig](QDialog *d) {
                          // The change comes before settingButton opens the nested dialog, so the
                          // station's Save is judged after the change.
                          rig.changeNow();
                          static_cast<MifareDialog *>(d)->settingButton()->click();
                      });
                  },
                  [](Rig &) { return QString::number(AppSettings::contains(QStringLiteral("SmartCard"), QStringLiteral("Port"))); }});
    paths.append({QStringLiteral("UL/NTag Card: the list into the document"), {QStringLiteral("cardUlAct")},
                  [](Rig &rig) {
                      // Same pattern as the M1 paths, for the ULNtag card type and the NTag
                      // dialog.
                      rig.front()->setContactlessCardType(DrawScene::ULNtag);
                      rig.window->updateSmartCardType();
                  },
                  [](Rig &rig) { rig.window->cardUl(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return dialogOf(r, "NtagDialog", reply, QDialog::Rejected, [&rig](QDialog *d) {
                          auto *dialog = static_cast<NtagDialog *>(d);
                          dialog->rowEditors().at(4)->writeBox()->setChecked(true);
                          dialog->onBtnAddToList();
                          rig.changeNow();
                      });
                  },
                  [](Rig &rig) { return QString::number(rig.front()->m_ntagPages.size()); }});
    // A row of a property group whose editor opens Qt's colour dialog.
    const auto colourRow = [](const QString &group, const QString &row) {
        // Refreshes the panel, finds the named row, takes the browser's editor for its first item
        // and clicks the chooser button, which raises a Color request.
        return [group, row](Rig &rig) {
            rig.window->updateProperties();
            PropertyController *panel = rig.window->propertyPanel;
            QtProperty *property = panel->row(group, row);
            // Each QVERIFY returns only from this lambda, and the test stops on currentTestFailed.
            QVERIFY(property);
            const QList<QtBrowserItem *> items = panel->browser()->items(property);
            QVERIFY(!items.isEmpty());
            auto *editor = qobject_cast<QtColorEditWidget *>(panel->browser()->editor(items.first()));
            QVERIFY(editor);
            editor->chooserButton()->click();
        };
    };
    const auto colourAnswer = [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
        // Answers only Color requests; the change is made as red is returned.
        if (r.kind != UiPrompt::Color)
            return false;
        rig.changeNow();
        *reply = UiPrompt::Reply::input(QColor(Qt::red));
        return true;
    };
    paths.append({QStringLiteral("Card Setup: the card colour's dialog"), {QStringLiteral("CardSetup")}, nullptr,
                  colourRow(QStringLiteral("CardSetup"), QStringLiteral("cardcolor")), colourAnswer,
                  [](Rig &rig) { return rig.front()->cardColor().name(); }});
    paths.append({QStringLiteral("Text: the text colour's dialog"), {QStringLiteral("Text")},
                  [](Rig &rig) {
                      // Selected, so the property panel shows the Text group for this item when
                      // colourRow refreshes it.
                      rig.place(new GraphicsSimpleTextItem(QRect(-60, -20, 120, 40), QStringLiteral("T"), false))
                          ->setSelected(true);
                  },
                  colourRow(QStringLiteral("Text"), QStringLiteral("textcolor")), colourAnswer,
                  [](Rig &rig) { return rig.item->property("textcolor").value<QColor>().name(); }});
    paths.append({QStringLiteral("text: the input dialog of a double-click"), {QStringLiteral("TextInput_Text")},
                  [](Rig &rig) { rig.place(new GraphicsSimpleTextItem(QRect(-60, -20, 120, 40), QStringLiteral("T"), false)); },
                  [](Rig &rig) { doubleClick(rig.view(), rig.item, rig.item->sceneBoundingRect().center()); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return dialogOf(r, "QInputDialog", reply, QDialog::Accepted, [&rig](QDialog *d) {
                          qobject_cast<QInputDialog *>(d)->setTextValue(QStringLiteral("typed"));
                          rig.changeNow();
                      });
                  },
                  text});
    // Two paths that differ only in the 2D flag, their names and the right they need.
    for (const bool twoD : {false, true}) {
        paths.append({twoD ? QStringLiteral("2D barcode: the input dialog of a double-click")
                           : QStringLiteral("barcode: the input dialog of a double-click"),
                      {twoD ? QStringLiteral("TextInput_Barcode2D") : QStringLiteral("TextInput_Barcode")},
                      [twoD](Rig &rig) {
                          rig.place(new GraphicsBarCodeItem(QRect(-60, -30, 120, 60), twoD, QStringLiteral("123")))
                              ->setTextUpdated(GraphicsItem::doubleclicked);
                      },
                      [](Rig &rig) { doubleClick(rig.view(), rig.item, rig.item->sceneBoundingRect().center()); },
                      [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                          return dialogOf(r, "QInputDialog", reply, QDialog::Accepted, [&rig](QDialog *d) {
                              qobject_cast<QInputDialog *>(d)->setTextValue(QStringLiteral("456"));
                              rig.changeNow();
                          });
                      },
                      [](Rig &rig) { return rig.item->property("barcodedata").toString(); }});
    }
    paths.append({QStringLiteral("magnetic track: the input dialog of a double-click"), {QStringLiteral("TextInput_MagTrack")},
                  [](Rig &rig) {
                      // Static, so the address handed to the item stays valid after setup returns.
                      static const QRectF card(0, 0, 1012, 648);
                      auto *track = new GraphicsMagTrackItem(&card, QStringLiteral("1"), GraphicsMagTrackItem::track2);
                      // Added without place, so no geometry normalization and no default position;
                      // the item is recorded by hand.
                      rig.front()->addItem(track);
                      rig.item = track;
                  },
                  [](Rig &rig) {
                      // Clicks at x 400, at the track's vertical centre.
                      doubleClick(rig.view(), rig.item, QPointF(400, rig.item->sceneBoundingRect().center().y()));
                  },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return dialogOf(r, "QTrackInputDialog", reply, QDialog::Accepted, [&rig](QDialog *d) {
                          QLineEdit *edit = qobject_cast<QTrackInputDialog *>(d)->lineEdit();
                          edit->clear();
                          // The edit is cleared first, so the effect reads exactly "4711" when
                          // granted instead of text added to "1".
                          QTest::keyClicks(edit, QStringLiteral("4711"));
                          rig.changeNow();
                      });
                  },
                  [](Rig &rig) { return rig.item->property("trackText").toString(); }});
    paths.append({QStringLiteral("picture: the file dialog of a double-click"), {QStringLiteral("OpenImageFile")},
                  [](Rig &rig) { rig.place(new GraphicsPixmapItem(QRect(-50, -50, 100, 100))); },
                  [](Rig &rig) { doubleClick(rig.view(), rig.item, rig.item->sceneBoundingRect().center()); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      // The picture is written when the request arrives; the effect is the item's
                      // filename property.
                      return fileOf(rig, r, UiPrompt::OpenFile, writePicture(rig.folder), reply);
                  },
                  [](Rig &rig) { return rig.item->property("filename").toString(); }});
    paths.append({QStringLiteral("camera picture: the camera dialog of a double-click"),
                  {QStringLiteral("OpenImageFile"), QStringLiteral("camAct"), QStringLiteral("imageAct")},
                  [](Rig &rig) {
                      // Installs one camera, turns crop mode on and face detection off, and marks
                      // the pixmap item's source as the camera, so its double-click opens the
                      // camera dialog.
                      CameraFixture::installOne();
                      AppSettings::setValue("Camera/UISetting", "CropMode", true);
                      AppSettings::setValue("Camera/UISetting", "FaceDetectMode", false);
                      rig.place(new GraphicsPixmapItem(QRect(-50, -50, 100, 100)))->setImageSource(GraphicsItem::FromCamera);
                  },
                  [](Rig &rig) { doubleClick(rig.view(), rig.item, rig.item->sceneBoundingRect().center()); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return dialogOf(r, "ImageAcquisitionDialog", reply, QDialog::Accepted, [&rig](QDialog *d) {
                          auto *camera = qobject_cast<ImageAcquisitionDialog *>(d);
                          // Waits for a first frame before the change, so accepting has an image
                          // to take.
                          QVERIFY(QTest::qWaitFor([camera] { return !camera->currentFrame().empty(); },
                                                  TestHarness::EventWaitMs));
                          rig.changeNow();
                      });
                  },
                  [](Rig &rig) { return QString::number(!rig.item->property("filename").toString().isEmpty()); }});
    paths.append({QStringLiteral("Image tool: the file dialog after the frame is drawn"), {QStringLiteral("imageAct")},
                  [](Rig &) { DrawTool::currentShape = DrawTool::ImageShape; },
                  [](Rig &rig) { WindowInput::dragFrame(rig.view(), QPointF(300, 200), QPointF(420, 280)); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return fileOf(rig, r, UiPrompt::OpenFile, writePicture(rig.folder), reply);
                  },
                  [](Rig &rig) { return QString::number(rig.front()->items().size()); }});
    paths.append({QStringLiteral("Connect: the data-source wizard"), {QStringLiteral("dbConnectAct")},
                  [](Rig &rig) {
                      QVERIFY(TestHarness::writeFile(rig.folder + QStringLiteral("/people.csv"), "id,Name\n1,Anne\n"));
                  },
                  [](Rig &rig) { rig.window->on_db_connect(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return dialogOf(r, "SelectDatabaseWizard", reply, QDialog::Accepted, [&rig](QDialog *d) {
                          auto *wizard = static_cast<SelectDatabaseWizard *>(d);
                          // Fields are set directly on the wizard, pointing at a one-row CSV in
                          // the case folder, and the dialog is accepted after the change.
                          wizard->m_sourceType = DbTextFile;
                          wizard->m_tableName = QStringLiteral("people.csv");
                          wizard->m_connectionString =
                              QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + rig.folder;
                          rig.changeNow();
                      });
                  },
                  [](Rig &rig) { return QString::number(rig.view()->m_dbControl.isOpen()); }});
    paths.append({QStringLiteral("Connect: the ODBC administrator's Add"), {QStringLiteral("dbConnectAct")}, nullptr,
                  [](Rig &rig) { rig.window->on_db_connect(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return dialogOf(r, "SelectDatabaseWizard", reply, QDialog::Rejected, [&rig](QDialog *d) {
                          // The administrator dialog is built on the stack with the wizard as
                          // parent; Add is called directly after the change.
                          OdbcAdminDialog administrator(d);
                          administrator.nameEdit()->setText(QStringLiteral("RightsCheck"));
                          administrator.driverList()->setCurrentText(QStringLiteral("SQLite3"));
                          administrator.databaseEdit()->setText(rig.folder + QStringLiteral("/rights.sqlite"));
                          rig.changeNow();
                          administrator.addClicked();
                      });
                  },
                  [](Rig &) {
                      // Scans every user data source for RightsCheck; cleanup removes that source
                      // after each case.
                      bool listed = false;
                      for (const OdbcAdminDialog::DataSource &source : OdbcAdminDialog::userDataSources())
                          listed = listed || source.name == QLatin1String("RightsCheck");
                      return QString::number(listed);
                  }});
    paths.append({QStringLiteral("Filter: the filter dialog"), {QStringLiteral("dbFilterAct")},
                  [](Rig &rig) { rig.bindPeople(); },
                  [](Rig &rig) { rig.window->on_db_filter(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      // The change is made and the filter dialog accepted, with nothing else set.
                      return dialogOf(r, "DbFilterDlg", reply, QDialog::Accepted, [&rig](QDialog *) { rig.changeNow(); });
                  },
                  [](Rig &rig) { return QString::number(rig.view()->undoStack()->count()); }});
    paths.append({QStringLiteral("Find: a record found"), {QStringLiteral("dbFindAct")},
                  [](Rig &rig) { rig.bindPeople(); },
                  [](Rig &rig) { rig.window->on_db_find(); },
                  [](Rig &rig, const UiPrompt::Request &r, UiPrompt::Reply *reply) {
                      return dialogOf(r, "DbFindDlg", reply, QDialog::Rejected, [&rig](QDialog *d) {
                          rig.changeNow();
                          // Emitting selectChanged(2) asks for the third record, so a granted find
                          // moves the mapper from 0 to 2.
                          emit static_cast<DbFindDlg *>(d)->selectChanged(2);
                      });
                  },
                  [](Rig &rig) { return QString::number(rig.window->recordMapper->currentIndex()); }});
    return paths;
}

} // namespace

// A Qt Test class whose cases share one main window, kept in m_window, which cleanup closes.
class TestDialogRights : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The minimum libsodium work and memory limits make each password hash cheap, since every
        // case recreates the users database.
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        // The ODBC administrator path is skipped when this returns false.
        m_odbc = OdbcFixture::registerSqliteDriver();
    }

    void init()
    {
        PrintFixture::startAfresh();
        // Removing the file and constructing a store creates a fresh database. The inner scope
        // destroys the store before OtherUsersProgram writes to it.
        QFile::remove(CUserGroupDataBase::databasePath());
        {
            CUserGroupDataBase store;
            QVERIFY(store.isOpen());
        }
        // One group with no permission rows and one active account with an empty password.
        QVERIFY(OtherUsersProgram::run(QStringLiteral("INSERT INTO groups (groupname, description) VALUES (?, '')"), {Group}));
        QVERIFY(OtherUsersProgram::run(QStringLiteral("INSERT INTO users (username, groupname, password, actived) VALUES (?, ?, '', 1)"),
                             {Account, Group}));
        // The tool and the prompt history are reset, since the image path changes the tool and
        // prompts are judged from history.
        DrawTool::currentShape = DrawTool::ArrowShape;
        UiPrompt::clearHistory();
    }

    void cleanup()
    {
        // The handler captures the finished case's local Rig and DialogPath, so it is cleared
        // before the window closes.
        UiPrompt::setHandler({});
        WindowInput::closeWindow(m_window);
        DrawTool::currentShape = DrawTool::ArrowShape;
        // Reset here because cases may leave editing turned off.
        DrawTool::editingAllowed = true;
        // Removes the data source the ODBC path adds, so the next case's before effect starts at
        // "0".
        OdbcAdminDialog::removeDataSource(QStringLiteral("RightsCheck"));
    }

    void everyDialogJudgesTheRightWhenItActs_data()
    {
        // Only indices and the change are stored; the test rebuilds the paths and picks one by
        // index.
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("right");
        const QList<DialogPath> paths = dialogPaths();
        int rows = 0;
        for (int p = 0; p < paths.size(); ++p) {
            // Each path gets 4 rows plus one per need; for example "User Account: Save of a new
            // user" has three needs, so it gets 7 rows.
            QList<Change> changes = {{Change::Nothing, {}}, {Change::OtherRight, {}}};
            for (const QString &need : paths.at(p).needs)
                changes.append({Change::Deny, need});
            changes.append({Change::TurnedOff, {}});
            changes.append({Change::GroupGone, {}});
            for (const Change &change : qAsConst(changes)) {
                QTest::newRow(qPrintable(paths.at(p).name + QStringLiteral(": ") + changeName(change)))
                    << p << int(change.kind) << change.right;
                ++rows;
            }
        }
        qInfo("Rights in dialogs: %d dialogs and the paths to them, %d cases", int(paths.size()), rows);
    }

    void everyDialogJudgesTheRightWhenItActs()
    {
        QFETCH(int, path);
        QFETCH(int, kind);
        QFETCH(QString, right);
        // Rebuilt for every case; the lambdas need no state that outlives the case.
        const DialogPath dialog = dialogPaths().at(path);
        if (dialog.name.contains(QLatin1String("ODBC")) && !m_odbc)
            QSKIP("the SQLite ODBC driver is not installed");
        Rig rig;
        rig.change = {Change::Kind(kind), right};
        rig.folder = TestHarness::makeFolder(QStringLiteral("dialog%1").arg(++m_run));
        m_window = new MainWindow(nullptr, nullptr);
        rig.window = m_window;
        // Logs in as CLERK, applies the permissions with empty lists, and must pass checkAccount
        // with full rights before anything else.
        m_window->setLoggedInUser(Account);
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->resize(1024, 768);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        QVERIFY(m_window->checkAccount(false));
        if (dialog.setup)
            dialog.setup(rig);
        // A QVERIFY inside setup returns only from the lambda, so the case has to stop here.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_window->activeMdiChild());
        // before is read and the history cleared before the handler is installed, so only prompts
        // raised while the dialog is open are judged.
        const QString before = dialog.effect(rig);
        UiPrompt::clearHistory();
        // The path's answer goes first. Otherwise messages get their default button, or Ok when
        // there is none, and every other request gets a default Reply.
        UiPrompt::setHandler([&rig, &dialog](const UiPrompt::Request &request) {
            UiPrompt::Reply reply;
            if (dialog.answer(rig, request, &reply))
                return reply;
            if (request.kind == UiPrompt::Message)
                reply.button = request.defaultButton != QMessageBox::NoButton ? request.defaultButton
                                                                               : QMessageBox::Ok;
            return reply;
        });
        dialog.open(rig);
        // Without this check, a dialog that never opened would pass every refusal row, because
        // before and after would match.
        QVERIFY2(rig.changed, "the dialog did not open");
        const QString after = dialog.effect(rig);
        // A login offered after a logout comes once the work is over.
        QCoreApplication::processEvents();

        // Granted exactly for the two kinds that leave every needed right in place.
        const bool granted = kind == Change::Nothing || kind == Change::OtherRight;
        QStringList told;
        for (const UiPrompt::Request &request : UiPrompt::history()) {
            if (request.kind == UiPrompt::Message)
                told << request.text;
        }
        // For example, the Find path gives "0" and "2" when granted and "0" and "0" when refused;
        // any other pairing fails with the messages shown.
        QVERIFY2((before != after) == granted,
                 qPrintable(QStringLiteral("%1 (before %2, after %3; told: %4)")
                                .arg(granted ? "allowed but nothing happened" : "refused but it happened", before,
                                     after, told.join(QStringLiteral(" | ")))));
        if (granted)
            return;
        // The refusal is told: the right, or the account's state.
        const QString expected = kind == Change::TurnedOff ? QStringLiteral("You are logged out.")
                                 : kind == Change::GroupGone ? QStringLiteral("The account has no rights.")
                                                             : QStringLiteral("does not allow");
        bool toldIt = false;
        for (const QString &text : qAsConst(told)) {
            // A change of User Account says it in its own words.
            toldIt = toldIt || text.contains(expected)
                     || (kind == Change::Deny && text.contains(QLatin1String("may no longer make this change")));
        }
        QVERIFY2(toldIt, qPrintable(told.join(QStringLiteral(" | "))));
        // A turned-off account must also end logged out, and the last prompt must be the login
        // dialog, offered after processEvents.
        if (kind == Change::TurnedOff) {
            // Logged out, and offered a login once the dialog has gone.
            QVERIFY(m_window->loggedInUser().isEmpty());
            QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("TOMBRA Card Print System Login"));
        }
    }

    // The check every few seconds judges the account while a dialog is
    // open too: a right taken away applies (its action is off and refused),
    // an account turned off is told and logged out at once, and the login is
    // offered once the dialog has closed.
    void theBackgroundCheckRunsWhileADialogIsOpen()
    {
        // Instead of waiting for a timer, the test calls checkAccount itself, the same call the
        // background check makes.
        m_window = new MainWindow(nullptr, nullptr);
        m_window->setLoggedInUser(Account);
        m_window->applyPermissions({}, {}, {}, {}, false);
        m_window->show();
        QVERIFY(m_window->checkAccount(false));
        // With full rights the print action is permitted before the dialog opens.
        QVERIFY(m_window->permits(m_window->printAct));

        QDialog dialog(m_window);
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Confirms the dialog is the active modal widget, so the checks below run while a modal
        // dialog is open.
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        QVERIFY(apply({Change::Deny, QStringLiteral("printAct")}));
        QVERIFY(m_window->checkAccount(false));
        // Denial applies at once under the modal dialog: permits turns false and the action is
        // disabled.
        QVERIFY(!m_window->permits(m_window->printAct));
        QVERIFY(!m_window->printAct->isEnabled());

        UiPrompt::clearHistory();
        QVERIFY(apply({Change::TurnedOff, {}}));
        // checkAccount returns false for a turned-off account and clears the logged-in user.
        QVERIFY(!m_window->checkAccount(false));
        QVERIFY(m_window->loggedInUser().isEmpty());
        // Exactly one prompt, the logout message, with this exact text.
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("CLERK: User name is unavailable.\nYou are logged out."));
        QCoreApplication::processEvents();
        // Processing events while the dialog is open must not offer the login yet.
        QCOMPARE(UiPrompt::history().size(), 1);
        dialog.close();
        // After the dialog closes, QTRY_COMPARE waits for the second prompt, which must be the
        // login dialog.
        QTRY_COMPARE(UiPrompt::history().size(), 2);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("TOMBRA Card Print System Login"));
    }

private:
    // QPointer turns null if the window is deleted before cleanup.
    QPointer<MainWindow> m_window;
    bool m_odbc = false;
    // Numbers each case's folder, so every case writes into a folder of its own.
    int m_run = 0;
};

TOMBRA_TEST_MAIN(TestDialogRights)
#include "tst_dialogrights.moc"
