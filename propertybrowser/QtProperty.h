#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <memory>

class QtAbstractPropertyManager;
class QtPropertyPrivate;

// One property of the grid: texts, three flags and an ordered list of
// sub-properties. Its value lives in its manager; every change is announced
// through the manager's signals.
class QtProperty
{
public:
    virtual ~QtProperty();

    QtAbstractPropertyManager *propertyManager() const;

    QString toolTip() const;
    QString statusTip() const;
    QString whatsThis() const;
    QString propertyName() const;
    bool isEnabled() const;
    bool isModified() const;
    bool isVisible() const;

    QList<QtProperty *> subProperties() const;

    bool hasValue() const;
    QIcon valueIcon() const;
    QString valueText() const;
    QString displayText() const;

    void setToolTip(const QString &text);
    void setStatusTip(const QString &text);
    void setWhatsThis(const QString &text);
    void setPropertyName(const QString &text);
    void setEnabled(bool enable);
    void setModified(bool modified);
    void setVisible(bool visible);

    void addSubProperty(QtProperty *property);
    void insertSubProperty(QtProperty *property, QtProperty *afterProperty);
    void removeSubProperty(QtProperty *property);

protected:
    explicit QtProperty(QtAbstractPropertyManager *manager);
    void propertyChanged();

private:
    friend class QtAbstractPropertyManager;
    std::unique_ptr<QtPropertyPrivate> d_ptr;

    Q_DISABLE_COPY(QtProperty)
};

// Where a property goes when inserted after afterProperty into an ordered
// list of properties: the index just behind afterProperty, or the front when
// afterProperty is null or not in the list; -1 when the property is already
// in the list. The property it then follows is list.value(index - 1).
int qtPropertyInsertionIndex(const QList<QtProperty *> &list, const QtProperty *property,
                             const QtProperty *afterProperty);
