/*
 * Declares two managers of integer properties with the same value, range, step and suffix
 * interfaces. They differ only in the read-only flag and in the record type kept behind each
 * d_ptr.
 */
#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <memory>

// The record stores are declared only by name, so the QMap and record headers stay out of this
// header.
class QtIntPropertyManagerPrivate;
class QtIntSliderPropertyManagerPrivate;

// Integer properties with a range, a single step, a read-only flag and a
// suffix that only the editors show.
class QtIntPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtIntPropertyManager(QObject *parent = nullptr);
    ~QtIntPropertyManager() override;

    // Each getter reads one field of the property's record.
    int value(const QtProperty *property) const;
    int minimum(const QtProperty *property) const;
    int maximum(const QtProperty *property) const;
    int singleStep(const QtProperty *property) const;
    bool isReadOnly(const QtProperty *property) const;
    QString suffix(const QtProperty *property) const;

public Q_SLOTS:
    // These are slots, so an editor's signal can be connected straight to them; each one forwards
    // to a shared record helper.
    void setValue(QtProperty *property, int val);
    void setMinimum(QtProperty *property, int minVal);
    void setMaximum(QtProperty *property, int maxVal);
    void setRange(QtProperty *property, int minVal, int maxVal);
    void setSingleStep(QtProperty *property, int step);
    void setReadOnly(QtProperty *property, bool readOnly);
    void setSuffix(QtProperty *property, const QString &suffix);

Q_SIGNALS:
    // Each signal carries the property and the new setting; rangeChanged sends both bounds in one
    // signal.
    void valueChanged(QtProperty *property, int val);
    void rangeChanged(QtProperty *property, int minVal, int maxVal);
    void singleStepChanged(QtProperty *property, int step);
    void readOnlyChanged(QtProperty *property, bool readOnly);
    void suffixChanged(QtProperty *property, const QString &suffix);

protected:
    // Overrides called by the base class: the text a browser shows for the property, and the
    // creation or removal of its record.
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    // Owns the record store. The destructor is declared here and defined where the private class
    // is complete, as std::unique_ptr requires.
    std::unique_ptr<QtIntPropertyManagerPrivate> d_ptr;
};

// Integer properties edited with a slider beside a spin box: a range, a
// single step and a suffix, no read-only flag.
class QtIntSliderPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtIntSliderPropertyManager(QObject *parent = nullptr);
    ~QtIntSliderPropertyManager() override;

    // Same getters as QtIntPropertyManager, without isReadOnly.
    int value(const QtProperty *property) const;
    int minimum(const QtProperty *property) const;
    int maximum(const QtProperty *property) const;
    int singleStep(const QtProperty *property) const;
    QString suffix(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, int val);
    void setMinimum(QtProperty *property, int minVal);
    void setMaximum(QtProperty *property, int maxVal);
    void setRange(QtProperty *property, int minVal, int maxVal);
    void setSingleStep(QtProperty *property, int step);
    void setSuffix(QtProperty *property, const QString &suffix);

Q_SIGNALS:
    // There is no readOnlyChanged signal, since nothing in this manager sets a read-only flag.
    void valueChanged(QtProperty *property, int val);
    void rangeChanged(QtProperty *property, int minVal, int maxVal);
    void singleStepChanged(QtProperty *property, int step);
    void suffixChanged(QtProperty *property, const QString &suffix);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    // Owns the slider record store; the destructor is defined out of line for the same reason as
    // above.
    std::unique_ptr<QtIntSliderPropertyManagerPrivate> d_ptr;
};
