#pragma once

#include "users/CUserGroupDataBase.h"

#include <QDialog>
#include <QRandomGenerator>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The login asked for at start-up: user name, password and a four-letter
// captcha drawn in random colours over noise. The login is checked by a users
// store of the dialog's own; the last login is remembered in the settings
// group "Login", its password only in protected form.
//
// exec() gives 1 after a successful login and 0 after Cancel or closing. Nothing
// typed reaches a log, and nothing is written unless the login succeeded.
//
// Each failed login for a name makes the next attempt for it wait longer
// (LoginThrottle); an attempt within the wait is refused unchecked, and the
// dialog shows the wait.
class QLoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QLoginDialog(QWidget *parent = nullptr);
    ~QLoginDialog() override;

    // The last attempt: the name trimmed and in capitals, and after a
    // successful login the account's name as it is stored; the password as
    // the login used it (trimmed).
    QString userName() const { return m_userName; }
    // The id of the account logged in (-1 until a login succeeded): the
    // account stays the one logged in through a rename.
    qint64 userId() const { return m_userId; }
    QString password() const { return m_password; }

    QStringList deniedMenuActions(const QString &name) const { return m_store.deniedMenuActions(name); }
    QStringList deniedPropertyGroups(const QString &name) const { return m_store.deniedPropertyGroups(name); }
    QStringList deniedDocks(const QString &name) const { return m_store.deniedDocks(name); }
    QStringList deniedDialogItems(const QString &name) const { return m_store.deniedDialogItems(name); }

    // Accepting the dialog is a login attempt: it closes only when the login
    // succeeds.
    void accept() override;

    // What is drawn; for tests and the paint code.
    QString captchaCode() const { return m_captchaCode; }
    QVector<int> captchaColors() const { return m_captchaColors; }
    QRect captchaRect() const { return m_captchaRect; }
    QLineEdit *userNameEdit() const { return m_userNameEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *captchaEdit() const { return m_captchaEdit; }
    QCheckBox *rememberBox() const { return m_rememberBox; }
    QPushButton *loginButton() const { return m_loginButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    // Shows how long the next attempt for the name last tried must wait;
    // hidden when it need not.
    QLabel *waitLabel() const { return m_waitLabel; }

    // Tests fix the captcha's random numbers; unset, each dialog draws from a
    // generator seeded by the system.
    static void setRandomSeed(std::optional<quint32> seed);

    // The message of a refused login, from the store's reason: every refusal
    // of an account reads the same; a store that cannot be read says so.
    static QString refusalText(const QString &storeText);

public slots:
    void CancelBtn_Clicked();
    void LoginBtn_Clicked();
    void Timer_Timeout();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void makeCaptchaCode();
    void makeCaptchaColors();
    int random();
    bool checkLogin(const QString &name, const QString &password);
    void loadLogin();
    void saveLogin();
    void retranslate();
    void refreshWait();
    static QString waitText(int seconds);
    void newCaptchaAfterFailure();

    QLabel *m_userNameLabel = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLabel *m_captchaLabel = nullptr;
    QLabel *m_captchaArea = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_loginButton = nullptr;
    QLineEdit *m_userNameEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLineEdit *m_captchaEdit = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QLabel *m_waitLabel = nullptr;
    QTimer *m_waitTimer = nullptr;
    QRect m_captchaRect;
    QString m_userName;
    qint64 m_userId = -1;
    QString m_password;
    QString m_captchaCode;
    QVector<int> m_captchaColors;
    QRandomGenerator m_random;
    CUserGroupDataBase m_store;
};
