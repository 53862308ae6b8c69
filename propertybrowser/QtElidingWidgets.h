#pragma once

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

class QStyleOptionComboBox;

// Value widgets of narrow rows: what does not fit ends with an ellipsis
// instead of being cut off.

// A one-line label.
class QtElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QtElidingLabel(QWidget *parent = nullptr);

    // The text as the label shows it at its present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The letters of a long first word that a name keeps in a narrow column
// (German makes many long words): a name never widens the panel beyond
// their room.
constexpr int QtNameLeastLetters = 8;

// The name of a row: long names wrap at word breaks. A column narrower
// than the longest word shows the name on one line ending with an
// ellipsis, down to the first word, or of a long first word its first
// QtNameLeastLetters letters.
class QtNameLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QtNameLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    // The least width that shows every word whole.
    int naturalWidth() const;
    // The name as the label shows it at its present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int longestWordWidth() const;
    // The label's width around its text (margins, indent, frame).
    int frameWidth() const;
};

// A combo box whose current choice is shortened to its field. Where the
// choice does not fit beside its icon, the icon gives way to the text
// before the text is cut.
class QtElidingComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QtElidingComboBox(QWidget *parent = nullptr);

    // The current choice as the box shows it at its present width, and
    // whether its icon is shown beside it.
    QString shownText() const;
    bool showsIcon() const;
    // The least width that shows a choice made of an icon alone (a pen
    // style's line); 0 when every choice has a name.
    int iconOnlyWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Fits option's icon and text to the field: the icon goes first, then
    // the text ends with an ellipsis.
    void fitToField(QStyleOptionComboBox *option) const;
};

// The expand button of a group row. A narrow name column shortens its text
// with an ellipsis instead of growing: its least width shows the arrow and
// the first word of the name, or of a long first word its first
// QtNameLeastLetters letters.
class QtExpandButton : public QToolButton
{
    Q_OBJECT
public:
    explicit QtExpandButton(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // The least width that shows the first word whole.
    int naturalWidth() const;
    // The width that shows the whole name.
    int wholeWidth() const;
    // The name as the button shows it at its present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
