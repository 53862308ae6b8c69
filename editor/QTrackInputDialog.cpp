/*
 * Builds a dialog with one line editor above OK and Cancel buttons. Every change of the editor's
 * text, whether typed or made through setText, is turned to upper case in the textChanged handler
 * and passed on as textValueChanged. setMaxLength and a regular-expression validator limit what
 * can be typed.
 */
#include "editor/QTrackInputDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QVBoxLayout>

QTrackInputDialog::QTrackInputDialog(QWidget *parent)
    : QDialog(parent)
{
    // A dialog window with a close button and no context-help button.
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // The dialog is left out of the windows whose closing can quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *layout = new QVBoxLayout(this);
    m_pLineEdit = new QLineEdit(this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_pLineEdit);
    layout->addWidget(buttons);

    connect(m_pLineEdit, &QLineEdit::textEdited, this, &QTrackInputDialog::textValueChanged);
    connect(m_pLineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Setting the same text again emits nothing, which ends the chain.
        m_pLineEdit->setText(text.toUpper());
        // Reports the editor's text after the change, which is already in upper case.
        emit textValueChanged(m_pLineEdit->text());
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QTrackInputDialog::~QTrackInputDialog() = default;

void QTrackInputDialog::setText(const QString &text)
{
    if (m_pLineEdit)
        m_pLineEdit->setText(text);
}

QString QTrackInputDialog::text() const
{
    return m_pLineEdit ? m_pLineEdit->text() : QString();
}

void QTrackInputDialog::setMaxLength(int length)
{
    if (m_pLineEdit)
        m_pLineEdit->setMaxLength(length);
}

void QTrackInputDialog::setValidator(const QRegExp &rule)
{
    if (!m_pLineEdit || !rule.isValid())
        return;
    // The validator is owned by the dialog and is freed with it.
    m_pLineEdit->setValidator(new QRegExpValidator(rule, this));
}
