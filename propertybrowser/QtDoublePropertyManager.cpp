#include "propertybrowser/QtDoublePropertyManager.h"

#include "propertybrowser/QtValueRecords.h"

#include <QLocale>
#include <QMap>

class QtDoublePropertyManagerPrivate
{
public:
    QMap<const QtProperty *, QtDoubleRecord> m_values;

    const QtDoubleRecord *record(const QtProperty *property) const
    {
        const auto it = m_values.constFind(property);
        return it == m_values.constEnd() ? nullptr : &it.value();
    }
};

QtDoublePropertyManager::QtDoublePropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtDoublePropertyManagerPrivate)
{
}

QtDoublePropertyManager::~QtDoublePropertyManager()
{
    clear();
}

double QtDoublePropertyManager::value(const QtProperty *property) const
{
    const QtDoubleRecord *r = d_ptr->record(property);
    return r ? r->value : 0.0;
}

double QtDoublePropertyManager::minimum(const QtProperty *property) const
{
    const QtDoubleRecord *r = d_ptr->record(property);
    return r ? r->minimum : 0.0;
}

double QtDoublePropertyManager::maximum(const QtProperty *property) const
{
    const QtDoubleRecord *r = d_ptr->record(property);
    return r ? r->maximum : 0.0;
}

double QtDoublePropertyManager::singleStep(const QtProperty *property) const
{
    const QtDoubleRecord *r = d_ptr->record(property);
    return r ? r->singleStep : 0.0;
}

int QtDoublePropertyManager::decimals(const QtProperty *property) const
{
    const QtDoubleRecord *r = d_ptr->record(property);
    return r ? r->decimals : 0;
}

bool QtDoublePropertyManager::isReadOnly(const QtProperty *property) const
{
    const QtDoubleRecord *r = d_ptr->record(property);
    return r && r->readOnly;
}

QString QtDoublePropertyManager::suffix(const QtProperty *property) const
{
    const QtDoubleRecord *r = d_ptr->record(property);
    return r ? r->suffix : QString();
}

QString QtDoublePropertyManager::specialValueText(const QtProperty *property) const
{
    const QtDoubleRecord *r = d_ptr->record(property);
    return r ? r->specialValueText : QString();
}

QString QtDoublePropertyManager::valueText(const QtProperty *property) const
{
    const QtDoubleRecord *r = d_ptr->record(property);
    if (!r)
        return QString();
    return QLocale::system().toString(r->value, 'f', r->decimals);
}

void QtDoublePropertyManager::setValue(QtProperty *property, double val)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    if (!QtRangeRules::setValue(it.value(), val))
        return;
    const double stored = it->value;
    emit propertyChanged(property);
    emit valueChanged(property, stored);
}

void QtDoublePropertyManager::announceRange(QtProperty *property, int change)
{
    const QtDoubleRecord r = d_ptr->m_values.value(property);
    emit rangeChanged(property, r.minimum, r.maximum);
    if (change) {
        emit propertyChanged(property);
        emit valueChanged(property, r.value);
    }
}

void QtDoublePropertyManager::setMinimum(QtProperty *property, double minVal)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    const QtRangeRules::Change change = QtRangeRules::setMinimum(it.value(), minVal);
    if (change.range)
        announceRange(property, change.value);
}

void QtDoublePropertyManager::setMaximum(QtProperty *property, double maxVal)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    const QtRangeRules::Change change = QtRangeRules::setMaximum(it.value(), maxVal);
    if (change.range)
        announceRange(property, change.value);
}

void QtDoublePropertyManager::setRange(QtProperty *property, double minVal, double maxVal)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    const QtRangeRules::Change change = QtRangeRules::setRange(it.value(), minVal, maxVal);
    if (change.range)
        announceRange(property, change.value);
}

void QtDoublePropertyManager::setSingleStep(QtProperty *property, double step)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    if (step < 0)
        step = 0.0;
    if (it->singleStep == step)
        return;
    it->singleStep = step;
    emit singleStepChanged(property, step);
}

void QtDoublePropertyManager::setDecimals(QtProperty *property, int prec)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end())
        return;
    prec = qBound(0, prec, 13);
    if (it->decimals == prec)
        return;
    it->decimals = prec;
    emit decimalsChanged(property, prec);
}

void QtDoublePropertyManager::setReadOnly(QtProperty *property, bool readOnly)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it->readOnly == readOnly)
        return;
    it->readOnly = readOnly;
    emit propertyChanged(property);
    emit readOnlyChanged(property, readOnly);
}

void QtDoublePropertyManager::setSuffix(QtProperty *property, const QString &suffix)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it->suffix == suffix)
        return;
    it->suffix = suffix;
    emit propertyChanged(property);
    emit suffixChanged(property, suffix);
}

void QtDoublePropertyManager::setSpecialValueText(QtProperty *property, const QString &text)
{
    auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it->specialValueText == text)
        return;
    it->specialValueText = text;
    emit propertyChanged(property);
    emit specialValueTextChanged(property, text);
}

void QtDoublePropertyManager::initializeProperty(QtProperty *property)
{
    d_ptr->m_values[property] = QtDoubleRecord();
}

void QtDoublePropertyManager::uninitializeProperty(QtProperty *property)
{
    d_ptr->m_values.remove(property);
}
