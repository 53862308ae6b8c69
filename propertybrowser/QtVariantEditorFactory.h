#pragma once

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtVariantPropertyManager.h"

#include <memory>

class QtVariantEditorFactoryPrivate;

// The editor factory of the variant manager. It builds no editor itself: it
// owns one factory per editor kind, attaches each to the matching typed
// managers inside the variant manager, and hands every request to the
// factory of the property's type. Flags, groups and compound values have no
// editor of their own; their sub-properties have.
class QtVariantEditorFactory : public QtAbstractEditorFactory<QtVariantPropertyManager>
{
    Q_OBJECT
public:
    explicit QtVariantEditorFactory(QObject *parent = nullptr);
    ~QtVariantEditorFactory() override;
    using QtAbstractEditorFactory<QtVariantPropertyManager>::createEditor;

    // The factory serving a property type, or null.
    QtAbstractEditorFactoryBase *factoryForType(int propertyType) const;

protected:
    void connectPropertyManager(QtVariantPropertyManager *manager) override;
    QWidget *createEditor(QtVariantPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtVariantPropertyManager *manager) override;

private:
    void linkManager(QtVariantPropertyManager *manager, bool connecting);
    std::unique_ptr<QtVariantEditorFactoryPrivate> d_ptr;
};
