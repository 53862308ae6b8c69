/*
 * Runs the start-up login: it builds the form, fills it from the "Login" settings group and draws
 * a captcha whose letters, colours and placement come from the dialog's own QRandomGenerator. An
 * attempt passes in order through the captcha, a non-empty name and password, the LoginThrottle
 * wait and the store's check. Only success records the throttle success, takes the stored name and
 * id, writes the settings and closes with 1. Each failure draws a new captcha, and a one-second
 * timer keeps the wait label current while a wait runs.
 */
#include "users/QLoginDialog.h"

#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/DataCipher.h"
#include "core/ProtectedValue.h"
#include "core/UiPrompt.h"
#include "users/LoginThrottle.h"
#include "users/UserName.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

// Read only when a dialog is constructed, so setRandomSeed() affects dialogs created afterwards,
// each of which then starts from the same numbers.
std::optional<quint32> s_seed;

const char *const LoginGroup = "Login";

} // namespace

void QLoginDialog::setRandomSeed(std::optional<quint32> seed)
{
    s_seed = seed;
}

QLoginDialog::QLoginDialog(QWidget *parent)
    : QDialog(parent, Qt::WindowCloseButtonHint)
    , m_random(s_seed ? QRandomGenerator(*s_seed) : QRandomGenerator(QRandomGenerator::system()->generate()))
{
    m_userNameLabel = new QLabel(this);
    m_passwordLabel = new QLabel(this);
    m_captchaLabel = new QLabel(this);
    m_captchaArea = new QLabel(this);
    m_cancelButton = new QPushButton(this);
    m_loginButton = new QPushButton(this);
    m_userNameEdit = new QLineEdit(this);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_captchaEdit = new QLineEdit(this);
    // Four characters, the length of every captcha code.
    m_captchaEdit->setMaxLength(4);
    m_rememberBox = new QCheckBox(this);
    m_waitLabel = new QLabel(this);
    m_waitLabel->setWordWrap(true);
    m_waitLabel->hide();
    m_waitTimer = new QTimer(this);
    // Each tick calls refreshWait(), which counts the shown wait down and stops the timer once it
    // reaches zero.
    m_waitTimer->setInterval(1000);
    connect(m_waitTimer, &QTimer::timeout, this, &QLoginDialog::refreshWait);

    retranslate();
    setMinimumSize(450, 250);
    // The ten form widgets share a minimum height; the wait label is left out.
    for (QWidget *w : std::initializer_list<QWidget *>{m_userNameLabel, m_passwordLabel, m_captchaLabel,
                                                       m_captchaArea, m_cancelButton, m_loginButton,
                                                       m_userNameEdit, m_passwordEdit, m_captchaEdit,
                                                       m_rememberBox})
        w->setMinimumHeight(40);
    m_loginButton->setDefault(true);

    // Five columns: labels in 0, fields in 1 and 2, the remember box and the captcha picture in 3
    // and 4; the wait label spans all of row 4.
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_userNameLabel, 0, 0, 1, 1, Qt::AlignHCenter);
    grid->addWidget(m_userNameEdit, 0, 1, 1, 2);
    grid->addWidget(m_passwordLabel, 1, 0, 1, 1, Qt::AlignHCenter);
    grid->addWidget(m_passwordEdit, 1, 1, 1, 2);
    grid->addWidget(m_rememberBox, 1, 3, 1, 2);
    grid->addWidget(m_captchaLabel, 2, 0, 1, 1, Qt::AlignHCenter);
    grid->addWidget(m_captchaEdit, 2, 1, 1, 2);
    grid->addWidget(m_captchaArea, 2, 3, 1, 2);
    grid->addWidget(m_loginButton, 3, 0, 1, 2);
    grid->addWidget(m_cancelButton, 3, 3, 1, 2);
    grid->addWidget(m_waitLabel, 4, 0, 1, 5, Qt::AlignHCenter);

    // Only after the widgets exist, since it fills the fields and moves the focus.
    loadLogin();

    connect(m_cancelButton, &QPushButton::clicked, this, &QLoginDialog::CancelBtn_Clicked);
    connect(m_loginButton, &QPushButton::clicked, this, &QLoginDialog::LoginBtn_Clicked);
    // The name field holds upper case only.
    UserName::keepInCapitals(m_userNameEdit);

    // Both before the first paint: paintEvent() reads four colours, one per letter, with at().
    makeCaptchaCode();
    makeCaptchaColors();
}

QLoginDialog::~QLoginDialog()
{
    // Overwrites the held password's characters when the dialog is destroyed.
    m_password.fill(QLatin1Char(' '));
}

void QLoginDialog::retranslate()
{
    setWindowTitle(tr_("TOMBRA Card Print System Login"));
    m_userNameLabel->setText(tr_("User name"));
    m_passwordLabel->setText(tr_("Password"));
    m_captchaLabel->setText(tr_("Captcha"));
    m_cancelButton->setText(tr_("Cancel"));
    m_loginButton->setText(tr_("Login"));
    m_rememberBox->setText(tr_("Remember password"));
}

int QLoginDialog::random()
{
    // Non-negative, like the classic rand().
    return int(m_random.generate() & 0x7fffffffu);
}

void QLoginDialog::makeCaptchaCode()
{
    // Letters of either case, without the capital I and the small l, which
    // look alike (the code is compared without case, so each must be read
    // as the letter it is).
    static const char kLetters[] = "ABCDEFGHJKLMNOPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    m_captchaCode.clear();
    for (int i = 0; i < 4; ++i)
        m_captchaCode.append(QLatin1Char(kLetters[random() % (int(sizeof kLetters) - 1)]));
    update();
}

void QLoginDialog::makeCaptchaColors()
{
    m_captchaColors.clear();
    for (int i = 0; i < 4; ++i) {
        // random() % 16 + 2 gives 2 to 17, Qt::black to Qt::darkMagenta in Qt::GlobalColor; white
        // (3) moves to 4 and yellow (12) to 13.
        int c = random() % 16 + 2;
        if (c == Qt::white || c == Qt::yellow)
            ++c; // dark grey or dark red: white and yellow do not show on white
        m_captchaColors.append(c);
    }
    update();
}

void QLoginDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Taken from the label's geometry in the dialog's coordinates on each paint, so a double-click
    // before the first paint finds an empty rectangle.
    m_captchaRect = m_captchaArea->geometry();
    const QRect r = m_captchaRect;
    if (r.width() <= 0 || r.height() <= 0 || m_captchaCode.isEmpty())
        return;

    QPainter painter(this);
    painter.fillRect(r, Qt::white);
    painter.setFont(QFont(AppSettings::uiFontFamily(), 16));

    // 150 noise dots cycle through the four letter colours. Because they and the letter offsets
    // call random(), every repaint moves them and advances the sequence that later captcha codes
    // draw from.
    for (int i = 0; i < 150; ++i) {
        painter.setPen(QColor(Qt::GlobalColor(m_captchaColors.at(i % 4))));
        const int y = r.top() + random() % r.height();
        const int x = r.left() + random() % r.width();
        painter.drawPoint(x, y);
    }

    // Each letter gets an equal cell: a 200-pixel area gives cells of 50, with letter i starting 0
    // to 4 pixels after 50·i, 0 to 2 below the top, turned -20 to 19 degrees.
    const int cell = r.width() / m_captchaCode.size();
    // The clip keeps rotated and shifted letters inside the captcha area.
    painter.setClipRect(r);
    for (int i = 0; i < m_captchaCode.size(); ++i) {
        painter.save();
        const int x = r.left() + i * cell + random() % 5;
        const int y = r.top() + random() % 3;
        const int angle = random() % 40 - 20;
        painter.setPen(QColor(Qt::GlobalColor(m_captchaColors.at(i))));
        painter.translate(x, y);
        painter.rotate(angle);
        painter.drawText(QRect(0, 0, cell, r.height()), Qt::AlignCenter, m_captchaCode.at(i));
        painter.restore();
    }
    painter.setClipping(false);
}

void QLoginDialog::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a double-click on the captcha draws a new code and colours; repaint() shows them at
    // once.
    if (!m_captchaRect.contains(event->pos()))
        return;
    makeCaptchaCode();
    makeCaptchaColors();
    repaint();
}

void QLoginDialog::Timer_Timeout()
{
    // Only the colours change; the code the user must type stays.
    makeCaptchaColors();
}

void QLoginDialog::CancelBtn_Clicked()
{
    // exec() then returns 0.
    done(0);
}

void QLoginDialog::accept()
{
    // Any call of accept() runs a login attempt instead of closing, so the dialog closes with 1
    // only through a successful login.
    LoginBtn_Clicked();
}

void QLoginDialog::LoginBtn_Clicked()
{
    // Set before any check, so userName() and refreshWait() use this attempt's name even when the
    // captcha fails.
    m_userName = UserName::capitals(m_userNameEdit->text().trimmed());
    // Trimmed as the user editor trims a password it stores.
    m_password = m_passwordEdit->text().trimmed();

    QString typedCaptcha = m_captchaEdit->text();
    typedCaptcha.remove(QLatin1Char(' '));
    // Spaces are removed and case is ignored: typing "a b C d" matches the code "AbcD".
    if (typedCaptcha.toLower() != m_captchaCode.toLower()) {
        UiPrompt::warning(this, tr_("Warning"), tr_("Captcha is not macthed"));
        // A wrong captcha gives a new one but records no failed login with the throttle.
        makeCaptchaCode();
        m_captchaEdit->selectAll();
        return;
    }
    if (m_userName.isEmpty()) {
        UiPrompt::information(this, tr_("Info"), tr_("User ID can not be empty"));
        makeCaptchaCode();
        return;
    }
    if (m_password.isEmpty()) {
        UiPrompt::information(this, tr_("Info"), tr_("Password can not be empty"));
        makeCaptchaCode();
        return;
    }
    LoginThrottle &throttle = LoginThrottle::instance();
    // Checked before the store, so an attempt within the wait never reaches checkLogin() and is
    // not passed to failed() here.
    const int wait = throttle.remainingSeconds(m_userName);
    if (wait > 0) {
        refreshWait();
        UiPrompt::warning(this, tr_("Warning"), waitText(wait));
        newCaptchaAfterFailure();
        return;
    }
    if (!checkLogin(m_userName, m_password)) {
        // Recorded against the typed name before refreshWait() reads the new wait for it.
        throttle.failed(m_userName);
        refreshWait();
        UiPrompt::warning(this, tr_("error"), refusalText(m_store.errorText()));
        newCaptchaAfterFailure();
        return;
    }
    throttle.succeeded(m_userName);
    // The account as it is stored (a name typed otherwise, that shows
    // alike, is the same account).
    m_userName = m_store.loadedUserName();
    m_userId = m_store.loadedUserId();
    refreshWait();
    // saveLogin() therefore writes the stored name, not the typed one, as LastLoginer.
    saveLogin();
    done(1);
}

QString QLoginDialog::refusalText(const QString &storeText)
{
    // What the store says of one account (no such name, not active, no
    // group, a wrong password) would tell a stranger which names exist, so
    // each reads as the same refusal. A store that cannot be read says so.
    static const char *const accountRefusals[] = {QT_TR_NOOP("User name does not exist."), QT_TR_NOOP("User name is unavailable."),
                                                  QT_TR_NOOP("The user has no associated groups."), QT_TR_NOOP("Password incorrect.")};
    for (const char *refusal : accountRefusals) {
        // The store's texts are compared after tr_, so they match only in the language tr_ uses
        // now; QT_TR_NOOP merely marks them for translation.
        if (storeText == tr_(refusal))
            return tr_("User name or password incorrect.");
    }
    return storeText;
}

void QLoginDialog::newCaptchaAfterFailure()
{
    // Every failed try is answered with a new captcha, so one seen captcha
    // never serves a second guess of the password.
    makeCaptchaCode();
    m_captchaEdit->setFocus();
    m_captchaEdit->selectAll();
}

QString QLoginDialog::waitText(int seconds)
{
    return tr_("Too many failed logins. Please wait %1 s before the next attempt.").arg(seconds);
}

void QLoginDialog::refreshWait()
{
    // No name yet means no wait: the label is hidden and the timer stopped.
    const int wait = m_userName.isEmpty() ? 0 : LoginThrottle::instance().remainingSeconds(m_userName);
    if (wait <= 0) {
        m_waitLabel->clear();
        m_waitLabel->hide();
        m_waitTimer->stop();
        return;
    }
    m_waitLabel->setText(waitText(wait));
    m_waitLabel->show();
    if (!m_waitTimer->isActive())
        m_waitTimer->start();
}

bool QLoginDialog::checkLogin(const QString &name, const QString &password)
{
    return m_store.login(name, password);
}

void QLoginDialog::loadLogin()
{
    QString lastName;
    QString lastPassword;
    bool savePassword = false;
    {
        // The block ends the settings group before any widget is filled.
        AppSettings::Group login(QString::fromLatin1(LoginGroup));
        lastName = login.value(QStringLiteral("LastLoginer")).toString();
        lastPassword = login.value(QStringLiteral("LastPassword")).toString();
        savePassword = login.value(QStringLiteral("SavePwd"), false).toBool();
    }
    m_userNameEdit->setFocus();
    // The name is filled only when the password was remembered, and the focus then moves on to the
    // captcha.
    if (savePassword) {
        m_userNameEdit->setText(lastName);
        QString password;
        if (ProtectedValue::isProtected(lastPassword)) {
            password = ProtectedValue::unprotectText(lastPassword);
        } else if (!lastPassword.isEmpty()) {
            // Written by an older version, enciphered with the password key.
            DataCipher cipher;
            password = cipher.passwdCryption(lastPassword, false);
        }
        m_passwordEdit->setText(password);
        m_captchaEdit->setFocus();
    }
    m_rememberBox->setChecked(savePassword);
}

void QLoginDialog::saveLogin()
{
    const bool remember = m_rememberBox->isChecked();
    QString stored;
    if (remember) {
        stored = ProtectedValue::protect(m_password);
        // A failed protection stores an empty value while SavePwd is still written as true.
        if (stored.isEmpty())
            qWarning("The password could not be protected and is not remembered.");
    }
    AppSettings::Group login(QString::fromLatin1(LoginGroup));
    login.setValue(QStringLiteral("LastLoginer"), m_userName);
    login.setValue(QStringLiteral("SavePwd"), remember);
    // Written even when remembering is off, so an empty value replaces any password stored before.
    login.setValue(QStringLiteral("LastPassword"), stored);
}
