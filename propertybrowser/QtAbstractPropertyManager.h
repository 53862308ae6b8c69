#pragma once

#include "propertybrowser/QtProperty.h"
#include "propertybrowser/QtPropertyBrowserMetaTypes.h"

#include <QLineEdit>
#include <QObject>
#include <QSet>

#include <memory>

class QtAbstractPropertyManagerPrivate;

// Base of every property manager: creates the properties, owns them and
// announces every change of their structure, texts, flags and values.
//
// The manager protocol that every concrete manager follows:
// - initializeProperty creates the per-property record with the type's
//   default right after the property was registered; uninitializeProperty
//   drops it (after propertyDestroyed) and deletes sub-properties made for it;
// - a query for a property the manager does not hold answers the default, a
//   setter for it does nothing;
// - a setter that stores an equal value emits nothing; a change updates
//   sub-properties first, then emits propertyChanged, then the typed
//   valueChanged; an attribute setter emits its own signal first;
// - the destructor of a concrete manager calls clear() first.
class QtAbstractPropertyManager : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractPropertyManager(QObject *parent = nullptr);
    ~QtAbstractPropertyManager() override;

    QSet<QtProperty *> properties() const;
    void clear() const;

    QtProperty *addProperty(const QString &name = QString());

    // Re-applies translated sub-property names after a change of language.
    virtual void retranslateProperty(QtProperty *property);

Q_SIGNALS:
    void propertyInserted(QtProperty *property, QtProperty *parent, QtProperty *after);
    void propertyChanged(QtProperty *property);
    void propertyRemoved(QtProperty *property, QtProperty *parent);
    void propertyDestroyed(QtProperty *property);

protected:
    virtual bool hasValue(const QtProperty *property) const;
    virtual QIcon valueIcon(const QtProperty *property) const;
    virtual QString valueText(const QtProperty *property) const;
    virtual QString displayText(const QtProperty *property) const;
    virtual QLineEdit::EchoMode echoMode(const QtProperty *property) const;
    virtual void initializeProperty(QtProperty *property) = 0;
    virtual void uninitializeProperty(QtProperty *property);
    virtual QtProperty *createProperty();

private:
    friend class QtProperty;
    void propertyBeingDestroyed(QtProperty *property);

    std::unique_ptr<QtAbstractPropertyManagerPrivate> d_ptr;
};

// Manager of properties that carry no value and only group sub-properties.
class QtGroupPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtGroupPropertyManager(QObject *parent = nullptr);
    ~QtGroupPropertyManager() override;

protected:
    bool hasValue(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;
};
