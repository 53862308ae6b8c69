#include "users/QUserPermissionDialog.h"

#include "core/ActionRights.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "users/GroupWidget.h"
#include "users/UserWidget.h"
#include "users/UsersChange.h"
#include "users/UsersWait.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A switch of the group "Application": shows the setting, and writes it the
// moment it changes (opening writes nothing).
QCheckBox *makeSwitch(QWidget *parent, const char *text, const QString &key)
{
    auto *box = new QCheckBox(parent);
    box->setChecked(AppSettings::value(QStringLiteral("Application"), key, false).toBool());
    box->setText(tr_(text));
    box->setMinimumHeight(15);
    box->setFont(QFont(AppSettings::uiFontFamily(), 9));
    QObject::connect(box, &QCheckBox::stateChanged, box, [box, key](int state) {
        // With the right of User Account as it stands when it changes;
        // refused, the switch shows the setting again.
        if (!ActionRights::hold()) {
            const QSignalBlocker quiet(box);
            box->setChecked(AppSettings::value(QStringLiteral("Application"), key, false).toBool());
            return;
        }
        AppSettings::setValue(QStringLiteral("Application"), key, state != Qt::Unchecked);
    });
    return box;
}

} // namespace

QUserPermissionDialog::QUserPermissionDialog(QWidget *parent)
    : QDialog(parent, Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr_("User account management"));
    auto *tabs = new QTabWidget(this);
    m_userPage = new UserWidget(m_store.usersModel(), this);
    m_groupPage = new GroupWidget(m_store.groupsModel(), m_store.permissionsModel(), this);
    m_loginBox = makeSwitch(this, QT_TR_NOOP("Enable user login systems."), QStringLiteral("UseLogin"));
    m_printLogBox = makeSwitch(this, QT_TR_NOOP("Enable writing the print log."), QStringLiteral("WriteLog"));
    tabs->addTab(m_userPage, tr_("Users"));
    tabs->addTab(m_groupPage, tr_("Groups"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(m_loginBox);
    layout->addWidget(m_printLogBox);

    clearLostGroups();
    m_dataVersion = dataVersion();
    m_userPage->updateGroups(m_groupPage->manager().groupNames());
    connect(m_groupPage, &GroupWidget::groupChanged, m_userPage, &UserWidget::updateGroups);
    for (AccountPage *page : std::initializer_list<AccountPage *>{m_userPage, m_groupPage}) {
        connect(page, &AccountPage::tablesChanged, this, &QUserPermissionDialog::refresh);
        connect(page, &AccountPage::actingAccountLost, this, &QUserPermissionDialog::loseActingAccount);
        // The rights found inside a change are the ones in force.
        connect(page, &AccountPage::rightsRead, this,
                [this](const AccountRights &rights) { setDeniedItems(rights.dialogItems); });
    }
    // What another program changes shows here soon; a change made on rows
    // that were stale is refused by the change itself.
    auto *poll = new QTimer(this);
    poll->setInterval(1000);
    connect(poll, &QTimer::timeout, this, &QUserPermissionDialog::refreshIfChanged);
    poll->start();
}

void QUserPermissionDialog::setActingAccount(const QString &name, qint64 id)
{
    m_userPage->setActingAccount(name, id);
    m_groupPage->setActingAccount(name, id);
}

qint64 QUserPermissionDialog::dataVersion() const
{
    QSqlQuery query(m_store.database());
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

bool QUserPermissionDialog::refreshIfChanged()
{
    // Not while a change is open or waits: its own reads decide.
    if (UsersChange::current() || UsersWait::waiting())
        return false;
    const qint64 version = dataVersion();
    if (version < 0 || version == m_dataVersion)
        return false;
    refresh();
    return true;
}

void QUserPermissionDialog::refresh()
{
    if (!m_store.reselect(this))
        return;
    m_dataVersion = dataVersion();
    m_userPage->updateGroups(m_groupPage->manager().groupNames());
    m_userPage->reshow();
    m_groupPage->reshow();
}

void QUserPermissionDialog::clearLostGroups()
{
    // Opening waits on no other program: an account of a missing group has
    // no rights anyway, and what cannot be tidied now is tidied at a later
    // opening. Only a database judged whole is tidied (the change judges it
    // as it is then): there a group that is not a row of groups is gone. A
    // groups table without the built-in administrator's group, which the
    // program never removes, was emptied or changed by something else: the
    // groups its accounts name cannot be told gone, and nothing is changed.
    QSqlDatabase db = m_store.database();
    if (!m_store.isOpen() || !db.isOpen())
        return;
    const QString lost = QStringLiteral("groupname <> '' AND groupname NOT IN (SELECT groupname FROM groups)");
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT 1 FROM users WHERE ") + lost + QStringLiteral(" LIMIT 1")) || !probe.next())
        return;
    probe.finish();
    {
        UsersChange change(db, this, false);
        if (change.ok()
            && change.readRow(QStringLiteral("SELECT groupname FROM groups WHERE groupname = ?"),
                              {QStringLiteral("ADMINISTRATOR")})
                   .isEmpty()
            && change.ok())
            change.refuse(tr_("The groups table of the users database does not hold the group ADMINISTRATOR, which "
                              "this program never removes: it was emptied or changed elsewhere. The groups the "
                              "accounts name are left as they are."));
        change.exec(QStringLiteral("users"), QStringLiteral("UPDATE users SET groupname = '' WHERE ") + lost);
        change.commit();
        if (change.outcome() == UsersChange::Refused)
            UiPrompt::warning(this, tr_("User account management"), change.refusal());
    }
    m_store.reselect(this);
}

void QUserPermissionDialog::loseActingAccount(const QString &reason)
{
    // The session of the account is over: nothing more is offered for
    // saving, and the window closes.
    m_lostReason = reason;
    done(QDialog::Rejected);
}

QUserPermissionDialog::~QUserPermissionDialog()
{
    // The pages go before the store's models, so nothing they hold outlives
    // what it points to.
    delete m_userPage;
    delete m_groupPage;
}

void QUserPermissionDialog::setDeniedItems(const QStringList &items)
{
    if (m_userPage)
        m_userPage->applyDeniedItems(items);
    if (m_groupPage)
        m_groupPage->applyDeniedItems(items);
}

void QUserPermissionDialog::offerToSavePages()
{
    if (actingAccountLost())
        return;
    m_userPage->maybeSave();
    m_groupPage->maybeSave();
}

void QUserPermissionDialog::closeEvent(QCloseEvent *event)
{
    offerToSavePages();
    event->accept();
}

void QUserPermissionDialog::reject()
{
    offerToSavePages();
    QDialog::reject();
}
