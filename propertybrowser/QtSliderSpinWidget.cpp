#include "propertybrowser/QtSliderSpinWidget.h"

#include "propertybrowser/QtEditorSupport.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>

QtSliderSpinWidget::QtSliderSpinWidget(QWidget *parent)
    : QWidget(parent),
      m_slider(new QSlider(Qt::Horizontal)),
      m_spinBox(new QSpinBox),
      m_layout(new QHBoxLayout)
{
    // A narrow row takes its width from the slider, which keeps three times
    // the length of its handle; the box keeps room for its number.
    m_layout->addWidget(m_slider, 1);
    m_layout->addWidget(m_spinBox);
    m_slider->setMinimumWidth(
        3 * m_slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, m_slider));
    keepRoomForRange();
    m_spinBox->setReadOnly(false);
    connect(m_spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &QtSliderSpinWidget::setValue);
    connect(m_slider, &QSlider::valueChanged, this, &QtSliderSpinWidget::setValue);
    setLayout(m_layout);
}

void QtSliderSpinWidget::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    // Each part calls back here once; the value is equal by then.
    if (m_spinBox->value() != value)
        m_spinBox->setValue(value);
    if (m_slider->value() != value)
        m_slider->setValue(value);
    emit valueChanged(value);
}

void QtSliderSpinWidget::setRange(int minimum, int maximum)
{
    m_spinBox->setRange(minimum, maximum);
    m_slider->setRange(minimum, maximum);
    keepRoomForRange();
}

void QtSliderSpinWidget::keepRoomForRange()
{
    // Room for every number of the range with its suffix, so that no number
    // hides under the arrows.
    QtEditorSupport::keepRoomForNumber(m_spinBox, 0, false, true);
}

void QtSliderSpinWidget::setSingleStep(int step)
{
    m_spinBox->setSingleStep(step);
    m_slider->setSingleStep(step);
}

void QtSliderSpinWidget::setSuffix(const QString &suffix)
{
    m_spinBox->setSuffix(suffix);
    keepRoomForRange();
}
