#include "propertybrowser/QtRotateWidget.h"

#include "propertybrowser/QtEditorSupport.h"

#include "propertybrowser/MyButton.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QSignalBlocker>

namespace {
// The button of an angle: windows of 0.01 degree on each side, bounds excluded.
int buttonIdOf(double angle)
{
    const double centres[] = {0.0, 90.0, 180.0, 270.0};
    for (int id = 0; id < 4; ++id) {
        if (angle > centres[id] - 0.01 && angle < centres[id] + 0.01)
            return id;
    }
    return 4;
}
} // namespace

QtRotateWidget::QtRotateWidget(QWidget *parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    // The four angle buttons on a line, the free angle below them: the
    // widget stays as narrow as the buttons.
    auto *layout = new QGridLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const char *icons[] = {"deg_0.png", "deg_90.png", "deg_180.png", "deg_270.png"};
    const char *tips[] = {"0", "90", "180", "270"};
    for (int id = 0; id < 4; ++id) {
        m_buttons[id] = new MyButton(QString::fromLatin1(icons[id]), this);
        m_buttons[id]->setToolTip(QString::fromLatin1(tips[id]));
    }
    m_otherButton = new MyButton(QIcon(), this);
    for (int id = 0; id < 4; ++id)
        m_group->addButton(m_buttons[id], id);
    m_group->addButton(m_otherButton, 4);
    m_group->setExclusive(true);
    m_otherButton->hide();
    m_buttons[0]->setChecked(true);

    m_spinBox = new QDoubleSpinBox(this);
    m_spinBox->setSuffix(QStringLiteral("\u00b0"));
    m_spinBox->setWrapping(true);
    QtEditorSupport::keepRoomForNumber(m_spinBox, 70, true);

    connect(m_group, &QButtonGroup::idClicked, this, &QtRotateWidget::buttonClicked);
    connect(m_spinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &QtRotateWidget::setValue);

    for (int id = 0; id < 4; ++id)
        layout->addWidget(m_buttons[id], 0, id);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Ignored), 0, 4);
    layout->addWidget(m_spinBox, 1, 0, 1, 3, Qt::AlignLeft);
    setLayout(layout);
}

int QtRotateWidget::checkedButton() const
{
    return m_group->checkedId();
}

void QtRotateWidget::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    {
        // Putting the value in is no edit: the spin box, which rounds it to
        // its decimals and keeps it in its range, does not answer back.
        const QSignalBlocker blocker(m_spinBox);
        m_spinBox->setValue(value);
    }
    const int id = buttonIdOf(value);
    if (m_group->checkedId() != id)
        m_group->button(id)->setChecked(true);
    emit valueChanged(value);
}

void QtRotateWidget::buttonClicked(int id)
{
    const double angles[] = {0.0, 90.0, 180.0, 270.0};
    const double angle = id >= 0 && id < 4 ? angles[id] : 0.0;
    if (angle != m_value)
        setValue(angle);
}
