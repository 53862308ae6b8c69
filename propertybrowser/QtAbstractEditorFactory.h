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

// The private part of a factory over one editor type: its editor registry.
template<class Editor>
class QtEditorFactoryPrivate
{
public:
    explicit QtEditorFactoryPrivate(QtAbstractEditorFactoryBase *factory) : q_ptr(factory) {}

    QtEditorRegistry<Editor> m_registry;
    QtAbstractEditorFactoryBase *const q_ptr;
};
