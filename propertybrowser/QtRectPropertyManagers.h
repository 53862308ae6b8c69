/*
 * Declares managers for rectangle properties with int and with double coordinates. Each manager
 * exposes its sub-manager for the four child components, getters for value and constraint, setters
 * as slots, and signals for changes. Private state sits behind d_ptr.
 */
#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QRect>
#include <QRectF>

#include <memory>

class QtDoublePropertyManager;
class QtIntPropertyManager;
class QtRectPropertyManagerPrivate;
class QtRectFPropertyManagerPrivate;

// Rectangles with X, Y, Width and Height components, kept inside a
// constraint rectangle unless that is null.
class QtRectPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtRectPropertyManager(QObject *parent = nullptr);
    ~QtRectPropertyManager() override;

    // This sub-manager holds the X, Y, Width and Height children, whose edits change the
    // rectangle.
    QtIntPropertyManager *subIntPropertyManager() const;
    // Values set through setValue are normalized and clipped to the constraint; setConstraint
    // moves the value inside a new constraint.
    QRect value(const QtProperty *property) const;
    QRect constraint(const QtProperty *property) const;

    // Gives the components their names again: X and Y fixed, Width and
    // Height in the current language.
    void retranslateSubProperties(QtProperty *property);

public Q_SLOTS:
    void setValue(QtProperty *property, const QRect &val);
    // A new constraint moves and, if needed, shrinks the current value to fit and resets the
    // components' ranges; a null rectangle removes the constraint.
    void setConstraint(QtProperty *property, const QRect &constraint);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QRect &val);
    void constraintChanged(QtProperty *property, const QRect &constraint);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    void slotIntChanged(QtProperty *sub, int value);
    void slotPropertyDestroyed(QtProperty *sub);

private:
    // Owns the per-property records, the sub-manager pointer and the component map.
    std::unique_ptr<QtRectPropertyManagerPrivate> d_ptr;
};

// Rectangles of doubles, with decimals handed on to the components.
class QtRectFPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtRectFPropertyManager(QObject *parent = nullptr);
    ~QtRectFPropertyManager() override;

    // This sub-manager holds the four double children, which get this manager's decimals.
    QtDoublePropertyManager *subDoublePropertyManager() const;
    QRectF value(const QtProperty *property) const;
    QRectF constraint(const QtProperty *property) const;
    int decimals(const QtProperty *property) const;

    void retranslateSubProperties(QtProperty *property);

public Q_SLOTS:
    // Input with a NaN field is ignored, as is input for setConstraint.
    void setValue(QtProperty *property, const QRectF &val);
    void setConstraint(QtProperty *property, const QRectF &constraint);
    void setDecimals(QtProperty *property, int prec);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QRectF &val);
    void constraintChanged(QtProperty *property, const QRectF &constraint);
    void decimalsChanged(QtProperty *property, int prec);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    void slotDoubleChanged(QtProperty *sub, double value);
    void slotPropertyDestroyed(QtProperty *sub);

private:
    std::unique_ptr<QtRectFPropertyManagerPrivate> d_ptr;
};
