#pragma once

#include "propertybrowser/QtAbstractPropertyManager.h"

#include <QFont>

#include <memory>

class QtFontPropertyManagerPrivate;

// A font shown as one row "[family, size]" with a sample icon. Between the
// items and the font editor the overline flag means "offers automatic
// sizing" and the kerning flag carries the automatic-sizing choice.
class QtFontPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT
public:
    explicit QtFontPropertyManager(QObject *parent = nullptr);
    ~QtFontPropertyManager() override;

    QFont value(const QtProperty *property) const;

public Q_SLOTS:
    void setValue(QtProperty *property, const QFont &val);

Q_SIGNALS:
    void valueChanged(QtProperty *property, const QFont &val);
    // Asks the open editors of the property to take the current language.
    void WidgetRetranslateUI(QtProperty *property);

protected:
    QString valueText(const QtProperty *property) const override;
    QIcon valueIcon(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    std::unique_ptr<QtFontPropertyManagerPrivate> d_ptr;
};
