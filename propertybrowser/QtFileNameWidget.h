#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A path in a line edit with a "..." button that opens a file dialog
// (dialog type 1) or a folder dialog (2) in the last folder used.
class QtFileNameWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QtFileNameWidget(QWidget *parent = nullptr);

    QString value() const { return m_value; }
    QString filter() const { return m_filter; }
    int dialogType() const { return m_dialogType; }
    QLineEdit *lineEdit() const { return m_lineEdit; }
    QToolButton *browseButton() const { return m_button; }

    void setValue(const QString &value);
    void setFilter(const QString &filter) { m_filter = filter; }
    void setDialogType(int type) { m_dialogType = type; }

Q_SIGNALS:
    void valueChanged(const QString &value);

private Q_SLOTS:
    void buttonClicked();
    void updateText();

private:
    QLineEdit *m_lineEdit = nullptr;
    QToolButton *m_button = nullptr;
    QString m_value;
    QString m_filter;
    int m_dialogType = 1;
};
