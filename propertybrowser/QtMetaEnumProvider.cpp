/*
 * Builds, once per process, the lookup tables that turn size policies and locales into list
 * indices and back again. The constructor reads the size-policy enumerator from
 * QtMetaEnumWrapper's first own property. initLocale then lists languages by name and, for each
 * one, its countries sorted by name, filling index maps in both directions. Lookups that miss give
 * -1, or QLocale::C and QLocale::AnyCountry.
 */
#include "propertybrowser/QtMetaEnumProvider.h"

#include <QMetaProperty>

#include <algorithm>

QtMetaEnumProvider *QtMetaEnumProvider::metaEnumProvider()
{
    static QtMetaEnumProvider provider; // built once, thread-safe
    return &provider;
}

QtMetaEnumProvider::QtMetaEnumProvider()
{
    const QMetaObject *mo = &QtMetaEnumWrapper::staticMetaObject;
    // propertyOffset() is the index of the first property the wrapper declares itself, not one
    // inherited from QObject.
    m_policyEnum = mo->property(mo->propertyOffset()).enumerator();
    for (int i = 0; i < m_policyEnum.keyCount(); ++i)
        m_policyEnumNames << QLatin1String(m_policyEnum.key(i));
    initLocale();
}

void QtMetaEnumProvider::initLocale()
{
    // Every language this Qt knows, by name.
    QMap<QString, QLocale::Language> nameToLanguage;
    // A language is kept only if QLocale resolves it to itself. The name-keyed map then orders the
    // kept languages alphabetically.
    for (int value = QLocale::C; value <= QLocale::LastLanguage; ++value) {
        const QLocale::Language language = static_cast<QLocale::Language>(value);
        if (QLocale(language).language() == language)
            nameToLanguage.insert(QLocale::languageToString(language), language);
    }
    const QLocale system = QLocale::system();
    const QString systemName = QLocale::languageToString(system.language());
    // The system language is added even if the loop dropped it.
    if (!nameToLanguage.contains(systemName))
        nameToLanguage.insert(systemName, system.language());

    for (auto it = nameToLanguage.cbegin(); it != nameToLanguage.cend(); ++it) {
        const QLocale::Language language = it.value();
        QList<QLocale::Country> countries;
        const QList<QLocale> locales =
            QLocale::matchingLocales(language, QLocale::AnyScript, QLocale::AnyCountry);
        // Each country is collected once, in the order the matching locales arrive.
        for (const QLocale &locale : locales) {
            if (!countries.contains(locale.country()))
                countries << locale.country();
        }
        // A system language with no matching locales still gets the system country.
        if (countries.isEmpty() && language == system.language())
            countries << system.country();
        // A language with no countries, or one that already has an index, gets no entry.
        if (countries.isEmpty() || m_languageToIndex.contains(language))
            continue;

        // stable_sort keeps countries with equal names in their matched order.
        std::stable_sort(countries.begin(), countries.end(),
                         [](QLocale::Country a, QLocale::Country b) {
                             return QLocale::countryToString(a) < QLocale::countryToString(b);
                         });
        // The index is the number of names added so far. Indices therefore run 0, 1, 2 without
        // gaps and match positions in m_languageEnumNames, even when languages were skipped.
        const int languageIndex = m_languageEnumNames.count();
        m_indexToLanguage[languageIndex] = language;
        m_languageToIndex[language] = languageIndex;
        QStringList countryNames;
        int countryIndex = 0;
        for (QLocale::Country country : qAsConst(countries)) {
            countryNames << QLocale::countryToString(country);
            m_indexToCountry[languageIndex][countryIndex] = country;
            m_countryToIndex[language][country] = countryIndex;
            ++countryIndex;
        }
        m_languageEnumNames << it.key();
        m_countryEnumNames[language] = countryNames;
    }
}

// Linear search over the enumerator's keys; returns -1 if the policy is not among them.
int QtMetaEnumProvider::sizePolicyToIndex(QSizePolicy::Policy policy) const
{
    for (int i = 0; i < m_policyEnum.keyCount(); ++i) {
        if (m_policyEnum.value(i) == policy)
            return i;
    }
    return -1;
}

// QMetaEnum::value returns -1 for an index that is out of range.
int QtMetaEnumProvider::indexToSizePolicy(int index) const
{
    return m_policyEnum.value(index);
}

void QtMetaEnumProvider::indexToLocale(int languageIndex, int countryIndex,
                                       QLocale::Language *language,
                                       QLocale::Country *country) const
{
    QLocale::Language l = QLocale::C;
    QLocale::Country c = QLocale::AnyCountry;
    // An unknown language index gives QLocale::C with AnyCountry. A known language with an unknown
    // country index keeps AnyCountry.
    if (m_indexToLanguage.contains(languageIndex)) {
        l = m_indexToLanguage.value(languageIndex);
        const QMap<int, QLocale::Country> countries = m_indexToCountry.value(languageIndex);
        if (countries.contains(countryIndex))
            c = countries.value(countryIndex);
    }
    // Null out-pointers are skipped, so a caller may ask for just one part.
    if (language)
        *language = l;
    if (country)
        *country = c;
}

void QtMetaEnumProvider::localeToIndex(QLocale::Language language, QLocale::Country country,
                                       int *languageIndex, int *countryIndex) const
{
    int l = -1;
    int c = -1;
    if (m_languageToIndex.contains(language)) {
        l = m_languageToIndex.value(language);
        // The country index is looked up within that language's own list, and is -1 when the
        // country is not in it.
        c = m_countryToIndex.value(language).value(country, -1);
    }
    if (languageIndex)
        *languageIndex = l;
    if (countryIndex)
        *countryIndex = c;
}
