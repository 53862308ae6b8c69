// Names that show as one another, drawn from Unicode's confusable data (UTS
// #39) as ICU holds it, judged by ICU's own spoof checker apart from the
// program's key; names that turn the direction of the text or mix scripts;
// and users databases an earlier version wrote that hold names that are
// one name now. Typed key by key into the forms and the login.
#include "support/AccountDialogFixture.h"
#include "support/NameKeys.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "core/UiPrompt.h"
#include "users/CUserGroupDataBase.h"
#include "users/LoginThrottle.h"
#include "users/QLoginDialog.h"
#include "users/UserName.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <sodium.h>

using namespace NameKeys;

namespace {

const UChar *utf16(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

// ICU's judgement, apart from the program's key: two texts are confusable
// when its checker says so (skeletons of every kind, UTS #39 section 4);
// a text is refused by UTS #39's highly restrictive level, mixed number
// systems or a doubled mark (section 5).
class Oracle
{
public:
    Oracle()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_confusable = uspoof_open(&status);
        uspoof_setChecks(m_confusable, USPOOF_CONFUSABLE, &status);
        m_restricted = uspoof_open(&status);
        uspoof_setChecks(m_restricted, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS | USPOOF_INVISIBLE, &status);
        uspoof_setRestrictionLevel(m_restricted, USPOOF_HIGHLY_RESTRICTIVE);
        Q_ASSERT(U_SUCCESS(status));
    }
    ~Oracle()
    {
        uspoof_close(m_confusable);
        uspoof_close(m_restricted);
    }
    Oracle(const Oracle &) = delete;
    Oracle &operator=(const Oracle &) = delete;

    bool confusable(const QString &a, const QString &b) const
    {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t result = uspoof_areConfusable(m_confusable, utf16(a), a.size(), utf16(b), b.size(), &status);
        return U_SUCCESS(status) && result != 0;
    }

    bool refused(const QString &text) const
    {
        for (const uint code : text.toUcs4()) {
            if (u_hasBinaryProperty(UChar32(code), UCHAR_BIDI_CONTROL))
                return true;
        }
        UErrorCode status = U_ZERO_ERROR;
        return (uspoof_check(m_restricted, utf16(text), text.size(), nullptr, &status) & USPOOF_ALL_CHECKS) != 0;
    }

    QString skeleton(const QString &text) const
    {
        UChar out[64];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uspoof_getSkeleton(m_confusable, 0, utf16(text), text.size(), out, 64, &status);
        return U_SUCCESS(status) ? QString::fromUtf16(reinterpret_cast<const char16_t *>(out), length) : QString();
    }

private:
    USpoofChecker *m_confusable = nullptr;
    USpoofChecker *m_restricted = nullptr;
};

constexpr int Shares = 4;

const Oracle &oracle()
{
    static const Oracle made;
    return made;
}

// The confusable classes of UTS #39's data: letters and digits of the
// Basic and Supplementary planes that show as one another (one skeleton),
// each as a name field shows it (a capital, composed, nothing invisible),
// so that what is typed is what shows.
const QList<QVector<uint>> &confusableClasses()
{
    static const QList<QVector<uint>> classes = [] {
        QHash<QString, QVector<uint>> bySkeleton;
        QStringList order;
        for (uint code = 0x21; code < 0x20000; ++code) {
            const int8_t type = u_charType(UChar32(code));
            const bool letter = type == U_UPPERCASE_LETTER || type == U_LOWERCASE_LETTER || type == U_TITLECASE_LETTER
                                || type == U_OTHER_LETTER || type == U_MODIFIER_LETTER;
            if (!letter && type != U_DECIMAL_DIGIT_NUMBER)
                continue;
            if (u_hasBinaryProperty(UChar32(code), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
                continue;
            const QString text = QString::fromUcs4(&code, 1);
            if (text.toUpper() != text || text.normalized(QString::NormalizationForm_KC) != text
                || text.normalized(QString::NormalizationForm_D) != text)
                continue;
            const QString skeleton = oracle().skeleton(text);
            if (skeleton.isEmpty())
                continue;
            if (!bySkeleton.contains(skeleton))
                order << skeleton;
            bySkeleton[skeleton] << code;
        }
        QList<QVector<uint>> found;
        for (const QString &skeleton : qAsConst(order)) {
            if (bySkeleton.value(skeleton).size() > 1)
                found << bySkeleton.value(skeleton);
        }
        return found;
    }();
    return classes;
}

// Variants of a name drawn from the classes: each character changed for
// another of its class, or (`other`) one changed for a character of
// another class.
struct Drawn
{
    QString name;
    QString alike;
    QString other;
};

// The members of the classes by their script (digits and other characters
// of every script under Common): a name is drawn in one script, as an
// operator writes one.
struct Member
{
    int inClass;
    uint code;
};

const QList<QVector<Member>> &membersByScript()
{
    static const QList<QVector<Member>> scripts = [] {
        QMap<int, QVector<Member>> by;
        const QList<QVector<uint>> &classes = confusableClasses();
        for (int c = 0; c < classes.size(); ++c) {
            for (const uint code : classes.at(c)) {
                UErrorCode status = U_ZERO_ERROR;
                by[int(uscript_getScript(UChar32(code), &status))] << Member{c, code};
            }
        }
        QList<QVector<Member>> found;
        for (const QVector<Member> &members : qAsConst(by)) {
            if (members.size() >= 8)
                found << members;
        }
        return found;
    }();
    return scripts;
}

Drawn draw(QRandomGenerator &random)
{
    const QList<QVector<uint>> &classes = confusableClasses();
    const QVector<Member> &script = membersByScript().at(random.bounded(membersByScript().size()));
    QVector<int> chosen;
    QVector<uint> name;
    QVector<uint> alike;
    const int length = random.bounded(2, 7);
    for (int i = 0; i < length; ++i) {
        const Member member = script.at(random.bounded(script.size()));
        const QVector<uint> &mates = classes.at(member.inClass);
        chosen << member.inClass;
        name << member.code;
        alike << (random.bounded(2) ? mates.at(random.bounded(mates.size())) : member.code);
    }
    QVector<uint> other = alike;
    const int at = random.bounded(other.size());
    int another = random.bounded(classes.size());
    if (another == chosen.at(at))
        another = (another + 1) % classes.size();
    other[at] = classes.at(another).at(random.bounded(classes.at(another).size()));
    return {QString::fromUcs4(name.constData(), name.size()), QString::fromUcs4(alike.constData(), alike.size()),
            QString::fromUcs4(other.constData(), other.size())};
}

QString hashOf(const QString &password)
{
    return CUserGroupDataBase::hashPassword(password);
}

void insertUser(const QSqlDatabase &db, const QString &name, const QString &password)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO users (username, groupname, password, actived) VALUES (?, 'BASIC', ?, 1)"));
    q.addBindValue(name);
    q.addBindValue(hashOf(password));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

qint64 idOf(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id FROM users WHERE username = ?"));
    q.addBindValue(name);
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace

class TestConfusableNames : public QObject, protected AccountDialogFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CUserGroupDataBase::setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        QVERIFY(confusableClasses().size() > 100);
    }

    void init()
    {
        QFile::remove(CUserGroupDataBase::databasePath());
        LoginThrottle::instance().clear();
        UiPrompt::clearHistory();
        reopen();
    }

    void cleanup() { close(); }

    // Names drawn from the confusable classes, a variant of each that
    // shows alike and one with a character of another class: the key makes
    // two names one exactly when ICU's checker finds them confusable. A
    // share of them goes through the users page, the groups page and the
    // login, typed key by key: a name the checker finds restricted is
    // refused with a word, one confusable with a stored name is refused as
    // taken, and the login typed as the variant is the stored account. No
    // two names stored are ever confusable.
    void keyIsTheConfusableRelation_data() { TestParts::addShares(Shares); }

    void keyIsTheConfusableRelation()
    {
        const int rounds = qMax(4000, qEnvironmentVariableIntValue("TOMBRA_GENERATED_RUNS"));
        QRandomGenerator random(39);
        int pairs = 0;
        int one = 0;
        int typed = 0;
        int refused = 0;
        int taken = 0;
        int throughForms = 0;
        for (int round = 0; round < rounds; ++round) {
            const Drawn drawn = draw(random);
            if (!TestParts::inShare(round))
                continue;
            for (const QString &variant : {drawn.alike, drawn.other}) {
                const bool confusable = oracle().confusable(drawn.name, variant);
                QVERIFY2(UserName::same(drawn.name, variant) == confusable,
                         qPrintable(codes(drawn.name) + " / " + codes(variant)));
                ++pairs;
                one += confusable ? 1 : 0;
            }
            if ((round / Shares) % 10 != 0)
                continue;
            // Through the forms and the login.
            ++throughForms;
            const QStringList before = storedNames(m_db, "users", "username");
            const auto takenBy = [&](const QString &name, const QStringList &stored) {
                for (const QString &s : stored) {
                    if (s == name || oracle().confusable(UserName::shown(s), name))
                        return true;
                }
                return false;
            };
            const auto expected = [&](const QString &name, const QStringList &stored) {
                if (oracle().refused(name))
                    return UserName::refusal(name);
                return takenBy(name, stored) ? QStringLiteral("Username already exists.") : QString();
            };
            UiPrompt::clearHistory();
            addUser(keysOf(drawn.name), QStringLiteral("pw"));
            const QString first = expected(drawn.name, before);
            QCOMPARE(UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text, first);
            refused += oracle().refused(drawn.name) ? 1 : 0;
            m_users->setValue(-1);
            UiPrompt::clearHistory();
            const QStringList after = storedNames(m_db, "users", "username");
            QCOMPARE(after.size(), before.size() + (first.isEmpty() ? 1 : 0));
            // The variant that shows alike is never a second account.
            addUser(keysOf(drawn.alike), QStringLiteral("pw2"));
            const QString second = expected(drawn.alike, after);
            QVERIFY2(!second.isEmpty() || !first.isEmpty(), qPrintable(codes(drawn.alike)));
            QCOMPARE(UiPrompt::history().isEmpty() ? QString() : UiPrompt::lastRequest().text, second);
            taken += second == QLatin1String("Username already exists.") ? 1 : 0;
            m_users->setValue(-1);
            UiPrompt::clearHistory();
            // The group page judges group names alike.
            m_groups->addButton()->click();
            typeKeys(m_groups->nameEdit(), keysOf(drawn.alike));
            m_groups->saveButton()->click();
            const QStringList groups = storedNames(m_db, "groups", "groupname");
            const bool groupRefused = oracle().refused(drawn.alike);
            if (groupRefused)
                QCOMPARE(UiPrompt::lastRequest().text, UserName::refusal(drawn.alike));
            m_groups->setValue(-1);
            UiPrompt::clearHistory();
            if (first.isEmpty()) {
                QLoginDialog login;
                typeKeys(login.userNameEdit(), keysOf(drawn.alike));
                QCOMPARE(logIn(&login, QStringLiteral("pw")), UserName::capitals(drawn.name));
                ++typed;
            }
            const QStringList stored = storedNames(m_db, "users", "username") + groups;
            for (int i = 0; i < stored.size(); ++i) {
                for (int j = i + 1; j < stored.size(); ++j) {
                    const bool sameTable = (i < stored.size() - groups.size()) == (j < stored.size() - groups.size());
                    QVERIFY2(!sameTable || !oracle().confusable(stored.at(i), stored.at(j)),
                             qPrintable(codes(stored.at(i)) + " / " + codes(stored.at(j))));
                }
            }
        }
        qInfo("Confusable names: %d pairs judged (%d of them one name), %d through the forms (%d refused for "
              "their scripts or digits, %d variants refused as taken), %d logged in typed as their variant",
              pairs, one, throughForms, refused, taken, typed);
    }

    // Names that show as something they are not are refused by both forms
    // with the word why, and nothing is stored.
    void namesThatShowFalselyAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("word");
        const QString direction = QStringLiteral("turns the direction of the text");
        QTest::newRow("right-to-left override") << QStringLiteral("\u202EROTARTSINIMDA") << direction;
        for (const uint code : {0x061Cu, 0x200Eu, 0x200Fu, 0x202Au, 0x202Bu, 0x202Cu, 0x202Du, 0x2066u, 0x2067u,
                                0x2068u, 0x2069u}) {
            QVector<uint> name = {'A', 'B', code, 'C'};
            QTest::newRow(qPrintable(QStringLiteral("direction control U+%1").arg(code, 4, 16, QLatin1Char('0'))))
                << QString::fromUcs4(name.constData(), name.size()) << direction;
        }
        const QString scripts = QStringLiteral("mixes letters of the scripts");
        QTest::newRow("Latin with a Cyrillic capital A") << QStringLiteral("\u0410DMINISTRATOR") << scripts;
        QTest::newRow("Latin with a Greek omicron") << QStringLiteral("OPERAT\u039FR") << scripts;
        QTest::newRow("Cyrillic with a Latin o") << QStringLiteral("\u0451\u043Bo") << scripts;
        QTest::newRow("Latin with Armenian") << QStringLiteral("ANNA\u0531") << scripts;
        QTest::newRow("digits of two systems") << QStringLiteral("12\u0661") << QStringLiteral("number systems");
        QTest::newRow("a mark twice") << QStringLiteral("ANNE\u0301\u0301") << QStringLiteral("the same mark twice");
    }

    void namesThatShowFalselyAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, word);
        QVERIFY(oracle().refused(name));
        const QStringList users = storedNames(m_db, "users", "username");
        const QStringList groups = storedNames(m_db, "groups", "groupname");
        addUser(keysOf(name), QStringLiteral("pw"));
        QVERIFY2(UiPrompt::lastRequest().text.contains(word), qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save user"));
        m_users->setValue(-1);
        m_groups->addButton()->click();
        typeKeys(m_groups->nameEdit(), keysOf(name));
        m_groups->saveButton()->click();
        QVERIFY2(UiPrompt::lastRequest().text.contains(word), qPrintable(UiPrompt::lastRequest().text));
        QCOMPARE(UiPrompt::lastRequest().title, QStringLiteral("Save group"));
        QCOMPARE(storedNames(m_db, "users", "username"), users);
        QCOMPARE(storedNames(m_db, "groups", "groupname"), groups);
    }

    // A users database an earlier version wrote, holding names that are
    // one name now (another case, "ß" and "SS", a ligature, an invisible
    // character, a letter of another script that shows alike, a character
    // turning the direction of the text), each account with a password of
    // its own. Every account logs in as itself by its own password, typed
    // key by key as stored; the users page shows each name as stored and
    // names the sets to the administrator; two of one name sharing a
    // password are refused with what to do.
    void earlierDatabasesLogInEachAccount_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("sharp s") << QStringList{QStringLiteral("WEISSER"), QStringLiteral("WEI\u00DFER")};
        QTest::newRow("small letters") << QStringList{QStringLiteral("ANNA"), QStringLiteral("anna")};
        QTest::newRow("ligature") << QStringList{QStringLiteral("FINN"), QStringLiteral("\uFB01nn")};
        QTest::newRow("zero-width space")
            << QStringList{QStringLiteral("GUEST"), QStringLiteral("GUEST\u200B"), QStringLiteral("guest")};
        QTest::newRow("Cyrillic capital A")
            << QStringList{QStringLiteral("ADMINISTRATOR"), QStringLiteral("\u0410DMINISTRATOR")};
        QTest::newRow("digit one and capital I") << QStringList{QStringLiteral("BILL"), QStringLiteral("B1LL")};
        QTest::newRow("right-to-left override")
            << QStringList{QStringLiteral("ROTARTSINIMDA"), QStringLiteral("\u202EROTARTSINIMDA")};
    }

    void earlierDatabasesLogInEachAccount()
    {
        QFETCH(QStringList, names);
        // The built-in accounts keep their passwords; the others get their own.
        QStringList passwords;
        for (int i = 0; i < names.size(); ++i) {
            const bool builtIn = CUserGroupDataBase::builtInUsers().contains(names.at(i));
            passwords << (builtIn ? CUserGroupDataBase::initialPassword(names.at(i)) : QStringLiteral("pw%1").arg(i));
            if (!builtIn)
                insertUser(m_db, names.at(i), passwords.last());
        }
        for (const QString &name : names)
            QVERIFY(UserName::same(name, names.first()));
        reopen();
        for (int i = 0; i < names.size(); ++i) {
            // Typed as stored, and as any other of its set.
            for (const QString &typedName : names) {
                QLoginDialog login;
                typeKeys(login.userNameEdit(), keysOf(typedName));
                QCOMPARE(logIn(&login, passwords.at(i)), names.at(i));
                QCOMPARE(login.userId(), idOf(m_db, names.at(i)));
            }
            // The users page shows the name as stored, and asks of it so.
            const int row = m_users->manager().findRow(names.at(i));
            QVERIFY(row >= 0);
            m_users->selectRow(row);
            QCOMPARE(m_users->nameEdit()->text(), names.at(i));
        }
        QVERIFY(m_users->namesNotice()->isVisibleTo(m_users));
        for (const QString &name : names)
            QVERIFY2(m_users->namesNotice()->text().contains(UserName::spelledOut(name)),
                     qPrintable(m_users->namesNotice()->text()));

        // Two of one name with one password: neither logs in, and the
        // operator reads what is to be done.
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("UPDATE users SET password = ? WHERE username = ?"));
        q.addBindValue(hashOf(passwords.first()));
        q.addBindValue(names.at(1));
        QVERIFY(q.exec());
        UiPrompt::clearHistory();
        QLoginDialog login;
        typeKeys(login.userNameEdit(), keysOf(names.first()));
        QCOMPARE(logIn(&login, passwords.first()), QString());
        QVERIFY2(UiPrompt::lastRequest().text.contains(QLatin1String("Several accounts have this name")),
                 qPrintable(UiPrompt::lastRequest().text));
        // A wrong password reads as any refusal.
        LoginThrottle::instance().clear();
        QLoginDialog wrong;
        typeKeys(wrong.userNameEdit(), keysOf(names.first()));
        QCOMPARE(logIn(&wrong, QStringLiteral("no such password")), QString());
        QCOMPARE(UiPrompt::lastRequest().text, QStringLiteral("User name or password incorrect."));
    }

    // Databases of earlier versions drawn from the confusable classes: two
    // names that are one, each with its own password, both log in as
    // themselves.
    void earlierDatabasesOfDrawnNames()
    {
        QRandomGenerator random(4);
        int accounts = 0;
        QSet<QString> used;
        for (int round = 0; round < 12; ++round) {
            Drawn drawn = draw(random);
            if (drawn.name == drawn.alike || used.contains(UserName::key(drawn.name))
                || UserName::key(drawn.name).isEmpty())
                continue;
            used << UserName::key(drawn.name);
            insertUser(m_db, drawn.name, QStringLiteral("first"));
            insertUser(m_db, drawn.alike, QStringLiteral("second"));
            for (const auto &account : {qMakePair(drawn.name, QStringLiteral("first")),
                                        qMakePair(drawn.alike, QStringLiteral("second"))}) {
                QLoginDialog login;
                typeKeys(login.userNameEdit(), keysOf(account.first));
                QCOMPARE(logIn(&login, account.second), account.first);
                ++accounts;
            }
        }
        qInfo("Earlier databases of drawn names: %d accounts logged in as themselves", accounts);
        QVERIFY(accounts >= 10);
    }
};

TOMBRA_TEST_MAIN(TestConfusableNames)
#include "tst_confusablenames.moc"
