/*
 * Three editor factories, for flag, text and string-list properties, each pair one property
 * manager type with one widget type. Each keeps its editors in a private record behind d_ptr,
 * joins the manager's signals to private slots through linkManager, and takes the editors' own
 * signals in slotSetValue and slotEditorDestroyed.
 */
#pragma once

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtBoolStringPropertyManagers.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QtBoolEdit;

// Check boxes for flag properties.
class QtCheckBoxFactory : public QtAbstractEditorFactory<QtBoolPropertyManager>
{
    Q_OBJECT
public:
    explicit QtCheckBoxFactory(QObject *parent = nullptr);
    ~QtCheckBoxFactory() override;
    using QtAbstractEditorFactory<QtBoolPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtBoolPropertyManager *manager) override;
    // The override takes the concrete manager type; the using declaration above keeps the base
    // class's other createEditor overloads visible instead of hidden by it.
    QWidget *createEditor(QtBoolPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtBoolPropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, bool value);
    void slotTextVisibleChanged(QtProperty *property, bool textVisible);
    // Connected to each editor's toggled signal; it finds the property through sender(), so it
    // works only as a slot of registered editors.
    void slotSetValue(bool value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtBoolPropertyManager *manager, bool connecting);
    // Owns the private record whose registry links each property to its QtBoolEdit editors and
    // each editor back to its property.
    std::unique_ptr<QtEditorFactoryPrivate<QtBoolEdit>> d_ptr;
};

// Line edits for text properties; a valid expression becomes their validator.
class QtLineEditFactory : public QtAbstractEditorFactory<QtStringPropertyManager>
{
    Q_OBJECT
public:
    explicit QtLineEditFactory(QObject *parent = nullptr);
    ~QtLineEditFactory() override;
    using QtAbstractEditorFactory<QtStringPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtStringPropertyManager *manager) override;
    QWidget *createEditor(QtStringPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtStringPropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, const QString &value);
    // A QRegExp that is not valid removes the validator of every editor of the property.
    void slotRegExpChanged(QtProperty *property, const QRegExp &regExp);
    // Receives an int that is cast to QLineEdit::EchoMode.
    void slotEchoModeChanged(QtProperty *property, int echoMode);
    void slotReadOnlyChanged(QtProperty *property, bool readOnly);
    void slotSetValue(const QString &value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtStringPropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QLineEdit>> d_ptr;
};

// Combo boxes for string-list properties; editable ones accept typed texts.
class QtStringListEditorFactory : public QtAbstractEditorFactory<QtStringListPropertyManager>
{
    Q_OBJECT
public:
    explicit QtStringListEditorFactory(QObject *parent = nullptr);
    ~QtStringListEditorFactory() override;
    using QtAbstractEditorFactory<QtStringListPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtStringListPropertyManager *manager) override;
    QWidget *createEditor(QtStringListPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtStringListPropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, const QString &value);
    void slotEnumNamesChanged(QtProperty *property, const QStringList &names);
    void slotEditableChanged(QtProperty *property, bool editable);
    // Connected to both currentTextChanged and editTextChanged of each combo box, so chosen and
    // typed texts both reach the manager.
    void slotSetValue(const QString &value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtStringListPropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QComboBox>> d_ptr;
};
