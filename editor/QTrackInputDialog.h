#pragma once

#include <QDialog>
#include <QRegExp>
#include <QString>

class QLineEdit;

// The small modal dialog in which the operator types the text of a magnetic
// stripe track. The text stays in upper case while it is typed, and every
// edit is reported through textValueChanged so that the caller can show the
// track live on the card.
class QTrackInputDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QTrackInputDialog(QWidget *parent = nullptr);
    ~QTrackInputDialog() override;

    void setText(const QString &text);
    QString text() const;
    void setMaxLength(int length);
    // An invalid rule leaves the editor without a new validator.
    void setValidator(const QRegExp &rule);

    QLineEdit *lineEdit() const { return m_pLineEdit; }

signals:
    void textValueChanged(const QString &text);

private:
    QLineEdit *m_pLineEdit = nullptr;
};
