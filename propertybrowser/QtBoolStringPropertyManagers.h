/*
 * Declares the managers for flags, validated texts and texts chosen from a list. Each keeps its
 * per-property records in a private class held by unique_ptr. Public slots change the values and
 * attributes, and a typed signal announces each of them. The protected overrides supply the text,
 * icon and masked display that a browser shows for a property.
 */
#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QRegExp>
#include <QStringList>

#include <memory>

// The private classes are complete only in the .cpp. This is why each destructor below is declared
// here and defined there, where unique_ptr can delete them.
class QtBoolPropertyManagerPrivate;
class QtStringPropertyManagerPrivate;
class QtStringListPropertyManagerPrivate;

// A flag shown as a check box; "True"/"False" only while the text is visible.
class QtBoolPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtBoolPropertyManager(QObject *parent = nullptr);
    ~QtBoolPropertyManager() override;

    bool value(const QtProperty *property) const;
    // Answers false for a property this manager does not hold.
    bool textVisible(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, bool val);
    // Affects only valueText; the check-box icon is shown either way.
    void setTextVisible(QtProperty *property, bool textVisible);

Q_SIGNALS:
    void valueChanged(QtProperty *property, bool val);
    void textVisibleChanged(QtProperty *property, bool);

protected:
    // A checked or unchecked check-box image; no icon for an unknown property.
    QIcon valueIcon(const QtProperty *property) const override;
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtBoolPropertyManagerPrivate> d_ptr;
};

// A text with a validating expression, an echo mode and a read-only flag.
class QtStringPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtStringPropertyManager(QObject *parent = nullptr);
    ~QtStringPropertyManager() override;

    QString value(const QtProperty *property) const;
    QRegExp regExp(const QtProperty *property) const;
    bool isReadOnly(const QtProperty *property) const;
    // Made public here, although the base declares it protected, so callers outside a browser can
    // read the mode.
    QLineEdit::EchoMode echoMode(const QtProperty *property) const override;

public Q_SLOTS:
    // A value that does not fully match the property's valid expression is dropped silently.
    void setValue(QtProperty *property, const QString &val);
    void setRegExp(QtProperty *property, const QRegExp &regExp);
    void setEchoMode(QtProperty *property, QLineEdit::EchoMode echoMode);
    void setReadOnly(QtProperty *property, bool readOnly);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QString &val);
    void regExpChanged(QtProperty *property, const QRegExp &regExp);
    void echoModeChanged(QtProperty *property, int);
    void readOnlyChanged(QtProperty *property, bool);

protected:
    QString valueText(const QtProperty *property) const override;
    // valueText answers the raw text; displayText answers it as the echo mode shows it, such as
    // masked for Password.
    QString displayText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtStringPropertyManagerPrivate> d_ptr;
};

// A text chosen from offered texts; when editable, any typed text as well.
class QtStringListPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtStringListPropertyManager(QObject *parent = nullptr);
    ~QtStringListPropertyManager() override;

    QString value(const QtProperty *property) const;
    QStringList enumNames(const QtProperty *property) const;
    bool isEditable(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, const QString &val);
    // Emits enumNamesChanged first and propertyChanged afterwards, and only when the names differ.
    void setEnumNames(QtProperty *property, const QStringList &names);
    void setEditable(QtProperty *property, bool editable);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QString &val);
    void editableChanged(QtProperty *property, bool editable);
    void enumNamesChanged(QtProperty *property, const QStringList &names);

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtStringListPropertyManagerPrivate> d_ptr;
};
