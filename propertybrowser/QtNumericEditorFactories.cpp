#include "propertybrowser/QtNumericEditorFactories.h"

#include "propertybrowser/QtSliderSpinWidget.h"

#include <QDoubleSpinBox>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

namespace {
constexpr int SpinBoxWidth = 100;
}

// QtSpinBoxFactory

QtSpinBoxFactory::QtSpinBoxFactory(QObject *parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent),
      d_ptr(new QtEditorFactoryPrivate<QSpinBox>(this))
{
}

QtSpinBoxFactory::~QtSpinBoxFactory()
{
    d_ptr->m_registry.deleteEditors();
}

void QtSpinBoxFactory::connectPropertyManager(QtIntPropertyManager *manager)
{
    connect(manager, &QtIntPropertyManager::valueChanged, this,
            &QtSpinBoxFactory::slotPropertyChanged);
    connect(manager, &QtIntPropertyManager::rangeChanged, this,
            &QtSpinBoxFactory::slotRangeChanged);
    connect(manager, &QtIntPropertyManager::singleStepChanged, this,
            &QtSpinBoxFactory::slotSingleStepChanged);
    connect(manager, &QtIntPropertyManager::readOnlyChanged, this,
            &QtSpinBoxFactory::slotReadOnlyChanged);
    connect(manager, &QtIntPropertyManager::suffixChanged, this,
            &QtSpinBoxFactory::slotSuffixChanged);
}

void QtSpinBoxFactory::disconnectPropertyManager(QtIntPropertyManager *manager)
{
    disconnect(manager, &QtIntPropertyManager::valueChanged, this,
               &QtSpinBoxFactory::slotPropertyChanged);
    disconnect(manager, &QtIntPropertyManager::rangeChanged, this,
               &QtSpinBoxFactory::slotRangeChanged);
    disconnect(manager, &QtIntPropertyManager::singleStepChanged, this,
               &QtSpinBoxFactory::slotSingleStepChanged);
    disconnect(manager, &QtIntPropertyManager::readOnlyChanged, this,
               &QtSpinBoxFactory::slotReadOnlyChanged);
    disconnect(manager, &QtIntPropertyManager::suffixChanged, this,
               &QtSpinBoxFactory::slotSuffixChanged);
}

QWidget *QtSpinBoxFactory::createEditor(QtIntPropertyManager *manager, QtProperty *property,
                                        QWidget *parent)
{
    auto *editor = new QSpinBox(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    editor->setKeyboardTracking(false);
    editor->setReadOnly(manager->isReadOnly(property));
    editor->setSuffix(manager->suffix(property));
    editor->setFixedWidth(SpinBoxWidth);
    connect(editor, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &QtSpinBoxFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSpinBoxFactory::slotEditorDestroyed);
    return editor;
}

void QtSpinBoxFactory::slotPropertyChanged(QtProperty *property, int value)
{
    d_ptr->m_registry.updateBlocked(property, [value](QSpinBox *editor) {
        if (editor->value() != value)
            editor->setValue(value);
    });
}

void QtSpinBoxFactory::slotRangeChanged(QtProperty *property, int min, int max)
{
    QtIntPropertyManager *manager = propertyManager(property);
    if (!manager)
        return;
    const int value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [=](QSpinBox *editor) {
        editor->setRange(min, max);
        editor->setValue(value);
    });
}

void QtSpinBoxFactory::slotSingleStepChanged(QtProperty *property, int step)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [step](QSpinBox *editor) { editor->setSingleStep(step); });
}

void QtSpinBoxFactory::slotReadOnlyChanged(QtProperty *property, bool readOnly)
{
    if (!propertyManager(property))
        return;
    d_ptr->m_registry.updateBlocked(property,
                                    [readOnly](QSpinBox *editor) { editor->setReadOnly(readOnly); });
}

void QtSpinBoxFactory::slotSuffixChanged(QtProperty *property, const QString &suffix)
{
    if (!propertyManager(property))
        return;
    d_ptr->m_registry.updateBlocked(property,
                                    [&suffix](QSpinBox *editor) { editor->setSuffix(suffix); });
}

void QtSpinBoxFactory::slotSetValue(int value)
{
    QtProperty *property = d_ptr->m_registry.propertyOf(sender());
    if (QtIntPropertyManager *manager = propertyManager(property))
        manager->setValue(property, value);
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
    connect(manager, &QtIntPropertyManager::valueChanged, this,
            &QtSliderFactory::slotPropertyChanged);
    connect(manager, &QtIntPropertyManager::rangeChanged, this,
            &QtSliderFactory::slotRangeChanged);
    connect(manager, &QtIntPropertyManager::singleStepChanged, this,
            &QtSliderFactory::slotSingleStepChanged);
}

void QtSliderFactory::disconnectPropertyManager(QtIntPropertyManager *manager)
{
    disconnect(manager, &QtIntPropertyManager::valueChanged, this,
               &QtSliderFactory::slotPropertyChanged);
    disconnect(manager, &QtIntPropertyManager::rangeChanged, this,
               &QtSliderFactory::slotRangeChanged);
    disconnect(manager, &QtIntPropertyManager::singleStepChanged, this,
               &QtSliderFactory::slotSingleStepChanged);
}

QWidget *QtSliderFactory::createEditor(QtIntPropertyManager *manager, QtProperty *property,
                                       QWidget *parent)
{
    auto *editor = new QSlider(Qt::Horizontal, parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    connect(editor, &QSlider::valueChanged, this, &QtSliderFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSliderFactory::slotEditorDestroyed);
    return editor;
}

void QtSliderFactory::slotPropertyChanged(QtProperty *property, int value)
{
    d_ptr->m_registry.updateBlocked(property, [value](QSlider *editor) { editor->setValue(value); });
}

void QtSliderFactory::slotRangeChanged(QtProperty *property, int min, int max)
{
    QtIntPropertyManager *manager = propertyManager(property);
    if (!manager)
        return;
    const int value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [=](QSlider *editor) {
        editor->setRange(min, max);
        editor->setValue(value);
    });
}

void QtSliderFactory::slotSingleStepChanged(QtProperty *property, int step)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [step](QSlider *editor) { editor->setSingleStep(step); });
}

void QtSliderFactory::slotSetValue(int value)
{
    QtProperty *property = d_ptr->m_registry.propertyOf(sender());
    if (QtIntPropertyManager *manager = propertyManager(property))
        manager->setValue(property, value);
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
    connect(manager, &QtIntPropertyManager::valueChanged, this,
            &QtScrollBarFactory::slotPropertyChanged);
    connect(manager, &QtIntPropertyManager::rangeChanged, this,
            &QtScrollBarFactory::slotRangeChanged);
    connect(manager, &QtIntPropertyManager::singleStepChanged, this,
            &QtScrollBarFactory::slotSingleStepChanged);
}

void QtScrollBarFactory::disconnectPropertyManager(QtIntPropertyManager *manager)
{
    disconnect(manager, &QtIntPropertyManager::valueChanged, this,
               &QtScrollBarFactory::slotPropertyChanged);
    disconnect(manager, &QtIntPropertyManager::rangeChanged, this,
               &QtScrollBarFactory::slotRangeChanged);
    disconnect(manager, &QtIntPropertyManager::singleStepChanged, this,
               &QtScrollBarFactory::slotSingleStepChanged);
}

QWidget *QtScrollBarFactory::createEditor(QtIntPropertyManager *manager, QtProperty *property,
                                          QWidget *parent)
{
    auto *editor = new QScrollBar(Qt::Horizontal, parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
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
    QtIntPropertyManager *manager = propertyManager(property);
    if (!manager)
        return;
    const int value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [=](QScrollBar *editor) {
        editor->setRange(min, max);
        editor->setValue(value);
    });
}

void QtScrollBarFactory::slotSingleStepChanged(QtProperty *property, int step)
{
    d_ptr->m_registry.updateBlocked(property,
                                    [step](QScrollBar *editor) { editor->setSingleStep(step); });
}

void QtScrollBarFactory::slotSetValue(int value)
{
    QtProperty *property = d_ptr->m_registry.propertyOf(sender());
    if (QtIntPropertyManager *manager = propertyManager(property))
        manager->setValue(property, value);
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
    connect(manager, &QtIntSliderPropertyManager::valueChanged, this,
            &QtSliderSpinFactory::slotPropertyChanged);
    connect(manager, &QtIntSliderPropertyManager::rangeChanged, this,
            &QtSliderSpinFactory::slotRangeChanged);
    connect(manager, &QtIntSliderPropertyManager::singleStepChanged, this,
            &QtSliderSpinFactory::slotSingleStepChanged);
    connect(manager, &QtIntSliderPropertyManager::suffixChanged, this,
            &QtSliderSpinFactory::slotSuffixChanged);
}

void QtSliderSpinFactory::disconnectPropertyManager(QtIntSliderPropertyManager *manager)
{
    disconnect(manager, &QtIntSliderPropertyManager::valueChanged, this,
               &QtSliderSpinFactory::slotPropertyChanged);
    disconnect(manager, &QtIntSliderPropertyManager::rangeChanged, this,
               &QtSliderSpinFactory::slotRangeChanged);
    disconnect(manager, &QtIntSliderPropertyManager::singleStepChanged, this,
               &QtSliderSpinFactory::slotSingleStepChanged);
    disconnect(manager, &QtIntSliderPropertyManager::suffixChanged, this,
               &QtSliderSpinFactory::slotSuffixChanged);
}

QWidget *QtSliderSpinFactory::createEditor(QtIntSliderPropertyManager *manager,
                                           QtProperty *property, QWidget *parent)
{
    auto *editor = new QtSliderSpinWidget(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    editor->setSuffix(manager->suffix(property));
    connect(editor, &QtSliderSpinWidget::valueChanged, this, &QtSliderSpinFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSliderSpinFactory::slotEditorDestroyed);
    return editor;
}

void QtSliderSpinFactory::slotPropertyChanged(QtProperty *property, int value)
{
    d_ptr->m_registry.updateBlocked(property, [value](QtSliderSpinWidget *editor) {
        if (editor->value() != value)
            editor->setValue(value);
    });
}

void QtSliderSpinFactory::slotRangeChanged(QtProperty *property, int min, int max)
{
    QtIntSliderPropertyManager *manager = propertyManager(property);
    if (!manager)
        return;
    const int value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [=](QtSliderSpinWidget *editor) {
        editor->setRange(min, max);
        editor->setValue(value);
    });
}

void QtSliderSpinFactory::slotSingleStepChanged(QtProperty *property, int step)
{
    d_ptr->m_registry.updateBlocked(
        property, [step](QtSliderSpinWidget *editor) { editor->setSingleStep(step); });
}

void QtSliderSpinFactory::slotSuffixChanged(QtProperty *property, const QString &suffix)
{
    if (!propertyManager(property))
        return;
    d_ptr->m_registry.updateBlocked(
        property, [&suffix](QtSliderSpinWidget *editor) { editor->setSuffix(suffix); });
}

void QtSliderSpinFactory::slotSetValue(int value)
{
    QtProperty *property = d_ptr->m_registry.propertyOf(sender());
    if (QtIntSliderPropertyManager *manager = propertyManager(property))
        manager->setValue(property, value);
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
    connect(manager, &QtDoublePropertyManager::valueChanged, this,
            &QtDoubleSpinBoxFactory::slotPropertyChanged);
    connect(manager, &QtDoublePropertyManager::rangeChanged, this,
            &QtDoubleSpinBoxFactory::slotRangeChanged);
    connect(manager, &QtDoublePropertyManager::singleStepChanged, this,
            &QtDoubleSpinBoxFactory::slotSingleStepChanged);
    connect(manager, &QtDoublePropertyManager::decimalsChanged, this,
            &QtDoubleSpinBoxFactory::slotDecimalsChanged);
    connect(manager, &QtDoublePropertyManager::readOnlyChanged, this,
            &QtDoubleSpinBoxFactory::slotReadOnlyChanged);
    connect(manager, &QtDoublePropertyManager::suffixChanged, this,
            &QtDoubleSpinBoxFactory::slotSuffixChanged);
    connect(manager, &QtDoublePropertyManager::specialValueTextChanged, this,
            &QtDoubleSpinBoxFactory::slotSpecialValueTextChanged);
}

void QtDoubleSpinBoxFactory::disconnectPropertyManager(QtDoublePropertyManager *manager)
{
    disconnect(manager, &QtDoublePropertyManager::valueChanged, this,
               &QtDoubleSpinBoxFactory::slotPropertyChanged);
    disconnect(manager, &QtDoublePropertyManager::rangeChanged, this,
               &QtDoubleSpinBoxFactory::slotRangeChanged);
    disconnect(manager, &QtDoublePropertyManager::singleStepChanged, this,
               &QtDoubleSpinBoxFactory::slotSingleStepChanged);
    disconnect(manager, &QtDoublePropertyManager::decimalsChanged, this,
               &QtDoubleSpinBoxFactory::slotDecimalsChanged);
    disconnect(manager, &QtDoublePropertyManager::readOnlyChanged, this,
               &QtDoubleSpinBoxFactory::slotReadOnlyChanged);
    disconnect(manager, &QtDoublePropertyManager::suffixChanged, this,
               &QtDoubleSpinBoxFactory::slotSuffixChanged);
    disconnect(manager, &QtDoublePropertyManager::specialValueTextChanged, this,
               &QtDoubleSpinBoxFactory::slotSpecialValueTextChanged);
}

QWidget *QtDoubleSpinBoxFactory::createEditor(QtDoublePropertyManager *manager,
                                              QtProperty *property, QWidget *parent)
{
    auto *editor = new QDoubleSpinBox(parent);
    d_ptr->m_registry.registerEditor(property, editor);
    editor->setSingleStep(manager->singleStep(property));
    editor->setDecimals(manager->decimals(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    editor->setKeyboardTracking(false);
    editor->setReadOnly(manager->isReadOnly(property));
    editor->setSuffix(manager->suffix(property));
    editor->setSpecialValueText(manager->specialValueText(property));
    editor->setFixedWidth(SpinBoxWidth);
    connect(editor, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &QtDoubleSpinBoxFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtDoubleSpinBoxFactory::slotEditorDestroyed);
    return editor;
}

void QtDoubleSpinBoxFactory::slotPropertyChanged(QtProperty *property, double value)
{
    d_ptr->m_registry.updateBlocked(property, [value](QDoubleSpinBox *editor) {
        if (editor->value() != value)
            editor->setValue(value);
    });
}

void QtDoubleSpinBoxFactory::slotRangeChanged(QtProperty *property, double min, double max)
{
    QtDoublePropertyManager *manager = propertyManager(property);
    if (!manager)
        return;
    const double value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [=](QDoubleSpinBox *editor) {
        editor->setRange(min, max);
        editor->setValue(value);
    });
}

void QtDoubleSpinBoxFactory::slotSingleStepChanged(QtProperty *property, double step)
{
    if (!propertyManager(property))
        return;
    d_ptr->m_registry.updateBlocked(property,
                                    [step](QDoubleSpinBox *editor) { editor->setSingleStep(step); });
}

void QtDoubleSpinBoxFactory::slotDecimalsChanged(QtProperty *property, int prec)
{
    QtDoublePropertyManager *manager = propertyManager(property);
    if (!manager)
        return;
    const double value = manager->value(property);
    d_ptr->m_registry.updateBlocked(property, [=](QDoubleSpinBox *editor) {
        editor->setDecimals(prec);
        editor->setValue(value);
    });
}

void QtDoubleSpinBoxFactory::slotReadOnlyChanged(QtProperty *property, bool readOnly)
{
    if (!propertyManager(property))
        return;
    d_ptr->m_registry.updateBlocked(
        property, [readOnly](QDoubleSpinBox *editor) { editor->setReadOnly(readOnly); });
}

void QtDoubleSpinBoxFactory::slotSuffixChanged(QtProperty *property, const QString &suffix)
{
    if (!propertyManager(property))
        return;
    d_ptr->m_registry.updateBlocked(property,
                                    [&suffix](QDoubleSpinBox *editor) { editor->setSuffix(suffix); });
}

void QtDoubleSpinBoxFactory::slotSpecialValueTextChanged(QtProperty *property,
                                                         const QString &text)
{
    if (!propertyManager(property))
        return;
    d_ptr->m_registry.updateBlocked(
        property, [&text](QDoubleSpinBox *editor) { editor->setSpecialValueText(text); });
}

void QtDoubleSpinBoxFactory::slotSetValue(double value)
{
    QtProperty *property = d_ptr->m_registry.propertyOf(sender());
    if (QtDoublePropertyManager *manager = propertyManager(property))
        manager->setValue(property, value);
}

void QtDoubleSpinBoxFactory::slotEditorDestroyed(QObject *object)
{
    d_ptr->m_registry.slotEditorDestroyed(object);
}
