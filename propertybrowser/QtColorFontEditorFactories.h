/*
 * Declares the editor factories for colour and font properties, each tied to its own property
 * manager type and to one editor widget class. The connect and disconnect hooks both go through
 * linkManager, whose flag picks the direction, so a manager's signals are joined and later parted
 * from the same list. Manager value changes come in through slotPropertyChanged, edits made in an
 * editor come in through slotSetValue, and slotEditorDestroyed hears of editors that go away.
 */
#pragma once

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtColorCursorPropertyManagers.h"
#include "propertybrowser/QtFontPropertyManager.h"

#include <memory>

class QtColorEditWidget;
class QtFontEditWidget2;

// Colour rows: a swatch with a "..." button that opens the colour chooser.
class QtColorEditorFactory : public QtAbstractEditorFactory<QtColorPropertyManager>
{
    Q_OBJECT
public:
    explicit QtColorEditorFactory(QObject *parent = nullptr);
    // Declared here but defined out of line, so the unique_ptr to the private record is destroyed
    // where the forward-declared widget classes are complete.
    ~QtColorEditorFactory() override;
    using QtAbstractEditorFactory<QtColorPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtColorPropertyManager *manager) override;
    QWidget *createEditor(QtColorPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtColorPropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, const QColor &value);
    void slotEditorDestroyed(QObject *object);
    void slotSetValue(const QColor &value);

private:
    void linkManager(QtColorPropertyManager *manager, bool connecting);
    // Private record owned by the factory and freed with it; its template argument is the editor
    // widget class it holds.
    std::unique_ptr<QtEditorFactoryPrivate<QtColorEditWidget>> d_ptr;
};

// Font rows: the font panel.
class QtFontEditorFactory : public QtAbstractEditorFactory<QtFontPropertyManager>
{
    Q_OBJECT
public:
    explicit QtFontEditorFactory(QObject *parent = nullptr);
    ~QtFontEditorFactory() override;
    using QtAbstractEditorFactory<QtFontPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtFontPropertyManager *manager) override;
    QWidget *createEditor(QtFontPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtFontPropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, const QFont &value);
    void slotEditorDestroyed(QObject *object);
    void slotSetValue(const QFont &value);
    void WidgetRetranslateUI(QtProperty *property);

private:
    void linkManager(QtFontPropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QtFontEditWidget2>> d_ptr;
};
