#pragma once

#include "propertybrowser/QtAbstractPropertyBrowser.h"

#include <memory>

class QtButtonPropertyBrowserPrivate;

// Shows the properties as rows of a two-column grid: the name, then the
// editor (or the value text when there is no editor). A property with
// sub-properties becomes a group with an expand button; its rows live in a
// framed container shown below it while the group is expanded. Rows of
// invisible properties are hidden in place, an expanded group's container
// with them.
class QtButtonPropertyBrowser : public QtAbstractPropertyBrowser
{
    Q_OBJECT
public:
    explicit QtButtonPropertyBrowser(QWidget *parent = nullptr);
    ~QtButtonPropertyBrowser() override;

    bool isExpanded(QtBrowserItem *item) const;
    void setExpanded(QtBrowserItem *item, bool expanded);
    // The editor of the item's row, or null when it has none.
    QWidget *editor(QtBrowserItem *item) const;

Q_SIGNALS:
    void collapsed(QtBrowserItem *item);
    void expanded(QtBrowserItem *item);

protected:
    bool event(QEvent *event) override;
    void itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem) override;
    void itemRemoved(QtBrowserItem *item) override;
    void itemChanged(QtBrowserItem *item) override;

private Q_SLOTS:
    void slotUpdate();
    void slotEditorDestroyed();
    void slotToggled(bool checked);

private:
    friend class QtButtonPropertyBrowserPrivate;
    std::unique_ptr<QtButtonPropertyBrowserPrivate> d_ptr;
};
