/*
 * Implements the fixed-length hex field. setDigits and setHexText keep the text at exactly
 * m_length characters, and keyPressEvent's overwrite typing relies on that. fullTextWidth sizes
 * the field from the widest hexadecimal digit.
 */
#include "smartcardui/HexLineEdit.h"

#include "smartcard/ChipWritePlan.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QKeySequence>

HexLineEdit::HexLineEdit(int length, QWidget *parent)
    : QLineEdit(parent)
{
    setDigits(length);
    setText(QString(length, QLatin1Char('0')));
}

void HexLineEdit::setDigits(int length)
{
    // The text is taken before the new mask and maximum length can cut or reformat it.
    const QString kept = text();
    m_length = length;
    setInputMask(QString(length, QLatin1Char('H')));
    setMaxLength(length);
    setHexText(kept);
}

void HexLineEdit::setHexText(const QString &text)
{
    setText(text.left(m_length).leftJustified(m_length, QLatin1Char('0')));
}

int HexLineEdit::fullTextWidth() const
{
    const QFontMetrics metrics = fontMetrics();
    int digit = 0;
    // The widest of the sixteen digits is used so any content fits; for example, 12 digits of at
    // most 8 pixels give 96 plus the margins and 6.
    for (const QChar c : QStringLiteral("0123456789ABCDEF"))
        digit = qMax(digit, metrics.horizontalAdvance(c));
    const QMargins margins = textMargins();
    // The line edit's own horizontal margin (2 on each side) and the cursor.
    const int content = digit * m_length + margins.left() + margins.right() + 2 * 2 + 2;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(content, metrics.height()), this).width();
}

void HexLineEdit::keyPressEvent(QKeyEvent *event)
{
    for (QKeySequence::StandardKey key : {QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut,
                                          QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll}) {
        if (event->matches(key)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    const QString typed = event->text();
    // Only a single typed character into a full field is handled here; anything else goes to the
    // default handling.
    if (typed.size() == 1 && text().size() == m_length && m_length > 0) {
        // A cursor past the end overwrites the last digit: for length 4, position 4 gives p = 3.
        const int p = qMin(hasSelectedText() ? selectionStart() : cursorPosition(), m_length - 1);
        QString changed = text();
        changed[p] = typed.toUpper().at(0);
        // A character that is not a hexadecimal digit leaves the text unchanged and is swallowed.
        if (ChipWritePlan::isHexText(changed)) {
            setText(changed);
            setCursorPosition(p == m_length - 1 ? p : p + 1);
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
}
