/*
 * Declares a colour manager and a cursor manager. Each keeps its values in a private d_ptr record
 * map and reports changes through valueChanged. The colour manager also exposes the slider manager
 * that owns the channel sub-properties of its colours.
 */
#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QColor>
#include <QCursor>

#include <memory>

class QtIntSliderPropertyManager;
class QtColorPropertyManagerPrivate;
class QtCursorPropertyManagerPrivate;

// A colour shown as a swatch and "[r, g, b] (a)", with Red, Green, Blue and
// Alpha sub-properties edited with sliders.
class QtColorPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtColorPropertyManager(QObject *parent = nullptr);
    ~QtColorPropertyManager() override;

    // Owns the Red, Green, Blue and Alpha slider sub-properties of every colour property.
    QtIntSliderPropertyManager *subIntPropertyManager() const;
    QColor value(const QtProperty *property) const;

    // Renames the four channel sub-properties with the current translations.
    void retranslateSubProperties(QtProperty *property);

public Q_SLOTS:
    // Ignored for properties the manager does not hold.
    void setValue(QtProperty *property, const QColor &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QColor &val);

protected:
    QString valueText(const QtProperty *property) const override;
    QIcon valueIcon(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    void slotIntChanged(QtProperty *sub, int value);
    void slotPropertyDestroyed(QtProperty *sub);

private:
    std::unique_ptr<QtColorPropertyManagerPrivate> d_ptr;
};

// A mouse cursor, shown by the name and picture of its shape.
class QtCursorPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtCursorPropertyManager(QObject *parent = nullptr);
    ~QtCursorPropertyManager() override;

    QCursor value(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, const QCursor &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QCursor &val);

protected:
    QString valueText(const QtProperty *property) const override;
    QIcon valueIcon(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtCursorPropertyManagerPrivate> d_ptr;
};
