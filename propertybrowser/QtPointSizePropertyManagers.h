/*
 * Declares four property managers for two-component values: integer points, double points, integer
 * sizes and double sizes. Each one stores its values per QtProperty behind a private
 * implementation pointer. It offers getters, setter slots and a matching changed signal for each
 * attribute. The size managers add a minimum and maximum, and the double managers add decimals,
 * suffix and single step. The protected overrides of QtAbstractPropertyManager build the value
 * text and set up or drop per-property state. The private slots receive component edits and
 * component destruction from the internal sub-manager.
 */
#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>

#include <memory>

// Only pointers to these classes appear here, so forward declarations are enough; the private
// classes are complete only in the implementation file.
class QtDoublePropertyManager;
class QtIntPropertyManager;
class QtPointPropertyManagerPrivate;
class QtPointFPropertyManagerPrivate;
class QtSizePropertyManagerPrivate;
class QtSizeFPropertyManagerPrivate;

// Two-component values. Each property gets two component sub-properties of
// an internal integer or double manager (X and Y, or Width and Height); an
// edit of a component changes the value, and every change of the value is
// written back into the components.

class QtPointPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    // The base class takes the optional QObject parent for ownership.
    explicit QtPointPropertyManager(QObject *parent = nullptr);
    // Declared out of line because std::unique_ptr of the incomplete private class needs a
    // destructor compiled where that class is complete.
    ~QtPointPropertyManager() override;

    // Hands out the internal integer manager that owns the X and Y components, so callers can
    // reach those sub-properties through it.
    QtIntPropertyManager *subIntPropertyManager() const;
    // Returns the stored point of a property of this manager.
    QPoint value(const QtProperty *property) const;

public Q_SLOTS:
    // Being a slot, it can be connected straight to an editor's signal.
    void setValue(QtProperty *property, const QPoint &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QPoint &val);

protected:
    // Supplies the text the grid shows for the whole two-component value.
    QString valueText(const QtProperty *property) const override;
    // Called by the base class for each new property; the components and the per-property state
    // come into being here.
    void initializeProperty(QtProperty *property) override;
    // The counterpart of initializeProperty, called when a property of this manager goes away.
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    // Receives an edited component together with its new integer and turns the edit into a change
    // of the owning value.
    void slotIntChanged(QtProperty *sub, int value);
    // Receives a component sub-property that is being destroyed, so it is no longer used.
    void slotPropertyDestroyed(QtProperty *sub);

private:
    // Owns the private state; the manager alone controls its lifetime.
    std::unique_ptr<QtPointPropertyManagerPrivate> d_ptr;
};

// Points of doubles with decimals, a suffix (" mm") and a single step that
// the components take over.
class QtPointFPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtPointFPropertyManager(QObject *parent = nullptr);
    ~QtPointFPropertyManager() override;

    // The double counterpart of subIntPropertyManager; decimals, suffix and step set here are
    // passed on to its components.
    QtDoublePropertyManager *subDoublePropertyManager() const;
    QPointF value(const QtProperty *property) const;
    int decimals(const QtProperty *property) const;
    QString suffix(const QtProperty *property) const;
    double singleStep(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, const QPointF &val);
    // Takes a precision in decimal places, announced through decimalsChanged.
    void setDecimals(QtProperty *property, int prec);
    void setSuffix(QtProperty *property, const QString &suffix);
    void setSingleStep(QtProperty *property, double step);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QPointF &val);
    void decimalsChanged(QtProperty *property, int prec);
    void suffixChanged(QtProperty *property, const QString &suffix);
    void singleStepChanged(QtProperty *property, double step);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    // Same role as slotIntChanged, with a double component value.
    void slotDoubleChanged(QtProperty *sub, double value);
    void slotPropertyDestroyed(QtProperty *sub);

private:
    std::unique_ptr<QtPointFPropertyManagerPrivate> d_ptr;
};

// Sizes kept inside a range, per component.
class QtSizePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtSizePropertyManager(QObject *parent = nullptr);
    ~QtSizePropertyManager() override;

    QtIntPropertyManager *subIntPropertyManager() const;
    // Returns the stored size; the range comment above says each component stays inside minimum
    // and maximum.
    QSize value(const QtProperty *property) const;
    QSize minimum(const QtProperty *property) const;
    QSize maximum(const QtProperty *property) const;

    // Gives the Width and Height components their names in the current language.
    void retranslateSubProperties(QtProperty *property);

public Q_SLOTS:
    void setValue(QtProperty *property, const QSize &val);
    void setMinimum(QtProperty *property, const QSize &minVal);
    void setMaximum(QtProperty *property, const QSize &maxVal);
    // Sets both bounds in one call and announces them through one rangeChanged.
    void setRange(QtProperty *property, const QSize &minVal, const QSize &maxVal);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QSize &val);
    void rangeChanged(QtProperty *property, const QSize &minVal, const QSize &maxVal);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    void slotIntChanged(QtProperty *sub, int value);
    void slotPropertyDestroyed(QtProperty *sub);

private:
    // The private class may reach the manager's private members, which include the slots and the
    // d_ptr.
    friend class QtSizePropertyManagerPrivate;
    std::unique_ptr<QtSizePropertyManagerPrivate> d_ptr;
};

// Sizes of doubles kept inside a range, with decimals, suffix and single step.
class QtSizeFPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtSizeFPropertyManager(QObject *parent = nullptr);
    ~QtSizeFPropertyManager() override;

    QtDoublePropertyManager *subDoublePropertyManager() const;
    QSizeF value(const QtProperty *property) const;
    QSizeF minimum(const QtProperty *property) const;
    QSizeF maximum(const QtProperty *property) const;
    int decimals(const QtProperty *property) const;
    QString suffix(const QtProperty *property) const;
    double singleStep(const QtProperty *property) const;

    // The double counterpart of the retranslation above.
    void retranslateSubProperties(QtProperty *property);

public Q_SLOTS:
    void setValue(QtProperty *property, const QSizeF &val);
    void setMinimum(QtProperty *property, const QSizeF &minVal);
    void setMaximum(QtProperty *property, const QSizeF &maxVal);
    // Same role as the integer setRange, for double sizes.
    void setRange(QtProperty *property, const QSizeF &minVal, const QSizeF &maxVal);
    void setDecimals(QtProperty *property, int prec);
    void setSuffix(QtProperty *property, const QString &suffix);
    void setSingleStep(QtProperty *property, double step);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QSizeF &val);
    void rangeChanged(QtProperty *property, const QSizeF &minVal, const QSizeF &maxVal);
    void decimalsChanged(QtProperty *property, int prec);
    void suffixChanged(QtProperty *property, const QString &suffix);
    void singleStepChanged(QtProperty *property, double step);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    void slotDoubleChanged(QtProperty *sub, double value);
    void slotPropertyDestroyed(QtProperty *sub);

private:
    // Same friend access as for the integer size manager.
    friend class QtSizeFPropertyManagerPrivate;
    std::unique_ptr<QtSizeFPropertyManagerPrivate> d_ptr;
};
