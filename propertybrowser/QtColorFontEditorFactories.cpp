/*
 * Two editor factories make one editor widget per request and record it by property in a registry.
 * A manager's valueChanged pushes the value into every editor of that property. An editor's
 * valueChanged writes back through setPropertyValue, which finds the property from the sending
 * editor. linkManager makes or cuts the same signal pairs depending on connecting, so connecting
 * and disconnecting stay symmetric. The font factory also passes retranslation requests to its
 * editors. Destroyed editors leave the registry, and the destructors delete those still alive.
 */
#include "propertybrowser/QtColorFontEditorFactories.h"

#include "propertybrowser/QtDialogEditWidgets.h"
#include "propertybrowser/QtFontEditWidget2.h"

// QtColorEditorFactory

QtColorEditorFactory::QtColorEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtColorPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QtColorEditWidget>(this))
{
}

QtColorEditorFactory::~QtColorEditorFactory()
{
    // Deletes the editors still registered.
    d_ptr->m_registry.deleteEditors();
}

void QtColorEditorFactory::connectPropertyManager(QtColorPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtColorEditorFactory::disconnectPropertyManager(QtColorPropertyManager *manager)
{
    linkManager(manager, false);
}

void QtColorEditorFactory::linkManager(QtColorPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtColorPropertyManager, QtColorEditorFactory> link(manager, this,
                                                                            connecting);
    // With connecting false, the same pair is disconnected.
    link(&QtColorPropertyManager::valueChanged, &QtColorEditorFactory::slotPropertyChanged);
}

QWidget *QtColorEditorFactory::createEditor(QtColorPropertyManager *manager, QtProperty *property,
                                            QWidget *parent)
{
    auto *editor = new QtColorEditWidget(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    // The value is shown before valueChanged is connected, so the initial setValue cannot write
    // back into the manager.
    editor->setValue(manager->value(property));
    connect(editor, &QtColorEditWidget::valueChanged, this, &QtColorEditorFactory::slotSetValue);
    // Lets the registry forget an editor deleted elsewhere.
    connect(editor, &QObject::destroyed, this, &QtColorEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtColorEditorFactory::slotPropertyChanged(QtProperty *property, const QColor &value)
{
    d_ptr->m_registry.showValue(property, value);
}

void QtColorEditorFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

void QtColorEditorFactory::slotSetValue(const QColor &value)
{
    // sender() is the editor that changed; the registry maps it back to its property.
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

// QtFontEditorFactory

QtFontEditorFactory::QtFontEditorFactory(QObject *parent)
    : QtAbstractEditorFactory<QtFontPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QtFontEditWidget2>(this))
{
}

QtFontEditorFactory::~QtFontEditorFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtFontEditorFactory::connectPropertyManager(QtFontPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtFontEditorFactory::disconnectPropertyManager(QtFontPropertyManager *manager)
{
    linkManager(manager, false);
}

void QtFontEditorFactory::linkManager(QtFontPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtFontPropertyManager, QtFontEditorFactory> link(manager, this,
                                                                          connecting);
    link(&QtFontPropertyManager::valueChanged, &QtFontEditorFactory::slotPropertyChanged);
    // Also relays the manager's retranslation request for a property to WidgetRetranslateUI below.
    link(&QtFontPropertyManager::WidgetRetranslateUI, &QtFontEditorFactory::WidgetRetranslateUI);
}

QWidget *QtFontEditorFactory::createEditor(QtFontPropertyManager *manager, QtProperty *property,
                                           QWidget *parent)
{
    auto *editor = new QtFontEditWidget2(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    // As with colours, the value is set before the editor's signal is connected.
    editor->setValue(manager->value(property));
    connect(editor, &QtFontEditWidget2::valueChanged, this, &QtFontEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtFontEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtFontEditorFactory::slotPropertyChanged(QtProperty *property, const QFont &value)
{
    // Every editor of the property gets the new font through the registry's updateBlocked helper.
    d_ptr->m_registry.updateBlocked(property,
                                    [&value](QtFontEditWidget2 *editor) { editor->setValue(value); });
}

void QtFontEditorFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

void QtFontEditorFactory::slotSetValue(const QFont &value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtFontEditorFactory::WidgetRetranslateUI(QtProperty *property)
{
    // Every live editor of the property rebuilds its translated texts.
    const QList<QtFontEditWidget2 *> editors = d_ptr->m_registry.editors(property);
    for (QtFontEditWidget2 *editor : editors)
        editor->retranslateUI();
}
