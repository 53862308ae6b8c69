/*
 * Declares three property managers: a single choice from a list of names, a bit mask shown as
 * check-box sub-properties, and a size policy split into sub-properties. Each keeps its
 * per-property state in a private object reached through d_ptr. Each overrides the
 * QtAbstractPropertyManager hooks initializeProperty and uninitializeProperty. The flag and
 * size-policy managers expose the sub-managers that own their sub-properties. Their private slots
 * receive the sub-properties' changes and destruction. The size-policy manager builds on the enum
 * manager declared first.
 */
#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QSizePolicy>
#include <QStringList>

#include <memory>

// Forward declarations keep the sub-managers and private records out of this header; because d_ptr
// is a std::unique_ptr to an incomplete type, each destructor is declared here and must be defined
// where the Private class is complete.
class QtBoolPropertyManager;
class QtIntPropertyManager;
class QtEnumPropertyManagerPrivate;
class QtFlagPropertyManagerPrivate;
class QtSizePolicyPropertyManagerPrivate;

// One index into a list of names (-1 exactly when there are none), with an
// optional icon per index.
class QtEnumPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtEnumPropertyManager(QObject *parent = nullptr);
    ~QtEnumPropertyManager() override;

    int value(const QtProperty *property) const;
    QStringList enumNames(const QtProperty *property) const;
    QtIconMap enumIcons(const QtProperty *property) const;

public Q_SLOTS:
    // The setters are slots so they can be connected directly to editor or sub-property signals.
    void setValue(QtProperty *property, int val);
    void setEnumNames(QtProperty *property, const QStringList &names);
    void setEnumIcons(QtProperty *property, const QtIconMap &icons);

Q_SIGNALS:
    void valueChanged(QtProperty *property, int val);
    void enumNamesChanged(QtProperty *property, const QStringList &names);
    void enumIconsChanged(QtProperty *property, const QtIconMap &icons);

protected:
    // Overrides through which the base class obtains the row's text and icon for a property.
    QString valueText(const QtProperty *property) const override;
    QIcon valueIcon(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtEnumPropertyManagerPrivate> d_ptr;
};

// A bit mask over at most 30 flag names, one check-box sub-property per name
// (bit i belongs to name i).
class QtFlagPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    // Thirty names use bits 0 to 29, so a mask with every flag set, 0x3FFFFFFF, still fits in a
    // positive int.
    static constexpr int MaximumFlags = 30;

    explicit QtFlagPropertyManager(QObject *parent = nullptr);
    ~QtFlagPropertyManager() override;

    // The manager that owns the check-box sub-properties; slotBoolChanged receives their toggles.
    QtBoolPropertyManager *subBoolPropertyManager() const;
    int value(const QtProperty *property) const;
    QStringList flagNames(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, int val);
    void setFlagNames(QtProperty *property, const QStringList &names);

Q_SIGNALS:
    void valueChanged(QtProperty *property, int val);
    void flagNamesChanged(QtProperty *property, const QStringList &names);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    // By the rule above, sub-property i stands for bit i; for example, ticking the third name
    // corresponds to bit 2, value 4.
    void slotBoolChanged(QtProperty *sub, bool value);
    void slotPropertyDestroyed(QtProperty *sub);

private:
    std::unique_ptr<QtFlagPropertyManagerPrivate> d_ptr;
};

// A size policy shown as two policy enumerations and two stretches.
class QtSizePolicyPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtSizePolicyPropertyManager(QObject *parent = nullptr);
    ~QtSizePolicyPropertyManager() override;

    // The int manager holds the two stretches and the enum manager holds the two policy choices
    // described above.
    QtIntPropertyManager *subIntPropertyManager() const;
    QtEnumPropertyManager *subEnumPropertyManager() const;
    QSizePolicy value(const QtProperty *property) const;

    void retranslateSubProperties(QtProperty *property);

public Q_SLOTS:
    void setValue(QtProperty *property, const QSizePolicy &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QSizePolicy &val);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    // Each slot gets the sub-property that changed, so the owning size-policy property has to be
    // found from it.
    void slotIntChanged(QtProperty *sub, int value);
    void slotEnumChanged(QtProperty *sub, int value);
    void slotPropertyDestroyed(QtProperty *sub);

private:
    std::unique_ptr<QtSizePolicyPropertyManagerPrivate> d_ptr;
};
