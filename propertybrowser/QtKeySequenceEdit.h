#pragma once

#include <QKeySequence>
#include <QWidget>

class QLineEdit;
class QKeyEvent;

// Editor of a key sequence: a read-only line edit that records up to four
// key combinations as they are pressed.
class QtKeySequenceEdit : public QWidget
{
    Q_OBJECT
public:
    explicit QtKeySequenceEdit(QWidget *parent = nullptr);

    QKeySequence keySequence() const { return m_keySequence; }
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void keySequenceChanged(const QKeySequence &sequence);

public Q_SLOTS:
    void setKeySequence(const QKeySequence &sequence);

private Q_SLOTS:
    void slotClearShortcut();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void recordKey(QKeyEvent *event);
    static int modifierBits(Qt::KeyboardModifiers modifiers, const QString &text);

    int m_keyPosition = 0;
    QKeySequence m_keySequence;
    QLineEdit *m_lineEdit;
};
