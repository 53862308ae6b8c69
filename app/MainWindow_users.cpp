// Main-window side of users and login: the permissions of the logged-in
// user's group and the user-account command.

#include "app/MainWindow.h"

#include "app/QRibbonButton.h"
#include "core/UiPrompt.h"
#include "editor/DrawTool.h"
#include "core/AppTranslation.h"
#include "users/AccountRights.h"
#include "users/QLoginDialog.h"
#include "users/QUserPermissionDialog.h"
#include "users/UsersWait.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QTimer>
#include <QToolBar>

namespace {

const char *const LanguageButton = "languageBtn";
// The property group that holds position, size, rotation and lock: denying it
// also stops geometry edits through the selection handles.
const char *const BasicGroup = "Basic";

// Switches the named actions (and the language button) on or off; names that
// match no action are ignored.
void setNamedActionsEnabled(MainWindow *window, const QStringList &names, bool enabled)
{
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        if (QAction *action = window->findChild<QAction *>(name))
            action->setEnabled(enabled);
    }
    if (names.contains(QLatin1String(LanguageButton)) && window->m_languageButton)
        window->m_languageButton->setEnabled(enabled);
}

// Rights that an action needs besides its own: the Webcam tool draws a
// picture item, so a group denied the Image tool is denied it too (the
// group editor offers the Webcam tool no node of its own).
const QList<QPair<const char *, const char *>> &impliedDenials()
{
    static const QList<QPair<const char *, const char *>> pairs = {{"imageAct", "camAct"}};
    return pairs;
}

// The actions denied by the lists and by what they imply.
QStringList withImpliedDenials(QStringList denied)
{
    for (const auto &pair : impliedDenials()) {
        const QString implied = QLatin1String(pair.second);
        if (denied.contains(QLatin1String(pair.first)) && !denied.contains(implied))
            denied.append(implied);
    }
    return denied;
}

// The dock of the item list.
const char *const ItemListDock = "ItemList";

// How often a logged-in account is checked against the users database.
constexpr int AccountWatchMs = 5000;

} // namespace

void MainWindow::applyPermissions(const QStringList &menuActions, const QStringList &propertyGroups,
                                  const QStringList &docks, const QStringList &dialogItems, bool reset)
{
    if (reset)
        resetPermissions();

    deniedActions = withImpliedDenials(menuActions);
    setNamedActionsEnabled(this, deniedActions, false);

    deniedPropertyGroups = propertyGroups;
    applyPropertyGroupPermissions(true);
    if (propertyGroups.contains(QLatin1String(BasicGroup)))
        DrawTool::editingAllowed = false;

    deniedDialogItems = dialogItems;
    applyDialogItemPermissions(dialogItems);

    deniedDocks = docks;
    for (const QString &name : docks) {
        if (QWidget *dock = deniedDockWidget(name))
            dock->setEnabled(false);
    }

    if (!reset)
        createRibbon();
    else
        updateRibbonState();

    // A logged-in account follows the users database while the program runs.
    if (!findChild<QTimer *>(QStringLiteral("accountWatch"))) {
        auto *watch = new QTimer(this);
        watch->setObjectName(QStringLiteral("accountWatch"));
        watch->setInterval(AccountWatchMs);
        connect(watch, &QTimer::timeout, this, [this] { checkAccount(false); });
        watch->start();
    }
}

bool MainWindow::checkAccount(bool wait)
{
    if (m_loggedInUser.isEmpty())
        return true;
    // A change or a wait under way decides for itself; the check in the
    // background waits until no dialog is open.
    if (UsersWait::waiting() || (!wait && QApplication::activeModalWidget()))
        return false;
    // Another program's lock or commit is waited for: briefly and unseen
    // in the background (the rights in force stay, and the next check
    // reads again), with the notice when User Account asks. Busy is never
    // taken for no rights.
    AccountRights rights;
    const auto read = [&] {
        rights = AccountRights::readNow(m_loggedInUser);
        return rights.standing == AccountRights::Busy ? UsersWait::Busy : UsersWait::Done;
    };
    const UsersWait::Result waited = UsersWait::run(this, read, wait ? UsersWait::Patient : UsersWait::Brief);
    if (rights.standing == AccountRights::Busy) {
        if (wait && waited != UsersWait::Cancelled)
            UiPrompt::warning(this, tr_("User account management"), rights.reason);
        return false;
    }
    if (rights.accountGone()) {
        logOut(rights.reason, false);
        return false;
    }
    const int before = m_accountStanding;
    m_accountStanding = rights.standing;
    if (withImpliedDenials(rights.menuActions) != deniedActions || rights.propertyGroups != deniedPropertyGroups
        || rights.docks != deniedDocks || rights.dialogItems != deniedDialogItems)
        applyPermissions(rights.menuActions, rights.propertyGroups, rights.docks, rights.dialogItems, true);
    if (!rights.granted() && before != rights.standing)
        UiPrompt::warning(this, tr_("Login"), rights.toldText(m_loggedInUser));
    return rights.granted();
}

void MainWindow::logOut(const QString &reason, bool told)
{
    const AccountRights none = AccountRights::none(AccountRights::NoAccount, reason);
    applyPermissions(none.menuActions, none.propertyGroups, none.docks, none.dialogItems, true);
    if (!told)
        UiPrompt::warning(this, tr_("Login"), none.toldText(m_loggedInUser));
    setLoggedInUser(QString());
    m_accountStanding = AccountRights::Granted;
    retranslateUi(this);
    // Someone may log in at once; until then nothing is allowed.
    QLoginDialog login(nullptr);
    if (UiPrompt::exec(&login) != 1)
        return;
    const QString name = login.userName();
    setLoggedInUser(name);
    applyPermissions(login.deniedMenuActions(name), login.deniedPropertyGroups(name), login.deniedDocks(name),
                     login.deniedDialogItems(name), true);
    retranslateUi(this);
}

bool MainWindow::permits(const QAction *action) const
{
    return action && permits(action->objectName());
}

bool MainWindow::permits(const QString &name) const
{
    return !deniedActions.contains(name);
}

bool MainWindow::permits(EditRight right) const
{
    switch (right) {
    case EditRight::Save:
        return permits(SaveAct);
    case EditRight::SaveAs:
        return permits(SaveAsAct);
    case EditRight::AddPicture:
        return permits(imageAct);
    case EditRight::TakePhoto:
        return permits(camAct);
    case EditRight::Restack:
        // A drag in the item list moves one item up past others, which move
        // down: both stacking steps, in the dock the list is in.
        return permits(bringForwardAct) && permits(sendBackwardAct)
               && !deniedDocks.contains(QLatin1String(ItemListDock));
    }
    return false;
}

void MainWindow::resetPermissions()
{
    setNamedActionsEnabled(this, deniedActions, true);
    applyPropertyGroupPermissions(false);
    if (deniedPropertyGroups.contains(QLatin1String(BasicGroup)))
        DrawTool::editingAllowed = true;
    applyDialogItemPermissions(QStringList());
    for (const QString &name : qAsConst(deniedDocks)) {
        if (QWidget *dock = deniedDockWidget(name))
            dock->setEnabled(true);
    }
}

QWidget *MainWindow::deniedDockWidget(const QString &name) const
{
    if (name == QLatin1String("ItemList"))
        return itemListDock;
    if (name == QLatin1String("ImageCrop"))
        return imageCropDock;
    if (name == QLatin1String("AlignToolBar"))
        return alignToolBar;
    if (name == QLatin1String("DatabaseDock"))
        return databaseDock;
    return nullptr;
}

void MainWindow::userAccount()
{
    if (!permits(UserAct))
        return;
    // The account as the database holds it now decides whether it may.
    if (!checkAccount(true) || !permits(UserAct))
        return;
    QUserPermissionDialog dialog(nullptr);
    // A users database that is damaged, is no database, or that another
    // program held for the whole wait is told; nothing of it is shown.
    if (!dialog.store().isOpen()) {
        UiPrompt::warning(this, tr_("User account management"), dialog.store().errorText());
        return;
    }
    dialog.setActingAccount(m_loggedInUser);
    dialog.setDeniedItems(deniedDialogItems);
    UiPrompt::exec(&dialog);
    if (dialog.actingAccountLost())
        logOut(dialog.lostReason(), true);
    else
        checkAccount(false);
}
