/*
 * Declares the floating-point property manager. Its getters read a property's stored settings and
 * its slots change them. Each setting has its own change signal, and rangeChanged covers both
 * bounds at once. The state lives in QtDoublePropertyManagerPrivate behind d_ptr, so this header
 * needs only a forward declaration of it.
 */
#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <memory>

class QtDoublePropertyManagerPrivate;

// Floating-point properties with a range, a single step, decimals, a
// read-only flag, a suffix and a special value text. Suffix and special value
// text are shown by the editors only; the value text is the bare number.
class QtDoublePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtDoublePropertyManager(QObject *parent = nullptr);
    ~QtDoublePropertyManager() override;

    double value(const QtProperty *property) const;
    double minimum(const QtProperty *property) const;
    double maximum(const QtProperty *property) const;
    double singleStep(const QtProperty *property) const;
    // Always between 0 and 13, because setDecimals clamps it.
    int decimals(const QtProperty *property) const;
    bool isReadOnly(const QtProperty *property) const;
    QString suffix(const QtProperty *property) const;
    QString specialValueText(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, double val);
    void setMinimum(QtProperty *property, double minVal);
    void setMaximum(QtProperty *property, double maxVal);
    // Sets both bounds in one call; rangeChanged reports the pair.
    void setRange(QtProperty *property, double minVal, double maxVal);
    void setSingleStep(QtProperty *property, double step);
    // A precision out of range is clamped, not refused.
    void setDecimals(QtProperty *property, int prec);
    void setReadOnly(QtProperty *property, bool readOnly);
    void setSuffix(QtProperty *property, const QString &suffix);
    void setSpecialValueText(QtProperty *property, const QString &text);

Q_SIGNALS:
    void valueChanged(QtProperty *property, double val);
    void rangeChanged(QtProperty *property, double minVal, double maxVal);
    void singleStepChanged(QtProperty *property, double step);
    void decimalsChanged(QtProperty *property, int prec);
    void readOnlyChanged(QtProperty *property, bool readOnly);
    void suffixChanged(QtProperty *property, const QString &suffix);
    void specialValueTextChanged(QtProperty *property, const QString &text);

protected:
    // The number alone, without suffix or special value text.
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    // Private state, freed together with the manager.
    std::unique_ptr<QtDoublePropertyManagerPrivate> d_ptr;
};
