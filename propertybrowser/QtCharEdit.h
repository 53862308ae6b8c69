#pragma once

#include <QChar>
#include <QWidget>

class QKeyEvent;
class QLineEdit;

// Editor of one printable character: a read-only line edit that takes the
// character of each printable key pressed; "Clear Char" in its context menu
// sets the null character. While it has the focus no shortcut fires.
class QtCharEdit : public QWidget
{
    Q_OBJECT
public:
    explicit QtCharEdit(QWidget *parent = nullptr);

    QChar value() const { return m_value; }
    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void setValue(const QChar &value);

Q_SIGNALS:
    void valueChanged(const QChar &value);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void slotClearChar();

private:
    void handleKeyEvent(QKeyEvent *event);

    QChar m_value;
    QLineEdit *m_lineEdit;
};
