#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QLocale>

#include <memory>

class QtEnumPropertyManager;
class QtLocalePropertyManagerPrivate;

// A locale shown as two enumeration sub-properties, Language and Country,
// whose names come from the locale tables of the meta enum provider.
class QtLocalePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtLocalePropertyManager(QObject *parent = nullptr);
    ~QtLocalePropertyManager() override;

    QtEnumPropertyManager *subEnumPropertyManager() const;
    QLocale value(const QtProperty *property) const;

    void retranslateSubProperties(QtProperty *property);

public Q_SLOTS:
    void setValue(QtProperty *property, const QLocale &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QLocale &val);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private Q_SLOTS:
    void slotEnumChanged(QtProperty *sub, int value);
    void slotPropertyDestroyed(QtProperty *sub);

private:
    std::unique_ptr<QtLocalePropertyManagerPrivate> d_ptr;
};
