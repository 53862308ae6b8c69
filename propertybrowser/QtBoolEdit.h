#pragma once

#include <QWidget>

class QCheckBox;

// Editor of a flag: a check box that can show "True" or "False" beside it.
class QtBoolEdit : public QWidget
{
    Q_OBJECT
public:
    explicit QtBoolEdit(QWidget *parent = nullptr);

    bool textVisible() const { return m_textVisible; }
    void setTextVisible(bool textVisible);

    Qt::CheckState checkState() const;
    void setCheckState(Qt::CheckState state);

    bool isChecked() const;
    void setChecked(bool checked);

    // Blocks or unblocks the inner check box; answers the previous state.
    bool blockBoxSignals(bool block);

    QCheckBox *checkBox() const { return m_checkBox; }

Q_SIGNALS:
    void toggled(bool);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCheckBox *m_checkBox;
    bool m_textVisible = true;
};
