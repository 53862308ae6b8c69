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

// A combo box whose current choice is shortened to its field.
class QtElidingComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit QtElidingComboBox(QWidget *parent = nullptr);

    // The current choice as the box shows it at its present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString shownText(const QStyleOptionComboBox &option) const;
};

// The expand button of a group row. A narrow name column shortens its text
// with an ellipsis instead of growing: its least width shows the arrow and
// the first word of the name.
class QtExpandButton : public QToolButton
{
    Q_OBJECT
public:
    explicit QtExpandButton(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // The name as the button shows it at its present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
