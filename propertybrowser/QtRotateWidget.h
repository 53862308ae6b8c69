#pragma once

#include <QWidget>

class MyButton;
class QButtonGroup;
class QDoubleSpinBox;

// The rotation editor: buttons for 0, 90, 180 and 270 degrees and a degree
// spin box for any angle. A hidden fifth button is checked for any other
// angle, so that no visible one is.
class QtRotateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QtRotateWidget(QWidget *parent = nullptr);

    double value() const { return m_value; }
    QDoubleSpinBox *spinBox() const { return m_spinBox; }
    // The id of the checked angle button: 0 to 3, or 4 for the hidden one.
    int checkedButton() const;

public Q_SLOTS:
    void setValue(double value);

Q_SIGNALS:
    void valueChanged(double value);

private Q_SLOTS:
    void buttonClicked(int id);

private:
    MyButton *m_buttons[4] = {};
    MyButton *m_otherButton = nullptr;
    QDoubleSpinBox *m_spinBox = nullptr;
    QButtonGroup *m_group = nullptr;
    double m_value = 0.0;
};
