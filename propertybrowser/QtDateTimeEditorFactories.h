/*
 * Declares editor factories for date, time, date-time, key-sequence and one-character properties.
 * Each class is a QtAbstractEditorFactory for one property manager type and keeps a private
 * registry of the widgets it created. The protected overrides are the hooks for attaching a
 * manager, building an editor and detaching a manager. The private slots carry values between
 * widgets and manager, and linkManager wires or unwires the manager side in one place.
 */
#pragma once

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtDateTimePropertyManagers.h"

#include <memory>

// Forward declarations are enough here because the header names these widget types only as
// template arguments. Their full headers are included in the source file, where the out-of-line
// destructors delete through d_ptr.
class QDateEdit;
class QDateTimeEdit;
class QTimeEdit;
class QtCharEdit;
class QtKeySequenceEdit;

// Date editors with a calendar popup, kept inside the property's range.
class QtDateEditFactory : public QtAbstractEditorFactory<QtDatePropertyManager>
{
    Q_OBJECT
public:
    explicit QtDateEditFactory(QObject *parent = nullptr);
    // Defined out of line so that the unique_ptr deletes its private object where that type is
    // complete. The destructor also deletes any editors still registered.
    ~QtDateEditFactory() override;
    using QtAbstractEditorFactory<QtDatePropertyManager>::createEditor;

protected:
    // Connects the manager's value and range signals to this factory's slots through linkManager.
    void connectPropertyManager(QtDatePropertyManager *manager) override;
    // This is a protected override. The using declaration just above keeps the base class's public
    // createEditor overload callable, which this declaration would otherwise hide.
    QWidget *createEditor(QtDatePropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    // Undoes exactly the connections made by connectPropertyManager, because both go through
    // linkManager.
    void disconnectPropertyManager(QtDatePropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, const QDate &value);
    // Applies a new minimum and maximum to the open editors and then restores the manager's value
    // in them.
    void slotRangeChanged(QtProperty *property, const QDate &min, const QDate &max);
    // Receives edits from a widget. The property is found from sender(), not from an argument.
    void slotSetValue(const QDate &value);
    void slotEditorDestroyed(QObject *object);

private:
    // connecting chooses between connect and disconnect for the same list of pairs.
    void linkManager(QtDatePropertyManager *manager, bool connecting);
    // Holds the registry that maps properties to their open editors.
    std::unique_ptr<QtEditorFactoryPrivate<QDateEdit>> d_ptr;
};

// Time editors.
class QtTimeEditFactory : public QtAbstractEditorFactory<QtTimePropertyManager>
{
    Q_OBJECT
public:
    explicit QtTimeEditFactory(QObject *parent = nullptr);
    ~QtTimeEditFactory() override;
    using QtAbstractEditorFactory<QtTimePropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtTimePropertyManager *manager) override;
    QWidget *createEditor(QtTimePropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtTimePropertyManager *manager) override;

private Q_SLOTS:
    // Time editors have no range slot. Only value changes travel from the manager to the widgets.
    void slotPropertyChanged(QtProperty *property, const QTime &value);
    void slotSetValue(const QTime &value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtTimePropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QTimeEdit>> d_ptr;
};

// Date-and-time editors.
class QtDateTimeEditFactory : public QtAbstractEditorFactory<QtDateTimePropertyManager>
{
    Q_OBJECT
public:
    explicit QtDateTimeEditFactory(QObject *parent = nullptr);
    ~QtDateTimeEditFactory() override;
    using QtAbstractEditorFactory<QtDateTimePropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtDateTimePropertyManager *manager) override;
    QWidget *createEditor(QtDateTimePropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtDateTimePropertyManager *manager) override;

private Q_SLOTS:
    // Pushes a new date-time into the property's editors.
    void slotPropertyChanged(QtProperty *property, const QDateTime &value);
    void slotSetValue(const QDateTime &value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtDateTimePropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QDateTimeEdit>> d_ptr;
};

// Key-sequence editors that record the keys pressed.
class QtKeySequenceEditorFactory : public QtAbstractEditorFactory<QtKeySequencePropertyManager>
{
    Q_OBJECT
public:
    explicit QtKeySequenceEditorFactory(QObject *parent = nullptr);
    ~QtKeySequenceEditorFactory() override;
    using QtAbstractEditorFactory<QtKeySequencePropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtKeySequencePropertyManager *manager) override;
    QWidget *createEditor(QtKeySequencePropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtKeySequencePropertyManager *manager) override;

private Q_SLOTS:
    // Shows a changed key sequence in the editors of that property.
    void slotPropertyChanged(QtProperty *property, const QKeySequence &value);
    void slotSetValue(const QKeySequence &value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtKeySequencePropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QtKeySequenceEdit>> d_ptr;
};

// One-character editors.
class QtCharEditorFactory : public QtAbstractEditorFactory<QtCharPropertyManager>
{
    Q_OBJECT
public:
    explicit QtCharEditorFactory(QObject *parent = nullptr);
    ~QtCharEditorFactory() override;
    using QtAbstractEditorFactory<QtCharPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtCharPropertyManager *manager) override;
    QWidget *createEditor(QtCharPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtCharPropertyManager *manager) override;

private Q_SLOTS:
    // Shows a changed character in the editors of that property.
    void slotPropertyChanged(QtProperty *property, const QChar &value);
    void slotSetValue(const QChar &value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtCharPropertyManager *manager, bool connecting);
    // Holds the registry of the character editors created by this factory.
    std::unique_ptr<QtEditorFactoryPrivate<QtCharEdit>> d_ptr;
};
