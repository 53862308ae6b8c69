// Main-window side of users and login: the permissions of the logged-in
// user's group and the user-account command.

#include "app/MainWindow.h"

#include "core/ActionRights.h"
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
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolBar>

namespace {

// The property group that holds position, size, rotation and lock: denying it
// also stops geometry edits through the selection handles.
const char *const BasicGroup = "Basic";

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
// How soon a login offered while a dialog is open is offered again.
constexpr int LoginRetryMs = 250;

} // namespace

void MainWindow::applyPermissions(const QStringList &menuActions, const QStringList &propertyGroups,
                                  const QStringList &docks, const QStringList &dialogItems, bool reset)
{
    if (reset)
        resetPermissions();

    deniedActions = withImpliedDenials(menuActions);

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
    // An action is enabled where the rights and the document's state both
    // allow it, the ribbon's buttons with it: a right given back turns on
    // only what the state allows.
    updateActions();
    // A print job goes on only while its right holds.
    judgePrintJobs();

    // A logged-in account follows the users database while the program runs.
    if (!findChild<QTimer *>(QStringLiteral("accountWatch"))) {
        auto *watch = new QTimer(this);
        watch->setObjectName(QStringLiteral("accountWatch"));
        watch->setInterval(AccountWatchMs);
        connect(watch, &QTimer::timeout, this, [this] { checkAccount(false); });
        watch->start();
    }
}

bool MainWindow::checkAccount(bool wait, bool offerLoginLater)
{
    if (m_loggedInUser.isEmpty())
        return true;
    // A change or a wait under way decides for itself, and so does a check
    // under way (a box it shows): a check that comes meanwhile is none.
    // Whatever window is open (a dialog too), the account is judged on the
    // database as it is: a dialog keeps no rights it opened with.
    if (UsersWait::waiting() || m_checkingAccount)
        return false;
    const QScopedValueRollback<bool> checking(m_checkingAccount, true);
    // Another program's lock or commit is waited for: briefly and unseen
    // in the background (the rights in force stay, and the next check
    // reads again), with the notice when an action asks. Busy is never
    // taken for no rights.
    AccountRights rights;
    const auto read = [&] {
        rights = AccountRights::readNow({m_loggedInUserId, m_loggedInUser});
        return rights.standing == AccountRights::Busy ? UsersWait::Busy : UsersWait::Done;
    };
    const UsersWait::Result waited = UsersWait::run(this, read, wait ? UsersWait::Patient : UsersWait::Brief);
    if (rights.standing == AccountRights::Busy) {
        if (wait && waited != UsersWait::Cancelled)
            UiPrompt::warning(this, tr_("User account management"), rights.reason);
        return false;
    }
    if (rights.accountGone()) {
        logOut(rights.reason, false, offerLoginLater);
        return false;
    }
    // The account is followed by its id from now on; renamed meanwhile (to a
    // name that is one with its old one, or any other), it is still the
    // account logged in, and the title names it as it is stored now.
    if (rights.accountId >= 0) {
        m_loggedInUserId = rights.accountId;
        if (rights.accountName != m_loggedInUser) {
            m_loggedInUser = rights.accountName;
            retranslateUi(this);
        }
    }
    const int before = m_accountStanding;
    m_accountStanding = rights.standing;
    m_rightsLost = rights.granted() ? QString() : rights.toldText(m_loggedInUser);
    if (withImpliedDenials(rights.menuActions) != deniedActions || rights.propertyGroups != deniedPropertyGroups
        || rights.docks != deniedDocks || rights.dialogItems != deniedDialogItems)
        applyPermissions(rights.menuActions, rights.propertyGroups, rights.docks, rights.dialogItems, true);
    if (!rights.granted() && before != rights.standing)
        UiPrompt::warning(this, tr_("Login"), rights.toldText(m_loggedInUser));
    return rights.granted();
}

bool MainWindow::allowsNow(const QStringList &rights, bool tell)
{
    // The account as the database holds it now; one gone is told and
    // logged out at once, and offered a new login once nothing is under way.
    const bool loggedIn = !m_loggedInUser.isEmpty();
    if (loggedIn && !checkAccount(true, true))
        return false;
    for (const QString &right : rights) {
        if (listsAllow(right))
            continue;
        // Logged out meanwhile: that was told.
        if (tell && !m_loginOffered) {
            const QAction *action = findChild<QAction *>(right);
            UiPrompt::warning(this, tr_("Login"),
                              action ? tr_("Your account does not allow %1 now; nothing was done.")
                                           .arg(action->text().remove(QLatin1Char('&')))
                                     : tr_("Your account does not allow this now; nothing was done."));
        }
        return false;
    }
    return true;
}

bool MainWindow::listsAllow(const QString &right) const
{
    return !deniedActions.contains(right) && !deniedPropertyGroups.contains(right) && !deniedDocks.contains(right)
           && !deniedDialogItems.contains(right);
}

QStringList MainWindow::rightNames(EditRight right) const
{
    switch (right) {
    case EditRight::Save:
        return {SaveAct->objectName()};
    case EditRight::SaveAs:
        return {SaveAsAct->objectName()};
    case EditRight::AddPicture:
        return {imageAct->objectName()};
    case EditRight::TakePhoto:
        return {camAct->objectName()};
    case EditRight::Restack:
        return {bringForwardAct->objectName(), sendBackwardAct->objectName(), QLatin1String(ItemListDock)};
    }
    return {};
}

ActionRights::Judge MainWindow::rightsJudge()
{
    return [window = QPointer<MainWindow>(this)](const QStringList &rights) {
        return !window || window->allowsNow(rights, true);
    };
}

void MainWindow::logOut(const QString &reason, bool told, bool offerLoginLater)
{
    // The session is over before anything is told: a check that comes
    // while the box is up finds no account.
    const QString account = m_loggedInUser;
    const AccountRights none = AccountRights::none(AccountRights::NoAccount, reason);
    m_rightsLost = none.toldText(account);
    applyPermissions(none.menuActions, none.propertyGroups, none.docks, none.dialogItems, true);
    setLoggedInUser(QString());
    m_accountStanding = AccountRights::Granted;
    retranslateUi(this);
    m_loginOffered = true;
    if (!told)
        UiPrompt::warning(this, tr_("Login"), none.toldText(account));
    // Someone may log in; until then nothing is allowed. The login is
    // offered at once, or, while work or a dialog is under way, once it is
    // over: nothing of it goes on under another account.
    if (offerLoginLater || QApplication::activeModalWidget())
        QTimer::singleShot(0, this, [this] { offerLogin(); });
    else
        offerLogin();
}

void MainWindow::offerLogin()
{
    if (!m_loginOffered || !m_loggedInUser.isEmpty())
        return;
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(LoginRetryMs, this, [this] { offerLogin(); });
        return;
    }
    m_loginOffered = false;
    QLoginDialog login(nullptr);
    if (UiPrompt::exec(&login) != 1)
        return;
    const QString name = login.userName();
    setLoggedInUser(name, login.userId());
    m_rightsLost.clear();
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
    // A drag in the item list moves one item up past others, which move
    // down: both stacking steps, in the dock the list is in.
    for (const QString &name : rightNames(right)) {
        if (!listsAllow(name))
            return false;
    }
    return true;
}

// The actions are judged when the new lists apply (updateActions), never
// switched on here.
void MainWindow::resetPermissions()
{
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
    // The dialog's own switches act with the right of User Account as it
    // stands when they change.
    const ActionRights::Scope scope({UserAct->objectName()}, rightsJudge());
    QUserPermissionDialog dialog(nullptr);
    // A users database that is damaged, is no database, or that another
    // program held for the whole wait is told; nothing of it is shown.
    if (!dialog.store().isOpen()) {
        UiPrompt::warning(this, tr_("User account management"), dialog.store().errorText());
        return;
    }
    dialog.setActingAccount(m_loggedInUser, m_loggedInUserId);
    dialog.setDeniedItems(deniedDialogItems);
    UiPrompt::exec(&dialog);
    if (dialog.actingAccountLost())
        logOut(dialog.lostReason(), true);
    else
        checkAccount(false);
}
