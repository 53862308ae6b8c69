#pragma once

#include <QString>

#include <utility>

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

} // namespace QtRangeRules

inline void QtIntRecord::applyMinimum(int border) { QtRangeRules::applyMinimum(*this, border); }
inline void QtIntRecord::applyMaximum(int border) { QtRangeRules::applyMaximum(*this, border); }
inline void QtIntSliderRecord::applyMinimum(int border) { QtRangeRules::applyMinimum(*this, border); }
inline void QtIntSliderRecord::applyMaximum(int border) { QtRangeRules::applyMaximum(*this, border); }
inline void QtDoubleRecord::applyMinimum(double border) { QtRangeRules::applyMinimum(*this, border); }
inline void QtDoubleRecord::applyMaximum(double border) { QtRangeRules::applyMaximum(*this, border); }
