/*
 * Wraps a QCheckBox so that it can sit in a property row. The check box's toggled signal is
 * forwarded and focus is handed to it. The "True"/"False" text beside the box follows the checked
 * state only while the text is visible. Painting draws the style's plain widget background for
 * this wrapper.
 */
#include "propertybrowser/QtBoolEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {
QString boolText(bool checked)
{
    return checked ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

QtBoolEdit::QtBoolEdit(QWidget *parent) : QWidget(parent), m_checkBox(new QCheckBox(this))
{
    auto *layout = new QHBoxLayout;
    // A 4-pixel margin goes on the leading side: the left for left-to-right layouts, the right
    // otherwise.
    if (QApplication::layoutDirection() == Qt::LeftToRight)
        layout->setContentsMargins(4, 0, 0, 0);
    else
        layout->setContentsMargins(0, 0, 4, 0);
    connect(m_checkBox, &QCheckBox::toggled, this, &QtBoolEdit::toggled);
    setFocusProxy(m_checkBox);
    m_checkBox->setText(boolText(true));
    layout->addWidget(m_checkBox, 1);
    setLayout(layout);
}

void QtBoolEdit::setTextVisible(bool textVisible)
{
    if (m_textVisible == textVisible)
        return;
    m_textVisible = textVisible;
    // Hiding the text clears it; showing it again rebuilds the text from the current checked
    // state.
    m_checkBox->setText(textVisible ? boolText(m_checkBox->isChecked()) : QString());
}

Qt::CheckState QtBoolEdit::checkState() const
{
    return m_checkBox->checkState();
}

void QtBoolEdit::setCheckState(Qt::CheckState state)
{
    m_checkBox->setCheckState(state);
}

bool QtBoolEdit::isChecked() const
{
    return m_checkBox->isChecked();
}

void QtBoolEdit::setChecked(bool checked)
{
    m_checkBox->setChecked(checked);
    // While the text is hidden, the label stays empty.
    if (m_textVisible)
        m_checkBox->setText(boolText(checked));
}

bool QtBoolEdit::blockBoxSignals(bool block)
{
    // QObject::blockSignals answers the previous blocking state, so a caller can restore it
    // afterwards.
    return m_checkBox->blockSignals(block);
}

void QtBoolEdit::mousePressEvent(QMouseEvent *event)
{
    // A press beside the box does not toggle it.
    QWidget::mousePressEvent(event);
}

void QtBoolEdit::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
