#include "propertybrowser/QtIntPropertyManager.h"

#include "propertybrowser/QtValueRecords.h"

#include <QMap>

class QtIntPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, QtIntRecord> m_values;
};

class QtIntSliderPropertyManagerPrivate
{
public:
    QMap<const QtProperty *, QtIntSliderRecord> m_values;
};

// QtIntPropertyManager

QtIntPropertyManager::QtIntPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtIntPropertyManagerPrivate)
{
}

QtIntPropertyManager::~QtIntPropertyManager()
{
    clear();
}

int QtIntPropertyManager::value(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? 0 : it->value;
}

int QtIntPropertyManager::minimum(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? 0 : it->minimum;
}

int QtIntPropertyManager::maximum(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? 0 : it->maximum;
}

int QtIntPropertyManager::singleStep(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? 0 : it->singleStep;
}

bool QtIntPropertyManager::isReadOnly(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it != d_ptr->m_values.constEnd() && it->readOnly;
}

QString QtIntPropertyManager::suffix(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? QString() : it->suffix;
}

QString QtIntPropertyManager::valueText(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? QString() : QString::number(it->value);
}

void QtIntPropertyManager::setValue(QtProperty *property, int val)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    if (!QtRangeRules::setValue(it.value(), val))
        return;
    const int stored = it->value;
    emit propertyChanged(property);
    emit valueChanged(property, stored);
}

namespace {
template<class Manager, class Record>
void announceRange(Manager *manager, QtProperty *property, const Record &record,
                   QtRangeRules::Change change)
{
    if (!change.range)
        return;
    emit manager->rangeChanged(property, record.minimum, record.maximum);
    if (change.value) {
        emit manager->propertyChanged(property);
        emit manager->valueChanged(property, record.value);
    }
}
} // namespace

void QtIntPropertyManager::setMinimum(QtProperty *property, int minVal)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    const QtRangeRules::Change change = QtRangeRules::setMinimum(it.value(), minVal);
    announceRange(this, property, it.value(), change);
}

void QtIntPropertyManager::setMaximum(QtProperty *property, int maxVal)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    const QtRangeRules::Change change = QtRangeRules::setMaximum(it.value(), maxVal);
    announceRange(this, property, it.value(), change);
}

void QtIntPropertyManager::setRange(QtProperty *property, int minVal, int maxVal)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    const QtRangeRules::Change change = QtRangeRules::setRange(it.value(), minVal, maxVal);
    announceRange(this, property, it.value(), change);
}

void QtIntPropertyManager::setSingleStep(QtProperty *property, int step)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    if (step < 0)
        step = 0;
    if (it->singleStep == step)
        return;
    it->singleStep = step;
    emit singleStepChanged(property, step);
}

void QtIntPropertyManager::setReadOnly(QtProperty *property, bool readOnly)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it->readOnly == readOnly)
        return;
    it->readOnly = readOnly;
    emit propertyChanged(property);
    emit readOnlyChanged(property, readOnly);
}

void QtIntPropertyManager::setSuffix(QtProperty *property, const QString &suffix)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it->suffix == suffix)
        return;
    it->suffix = suffix;
    emit propertyChanged(property);
    emit suffixChanged(property, suffix);
}

void QtIntPropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = QtIntRecord();
}

void QtIntPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}

// QtIntSliderPropertyManager

QtIntSliderPropertyManager::QtIntSliderPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtIntSliderPropertyManagerPrivate)
{
}

QtIntSliderPropertyManager::~QtIntSliderPropertyManager()
{
    clear();
}

int QtIntSliderPropertyManager::value(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? 0 : it->value;
}

int QtIntSliderPropertyManager::minimum(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? 0 : it->minimum;
}

int QtIntSliderPropertyManager::maximum(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? 0 : it->maximum;
}

int QtIntSliderPropertyManager::singleStep(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? 0 : it->singleStep;
}

QString QtIntSliderPropertyManager::suffix(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? QString() : it->suffix;
}

QString QtIntSliderPropertyManager::valueText(const QtProperty *property) const
{
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.constEnd() ? QString() : QString::number(it->value);
}

void QtIntSliderPropertyManager::setValue(QtProperty *property, int val)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    if (!QtRangeRules::setValue(it.value(), val))
        return;
    const int stored = it->value;
    emit propertyChanged(property);
    emit valueChanged(property, stored);
}

void QtIntSliderPropertyManager::setMinimum(QtProperty *property, int minVal)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    const QtRangeRules::Change change = QtRangeRules::setMinimum(it.value(), minVal);
    announceRange(this, property, it.value(), change);
}

void QtIntSliderPropertyManager::setMaximum(QtProperty *property, int maxVal)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    const QtRangeRules::Change change = QtRangeRules::setMaximum(it.value(), maxVal);
    announceRange(this, property, it.value(), change);
}

void QtIntSliderPropertyManager::setRange(QtProperty *property, int minVal, int maxVal)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    const QtRangeRules::Change change = QtRangeRules::setRange(it.value(), minVal, maxVal);
    announceRange(this, property, it.value(), change);
}

void QtIntSliderPropertyManager::setSingleStep(QtProperty *property, int step)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    if (step < 0)
        step = 0;
    if (it->singleStep == step)
        return;
    it->singleStep = step;
    emit singleStepChanged(property, step);
}

void QtIntSliderPropertyManager::setSuffix(QtProperty *property, const QString &suffix)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it->suffix == suffix)
        return;
    it->suffix = suffix;
    emit propertyChanged(property);
    emit suffixChanged(property, suffix);
}

void QtIntSliderPropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = QtIntSliderRecord();
}

void QtIntSliderPropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}
