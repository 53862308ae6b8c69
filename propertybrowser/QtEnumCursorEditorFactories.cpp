/*
 * Builds drop-down list editors. QtEnumEditorFactory makes an eliding combo box per enumeration
 * property and records it in its registry. It refills or re-indexes the open boxes when the
 * manager's names or value change, and sends a user's choice back through setPropertyValue.
 * QtCursorEditorFactory reuses it: each edited cursor property gets an internal enumeration
 * property on a private enum manager, filled from the cursor shape table, and values cross between
 * the two through the table's valueOf and cursorOf. An internal property lives while any of its
 * editors is open.
 */
#include "propertybrowser/QtEnumCursorEditorFactories.h"

#include "propertybrowser/QtCursorShapeTable.h"
#include "propertybrowser/QtElidingWidgets.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace {

// Every index of names gets the table's icon (an empty one where it has none).
void applyIcons(QComboBox *editor, int count, const QtIconMap &icons)
{
    for (int i = 0; i < count; ++i)
        editor->setItemIcon(i, icons.value(i));
}

} // namespace

// QtEnumEditorFactory

QtEnumEditorFactory::QtEnumEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtEnumPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QComboBox>(this))
{
}

// Editors still in the registry are deleted with the factory.
QtEnumEditorFactory::~QtEnumEditorFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtEnumEditorFactory::connectPropertyManager(QtEnumPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtEnumEditorFactory::disconnectPropertyManager(QtEnumPropertyManager *manager)
{
    linkManager(manager, false);
}

// Connecting and disconnecting share this one list, so both touch the same pair of signals.
void QtEnumEditorFactory::linkManager(QtEnumPropertyManager *manager, bool connecting)
{
    // New icons alone are not followed: open lists take them with new names.
    const QtManagerLinks<QtEnumPropertyManager, QtEnumEditorFactory> link(manager, this,
                                                                          connecting);
    link(&QtEnumPropertyManager::valueChanged, &QtEnumEditorFactory::slotPropertyChanged);
    link(&QtEnumPropertyManager::enumNamesChanged, &QtEnumEditorFactory::slotEnumNamesChanged);
}

QWidget *QtEnumEditorFactory::createEditor(QtEnumPropertyManager *manager, QtProperty *property,
                                           QWidget *parent)
{
    QComboBox *editor = new QtElidingComboBox(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    editor->setMinimumContentsLength(1);
    editor->view()->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    editor->view()->setTextElideMode(Qt::ElideRight);
    editor->addItems(manager->enumNames(property));
    const QtIconMap icons = manager->enumIcons(property);
    if (!icons.isEmpty()) {
        // The box's icon size follows the last size the first icon lists; an icon without fixed
        // sizes leaves the box's own size.
        const QList<QSize> sizes = icons.value(0).availableSizes();
        if (!sizes.isEmpty())
            editor->setIconSize(sizes.last());
        applyIcons(editor, icons.count(), icons);
    }
    // The index is set before currentIndexChanged is connected, so filling the box does not write
    // back to the manager.
    editor->setCurrentIndex(manager->value(property));
    connect(editor, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QtEnumEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtEnumEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtEnumEditorFactory::slotPropertyChanged(QtProperty *property, int value)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [value](QComboBox *editor) { editor->setCurrentIndex(value); });
}

void QtEnumEditorFactory::slotEnumNamesChanged(QtProperty *property, const QStringList &names)
{
    QtEnumPropertyManager *manager = propertyManager(property);
    if (!manager)
        return;
    // The signal brings names only, so icons and value are read from the manager; the index is set
    // again because clear() emptied the box.
    const QtIconMap icons = manager->enumIcons(property);
    const int value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [&](QComboBox *editor) {
        editor->clear();
        editor->addItems(names);
        applyIcons(editor, names.count(), icons);
        editor->setCurrentIndex(value);
    });
}

void QtEnumEditorFactory::slotSetValue(int value)
{
    // sender() is the combo box the user changed; the registry finds its property from it.
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtEnumEditorFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtCursorEditorFactory

class QtCursorEditorFactoryPrivate
{
public:
    QtEnumEditorFactory *m_enumFactory = nullptr;
    QtEnumPropertyManager *m_enumManager = nullptr;
    // m_propertyToEnum and m_enumToProperty are inverse maps between a cursor property and its
    // internal enumeration property.
    QMap<QtProperty *, QtProperty *> m_propertyToEnum;
    QMap<QtProperty *, QtProperty *> m_enumToProperty;
    // Open editors per internal property; when a list empties, its internal property is deleted.
    QMap<QtProperty *, QList<QWidget *>> m_enumToEditors;
    QMap<QWidget *, QtProperty *> m_editorToEnum;
    bool m_updating = false; // our own change of an enumeration value
};

QtCursorEditorFactory::QtCursorEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtCursorPropertyManager>(parent),
      d_ptr(new QtCursorEditorFactoryPrivate)
{
    d_ptr->m_enumFactory = new QtEnumEditorFactory(this);
    d_ptr->m_enumManager = new QtEnumPropertyManager(this);
    connect(d_ptr->m_enumManager, &QtEnumPropertyManager::valueChanged, this,
            &QtCursorEditorFactory::slotEnumChanged);
    // Attaching the inner manager lets the inner factory build lists for its properties.
    d_ptr->m_enumFactory->addPropertyManager(d_ptr->m_enumManager);
}

QtCursorEditorFactory::~QtCursorEditorFactory()
{
    // The lists go with the inner factory; they must not call back here.
    for (auto it = d_ptr->m_editorToEnum.cbegin(); it != d_ptr->m_editorToEnum.cend(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
}

QtProperty *QtCursorEditorFactory::internalProperty(QtProperty *property) const
{
    return d_ptr->m_propertyToEnum.value(property);
}

void QtCursorEditorFactory::connectPropertyManager(QtCursorPropertyManager *manager)
{
    connect(manager, &QtCursorPropertyManager::valueChanged, this,
            &QtCursorEditorFactory::slotPropertyChanged);
}

void QtCursorEditorFactory::disconnectPropertyManager(QtCursorPropertyManager *manager)
{
    disconnect(manager, &QtCursorPropertyManager::valueChanged, this,
               &QtCursorEditorFactory::slotPropertyChanged);
}

QWidget *QtCursorEditorFactory::createEditor(QtCursorPropertyManager *manager,
                                             QtProperty *property, QWidget *parent)
{
    QtProperty *enumProperty = d_ptr->m_propertyToEnum.value(property);
    if (!enumProperty) {
        const QtCursorShapeTable *table = QtCursorShapeTable::instance();
        // The internal property is built on the first editor of a cursor property and shared by
        // later ones; its index comes from the shape table's valueOf of the current cursor.
        enumProperty = d_ptr->m_enumManager->addProperty(property->propertyName());
        d_ptr->m_enumManager->setEnumNames(enumProperty, table->shapeNames());
        d_ptr->m_enumManager->setEnumIcons(enumProperty, table->shapeIcons());
        d_ptr->m_enumManager->setValue(enumProperty, table->valueOf(manager->value(property)));
        d_ptr->m_propertyToEnum[property] = enumProperty;
        d_ptr->m_enumToProperty[enumProperty] = property;
    }
    QWidget *editor = d_ptr->m_enumFactory->createEditor(enumProperty, parent);
    if (editor) {
        d_ptr->m_enumToEditors[enumProperty].append(editor);
        d_ptr->m_editorToEnum[editor] = enumProperty;
        connect(editor, &QObject::destroyed, this, &QtCursorEditorFactory::slotEditorDestroyed);
    }
    return editor;
}

void QtCursorEditorFactory::slotPropertyChanged(QtProperty *property, const QCursor &cursor)
{
    QtProperty *enumProperty = d_ptr->m_propertyToEnum.value(property);
    if (!enumProperty)
        return;
    // slotEnumChanged runs during this setValue; the flag keeps it from writing the same cursor
    // back to the cursor manager.
    d_ptr->m_updating = true;
    d_ptr->m_enumManager->setValue(enumProperty, QtCursorShapeTable::instance()->valueOf(cursor));
    d_ptr->m_updating = false;
}

void QtCursorEditorFactory::slotEnumChanged(QtProperty *property, int value)
{
    if (d_ptr->m_updating)
        return;
    QtProperty *cursorProperty = d_ptr->m_enumToProperty.value(property);
    // The chosen index becomes a cursor through the shape table's cursorOf.
    if (QtCursorPropertyManager *manager = propertyManager(cursorProperty))
        manager->setValue(cursorProperty, QtCursorShapeTable::instance()->cursorOf(value));
}

void QtCursorEditorFactory::slotEditorDestroyed(QObject *object)
{
    for (auto it = d_ptr->m_editorToEnum.begin(); it != d_ptr->m_editorToEnum.end(); ++it) {
        // Keys are compared only as addresses, since the editor is being destroyed and is no
        // longer a full widget.
        if (static_cast<QObject *>(it.key()) != object)
            continue;
        QWidget *editor = it.key();
        QtProperty *enumProperty = it.value();
        // The iterator is not used after erase, because the return below ends the loop.
        d_ptr->m_editorToEnum.erase(it);
        QList<QWidget *> &editors = d_ptr->m_enumToEditors[enumProperty];
        editors.removeAll(editor);
        // With the last editor gone, both maps forget the pair and the internal property is
        // deleted, so the next editor builds a new one from the cursor's value at that time.
        if (editors.isEmpty()) {
            d_ptr->m_enumToEditors.remove(enumProperty);
            QtProperty *property = d_ptr->m_enumToProperty.take(enumProperty);
            d_ptr->m_propertyToEnum.remove(property);
            delete enumProperty;
        }
        return;
    }
}
