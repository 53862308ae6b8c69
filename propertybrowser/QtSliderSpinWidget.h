/*
 * A slider and a spin box are kept on one integer through setValue, which emits valueChanged once
 * per change; range and step go to both parts, the suffix only to the box.
 */
#pragma once

#include <QWidget>

class QHBoxLayout;
class QSlider;
class QSpinBox;

// A horizontal slider beside a spin box, both showing one integer value.
class QtSliderSpinWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QtSliderSpinWidget(QWidget *parent = nullptr);

    int value() const { return m_value; }
    void setRange(int minimum, int maximum);
    void setSingleStep(int step);
    void setSuffix(const QString &suffix);

    QSlider *slider() const { return m_slider; }
    QSpinBox *spinBox() const { return m_spinBox; }

public Q_SLOTS:
    void setValue(int value);

Q_SIGNALS:
    void valueChanged(int value);

private:
    void keepRoomForRange();

    QSlider *m_slider;
    QSpinBox *m_spinBox;
    QHBoxLayout *m_layout;
    // Last value accepted by setValue; it starts at 0, so setValue(0) before any other change
    // returns early and emits nothing.
    int m_value = 0;
};
