/*
 * Runs Qt Test cases against the login dialog, the user store behind it, the per-name login
 * throttle, startup login and the main window's account check. Tests drive the dialog by filling
 * its fields and clicking OK, then read what it asked through UiPrompt's recorded history. The
 * throttle reads the file-level clock s_now, which initTestCase installs and the tests move
 * forward by hand instead of sleeping. Before every case, init clears the throttle, the prompt
 * history and the Login and Application settings groups, so nothing remembered or counted leaks
 * between cases. Password hashing runs at libsodium's minimum cost, except in the one case that
 * raises it and sets it back.
 */
#include "support/TestHarness.h"

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "core/AppSettings.h"
#include "core/DataCipher.h"
#include "core/ProtectedValue.h"
#include "core/UiPrompt.h"
#include "users/LoginThrottle.h"
#include "users/QLoginDialog.h"
#include "users/QUserPermissionDialog.h"
#include "users/UserWidget.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlTableModel>

#include "editor/DrawView.h"

#include <sodium.h>

namespace {

// Gathers the text of every Qt log message while nothingTypedReachesTheLog has capture installed;
// the test clears it first.
QStringList s_messages;
// The clock of the login wait, moved by the tests.
qint64 s_now = 0;
// The handler that was active before capture was installed. Capture forwards to it so normal
// output still appears, and the test puts it back afterwards.
QtMessageHandler s_chained = nullptr;

// Records the message, then hands it on if there was a previous handler, so capturing does not
// swallow output.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_messages << message;
    if (s_chained)
        s_chained(type, context, message);
}

// Flips the case of every letter: the captcha is compared without case.
QString swapCase(const QString &text)
{
    // Worked example: "aBcD" becomes "AbCd". A login that passes with the flipped code shows the
    // dialog ignored case.
    QString out;
    for (const QChar c : text)
        out += c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

// Sets the three fields' text directly, without key events, so no per-keystroke handling of the
// edits applies.
void fill(QLoginDialog *dialog, const QString &name, const QString &password, const QString &captcha)
{
    dialog->userNameEdit()->setText(name);
    dialog->passwordEdit()->setText(password);
    dialog->captchaEdit()->setText(captcha);
}

// Reads a key from the Login settings group; a missing key reads as an empty string.
QString loginSetting(const QString &key)
{
    return AppSettings::value(QStringLiteral("Login"), key).toString();
}

// Syncs first so pending writes reach the disk, then returns the raw bytes of the settings file,
// or an empty array if it cannot be opened. Callers search these bytes to see what was really
// stored.
QByteArray settingsFile()
{
    AppSettings::sync();
    QFile file(AppSettings::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Minimum work and memory per hash keeps every login in the suite fast.
        // anUnknownNameCostsLikeAWrongPassword raises the limits and lowers them again.
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        // From here on the throttle's notion of "now" is s_now, so a wait is passed by adding
        // milliseconds to it.
        LoginThrottle::instance().setClock([] { return s_now; });
    }

    void init()
    {
        // Runs before each case: failures counted per name, recorded prompts, the remembered login
        // and the UseLogin switch from one case would otherwise change the next.
        LoginThrottle::instance().clear();
        UiPrompt::clearHistory();
        AppSettings::settings()->remove(QStringLiteral("Login"));
        AppSettings::settings()->remove(QStringLiteral("Application"));
    }

    void theFormAndItsCaptcha()
    {
        QLoginDialog dialog;
        // Defaults of a fresh dialog: hidden password, a four-character captcha field, OK as
        // default button and remember unchecked.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("TOMBRA Card Print System Login"));
        QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.captchaEdit()->maxLength(), 4);
        QVERIFY(dialog.loginButton()->isDefault());
        QVERIFY(!dialog.rememberBox()->isChecked());

        // Four letters of either case; never a white or yellow colour.
        QSet<int> colours;
        // 300 redraws give 1200 colour draws. Qt::black through Qt::darkMagenta covers 16 values;
        // leaving out white and yellow gives 14, and all 14 must turn up.
        for (int round = 0; round < 300; ++round) {
            // Called directly, so each round draws a new code and colours without waiting.
            dialog.Timer_Timeout();
            const QVector<int> c = dialog.captchaColors();
            QCOMPARE(c.size(), 4);
            for (int colour : c) {
                QVERIFY(colour >= Qt::black && colour <= Qt::darkMagenta);
                QVERIFY(colour != Qt::white && colour != Qt::yellow);
                colours << colour;
            }
        }
        QCOMPARE(colours.size(), 14);
        // Only the last code drawn is checked against the four-letter pattern.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z]{4}$")).match(dialog.captchaCode()).hasMatch());

        // The name field holds upper case while it is typed.
        QTest::keyClicks(dialog.userNameEdit(), QStringLiteral("guEst"));
        // Unlike fill, keyClicks sends real key events, so the dialog's handling of typed input
        // applies: "guEst" ends as "GUEST".
        QCOMPARE(dialog.userNameEdit()->text(), QStringLiteral("GUEST"));
    }

    void aDoubleClickInTheCaptchaRenewsIt()
    {
        QLoginDialog dialog;
        // The dialog is shown, exposed and repainted before captchaRect is read; the test then
        // requires that rect to be valid.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.repaint();
        const QRect area = dialog.captchaRect();
        QVERIFY(area.isValid());

        QString code = dialog.captchaCode();
        QVector<int> colours = dialog.captchaColors();
        // One pixel left of the top-left corner lies outside the rect, so neither the code nor the
        // colours may change.
        QTest::mouseDClick(&dialog, Qt::LeftButton, Qt::NoModifier, area.topLeft() - QPoint(1, 0));
        QCOMPARE(dialog.captchaCode(), code);
        QCOMPARE(dialog.captchaColors(), colours);

        // Inside (edges included) a new code each time; the odds of drawing the
        // same four letters and colours twice in a row are negligible.
        QTest::mouseDClick(&dialog, Qt::LeftButton, Qt::NoModifier, area.bottomRight());
        QVERIFY(dialog.captchaCode() != code || dialog.captchaColors() != colours);
        dialog.hide();
    }

    // The captcha is compared without case, so it never draws two letters
    // that look alike in its font: no capital I (read as a small l) and no
    // small l (read as a capital I). Every other letter of either case is
    // drawn.
    void theCaptchaDrawsNoLettersThatLookAlike()
    {
        QLoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.repaint();
        QSet<QChar> drawn;
        // 500 rounds of four letters give 2000 draws, enough to meet each of the allowed letters.
        for (int round = 0; round < 500; ++round) {
            for (const QChar c : dialog.captchaCode())
                drawn << c;
            QTest::mouseDClick(&dialog, Qt::LeftButton, Qt::NoModifier, dialog.captchaRect().center());
        }
        QVERIFY(!drawn.contains(QLatin1Char('I')));
        QVERIFY(!drawn.contains(QLatin1Char('l')));
        QCOMPARE(drawn.size(), 2 * 26 - 2);
        dialog.hide();
    }

    void refusalsBeforeTheStore_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("captcha"); // 0 right, 1 wrong, 2 with a space
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong captcha") << "GUEST" << "guest" << 1 << "Warning" << "Captcha is not macthed";
        QTest::newRow("space in captcha") << "GUEST" << "guest" << 2 << "Warning" << "Captcha is not macthed";
        QTest::newRow("empty name") << "   " << "guest" << 0 << "Info" << "User ID can not be empty";
        QTest::newRow("empty password") << "GUEST" << "  " << 0 << "Info" << "Password can not be empty";
    }

    void refusalsBeforeTheStore()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, captcha);
        QFETCH(QString, title);
        QFETCH(QString, text);

        QLoginDialog dialog;
        const QString code = dialog.captchaCode();
        // Traced for the code "AbCd": row 0 types "AbCd", row 1 types "AbC" (one letter short) and
        // row 2 types "A bC" (four characters, one of them a space).
        const QString typed = captcha == 0 ? code : captcha == 1 ? code.left(3) : code.left(1) + QLatin1Char(' ') + code.mid(1, 2);
        fill(&dialog, name, password, typed);
        dialog.loginButton()->click();

        // Result 0: the dialog was not accepted.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(UiPrompt::history().size(), 1);
        QCOMPARE(UiPrompt::lastRequest().title, title);
        QCOMPARE(UiPrompt::lastRequest().text, text);
        // Every such refusal renews the code.
        QVERIFY(dialog.captchaCode() != code || dialog.captchaCode().isEmpty());
        // Only captcha refusals are checked for the typed captcha being selected; the blank-field
        // rows are not.
        if (captcha != 0)
            QCOMPARE(dialog.captchaEdit()->selectedText(), dialog.captchaEdit()->text());
        // Nothing of the refused attempt is remembered in the settings file.
        QCOMPARE(settingsFile().contains("LastLoginer"), false);
    }

    // Whatever the store refuses of an account (no such name, a wrong
    // password, an account that is not active or has no group) reads the
    // same, so the dialog never tells which names exist; every failed try
    // draws a new captcha.
    void everyRefusalReadsTheSameAndDrawsANewCaptcha_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        // Outer blanks and lower case on the name, so the refusal path is met with the same input
        // the accepting path trims.
        QTest::newRow("wrong password") << " guest " << "wrong";
        QTest::newRow("unknown name") << "NOBODY" << "wrong";
        // Even the genuine password of another account, given under an unknown name, reads the
        // same.
        QTest::newRow("unknown name, a real password") << "NOBODY" << CUserGroupDataBase::initialPassword("GUEST");
        QTest::newRow("inactive account") << "SLEEPER" << "wrong";
        QTest::newRow("account without group") << "LONER" << "wrong";
    }

    void everyRefusalReadsTheSameAndDrawsANewCaptcha()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        {
            // The store is scoped to this block and is gone before the dialog opens. The delete
            // first clears rows a previous run may have left, because a failed check returns early
            // and skips the closing delete.
            CUserGroupDataBase store;
            QSqlQuery query(store.database());
            QVERIFY(query.exec(QStringLiteral("DELETE FROM users WHERE username IN ('SLEEPER', 'LONER')")));
            // SLEEPER is inactive in BASIC and LONER is active with an empty group; both have an
            // empty password hash.
            QVERIFY(query.exec(QStringLiteral("INSERT INTO users (username, description, groupname, password, actived) "
                                              "VALUES ('SLEEPER', '', 'BASIC', '', 0), ('LONER', '', '', '', 1)")));
        }
        QLoginDialog dialog;
        QStringList codes{dialog.captchaCode()};
        for (int attempt = 0; attempt < 3; ++attempt) {
            UiPrompt::clearHistory();
            // A minute is longer than the 30 s cap, so only the store's answer decides each
            // refusal, never the throttle.
            s_now += 60000; // past any wait
            fill(&dialog, name, password, swapCase(dialog.captchaCode()));
            dialog.loginButton()->click();
            QCOMPARE(dialog.result(), 0);
            QCOMPARE(UiPrompt::history().size(), 1);
            QCOMPARE(UiPrompt::lastRequest().icon, QMessageBox::Warning);
            QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("error"));
            QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("User name or password incorrect."));
            // Each new code must differ from every earlier one in this row; on failure the message
            // lists them all.
            QVERIFY2(!codes.contains(dialog.captchaCode()), qPrintable(codes.join(QLatin1Char(' '))));
            codes << dialog.captchaCode();
            // The typed captcha is selected, so the next one replaces it.
            QCOMPARE(dialog.captchaEdit()->selectedText(), dialog.captchaEdit()->text());
        }
        {
            CUserGroupDataBase store;
            QVERIFY(QSqlQuery(store.database())
                        .exec(QStringLiteral("DELETE FROM users WHERE username IN ('SLEEPER', 'LONER')")));
        }
    }

    void theStoreDecides()
    {
        // Outer blanks of the name and the password are dropped.
        QLoginDialog dialog;
        // Passes only if the dialog trims both fields and the name comparison ignores case; the
        // accepted user name is then stored upper-case.
        fill(&dialog, QStringLiteral(" guest "),
             QStringLiteral("  ") + CUserGroupDataBase::initialPassword("GUEST") + QStringLiteral(" "),
             swapCase(dialog.captchaCode()));
        dialog.loginButton()->click();
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(dialog.userName(), QStringLiteral("GUEST"));
        // The lowercase lookup returns nothing, so denied docks are found by the exact stored
        // name.
        QCOMPARE(dialog.deniedDocks(QStringLiteral("GUEST")), QStringList{QStringLiteral("AlignToolBar")});
        QVERIFY(dialog.deniedDocks(QStringLiteral("guest")).isEmpty());
    }

    // The store decides as it stands when OK is pressed: an account turned
    // off, or given another password, while the dialog is open.
    void theStoreAsItStandsWhenOkIsPressed()
    {
        const QString initial = CUserGroupDataBase::initialPassword("DESIGNER");
        const QString changed = QStringLiteral("another secret 42");
        // Writes DESIGNER's active flag and a fresh hash of the given password; true only when
        // exactly one row changed.
        const auto setAccount = [](bool active, const QString &password) {
            CUserGroupDataBase store;
            QSqlQuery query(store.database());
            query.prepare(QStringLiteral("UPDATE users SET actived = ?, password = ? WHERE username = 'DESIGNER'"));
            query.addBindValue(active ? 1 : 0);
            query.addBindValue(CUserGroupDataBase::hashPassword(password));
            return query.exec() && query.numRowsAffected() == 1;
        };
        // Puts DESIGNER back to active with its initial password when the case ends, even after a
        // failed check.
        const auto restore = qScopeGuard([&] { setAccount(true, initial); });
        const auto attempt = [](QLoginDialog *dialog, const QString &password) {
            // Each attempt first steps past any wait left by the previous failure for DESIGNER.
            s_now += 60000; // past any wait
            UiPrompt::clearHistory();
            fill(dialog, QStringLiteral("DESIGNER"), password, swapCase(dialog->captchaCode()));
            dialog->loginButton()->click();
            return dialog->result() == 1;
        };

        // Built while the account is still active; the account is turned off afterwards, so the
        // click alone sees the change.
        QLoginDialog deactivated;
        QVERIFY(setAccount(false, initial));
        QVERIFY(!attempt(&deactivated, initial));
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("User name or password incorrect."));
        // A refused login leaves no denied actions for the name.
        QVERIFY(deactivated.deniedMenuActions(QStringLiteral("DESIGNER")).isEmpty());

        QVERIFY(setAccount(true, initial));
        // Opened under the initial password, then the password is changed, so the dialog must not
        // have read the hash beforehand.
        QLoginDialog newPassword;
        QVERIFY(setAccount(true, changed));
        QVERIFY(!attempt(&newPassword, initial));
        QVERIFY(attempt(&newPassword, changed));
        // Once logged in, DESIGNER is denied only the user account action.
        QCOMPARE(newPassword.deniedMenuActions(QStringLiteral("DESIGNER")), QStringList{QStringLiteral("UserAct")});
    }

    // A store that cannot be read says so: that tells nothing of an account.
    void anUnreadableStoreSaysSo()
    {
        // A store error passes through unchanged, while a wrong password maps to the shared text
        // that names neither fault.
        QCOMPARE(QLoginDialog::refusalText(QStringLiteral("User database does not exist.")),
                 QStringLiteral("User database does not exist."));
        QCOMPARE(QLoginDialog::refusalText(QStringLiteral("Password incorrect.")),
                 QStringLiteral("User name or password incorrect."));
        // Said only once the password was right: it names no account.
        QCOMPARE(QLoginDialog::refusalText(QStringLiteral("The user's group does not exist.")),
                 QStringLiteral("The user's group does not exist."));
    }

    // Each failure for a name doubles the wait before that name is checked
    // again, up to 30 s; an attempt within the wait is refused unchecked,
    // even with the right password. Success clears the name.
    void failedLoginsMakeTheNextAttemptWait()
    {
        const QString right = CUserGroupDataBase::initialPassword("GUEST");
        QLoginDialog dialog;
        // Unlike the cases before, the captcha is typed exactly as drawn. Returns the last
        // prompt's text, or an empty string when no prompt was raised.
        auto attempt = [&](const QString &name, const QString &password) {
            UiPrompt::clearHistory();
            fill(&dialog, name, password, dialog.captchaCode());
            dialog.loginButton()->click();
            return UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text;
        };
        const QString waitOne = QStringLiteral("Too many failed logins. Please wait 1 s before the next attempt.");
        // isVisibleTo is relative to the dialog, which is never shown.
        QVERIFY(!dialog.waitLabel()->isVisibleTo(&dialog));

        QCOMPARE(attempt("GUEST", "wrong"), QStringLiteral("User name or password incorrect."));
        QVERIFY(dialog.waitLabel()->isVisibleTo(&dialog));
        QCOMPARE(dialog.waitLabel()->text(), waitOne);
        // A try within the wait is a failed try too: a new captcha.
        const QString code = dialog.captchaCode();
        // Refused with the wait text even though the password is right.
        QCOMPARE(attempt("GUEST", right), waitOne);
        QVERIFY(dialog.captchaCode() != code);
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Warning"));
        QCOMPARE(dialog.result(), 0);
        // 999 ms after the first failure, still inside its 1 s wait.
        s_now += 999;
        QCOMPARE(attempt("GUEST", right), waitOne);
        QCOMPARE(dialog.result(), 0);

        // Every further failure waits twice as long, never more than 30 s.
        const QList<int> waits{1, 2, 4, 8, 16, 30, 30};
        for (int i = 1; i < waits.size(); ++i) {
            // Worked steps: i=1 adds 1 ms (1000 - 999), reaching the end of the first wait; then
            // 2000, 4000, 8000 and 16000 ms each end the wait just set; the failure after the 16 s
            // wait would give 32 but is held at 30, and the one after that stays at 30.
            s_now += qint64(waits.at(i - 1)) * 1000 - (i == 1 ? 999 : 0);
            QCOMPARE(attempt("GUEST", "wrong"), QStringLiteral("User name or password incorrect."));
            QCOMPARE(LoginThrottle::instance().remainingSeconds(QStringLiteral("GUEST")), waits.at(i));
            QCOMPARE(dialog.waitLabel()->text(),
                     QStringLiteral("Too many failed logins. Please wait %1 s before the next attempt.")
                         .arg(waits.at(i)));
        }

        // Another name does not wait; an unknown name reads and waits like a
        // known one.
        QLoginDialog other;
        // No time passes here, yet NOBODY is checked at once: the 30 s wait belongs to GUEST
        // alone.
        fill(&other, QStringLiteral("NOBODY"), QStringLiteral("wrong"), other.captchaCode());
        UiPrompt::clearHistory();
        other.loginButton()->click();
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("User name or password incorrect."));
        QCOMPARE(LoginThrottle::instance().remainingSeconds(QStringLiteral("NOBODY")), 1);
        QVERIFY(other.waitLabel()->isVisibleTo(&other));

        // Once the wait is over the right password logs in, and the count
        // starts again.
        s_now += 30000;
        QCOMPARE(attempt("GUEST", right), QString());
        QCOMPARE(dialog.result(), 1);
        QVERIFY(!dialog.waitLabel()->isVisibleTo(&dialog));
        // Success leaves GUEST with no wait at all.
        QCOMPARE(LoginThrottle::instance().remainingMs(QStringLiteral("GUEST")), 0);
        QLoginDialog again;
        fill(&again, QStringLiteral("GUEST"), QStringLiteral("wrong"), again.captchaCode());
        again.loginButton()->click();
        // The first failure after a success gives 1 s again.
        QCOMPARE(LoginThrottle::instance().remainingSeconds(QStringLiteral("GUEST")), 1);
    }

    // An unknown name costs one password hash, like a wrong password: the
    // time taken does not tell whether the account exists.
    // An unknown name makes the same work as a wrong password: exactly one
    // hash check, with the algorithm and limits of a real account's hash.
    void anUnknownNameCostsLikeAWrongPassword()
    {
        // Interactive limits make the hash parameters recognisably distinct from the minimum ones
        // the rest of the suite uses.
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                  crypto_pwhash_MEMLIMIT_INTERACTIVE);
        CUserGroupDataBase store;
        QSqlQuery insert(store.database());
        insert.prepare(QStringLiteral("INSERT INTO users (username, description, groupname, password, actived) "
                                      "VALUES ('TIMED', '', 'BASIC', ?, 1)"));
        insert.addBindValue(CUserGroupDataBase::hashPassword(QStringLiteral("timed secret")));
        QVERIFY(insert.exec());
        // Reselects the store's users model after the raw insert.
        QVERIFY(store.usersModel()->select());

        QStringList checks;
        // The observer receives the parameter string of each hash check the store makes.
        CUserGroupDataBase::setHashCheckObserver([&checks](const QString &parameters) { checks << parameters; });
        auto checksOf = [&](const QString &name) {
            checks.clear();
            const bool accepted = store.login(name, QStringLiteral("wrong secret"));
            // A sentinel list when the login was accepted, so that outcome cannot compare equal to
            // any list of checks.
            return accepted ? QStringList{QStringLiteral("accepted")} : checks;
        };
        const QStringList wrongPassword = checksOf(QStringLiteral("TIMED"));
        QCOMPARE(store.errorText(), QStringLiteral("Password incorrect."));
        const QStringList unknownName = checksOf(QStringLiteral("NOBODY"));
        QCOMPARE(store.errorText(), QStringLiteral("User name does not exist."));
        // Cleanup runs before the comparisons, because a failed QCOMPARE returns at once and would
        // leave the observer, the row and the raised limits behind.
        CUserGroupDataBase::setHashCheckObserver(nullptr);
        QSqlQuery(store.database()).exec(QStringLiteral("DELETE FROM users WHERE username = 'TIMED'"));
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);

        QCOMPARE(wrongPassword.size(), 1);
        // The check must use an Argon2id encoded hash, which starts with this prefix.
        QVERIFY2(wrongPassword.first().startsWith(QLatin1String("$argon2id$")), qPrintable(wrongPassword.first()));
        QVERIFY(wrongPassword.first().contains(
            QStringLiteral("m=%1,t=%2,").arg(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024).arg(crypto_pwhash_OPSLIMIT_INTERACTIVE)));
        // The unknown name's one check uses the very same parameter string as the real account's.
        QCOMPARE(unknownName, wrongPassword);
    }

    void rememberedLoginRoundTrips()
    {
        const QString secret = CUserGroupDataBase::initialPassword("OPERATOR");
        {
            QLoginDialog dialog;
            fill(&dialog, QStringLiteral("OPERATOR"), secret, dialog.captchaCode());
            dialog.rememberBox()->setChecked(true);
            dialog.loginButton()->click();
            QCOMPARE(dialog.result(), 1);
        }
        // The name is stored as typed, but the password only in protected form.
        QCOMPARE(loginSetting(QStringLiteral("LastLoginer")), QStringLiteral("OPERATOR"));
        QVERIFY(ProtectedValue::isProtected(loginSetting(QStringLiteral("LastPassword"))));
        const QByteArray file = settingsFile();
        QVERIFY(file.contains("SavePwd=true"));
        // The plain secret appears nowhere in the settings file.
        QVERIFY(!file.contains(secret.toUtf8()));
        {
            QLoginDialog dialog;
            QCOMPARE(dialog.userNameEdit()->text(), QStringLiteral("OPERATOR"));
            QCOMPARE(dialog.passwordEdit()->text(), secret);
            QVERIFY(dialog.rememberBox()->isChecked());
            // With both name and password filled in, focus starts on the captcha.
            QCOMPARE(dialog.focusWidget(), dialog.captchaEdit());
            // Not remembered this time.
            dialog.rememberBox()->setChecked(false);
            dialog.captchaEdit()->setText(dialog.captchaCode());
            dialog.loginButton()->click();
            QCOMPARE(dialog.result(), 1);
        }
        // Unchecking remember clears the stored password but keeps the last name.
        QCOMPARE(loginSetting(QStringLiteral("LastPassword")), QString());
        QCOMPARE(loginSetting(QStringLiteral("LastLoginer")), QStringLiteral("OPERATOR"));
        QLoginDialog dialog;
        // LastLoginer is still set, yet the name field is empty: it is filled only when a password
        // was remembered.
        QVERIFY(dialog.userNameEdit()->text().isEmpty());
        QVERIFY(dialog.passwordEdit()->text().isEmpty());
        QCOMPARE(dialog.focusWidget(), dialog.userNameEdit());
    }

    void anOlderRememberedPasswordIsStillRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A value from the older cipher must still decipher and fill the password field. The other
        // two rows must leave the field empty while still showing the name.
        QTest::newRow("enciphered with the password key")
            << DataCipher().passwdCryption(QStringLiteral("older secret"), true) << "older secret";
        QTest::newRow("not deciphering") << "bm90IGEgY29udGFpbmVy" << "";
        QTest::newRow("protected under another key") << "pv1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" << "";
    }

    void anOlderRememberedPasswordIsStillRead()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Written directly, as an earlier run of the program would have saved them.
        AppSettings::setValue(QStringLiteral("Login"), QStringLiteral("SavePwd"), true);
        AppSettings::setValue(QStringLiteral("Login"), QStringLiteral("LastLoginer"), QStringLiteral("DESIGNER"));
        AppSettings::setValue(QStringLiteral("Login"), QStringLiteral("LastPassword"), stored);
        QLoginDialog dialog;
        QCOMPARE(dialog.passwordEdit()->text(), shown);
        QCOMPARE(dialog.userNameEdit()->text(), QStringLiteral("DESIGNER"));
    }

    void nothingTypedReachesTheLog()
    {
        s_messages.clear();
        // Keeps the previous handler so capture can forward to it and it can be reinstalled
        // afterwards.
        s_chained = qInstallMessageHandler(capture);
        const QString secret = CUserGroupDataBase::initialPassword("BASICOPERATOR");
        for (const QString &password : {QStringLiteral("Wrong-Secret"), secret}) {
            QLoginDialog dialog;
            // Lower case here, so the log check below ignores case when looking for the name.
            fill(&dialog, QStringLiteral("basicoperator"), password, dialog.captchaCode());
            dialog.loginButton()->click();
            // Steps past the wait that the first, wrong attempt sets, so the second is really
            // checked.
            s_now += LoginThrottle::FirstDelayMs;
        }
        qInstallMessageHandler(s_chained);
        s_chained = nullptr;
        // A non-empty log shows capture was active, so the checks below are not empty passes.
        QVERIFY(!s_messages.isEmpty()); // the store did log its opening
        for (const QString &line : qAsConst(s_messages)) {
            QVERIFY2(!line.contains(QStringLiteral("BASICOPERATOR"), Qt::CaseInsensitive), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("Wrong-Secret")), qPrintable(line));
            QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void startUpWithTheLoginOn()
    {
        // Off (the default): no dialog and an empty session.
        Startup::Session session;
        session.userName = QStringLiteral("left over");
        // With UseLogin unset, login succeeds without asking anything and clears any name left in
        // the session.
        QVERIFY(Startup::login(&session));
        QVERIFY(session.userName.isEmpty());
        QVERIFY(UiPrompt::history().isEmpty());

        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("UseLogin"), true);
        // Snapshot of the settings file, to prove the cancelled login writes nothing.
        const QByteArray before = settingsFile();

        // Cancelled after typing: the program is to end, and nothing typed is kept.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Rejected, [](QDialog *d) {
            auto *dialog = qobject_cast<QLoginDialog *>(d);
            fill(dialog, QStringLiteral("DESIGNER"), QStringLiteral("Typed-Secret"), dialog->captchaCode());
            dialog->rememberBox()->setChecked(true);
        }));
        // False means the program is to end.
        QVERIFY(!Startup::login(&session));
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("TOMBRA Card Print System Login"));
        QCOMPARE(settingsFile(), before);

        // A refused login keeps the dialog open: accepting is a login attempt.
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *d) {
            auto *dialog = qobject_cast<QLoginDialog *>(d);
            fill(dialog, QStringLiteral("DESIGNER"), QStringLiteral("Typed-Secret"), dialog->captchaCode());
        }));
        // The wrong password makes this login fail.
        QVERIFY(!Startup::login(&session));
        // Moves past DESIGNER's first wait so the next attempt is checked by the store.
        s_now += LoginThrottle::FirstDelayMs;

        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *d) {
            auto *dialog = qobject_cast<QLoginDialog *>(d);
            // Lowercase name and the real password; the session records the stored upper-case
            // name.
            fill(dialog, QStringLiteral("designer"), CUserGroupDataBase::initialPassword("DESIGNER"),
                 dialog->captchaCode());
        }));
        QVERIFY(Startup::login(&session));
        QCOMPARE(session.userName, QStringLiteral("DESIGNER"));
        QCOMPARE(session.deniedMenuActions, QStringList{QStringLiteral("UserAct")});
        QVERIFY(session.deniedPropertyGroups.isEmpty());
        QVERIFY(session.deniedDocks.isEmpty());
        // Six dialog items are denied to DESIGNER.
        QCOMPARE(session.deniedDialogItems.size(), 6);
    }

    // Another program renames the logged-in account to a name that is one
    // with its own (a zero-width space after it), and back: the check of
    // the running program keeps it logged in, as the account it is (its id),
    // the title names it as stored now, and User Account saves as it.
    void aRenameOfTheLoggedInAccountKeepsItLoggedIn()
    {
        QLoginDialog login;
        fill(&login, QStringLiteral("administrator"), CUserGroupDataBase::initialPassword("ADMINISTRATOR"),
             login.captchaCode());
        // Calls the OK handler directly instead of clicking the button.
        login.LoginBtn_Clicked();
        QCOMPARE(login.result(), 1);
        QVERIFY(login.userId() >= 0);
        // A second SQLite connection to the same file, acting as the other program.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        other.setDatabaseName(CUserGroupDataBase::databasePath());
        QVERIFY(other.open());
        // Each rename must change exactly one row.
        const auto rename = [&other](const QString &from, const QString &to) {
            QSqlQuery q(other);
            q.prepare(QStringLiteral("UPDATE users SET username = ? WHERE username = ?"));
            q.addBindValue(to);
            q.addBindValue(from);
            QVERIFY(q.exec());
            QCOMPARE(q.numRowsAffected(), 1);
        };
        const QString renamed = QStringLiteral("ADMINISTRATOR\u200B");
        // One window given the account's id at its login, one its name alone.
        for (const bool withId : {true, false}) {
            auto *window = new MainWindow(nullptr, nullptr);
            // Marks every draw view's undo stack clean before deleting the window, so no view
            // holds unsaved changes when it goes.
            const auto closeAll = qScopeGuard([&] {
                for (QMdiSubWindow *sub : window->mdiArea->subWindowList()) {
                    if (auto *view = qobject_cast<DrawView *>(sub->widget()))
                        view->undoStack()->setClean();
                }
                delete window;
            });
            // -1 stands for no id, so the window has only the name to go on.
            window->setLoggedInUser(QStringLiteral("ADMINISTRATOR"), withId ? login.userId() : -1);
            // Empty denied lists with no restriction, so UserAct is left enabled.
            window->applyPermissions({}, {}, {}, {}, false);
            window->retranslateUi(window);
            QVERIFY(window->checkAccount(false));
            UiPrompt::clearHistory();
            rename(QStringLiteral("ADMINISTRATOR"), renamed);
            // After the rename the check still passes without any prompt, and the window takes the
            // name as now stored.
            QVERIFY(window->checkAccount(false));
            QCOMPARE(window->loggedInUser(), renamed);
            QVERIFY2(window->windowTitle().contains(renamed), qPrintable(window->windowTitle()));
            QVERIFY(window->UserAct->isEnabled());
            QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
            rename(renamed, QStringLiteral("ADMINISTRATOR"));
            QVERIFY(window->checkAccount(false));
            QCOMPARE(window->loggedInUser(), QStringLiteral("ADMINISTRATOR"));
            QVERIFY(UiPrompt::history().isEmpty());
        }

        // User Account, opened for the account, saves as it after a rename.
        {
            QUserPermissionDialog dialog;
            // The dialog acts as the administrator, identified by id as well as name, before the
            // rename.
            dialog.setActingAccount(QStringLiteral("ADMINISTRATOR"), login.userId());
            rename(QStringLiteral("ADMINISTRATOR"), renamed);
            UserWidget *users = dialog.userPage();
            users->selectRow(users->manager().findRow(QStringLiteral("GUEST")));
            users->descriptionEdit()->setText(QStringLiteral("changed"));
            // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand as if
            // typed.
            emit users->descriptionEdit()->textEdited(QStringLiteral("changed"));
            UiPrompt::clearHistory();
            users->saveButton()->click();
            QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
            QVERIFY(!dialog.actingAccountLost());
            QSqlQuery q(other);
            // Read back through the other connection, so the change is confirmed in the database
            // file itself.
            QVERIFY(q.exec(QStringLiteral("SELECT description FROM users WHERE username = 'GUEST'")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("changed"));
        }
        // Restores the stored name for later cases.
        rename(renamed, QStringLiteral("ADMINISTRATOR"));
        other.close();
        // The handle is reset before removeDatabase so no QSqlDatabase still refers to the
        // connection when it is removed.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other program"));
    }
};

TOMBRA_TEST_MAIN(TestLogin)
#include "tst_login.moc"
