/*
 * Declares five property managers built on QtAbstractPropertyManager, for dates, times,
 * date-times, key sequences and characters. Each keeps its per-property state in a private object
 * behind d_ptr. It reads that state through value() and, for dates, the range getters, and changes
 * it through slots that report each change by signal. It also fills in the base class's valueText,
 * initializeProperty and uninitializeProperty hooks. Only the date manager has a minimum and a
 * maximum; the other four hold one value per property.
 */
#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QDate>
#include <QDateTime>
#include <QKeySequence>
#include <QTime>

#include <memory>

// The private classes are only forward-declared here. Each destructor is therefore declared in the
// class and defined where its private class is complete, as std::unique_ptr of an incomplete type
// requires.
class QtDatePropertyManagerPrivate;
class QtTimePropertyManagerPrivate;
class QtDateTimePropertyManagerPrivate;
class QtKeySequencePropertyManagerPrivate;
class QtCharPropertyManagerPrivate;

// Single values that Qt has a type for. The date, time and date-time texts
// use the short formats of the default locale at the manager's construction.

class QtDatePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtDatePropertyManager(QObject *parent = nullptr);
    // Declared here so that the unique_ptr member is destroyed where QtDatePropertyManagerPrivate
    // is a complete type.
    ~QtDatePropertyManager() override;

    QDate value(const QtProperty *property) const;
    // The bounds that belong to a property, read together with its value.
    QDate minimum(const QtProperty *property) const;
    QDate maximum(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, const QDate &val);
    void setMinimum(QtProperty *property, const QDate &minVal);
    void setMaximum(QtProperty *property, const QDate &maxVal);
    // Takes both bounds in one call, and rangeChanged reports them as a pair rather than one bound
    // at a time.
    void setRange(QtProperty *property, const QDate &minVal, const QDate &maxVal);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QDate &val);
    // Carries both bounds, whichever setter changed them.
    void rangeChanged(QtProperty *property, const QDate &minVal, const QDate &maxVal);

protected:
    // The text the base class shows for the property, as opposed to the typed value returned by
    // value().
    QString valueText(const QtProperty *property) const override;
    // Overrides of the base class hooks called when a property starts and stops being handled by
    // this manager.
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    // Owns the private state, which is freed together with the manager.
    std::unique_ptr<QtDatePropertyManagerPrivate> d_ptr;
};

class QtTimePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtTimePropertyManager(QObject *parent = nullptr);
    ~QtTimePropertyManager() override;

    QTime value(const QtProperty *property) const;

public Q_SLOTS:
    // A slot, so an editor's signal can be connected to it directly.
    void setValue(QtProperty *property, const QTime &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QTime &val);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtTimePropertyManagerPrivate> d_ptr;
};

class QtDateTimePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtDateTimePropertyManager(QObject *parent = nullptr);
    ~QtDateTimePropertyManager() override;

    QDateTime value(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, const QDateTime &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QDateTime &val);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtDateTimePropertyManagerPrivate> d_ptr;
};

class QtKeySequencePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtKeySequencePropertyManager(QObject *parent = nullptr);
    ~QtKeySequencePropertyManager() override;

    // The whole key sequence, which may hold more than one key combination.
    QKeySequence value(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, const QKeySequence &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QKeySequence &val);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtKeySequencePropertyManagerPrivate> d_ptr;
};

class QtCharPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtCharPropertyManager(QObject *parent = nullptr);
    ~QtCharPropertyManager() override;

    // Holds one QChar per property.
    QChar value(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, const QChar &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QChar &val);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    // As in each manager here, the only data member; all per-property data sits behind it.
    std::unique_ptr<QtCharPropertyManagerPrivate> d_ptr;
};
