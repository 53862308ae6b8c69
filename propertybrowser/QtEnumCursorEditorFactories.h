#pragma once

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtColorCursorPropertyManagers.h"
#include "propertybrowser/QtEnumPropertyManagers.h"

#include <memory>

class QComboBox;
class QtCursorEditorFactoryPrivate;

// Drop-down lists for enumeration properties.
class QtEnumEditorFactory : public QtAbstractEditorFactory<QtEnumPropertyManager>
{
    Q_OBJECT
public:
    explicit QtEnumEditorFactory(QObject *parent = nullptr);
    ~QtEnumEditorFactory() override;
    using QtAbstractEditorFactory<QtEnumPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtEnumPropertyManager *manager) override;
    QWidget *createEditor(QtEnumPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtEnumPropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, int value);
    void slotEnumNamesChanged(QtProperty *property, const QStringList &names);
    void slotSetValue(int value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtEnumPropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QComboBox>> d_ptr;
};

// Drop-down lists of the cursor shapes. Each cursor property being edited
// has an enumeration property of its own inside the factory, which lives
// while an editor of the property is open.
class QtCursorEditorFactory : public QtAbstractEditorFactory<QtCursorPropertyManager>
{
    Q_OBJECT
public:
    explicit QtCursorEditorFactory(QObject *parent = nullptr);
    ~QtCursorEditorFactory() override;
    using QtAbstractEditorFactory<QtCursorPropertyManager>::createEditor;

    // The enumeration property standing for a cursor property, or null.
    QtProperty *internalProperty(QtProperty *property) const;

protected:
    void connectPropertyManager(QtCursorPropertyManager *manager) override;
    QWidget *createEditor(QtCursorPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtCursorPropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, const QCursor &cursor);
    void slotEnumChanged(QtProperty *property, int value);
    void slotEditorDestroyed(QObject *object);

private:
    std::unique_ptr<QtCursorEditorFactoryPrivate> d_ptr;
};
