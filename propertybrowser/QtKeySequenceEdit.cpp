/*
 * Records key presses into a QKeySequence of up to four combinations and mirrors it as native text
 * in an inner line edit. Keys arrive through keyPressEvent, are combined with modifier bits by
 * modifierBits, and are stored by recordKey in the slot given by m_keyPosition. That position
 * wraps after four keys and is reset by focus loss and by setKeySequence. The line edit's context
 * menu is replaced by one that offers to clear the shortcut.
 */
#include "propertybrowser/QtKeySequenceEdit.h"

#include "propertybrowser/QtEditorSupport.h"

#include <QContextMenuEvent>
#include <QLineEdit>

QtKeySequenceEdit::QtKeySequenceEdit(QWidget *parent)
    : QWidget(parent), m_lineEdit(new QLineEdit(this))
{
    QtEditorSupport::setUpKeyEdit(this, m_lineEdit);
}

bool QtKeySequenceEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit && event->type() == QEvent::ContextMenu) {
        QtEditorSupport::runMenuWithClear(m_lineEdit,
                                          static_cast<QContextMenuEvent *>(event)->globalPos(),
                                          QStringLiteral("Clear Shortcut"),
                                          !m_keySequence.isEmpty(),
                                          [this] { slotClearShortcut(); });
        // Accepting and returning true consumes the event, so the line edit's own menu is not
        // shown as well.
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// setKeySequence does not emit, so the signal is sent here. The empty check keeps a clear of an
// already empty sequence silent.
void QtKeySequenceEdit::slotClearShortcut()
{
    if (m_keySequence.isEmpty())
        return;
    setKeySequence(QKeySequence());
    emit keySequenceChanged(m_keySequence);
}

void QtKeySequenceEdit::setKeySequence(const QKeySequence &sequence)
{
    if (sequence == m_keySequence)
        return;
    // A sequence set from outside restarts recording at the first slot.
    m_keyPosition = 0;
    m_keySequence = sequence;
    m_lineEdit->setText(m_keySequence.toString(QKeySequence::NativeText));
}

// Builds the modifier part of a key code. For example, Shift+1 with text "!" gets no SHIFT bit,
// while Shift+A with text "A" keeps it.
int QtKeySequenceEdit::modifierBits(Qt::KeyboardModifiers modifiers, const QString &text)
{
    int result = 0;
    if (modifiers & Qt::ShiftModifier) {
        const QChar first = text.isEmpty() ? QChar() : text.at(0);
        // Shift is part of a printed symbol such as "!" and is left out there.
        if (text.isEmpty() || !first.isPrint() || first.isLetter() || first.isSpace())
            result |= Qt::SHIFT;
    }
    if (modifiers & Qt::ControlModifier)
        result |= Qt::CTRL;
    if (modifiers & Qt::MetaModifier)
        result |= Qt::META;
    if (modifiers & Qt::AltModifier)
        result |= Qt::ALT;
    return result;
}

void QtKeySequenceEdit::recordKey(QKeyEvent *event)
{
    const int key = event->key();
    // Pressing a modifier alone records nothing and leaves the slot position unchanged.
    if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Meta
        || key == Qt::Key_Alt || key == Qt::Key_Super_L || key == Qt::Key_AltGr)
        return;

    const int code = key | modifierBits(event->modifiers(), event->text());
    int k0 = m_keySequence[0];
    int k1 = m_keySequence[1];
    int k2 = m_keySequence[2];
    int k3 = m_keySequence[3];
    // Writing a slot clears every slot after it. Typing at position 1 over an old four-key
    // sequence therefore leaves two keys, while writing slot 3 changes only k3.
    switch (m_keyPosition) {
    case 0:
        k0 = code;
        k1 = k2 = k3 = 0;
        break;
    case 1:
        k1 = code;
        k2 = k3 = 0;
        break;
    case 2:
        k2 = code;
        k3 = 0;
        break;
    default:
        k3 = code;
        break;
    }
    // After the fourth key the position wraps to 0, so a fifth press starts a new one-key
    // sequence.
    m_keyPosition = (m_keyPosition + 1) % 4;
    m_keySequence = QKeySequence(k0, k1, k2, k3);
    m_lineEdit->setText(m_keySequence.toString(QKeySequence::NativeText));
    event->accept();
    emit keySequenceChanged(m_keySequence);
}

bool QtKeySequenceEdit::event(QEvent *event)
{
    if (QtEditorSupport::takeShortcutEvents(event))
        return true;
    return QWidget::event(event);
}

// Accepts again because recordKey returns early, without accepting, for modifier keys.
void QtKeySequenceEdit::keyPressEvent(QKeyEvent *event)
{
    recordKey(event);
    event->accept();
}

void QtKeySequenceEdit::focusInEvent(QFocusEvent *event)
{
    QtEditorSupport::forwardFocusIn(m_lineEdit, event);
    QWidget::focusInEvent(event);
}

void QtKeySequenceEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving the editor ends the current recording, so the first key after refocus replaces the
    // whole sequence.
    m_keyPosition = 0;
    m_lineEdit->event(event);
    QWidget::focusOutEvent(event);
}

void QtKeySequenceEdit::paintEvent(QPaintEvent *)
{
    QtEditorSupport::paintStyledBackground(this);
}
