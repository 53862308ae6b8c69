/*
 * Builds and keeps in step the editor widgets for numeric properties: spin boxes, horizontal
 * sliders, horizontal scroll bars, combined slider-and-spin widgets and double spin boxes. Every
 * factory follows one pattern. createEditor makes a widget, records it in the factory's private
 * registry under the property and loads the manager's current settings into it. It then wires the
 * widget's value signal to slotSetValue and its destroyed signal to slotEditorDestroyed.
 * Manager-to-editor updates arrive through the signals listed once in linkManager,
 * editor-to-manager changes go through setPropertyValue with sender(), and each destructor has the
 * registry delete the editors it still holds.
 */
#include "propertybrowser/QtNumericEditorFactories.h"

#include "propertybrowser/QtEditorSupport.h"

#include "propertybrowser/QtSliderSpinWidget.h"

#include <QDoubleSpinBox>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

namespace {
// Width handed to QtEditorSupport::keepRoomForNumber by both spin box factories, so integer and
// double spin boxes get the same room.
constexpr int SpinBoxWidth = 100;

// The step, the range and the value of a new integer editor, in this order.
template<class Editor, class Manager>
void showIntRange(Editor *editor, const Manager *manager, const QtProperty *property)
{
    // The range must come before the value because QSpinBox and QAbstractSlider clamp setValue to
    // the range they hold at that moment: a value of 150 set while the widget still has its
    // default 0 to 99 range would be stored as 99. The step depends on neither, so it can go
    // first.
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
}
} // namespace

// QtSpinBoxFactory

QtSpinBoxFactory::QtSpinBoxFactory(QObject *parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QSpinBox>(this))
{
}

// Editors the registry still holds are deleted here, while d_ptr and its registry are still alive.
QtSpinBoxFactory::~QtSpinBoxFactory()
{
    d_ptr->m_registry.deleteEditors();
}

// Connecting and disconnecting share linkManager, so a manager signal added there is connected now
// and later disconnected, with no second list to keep in step.
void QtSpinBoxFactory::connectPropertyManager(QtIntPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtSpinBoxFactory::disconnectPropertyManager(QtIntPropertyManager *manager)
{
    linkManager(manager, false);
}

// QtManagerLinks is built once with the connecting flag, and each call then pairs one manager
// signal with one factory slot in that direction. Spin boxes follow value, range, step, read-only
// and suffix changes; other manager signals leave existing spin boxes as they are.
void QtSpinBoxFactory::linkManager(QtIntPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtIntPropertyManager, QtSpinBoxFactory> link(manager, this, connecting);
    link(&QtIntPropertyManager::valueChanged, &QtSpinBoxFactory::slotPropertyChanged);
    link(&QtIntPropertyManager::rangeChanged, &QtSpinBoxFactory::slotRangeChanged);
    link(&QtIntPropertyManager::singleStepChanged, &QtSpinBoxFactory::slotSingleStepChanged);
    link(&QtIntPropertyManager::readOnlyChanged, &QtSpinBoxFactory::slotReadOnlyChanged);
    link(&QtIntPropertyManager::suffixChanged, &QtSpinBoxFactory::slotSuffixChanged);
}

QWidget *QtSpinBoxFactory::createEditor(QtIntPropertyManager *manager, QtProperty *property,
                                        QWidget *parent)
{
    auto *editor = new QSpinBox(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    showIntRange(editor, manager, property);
    // With keyboard tracking off, QSpinBox emits valueChanged only when typing is finished (Enter
    // or focus loss), so typing 123 sends one value to the manager instead of 1, 12 and 123.
    editor->setKeyboardTracking(false);
    editor->setReadOnly(manager->isReadOnly(property));
    editor->setSuffix(manager->suffix(property));
    QtEditorSupport::keepRoomForNumber(editor, SpinBoxWidth, true);
    // Connected only after the editor already holds the manager's values, so the setters above do
    // not echo those values back to the manager. QOverload picks the int form of the overloaded
    // valueChanged signal.
    connect(editor, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &QtSpinBoxFactory::slotSetValue);
    // However the widget is deleted, by its parent or otherwise, slotEditorDestroyed hands the
    // dying object to the registry.
    connect(editor, &QObject::destroyed, this, &QtSpinBoxFactory::slotEditorDestroyed);
    return editor;
}

// Spin boxes show manager values through the registry's showValue, while the slider and scroll bar
// factories set them through updateBlocked.
void QtSpinBoxFactory::slotPropertyChanged(QtProperty *property, int value)
{
    d_ptr->m_registry.showValue(property, value);
}

// All five factories in this file pass range changes to the shared updateRange helper together
// with their registry.
void QtSpinBoxFactory::slotRangeChanged(QtProperty *property, int min, int max)
{
    updateRange(d_ptr->m_registry, property, min, max);
}

void QtSpinBoxFactory::slotSingleStepChanged(QtProperty *property, int step)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [step](QSpinBox *editor) { editor->setSingleStep(step); });
}

void QtSpinBoxFactory::slotReadOnlyChanged(QtProperty *property, bool readOnly)
{
    updateServed(d_ptr->m_registry, property,
                 [readOnly](QSpinBox *editor) { editor->setReadOnly(readOnly); });
}

void QtSpinBoxFactory::slotSuffixChanged(QtProperty *property, const QString &suffix)
{
    updateServed(d_ptr->m_registry, property,
                 [&suffix](QSpinBox *editor) { editor->setSuffix(suffix); });
}

// sender() is only set when a slot runs through a signal connection, so this finds the editor only
// when reached through the valueChanged connection made in createEditor.
void QtSpinBoxFactory::slotSetValue(int value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtSpinBoxFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtSliderFactory

QtSliderFactory::QtSliderFactory(QObject *parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QSlider>(this))
{
}

QtSliderFactory::~QtSliderFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtSliderFactory::connectPropertyManager(QtIntPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtSliderFactory::disconnectPropertyManager(QtIntPropertyManager *manager)
{
    linkManager(manager, false);
}

// Sliders follow only value, range and single step; QSlider has no suffix or read-only setting, so
// those manager signals are not linked.
void QtSliderFactory::linkManager(QtIntPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtIntPropertyManager, QtSliderFactory> link(manager, this, connecting);
    link(&QtIntPropertyManager::valueChanged, &QtSliderFactory::slotPropertyChanged);
    link(&QtIntPropertyManager::rangeChanged, &QtSliderFactory::slotRangeChanged);
    link(&QtIntPropertyManager::singleStepChanged, &QtSliderFactory::slotSingleStepChanged);
}

QWidget *QtSliderFactory::createEditor(QtIntPropertyManager *manager, QtProperty *property,
                                       QWidget *parent)
{
    // With QSlider's default tracking, valueChanged fires at each position while dragging, so the
    // manager receives every intermediate value and not just the final one.
    auto *editor = new QSlider(Qt::Horizontal, parent);
    d_ptr->m_registry.registerEditor(property, editor);
    showIntRange(editor, manager, property);
    connect(editor, &QSlider::valueChanged, this, &QtSliderFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSliderFactory::slotEditorDestroyed);
    return editor;
}

// The value goes through updateBlocked with setValue, the same route as the step below, not
// through showValue as for spin boxes.
void QtSliderFactory::slotPropertyChanged(QtProperty *property, int value)
{
    d_ptr->m_registry.updateBlocked(property, [value](QSlider *editor) { editor->setValue(value); });
}

void QtSliderFactory::slotRangeChanged(QtProperty *property, int min, int max)
{
    updateRange(d_ptr->m_registry, property, min, max);
}

void QtSliderFactory::slotSingleStepChanged(QtProperty *property, int step)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [step](QSlider *editor) { editor->setSingleStep(step); });
}

void QtSliderFactory::slotSetValue(int value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtSliderFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtScrollBarFactory

QtScrollBarFactory::QtScrollBarFactory(QObject *parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QScrollBar>(this))
{
}

QtScrollBarFactory::~QtScrollBarFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtScrollBarFactory::connectPropertyManager(QtIntPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtScrollBarFactory::disconnectPropertyManager(QtIntPropertyManager *manager)
{
    linkManager(manager, false);
}

// Same three signals as the slider factory: value, range and single step.
void QtScrollBarFactory::linkManager(QtIntPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtIntPropertyManager, QtScrollBarFactory> link(manager, this, connecting);
    link(&QtIntPropertyManager::valueChanged, &QtScrollBarFactory::slotPropertyChanged);
    link(&QtIntPropertyManager::rangeChanged, &QtScrollBarFactory::slotRangeChanged);
    link(&QtIntPropertyManager::singleStepChanged, &QtScrollBarFactory::slotSingleStepChanged);
}

QWidget *QtScrollBarFactory::createEditor(QtIntPropertyManager *manager, QtProperty *property,
                                          QWidget *parent)
{
    // Like the slider, QScrollBar with default tracking reports every position while it is
    // dragged.
    auto *editor = new QScrollBar(Qt::Horizontal, parent);
    d_ptr->m_registry.registerEditor(property, editor);
    showIntRange(editor, manager, property);
    connect(editor, &QScrollBar::valueChanged, this, &QtScrollBarFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtScrollBarFactory::slotEditorDestroyed);
    return editor;
}

void QtScrollBarFactory::slotPropertyChanged(QtProperty *property, int value)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [value](QScrollBar *editor) { editor->setValue(value); });
}

void QtScrollBarFactory::slotRangeChanged(QtProperty *property, int min, int max)
{
    updateRange(d_ptr->m_registry, property, min, max);
}

void QtScrollBarFactory::slotSingleStepChanged(QtProperty *property, int step)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [step](QScrollBar *editor) { editor->setSingleStep(step); });
}

void QtScrollBarFactory::slotSetValue(int value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtScrollBarFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtSliderSpinFactory

QtSliderSpinFactory::QtSliderSpinFactory(QObject *parent)
    : QtAbstractEditorFactory<QtIntSliderPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QtSliderSpinWidget>(this))
{
}

QtSliderSpinFactory::~QtSliderSpinFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtSliderSpinFactory::connectPropertyManager(QtIntSliderPropertyManager *manager)
{
    linkManager(manager, true);
}

void QtSliderSpinFactory::disconnectPropertyManager(QtIntSliderPropertyManager *manager)
{
    linkManager(manager, false);
}

// The slider-and-spin widget follows value, range, step and suffix; read-only changes are not
// linked for it.
void QtSliderSpinFactory::linkManager(QtIntSliderPropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtIntSliderPropertyManager, QtSliderSpinFactory> link(manager, this,
                                                                               connecting);
    link(&QtIntSliderPropertyManager::valueChanged, &QtSliderSpinFactory::slotPropertyChanged);
    link(&QtIntSliderPropertyManager::rangeChanged, &QtSliderSpinFactory::slotRangeChanged);
    link(&QtIntSliderPropertyManager::singleStepChanged,
         &QtSliderSpinFactory::slotSingleStepChanged);
    link(&QtIntSliderPropertyManager::suffixChanged, &QtSliderSpinFactory::slotSuffixChanged);
}

QWidget *QtSliderSpinFactory::createEditor(QtIntSliderPropertyManager *manager,
                                           QtProperty *property, QWidget *parent)
{
    // The widget takes the same step, range and value calls as the plain Qt editors through
    // showIntRange, and then the suffix.
    auto *editor = new QtSliderSpinWidget(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    showIntRange(editor, manager, property);
    editor->setSuffix(manager->suffix(property));
    connect(editor, &QtSliderSpinWidget::valueChanged, this, &QtSliderSpinFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSliderSpinFactory::slotEditorDestroyed);
    return editor;
}

// Like QtSpinBoxFactory, this shows manager values through showValue.
void QtSliderSpinFactory::slotPropertyChanged(QtProperty *property, int value)
{
    d_ptr->m_registry.showValue(property, value);
}

void QtSliderSpinFactory::slotRangeChanged(QtProperty *property, int min, int max)
{
    updateRange(d_ptr->m_registry, property, min, max);
}

void QtSliderSpinFactory::slotSingleStepChanged(QtProperty *property, int step)
{
    d_ptr->m_registry.updateBlocked(
        property, [step](QtSliderSpinWidget *editor) { editor->setSingleStep(step); });
}

void QtSliderSpinFactory::slotSuffixChanged(QtProperty *property, const QString &suffix)
{
    updateServed(d_ptr->m_registry, property,
                 [&suffix](QtSliderSpinWidget *editor) { editor->setSuffix(suffix); });
}

void QtSliderSpinFactory::slotSetValue(int value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtSliderSpinFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}

// QtDoubleSpinBoxFactory

QtDoubleSpinBoxFactory::QtDoubleSpinBoxFactory(QObject *parent)
    : QtAbstractEditorFactory<QtDoublePropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QDoubleSpinBox>(this))
{
}

QtDoubleSpinBoxFactory::~QtDoubleSpinBoxFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtDoubleSpinBoxFactory::connectPropertyManager(QtDoublePropertyManager *manager)
{
    linkManager(manager, true);
}

void QtDoubleSpinBoxFactory::disconnectPropertyManager(QtDoublePropertyManager *manager)
{
    linkManager(manager, false);
}

// The double spin box follows the most manager signals of these factories: besides value, range
// and step, it also follows decimals, read-only, suffix and special value text.
void QtDoubleSpinBoxFactory::linkManager(QtDoublePropertyManager *manager, bool connecting)
{
    const QtManagerLinks<QtDoublePropertyManager, QtDoubleSpinBoxFactory> link(manager, this,
                                                                               connecting);
    link(&QtDoublePropertyManager::valueChanged, &QtDoubleSpinBoxFactory::slotPropertyChanged);
    link(&QtDoublePropertyManager::rangeChanged, &QtDoubleSpinBoxFactory::slotRangeChanged);
    link(&QtDoublePropertyManager::singleStepChanged,
         &QtDoubleSpinBoxFactory::slotSingleStepChanged);
    link(&QtDoublePropertyManager::decimalsChanged, &QtDoubleSpinBoxFactory::slotDecimalsChanged);
    link(&QtDoublePropertyManager::readOnlyChanged, &QtDoubleSpinBoxFactory::slotReadOnlyChanged);
    link(&QtDoublePropertyManager::suffixChanged, &QtDoubleSpinBoxFactory::slotSuffixChanged);
    link(&QtDoublePropertyManager::specialValueTextChanged,
         &QtDoubleSpinBoxFactory::slotSpecialValueTextChanged);
}

QWidget *QtDoubleSpinBoxFactory::createEditor(QtDoublePropertyManager *manager,
                                              QtProperty *property, QWidget *parent)
{
    auto *editor = new QDoubleSpinBox(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setSingleStep(manager->singleStep(property));
    // Decimals are set before range and value because QDoubleSpinBox rounds both to its current
    // decimals: with the default of 2, a value of 0.1234 set first would already be 0.12 before a
    // precision of 4 arrived.
    editor->setDecimals(manager->decimals(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    editor->setKeyboardTracking(false);
    editor->setReadOnly(manager->isReadOnly(property));
    editor->setSuffix(manager->suffix(property));
    // QDoubleSpinBox shows this text instead of the number whenever the value equals the minimum.
    editor->setSpecialValueText(manager->specialValueText(property));
    QtEditorSupport::keepRoomForNumber(editor, SpinBoxWidth, true);
    // As with the integer spin box, the connection comes after loading, and QOverload selects the
    // double form of valueChanged.
    connect(editor, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &QtDoubleSpinBoxFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtDoubleSpinBoxFactory::slotEditorDestroyed);
    return editor;
}

void QtDoubleSpinBoxFactory::slotPropertyChanged(QtProperty *property, double value)
{
    d_ptr->m_registry.showValue(property, value);
}

void QtDoubleSpinBoxFactory::slotRangeChanged(QtProperty *property, double min, double max)
{
    updateRange(d_ptr->m_registry, property, min, max);
}

void QtDoubleSpinBoxFactory::slotSingleStepChanged(QtProperty *property, double step)
{
    updateServed(d_ptr->m_registry, property,
                 [step](QDoubleSpinBox *editor) { editor->setSingleStep(step); });
}

// setDecimals rounds the value the spin box holds, so the value handed to the lambda is set again
// afterwards. Example: 1.2345 shown at 2 decimals is held as 1.23; after the switch to 4 decimals,
// re-setting gives back 1.2345 rather than 1.2300.
void QtDoubleSpinBoxFactory::slotDecimalsChanged(QtProperty *property, int prec)
{
    updateWithValue(d_ptr->m_registry, property, [prec](QDoubleSpinBox *editor, double value) {
        editor->setDecimals(prec);
        editor->setValue(value);
    });
}

void QtDoubleSpinBoxFactory::slotReadOnlyChanged(QtProperty *property, bool readOnly)
{
    updateServed(d_ptr->m_registry, property,
                 [readOnly](QDoubleSpinBox *editor) { editor->setReadOnly(readOnly); });
}

void QtDoubleSpinBoxFactory::slotSuffixChanged(QtProperty *property, const QString &suffix)
{
    updateServed(d_ptr->m_registry, property,
                 [&suffix](QDoubleSpinBox *editor) { editor->setSuffix(suffix); });
}

void QtDoubleSpinBoxFactory::slotSpecialValueTextChanged(QtProperty *property,
                                                         const QString &text)
{
    updateServed(d_ptr->m_registry, property,
                 [&text](QDoubleSpinBox *editor) { editor->setSpecialValueText(text); });
}

void QtDoubleSpinBoxFactory::slotSetValue(double value)
{
    setPropertyValue(d_ptr->m_registry, sender(), value);
}

void QtDoubleSpinBoxFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}
