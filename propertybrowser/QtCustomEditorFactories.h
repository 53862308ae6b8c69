/*
 * Declares factories for the program's own property types: file names, rotation angles and
 * enumeration buttons. Each pairs one manager type with one editor widget class. Each overrides
 * createEditor and the hooks for connecting and disconnecting a manager. A using declaration keeps
 * the base class's public createEditor visible beside the protected override. A private record,
 * owned through d_ptr, keeps the open editors.
 */
#pragma once

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtCustomPropertyManagers.h"

#include <memory>

// Only forward-declared here: the widgets are needed in full only in the implementation, where the
// destructors are defined.
class QtEnumButtonWidget;
class QtFileNameWidget;
class QtRotateWidget;

// Editors of the program's own property types. Values from the managers
// reach open editors with their signals blocked: only the operator's
// changes come back.

// A path with a browse button.
class QtFileNameFactory : public QtAbstractEditorFactory<QtFileNameManager>
{
    Q_OBJECT
public:
    explicit QtFileNameFactory(QObject *parent = nullptr);
    // Defined out of line so the unique_ptr's deleter sees the complete widget type.
    ~QtFileNameFactory() override;
    using QtAbstractEditorFactory<QtFileNameManager>::createEditor;

protected:
    void connectPropertyManager(QtFileNameManager *manager) override;
    QWidget *createEditor(QtFileNameManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtFileNameManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, const QString &value);
    void slotEditorDestroyed(QObject *object);
    void slotSetValue(const QString &value);
    // Carries the manager's filter for the property on to its open editors.
    void slotFilterSelected(QtProperty *property, const QString &filter);
    // Carries the manager's dialog type, an int, on to its open editors.
    void slotDialogTypeChanged(QtProperty *property, int type);

private:
    // Shared by the connect and disconnect hooks; the flag picks the direction.
    void linkManager(QtFileNameManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QtFileNameWidget>> d_ptr;
};

// Quarter-turn buttons and a degree spin box (0 to 359.99, one decimal).
class QtRotateEditorFactory : public QtAbstractEditorFactory<QtRotatePropertyManager>
{
    Q_OBJECT
public:
    explicit QtRotateEditorFactory(QObject *parent = nullptr);
    ~QtRotateEditorFactory() override;
    using QtAbstractEditorFactory<QtRotatePropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtRotatePropertyManager *manager) override;
    QWidget *createEditor(QtRotatePropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtRotatePropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, double value);
    // Receives a value edited in one of this factory's editors, which is found through sender().
    void slotSetValue(double value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtRotatePropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QtRotateWidget>> d_ptr;
};

// Rows of picture buttons, one per name.
class QtEnumButtonFactory : public QtAbstractEditorFactory<QtEnumButtonManager>
{
    Q_OBJECT
public:
    explicit QtEnumButtonFactory(QObject *parent = nullptr);
    ~QtEnumButtonFactory() override;
    using QtAbstractEditorFactory<QtEnumButtonManager>::createEditor;

protected:
    void connectPropertyManager(QtEnumButtonManager *manager) override;
    QWidget *createEditor(QtEnumButtonManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtEnumButtonManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, int value);
    // Rebuilds the buttons from the new names, keeping the manager's icons and current value.
    void slotEnumNamesChanged(QtProperty *property, const QStringList &names);
    // Rebuilds the buttons with pictures by name only.
    void slotEnumIconsPathChanged(QtProperty *property, const QStringList &iconNames);
    // Applies new map icons to the existing buttons without rebuilding them.
    void slotEnumIconsChanged(QtProperty *property, const QtIconMap &icons);
    void slotSetValue(int value);
    // count is the number of buttons placed on each row of the editors.
    void slotSetButtonPerRow(QtProperty *property, int count);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtEnumButtonManager *manager, bool connecting);
    // Owns the registry of open editors; it is cleared in the destructor before it is freed.
    std::unique_ptr<QtEditorFactoryPrivate<QtEnumButtonWidget>> d_ptr;
};
