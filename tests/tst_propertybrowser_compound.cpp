/*
 * Exercises the property browser's compound and special-value managers, checking displayed texts,
 * bounds, emitted signals and how child components stay in step with the property they belong to.
 * Most cases go through runCases, each giving a name, a setup or nullptr, an action, the signal
 * texts that action must emit, and a check or nullptr. Other tests call a manager directly and
 * read its emissions from a SignalSequence, whose take() returns what was recorded since the
 * previous take. Compound managers expose sub-managers, and sub fetches their child properties by
 * position so a component can be edited and the compound reread.
 */
#include "support/ManagerCases.h"
#include "support/SignalSequence.h"
#include "support/TestHarness.h"

#include "propertybrowser/QtBoolStringPropertyManagers.h"
#include "propertybrowser/QtColorCursorPropertyManagers.h"
#include "propertybrowser/QtCustomPropertyManagers.h"
#include "propertybrowser/QtDateTimePropertyManagers.h"
#include "propertybrowser/QtDoublePropertyManager.h"
#include "propertybrowser/QtEnumPropertyManagers.h"
#include "propertybrowser/QtFontPropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtLocalePropertyManager.h"
#include "propertybrowser/QtMetaEnumProvider.h"
#include "propertybrowser/QtPointSizePropertyManagers.h"
#include "propertybrowser/QtRectPropertyManagers.h"

#include <QBitmap>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>

namespace {

QtProperty *sub(QtProperty *compound, int index)
{
    // QList::value returns nullptr for an index outside the list, so asking for a component that
    // is not there gives nullptr instead of failing an assertion.
    return compound->subProperties().value(index);
}

} // namespace

// The typed managers of compound and special values: texts, bounds, the
// signals of each setter, and how components and compounds keep in step.
class TestPropertyBrowserCompound : public QObject
{
    Q_OBJECT
private slots:
    void pointAndSizeManagers()
    {
        using SF = QtSizeFPropertyManager;
        // A new size shows two decimals, and the empty suffix still leaves its parentheses.
        runCases<SF>({
            {"new text", nullptr, [](SF &, QtProperty *) {}, {},
             [](SF &, QtProperty *p) { QCOMPARE(p->valueText(), QString("0.00 x 0.00 ()")); }},
            {"suffix and decimals", nullptr,
             [](SF &m, QtProperty *p) {
                 // The expected list shows each setter's own order: setSuffix emits
                 // propertyChanged before suffixChanged, setDecimals emits only decimalsChanged,
                 // and setValue emits propertyChanged before valueChanged.
                 m.setSuffix(p, " mm");
                 m.setDecimals(p, 1);
                 m.setValue(p, QSizeF(12.5, 3));
             },
             {"propertyChanged(p)", "suffixChanged(p,' mm')", "decimalsChanged(p,1)",
              "propertyChanged(p)", "valueChanged(p,12.5x3)"},
             [](SF &m, QtProperty *p) {
                 // With one decimal, 12.5 by 3 prints as "12.5 x 3.0", and the suffix sits inside
                 // the trailing parentheses.
                 QCOMPARE(p->valueText(), QString("12.5 x 3.0 ( mm)"));
                 // The components show the settings as well.
                 QCOMPARE(m.subDoublePropertyManager()->suffix(sub(p, 0)), QString(" mm"));
                 // Both width and height components receive the compound's suffix and decimals, so
                 // every component is checked through the shared double manager.
                 QCOMPARE(m.subDoublePropertyManager()->decimals(sub(p, 1)), 1);
             }},
            {"decimals bounded, no propertyChanged", nullptr,
             [](SF &m, QtProperty *p) {
                 // 20 is clamped down to 13 and -3 up to 0, so decimals stay within 0..13; each
                 // clamped value differs from the one held, so it is announced, but without
                 // propertyChanged.
                 m.setDecimals(p, 20);
                 m.setDecimals(p, -3);
             },
             {"decimalsChanged(p,13)", "decimalsChanged(p,0)"}, nullptr},
            {"negative step stored as 0, once", nullptr,
             [](SF &m, QtProperty *p) {
                 // The first call stores 0, so the identical second call finds nothing to change
                 // and emits nothing; only one singleStepChanged is expected.
                 m.setSingleStep(p, -0.5);
                 m.setSingleStep(p, -0.5);
             },
             {"singleStepChanged(p,0)"},
             [](SF &m, QtProperty *p) { QCOMPARE(m.singleStep(p), 0.0); }},
            {"not a number refused", nullptr,
             [](SF &m, QtProperty *p) {
                 // A NaN in either component makes the whole call do nothing, so neither the value
                 // nor the maximum emits a signal.
                 m.setValue(p, QSizeF(std::nan(""), 1));
                 m.setMaximum(p, QSizeF(1, std::nan("")));
             },
             {}, nullptr},
        });

        using PF = QtPointFPropertyManager;
        // A point puts its suffix after the closing parenthesis, unlike a size. The second case
        // shows that moving a coordinate by 1e-13 counts as no change.
        runCases<PF>({
            {"suffix in text", nullptr, [](PF &m, QtProperty *p) { m.setSuffix(p, " mm"); },
             {"propertyChanged(p)", "suffixChanged(p,' mm')"},
             [](PF &, QtProperty *p) { QCOMPARE(p->valueText(), QString("(0.00, 0.00) mm")); }},
            {"a change below 1e-12 is none", [](PF &m, QtProperty *p) { m.setValue(p, {1, 1}); },
             [](PF &m, QtProperty *p) { m.setValue(p, {1 + 1e-13, 1}); }, {}, nullptr},
        });
    }

    void sizeRangeAndComponents()
    {
        QtSizePropertyManager m;
        QtIntPropertyManager *ints = m.subIntPropertyManager();
        QtProperty *p = m.addProperty("p");
        QCOMPARE(m.value(p), QSize(0, 0));
        // A null property reads as -1 by -1, which is distinct from the zero size a new property
        // holds.
        QCOMPARE(m.minimum(nullptr), QSize(-1, -1));

        // Borders are ordered per component, and the components follow.
        m.setRange(p, QSize(10, 50), QSize(20, 5));
        // Each axis is ordered on its own: widths 10 and 20 are already in order, while heights 50
        // and 5 are swapped to 5 and 50.
        QCOMPARE(m.minimum(p), QSize(10, 5));
        QCOMPARE(m.maximum(p), QSize(20, 50));
        // Component 0 is the width and component 1 the height; each takes the bounds of its own
        // axis.
        QCOMPARE(ints->minimum(sub(p, 0)), 10);
        QCOMPARE(ints->maximum(sub(p, 0)), 20);
        QCOMPARE(ints->minimum(sub(p, 1)), 5);
        QCOMPARE(ints->maximum(sub(p, 1)), 50);
        // The old zero value is raised to the new minimum, giving 10 by 5.
        QCOMPARE(m.value(p), QSize(10, 5));

        // An edit of a component is bounded and reaches the compound once.
        m.setRange(p, QSize(0, 0), QSize(100, 100));
        m.setValue(p, QSize(50, 50));
        auto sequence = std::make_unique<SignalSequence>(&m);
        // The int manager clamps 500 to the width maximum of 100. The compound then takes 100 by
        // 50 and emits one propertyChanged/valueChanged pair, not a pair per level.
        ints->setValue(sub(p, 0), 500);
        QCOMPARE(m.value(p), QSize(100, 50));
        QCOMPARE(ints->value(sub(p, 0)), 100);
        QCOMPARE(sequence->take(), QStringList({"propertyChanged(p)", "valueChanged(p,100x50)"}));

        // A value bounded back to the one held is no change.
        m.setValue(p, QSize(150, 50));
        // A width of 150 is clamped to 100, which equals the held 100 by 50, so nothing is
        // emitted.
        QVERIFY(sequence->take().isEmpty());

        // A range change: rangeChanged before the value.
        m.setMinimum(p, QSize(0, 60));
        // The height of 50 falls below the new minimum height of 60, so the value rises to 100 by
        // 60 after the range signal.
        QCOMPARE(sequence->take(), QStringList({"rangeChanged(p,0x60,100x100)",
                                               "propertyChanged(p)", "valueChanged(p,100x60)"}));

        // A component deleted from outside is forgotten.
        sequence.reset(); // it would name the deleted component
        // Deleting the width component directly must detach it from the compound. Afterwards
        // setValue still updates the compound with its usual two signals, and the int manager
        // keeps only the height component.
        delete sub(p, 0);
        sequence = std::make_unique<SignalSequence>(&m);
        m.setValue(p, QSize(7, 70));
        QCOMPARE(m.value(p), QSize(7, 70));
        QCOMPARE(sequence->take().size(), 2);
        QCOMPARE(ints->properties().size(), 1);
        // Deleting the compound also removes its remaining component from the int manager.
        delete p;
        QVERIFY(ints->properties().isEmpty());
    }

    void rectangles()
    {
        using R = QtRectPropertyManager;
        const QRect box(0, 0, 100, 100);
        // Against the 100 by 100 box, a 20 by 20 rectangle at 90,90 is cut to 10 by 10 by the
        // box's far edges. A rectangle lying wholly outside the box is refused with no signal.
        runCases<R>({
            {"new text", nullptr, [](R &, QtProperty *) {}, {},
             [](R &, QtProperty *p) { QCOMPARE(p->valueText(), QString("[(0, 0), 0 x 0]")); }},
            {"clipped into the constraint", [&](R &m, QtProperty *p) { m.setConstraint(p, box); },
             [](R &m, QtProperty *p) { m.setValue(p, QRect(90, 90, 20, 20)); },
             {"propertyChanged(p)", "valueChanged(p,[90 90 10x10])"}, nullptr},
            {"outside the constraint refused", [&](R &m, QtProperty *p) { m.setConstraint(p, box); },
             [](R &m, QtProperty *p) { m.setValue(p, QRect(200, 200, 10, 10)); }, {}, nullptr},
            {"width against the far edge",
             [&](R &m, QtProperty *p) {
                 // Setting the width component (index 2) to 95 would end at 10 + 95 = 105, past
                 // the edge at 100, so x moves back to 5 and the width of 95 is kept.
                 m.setConstraint(p, box);
                 m.setValue(p, QRect(10, 10, 20, 20));
             },
             [](R &m, QtProperty *p) { m.subIntPropertyManager()->setValue(sub(p, 2), 95); },
             {"propertyChanged(p)", "valueChanged(p,[5 10 95x20])"}, nullptr},
            {"a constraint moves the value in", nullptr,
             [](R &m, QtProperty *p) { m.setConstraint(p, QRect(10, 10, 100, 100)); },
             {"constraintChanged(p,[10 10 100x100])", "propertyChanged(p)",
              "valueChanged(p,[10 10 0x0])"},
             [](R &m, QtProperty *p) {
                 // With the constraint at 10,10 and 100 wide, x ranges over 10..110 and the width
                 // over at most 100; the zero rectangle is moved to 10,10.
                 QCOMPARE(m.subIntPropertyManager()->minimum(sub(p, 0)), 10);
                 QCOMPARE(m.subIntPropertyManager()->maximum(sub(p, 0)), 110);
                 QCOMPARE(m.subIntPropertyManager()->maximum(sub(p, 2)), 100);
             }},
            {"no constraint: any position",
             [&](R &m, QtProperty *p) {
                 // Clearing the constraint leaves the held rectangle as it is, so the only signal
                 // is constraintChanged.
                 m.setConstraint(p, box);
                 m.setValue(p, QRect(1, 2, 3, 4));
             },
             [](R &m, QtProperty *p) { m.setConstraint(p, QRect()); },
             {"constraintChanged(p,[0 0 0x0])"},
             [](R &m, QtProperty *p) {
                 QCOMPARE(m.value(p), QRect(1, 2, 3, 4));
                 // With no constraint, positions open to the full int range, width and height keep
                 // a minimum of 0, and their maximum becomes INT_MAX.
                 QCOMPARE(m.subIntPropertyManager()->minimum(sub(p, 0)), INT_MIN);
                 QCOMPARE(m.subIntPropertyManager()->minimum(sub(p, 2)), 0);
                 QCOMPARE(m.subIntPropertyManager()->maximum(sub(p, 3)), INT_MAX);
             }},
        });

        using RF = QtRectFPropertyManager;
        runCases<RF>({
            {"new text", nullptr, [](RF &, QtProperty *) {}, {},
             [](RF &, QtProperty *p) {
                 QCOMPARE(p->valueText(), QString("[(0.00, 0.00), 0.00 x 0.00]"));
             }},
            {"decimals bounded and handed on", nullptr, [](RF &m, QtProperty *p) { m.setDecimals(p, 14); },
             {"decimalsChanged(p,13)"},
             [](RF &m, QtProperty *p) {
                 // 14 is clamped to 13, and all four components receive 13; only decimalsChanged
                 // is emitted.
                 for (QtProperty *c : p->subProperties())
                     QCOMPARE(m.subDoublePropertyManager()->decimals(c), 13);
             }},
            {"open constraint: single-precision bounds", nullptr,
             [](RF &m, QtProperty *p) {
                 m.setConstraint(p, QRectF(0, 0, 1, 1));
                 m.setConstraint(p, QRectF());
             },
             {"constraintChanged(p,[0 0 1x1])", "constraintChanged(p,[0 0 0x0])"},
             [](RF &m, QtProperty *p) {
                 // An empty constraint opens the double components only to the float range, not
                 // the double range.
                 QCOMPARE(m.subDoublePropertyManager()->maximum(sub(p, 0)),
                          double(std::numeric_limits<float>::max()));
                 QCOMPARE(m.subDoublePropertyManager()->minimum(sub(p, 1)),
                          double(std::numeric_limits<float>::lowest()));
             }},
        });
    }

    void dateTimeKeyAndChar()
    {
        using D = QtDatePropertyManager;
        const QString shortFormat = QLocale().dateFormat(QLocale::ShortFormat);
        // A date before the minimum is raised to it. A range given backwards is swapped, and a
        // value past the new maximum is brought down to it, with rangeChanged first.
        runCases<D>({
            {"new date", nullptr, [](D &, QtProperty *) {}, {},
             [&](D &m, QtProperty *p) {
                 // A new date property holds today's date within the default range and shows it in
                 // the locale's short date format.
                 QCOMPARE(m.value(p), QDate::currentDate());
                 QCOMPARE(m.minimum(p), QDate(1752, 9, 14));
                 QCOMPARE(m.maximum(p), QDate(7999, 12, 31));
                 QCOMPARE(p->valueText(), QDate::currentDate().toString(shortFormat));
             }},
            {"bounded", nullptr, [](D &m, QtProperty *p) { m.setValue(p, QDate(1700, 1, 1)); },
             {"propertyChanged(p)", "valueChanged(p,1752-09-14)"}, nullptr},
            {"swapped range moves the value", [](D &m, QtProperty *p) { m.setValue(p, {2040, 1, 1}); },
             [](D &m, QtProperty *p) { m.setRange(p, {2030, 1, 1}, {2020, 1, 1}); },
             {"rangeChanged(p,2020-01-01,2030-01-01)", "propertyChanged(p)",
              "valueChanged(p,2030-01-01)"},
             nullptr},
            {"an invalid date is refused", nullptr,
             [](D &m, QtProperty *p) {
                 // An invalid date is refused both as a value and as a minimum, and neither call
                 // emits a signal.
                 m.setValue(p, QDate());
                 m.setMinimum(p, QDate());
             },
             {}, nullptr},
        });

        QtCharPropertyManager chars;
        QtProperty *c = chars.addProperty("c");
        // A null character shows as empty text rather than as a visible glyph.
        QCOMPARE(c->valueText(), QString());
        chars.setValue(c, QChar('A'));
        QCOMPARE(c->valueText(), QString("A"));

        QtKeySequencePropertyManager keys;
        QtProperty *k = keys.addProperty("k");
        QCOMPARE(k->valueText(), QString());
        keys.setValue(k, QKeySequence(Qt::CTRL + Qt::Key_S));
        // A key sequence is shown in the platform's native text form.
        QCOMPARE(k->valueText(), QKeySequence(Qt::CTRL + Qt::Key_S).toString(QKeySequence::NativeText));

        QtDateTimePropertyManager dateTimes;
        QtProperty *dt = dateTimes.addProperty("dt");
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8));
        dateTimes.setValue(dt, when);
        const QLocale locale;
        // A date-time is shown as the locale's short date format, then a space, then its short
        // time format.
        QCOMPARE(dt->valueText(), when.toString(locale.dateFormat(QLocale::ShortFormat) + " "
                                                + locale.timeFormat(QLocale::ShortFormat)));
    }

    void metaEnumProvider()
    {
        const QtMetaEnumProvider *provider = QtMetaEnumProvider::metaEnumProvider();
        const QStringList languages = provider->languageEnumNames();
        QStringList sorted = languages;
        // The language names must already be in sorted order.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(languages, sorted);
        // The languages come from this Qt, up to its last one.
        QVERIFY(languages.contains(QLocale::languageToString(QLocale::LastLanguage)));

        QLocale::Language language = QLocale::English;
        QLocale::Country country = QLocale::UnitedStates;
        // Language index -1 maps to the C locale with any country, overwriting the English and
        // United States values set before the call.
        provider->indexToLocale(-1, 0, &language, &country);
        QCOMPARE(language, QLocale::C);
        QCOMPARE(country, QLocale::AnyCountry);

        int languageIndex = -1;
        int countryIndex = -1;
        provider->localeToIndex(QLocale::German, QLocale::Austria, &languageIndex, &countryIndex);
        QCOMPARE(languages.at(languageIndex), QLocale::languageToString(QLocale::German));
        const QStringList countries = provider->countryEnumNames(QLocale::German);
        QCOMPARE(countries.at(countryIndex), QLocale::countryToString(QLocale::Austria));
        // Austria is the first country listed for German, so country index 0 in indexToLocale
        // gives Austria.
        QCOMPARE(countries.first(), QLocale::countryToString(QLocale::Austria));
        provider->indexToLocale(languageIndex, 0, &language, &country);
        QCOMPARE(country, QLocale::Austria);

        // Without locale data a language gets no index; nor does a country
        // its language is not spoken in. (No QLocale can hold either, so the
        // locale rows never meet them; the indexes stay -1 all the same.)
        QVERIFY(QLocale(QLocale::Abkhazian).language() != QLocale::Abkhazian);
        provider->localeToIndex(QLocale::Abkhazian, QLocale::Georgia, &languageIndex, &countryIndex);
        QCOMPARE(languageIndex, -1);
        QCOMPARE(countryIndex, -1);
        QVERIFY(provider->countryEnumNames(QLocale::Abkhazian).isEmpty());
        // German has an index, but Japan is not among its countries, so only the country index
        // stays -1.
        provider->localeToIndex(QLocale::German, QLocale::Japan, &languageIndex, &countryIndex);
        QVERIFY(languageIndex >= 0);
        QCOMPARE(countryIndex, -1);

        // Every policy index must map to a policy and back to the same index.
        for (int i = 0; i < provider->policyEnumNames().size(); ++i) {
            const int policy = provider->indexToSizePolicy(i);
            QCOMPARE(provider->sizePolicyToIndex(QSizePolicy::Policy(policy)), i);
        }
        // An index past the policy names gives -1.
        QCOMPARE(provider->indexToSizePolicy(99), -1);
    }

    void localeManager()
    {
        QtLocalePropertyManager m;
        QtEnumPropertyManager *enums = m.subEnumPropertyManager();
        const QtMetaEnumProvider *provider = QtMetaEnumProvider::metaEnumProvider();
        QtProperty *p = m.addProperty("p");
        // The two components are the language row and the country row, in that order.
        QCOMPARE(p->subProperties().size(), 2);

        SignalSequence sequence(&m);
        m.setValue(p, QLocale(QLocale::German, QLocale::Austria)); // Austria sorts first
        QCOMPARE(sequence.take(), QStringList({"propertyChanged(p)", "valueChanged(p,de_AT)"}));
        QCOMPARE(p->valueText(), QString("German, Austria"));
        // The country row offers exactly the provider's countries for German.
        QCOMPARE(enums->enumNames(sub(p, 1)), provider->countryEnumNames(QLocale::German));

        // Another country of another language: the new list first resets the
        // country, which is announced, then the wanted locale twice.
        m.setValue(p, QLocale(QLocale::French, QLocale::Switzerland));
        const QStringList got = sequence.take();
        // Only positions 3 and 5 are checked, and each carries the final fr_CH locale.
        QCOMPARE(got.size(), 6);
        QCOMPARE(got.at(3), QString("valueChanged(p,fr_CH)"));
        QCOMPARE(got.at(5), QString("valueChanged(p,fr_CH)"));
        QCOMPARE(m.value(p), QLocale(QLocale::French, QLocale::Switzerland));

        // Choosing a language in its row brings its countries.
        int languageIndex = -1;
        // nullptr for the country index asks only for the language index.
        provider->localeToIndex(QLocale::Italian, QLocale::Italy, &languageIndex, nullptr);
        // Choosing the language through the component enum updates the compound's language and
        // replaces the country row's names.
        enums->setValue(sub(p, 0), languageIndex);
        QCOMPARE(m.value(p).language(), QLocale::Italian);
        QCOMPARE(enums->enumNames(sub(p, 1)), provider->countryEnumNames(QLocale::Italian));
        QVERIFY(p->valueText().startsWith("Italian, "));
    }

    void enumerationFlagsAndPolicy()
    {
        using E = QtEnumPropertyManager;
        QPixmap red(4, 4);
        red.fill(Qt::red);
        const QtIconMap icons = {{0, QIcon(red)}};
        runCases<E>({
            {"new names reset the value",
             [](E &m, QtProperty *p) {
                 // Replacing the names, even with a longer list that still contains the chosen
                 // entry, resets the value to 0 after enumNamesChanged.
                 m.setEnumNames(p, {"a", "b"});
                 m.setValue(p, 1);
             },
             [](E &m, QtProperty *p) { m.setEnumNames(p, {"a", "b", "c"}); },
             {"enumNamesChanged(p,[a|b|c])", "propertyChanged(p)", "valueChanged(p,0)"}, nullptr},
            {"past the names ignored; -1 is no choice",
             [](E &m, QtProperty *p) { m.setEnumNames(p, {"a"}); },
             [](E &m, QtProperty *p) {
                 // 1 lies past the single name and is ignored. -7 becomes -1, meaning no choice,
                 // which shows as empty text.
                 m.setValue(p, 1);
                 m.setValue(p, -7);
             },
             {"propertyChanged(p)", "valueChanged(p,-1)"},
             [](E &, QtProperty *p) { QCOMPARE(p->valueText(), QString()); }},
            {"icons announced every time", nullptr,
             [&](E &m, QtProperty *p) {
                 // The same icon map set twice is announced both times, so four signals are
                 // expected. The icons print as empty text in the record.
                 m.setEnumIcons(p, icons);
                 m.setEnumIcons(p, icons);
             },
             {"enumIconsChanged(p,)", "propertyChanged(p)", "enumIconsChanged(p,)",
              "propertyChanged(p)"},
             nullptr},
        });

        using F = QtFlagPropertyManager;
        runCases<F>({
            {"values of three flags", [](F &m, QtProperty *p) { m.setFlagNames(p, {"a", "b", "c"}); },
             [](F &m, QtProperty *p) {
                 // 8 needs a fourth flag and is ignored, and -1 is ignored too. 5 is binary 101,
                 // which sets a and c. Ticking b afterwards adds 2, giving 7.
                 m.setValue(p, 8);
                 m.setValue(p, -1);
                 m.setValue(p, 5);
             },
             {"propertyChanged(p)", "valueChanged(p,5)"},
             [](F &m, QtProperty *p) {
                 QCOMPARE(p->valueText(), QString("a|c"));
                 QVERIFY(m.subBoolPropertyManager()->value(sub(p, 2)));
                 m.subBoolPropertyManager()->setValue(sub(p, 1), true); // tick the second
                 QCOMPARE(m.value(p), 7);
             }},
            {"at most thirty flags", [](F &m, QtProperty *p) { m.setFlagNames(p, {"a"}); },
             [](F &m, QtProperty *p) {
                 QStringList names;
                 for (int i = 0; i < 31; ++i)
                     names << QString::number(i);
                 // 31 names are refused with a debug message, and the earlier names stay in place.
                 QTest::ignoreMessage(QtDebugMsg,
                                      "A flag property holds at most 30 names; refused 31");
                 m.setFlagNames(p, names);
             },
             {},
             [](F &m, QtProperty *p) {
                 QCOMPARE(m.flagNames(p), QStringList({"a"}));
                 QStringList names;
                 for (int i = 0; i < 30; ++i)
                     names << QString::number(i);
                 m.setFlagNames(p, names);
                 QCOMPARE(p->subProperties().size(), 30);
                 // With 30 flags, all bits set is (1 << 30) - 1, and the value is kept whole.
                 m.setValue(p, (1 << 30) - 1);
                 QCOMPARE(m.value(p), (1 << 30) - 1);
             }},
        });

        QtSizePolicyPropertyManager policies;
        QtProperty *policy = policies.addProperty("policy");
        QSizePolicy value(QSizePolicy::Preferred, QSizePolicy::Expanding);
        value.setHorizontalStretch(1);
        policies.setValue(policy, value);
        // The text lists horizontal policy, vertical policy, horizontal stretch and vertical
        // stretch.
        QCOMPARE(policy->valueText(), QString("[Preferred, Expanding, 1, 0]"));
        // Component 3 is the vertical stretch; 300 is capped at 255.
        policies.subIntPropertyManager()->setValue(sub(policy, 3), 300);
        QCOMPARE(policies.value(policy).verticalStretch(), 255);
        // Component 0 is the horizontal policy, set through the provider's mapping from policy to
        // enum index.
        policies.subEnumPropertyManager()->setValue(
            sub(policy, 0), QtMetaEnumProvider::metaEnumProvider()->sizePolicyToIndex(QSizePolicy::Fixed));
        QCOMPARE(policies.value(policy).horizontalPolicy(), QSizePolicy::Fixed);
    }

    void colourAndCursor()
    {
        QtColorPropertyManager colors;
        QtIntSliderPropertyManager *parts = colors.subIntPropertyManager();
        QtProperty *c = colors.addProperty("c");
        // A new colour is opaque black; the alpha is shown in parentheses after the three
        // channels.
        QCOMPARE(c->valueText(), QString("[0, 0, 0] (255)"));
        QList<int> values;
        // The components come in red, green, blue, alpha order, so the list reads 0, 0, 0, 255.
        for (QtProperty *part : c->subProperties())
            values << parts->value(part);
        QCOMPARE(values, QList<int>({0, 0, 0, 255}));

        colors.setValue(c, QColor(10, 20, 30));
        SignalSequence sequence(&colors);
        // Setting the colour it already holds emits nothing.
        colors.setValue(c, QColor(10, 20, 30));
        QVERIFY(sequence.take().isEmpty());
        // Editing the alpha component alone changes the compound's alpha and emits one pair of
        // signals.
        parts->setValue(sub(c, 3), 128);
        QCOMPARE(colors.value(c), QColor(10, 20, 30, 128));
        QCOMPARE(sequence.take().size(), 2);
        // A translucent colour: translucent ring, opaque centre.
        const QImage icon = c->valueIcon().pixmap(16, 16).toImage();
        // A pixel near the icon's border shows the colour's own alpha, while the centre is drawn
        // opaque.
        QCOMPARE(qAlpha(icon.pixel(1, 1)), 128);
        QCOMPARE(qAlpha(icon.pixel(8, 8)), 255);

        QtCursorPropertyManager cursors;
        QtProperty *k = cursors.addProperty("k");
        SignalSequence cursorSignals(&cursors);
        cursors.setValue(k, QCursor(Qt::ArrowCursor));
        // An arrow cursor matches the value a new property holds, so nothing is emitted.
        QVERIFY(cursorSignals.take().isEmpty());
        cursors.setValue(k, QCursor(Qt::IBeamCursor));
        QCOMPARE(cursorSignals.take().size(), 2);
        QBitmap bits(16, 16);
        bits.clear();
        cursors.setValue(k, QCursor(bits, bits));
        cursors.setValue(k, QCursor(bits, bits)); // bitmap cursors always differ
        // Two bitmap cursors give two signal pairs, four texts in all.
        QCOMPARE(cursorSignals.take().size(), 4);
    }

    void fontAndOwnTypes()
    {
        QtFontPropertyManager fonts;
        QtProperty *f = fonts.addProperty("f");
        SignalSequence fontSignals(&fonts);
        fonts.setValue(f, QFont("Arial", 12));
        fonts.setValue(f, QFont("Arial", 12));
        // Setting the same font twice yields only one signal pair.
        QCOMPARE(fontSignals.take().size(), 2);
        QCOMPARE(f->valueText(), QString("[Arial, 12]"));

        using N = QtFileNameManager;
        runCases<N>({
            {"same path once", nullptr,
             [](N &m, QtProperty *p) {
                 // The second identical path is ignored, so only one signal pair is expected.
                 m.setValue(p, "/a.png");
                 m.setValue(p, "/a.png");
             },
             {"propertyChanged(p)", "valueChanged(p,'/a.png')"},
             [](N &, QtProperty *p) { QCOMPARE(p->displayText(), QString("/a.png")); }},
            {"filter and dialog type: their own signal only", nullptr,
             [](N &m, QtProperty *p) {
                 // The filter and the dialog type emit only their own signal, without
                 // propertyChanged; the repeated dialog type emits nothing.
                 m.selectNameFilter(p, "Text (*.txt)");
                 m.setDialogType(p, 2);
                 m.setDialogType(p, 2);
             },
             {"filterSelected(p,'Text (*.txt)')", "dialogTypeChanged(p,2)"}, nullptr},
        });
        N names, other;
        QtProperty *foreign = other.addProperty("f");
        // A property created by this manager starts with a filter that lists image file patterns.
        QVERIFY(other.filter(foreign).contains("(*.png *.bmp *.jpg *gif *jpeg *.tif *.tiff)"));
        // A property from another manager reads as defaults here: an empty path, an empty filter
        // and dialog type 1.
        QCOMPARE(names.value(foreign), QString());
        QCOMPARE(names.filter(foreign), QString());
        QCOMPARE(names.dialogType(foreign), 1);

        using Rot = QtRotatePropertyManager;
        runCases<Rot>({
            {"any angle kept", nullptr,
             [](Rot &m, QtProperty *p) {
                 // 400 is kept as given; the repeat and the NaN each emit nothing.
                 m.setValue(p, 400);
                 m.setValue(p, 400);
                 m.setValue(p, std::nan(""));
             },
             {"propertyChanged(p)", "valueChanged(p,400)"},
             [](Rot &m, QtProperty *p) {
                 // The angle is shown with two decimals in the system locale, negative angles
                 // included.
                 QCOMPARE(p->valueText(), QLocale::system().toString(400.0, 'f', 2));
                 m.setValue(p, -30);
                 QCOMPARE(p->valueText(), QLocale::system().toString(-30.0, 'f', 2));
             }},
        });

        using B = QtEnumButtonManager;
        runCases<B>({
            {"names choose the first", nullptr,
             [](B &m, QtProperty *p) { m.setEnumNames(p, {"a", "b", "c"}); },
             {"enumNamesChanged(p,[a|b|c])", "propertyChanged(p)", "valueChanged(p,0)"}, nullptr},
            {"icon names choose the first again",
             [](B &m, QtProperty *p) {
                 m.setEnumNames(p, {"a", "b", "c"});
                 m.setValue(p, 2);
             },
             [](B &m, QtProperty *p) {
                 // Setting icon paths resets the value to 0. 3 lies past the three names and is
                 // ignored, -1 buttons per row is refused, and 3 is accepted, emitting
                 // propertyChanged before buttonPerRowChanged.
                 m.setEnumIconsPath(p, {"deg_0.png"});
                 m.setValue(p, 3);
                 m.setButtonPerRow(p, -1);
                 m.setButtonPerRow(p, 3);
             },
             {"enumIconsPathChanged(p,[deg_0.png])", "propertyChanged(p)", "valueChanged(p,0)",
              "propertyChanged(p)", "buttonPerRowChanged(p,3)"},
             [](B &m, QtProperty *p) {
                 QCOMPARE(p->valueText(), QString("a"));
                 QCOMPARE(m.buttonPerRow(p), 3);
             }},
        });
        B buttons;
        // A property from another manager reads here as value -1 with five buttons per row.
        QCOMPARE(buttons.value(foreign), -1);
        QCOMPARE(buttons.buttonPerRow(foreign), 5);
    }
};

TOMBRA_TEST_MAIN(TestPropertyBrowserCompound)
#include "tst_propertybrowser_compound.moc"
