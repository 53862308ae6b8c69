#pragma once

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QWidget>

#include <memory>

class QtAbstractPropertyBrowser;
class QtAbstractPropertyBrowserPrivate;

// One appearance of a property in a browser. A property shown at several
// places (top level and under parents, or under two parents) has one item for
// each place. Items are made and deleted only by their browser.
class QtBrowserItem
{
public:
    QtProperty *property() const { return m_property; }
    QtBrowserItem *parent() const { return m_parent; }
    QList<QtBrowserItem *> children() const { return m_children; }
    QtAbstractPropertyBrowser *browser() const { return m_browser; }

private:
    friend class QtAbstractPropertyBrowserPrivate;
    QtBrowserItem(QtAbstractPropertyBrowser *browser, QtProperty *property, QtBrowserItem *parent)
        : m_browser(browser), m_property(property), m_parent(parent)
    {
    }
    ~QtBrowserItem() = default;

    QtAbstractPropertyBrowser *const m_browser;
    QtProperty *const m_property;
    QtBrowserItem *const m_parent;
    QList<QtBrowserItem *> m_children;
};

// Keeps a tree of browser items in step with the managers of the shown
// properties and leaves the drawing to the concrete browsers. A browser is
// connected to a manager exactly while one of its properties is shown.
class QtAbstractPropertyBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit QtAbstractPropertyBrowser(QWidget *parent = nullptr);
    ~QtAbstractPropertyBrowser() override;

    QList<QtProperty *> properties() const;
    QList<QtBrowserItem *> items(QtProperty *property) const;
    QtBrowserItem *topLevelItem(QtProperty *property) const;
    QList<QtBrowserItem *> topLevelItems() const;
    void clear();

    template<class PropertyManager>
    void setFactoryForManager(PropertyManager *manager,
                              QtAbstractEditorFactory<PropertyManager> *factory)
    {
        QtAbstractPropertyManager *abstractManager = manager;
        QtAbstractEditorFactoryBase *abstractFactory = factory;
        const bool connectNeeded = addFactory(abstractManager, abstractFactory);
        // Also attach a factory that stopped serving the manager on its own
        // (removePropertyManager, or a destroyed manager whose address came back).
        if (connectNeeded || !factory->propertyManagers().contains(manager))
            factory->addPropertyManager(manager);
    }

    void unsetFactoryForManager(QtAbstractPropertyManager *manager);

    QtBrowserItem *currentItem() const;
    void setCurrentItem(QtBrowserItem *item);

Q_SIGNALS:
    void currentItemChanged(QtBrowserItem *);

public Q_SLOTS:
    QtBrowserItem *addProperty(QtProperty *property);
    QtBrowserItem *insertProperty(QtProperty *property, QtProperty *afterProperty);
    void removeProperty(QtProperty *property);

protected:
    virtual void itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem) = 0;
    virtual void itemRemoved(QtBrowserItem *item) = 0;
    virtual void itemChanged(QtBrowserItem *item) = 0;
    virtual QWidget *createEditor(QtProperty *property, QWidget *parent);

private Q_SLOTS:
    void slotPropertyInserted(QtProperty *property, QtProperty *parent, QtProperty *after);
    void slotPropertyRemoved(QtProperty *property, QtProperty *parent);
    void slotPropertyDestroyed(QtProperty *property);
    void slotPropertyDataChanged(QtProperty *property);

private:
    friend class QtAbstractPropertyBrowserPrivate;
    bool addFactory(QtAbstractPropertyManager *manager, QtAbstractEditorFactoryBase *factory);

    std::unique_ptr<QtAbstractPropertyBrowserPrivate> d_ptr;
};
