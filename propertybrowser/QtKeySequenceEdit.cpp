#include "propertybrowser/QtKeySequenceEdit.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>

QtKeySequenceEdit::QtKeySequenceEdit(QWidget *parent)
    : QWidget(parent), m_lineEdit(new QLineEdit(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_lineEdit);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lineEdit->installEventFilter(this);
    m_lineEdit->setReadOnly(true);
    m_lineEdit->setFocusProxy(this);
    setFocusPolicy(m_lineEdit->focusPolicy());
    setAttribute(Qt::WA_InputMethodEnabled);
}

bool QtKeySequenceEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit && event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        QMenu *menu = m_lineEdit->createStandardContextMenu();
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            action->setShortcut(QKeySequence());
            QString text = action->text();
            const int tab = text.lastIndexOf(QLatin1Char('\t'));
            if (tab > 0) {
                text.truncate(tab);
                action->setText(text);
            }
        }
        QAction *first = actions.isEmpty() ? nullptr : actions.first();
        auto *clearAction = new QAction(QStringLiteral("Clear Shortcut"), menu);
        menu->insertAction(first, clearAction);
        menu->insertSeparator(first);
        clearAction->setEnabled(!m_keySequence.isEmpty());
        connect(clearAction, &QAction::triggered, this, &QtKeySequenceEdit::slotClearShortcut);
        menu->exec(menuEvent->globalPos());
        delete menu;
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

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
    m_keyPosition = 0;
    m_keySequence = sequence;
    m_lineEdit->setText(m_keySequence.toString(QKeySequence::NativeText));
}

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
    if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Meta
        || key == Qt::Key_Alt || key == Qt::Key_Super_L || key == Qt::Key_AltGr)
        return;

    const int code = key | modifierBits(event->modifiers(), event->text());
    int k0 = m_keySequence[0];
    int k1 = m_keySequence[1];
    int k2 = m_keySequence[2];
    int k3 = m_keySequence[3];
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
    m_keyPosition = (m_keyPosition + 1) % 4;
    m_keySequence = QKeySequence(k0, k1, k2, k3);
    m_lineEdit->setText(m_keySequence.toString(QKeySequence::NativeText));
    event->accept();
    emit keySequenceChanged(m_keySequence);
}

bool QtKeySequenceEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::Shortcut
        || event->type() == QEvent::KeyRelease) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void QtKeySequenceEdit::keyPressEvent(QKeyEvent *event)
{
    recordKey(event);
    event->accept();
}

void QtKeySequenceEdit::focusInEvent(QFocusEvent *event)
{
    m_lineEdit->event(event);
    m_lineEdit->selectAll();
    QWidget::focusInEvent(event);
}

void QtKeySequenceEdit::focusOutEvent(QFocusEvent *event)
{
    m_keyPosition = 0;
    m_lineEdit->event(event);
    QWidget::focusOutEvent(event);
}

void QtKeySequenceEdit::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
