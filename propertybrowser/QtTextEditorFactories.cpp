/*
 * Three factories each build one kind of widget per property, register it by property in the
 * private record, and carry changes both ways. Manager signals, joined or cut by linkManager,
 * update the registered editors, while editor signals write back to the property's manager through
 * slotSetValue. Each editor's destroyed signal goes to slotEditorDestroyed, and the destructor
 * passes the editors still listed to deleteEditors. The combo-box factory matches values to item
 * texts with selectValue.
 */
#include "propertybrowser/QtTextEditorFactories.h"

#include "propertybrowser/QtBoolEdit.h"
#include "propertybrowser/QtElidingWidgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QRegExpValidator>

// QtCheckBoxFactory

QtCheckBoxFactory::QtCheckBoxFactory(QObject *parent)
    : QtAbstractEditorFactory<QtBoolPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QtBoolEdit>(this))
{
}

// Runs while d_ptr still holds the record, so the registry is whole when deleteEditors handles the
// editors it lists.
QtCheckBoxFactory::~QtCheckBoxFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtCheckBoxFactory::connectPropertyManager(QtBoolPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtCheckBoxFactory::disconnectPropertyManager(QtBoolPropertyManager *manager)
{
    linkManager(manager, false);
}

// One routine serves both connecting and disconnecting, so a signal and slot pair added here is
// joined and cut alike and the two lists cannot drift apart.
void QtCheckBoxFactory::linkManager(QtBoolPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtBoolPropertyManager, QtCheckBoxFactory> link(manager, this, connecting);
    link(&QtBoolPropertyManager::valueChanged, &QtCheckBoxFactory::slotPropertyChanged);
    link(&QtBoolPropertyManager::textVisibleChanged, &QtCheckBoxFactory::slotTextVisibleChanged);
}

// The editor is registered before its state is filled in, and toggled is connected only after
// setChecked, so filling it from the manager does not reach slotSetValue.
QWidget *QtCheckBoxFactory::createEditor(QtBoolPropertyManager *manager, QtProperty *property,
                                         QWidget *parent)
{
    auto *editor = new QtBoolEdit(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setChecked(manager->value(property));
    editor->setTextVisible(manager->textVisible(property));
    connect(editor, &QtBoolEdit::toggled, this, &QtCheckBoxFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtCheckBoxFactory::slotEditorDestroyed);
    return editor;
}

void QtCheckBoxFactory::slotPropertyChanged(QtProperty *property, bool value)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [value](QtBoolEdit *editor) { editor->setChecked(value); });
}

// Does nothing when propertyManager gives no manager for the property; otherwise every editor
// listed for it gets the new flag.
void QtCheckBoxFactory::slotTextVisibleChanged(QtProperty *property, bool textVisible)
{
    if (!propertyManager(property))
        return;
    const QList<QtBoolEdit *> editors = d_ptr->m_registry.editors(property);
    for (QtBoolEdit *editor : editors)
        editor->setTextVisible(textVisible);
}

// sender() is the QtBoolEdit that toggled; it goes with the registry to setPropertyValue, which
// writes the value for that editor's property.
void QtCheckBoxFactory::slotSetValue(bool value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtCheckBoxFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtLineEditFactory

QtLineEditFactory::QtLineEditFactory(QObject *parent)
    : QtAbstractEditorFactory<QtStringPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QLineEdit>(this))
{
}

QtLineEditFactory::~QtLineEditFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtLineEditFactory::connectPropertyManager(QtStringPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtLineEditFactory::disconnectPropertyManager(QtStringPropertyManager *manager)
{
    linkManager(manager, false);
}

void QtLineEditFactory::linkManager(QtStringPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtStringPropertyManager, QtLineEditFactory> link(manager, this,
                                                                          connecting);
    link(&QtStringPropertyManager::valueChanged, &QtLineEditFactory::slotPropertyChanged);
    link(&QtStringPropertyManager::regExpChanged, &QtLineEditFactory::slotRegExpChanged);
    link(&QtStringPropertyManager::echoModeChanged, &QtLineEditFactory::slotEchoModeChanged);
    link(&QtStringPropertyManager::readOnlyChanged, &QtLineEditFactory::slotReadOnlyChanged);
}

// Echo mode, read-only state and validator are set before the text, and textChanged is connected
// only after setText, so the first text is not written back to the manager.
QWidget *QtLineEditFactory::createEditor(QtStringPropertyManager *manager, QtProperty *property,
                                         QWidget *parent)
{
    auto *editor = new QLineEdit(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setEchoMode(manager->echoMode(property));
    editor->setReadOnly(manager->isReadOnly(property));
    const QRegExp regExp = manager->regExp(property);
    // An invalid expression leaves the editor without a validator, so any text is accepted.
    if (regExp.isValid())
        editor->setValidator(new QRegExpValidator(regExp, editor));
    editor->setText(manager->value(property));
    connect(editor, &QLineEdit::textChanged, this, &QtLineEditFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtLineEditFactory::slotEditorDestroyed);
    return editor;
}

void QtLineEditFactory::slotPropertyChanged(QtProperty *property, const QString &value)
{
    // Text is replaced only when it differs, because QLineEdit::setText moves the cursor to the
    // end and clears undo history; an editor whose own typing caused the change keeps both.
    d_ptr->m_registry.updateBlocked(property, [&value](QLineEdit *editor) {
        if (editor->text() != value)
            editor->setText(value);
    });
}

void QtLineEditFactory::slotRegExpChanged(QtProperty *property, const QRegExp &regExp)
{
    // The new validator is installed before the old one is deleted, so the editor never holds a
    // deleted validator; an invalid expression removes validation.
    updateServed(d_ptr->m_registry, property, [&regExp](QLineEdit *editor) {
        const QValidator *oldValidator = editor->validator();
        editor->setValidator(regExp.isValid() ? new QRegExpValidator(regExp, editor) : nullptr);
        delete oldValidator;
    });
}

void QtLineEditFactory::slotEchoModeChanged(QtProperty *property, int echoMode)
{
    updateServed(d_ptr->m_registry, property, [echoMode](QLineEdit *editor) {
        // The int from the manager is cast as is, so it must be a QLineEdit::EchoMode value.
        editor->setEchoMode(static_cast<QLineEdit::EchoMode>(echoMode));
    });
}

void QtLineEditFactory::slotReadOnlyChanged(QtProperty *property, bool readOnly)
{
    updateServed(d_ptr->m_registry, property,
                 [readOnly](QLineEdit *editor) { editor->setReadOnly(readOnly); });
}

void QtLineEditFactory::slotSetValue(const QString &value)
{
    // Finds the property of the editor that emitted textChanged; without a manager from
    // propertyManager, nothing is written.
    QtProperty *property = d_ptr->m_registry.propertyOf(sender());
    if (QtStringPropertyManager *manager = propertyManager(property))
        manager->setValue(property, value);
}

void QtLineEditFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtStringListEditorFactory

namespace {

// The item whose text is the value; without one, the value becomes the
// current text (shown by an editable box, ignored by the others).
void selectValue(QComboBox *editor, const QString &value)
{
    // Example: items "Red" and "Green" with value "red": the exact, case-sensitive search finds
    // nothing, the index is -1, and the value goes to setCurrentText.
    const int index = editor->findData(value, Qt::DisplayRole,
                                       Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        editor->setCurrentIndex(index);
    else
        editor->setCurrentText(value);
}

} // namespace

QtStringListEditorFactory::QtStringListEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtStringListPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QComboBox>(this))
{
}

QtStringListEditorFactory::~QtStringListEditorFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtStringListEditorFactory::connectPropertyManager(QtStringListPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtStringListEditorFactory::disconnectPropertyManager(QtStringListPropertyManager *manager)
{
    linkManager(manager, false);
}

void QtStringListEditorFactory::linkManager(QtStringListPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtStringListPropertyManager, QtStringListEditorFactory> link(manager, this,
                                                                                      connecting);
    link(&QtStringListPropertyManager::valueChanged,
         &QtStringListEditorFactory::slotPropertyChanged);
    link(&QtStringListPropertyManager::enumNamesChanged,
         &QtStringListEditorFactory::slotEnumNamesChanged);
    link(&QtStringListPropertyManager::editableChanged,
         &QtStringListEditorFactory::slotEditableChanged);
}

QWidget *QtStringListEditorFactory::createEditor(QtStringListPropertyManager *manager,
                                                 QtProperty *property, QWidget *parent)
{
    QComboBox *editor = new QtElidingComboBox(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    // With a minimum contents length of 1 the box can shrink to about one character; texts in the
    // drop-down list are cut at their right end.
    editor->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    editor->setMinimumContentsLength(1);
    editor->view()->setTextElideMode(Qt::ElideRight);
    editor->addItems(manager->enumNames(property));
    // Editable is set after the items and before selectValue, so a value that matches no item can
    // still show as typed text.
    editor->setEditable(manager->isEditable(property));
    selectValue(editor, manager->value(property));
    // Connected after the first selection: building the editor writes nothing back.
    connect(editor, &QComboBox::currentTextChanged, this,
            &QtStringListEditorFactory::slotSetValue);
    // Typing in an editable box emits editTextChanged and choosing an item emits
    // currentTextChanged; both write the text to the manager.
    connect(editor, &QComboBox::editTextChanged, this, &QtStringListEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtStringListEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtStringListEditorFactory::slotPropertyChanged(QtProperty *property, const QString &value)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [&value](QComboBox *editor) { selectValue(editor, value); });
}

void QtStringListEditorFactory::slotEnumNamesChanged(QtProperty *property,
                                                     const QStringList &names)
{
    // Clearing and refilling loses the selection, so the property's value, handed to the lambda,
    // is selected again among the new names.
    updateWithValue(d_ptr->m_registry, property, [&names](QComboBox *editor, const QString &value) {
        editor->clear();
        editor->addItems(names);
        selectValue(editor, value);
    });
}

void QtStringListEditorFactory::slotEditableChanged(QtProperty *property, bool editable)
{
    // Only the editable flag changes; the items and the selection stay.
    d_ptr->m_registry.updateBlocked(property,
                                    [editable](QComboBox *editor) { editor->setEditable(editable); });
}

void QtStringListEditorFactory::slotSetValue(const QString &value)
{
    // Same lookup as in the line-edit factory: the emitting combo box gives the property, and a
    // property without a manager is not written.
    QtProperty *property = d_ptr->m_registry.propertyOf(sender());
    if (QtStringListPropertyManager *manager = propertyManager(property))
        manager->setValue(property, value);
}

void QtStringListEditorFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}
