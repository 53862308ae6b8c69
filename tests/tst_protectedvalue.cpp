/*
 * Tests how ProtectedValue seals a value into text and opens it again, along with the rules for
 * its key file. protect returns text that starts with a four-character prefix followed by base64.
 * unprotect and unprotectText reverse that, using a 32-byte key file that the first write creates
 * with mode 0600. Because init deletes the key before every test, each test's first protect makes
 * a new key. The tests check that altered or foreign texts fail and clear the output, that reading
 * never creates a key, and that a key file others can read, or a link in its place, stops both
 * reading and writing.
 */
#include "support/TestHarness.h"

#include "core/ProtectedValue.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

class TestProtectedValue : public QObject
{
    Q_OBJECT
private slots:
    // Qt runs init before each test function, so no test sees a key left behind by another.
    void init() { QFile::remove(ProtectedValue::keyFilePath()); }

    void roundTripKeepsTheSecretOutOfTheStoredText()
    {
        const QString secret = QStringLiteral("FFFFFFFFFFFF pässwörd");
        const QString stored = ProtectedValue::protect(secret);
        QVERIFY(ProtectedValue::isProtected(stored));
        // The secret is looked for in the stored text and in the bytes decoded after the
        // four-character prefix, so it must be absent in both forms.
        QVERIFY(!stored.contains(QStringLiteral("FFFF")));
        QVERIFY(!QByteArray::fromBase64(stored.mid(4).toLatin1()).contains("FFFF"));
        // A fresh nonce each time.
        QVERIFY(ProtectedValue::protect(secret) != stored);

        bool ok = false;
        QCOMPARE(ProtectedValue::unprotectText(stored, &ok), secret);
        QVERIFY(ok);
        // An empty byte array still round trips, giving back an empty string.
        QCOMPARE(ProtectedValue::unprotectText(ProtectedValue::protect(QByteArray())), QString());

        const QFileInfo key(ProtectedValue::keyFilePath());
        QVERIFY(key.exists());
        QCOMPARE(key.size(), qint64(32));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(key.filePath()).constData(), &st), 0);
        // Only the permission bits are compared: read and write for the owner, nothing for group
        // or others.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void changedOrForeignTextsStayClosed_data()
    {
        QTest::addColumn<QString>("stored");
        const QString good = ProtectedValue::protect(QByteArray("1234"));
        QByteArray sealed = QByteArray::fromBase64(good.mid(4).toLatin1());
        // Flipping the low bit of the last byte keeps the base64 valid, so the failure has to come
        // from checking the sealed bytes, not from decoding.
        sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 0x01);
        QTest::newRow("one bit changed") << QStringLiteral("pv1:") + QString::fromLatin1(sealed.toBase64());
        // Twenty characters is the prefix plus sixteen base64 characters, a sealed value cut
        // short.
        QTest::newRow("cut short") << good.left(20);
        QTest::newRow("prefix only") << QStringLiteral("pv1:");
        QTest::newRow("plain hex") << QStringLiteral("FFFFFFFFFFFF");
        QTest::newRow("empty") << QString();
    }

    void changedOrForeignTextsStayClosed()
    {
        QFETCH(QString, stored);
        // The output starts non-empty, so the test shows that a failed unprotect clears it rather
        // than leaving it as it was.
        QByteArray plain("left over");
        QVERIFY(!ProtectedValue::unprotect(stored, &plain));
        QVERIFY(plain.isEmpty());
    }

    void anotherKeyCannotOpenAValue()
    {
        const QString stored = ProtectedValue::protect(QByteArray("secret"));
        QVERIFY(QFile::remove(ProtectedValue::keyFilePath()));
        // isProtected looks only at the text, so the stored value still counts as protected after
        // its key is gone.
        QVERIFY(!ProtectedValue::isProtected(QString()) && ProtectedValue::isProtected(stored));
        // Reading never makes a key.
        QByteArray plain;
        QVERIFY(!ProtectedValue::unprotect(stored, &plain));
        QVERIFY(!QFile::exists(ProtectedValue::keyFilePath()));
        // A new key is made on the next write, and the old value stays closed.
        QVERIFY(!ProtectedValue::protect(QByteArray("x")).isEmpty());
        QVERIFY(!ProtectedValue::unprotect(stored, &plain));
    }

    void aKeyFileOthersCanReachIsRefused()
    {
        const QString stored = ProtectedValue::protect(QByteArray("secret"));
        const QString path = ProtectedValue::keyFilePath();
        // With 0644, group and others can read the key. Both reading and writing must then fail,
        // and putting 0600 back makes the same stored value open again.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QByteArray plain;
        QVERIFY(!ProtectedValue::unprotect(stored, &plain));
        QVERIFY(ProtectedValue::protect(QByteArray("x")).isEmpty());
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        QVERIFY(ProtectedValue::unprotect(stored, &plain));
        QCOMPARE(plain, QByteArray("secret"));

        // A link in place of the key file is not followed.
        const QString elsewhere = TestHarness::makeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/k");
        QVERIFY(QFile::rename(path, elsewhere));
        // The key file is moved and a symbolic link to it takes its place. The target still holds
        // the right key, so the refusal can only come from the link.
        QVERIFY(QFile::link(elsewhere, path));
        QVERIFY(!ProtectedValue::unprotect(stored, &plain));
        QVERIFY(ProtectedValue::protect(QByteArray("x")).isEmpty());
        QVERIFY(QFile::remove(path));
    }
};

TOMBRA_TEST_MAIN(TestProtectedValue)
#include "tst_protectedvalue.moc"
