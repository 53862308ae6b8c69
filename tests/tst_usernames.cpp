#include "support/AccountDialogFixture.h"
#include "support/NameKeys.h"
#include "support/TestHarness.h"

#include "core/AppSettings.h"
#include "core/UiPrompt.h"
#include "users/CUserGroupDataBase.h"
#include "users/GroupWidget.h"
#include "users/LoginThrottle.h"
#include "users/QLoginDialog.h"
#include "users/QUserPermissionDialog.h"
#include "users/UserName.h"
#include "users/UserWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVector>

#include <sodium.h>

#include <memory>

// User and group names as they are typed, stored, looked up and compared.
namespace {

using namespace NameKeys;

const QString Commit = NameKeys::commit();
const QString Home = NameKeys::home();

// A script's name typed key by key, and what the name fields show for it:
// capitals, the cursor after what was typed.
struct Typed
{
    const char *script;
    Keys keys;
    QString shown;
};

QList<Typed> typedNames()
{
    return {
        {"Latin, sharp s", keysOf(QStringLiteral("weißer")), QStringLiteral("WEISSER")},
        {"Latin, sharp s then more", keysOf(QStringLiteral("weiße")) << QStringLiteral("x"),
         QStringLiteral("WEISSEX")},
        {"Latin, ligature fi", keysOf(QStringLiteral("\uFB01nn")), QStringLiteral("FINN")},
        {"Latin, ligature ffl and sharp s", keysOf(QStringLiteral("\uFB04u\u00DF")), QStringLiteral("FFLUSS")},
        {"Latin, sharp s before what is there", Keys{"a", "b", Home, QStringLiteral("\u00DF"), "c"},
         QStringLiteral("SSCAB")},
        {"Latin, apostrophe n", keysOf(QStringLiteral("\u0149o")), QStringLiteral("\u02BCNO")},
        {"Greek, final sigma", keysOf(QStringLiteral("\u03C3\u03BF\u03C6\u03CC\u03C2")),
         QStringLiteral("\u03A3\u039F\u03A6\u038C\u03A3")},
        {"Greek, iota with dialytika and tonos", keysOf(QStringLiteral("\u0390\u03B1")),
         QStringLiteral("\u0399\u0308\u0301\u0391")},
        {"Turkish, dotless i", keysOf(QStringLiteral("\u0131l\u0131k")), QStringLiteral("ILIK")},
        {"Turkish, dotted capital I", keysOf(QStringLiteral("\u0130zmir")), QStringLiteral("\u0130ZMIR")},
        {"Turkish, i and a combining dot", keysOf(QStringLiteral("i\u0307s")), QStringLiteral("I\u0307S")},
        {"Cyrillic", keysOf(QStringLiteral("\u0451\u0436\u0438\u043A")), QStringLiteral("\u0401\u0416\u0418\u041A")},
        {"Armenian ligature", keysOf(QStringLiteral("\u0587\u0561")), QStringLiteral("\u0535\u0552\u0531")},
        {"Deseret (pairs of UTF-16 units)", keysOf(QStringLiteral("\U00010428\U00010429")),
         QStringLiteral("\U00010400\U00010401")},
        {"CJK, by an input method", Keys{Commit + QStringLiteral("\u5C71\u7530"), Commit + QStringLiteral("\u592A")},
         QStringLiteral("\u5C71\u7530\u592A")},
        {"CJK, full-width letters", keysOf(QStringLiteral("\uFF41\uFF42")), QStringLiteral("\uFF21\uFF22")},
        {"combining marks", Keys{"e", QStringLiteral("\u0301"), "t", QStringLiteral("\u0308"), "e"},
         QStringLiteral("E\u0301T\u0308E")},
        {"zero-width space", keysOf(QStringLiteral("anna\u200B")), QStringLiteral("ANNA\u200B")},
        {"soft hyphen and joiner", keysOf(QStringLiteral("ab\u00ADc\u200D")), QStringLiteral("AB\u00ADC\u200D")},
    };
}

// The default-ignorable code points, drawn from (a few of each range).
const QVector<uint> &invisibles()
{
    static const QVector<uint> codes = {0x00AD, 0x034F, 0x061C, 0x115F, 0x1160, 0x17B4, 0x180B, 0x180E, 0x200B,
                                        0x200C, 0x200D, 0x200E, 0x200F, 0x202A, 0x202E, 0x2060, 0x2064, 0x2066,
                                        0x206F, 0x3164, 0xFE00, 0xFE0F, 0xFEFF, 0xFFA0, 0xFFF0, 0x1BCA0, 0x1D173,
                                        0xE0001, 0xE0020, 0xE007F, 0xE0100, 0xE01EF};
    return codes;
}

// Pieces of names in the scripts the forms take, by script: a name is
// written in one script (digits go with any).
const QList<QStringList> &pieces()
{
    static const QList<QStringList> scripts = {
        {QStringLiteral("anna"), QStringLiteral("wei\u00DF"), QStringLiteral("\u00E9t\u00E9"),
         QStringLiteral("\u0131\u015F\u0131k"), QStringLiteral("\u0130stanbul"), QStringLiteral("ng\u0169y\u1EC5n"),
         QStringLiteral("\u00C5se"), QStringLiteral("o'neil"), QStringLiteral("fiona"), QStringLiteral("ffion"),
         QStringLiteral("42")},
        {QStringLiteral("\u03C3\u03BF\u03C6\u03CC\u03C2"), QStringLiteral("\u03B1\u03B8\u03AE\u03BD\u03B1"),
         QStringLiteral("42")},
        {QStringLiteral("\u0451\u043B\u043A\u0430"), QStringLiteral("\u0436\u0443\u043A"), QStringLiteral("42")},
        {QStringLiteral("\u5C71\u7530"), QStringLiteral("\u592A\u90CE")},
        {QStringLiteral("\u0587"), QStringLiteral("\u0561\u0580\u0561")},
        {QStringLiteral("\U00010428"), QStringLiteral("\U00010429\U0001042A")},
    };
    return scripts;
}

// Variants of a name that show as it does, each made its own way.
enum class Alike { Invisible, Lower, Upper, Decomposed, Compatible, FullWidth, Ligature, Blanks };

QString variant(const QString &name, Alike how, QRandomGenerator &random)
{
    switch (how) {
    case Alike::Invisible: {
        QVector<uint> text = name.toUcs4();
        const int count = random.bounded(1, 4);
        for (int i = 0; i < count; ++i)
            text.insert(random.bounded(text.size() + 1), invisibles().at(random.bounded(invisibles().size())));
        return QString::fromUcs4(text.constData(), text.size());
    }
    case Alike::Lower:
        return name.toLower();
    case Alike::Upper:
        return name.toUpper();
    case Alike::Decomposed:
        return name.normalized(QString::NormalizationForm_D);
    case Alike::Compatible:
        return name.normalized(QString::NormalizationForm_KC);
    case Alike::FullWidth: {
        QString text;
        for (const QChar c : name)
            text += c.unicode() > 0x20 && c.unicode() < 0x7F ? QChar(c.unicode() - 0x20 + 0xFF00) : c;
        return text;
    }
    case Alike::Ligature:
        return QString(name).replace(QStringLiteral("ffi"), QStringLiteral("\uFB03"))
            .replace(QStringLiteral("fi"), QStringLiteral("\uFB01"))
            .replace(QStringLiteral("ff"), QStringLiteral("\uFB00"));
    case Alike::Blanks:
        return QStringLiteral(" \u00A0") + QString(name).replace(QLatin1Char(' '), QStringLiteral("\u3000")) + QLatin1Char(' ');
    }
    return name;
}

} // namespace

class TestUserNames : public QObject, protected AccountDialogFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }

    void init()
    {
        QFile::remove(CUserGroupDataBase::databasePath());
        LoginThrottle::instance().clear();
        UiPrompt::clearHistory();
        reopen();
    }

    void cleanup() { close(); }

    // Each script's name typed key by key into each name field (the users
    // and the groups page, the login) shows in capitals as typed: after
    // every key the field holds the capitals of what was typed so far, in
    // order, the cursor after them.
    void namesShowAsTyped_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("shown");
        for (const Typed &typed : typedNames())
            QTest::newRow(typed.script) << typed.keys << typed.shown;
    }

    void namesShowAsTyped()
    {
        QFETCH(Keys, keys);
        QFETCH(QString, shown);
        QLoginDialog login;
        m_users->addButton()->click();
        m_groups->addButton()->click();
        for (QLineEdit *edit : {m_users->nameEdit(), m_groups->nameEdit(), login.userNameEdit()}) {
            edit->clear();
            Keys so;
            for (const QString &key : keys) {
                typeKeys(edit, {key});
                so << key;
                const QString expected = UserName::capitals(typedText(so));
                QVERIFY2(edit->text() == expected, qPrintable(codes(edit->text()) + " / " + codes(expected)));
            }
            QVERIFY2(edit->text() == shown, qPrintable(codes(edit->text()) + " / " + codes(shown)));
            // The cursor stands after the last key typed.
            if (!keys.contains(Home))
                QCOMPARE(edit->cursorPosition(), shown.size());
        }
    }

    // The name is stored as the field shows it, and logs in typed the same
    // way, key by key.
    void aNameIsStoredAsTypedAndLogsIn_data() { namesShowAsTyped_data(); }

    void aNameIsStoredAsTypedAndLogsIn()
    {
        QFETCH(Keys, keys);
        QFETCH(QString, shown);
        addUser(keys, QStringLiteral("pw"));
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
        QVERIFY2(storedNames(m_db, "users", "username").contains(shown), qPrintable(codes(shown)));

        QLoginDialog login;
        typeKeys(login.userNameEdit(), keys);
        QCOMPARE(logIn(&login, QStringLiteral("pw")), shown);
    }

    // "guest" with a zero-width space shows as GUEST: it is that account.
    // It is no new account, logs in as GUEST, and waits as GUEST waits.
    void aNameThatShowsAsAnotherIsThatName()
    {
        addUser(keysOf(QStringLiteral("guest\u200B")), QStringLiteral("pw"));
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Username already exists."));
        QCOMPARE(storedNames(m_db, "users", "username").filter(QStringLiteral("GUEST")), QStringList{"GUEST"});

        QLoginDialog login;
        typeKeys(login.userNameEdit(), keysOf(QStringLiteral("\uFF47uest\u200B")));
        QCOMPARE(logIn(&login, CUserGroupDataBase::initialPassword(QStringLiteral("GUEST"))),
                 QStringLiteral("GUEST"));

        LoginThrottle::instance().failed(QStringLiteral("GU\u00ADEST"));
        QVERIFY(LoginThrottle::instance().remainingMs(QStringLiteral("GUEST")) > 0);
    }

    // The check inside the change: a name that shows alike stored by
    // another program after the form found the name free is refused all
    // the same, and nothing is stored.
    void theDatabaseHoldsOneOfEachName()
    {
        m_users->addButton()->click();
        typeKeys(m_users->nameEdit(), keysOf(QStringLiteral("wei\u00DFer")));
        m_users->passwordEdit()->setText(QStringLiteral("pw"));
        m_users->confirmEdit()->setText(QStringLiteral("pw"));
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(CUserGroupDataBase::databasePath());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO users (username, groupname, password, actived) "
                                          "VALUES ('WEI\u00DFER', 'BASIC', '', 1)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        m_users->saveButton()->click();
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Username already exists."));
        QCOMPARE(storedNames(m_db, "users", "username").filter(QStringLiteral("WEI")),
                 QStringList{QStringLiteral("WEI\u00DFER")});

        // The group editor keeps one of each group name the same way.
        m_groups->addButton()->click();
        typeKeys(m_groups->nameEdit(), keysOf(QStringLiteral("oper\u200Dator")));
        m_groups->saveButton()->click();
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("Group name already exists."));
        QCOMPARE(storedNames(m_db, "groups", "groupname").filter(QStringLiteral("OPER")),
                 QStringList{QStringLiteral("OPERATOR")});
    }

    // A database an earlier version wrote still logs in: a name stored in
    // lower case, and two names that show alike (each by its own name as
    // stored); an existing account of a lower-case name is edited as such.
    void existingDatabasesStillLogIn()
    {
        const QString hash = CUserGroupDataBase::hashPassword(QStringLiteral("pw"));
        for (const QString &name : {QStringLiteral("anna"), QStringLiteral("GUEST\u200B")}) {
            QSqlQuery q(m_db);
            q.prepare(QStringLiteral("INSERT INTO users (username, groupname, password, actived) VALUES (?, 'BASIC', ?, 1)"));
            q.addBindValue(name);
            q.addBindValue(hash);
            QVERIFY(q.exec());
        }
        const auto loginAs = [this](const QString &typed, const QString &password) {
            QLoginDialog login;
            typeKeys(login.userNameEdit(), keysOf(typed));
            return logIn(&login, password);
        };
        QCOMPARE(loginAs(QStringLiteral("anna"), QStringLiteral("pw")), QStringLiteral("anna"));
        QCOMPARE(loginAs(QStringLiteral("ANNA"), QStringLiteral("pw")), QStringLiteral("anna"));
        QCOMPARE(loginAs(QStringLiteral("guest"), CUserGroupDataBase::initialPassword(QStringLiteral("GUEST"))),
                 QStringLiteral("GUEST"));
        QCOMPARE(loginAs(QStringLiteral("guest\u200B"), QStringLiteral("pw")), QStringLiteral("GUEST\u200B"));

        reopen();
        const int row = m_users->manager().findRow(QStringLiteral("anna"));
        QVERIFY(row >= 0);
        m_users->selectRow(row);
        // Shown as stored: the form names the account it edits.
        QCOMPARE(m_users->nameEdit()->text(), QStringLiteral("anna"));
        m_users->descriptionEdit()->setText(QStringLiteral("kept"));
        emit m_users->descriptionEdit()->textEdited(QStringLiteral("kept"));
        m_users->saveButton()->click();
        QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral("SELECT description FROM users WHERE username = 'anna'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("kept"));
    }

    // Generated names of every script, and their variants: each variant
    // that shows as its name (invisible characters anywhere, another case,
    // decomposed or in compatibility form, full-width, with ligatures, with
    // other blanks) is the same name, and one with a character more that
    // shows is another name; by the rule, the lookup of the login, the
    // wait after failed logins, and the users and groups pages' check that
    // a name is free. A fixed seed here; TOMBRA_GENERATED_RUNS asks for more.
    void namesThatShowAlikeAreOne()
    {
        const int runs = qMax(3000, qEnvironmentVariableIntValue("TOMBRA_GENERATED_RUNS"));
        QRandomGenerator random(113);
        int alike = 0;
        int other = 0;
        int stored = 0;
        QSet<QString> keys;
        for (int run = 0; run < runs; ++run) {
            QString name;
            const QStringList &script = pieces().at(random.bounded(pieces().size()));
            const int count = random.bounded(1, 4);
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    name += random.bounded(3) == 0 ? QStringLiteral(" ") : QString();
                name += script.at(random.bounded(script.size()));
            }
            const auto how = Alike(random.bounded(int(Alike::Blanks) + 1));
            const QString same = variant(name, how, random);
            const QString shown = UserName::capitals(name).trimmed();
            QVERIFY2(UserName::same(name, same), qPrintable(codes(name) + " / " + codes(same)));
            QVERIFY2(UserName::same(shown, same), qPrintable(codes(shown) + " / " + codes(same)));
            QCOMPARE(UserName::key(UserName::shown(same)), UserName::key(same));
            QVERIFY(!UserName::key(same).isEmpty());
            ++alike;
            // A character more that shows: another name.
            QVector<uint> longer = same.toUcs4();
            longer.insert(random.bounded(longer.size() + 1), random.bounded(2) ? uint('Q') : uint(0x0416));
            const QString different = QString::fromUcs4(longer.constData(), longer.size());
            QVERIFY2(!UserName::same(name, different), qPrintable(codes(name) + " / " + codes(different)));
            ++other;

            // Through the forms, the login and the wait, for names not made
            // before (a share of the runs: each stores an account).
            if (run % 50 != 0 || keys.contains(UserName::key(name)))
                continue;
            keys << UserName::key(name);
            ++stored;
            addUser(keysOf(name), QStringLiteral("pw"));
            QVERIFY2(UiPrompt::history().isEmpty(),
                     qPrintable(codes(name) + ": " + UiPrompt::lastRequest().text + " "
                                + storedNames(m_db, "users", "username").join(QLatin1Char('|'))));
            // Refused as taken; or, holding a character that turns the
            // direction of the text, for that.
            const bool turns = !UserName::refusal(same).isEmpty();
            addUser(keysOf(same), QStringLiteral("pw"));
            QCOMPARE(UiPrompt::lastRequest().text,
                     turns ? UserName::refusal(same) : QStringLiteral("Username already exists."));
            // The refused form is given up.
            m_users->setValue(-1);
            UiPrompt::clearHistory();
            QLoginDialog login;
            typeKeys(login.userNameEdit(), keysOf(same));
            QCOMPARE(logIn(&login, QStringLiteral("pw")), shown);
            LoginThrottle::instance().failed(same);
            QVERIFY(LoginThrottle::instance().remainingMs(shown) > 0);
            LoginThrottle::instance().clear();
            m_groups->addButton()->click();
            typeKeys(m_groups->nameEdit(), keysOf(name));
            m_groups->saveButton()->click();
            QVERIFY2(UiPrompt::history().isEmpty(), qPrintable(UiPrompt::lastRequest().text));
            m_groups->addButton()->click();
            typeKeys(m_groups->nameEdit(), keysOf(same));
            m_groups->saveButton()->click();
            QCOMPARE(UiPrompt::lastRequest().text,
                     turns ? UserName::refusal(same) : QStringLiteral("Group name already exists."));
            m_groups->setValue(-1);
            UiPrompt::clearHistory();
        }
        qInfo("Names that show alike: %d names with a variant that shows alike, %d with one that does not, "
              "%d of them through the forms and the login",
              alike, other, stored);
    }
};

TOMBRA_TEST_MAIN(TestUserNames)
#include "tst_usernames.moc"
