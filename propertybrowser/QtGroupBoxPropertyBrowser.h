#pragma once

#include "propertybrowser/QtAbstractPropertyBrowser.h"

#include <memory>

class QtGroupBoxPropertyBrowserPrivate;

// Shows the properties as rows of a two-column grid: the name, then the
// editor or the value text. A property with sub-properties becomes a titled
// group box holding its own grid of child rows (always open, to any depth);
// when the property has an editor, the editor heads the group box above a
// separator line. Every row is shown: the visibility flag is not read here.
class QtGroupBoxPropertyBrowser : public QtAbstractPropertyBrowser
{
    Q_OBJECT
public:
    explicit QtGroupBoxPropertyBrowser(QWidget *parent = nullptr);
    ~QtGroupBoxPropertyBrowser() override;

protected:
    void itemInserted(QtBrowserItem *item, QtBrowserItem *afterItem) override;
    void itemRemoved(QtBrowserItem *item) override;
    void itemChanged(QtBrowserItem *item) override;

private Q_SLOTS:
    void slotUpdate();
    void slotEditorDestroyed();

private:
    friend class QtGroupBoxPropertyBrowserPrivate;
    std::unique_ptr<QtGroupBoxPropertyBrowserPrivate> d_ptr;
};
