/*
 * Implements factories for file-name, rotation and enumeration-button properties. Each
 * createEditor builds the widget, registers it for its property in the private registry and loads
 * it from the manager. It then connects the widget's change signal to slotSetValue and its
 * destroyed signal to slotEditorDestroyed. linkManager holds one list of manager-to-slot links
 * used for both connecting and disconnecting, so the two stay alike. Manager changes reach the
 * registered editors through the registry, and each destructor deletes the editors still open.
 */
#include "propertybrowser/QtCustomEditorFactories.h"

#include "propertybrowser/QtEnumButtonWidget.h"
#include "propertybrowser/QtFileNameWidget.h"
#include "propertybrowser/QtRotateWidget.h"

#include <QDoubleSpinBox>

namespace {

// The buttons of an enumeration-button editor: map icons for the first
// entries of the table, then pictures by name (a name wins over a map icon).
void applyIcons(QtEnumButtonWidget *editor, const QtIconMap &icons, int iconCount,
                const QStringList &iconNames)
{
    // icons.value(i) gives a null icon for a missing key, so every index below iconCount is
    // overwritten, even when the map has no entry for it.
    for (int i = 0; i < iconCount; ++i)
        editor->setItemIcon(i, icons.value(i));
    // Names are applied second, so a name replaces a map icon at the same index. A shorter name
    // list touches only its first buttons.
    for (int i = 0; i < iconNames.count(); ++i)
        editor->setItemIconName(i, iconNames.at(i));
}

} // namespace

// QtFileNameFactory

QtFileNameFactory::QtFileNameFactory(QObject *parent)
    : QtAbstractEditorFactory<QtFileNameManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QtFileNameWidget>(this))
{
}

QtFileNameFactory::~QtFileNameFactory()
{
    // Runs in the body, while d_ptr still exists; the unique_ptr member is destroyed only after
    // the body returns.
    d_ptr->m_registry.deleteEditors();
}

void QtFileNameFactory::connectPropertyManager(QtFileNameManager *manager)
{
    linkManager(manager, true);
}

void QtFileNameFactory::disconnectPropertyManager(QtFileNameManager *manager)
{
    linkManager(manager, false);
}

void QtFileNameFactory::linkManager(QtFileNameManager *manager, bool connecting)
{
    // connecting true joins each manager signal below to its slot; false parts the same pairs.
    const QtManagerLinks<QtFileNameManager, QtFileNameFactory> link(manager, this, connecting);
    link(&QtFileNameManager::valueChanged, &QtFileNameFactory::slotPropertyChanged);
    link(&QtFileNameManager::filterSelected, &QtFileNameFactory::slotFilterSelected);
    link(&QtFileNameManager::dialogTypeChanged, &QtFileNameFactory::slotDialogTypeChanged);
}

QWidget *QtFileNameFactory::createEditor(QtFileNameManager *manager, QtProperty *property,
                                         QWidget *parent)
{
    auto *editor = new QtFileNameWidget(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setValue(manager->value(property));
    editor->setFilter(manager->filter(property));
    editor->setDialogType(manager->dialogType(property));
    // The connections are made after loading, so values set during loading are not sent back to
    // the manager.
    connect(editor, &QtFileNameWidget::valueChanged, this, &QtFileNameFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtFileNameFactory::slotEditorDestroyed);
    return editor;
}

void QtFileNameFactory::slotPropertyChanged(QtProperty *property, const QString &value)
{
    d_ptr->m_registry.showValue(property, value);
}

void QtFileNameFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

void QtFileNameFactory::slotSetValue(const QString &value)
{
    // sender() is the editor that changed; setPropertyValue looks up its property in the registry.
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtFileNameFactory::slotFilterSelected(QtProperty *property, const QString &filter)
{
    // Every editor registered for the property gets the new filter.
    d_ptr->m_registry.updateBlocked(property,
                                    [&filter](QtFileNameWidget *editor) { editor->setFilter(filter); });
}

void QtFileNameFactory::slotDialogTypeChanged(QtProperty *property, int type)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [type](QtFileNameWidget *editor) { editor->setDialogType(type); });
}

// QtRotateEditorFactory

QtRotateEditorFactory::QtRotateEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtRotatePropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QtRotateWidget>(this))
{
}

QtRotateEditorFactory::~QtRotateEditorFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtRotateEditorFactory::connectPropertyManager(QtRotatePropertyManager *manager)
{
    linkManager(manager, true);
}

void QtRotateEditorFactory::disconnectPropertyManager(QtRotatePropertyManager *manager)
{
    linkManager(manager, false);
}

void QtRotateEditorFactory::linkManager(QtRotatePropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtRotatePropertyManager, QtRotateEditorFactory> link(manager, this,
                                                                              connecting);
    link(&QtRotatePropertyManager::valueChanged, &QtRotateEditorFactory::slotPropertyChanged);
}

QWidget *QtRotateEditorFactory::createEditor(QtRotatePropertyManager *manager,
                                             QtProperty *property, QWidget *parent)
{
    auto *editor = new QtRotateWidget(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    // Decimals are set before the range, and QDoubleSpinBox rounds its range to the current
    // decimals.
    QDoubleSpinBox *spinBox = editor->spinBox();
    spinBox->setSingleStep(1.0);
    spinBox->setDecimals(1);
    spinBox->setRange(0.0, 359.99);
    editor->setValue(manager->value(property));
    spinBox->setReadOnly(false);
    connect(editor, &QtRotateWidget::valueChanged, this, &QtRotateEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtRotateEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtRotateEditorFactory::slotPropertyChanged(QtProperty *property, double value)
{
    d_ptr->m_registry.showValue(property, value);
}

void QtRotateEditorFactory::slotSetValue(double value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtRotateEditorFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtEnumButtonFactory

QtEnumButtonFactory::QtEnumButtonFactory(QObject *parent)
    : QtAbstractEditorFactory<QtEnumButtonManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QtEnumButtonWidget>(this))
{
}

QtEnumButtonFactory::~QtEnumButtonFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtEnumButtonFactory::connectPropertyManager(QtEnumButtonManager *manager)
{
    linkManager(manager, true);
}

void QtEnumButtonFactory::disconnectPropertyManager(QtEnumButtonManager *manager)
{
    linkManager(manager, false);
}

void QtEnumButtonFactory::linkManager(QtEnumButtonManager *manager, bool connecting)
{
    using M = QtEnumButtonManager;
    using F = QtEnumButtonFactory;
    const QtManagerLinks<M, F> link(manager, this, connecting);
    link(&M::valueChanged, &F::slotPropertyChanged);
    link(&M::enumNamesChanged, &F::slotEnumNamesChanged);
    link(&M::enumIconsPathChanged, &F::slotEnumIconsPathChanged);
    link(&M::enumIconsChanged, &F::slotEnumIconsChanged);
    link(&M::buttonPerRowChanged, &F::slotSetButtonPerRow);
}

QWidget *QtEnumButtonFactory::createEditor(QtEnumButtonManager *manager, QtProperty *property,
                                           QWidget *parent)
{
    auto *editor = new QtEnumButtonWidget(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setButtonPerRow(manager->buttonPerRow(property));
    editor->setEnumNames(manager->enumNames(property));
    const QtIconMap icons = manager->enumIcons(property);
    // Map icons are applied for indices 0 to count-1 only. A map with keys 0 and 5 therefore sets
    // button 0 from key 0, gives button 1 a null icon, and never reaches key 5.
    applyIcons(editor, icons, icons.count(), manager->enumIconsPath(property));
    // The index is set last, once the buttons and their pictures exist.
    editor->setCurrentIndex(manager->value(property));
    connect(editor, &QtEnumButtonWidget::currentIndexChanged, this,
            &QtEnumButtonFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtEnumButtonFactory::slotEditorDestroyed);
    return editor;
}

void QtEnumButtonFactory::slotPropertyChanged(QtProperty *property, int value)
{
    d_ptr->m_registry.updateBlocked(
        property, [value](QtEnumButtonWidget *editor) { editor->setCurrentIndex(value); });
}

void QtEnumButtonFactory::slotEnumNamesChanged(QtProperty *property, const QStringList &names)
{
    // A property not handled by a connected manager has no manager, and nothing is done.
    QtEnumButtonManager *manager = propertyManager(property);
    if (!manager)
        return;
    // Read once from the manager, so every editor of the property is rebuilt from the same icons,
    // icon names and value.
    const QtIconMap icons = manager->enumIcons(property);
    const QStringList iconNames = manager->enumIconsPath(property);
    const int value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [&](QtEnumButtonWidget *editor) {
        editor->clear();
        editor->setEnumNames(names);
        applyIcons(editor, icons, icons.count(), iconNames);
        editor->setCurrentIndex(value);
    });
}

void QtEnumButtonFactory::slotEnumIconsPathChanged(QtProperty *property,
                                                   const QStringList &iconNames)
{
    // The icon table is not applied again here.
    QtEnumButtonManager *manager = propertyManager(property);
    if (!manager)
        return;
    const QStringList names = manager->enumNames(property);
    const int value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [&](QtEnumButtonWidget *editor) {
        editor->clear();
        editor->setEnumNames(names);
        // An empty map with count 0 skips the map-icon loop. Because the editor was cleared first,
        // earlier map icons are gone.
        applyIcons(editor, QtIconMap(), 0, iconNames);
        editor->setCurrentIndex(value);
    });
}

void QtEnumButtonFactory::slotEnumIconsChanged(QtProperty *property, const QtIconMap &icons)
{
    QtEnumButtonManager *manager = propertyManager(property);
    if (!manager)
        return;
    // No clear here: the map icons overwrite the pictures of the first count buttons, including
    // pictures set by name, and map keys at or past the name count are ignored.
    const int count = manager->enumNames(property).count();
    const int value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [&](QtEnumButtonWidget *editor) {
        applyIcons(editor, icons, count, QStringList());
        editor->setCurrentIndex(value);
    });
}

void QtEnumButtonFactory::slotSetValue(int value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtEnumButtonFactory::slotSetButtonPerRow(QtProperty *property, int count)
{
    updateServed(d_ptr->m_registry, property,
                 [count](QtEnumButtonWidget *editor) { editor->setButtonPerRow(count); });
}

void QtEnumButtonFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}
