/*
 * Tests the value property managers through tables of cases run by runCases: each case gives a
 * name, an optional setup, an action, the exact signals the action alone must emit as recorded by
 * SignalSequence, and an optional check of the final state. The integer range rules are written
 * once as a template and run against both the int and slider managers; the double, bool, string
 * and string-list managers have their own tables. Further tests cover setters given another
 * manager's property, receivers that change or delete a property in the middle of a setter, the
 * border rules of the value records, and refusal of NaN.
 */
#include "support/ManagerCases.h"
#include "support/SignalSequence.h"
#include "support/TestHarness.h"

#include "propertybrowser/QtBoolStringPropertyManagers.h"
#include "propertybrowser/QtDoublePropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtValueRecords.h"

#include <QLocale>
#include <climits>
#include <functional>
#include <limits>
#include <memory>

// The value managers: values, attributes, defaults, and the exact signals of
// every setter.
class TestPropertyBrowserManagers : public QObject
{
    Q_OBJECT

    // The range rules shared by the integer and slider managers.
    template<class Manager>
    QList<Case<Manager>> integerRangeCases()
    {
        // Builds a setup that sets the range 0..10 and then a value; the expected signal lists
        // cover only the action, not these setup steps.
        auto range0to10 = [](int value) {
            return [value](Manager &m, QtProperty *p) {
                m.setRange(p, 0, 10);
                m.setValue(p, value);
            };
        };
        // Builds a check of the stored minimum, value and maximum together.
        auto state = [](int min, int value, int max) {
            return [=](Manager &m, QtProperty *p) {
                QCOMPARE(m.minimum(p), min);
                QCOMPARE(m.value(p), value);
                QCOMPARE(m.maximum(p), max);
            };
        };
        // Rules this table fixes. An equal value emits nothing. A value is bounded before it is
        // compared, so 12 against 0..10 already holding 10 emits nothing. INT_MIN is stored as
        // -2147483647, the default minimum. A bound that crosses the other drags both bounds and
        // the value: setMinimum(50) on 0..10 holding 5 gives 50, 50, 50. Swapped setRange bounds
        // are reordered, so (10, 0) equals the stored 0..10. When the value moves, rangeChanged
        // comes before propertyChanged and valueChanged. Range and step changes alone emit no
        // propertyChanged.
        return {
            {"defaults", nullptr, [](Manager &, QtProperty *) {}, {},
             [](Manager &m, QtProperty *p) {
                 QCOMPARE(m.value(p), 0);
                 QCOMPARE(m.minimum(p), -2147483647);
                 QCOMPARE(m.maximum(p), 2147483647);
                 QCOMPARE(m.singleStep(p), 1);
                 QCOMPARE(m.suffix(p), QString());
                 QCOMPARE(p->valueText(), QString("0"));
             }},
            {"equal value", nullptr, [](Manager &m, QtProperty *p) { m.setValue(p, 0); }, {}, nullptr},
            {"new value", nullptr, [](Manager &m, QtProperty *p) { m.setValue(p, -5); },
             {"propertyChanged(p)", "valueChanged(p,-5)"},
             [](Manager &, QtProperty *p) { QCOMPARE(p->valueText(), QString("-5")); }},
            {"INT_MIN is bounded", nullptr,
             [](Manager &m, QtProperty *p) { m.setValue(p, INT_MIN); },
             {"propertyChanged(p)", "valueChanged(p,-2147483647)"}, nullptr},
            {"above maximum stored as maximum", range0to10(5),
             [](Manager &m, QtProperty *p) { m.setValue(p, 12); },
             {"propertyChanged(p)", "valueChanged(p,10)"}, state(0, 10, 10)},
            {"bounded value equal to stored", range0to10(10),
             [](Manager &m, QtProperty *p) { m.setValue(p, 12); }, {}, state(0, 10, 10)},
            {"minimum moves value", range0to10(5),
             [](Manager &m, QtProperty *p) { m.setMinimum(p, 7); },
             {"rangeChanged(p,7,10)", "propertyChanged(p)", "valueChanged(p,7)"}, state(7, 7, 10)},
            {"equal minimum", range0to10(5),
             [](Manager &m, QtProperty *p) { m.setMinimum(p, 0); }, {}, state(0, 5, 10)},
            {"minimum below value", range0to10(5),
             [](Manager &m, QtProperty *p) { m.setMinimum(p, 2); },
             {"rangeChanged(p,2,10)"}, state(2, 5, 10)},
            {"maximum below minimum drags both", range0to10(5),
             [](Manager &m, QtProperty *p) { m.setMaximum(p, -3); },
             {"rangeChanged(p,-3,-3)", "propertyChanged(p)", "valueChanged(p,-3)"},
             state(-3, -3, -3)},
            {"minimum above maximum drags both", range0to10(5),
             [](Manager &m, QtProperty *p) { m.setMinimum(p, 50); },
             {"rangeChanged(p,50,50)", "propertyChanged(p)", "valueChanged(p,50)"},
             state(50, 50, 50)},
            {"maximum equal to value", range0to10(5),
             [](Manager &m, QtProperty *p) { m.setMaximum(p, 5); },
             {"rangeChanged(p,0,5)"}, state(0, 5, 5)},
            {"swapped range equal to stored", range0to10(5),
             [](Manager &m, QtProperty *p) { m.setRange(p, 10, 0); }, {}, state(0, 5, 10)},
            {"range around value", range0to10(5),
             [](Manager &m, QtProperty *p) { m.setRange(p, 2, 8); },
             {"rangeChanged(p,2,8)"}, state(2, 5, 8)},
            {"swapped range", nullptr, [](Manager &m, QtProperty *p) { m.setRange(p, 10, 5); },
             {"rangeChanged(p,5,10)", "propertyChanged(p)", "valueChanged(p,5)"},
             state(5, 5, 10)},
            {"negative step stored as 0", nullptr,
             [](Manager &m, QtProperty *p) { m.setSingleStep(p, -3); },
             {"singleStepChanged(p,0)"},
             [](Manager &m, QtProperty *p) { QCOMPARE(m.singleStep(p), 0); }},
            {"equal step", nullptr, [](Manager &m, QtProperty *p) { m.setSingleStep(p, 1); }, {},
             nullptr},
            {"suffix, value text stays bare",
             [](Manager &m, QtProperty *p) { m.setValue(p, 50); },
             [](Manager &m, QtProperty *p) {
                 // The second, equal call must emit nothing. A suffix change does emit
                 // propertyChanged, even though the value text below leaves the suffix out.
                 m.setSuffix(p, " %");
                 m.setSuffix(p, " %");
             },
             {"propertyChanged(p)", "suffixChanged(p,' %')"},
             [](Manager &m, QtProperty *p) {
                 QCOMPARE(m.suffix(p), QString(" %"));
                 QCOMPARE(p->valueText(), QString("50"));
             }},
        };
    }

    // Every setter ignores a property of another manager.
    template<class Manager>
    void checkForeign()
    {
        // foreign belongs to other. Every setter called on manager must emit nothing from either
        // manager and must store nothing, so manager's getters return zeros rather than its
        // defaults.
        Manager manager;
        Manager other;
        QtProperty *foreign = other.addProperty("f");
        // other's value 0 is dragged up to 3 by this range, so reading 3 at the end shows that
        // manager.setValue(foreign, 4) never reached other.
        other.setRange(foreign, 3, 9);
        SignalSequence sequence(&manager);
        SignalSequence otherSequence(&other);
        manager.setValue(foreign, 4);
        manager.setMinimum(foreign, 1);
        manager.setMaximum(foreign, 2);
        manager.setRange(foreign, 1, 2);
        manager.setSingleStep(foreign, 4);
        manager.setSuffix(foreign, "x");
        QVERIFY(sequence.take().isEmpty());
        QVERIFY(otherSequence.take().isEmpty());
        QCOMPARE(manager.value(foreign), 0);
        QCOMPARE(manager.minimum(foreign), 0);
        QCOMPARE(manager.maximum(foreign), 0);
        QCOMPARE(manager.singleStep(foreign), 0);
        QCOMPARE(manager.suffix(foreign), QString());
        QCOMPARE(other.value(foreign), 3);
    }

    // A receiver of rangeChanged may set another value or delete the property
    // before the dragged value is announced.
    template<class Manager>
    void rangeReceivers()
    {
        Manager manager;
        {
            QtProperty *p = manager.addProperty("p");
            manager.setRange(p, 0, 10);
            manager.setValue(p, 2);
            // setMinimum(5) would drag the value 2 up to 5, but this receiver sets 8 while
            // rangeChanged is being emitted. The setter must not overwrite it or announce 5
            // afterwards.
            const auto link = QObject::connect(&manager, &Manager::rangeChanged,
                                               [&](QtProperty *property) {
                                                   manager.setValue(property, 8);
                                               });
            SignalSequence sequence(&manager);
            manager.setMinimum(p, 5);
            QObject::disconnect(link);
            const QStringList got = sequence.take();
            QCOMPARE(manager.value(p), 8);
            QVERIFY(!got.isEmpty());
            // The prefix match leaves the number's formatting open across the three manager types;
            // on failure the message lists every recorded signal.
            QVERIFY2(got.last().startsWith("valueChanged(p,8"), qPrintable(got.join(" ")));
        }

        QtProperty *q = manager.addProperty("q");
        manager.setRange(q, 0, 10);
        bool deleted = false;
        int lateSignals = 0;
        // Deletes the property while rangeChanged is being emitted. Any propertyChanged or
        // valueChanged that arrives after that carries a dangling property, and lateSignals counts
        // such signals.
        QObject::connect(&manager, &Manager::rangeChanged, [&](QtProperty *property) {
            delete property;
            deleted = true;
        });
        QObject::connect(&manager, &QtAbstractPropertyManager::propertyChanged,
                         [&] { lateSignals += deleted; });
        QObject::connect(&manager, &Manager::valueChanged, [&] { lateSignals += deleted; });
        manager.setMinimum(q, 7);
        QVERIFY(deleted);
        QCOMPARE(lateSignals, 0);
    }

private slots:
    void integerManager()
    {
        QList<Case<QtIntPropertyManager>> cases = integerRangeCases<QtIntPropertyManager>();
        // The read-only flag is checked for the int manager only. Setting it twice shows that an
        // unchanged flag emits nothing.
        cases << Case<QtIntPropertyManager>{
            "read-only flag", nullptr,
            [](QtIntPropertyManager &m, QtProperty *p) {
                m.setReadOnly(p, true);
                m.setReadOnly(p, true);
            },
            {"propertyChanged(p)", "readOnlyChanged(p,true)"},
            [](QtIntPropertyManager &m, QtProperty *p) { QVERIFY(m.isReadOnly(p)); }};
        runCases(cases);
        checkForeign<QtIntPropertyManager>();

        QtIntPropertyManager manager, other;
        QtProperty *foreign = other.addProperty("f");
        SignalSequence sequence(&manager);
        // setReadOnly on another manager's property is ignored as well, and isReadOnly reads false
        // for it.
        manager.setReadOnly(foreign, true);
        QVERIFY(sequence.take().isEmpty());
        QVERIFY(!manager.isReadOnly(foreign));
    }

    void sliderManager()
    {
        runCases(integerRangeCases<QtIntSliderPropertyManager>());
        checkForeign<QtIntSliderPropertyManager>();
    }

    void doubleManager()
    {
        using M = QtDoublePropertyManager;
        // Read from the system locale, so the expected value texts hold whatever the decimal point
        // is.
        const QString dp = QLocale::system().decimalPoint();
        auto range0to10 = [](double value) {
            return [value](M &m, QtProperty *p) {
                m.setRange(p, 0.0, 10.0);
                m.setValue(p, value);
            };
        };
        // Values are compared exactly, not with a tolerance: 0.1 + 0.2 is not 0.3 in binary, and a
        // change in the 15th significant digit counts as a change. A value above the range is
        // bounded first, so 11 against 0..10 holding 10 emits nothing. Decimals are limited to
        // 0..13, and the changed count is announced with no propertyChanged. Numbers in range
        // signals print without trailing zeros, as in "-3".
        const QList<Case<M>> cases = {
            {"defaults", nullptr, [](M &, QtProperty *) {}, {},
             [dp](M &m, QtProperty *p) {
                 QCOMPARE(m.value(p), 0.0);
                 QCOMPARE(m.minimum(p), -2147483647.0);
                 QCOMPARE(m.maximum(p), 2147483647.0);
                 QCOMPARE(m.singleStep(p), 1.0);
                 QCOMPARE(m.decimals(p), 2);
                 QVERIFY(!m.isReadOnly(p));
                 // The default two decimals show the value 0 as "0" dp "00".
                 QCOMPARE(p->valueText(), "0" + dp + "00");
             }},
            {"exact comparison: 0.1 + 0.2 is not 0.3",
             [](M &m, QtProperty *p) { m.setValue(p, 0.3); },
             [](M &m, QtProperty *p) { m.setValue(p, 0.1 + 0.2); },
             {"propertyChanged(p)", "valueChanged(p,0.30000000000000004)"}, nullptr},
            {"15th significant digit",
             [](M &m, QtProperty *p) { m.setValue(p, 1.23456789012345); },
             [](M &m, QtProperty *p) { m.setValue(p, 1.23456789012346); },
             {"propertyChanged(p)", "valueChanged(p,1.23456789012346)"}, nullptr},
            {"equal value", [](M &m, QtProperty *p) { m.setValue(p, 2.5); },
             [](M &m, QtProperty *p) { m.setValue(p, 2.5); }, {}, nullptr},
            {"minimum moves value", range0to10(5.0),
             [](M &m, QtProperty *p) { m.setMinimum(p, 7.5); },
             {"rangeChanged(p,7.5,10)", "propertyChanged(p)", "valueChanged(p,7.5)"}, nullptr},
            {"maximum below minimum", range0to10(5.0),
             [](M &m, QtProperty *p) { m.setMaximum(p, -3.0); },
             {"rangeChanged(p,-3,-3)", "propertyChanged(p)", "valueChanged(p,-3)"},
             [](M &m, QtProperty *p) {
                 QCOMPARE(m.minimum(p), -3.0);
                 QCOMPARE(m.value(p), -3.0);
             }},
            {"swapped range", nullptr, [](M &m, QtProperty *p) { m.setRange(p, 5.0, 1.0); },
             {"rangeChanged(p,1,5)", "propertyChanged(p)", "valueChanged(p,1)"},
             [](M &m, QtProperty *p) {
                 QCOMPARE(m.minimum(p), 1.0);
                 QCOMPARE(m.maximum(p), 5.0);
             }},
            {"range around value", range0to10(5.0),
             [](M &m, QtProperty *p) { m.setRange(p, 2.0, 8.0); }, {"rangeChanged(p,2,8)"},
             nullptr},
            {"value above range", range0to10(10.0),
             [](M &m, QtProperty *p) { m.setValue(p, 11.0); }, {}, nullptr},
            {"negative step", nullptr, [](M &m, QtProperty *p) { m.setSingleStep(p, -0.5); },
             {"singleStepChanged(p,0)"},
             [](M &m, QtProperty *p) { QCOMPARE(m.singleStep(p), 0.0); }},
            {"decimals capped at 13", nullptr, [](M &m, QtProperty *p) { m.setDecimals(p, 20); },
             {"decimalsChanged(p,13)"}, [](M &m, QtProperty *p) { QCOMPARE(m.decimals(p), 13); }},
            {"decimals raised to 0", nullptr, [](M &m, QtProperty *p) { m.setDecimals(p, -1); },
             {"decimalsChanged(p,0)"}, [](M &m, QtProperty *p) { QCOMPARE(m.decimals(p), 0); }},
            {"decimals round the text only", [](M &m, QtProperty *p) { m.setValue(p, 2.6); },
             [](M &m, QtProperty *p) {
                 // The second, equal call must emit nothing. Only decimalsChanged is expected,
                 // with no propertyChanged.
                 m.setDecimals(p, 0);
                 m.setDecimals(p, 0);
             },
             {"decimalsChanged(p,0)"},
             [](M &m, QtProperty *p) {
                 // With 0 decimals the text rounds 2.6 to "3", while the stored value keeps 2.6.
                 QCOMPARE(p->valueText(), QString("3"));
                 QCOMPARE(m.value(p), 2.6);
             }},
            {"special value text, value text stays numeric",
             [](M &m, QtProperty *p) { m.setMinimum(p, 0.0); },
             [](M &m, QtProperty *p) {
                 // Unlike decimals, special value text emits propertyChanged before its own
                 // signal, yet the value text stays numeric.
                 m.setSpecialValueText(p, "Auto");
                 m.setSpecialValueText(p, "Auto");
             },
             {"propertyChanged(p)", "specialValueTextChanged(p,'Auto')"},
             [dp](M &m, QtProperty *p) {
                 QCOMPARE(m.specialValueText(p), QString("Auto"));
                 QCOMPARE(p->valueText(), "0" + dp + "00");
             }},
            {"suffix", nullptr, [](M &m, QtProperty *p) { m.setSuffix(p, " mm"); },
             {"propertyChanged(p)", "suffixChanged(p,' mm')"}, nullptr},
            {"read-only", nullptr, [](M &m, QtProperty *p) { m.setReadOnly(p, true); },
             {"propertyChanged(p)", "readOnlyChanged(p,true)"}, nullptr},
        };
        runCases(cases);

        M manager, other;
        QtProperty *foreign = other.addProperty("f");
        SignalSequence sequence(&manager);
        manager.setValue(foreign, 1.0);
        manager.setRange(foreign, 1.0, 2.0);
        manager.setMinimum(foreign, 1.0);
        manager.setMaximum(foreign, 1.0);
        manager.setSingleStep(foreign, 2.0);
        manager.setDecimals(foreign, 4);
        manager.setReadOnly(foreign, true);
        manager.setSuffix(foreign, "x");
        manager.setSpecialValueText(foreign, "x");
        QVERIFY(sequence.take().isEmpty());
        // On a foreign property the getters return 0 and 0.0, not the defaults of 2 decimals and
        // the wide range.
        QCOMPARE(manager.decimals(foreign), 0);
        QCOMPARE(manager.maximum(foreign), 0.0);
    }

    void rangeReceiversAllManagers()
    {
        // The same receiver rules are run against each manager that has a range.
        rangeReceivers<QtIntPropertyManager>();
        rangeReceivers<QtIntSliderPropertyManager>();
        rangeReceivers<QtDoublePropertyManager>();
    }

    void boolManager()
    {
        using M = QtBoolPropertyManager;
        const QList<Case<M>> cases = {
            {"text hidden by default", nullptr, [](M &, QtProperty *) {}, {},
             [](M &m, QtProperty *p) {
                 // The text is hidden by default, so the value text is empty even though the value
                 // is false.
                 QVERIFY(!m.value(p));
                 QVERIFY(!m.textVisible(p));
                 QCOMPARE(p->valueText(), QString());
             }},
            {"text shown", nullptr,
             [](M &m, QtProperty *p) {
                 // The second, equal call must emit nothing; once the text is shown, false reads
                 // "False".
                 m.setTextVisible(p, true);
                 m.setTextVisible(p, true);
             },
             {"propertyChanged(p)", "textVisibleChanged(p,true)"},
             [](M &, QtProperty *p) { QCOMPARE(p->valueText(), QString("False")); }},
            {"value", [](M &m, QtProperty *p) { m.setTextVisible(p, true); },
             [](M &m, QtProperty *p) {
                 m.setValue(p, true);
                 m.setValue(p, true);
             },
             {"propertyChanged(p)", "valueChanged(p,true)"},
             [](M &, QtProperty *p) { QCOMPARE(p->valueText(), QString("True")); }},
        };
        runCases(cases);

        // The icon follows the value also while the text is hidden.
        M manager;
        QtProperty *p = manager.addProperty("p");
        // The icons are compared as 16-pixel images, because QIcon objects have no value
        // comparison.
        const QImage unchecked = p->valueIcon().pixmap(16).toImage();
        manager.setValue(p, true);
        const QImage checked = p->valueIcon().pixmap(16).toImage();
        QVERIFY(!checked.isNull());
        QVERIFY(checked != unchecked);
        M other;
        // A brand-new property of a separate manager already has an icon for its default value.
        QVERIFY(!other.addProperty("f")->valueIcon().isNull());
    }

    void stringManager()
    {
        using M = QtStringPropertyManager;
        auto digitsOnly = [](M &m, QtProperty *p) {
            m.setValue(p, "12");
            // The value is set before the expression, so "12" is stored without being checked.
            m.setRegExp(p, QRegExp("[0-9]*"));
        };
        // setValue is refused without any signal when the text does not match the expression. An
        // expression that does not compile lets any text through. A new expression does not
        // re-check the stored value.
        const QList<Case<M>> cases = {
            {"defaults", nullptr, [](M &, QtProperty *) {}, {},
             [](M &m, QtProperty *p) {
                 QCOMPARE(m.value(p), QString());
                 // The default expression is the wildcard "*", which accepts any text.
                 QCOMPARE(m.regExp(p), QRegExp("*", Qt::CaseSensitive, QRegExp::Wildcard));
                 QCOMPARE(m.echoMode(p), QLineEdit::Normal);
                 QVERIFY(!m.isReadOnly(p));
             }},
            {"expression announced alone", nullptr,
             [](M &m, QtProperty *p) {
                 m.setValue(p, "ab");
                 m.setRegExp(p, QRegExp("[0-9]*"));
                 m.setRegExp(p, QRegExp("[0-9]*"));
             },
             {"propertyChanged(p)", "valueChanged(p,'ab')", "regExpChanged(p,[0-9]*)"},
             // the stored value is not checked against the new expression
             [](M &m, QtProperty *p) { QCOMPARE(m.value(p), QString("ab")); }},
            {"text that does not match is refused", digitsOnly,
             [](M &m, QtProperty *p) { m.setValue(p, "1a"); }, {},
             [](M &m, QtProperty *p) { QCOMPARE(m.value(p), QString("12")); }},
            {"matching text is stored", digitsOnly,
             [](M &m, QtProperty *p) { m.setValue(p, "345"); },
             {"propertyChanged(p)", "valueChanged(p,'345')"}, nullptr},
            {"invalid expression accepts every text",
             [](M &m, QtProperty *p) { m.setRegExp(p, QRegExp("(")); },
             [](M &m, QtProperty *p) { m.setValue(p, "x)"); },
             {"propertyChanged(p)", "valueChanged(p,'x)')"}, nullptr},
            {"password echo", [](M &m, QtProperty *p) { m.setValue(p, "abc"); },
             [](M &m, QtProperty *p) {
                 // The signal prints the echo mode as its enum number. The second, equal call
                 // emits nothing.
                 m.setEchoMode(p, QLineEdit::Password);
                 m.setEchoMode(p, QLineEdit::Password);
             },
             {"propertyChanged(p)", "echoModeChanged(p,2)"},
             [](M &, QtProperty *p) {
                 // The value text stays raw, while the display text masks it with one character
                 // per letter.
                 QCOMPARE(p->valueText(), QString("abc"));
                 QCOMPARE(p->displayText().size(), 3);
                 QVERIFY(!p->displayText().contains('a'));
             }},
            {"no echo", [](M &m, QtProperty *p) { m.setValue(p, "abc"); },
             [](M &m, QtProperty *p) { m.setEchoMode(p, QLineEdit::NoEcho); },
             {"propertyChanged(p)", "echoModeChanged(p,1)"},
             [](M &, QtProperty *p) { QCOMPARE(p->displayText(), QString()); }},
            {"read-only", nullptr, [](M &m, QtProperty *p) { m.setReadOnly(p, true); },
             {"propertyChanged(p)", "readOnlyChanged(p,true)"}, nullptr},
        };
        runCases(cases);

        M manager, other;
        QtProperty *foreign = other.addProperty("f");
        SignalSequence sequence(&manager);
        manager.setValue(foreign, "x");
        manager.setRegExp(foreign, QRegExp("x"));
        manager.setEchoMode(foreign, QLineEdit::Password);
        manager.setReadOnly(foreign, true);
        QVERIFY(sequence.take().isEmpty());
        // For a foreign property the getters return a default-constructed QRegExp and Normal, not
        // the wildcard default.
        QCOMPARE(manager.regExp(foreign), QRegExp());
        QCOMPARE(manager.echoMode(foreign), QLineEdit::Normal);
    }

    // The records of the value managers still to come share the border rules.
    void records()
    {
        // Each check starts from a fresh record holding minimum 20, value 30, maximum 40.
        auto intRecord = [] {
            QtIntRecord r;
            r.minimum = 20;
            r.value = 30;
            r.maximum = 40;
            return r;
        };
        QtIntRecord r = intRecord();
        // A maximum below the minimum drags the minimum and the value down with it: 10, 10, 10.
        r.applyMaximum(10);
        QCOMPARE(QList<int>({r.minimum, r.value, r.maximum}), QList<int>({10, 10, 10}));
        r = intRecord();
        r.applyMinimum(50);
        QCOMPARE(QList<int>({r.minimum, r.value, r.maximum}), QList<int>({50, 50, 50}));
        r = intRecord();
        // A maximum equal to the value moves only the maximum; the value 30 stays.
        r.applyMaximum(30);
        QCOMPARE(QList<int>({r.minimum, r.value, r.maximum}), QList<int>({20, 30, 30}));

        QtSizeRecord size;
        size.value = QSize(10, 10);
        // Size records bound each component on its own: width 10 falls to 5, height 10 stays under
        // 100, and the minimum (0, 0) is untouched.
        size.applyMaximum(QSize(5, 100));
        QCOMPARE(size.value, QSize(5, 10));
        QCOMPARE(size.minimum, QSize(0, 0));
        size.value = QSize(10, 10);
        // The new minimum (10, 100) raises the value's height from 10 to 100 and drags the maximum
        // width from 5 up to 10.
        size.applyMinimum(QSize(10, 100));
        QCOMPARE(size.value, QSize(10, 100));
        QCOMPARE(size.maximum, QSize(10, 100));
        QtSizeFRecord sizeF;
        QCOMPARE(sizeF.maximum, QSizeF(2147483647.0, 2147483647.0));
        QCOMPARE(sizeF.decimals, 2);
        // Width -1.5 lies below the minimum width 0, so the minimum and value widths follow it.
        // Height 3 lies above 0, so the minimum and value heights stay 0.
        sizeF.applyMaximum(QSizeF(-1.5, 3.0));
        QCOMPARE(sizeF.minimum, QSizeF(-1.5, 0.0));
        QCOMPARE(sizeF.value, QSizeF(-1.5, 0.0));

        QtDateRecord date;
        // A date record's value defaults to the current date.
        QCOMPARE(date.value, QDate::currentDate());
        QCOMPARE(date.minimum, QDate(1752, 9, 14));
        QCOMPARE(date.maximum, QDate(7999, 12, 31));

        const QtFileNameRecord file;
        QCOMPARE(file.dialogType, 1);
        QVERIFY(file.fileName.isEmpty());
        QCOMPARE(file.filter,
                 QString("Image Types(*.png *.bmp *.jpg *gif *jpeg *.tif *.tiff);;All files(*.*)"));

        QtEnumButtonRecord buttons;
        QCOMPARE(buttons.value, -1);
        QCOMPARE(buttons.btnPerRow, 5);
        buttons.enumNames = QStringList({"a"});
        // Changing the copy's list must leave the original's list unchanged.
        QtEnumButtonRecord copy = buttons;
        copy.enumNames << "b";
        QCOMPARE(buttons.enumNames, QStringList({"a"}));
    }

    void stringListManager()
    {
        using M = QtStringListPropertyManager;
        // Unlike the other managers, enumNamesChanged is emitted before propertyChanged. An equal
        // list emits nothing, but the same names in a new order count as a change. A value outside
        // the names is still stored and shown.
        const QList<Case<M>> cases = {
            {"defaults", nullptr, [](M &, QtProperty *) {}, {},
             [](M &m, QtProperty *p) {
                 QVERIFY(m.isEditable(p));
                 QVERIFY(m.enumNames(p).isEmpty());
             }},
            {"names announced before the change", nullptr,
             [](M &m, QtProperty *p) {
                 m.setEnumNames(p, {"a", "b"});
                 m.setEnumNames(p, {"a", "b"});
                 m.setEnumNames(p, {"b", "a"});
             },
             {"enumNamesChanged(p,[a|b])", "propertyChanged(p)", "enumNamesChanged(p,[b|a])",
              "propertyChanged(p)"},
             nullptr},
            {"value outside the names", [](M &m, QtProperty *p) { m.setEnumNames(p, {"a"}); },
             [](M &m, QtProperty *p) {
                 m.setValue(p, "z");
                 m.setValue(p, "z");
             },
             {"propertyChanged(p)", "valueChanged(p,'z')"},
             [](M &, QtProperty *p) { QCOMPARE(p->valueText(), QString("z")); }},
            {"editable", nullptr, [](M &m, QtProperty *p) { m.setEditable(p, false); },
             {"propertyChanged(p)", "editableChanged(p,false)"}, nullptr},
        };
        runCases(cases);

        M manager, other;
        QtProperty *foreign = other.addProperty("f");
        SignalSequence sequence(&manager);
        manager.setValue(foreign, "x");
        manager.setEnumNames(foreign, {"x"});
        manager.setEditable(foreign, false);
        QVERIFY(sequence.take().isEmpty());
        // For a foreign property isEditable reads false, though a manager's own property defaults
        // to editable.
        QVERIFY(!manager.isEditable(foreign));
    }

    // A receiver of propertyChanged that deletes the property: the setter
    // announces nothing more for it (each row's typed signal would carry a
    // dangling property).
    void settersAfterReceiverDeletedTheProperty()
    {
        // Each row makes a manager and applies one setter to it through the base pointer; the
        // casts match the type the row's make function creates.
        struct Row
        {
            const char *name;
            std::function<QtAbstractPropertyManager *()> make;
            std::function<void(QtAbstractPropertyManager *, QtProperty *)> set;
        };
        const QList<Row> rows = {
            {"int value", [] { return new QtIntPropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtIntPropertyManager *>(m)->setValue(p, 4);
             }},
            {"int suffix", [] { return new QtIntPropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtIntPropertyManager *>(m)->setSuffix(p, "x");
             }},
            {"int range moving the value", [] { return new QtIntPropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtIntPropertyManager *>(m)->setMinimum(p, 5);
             }},
            {"slider value", [] { return new QtIntSliderPropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtIntSliderPropertyManager *>(m)->setValue(p, 4);
             }},
            {"double value", [] { return new QtDoublePropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtDoublePropertyManager *>(m)->setValue(p, 1.5);
             }},
            {"double special text", [] { return new QtDoublePropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtDoublePropertyManager *>(m)->setSpecialValueText(p, "Auto");
             }},
            {"bool value", [] { return new QtBoolPropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtBoolPropertyManager *>(m)->setValue(p, true);
             }},
            {"string value", [] { return new QtStringPropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtStringPropertyManager *>(m)->setValue(p, "t");
             }},
            {"string read-only", [] { return new QtStringPropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtStringPropertyManager *>(m)->setReadOnly(p, true);
             }},
            {"string-list value", [] { return new QtStringListPropertyManager; },
             [](QtAbstractPropertyManager *m, QtProperty *p) {
                 static_cast<QtStringListPropertyManager *>(m)->setValue(p, "t");
             }},
        };
        for (const Row &row : rows) {
            std::unique_ptr<QtAbstractPropertyManager> manager(row.make());
            QtProperty *p = manager->addProperty("p");
            // Deletes the property on its first propertyChanged, so anything the setter emits
            // after that would carry a dangling pointer.
            connect(manager.get(), &QtAbstractPropertyManager::propertyChanged, manager.get(),
                    [](QtProperty *property) { delete property; });
            // Counted by signal only: the arguments point at a deleted property.
            QMap<QByteArray, QSignalSpy *> spies;
            const QMetaObject *mo = manager->metaObject();
            // Starting after QObject's own methods leaves out destroyed and objectNameChanged and
            // keeps every signal the manager classes add.
            for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
                const QMetaMethod method = mo->method(i);
                if (method.methodType() == QMetaMethod::Signal)
                    spies.insert(method.name(), new QSignalSpy(manager.get(), "2" + method.methodSignature()));
            }
            row.set(manager.get(), p);
            QStringList emitted;
            for (auto it = spies.cbegin(); it != spies.cend(); ++it) {
                if (it.value()->count())
                    emitted << QString::fromLatin1(it.key());
            }
            // The spies are deleted while the manager still lives.
            qDeleteAll(spies);
            emitted.sort();
            // Only propertyChanged and the propertyDestroyed that follows the deletion may appear.
            // The range row also emits rangeChanged first, because that comes before
            // propertyChanged; no typed value or attribute signal may follow.
            QStringList expected = {"propertyChanged", "propertyDestroyed"};
            if (QByteArray(row.name).contains("range"))
                expected.prepend("rangeChanged");
            expected.sort();
            QVERIFY2(emitted == expected, qPrintable(QString(row.name) + ": " + emitted.join(" ")));
            // The deleted property is also gone from the manager's own list.
            QVERIFY(manager->properties().isEmpty());
        }
    }

    void doubleManagerRefusesNotANumber()
    {
        QtDoublePropertyManager manager;
        QtProperty *p = manager.addProperty("p");
        manager.setRange(p, 0, 10);
        manager.setValue(p, 2);
        SignalSequence sequence(&manager);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Any comparison with NaN is false, so each setter must refuse it rather than let it slip
        // through the bounds checks.
        manager.setValue(p, nan);
        manager.setMinimum(p, nan);
        manager.setMaximum(p, nan);
        // A NaN bound makes setRange refuse the whole call, so even the valid maximum 5 is not
        // stored.
        manager.setRange(p, nan, 5);
        manager.setSingleStep(p, nan);
        QVERIFY(sequence.take().isEmpty());
        QCOMPARE(manager.value(p), 2.0);
        QCOMPARE(manager.minimum(p), 0.0);
        QCOMPARE(manager.maximum(p), 10.0);
        QCOMPARE(manager.singleStep(p), 1.0);
    }
};

TOMBRA_TEST_MAIN(TestPropertyBrowserManagers)
#include "tst_propertybrowser_managers.moc"
