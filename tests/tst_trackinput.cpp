#include "support/TestHarness.h"

#include "editor/QTrackInputDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

// The track text dialog: upper case while typing, live reports, length and
// character limits, and the two buttons.
class TestTrackInput : public QObject
{
    Q_OBJECT

private slots:
    void typingIsUpperCasedAndReportedLive()
    {
        QTrackInputDialog dialog;
        QSignalSpy reports(&dialog, &QTrackInputDialog::textValueChanged);
        QTest::keyClicks(dialog.lineEdit(), QStringLiteral("abc"));
        QCOMPARE(dialog.text(), QStringLiteral("ABC"));
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last().at(0).toString(), QStringLiteral("ABC"));
        // Each keystroke reports the typed text, then its upper-case form.
        const QStringList firstKey{reports.at(0).at(0).toString(), reports.at(1).at(0).toString()};
        QVERIFY(firstKey.contains(QStringLiteral("a")));
        QVERIFY(firstKey.contains(QStringLiteral("A")));

        // Text set by the caller is upper-cased as well.
        dialog.setText(QStringLiteral("%b?"));
        QCOMPARE(dialog.text(), QStringLiteral("%B?"));
        QCOMPARE(reports.last().at(0).toString(), QStringLiteral("%B?"));
    }

    void lengthAndCharacterRulesLimitTheInput()
    {
        QTrackInputDialog dialog;
        dialog.setMaxLength(40);
        QTest::keyClicks(dialog.lineEdit(), QString(41, QLatin1Char('1')));
        QCOMPARE(dialog.text(), QString(40, QLatin1Char('1')));

        QTrackInputDialog digits;
        digits.setValidator(QRegExp(QStringLiteral("[0-9]*")));
        QTest::keyClicks(digits.lineEdit(), QStringLiteral("1a2"));
        QCOMPARE(digits.text(), QStringLiteral("12"));

        // An invalid rule installs nothing.
        QTrackInputDialog invalid;
        invalid.setValidator(QRegExp(QStringLiteral("([0-9")));
        QVERIFY(!invalid.lineEdit()->validator());
        QTest::keyClicks(invalid.lineEdit(), QStringLiteral("x1"));
        QCOMPARE(invalid.text(), QStringLiteral("X1"));
    }

    void buttonsCloseTheDialogAndKeepTheText()
    {
        QTrackInputDialog dialog(nullptr);
        QVERIFY(!dialog.testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(dialog.isWindow());
        auto *box = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(box);

        QTest::keyClicks(dialog.lineEdit(), QStringLiteral("typed"));
        box->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.text(), QStringLiteral("TYPED"));

        box->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // With a parent it is still a window of its own, not a child widget.
        QWidget owner;
        QTrackInputDialog child(&owner);
        QVERIFY(child.isWindow());
    }
};

TOMBRA_TEST_MAIN(TestTrackInput)
#include "tst_trackinput.moc"
