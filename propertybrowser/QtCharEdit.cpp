/*
 * Holds one QChar in m_value and shows it in an embedded line edit set up by QtEditorSupport. Key
 * presses reach handleKeyEvent, which keeps one printable character and emits valueChanged. The
 * line edit's context menu offers Clear Char, which is enabled only while a character is set.
 * setValue changes the display without emitting; only user edits emit.
 */
#include "propertybrowser/QtCharEdit.h"

#include "propertybrowser/QtEditorSupport.h"

#include "core/AppTranslation.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>

QtCharEdit::QtCharEdit(QWidget *parent) : QWidget(parent), m_lineEdit(new QLineEdit(this))
{
    QtEditorSupport::setUpKeyEdit(this, m_lineEdit);
}

bool QtCharEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit && event->type() == QEvent::ContextMenu) {
        QtEditorSupport::runMenuWithClear(m_lineEdit,
                                          static_cast<QContextMenuEvent *>(event)->globalPos(),
                                          AppTranslation::translate(QStringLiteral("Clear Char")),
                                          !m_value.isNull(), [this] { slotClearChar(); });
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QtCharEdit::slotClearChar()
{
    // Clearing an empty value emits nothing.
    if (m_value.isNull())
        return;
    setValue(QChar());
    emit valueChanged(m_value);
}

void QtCharEdit::setValue(const QChar &value)
{
    // Silent: only user edits emit valueChanged.
    if (value == m_value)
        return;
    m_value = value;
    m_lineEdit->setText(value.isNull() ? QString() : QString(value));
}

void QtCharEdit::handleKeyEvent(QKeyEvent *event)
{
    // Modifier keys and Return leave the value as it is.
    switch (event->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_Super_L:
    case Qt::Key_Return:
        return;
    default:
        break;
    }
    const QString text = event->text();
    // The key's text must be exactly one printable character; a Tab, for example, gives "\t" and
    // is dropped.
    if (text.count() != 1 || !text.at(0).isPrint())
        return;
    const QChar c = text.at(0);
    if (c == m_value)
        return;
    m_value = c;
    m_lineEdit->setText(QString(c));
    event->accept();
    emit valueChanged(m_value);
}

bool QtCharEdit::event(QEvent *event)
{
    if (QtEditorSupport::takeShortcutEvents(event))
        return true;
    return QWidget::event(event);
}

void QtCharEdit::keyPressEvent(QKeyEvent *event)
{
    handleKeyEvent(event);
    // Accepted even when ignored, so the key never goes on to the parent widget.
    event->accept();
}

void QtCharEdit::focusInEvent(QFocusEvent *event)
{
    QtEditorSupport::forwardFocusIn(m_lineEdit, event);
    QWidget::focusInEvent(event);
}

void QtCharEdit::focusOutEvent(QFocusEvent *event)
{
    m_lineEdit->event(event);
    QWidget::focusOutEvent(event);
}

void QtCharEdit::paintEvent(QPaintEvent *)
{
    QtEditorSupport::paintStyledBackground(this);
}
