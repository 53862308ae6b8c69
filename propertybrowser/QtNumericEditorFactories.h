/*
 * Declares five editor factories for numeric properties, each a QtAbstractEditorFactory over its
 * manager type that keeps a QtEditorFactoryPrivate for its widget type behind a unique_ptr. The
 * protected overrides are the base-class hooks for attaching a manager, detaching it and building
 * an editor. The private slots take the manager's change signals and the editors' own value and
 * destroyed signals.
 */
#pragma once

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtDoublePropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"

#include <memory>

// Forward declarations are enough because this header uses these types only as pointers and
// template arguments; their definitions are needed only in the implementation file.
class QDoubleSpinBox;
class QScrollBar;
class QSlider;
class QSpinBox;
class QtSliderSpinWidget;
template<class Editor>
class QtEditorFactoryPrivate;

// Spin boxes for integer properties.
class QtSpinBoxFactory : public QtAbstractEditorFactory<QtIntPropertyManager>
{
    Q_OBJECT
public:
    explicit QtSpinBoxFactory(QObject *parent = nullptr);
    // Declared here and defined where QtEditorFactoryPrivate is complete: std::unique_ptr needs
    // the complete type wherever its deleter is instantiated, so an implicit inline destructor
    // would not compile.
    ~QtSpinBoxFactory() override;
    using QtAbstractEditorFactory<QtIntPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtIntPropertyManager *manager) override;
    // Declaring createEditor here hides the base's other createEditor overloads; the using
    // declaration above makes them visible again in this class.
    QWidget *createEditor(QtIntPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtIntPropertyManager *manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty *property, int value);
    void slotRangeChanged(QtProperty *property, int min, int max);
    void slotSingleStepChanged(QtProperty *property, int step);
    void slotReadOnlyChanged(QtProperty *property, bool readOnly);
    void slotSuffixChanged(QtProperty *property, const QString &suffix);
    void slotSetValue(int value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtIntPropertyManager *manager, bool connecting);
    // Owns the registry of this factory's QSpinBox editors; it is destroyed after the destructor
    // body has run.
    std::unique_ptr<QtEditorFactoryPrivate<QSpinBox>> d_ptr;
};

// Horizontal sliders for integer properties.
class QtSliderFactory : public QtAbstractEditorFactory<QtIntPropertyManager>
{
    Q_OBJECT
public:
    explicit QtSliderFactory(QObject *parent = nullptr);
    ~QtSliderFactory() override;
    using QtAbstractEditorFactory<QtIntPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtIntPropertyManager *manager) override;
    QWidget *createEditor(QtIntPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtIntPropertyManager *manager) override;

private Q_SLOTS:
    // Same shape as QtSpinBoxFactory, but without read-only and suffix slots, as sliders follow
    // only value, range and step.
    void slotPropertyChanged(QtProperty *property, int value);
    void slotRangeChanged(QtProperty *property, int min, int max);
    void slotSingleStepChanged(QtProperty *property, int step);
    void slotSetValue(int value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtIntPropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QSlider>> d_ptr;
};

// Horizontal scroll bars for integer properties.
class QtScrollBarFactory : public QtAbstractEditorFactory<QtIntPropertyManager>
{
    Q_OBJECT
public:
    explicit QtScrollBarFactory(QObject *parent = nullptr);
    ~QtScrollBarFactory() override;
    using QtAbstractEditorFactory<QtIntPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtIntPropertyManager *manager) override;
    QWidget *createEditor(QtIntPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtIntPropertyManager *manager) override;

private Q_SLOTS:
    // Same three manager slots as the slider factory.
    void slotPropertyChanged(QtProperty *property, int value);
    void slotRangeChanged(QtProperty *property, int min, int max);
    void slotSingleStepChanged(QtProperty *property, int step);
    void slotSetValue(int value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtIntPropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QScrollBar>> d_ptr;
};

// Slider-and-spin-box editors for the slider integer properties.
class QtSliderSpinFactory : public QtAbstractEditorFactory<QtIntSliderPropertyManager>
{
    Q_OBJECT
public:
    explicit QtSliderSpinFactory(QObject *parent = nullptr);
    ~QtSliderSpinFactory() override;
    using QtAbstractEditorFactory<QtIntSliderPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtIntSliderPropertyManager *manager) override;
    QWidget *createEditor(QtIntSliderPropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtIntSliderPropertyManager *manager) override;

private Q_SLOTS:
    // Four manager signals are followed here: value, range, step and suffix.
    void slotPropertyChanged(QtProperty *property, int value);
    void slotRangeChanged(QtProperty *property, int min, int max);
    void slotSingleStepChanged(QtProperty *property, int step);
    void slotSuffixChanged(QtProperty *property, const QString &suffix);
    void slotSetValue(int value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtIntSliderPropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QtSliderSpinWidget>> d_ptr;
};

// Double spin boxes for floating-point properties.
class QtDoubleSpinBoxFactory : public QtAbstractEditorFactory<QtDoublePropertyManager>
{
    Q_OBJECT
public:
    explicit QtDoubleSpinBoxFactory(QObject *parent = nullptr);
    ~QtDoubleSpinBoxFactory() override;
    using QtAbstractEditorFactory<QtDoublePropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtDoublePropertyManager *manager) override;
    QWidget *createEditor(QtDoublePropertyManager *manager, QtProperty *property,
                          QWidget *parent) override;
    void disconnectPropertyManager(QtDoublePropertyManager *manager) override;

private Q_SLOTS:
    // Double-valued counterparts of the integer slots, plus decimals and special value text, which
    // have no integer counterpart.
    void slotPropertyChanged(QtProperty *property, double value);
    void slotRangeChanged(QtProperty *property, double min, double max);
    void slotSingleStepChanged(QtProperty *property, double step);
    void slotDecimalsChanged(QtProperty *property, int prec);
    void slotReadOnlyChanged(QtProperty *property, bool readOnly);
    void slotSuffixChanged(QtProperty *property, const QString &suffix);
    void slotSpecialValueTextChanged(QtProperty *property, const QString &text);
    void slotSetValue(double value);
    void slotEditorDestroyed(QObject *object);

private:
    void linkManager(QtDoublePropertyManager *manager, bool connecting);
    std::unique_ptr<QtEditorFactoryPrivate<QDoubleSpinBox>> d_ptr;
};
