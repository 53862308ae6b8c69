/*
 * Shows a modal notice with a Cancel button during a wait, and recognizes SQL errors that mark a
 * wait as ended or cancelled by their native error codes. show builds the dialog once; a reject
 * counts as a cancel unless close is the one rejecting; close and the destructor tear the dialog
 * down. Setting holds the Waits in force.
 */
#include "database/WaitNotice.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "core/Wait.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QSqlError>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

qint64 WaitNotice::Waits::now() const
{
    // A clock set in Waits replaces the real one; otherwise the time is milliseconds since the
    // first call, from one timer started then.
    if (clock)
        return clock();
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}

QString WaitNotice::endedCode()
{
    return QStringLiteral("TOMBRA-WAIT-ENDED");
}

QString WaitNotice::cancelledCode()
{
    return QStringLiteral("TOMBRA-CANCELLED");
}

bool WaitNotice::ended(const QSqlError &error)
{
    // A cancelled error also counts as ended, so ended covers both codes.
    return cancelled(error) || (error.isValid() && error.nativeErrorCode() == endedCode());
}

bool WaitNotice::cancelled(const QSqlError &error)
{
    return error.isValid() && error.nativeErrorCode() == cancelledCode();
}

WaitNotice::Waits WaitNotice::Setting::get() const
{
    Waits waits = m_waits;
    // In test mode, tellAfterMs is -1 unless set() has been called since the last reset().
    if (!m_set && UiPrompt::testMode())
        waits.tellAfterMs = -1;
    return waits;
}

void WaitNotice::Setting::set(const Waits &waits)
{
    m_waits = waits;
    m_set = true;
}

void WaitNotice::Setting::reset()
{
    m_waits = Waits();
    m_set = false;
}

WaitNotice::WaitNotice(const QString &title, const QString &text)
    : m_title(title)
    , m_text(text)
{
}

WaitNotice::~WaitNotice()
{
    close();
}

void WaitNotice::show()
{
    // Calling show again while the dialog exists does nothing.
    if (m_dialog)
        return;
    m_dialog = std::make_unique<QDialog>();
    QDialog *dialog = m_dialog.get();
    dialog->setWindowTitle(m_title);
    auto *layout = new QVBoxLayout(dialog);
    auto *text = new QLabel(m_text, dialog);
    text->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr_("Cancel"));
    layout->addWidget(text);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // m_closing is true only inside close, so a reject caused by close is never taken for the
    // operator's Cancel.
    QObject::connect(dialog, &QDialog::rejected, dialog, [this] {
        if (!m_closing)
            m_cancelled = true;
    });
    if (UiPrompt::testMode()) {
        // Answered at once; the wait goes on unless it was a Cancel.
        UiPrompt::exec(dialog);
        m_dialog.reset();
        return;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    Wait::markNotice(dialog);
    dialog->show();
}

void WaitNotice::close()
{
    if (!m_dialog)
        return;
    // reject emits rejected synchronously, so the flag must be set around it for the handler to
    // see it.
    m_closing = true;
    m_dialog->reject();
    m_closing = false;
    m_dialog.reset();
}
