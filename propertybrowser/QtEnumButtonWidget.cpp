/*
 * Shows an enumeration as a grid of checkable buttons in one exclusive group, where each button's
 * id is its name's index. A click reaches setCurrentIndex through idClicked, which stores the
 * index and emits currentIndexChanged, while checkCurrent keeps the checked button in step with
 * m_currentIndex.
 */
#include "propertybrowser/QtEnumButtonWidget.h"

#include "propertybrowser/MyButton.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>

QtEnumButtonWidget::QtEnumButtonWidget(QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_layout(new QGridLayout)
{
    m_group->setExclusive(true);
    m_layout->setSpacing(2);
    m_layout->setContentsMargins(0, 2, 0, 2);
    connect(m_group, &QButtonGroup::idClicked, this, &QtEnumButtonWidget::setCurrentIndex);
    setLayout(m_layout);
}

void QtEnumButtonWidget::setEnumNames(const QStringList &names)
{
    int row = 0;
    int column = 0;
    for (int id = 0; id < names.count(); ++id) {
        auto *button = new MyButton(this);
        button->setText(names.at(id));
        button->setToolTip(names.at(id));
        m_group->addButton(button, id);
        m_layout->addWidget(button, row, column, Qt::AlignLeft | Qt::AlignVCenter);
        // With m_buttonPerRow at 0 or less the count never matches, so all buttons stay in row 0;
        // with 5 per row, seven names fill ids 0–4 on row 0 and 5–6 on row 1.
        if (++column == m_buttonPerRow) {
            column = 0;
            ++row;
        }
    }
    checkCurrent();
}

void QtEnumButtonWidget::clear()
{
    const QList<QAbstractButton *> buttons = m_group->buttons();
    for (QAbstractButton *button : buttons) {
        m_layout->removeWidget(button);
        m_group->removeButton(button);
        delete button;
    }
}

void QtEnumButtonWidget::setItemIcon(int index, const QIcon &icon)
{
    if (QAbstractButton *button = m_group->button(index))
        button->setIcon(icon);
}

void QtEnumButtonWidget::setItemIconName(int index, const QString &name)
{
    if (auto *button = qobject_cast<MyButton *>(m_group->button(index)))
        button->setIconName(name);
}

void QtEnumButtonWidget::setCurrentIndex(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    // A click has already checked its button; only a call from code needs the buttons brought in
    // step.
    if (m_group->checkedId() != index)
        checkCurrent();
    emit currentIndexChanged(index);
}

void QtEnumButtonWidget::checkCurrent()
{
    if (QAbstractButton *button = m_group->button(m_currentIndex)) {
        button->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        // No button for the index: none stays checked.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}
