#pragma once

#include <QLocale>
#include <QMap>
#include <QMetaEnum>
#include <QObject>
#include <QSizePolicy>
#include <QStringList>

// Holds the meta-object through which the size-policy enumerator is read;
// no object of it is ever made.
class QtMetaEnumWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSizePolicy::Policy policy READ policy)
public:
    QSizePolicy::Policy policy() const { return QSizePolicy::Ignored; }

private:
    QtMetaEnumWrapper() = default;
};

// Tables between Qt's enumeration values and the list indexes of the
// enumeration sub-properties: size policies, and the languages with their
// countries (languages in the alphabetical order of their names, each with
// its countries in the alphabetical order of theirs). Built once per process.
class QtMetaEnumProvider
{
public:
    static QtMetaEnumProvider *metaEnumProvider();

    QStringList policyEnumNames() const { return m_policyEnumNames; }
    QStringList languageEnumNames() const { return m_languageEnumNames; }
    QStringList countryEnumNames(QLocale::Language language) const
    {
        return m_countryEnumNames.value(language);
    }

    int sizePolicyToIndex(QSizePolicy::Policy policy) const;
    // The policy value at the index, -1 out of range.
    int indexToSizePolicy(int index) const;

    // Indexes not in the tables give QLocale::C and QLocale::AnyCountry.
    void indexToLocale(int languageIndex, int countryIndex, QLocale::Language *language,
                       QLocale::Country *country) const;
    // A language or country not in the tables gives -1.
    void localeToIndex(QLocale::Language language, QLocale::Country country, int *languageIndex,
                       int *countryIndex) const;

private:
    QtMetaEnumProvider();
    void initLocale();

    QStringList m_policyEnumNames;
    QStringList m_languageEnumNames;
    QMap<QLocale::Language, QStringList> m_countryEnumNames;
    QMap<int, QLocale::Language> m_indexToLanguage;
    QMap<QLocale::Language, int> m_languageToIndex;
    QMap<int, QMap<int, QLocale::Country>> m_indexToCountry;
    QMap<QLocale::Language, QMap<QLocale::Country, int>> m_countryToIndex;
    QMetaEnum m_policyEnum;
};
