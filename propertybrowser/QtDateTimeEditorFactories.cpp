/*
 * Builds and tracks editor widgets for date, time, date-time, key-sequence and one-character
 * properties, each factory tied to its own property manager type. createEditor makes a widget,
 * records it in the factory's registry under its property, and loads the manager's current value.
 * Only then does it connect the widget's change signal to slotSetValue and its destroyed signal to
 * slotEditorDestroyed. Edits travel from widget to manager through slotSetValue. Manager changes
 * come back through the connections made in linkManager and reach the registered editors in
 * slotPropertyChanged. Destroyed widgets leave the registry, and the factory's destructor deletes
 * any that are left.
 */
#include "propertybrowser/QtDateTimeEditorFactories.h"

#include "propertybrowser/QtCharEdit.h"
#include "propertybrowser/QtKeySequenceEdit.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QTimeEdit>

// QtDateEditFactory

QtDateEditFactory::QtDateEditFactory(QObject *parent)
    : QtAbstractEditorFactory<QtDatePropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QDateEdit>(this))
{
}

QtDateEditFactory::~QtDateEditFactory()
{
    // Editors still alive when the factory goes are deleted here, while the registry in d_ptr
    // still exists.
    d_ptr->m_registry.deleteEditors();
}

void QtDateEditFactory::connectPropertyManager(QtDatePropertyManager *manager)
{
    // Connecting and disconnecting share linkManager, so both directions use the same list of
    // signal-slot pairs. A pair added there is also undone when the manager is detached.
    linkManager(manager, true);
}

void QtDateEditFactory::disconnectPropertyManager(QtDatePropertyManager *manager)
{
    linkManager(manager, false);
}

void QtDateEditFactory::linkManager(QtDatePropertyManager *manager, bool connecting)
{
    // The link object holds the manager, the factory and the direction. Each call on it connects
    // or disconnects exactly one signal-slot pair.
    const QtManagerLinks<QtDatePropertyManager, QtDateEditFactory> link(manager, this, connecting);
    link(&QtDatePropertyManager::valueChanged, &QtDateEditFactory::slotPropertyChanged);
    // The date factory is the only factory here that also follows range changes, because its
    // editor enforces a range.
    link(&QtDatePropertyManager::rangeChanged, &QtDateEditFactory::slotRangeChanged);
}

QWidget *QtDateEditFactory::createEditor(QtDatePropertyManager *manager, QtProperty *property,
                               QWidget *parent)
{
    auto *editor = new QDateEdit(parent);
    // The editor is registered before any signal is connected, so every slot that looks it up
    // finds it.
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setCalendarPopup(true);
    // The range is set before the date, so the date is checked against the property's bounds
    // rather than the widget's default range.
    editor->setDateRange(manager->minimum(property), manager->maximum(property));
    // The value is loaded before dateChanged is connected, so filling the editor does not send
    // that value back to the manager.
    editor->setDate(manager->value(property));
    connect(editor, &QDateEdit::dateChanged, this, &QtDateEditFactory::slotSetValue);
    // Without this connection, the registry would keep a pointer to an editor deleted elsewhere,
    // for example by its parent widget.
    connect(editor, &QObject::destroyed, this, &QtDateEditFactory::slotEditorDestroyed);
    return editor;
}

void QtDateEditFactory::slotPropertyChanged(QtProperty *property, const QDate &value)
{
    // The new date is passed to the property's editors through updateBlocked, the same path every
    // factory here uses for manager-side changes.
    d_ptr->m_registry.updateBlocked(property, [&value](QDateEdit *editor) { editor->setDate(value); });
}

void QtDateEditFactory::slotRangeChanged(QtProperty *property, const QDate &min, const QDate &max)
{
    // updateWithValue supplies the property's current value along with each editor. Narrowing the
    // range can move the widget's date to the nearest bound, so the date is set again afterwards
    // to match the manager.
    updateWithValue(d_ptr->m_registry, property, [&](QDateEdit *editor, const QDate &value) {
        editor->setDateRange(min, max);
        editor->setDate(value);
    });
}

void QtDateEditFactory::slotSetValue(const QDate &value)
{
    // sender() is the editor that emitted dateChanged, and setPropertyValue uses the registry to
    // find its property. When the slot is called directly, without a signal, sender() is null.
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtDateEditFactory::slotEditorDestroyed(QObject *object)
{
    // Removes the dead editor from the registry. The object pointer is only compared at this
    // point, never used as a widget.
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtTimeEditFactory

QtTimeEditFactory::QtTimeEditFactory(QObject *parent)
    : QtAbstractEditorFactory<QtTimePropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QTimeEdit>(this))
{
}

QtTimeEditFactory::~QtTimeEditFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtTimeEditFactory::connectPropertyManager(QtTimePropertyManager *manager)
{
    linkManager(manager, true);
}

void QtTimeEditFactory::disconnectPropertyManager(QtTimePropertyManager *manager)
{
    linkManager(manager, false);
}

void QtTimeEditFactory::linkManager(QtTimePropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtTimePropertyManager, QtTimeEditFactory> link(manager, this, connecting);
    // Only value changes are followed, because the time manager has no range.
    link(&QtTimePropertyManager::valueChanged, &QtTimeEditFactory::slotPropertyChanged);
}

QWidget *QtTimeEditFactory::createEditor(QtTimePropertyManager *manager, QtProperty *property,
                               QWidget *parent)
{
    auto *editor = new QTimeEdit(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    // The time is loaded before the change signal is connected, for the same reason as in the date
    // factory: the initial value must not be written back.
    editor->setTime(manager->value(property));
    connect(editor, &QTimeEdit::timeChanged, this, &QtTimeEditFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtTimeEditFactory::slotEditorDestroyed);
    return editor;
}

void QtTimeEditFactory::slotPropertyChanged(QtProperty *property, const QTime &value)
{
    d_ptr->m_registry.updateBlocked(property, [&value](QTimeEdit *editor) { editor->setTime(value); });
}

void QtTimeEditFactory::slotSetValue(const QTime &value)
{
    // The editor that emitted timeChanged is found through sender(), so this slot works only when
    // a signal calls it.
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtTimeEditFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtDateTimeEditFactory

QtDateTimeEditFactory::QtDateTimeEditFactory(QObject *parent)
    : QtAbstractEditorFactory<QtDateTimePropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QDateTimeEdit>(this))
{
}

QtDateTimeEditFactory::~QtDateTimeEditFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtDateTimeEditFactory::connectPropertyManager(QtDateTimePropertyManager *manager)
{
    linkManager(manager, true);
}

void QtDateTimeEditFactory::disconnectPropertyManager(QtDateTimePropertyManager *manager)
{
    linkManager(manager, false);
}

void QtDateTimeEditFactory::linkManager(QtDateTimePropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtDateTimePropertyManager, QtDateTimeEditFactory> link(manager, this, connecting);
    link(&QtDateTimePropertyManager::valueChanged, &QtDateTimeEditFactory::slotPropertyChanged);
}

QWidget *QtDateTimeEditFactory::createEditor(QtDateTimePropertyManager *manager, QtProperty *property,
                               QWidget *parent)
{
    auto *editor = new QDateTimeEdit(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    // Loaded before dateTimeChanged is connected, so the initial value does not reach
    // slotSetValue.
    editor->setDateTime(manager->value(property));
    connect(editor, &QDateTimeEdit::dateTimeChanged, this, &QtDateTimeEditFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtDateTimeEditFactory::slotEditorDestroyed);
    return editor;
}

void QtDateTimeEditFactory::slotPropertyChanged(QtProperty *property, const QDateTime &value)
{
    d_ptr->m_registry.updateBlocked(property, [&value](QDateTimeEdit *editor) { editor->setDateTime(value); });
}

void QtDateTimeEditFactory::slotSetValue(const QDateTime &value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtDateTimeEditFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtKeySequenceEditorFactory

QtKeySequenceEditorFactory::QtKeySequenceEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtKeySequencePropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QtKeySequenceEdit>(this))
{
}

QtKeySequenceEditorFactory::~QtKeySequenceEditorFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtKeySequenceEditorFactory::connectPropertyManager(QtKeySequencePropertyManager *manager)
{
    linkManager(manager, true);
}

void QtKeySequenceEditorFactory::disconnectPropertyManager(QtKeySequencePropertyManager *manager)
{
    linkManager(manager, false);
}

void QtKeySequenceEditorFactory::linkManager(QtKeySequencePropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtKeySequencePropertyManager, QtKeySequenceEditorFactory> link(manager, this, connecting);
    link(&QtKeySequencePropertyManager::valueChanged, &QtKeySequenceEditorFactory::slotPropertyChanged);
}

QWidget *QtKeySequenceEditorFactory::createEditor(QtKeySequencePropertyManager *manager, QtProperty *property,
                               QWidget *parent)
{
    auto *editor = new QtKeySequenceEdit(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    // The current sequence is shown before keySequenceChanged is connected, so opening the editor
    // changes nothing in the manager.
    editor->setKeySequence(manager->value(property));
    connect(editor, &QtKeySequenceEdit::keySequenceChanged, this, &QtKeySequenceEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtKeySequenceEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtKeySequenceEditorFactory::slotPropertyChanged(QtProperty *property, const QKeySequence &value)
{
    d_ptr->m_registry.updateBlocked(property, [&value](QtKeySequenceEdit *editor) { editor->setKeySequence(value); });
}

void QtKeySequenceEditorFactory::slotSetValue(const QKeySequence &value)
{
    // Recorded keys reach the manager only through the property that the registry holds for the
    // sending editor.
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtKeySequenceEditorFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtCharEditorFactory

QtCharEditorFactory::QtCharEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtCharPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QtCharEdit>(this))
{
}

QtCharEditorFactory::~QtCharEditorFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtCharEditorFactory::connectPropertyManager(QtCharPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtCharEditorFactory::disconnectPropertyManager(QtCharPropertyManager *manager)
{
    linkManager(manager, false);
}

void QtCharEditorFactory::linkManager(QtCharPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtCharPropertyManager, QtCharEditorFactory> link(manager, this, connecting);
    link(&QtCharPropertyManager::valueChanged, &QtCharEditorFactory::slotPropertyChanged);
}

QWidget *QtCharEditorFactory::createEditor(QtCharPropertyManager *manager, QtProperty *property,
                               QWidget *parent)
{
    auto *editor = new QtCharEdit(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    // The current character is set before valueChanged is connected, so creating the editor does
    // not write it back.
    editor->setValue(manager->value(property));
    connect(editor, &QtCharEdit::valueChanged, this, &QtCharEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtCharEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtCharEditorFactory::slotPropertyChanged(QtProperty *property, const QChar &value)
{
    d_ptr->m_registry.updateBlocked(property, [&value](QtCharEdit *editor) { editor->setValue(value); });
}

void QtCharEditorFactory::slotSetValue(const QChar &value)
{
    // Maps the sending editor to its property and passes on the character as the editor reported
    // it.
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtCharEditorFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}
