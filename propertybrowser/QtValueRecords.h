#pragma once

#include <QDate>
#include <QIcon>
#include <QMap>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <utility>

class QtProperty;

// Per-property records of the value managers and the range rules they share.

struct QtIntRecord
{
    int value = 0;
    int minimum = -2147483647; // the negated largest int, not INT_MIN
    int maximum = 2147483647;
    int singleStep = 1;
    bool readOnly = false;
    QString suffix;

    int readMinimum() const { return minimum; }
    int readMaximum() const { return maximum; }
    void applyMinimum(int border);
    void applyMaximum(int border);
};

struct QtIntSliderRecord
{
    int value = 0;
    int minimum = -2147483647;
    int maximum = 2147483647;
    int singleStep = 1;
    QString suffix;

    int readMinimum() const { return minimum; }
    int readMaximum() const { return maximum; }
    void applyMinimum(int border);
    void applyMaximum(int border);
};

struct QtDoubleRecord
{
    double value = 0.0;
    double minimum = -2147483647.0;
    double maximum = 2147483647.0;
    double singleStep = 1.0;
    int decimals = 2;
    bool readOnly = false;
    QString suffix;
    QString specialValueText;

    double readMinimum() const { return minimum; }
    double readMaximum() const { return maximum; }
    void applyMinimum(double border);
    void applyMaximum(double border);
};

struct QtDateRecord
{
    QDate value = QDate::currentDate(); // the day the property is created
    QDate minimum = QDate(1752, 9, 14);
    QDate maximum = QDate(7999, 12, 31);

    QDate readMinimum() const { return minimum; }
    QDate readMaximum() const { return maximum; }
    void applyMinimum(const QDate &border);
    void applyMaximum(const QDate &border);
};

// Sizes keep their range for the width and for the height separately.
struct QtSizeRecord
{
    QSize value = QSize(0, 0);
    QSize minimum = QSize(0, 0);
    QSize maximum = QSize(2147483647, 2147483647);

    QSize readMinimum() const { return minimum; }
    QSize readMaximum() const { return maximum; }
    void applyMinimum(const QSize &border);
    void applyMaximum(const QSize &border);
};

struct QtSizeFRecord
{
    QSizeF value = QSizeF(0.0, 0.0);
    QSizeF minimum = QSizeF(0.0, 0.0);
    QSizeF maximum = QSizeF(2147483647.0, 2147483647.0);
    int decimals = 2;
    QString suffix;
    double singleStep = 1.0;

    QSizeF readMinimum() const { return minimum; }
    QSizeF readMaximum() const { return maximum; }
    void applyMinimum(const QSizeF &border);
    void applyMaximum(const QSizeF &border);
};

struct QtFileNameRecord
{
    // The image filter, its names in English: the dialog shows them in the
    // language in force when it opens (shownFilter).
    QtFileNameRecord();

    // A file dialog filter with the name of each entry through the
    // translation table, the patterns as they are.
    static QString shownFilter(const QString &filter);

    int dialogType = 1; // 1 chooses a file, 2 a folder
    QString fileName;
    QString filter;
};

struct QtEnumButtonRecord
{
    int value = -1; // no button chosen
    int btnPerRow = 5;
    QStringList enumNames;
    QStringList enumIconsPath;
    QMap<int, QIcon> enumIcons;
};

// The range rules of the scalar managers. Every operation answers what moved,
// so that the manager emits rangeChanged first and the value signals after it.
namespace QtRangeRules {

struct Change
{
    bool range = false;
    bool value = false;
};

// Bounds v into the record's range. The comparison with the stored value is
// made before bounding; answers whether the stored value changed.
template<class Record, class Value>
bool setValue(Record &record, Value v)
{
    if (v == record.value)
        return false;
    const Value old = record.value;
    if (v < record.minimum)
        v = record.minimum;
    else if (v > record.maximum)
        v = record.maximum;
    record.value = v;
    return record.value != old;
}

template<class Record, class Value>
Change setMinimum(Record &record, Value border)
{
    Change change;
    if (record.readMinimum() == border)
        return change;
    const Value old = record.value;
    record.applyMinimum(border);
    change.range = true;
    change.value = record.value != old;
    return change;
}

template<class Record, class Value>
Change setMaximum(Record &record, Value border)
{
    Change change;
    if (record.readMaximum() == border)
        return change;
    const Value old = record.value;
    record.applyMaximum(border);
    change.range = true;
    change.value = record.value != old;
    return change;
}

template<class Record, class Value>
Change setRange(Record &record, Value minVal, Value maxVal)
{
    Change change;
    if (minVal > maxVal)
        std::swap(minVal, maxVal);
    if (record.readMinimum() == minVal && record.readMaximum() == maxVal)
        return change;
    const Value old = record.value;
    record.applyMinimum(minVal);
    record.applyMaximum(maxVal);
    change.range = true;
    change.value = record.value != old;
    return change;
}

// Sizes are bounded and ordered per component: the width between the
// borders' widths, the height between their heights.
template<class Record, class Size>
bool setSizeValue(Record &record, const Size &v)
{
    if (v == record.value)
        return false;
    const Size bounded(qBound(record.minimum.width(), v.width(), record.maximum.width()),
                       qBound(record.minimum.height(), v.height(), record.maximum.height()));
    if (bounded == record.value)
        return false;
    record.value = bounded;
    return true;
}

template<class Record, class Size>
Change setSizeRange(Record &record, const Size &a, const Size &b)
{
    const Size minVal(qMin(a.width(), b.width()), qMin(a.height(), b.height()));
    const Size maxVal(qMax(a.width(), b.width()), qMax(a.height(), b.height()));
    Change change;
    if (record.readMinimum() == minVal && record.readMaximum() == maxVal)
        return change;
    const Size old = record.value;
    record.applyMinimum(minVal);
    record.applyMaximum(maxVal);
    change.range = true;
    change.value = record.value != old;
    return change;
}

// The border rules themselves: a new border always wins and drags the other
// border and the value along (strict comparisons).
template<class Record, class Value>
void applyMinimum(Record &record, Value border)
{
    record.minimum = border;
    if (record.maximum < border)
        record.maximum = border;
    if (record.value < border)
        record.value = border;
}

template<class Record, class Value>
void applyMaximum(Record &record, Value border)
{
    record.maximum = border;
    if (border < record.minimum)
        record.minimum = border;
    if (border < record.value)
        record.value = border;
}

// The same rules for sizes, on the width and on the height independently.
template<class Record, class Size>
void applySizeMinimum(Record &record, const Size &border)
{
    record.minimum = border;
    if (record.maximum.width() < border.width())
        record.maximum.setWidth(border.width());
    if (record.maximum.height() < border.height())
        record.maximum.setHeight(border.height());
    if (record.value.width() < border.width())
        record.value.setWidth(border.width());
    if (record.value.height() < border.height())
        record.value.setHeight(border.height());
}

template<class Record, class Size>
void applySizeMaximum(Record &record, const Size &border)
{
    record.maximum = border;
    if (border.width() < record.minimum.width())
        record.minimum.setWidth(border.width());
    if (border.height() < record.minimum.height())
        record.minimum.setHeight(border.height());
    if (border.width() < record.value.width())
        record.value.setWidth(border.width());
    if (border.height() < record.value.height())
        record.value.setHeight(border.height());
}

} // namespace QtRangeRules

// The managers' work on their map of records, written once for all of them.
// Every setter answers nothing for a property the manager does not hold.
namespace QtRecordMap {

// The record of the property, or null.
template<class Map>
const typename Map::mapped_type *find(const Map &map, const QtProperty *property)
{
    const auto it = map.constFind(property);
    return it == map.constEnd() ? nullptr : &it.value();
}

// One field of the property's record; a default-built value for an unknown
// property.
template<class Map, class Record, class Field>
Field get(const Map &map, const QtProperty *property, Field Record::*field)
{
    const Record *record = find(map, property);
    return record ? record->*field : Field();
}

// Stores val in one field of the property's record; answers whether the
// field changed.
template<class Map, class Record, class Field, class Value>
bool assign(Map &map, const QtProperty *property, Field Record::*field, const Value &val)
{
    auto it = map.find(property);
    if (it == map.end() || it.value().*field == val)
        return false;
    it.value().*field = val;
    return true;
}

// Announces a change of one field: propertyChanged, then the field's own
// signal with the value held after the receivers of propertyChanged ran;
// nothing more when one of them deleted the property.
template<class Manager, class Map, class Record, class Field, class Signal>
void announce(Manager *manager, const Map &map, QtProperty *property, Field Record::*field,
              Signal changed)
{
    emit manager->propertyChanged(property);
    const Record *record = find(map, property);
    if (!record)
        return;
    const Field held = record->*field; // a copy: receivers may delete the record
    emit (manager->*changed)(property, held);
}

// Stores val in one field and, when it changed, announces it.
template<class Manager, class Map, class Record, class Field, class Value, class Signal>
void set(Manager *manager, Map &map, QtProperty *property, Field Record::*field,
         const Value &val, Signal changed)
{
    if (!assign(map, property, field, val))
        return;
    announce(manager, map, property, field, changed);
}

// A single step below zero is stored as zero; only singleStepChanged tells.
template<class Manager, class Map, class Step>
void setSingleStep(Manager *manager, Map &map, QtProperty *property, Step step)
{
    if (step < 0)
        step = Step(0);
    if (!assign(map, property, &Map::mapped_type::singleStep, step))
        return;
    emit manager->singleStepChanged(property, step);
}

// A value bounded by the record's range: propertyChanged, then valueChanged
// with the value stored.
template<class Manager, class Map, class Value>
void setRangedValue(Manager *manager, Map &map, QtProperty *property, Value val)
{
    auto it = map.find(property);
    if (it == map.end() || !QtRangeRules::setValue(it.value(), val))
        return;
    announce(manager, map, property, &Map::mapped_type::value, &Manager::valueChanged);
}

// Applies one range rule (a function of the record answering a
// QtRangeRules::Change) and announces what moved: rangeChanged, then
// propertyChanged and valueChanged with the value held then, when the value
// was dragged along. A compound manager updates its components in between
// (afterRange, given the record's range and value).
template<class Manager, class Map, class Rule, class AfterRange>
void changeRange(Manager *manager, Map &map, QtProperty *property, Rule rule,
                 AfterRange afterRange)
{
    auto it = map.find(property);
    if (it == map.end())
        return;
    const QtRangeRules::Change change = rule(it.value());
    if (!change.range)
        return;
    // Copies: a receiver may delete the record.
    const auto minimum = it->minimum;
    const auto maximum = it->maximum;
    emit manager->rangeChanged(property, minimum, maximum);
    // Looked up again after every step that lets receivers run: they may
    // have set another value or deleted the property.
    const auto *record = find(map, property);
    if (!record)
        return;
    const auto value = record->value;
    afterRange(minimum, maximum, value);
    if (!change.value || !find(map, property))
        return;
    announce(manager, map, property, &Map::mapped_type::value, &Manager::valueChanged);
}

template<class Manager, class Map, class Rule>
void changeRange(Manager *manager, Map &map, QtProperty *property, Rule rule)
{
    changeRange(manager, map, property, rule, [](const auto &, const auto &, const auto &) {});
}

// The index of an enumeration-like record (value, enumNames): a valid index
// of the names, or -1 for no choice (always so while there are no names). A
// shown value that matches none of the names must not leave an earlier
// choice selected, so -1 is taken with names as well.
template<class Manager, class Map>
void setIndex(Manager *manager, Map &map, QtProperty *property, int val)
{
    const auto *record = find(map, property);
    if (!record || val >= record->enumNames.count())
        return;
    set(manager, map, property, &Map::mapped_type::value, val < 0 ? -1 : val,
        &Manager::valueChanged);
}

// A new list of names (or of pictures for them) chooses the first entry
// (none for an empty list); the list is announced before the property and
// its value.
template<class Manager, class Map, class Signal>
void replaceList(Manager *manager, Map &map, QtProperty *property,
                 QStringList Map::mapped_type::*field, const QStringList &list, Signal changed)
{
    if (!assign(map, property, field, list))
        return;
    map[property].value = list.isEmpty() ? -1 : 0;
    emit (manager->*changed)(property, list);
    if (find(map, property))
        announce(manager, map, property, &Map::mapped_type::value, &Manager::valueChanged);
}

// An icon table, announced also when it is the same.
template<class Manager, class Map, class Icons>
void setIcons(Manager *manager, Map &map, QtProperty *property, const Icons &icons)
{
    auto it = map.find(property);
    if (it == map.end())
        return;
    it->enumIcons = icons;
    emit manager->enumIconsChanged(property, icons);
    if (find(map, property))
        emit manager->propertyChanged(property);
}

} // namespace QtRecordMap

inline void QtIntRecord::applyMinimum(int border) { QtRangeRules::applyMinimum(*this, border); }
inline void QtIntRecord::applyMaximum(int border) { QtRangeRules::applyMaximum(*this, border); }
inline void QtIntSliderRecord::applyMinimum(int border) { QtRangeRules::applyMinimum(*this, border); }
inline void QtIntSliderRecord::applyMaximum(int border) { QtRangeRules::applyMaximum(*this, border); }
inline void QtDoubleRecord::applyMinimum(double border) { QtRangeRules::applyMinimum(*this, border); }
inline void QtDoubleRecord::applyMaximum(double border) { QtRangeRules::applyMaximum(*this, border); }
inline void QtDateRecord::applyMinimum(const QDate &border) { QtRangeRules::applyMinimum(*this, border); }
inline void QtDateRecord::applyMaximum(const QDate &border) { QtRangeRules::applyMaximum(*this, border); }
inline void QtSizeRecord::applyMinimum(const QSize &border) { QtRangeRules::applySizeMinimum(*this, border); }
inline void QtSizeRecord::applyMaximum(const QSize &border) { QtRangeRules::applySizeMaximum(*this, border); }
inline void QtSizeFRecord::applyMinimum(const QSizeF &border) { QtRangeRules::applySizeMinimum(*this, border); }
inline void QtSizeFRecord::applyMaximum(const QSizeF &border) { QtRangeRules::applySizeMaximum(*this, border); }
