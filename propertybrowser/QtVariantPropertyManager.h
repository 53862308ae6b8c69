#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QVariant>

#include <memory>

class QtVariantPropertyManager;
class QtVariantPropertyManagerPrivate;

// A property of the variant manager: its value and named attributes are read
// and written as QVariants. It stands in front of an internal property of
// the typed manager that does the work.
class QtVariantProperty : public QtProperty
{
public:
    ~QtVariantProperty() override;

    QVariant value() const;
    QVariant attributeValue(const QString &attribute) const;
    int valueType() const;
    int propertyType() const;

    void setValue(const QVariant &value);
    void setAttribute(const QString &attribute, const QVariant &value);

protected:
    explicit QtVariantProperty(QtVariantPropertyManager *manager);

private:
    friend class QtVariantPropertyManager;
    QtVariantPropertyManager *const m_manager;
};

// The one manager the property panel talks to. A property is created by a
// type id: Qt's variant type numbers for Qt's value types, the registered
// marker types for enumerations, flags and groups, and five fixed ids for
// the program's own types. Each type is served by one typed manager owned by
// this one; the sub-properties of compound values (the x and y of a point,
// the red, green, blue and alpha of a colour ...) are mirrored as variant
// sub-properties.
class QtVariantPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    static constexpr int FileNamePropertyType = QVariant::UserType + 1;   // 1025
    static constexpr int RotatePropertyType = QVariant::UserType + 2;     // 1026
    static constexpr int EnumButtonPropertyType = QVariant::UserType + 3; // 1027
    static constexpr int IntSliderPropertyType = QVariant::UserType + 4;  // 1028
    static constexpr int StringListPropertyType = QVariant::UserType + 5; // 1029

    explicit QtVariantPropertyManager(QObject *parent = nullptr);
    ~QtVariantPropertyManager() override;

    // Null for a type that is not supported.
    virtual QtVariantProperty *addProperty(int propertyType, const QString &name = QString());

    int propertyType(const QtProperty *property) const;
    int valueType(const QtProperty *property) const;
    QtVariantProperty *variantProperty(const QtProperty *property) const;

    virtual bool isPropertyTypeSupported(int propertyType) const;
    virtual int valueType(int propertyType) const;
    virtual QStringList attributes(int propertyType) const;
    virtual int attributeType(int propertyType, const QString &attribute) const;

    virtual QVariant value(const QtProperty *property) const;
    virtual QVariant attributeValue(const QtProperty *property, const QString &attribute) const;

    // Gives the sub-properties of a compound value the names of the current
    // language (and lets open font editors retranslate).
    void retranslateProperty(QtProperty *property) override;

    static int enumTypeId();
    static int flagTypeId();
    static int groupTypeId();
    static int iconMapTypeId();

    // The internal property behind a variant property of any variant
    // manager, or null.
    static QtProperty *wrappedProperty(const QtProperty *property);

public Q_SLOTS:
    virtual void setValue(QtProperty *property, const QVariant &val);
    virtual void setAttribute(QtProperty *property, const QString &attribute,
                              const QVariant &value);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QVariant &val);
    void attributeChanged(QtProperty *property, const QString &attribute, const QVariant &val);

protected:
    bool hasValue(const QtProperty *property) const override;
    QString valueText(const QtProperty *property) const override;
    QIcon valueIcon(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;
    QtProperty *createProperty() override;

private:
    friend class QtVariantPropertyManagerPrivate;
    std::unique_ptr<QtVariantPropertyManagerPrivate> d_ptr;
};
