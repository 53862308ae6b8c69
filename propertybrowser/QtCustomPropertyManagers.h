#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QStringList>

#include <memory>

class QtFileNameManagerPrivate;
class QtRotatePropertyManagerPrivate;
class QtEnumButtonManagerPrivate;

// The program's own property types.

// A file or folder path with the name filter and the kind of dialog (1 an
// existing file, 2 a folder) its editor's browse button opens.
class QtFileNameManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtFileNameManager(QObject *parent = nullptr);
    ~QtFileNameManager() override;

    QString value(const QtProperty *property) const;
    QString filter(const QtProperty *property) const;
    int dialogType(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, const QString &val);
    void selectNameFilter(QtProperty *property, const QString &filter);
    void setDialogType(QtProperty *property, int type);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QString &fileName);
    void filterSelected(QtProperty *property, const QString &filter);
    void dialogTypeChanged(QtProperty *property, int type);

protected:
    QString valueText(const QtProperty *property) const override;
    QString displayText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtFileNameManagerPrivate> d_ptr;
};

// A rotation angle in degrees, stored as given (not a number is refused).
class QtRotatePropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtRotatePropertyManager(QObject *parent = nullptr);
    ~QtRotatePropertyManager() override;

    double value(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, double val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, double val);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtRotatePropertyManagerPrivate> d_ptr;
};

// A choice among names shown as rows of picture buttons: the chosen index,
// the names, the pictures (compiled-in icon names, or an icon table) and the
// number of buttons per row.
class QtEnumButtonManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtEnumButtonManager(QObject *parent = nullptr);
    ~QtEnumButtonManager() override;

    int value(const QtProperty *property) const;
    int buttonPerRow(const QtProperty *property) const;
    QStringList enumNames(const QtProperty *property) const;
    QStringList enumIconsPath(const QtProperty *property) const;
    QtIconMap enumIcons(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, int val);
    void setEnumNames(QtProperty *property, const QStringList &names);
    void setEnumIconsPath(QtProperty *property, const QStringList &names);
    void setEnumIcons(QtProperty *property, const QtIconMap &icons);
    void setButtonPerRow(QtProperty *property, int btnPerRow);

Q_SIGNALS:
    void valueChanged(QtProperty *property, int val);
    void enumNamesChanged(QtProperty *property, const QStringList &names);
    void enumIconsPathChanged(QtProperty *property, const QStringList &names);
    void enumIconsChanged(QtProperty *property, const QtIconMap &icons);
    void buttonPerRowChanged(QtProperty *property, int btnPerRow);

protected:
    QString valueText(const QtProperty *property) const override;
    QIcon valueIcon(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtEnumButtonManagerPrivate> d_ptr;
};
