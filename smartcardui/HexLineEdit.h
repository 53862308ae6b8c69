#pragma once

#include <QLineEdit>

// A line edit for a fixed number of hexadecimal digits, typed in overwrite
// mode: a digit typed into the full field replaces the digit at the cursor
// (in upper case) and the cursor moves on; anything that is not a
// hexadecimal digit is swallowed; Backspace and Delete do nothing. The
// standard clipboard, undo and select-all shortcuts work as usual, under
// the input mask of hexadecimal digits.
class HexLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HexLineEdit(int length, QWidget *parent = nullptr);

    int digits() const { return m_length; }
    // A new length: maximum length and mask follow; the text is kept as far
    // as it fits and filled up with zeros, so the field always holds its
    // full number of digits.
    void setDigits(int length);
    // Shows a text of the field's length: a longer one is cut, a shorter one
    // filled up with zeros.
    void setHexText(const QString &text);
    // The width the field needs to show all its digits.
    int fullTextWidth() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_length = 0;
};
