/*
 * Stores one QLocale per property and shows it through two enumeration sub-properties, language
 * and country, owned by a private QtEnumPropertyManager. setValue writes the record first and then
 * pushes indices into the sub-properties. Changes made in those sub-properties come back through
 * slotEnumChanged, which rebuilds a QLocale and calls setValue again. Index and name tables come
 * from the shared QtMetaEnumProvider, and QtComponentMap ties each sub-property to its parent and
 * its component number.
 */
#include "propertybrowser/QtLocalePropertyManager.h"

#include "propertybrowser/QtCompoundSupport.h"
#include "propertybrowser/QtEnumPropertyManagers.h"
#include "propertybrowser/QtMetaEnumProvider.h"

#include "core/AppTranslation.h"

namespace {

// Component numbers under which the two sub-properties are registered and looked up in
// QtComponentMap.
enum Component { Language = 0, Country = 1 };

struct LocaleRecord
{
    QLocale value;
};

QString languageName()
{
    return AppTranslation::translate(QStringLiteral("Language"));
}

QString countryName()
{
    return AppTranslation::translate(QStringLiteral("Country"));
}

} // namespace

// m_values holds the locale that value() returns; m_components links each locale property to its
// sub-properties in both directions.
class QtLocalePropertyManagerPrivate
{
public:
    QMap<const QtProperty *, LocaleRecord> m_values;
    QtEnumPropertyManager *m_enumManager = nullptr;
    QtComponentMap m_components;
};

QtLocalePropertyManager::QtLocalePropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtLocalePropertyManagerPrivate)
{
    // Creates the enum sub-manager, passing along this manager's enum-change and destroyed slots.
    d_ptr->m_enumManager = QtCompound::createSubManager<QtEnumPropertyManager>(
        this, &QtLocalePropertyManager::slotEnumChanged, &QtLocalePropertyManager::slotPropertyDestroyed);
}

QtLocalePropertyManager::~QtLocalePropertyManager()
{
    clear();
}

QtEnumPropertyManager *QtLocalePropertyManager::subEnumPropertyManager() const
{
    return d_ptr->m_enumManager;
}

QLocale QtLocalePropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &LocaleRecord::value);
}

QString QtLocalePropertyManager::valueText(const QtProperty *property) const
{
    const LocaleRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    if (!record)
        return QString();
    // Both indices are needed because country names are listed per language.
    const QtMetaEnumProvider *provider = QtMetaEnumProvider::metaEnumProvider();
    int languageIndex = -1;
    int countryIndex = -1;
    provider->localeToIndex(record->value.language(), record->value.country(), &languageIndex,
                            &countryIndex);
    // A language or country without an index has no name to show.
    if (languageIndex < 0 || countryIndex < 0)
        return QString();
    // With languageIndex 3 and countryIndex 0, the text is the fourth language name, a comma and
    // space, then the first country listed for that language.
    return QStringLiteral("%1, %2")
        .arg(provider->languageEnumNames().at(languageIndex),
             provider->countryEnumNames(record->value.language()).at(countryIndex));
}

void QtLocalePropertyManager::setValue(QtProperty *property, const QLocale &val)
{
    const LocaleRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // Unknown properties and unchanged values return before anything is touched. This also stops a
    // round trip from slotEnumChanged when the rebuilt locale equals the stored one.
    if (!record || record->value == val)
        return;
    const QLocale old = record->value;
    // The record is written before the sub-properties are updated, so calls that come back through
    // slotEnumChanged see the new locale.
    d_ptr->m_values[property].value = val;

    const QtMetaEnumProvider *provider = QtMetaEnumProvider::metaEnumProvider();
    int languageIndex = -1;
    int countryIndex = -1;
    provider->localeToIndex(val.language(), val.country(), &languageIndex, &countryIndex);
    QtEnumPropertyManager *sub = d_ptr->m_enumManager;
    // held() re-checks the record after each sub-manager call, since those calls may reach other
    // code that removes the property; the method stops as soon as the record is gone.
    auto held = [&] { return QtRecordMap::find(d_ptr->m_values, property) != nullptr; };
    if (val.language() != old.language()) {
        if (QtProperty *language = d_ptr->m_components.component(property, Language))
            sub->setValue(language, languageIndex);
        if (!held())
            return;
        // New names reset the country row to its first entry, which comes
        // back through slotEnumChanged before the country is set below.
        if (QtProperty *country = d_ptr->m_components.component(property, Country))
            sub->setEnumNames(country, provider->countryEnumNames(val.language()));
        if (!held())
            return;
    }
    // countryIndex was computed from the new locale, so it is -1 when that country is not listed
    // for the new language.
    if (QtProperty *country = d_ptr->m_components.component(property, Country))
        sub->setValue(country, countryIndex);
    if (!held())
        return;
    // Sends the change through the shared helper, which reads the value from the record.
    QtRecordMap::announce(this, d_ptr->m_values, property, &LocaleRecord::value,
                          &QtLocalePropertyManager::valueChanged);
}

// Renames only the sub-properties that are still registered.
void QtLocalePropertyManager::retranslateSubProperties(QtProperty *property)
{
    if (QtProperty *language = d_ptr->m_components.component(property, Language))
        language->setPropertyName(languageName());
    if (QtProperty *country = d_ptr->m_components.component(property, Country))
        country->setPropertyName(countryName());
}

void QtLocalePropertyManager::slotEnumChanged(QtProperty *sub, int value)
{
    int component = -1;
    QtProperty *property = d_ptr->m_components.compoundOf(sub, &component);
    const LocaleRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // -1 is no selection (a list without entries), never a choice.
    if (!record || value < 0)
        return;
    const QtMetaEnumProvider *provider = QtMetaEnumProvider::metaEnumProvider();
    QLocale::Language language = QLocale::C;
    QLocale::Country country = QLocale::AnyCountry;
    // A new language keeps the current country. Country index 0 is passed only to fill the
    // argument; the country output pointer is null, so nothing is written to it.
    if (component == Language) {
        provider->indexToLocale(value, 0, &language, nullptr);
        country = record->value.country();
    } else {
        // For a country change, the language comes from the language sub-property's current index,
        // so both parts match the visible rows. Without a language row the index is -1, and
        // indexToLocale yields QLocale::C.
        QtProperty *languageSub = d_ptr->m_components.component(property, Language);
        const int languageIndex = languageSub ? d_ptr->m_enumManager->value(languageSub) : -1;
        provider->indexToLocale(languageIndex, value, &language, &country);
    }
    setValue(property, QLocale(language, country));
}

void QtLocalePropertyManager::slotPropertyDestroyed(QtProperty *sub)
{
    d_ptr->m_components.forget(sub);
}

void QtLocalePropertyManager::initializeProperty(QtProperty *property)
{
    // A default-constructed QLocale, so a new property starts at the application's default locale.
    const QLocale locale;
    d_ptr->m_values[property] = LocaleRecord{locale};
    const QtMetaEnumProvider *provider = QtMetaEnumProvider::metaEnumProvider();
    int languageIndex = -1;
    int countryIndex = -1;
    provider->localeToIndex(locale.language(), locale.country(), &languageIndex, &countryIndex);
    QtEnumPropertyManager *sub = d_ptr->m_enumManager;

    QtProperty *language = sub->addProperty();
    language->setPropertyName(languageName());
    // Names are set before the value, because the value is an index into them.
    sub->setEnumNames(language, provider->languageEnumNames());
    sub->setValue(language, languageIndex);
    // Each sub-property is registered in the component map before it is attached, so component
    // lookups work from this point on.
    d_ptr->m_components.add(property, language);
    property->addSubProperty(language);

    QtProperty *country = sub->addProperty();
    country->setPropertyName(countryName());
    sub->setEnumNames(country, provider->countryEnumNames(locale.language()));
    sub->setValue(country, countryIndex);
    d_ptr->m_components.add(property, country);
    property->addSubProperty(country);
}

void QtLocalePropertyManager::uninitializeProperty(QtProperty *property)
{
    // The sub-properties are deleted while the record still exists; the record is removed last.
    d_ptr->m_components.deleteComponents(property);
    d_ptr->m_values.remove(property);
}
