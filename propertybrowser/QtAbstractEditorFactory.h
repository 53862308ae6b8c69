#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QSignalBlocker>
#include <QWidget>

// Base of every editor factory. A browser asks it for editors and attaches
// and releases the managers whose properties it edits.
class QtAbstractEditorFactoryBase : public QObject
{
    Q_OBJECT
public:
    virtual QWidget *createEditor(QtProperty *property, QWidget *parent) = 0;

protected:
    explicit QtAbstractEditorFactoryBase(QObject *parent = nullptr) : QObject(parent)
    {
        QtPropertyBrowserMetaTypes::registerAll();
    }

    // Called by the browsers' factory registry when no browser uses this
    // factory for the manager any more.
    virtual void breakConnection(QtAbstractPropertyManager *manager) = 0;

protected Q_SLOTS:
    virtual void managerDestroyed(QObject *manager) = 0;

private:
    friend class QtAbstractPropertyBrowser;
    friend class QtAbstractPropertyBrowserPrivate;
};

// The editor factory for the properties of one manager type. It serves a set
// of managers; the concrete factory connects to them, builds the editors and
// keeps them in step with the managers.
template<class PropertyManager>
class QtAbstractEditorFactory : public QtAbstractEditorFactoryBase
{
public:
    explicit QtAbstractEditorFactory(QObject *parent = nullptr)
        : QtAbstractEditorFactoryBase(parent)
    {
    }

    QWidget *createEditor(QtProperty *property, QWidget *parent) override
    {
        PropertyManager *manager = propertyManager(property);
        return manager ? createEditor(manager, property, parent) : nullptr;
    }

    void addPropertyManager(PropertyManager *manager)
    {
        if (!manager || m_managers.contains(manager))
            return;
        m_managers.insert(manager);
        connectPropertyManager(manager);
        connect(manager, &QObject::destroyed, this,
                &QtAbstractEditorFactory::managerDestroyed);
    }

    void removePropertyManager(PropertyManager *manager)
    {
        if (!m_managers.contains(manager))
            return;
        disconnect(manager, &QObject::destroyed, this,
                   &QtAbstractEditorFactory::managerDestroyed);
        disconnectPropertyManager(manager);
        m_managers.remove(manager);
    }

    QSet<PropertyManager *> propertyManagers() const { return m_managers; }

    // The served manager that owns the property, or null.
    PropertyManager *propertyManager(QtProperty *property) const
    {
        if (!property)
            return nullptr;
        QtAbstractPropertyManager *owner = property->propertyManager();
        const QSet<PropertyManager *> managers = m_managers;
        for (PropertyManager *manager : managers) {
            if (static_cast<QtAbstractPropertyManager *>(manager) == owner)
                return manager;
        }
        return nullptr;
    }

protected:
    virtual void connectPropertyManager(PropertyManager *manager) = 0;
    virtual QWidget *createEditor(PropertyManager *manager, QtProperty *property,
                                  QWidget *parent) = 0;
    virtual void disconnectPropertyManager(PropertyManager *manager) = 0;

    // Hands a value changed in an editor (the sender of its signal) to the
    // property the editor shows.
    template<class Registry, class Value>
    void setPropertyValue(const Registry &registry, QObject *editor, const Value &value) const
    {
        QtProperty *property = registry.propertyOf(editor);
        if (PropertyManager *manager = propertyManager(property))
            manager->setValue(property, value);
    }

    // Runs f on every open editor of the property with its signals blocked,
    // when a served manager owns the property.
    template<class Registry, class Function>
    void updateServed(const Registry &registry, QtProperty *property, Function f) const
    {
        if (propertyManager(property))
            registry.updateBlocked(property, f);
    }

    // As updateServed, f also receiving the property's current value.
    template<class Registry, class Function>
    void updateWithValue(const Registry &registry, QtProperty *property, Function f) const
    {
        PropertyManager *manager = propertyManager(property);
        if (!manager)
            return;
        const auto value = manager->value(property);
        registry.updateBlocked(property, [&](auto *editor) { f(editor, value); });
    }

    // A new range: the editors take it, then the value the manager holds now.
    template<class Registry, class Value>
    void updateRange(const Registry &registry, QtProperty *property, Value min, Value max) const
    {
        updateWithValue(registry, property, [=](auto *editor, const auto &value) {
            editor->setRange(min, max);
            editor->setValue(value);
        });
    }

    void managerDestroyed(QObject *manager) override
    {
        // The manager is going: no disconnection calls.
        const QSet<PropertyManager *> managers = m_managers;
        for (PropertyManager *m : managers) {
            if (static_cast<QObject *>(m) == manager) {
                m_managers.remove(m);
                return;
            }
        }
    }

    void breakConnection(QtAbstractPropertyManager *manager) override
    {
        const QSet<PropertyManager *> managers = m_managers;
        for (PropertyManager *m : managers) {
            if (static_cast<QtAbstractPropertyManager *>(m) == manager) {
                removePropertyManager(m);
                return;
            }
        }
    }

private:
    QSet<PropertyManager *> m_managers;
};

// Which editors a factory has open for which property. The registry owns
// neither: an editor belongs to the widget it was created in and leaves the
// registry when it emits destroyed().
template<class Editor>
class QtEditorRegistry
{
public:
    QMap<QtProperty *, QList<Editor *>> editorsOfProperty;
    QMap<Editor *, QtProperty *> propertyOfEditor;

    void registerEditor(QtProperty *property, Editor *editor)
    {
        editorsOfProperty[property].append(editor);
        propertyOfEditor.insert(editor, property);
    }

    Editor *newEditor(QtProperty *property, QWidget *parent)
    {
        Editor *editor = new Editor(parent);
        registerEditor(property, editor);
        return editor;
    }

    void slotEditorDestroyed(QObject *object)
    {
        for (auto it = propertyOfEditor.begin(); it != propertyOfEditor.end(); ++it) {
            if (static_cast<QObject *>(it.key()) != object)
                continue;
            Editor *editor = it.key();
            QtProperty *property = it.value();
            auto pit = editorsOfProperty.find(property);
            if (pit != editorsOfProperty.end()) {
                pit.value().removeAll(editor);
                if (pit.value().isEmpty())
                    editorsOfProperty.erase(pit);
            }
            propertyOfEditor.erase(it);
            return;
        }
    }

    // The open editors of a property (a copy), in the order of creation.
    QList<Editor *> editors(QtProperty *property) const
    {
        return editorsOfProperty.value(property);
    }

    // The property edited by the object (the sender of an editor signal).
    QtProperty *propertyOf(QObject *object) const
    {
        for (auto it = propertyOfEditor.cbegin(); it != propertyOfEditor.cend(); ++it) {
            if (static_cast<QObject *>(it.key()) == object)
                return it.value();
        }
        return nullptr;
    }

    // Runs f on every open editor of the property with its signals blocked.
    template<class Function>
    void updateBlocked(QtProperty *property, Function f) const
    {
        const QList<Editor *> list = editors(property);
        for (Editor *editor : list) {
            const QSignalBlocker blocker(editor);
            f(editor);
        }
    }

    // Shows the value in every open editor of the property that differs,
    // with its signals blocked.
    template<class Value>
    void showValue(QtProperty *property, const Value &value) const
    {
        updateBlocked(property, [&value](Editor *editor) {
            if (editor->value() != value)
                editor->setValue(value);
        });
    }

    // For a factory's destructor: deletes the editors still open.
    void deleteEditors()
    {
        while (!propertyOfEditor.isEmpty()) {
            Editor *editor = propertyOfEditor.firstKey();
            delete editor;
            slotEditorDestroyed(editor); // in case destroyed() reached nobody
        }
        editorsOfProperty.clear();
    }
};

// The signal-to-slot pairs a factory keeps with a manager, listed once and
// walked both to connect and to disconnect:
//   const QtManagerLinks<Manager, Factory> link(manager, this, connecting);
//   link(&Manager::valueChanged, &Factory::slotPropertyChanged);
template<class Manager, class Factory>
class QtManagerLinks
{
public:
    QtManagerLinks(Manager *manager, Factory *factory, bool connecting)
        : m_manager(manager), m_factory(factory), m_connecting(connecting)
    {
    }

    template<class Signal, class Slot>
    void operator()(Signal signal, Slot slot) const
    {
        if (m_connecting)
            QObject::connect(m_manager, signal, m_factory, slot);
        else
            QObject::disconnect(m_manager, signal, m_factory, slot);
    }

private:
    Manager *const m_manager;
    Factory *const m_factory;
    const bool m_connecting;
};

// The private part of a factory over one editor type: its editor registry.
template<class Editor>
class QtEditorFactoryPrivate
{
public:
    explicit QtEditorFactoryPrivate(QtAbstractEditorFactoryBase *factory) : q_ptr(factory) {}

    QtEditorRegistry<Editor> m_registry;
    QtAbstractEditorFactoryBase *const q_ptr;
};
