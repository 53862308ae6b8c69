/*
 * Three managers, each keeping a QMap from property to a small record. initializeProperty fills
 * the record with defaults and uninitializeProperty erases it. Getters answer the record's field,
 * or the field's default for a property the manager does not hold. Setters pass the record field
 * (as a member pointer) and the typed signal to QtRecordMap. The bool manager draws its two
 * check-box icons once, when it is constructed. The string manager checks new values against the
 * property's expression and masks its display text through the echo mode.
 */
#include "propertybrowser/QtBoolStringPropertyManagers.h"

#include "propertybrowser/QtValueRecords.h"

#include <QApplication>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

// Bool

namespace {

struct BoolRecord
{
    // Defaults: unchecked, and no "True"/"False" text.
    bool value = false;
    bool textVisible = false;
};

// Draws the style's check-box indicator into a pixmap whose height is the larger of the
// indicator's width and height, centred vertically. For example, an indicator 16 wide and 13 high
// gives a 16×16 pixmap drawn 1 pixel down ((16 − 13) / 2).
QIcon drawCheckBox(bool checked)
{
    QStyleOptionButton option;
    option.state |= checked ? QStyle::State_On : QStyle::State_Off;
    option.state |= QStyle::State_Enabled;
    QStyle *style = QApplication::style();
    const int indicatorWidth = style->pixelMetric(QStyle::PM_IndicatorWidth, &option);
    const int indicatorHeight = style->pixelMetric(QStyle::PM_IndicatorHeight, &option);
    const int height = qMax(indicatorHeight, indicatorWidth);
    option.rect = QRect(0, 0, indicatorWidth, indicatorHeight);
    QPixmap pixmap(indicatorWidth, height);
    // Transparent fill, so any part of the pixmap outside the indicator stays clear.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is turned into an icon.
        QPainter painter(&pixmap);
        painter.translate(0, (height - indicatorHeight) / 2);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    }
    return QIcon(pixmap);
}

} // namespace

class QtBoolPropertyManagerPrivate
{
public:
    // Both icons come from the application style current at construction and are not redrawn
    // later.
    QtBoolPropertyManagerPrivate()
        : m_checkedIcon(drawCheckBox(true)), m_uncheckedIcon(drawCheckBox(false))
    {
    }

    QMap<const QtProperty *, BoolRecord> m_values;
    const QIcon m_checkedIcon;
    const QIcon m_uncheckedIcon;
};

QtBoolPropertyManager::QtBoolPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtBoolPropertyManagerPrivate)
{
}

QtBoolPropertyManager::~QtBoolPropertyManager()
{
    clear();
}

bool QtBoolPropertyManager::value(const QtProperty *property) const
{
    // QMap::value answers a default BoolRecord for an unknown property, so the answer is then
    // false.
    return d_ptr->m_values.value(property).value;
}

bool QtBoolPropertyManager::textVisible(const QtProperty *property) const
{
    return d_ptr->m_values.value(property).textVisible;
}

QString QtBoolPropertyManager::valueText(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    // Empty for an unknown property and while the text is hidden; the icon alone then shows the
    // value.
    if (it == d_ptr->m_values.constEnd() || !it->textVisible)
        return QString();
    static const QString trueText = QStringLiteral("True");
    static const QString falseText = QStringLiteral("False");
    return it->value ? trueText : falseText;
}

QIcon QtBoolPropertyManager::valueIcon(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.constEnd())
        return QIcon();
    return it->value ? d_ptr->m_checkedIcon : d_ptr->m_uncheckedIcon;
}

void QtBoolPropertyManager::setValue(QtProperty *property, bool val)
{
    // The member pointer picks the field to store; the signal pointer picks the typed signal for a
    // change.
    QtRecordMap::set(this, d_ptr->m_values, property, &BoolRecord::value, val,
                     &QtBoolPropertyManager::valueChanged);
}

void QtBoolPropertyManager::setTextVisible(QtProperty *property, bool textVisible)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &BoolRecord::textVisible, textVisible,
                     &QtBoolPropertyManager::textVisibleChanged);
}

void QtBoolPropertyManager::initializeProperty(QtProperty *property)
{
    // Assigning a fresh record also resets an existing one to the defaults.
    d_ptr->m_values[property] = BoolRecord();
}

void QtBoolPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// String

namespace {

struct StringRecord
{
    QString value;
    // The default wildcard "*" matches any text, so every value is accepted until setRegExp
    // narrows it.
    QRegExp regExp = QRegExp(QStringLiteral("*"), Qt::CaseSensitive, QRegExp::Wildcard);
    // Kept as an int and cast to QLineEdit::EchoMode in the getters; echoModeChanged carries the
    // int.
    int echoMode = QLineEdit::Normal;
    bool readOnly = false;
};

} // namespace

class QtStringPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, StringRecord> m_values;
};

QtStringPropertyManager::QtStringPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtStringPropertyManagerPrivate)
{
}

QtStringPropertyManager::~QtStringPropertyManager()
{
    clear();
}

QString QtStringPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &StringRecord::value);
}

QRegExp QtStringPropertyManager::regExp(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &StringRecord::regExp);
}

bool QtStringPropertyManager::isReadOnly(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &StringRecord::readOnly);
}

QLineEdit::EchoMode QtStringPropertyManager::echoMode(const QtProperty *property) const
{
    return static_cast<QLineEdit::EchoMode>(
        QtRecordMap::get(d_ptr->m_values, property, &StringRecord::echoMode));
}

QString QtStringPropertyManager::valueText(const QtProperty *property) const
{
    return value(property);
}

QString QtStringPropertyManager::displayText(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.constEnd())
        return QString();
    // A throwaway QLineEdit applies the echo mode. For example, "abc" in Password mode comes back
    // as three mask characters, while Normal mode gives back "abc".
    QLineEdit edit;
    edit.setEchoMode(static_cast<QLineEdit::EchoMode>(it->echoMode));
    edit.setText(it->value);
    return edit.displayText();
}

void QtStringPropertyManager::setValue(QtProperty *property, const QString &val)
{
    const StringRecord *record = QtRecordMap::find(d_ptr->m_values, property);
    // A value must match the whole expression. With the wildcard "*.txt", "a.txt" is stored and
    // "a.doc" is dropped without a signal. An invalid expression accepts anything. An unknown
    // property goes on to set unchecked.
    if (record && record->regExp.isValid() && !record->regExp.exactMatch(val))
        return;
    QtRecordMap::set(this, d_ptr->m_values, property, &StringRecord::value, val,
                     &QtStringPropertyManager::valueChanged);
}

void QtStringPropertyManager::setRegExp(QtProperty *property, const QRegExp &regExp)
{
    // Only regExpChanged is emitted, not propertyChanged, and the current value stays even if it
    // no longer matches.
    if (QtRecordMap::assign(d_ptr->m_values, property, &StringRecord::regExp, regExp))
        emit regExpChanged(property, regExp);
}

void QtStringPropertyManager::setEchoMode(QtProperty *property, QLineEdit::EchoMode echoMode)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &StringRecord::echoMode, echoMode,
                     &QtStringPropertyManager::echoModeChanged);
}

void QtStringPropertyManager::setReadOnly(QtProperty *property, bool readOnly)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &StringRecord::readOnly, readOnly,
                     &QtStringPropertyManager::readOnlyChanged);
}

void QtStringPropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = StringRecord();
}

void QtStringPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// String list

namespace {

struct StringListRecord
{
    QString value;
    // Defaults: editable, with no offered names and an empty value.
    bool editable = true;
    QStringList enumNames;
};

} // namespace

class QtStringListPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, StringListRecord> m_values;
};

QtStringListPropertyManager::QtStringListPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtStringListPropertyManagerPrivate)
{
}

QtStringListPropertyManager::~QtStringListPropertyManager()
{
    clear();
}

QString QtStringListPropertyManager::value(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &StringListRecord::value);
}

QStringList QtStringListPropertyManager::enumNames(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &StringListRecord::enumNames);
}

bool QtStringListPropertyManager::isEditable(const QtProperty *property) const
{
    return QtRecordMap::get(d_ptr->m_values, property, &StringListRecord::editable);
}

QString QtStringListPropertyManager::valueText(const QtProperty *property) const
{
    return value(property);
}

void QtStringListPropertyManager::setValue(QtProperty *property, const QString &val)
{
    // The text is stored as given; neither the names nor the editable flag is consulted here.
    QtRecordMap::set(this, d_ptr->m_values, property, &StringListRecord::value, val,
                     &QtStringListPropertyManager::valueChanged);
}

void QtStringListPropertyManager::setEditable(QtProperty *property, bool editable)
{
    QtRecordMap::set(this, d_ptr->m_values, property, &StringListRecord::editable, editable,
                     &QtStringListPropertyManager::editableChanged);
}

void QtStringListPropertyManager::setEnumNames(QtProperty *property, const QStringList &names)
{
    // The names are announced before the property itself.
    if (!QtRecordMap::assign(d_ptr->m_values, property, &StringListRecord::enumNames, names))
        return;
    // The current value is kept even when it is not among the new names.
    emit enumNamesChanged(property, names);
    if (QtRecordMap::find(d_ptr->m_values, property)) // a receiver may have deleted it
        emit propertyChanged(property);
}

void QtStringListPropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = StringListRecord();
}

void QtStringListPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}
