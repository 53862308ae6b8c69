#include "users/QUserPermissionDialog.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "users/GroupWidget.h"
#include "users/UserWidget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QTabWidget>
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
    QObject::connect(box, &QCheckBox::stateChanged, box, [key](int state) {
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

    // Also clears the group of accounts whose group is gone.
    m_userPage->updateGroups(m_groupPage->manager().groupNames());
    connect(m_groupPage, &GroupWidget::groupChanged, m_userPage, &UserWidget::updateGroups);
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
