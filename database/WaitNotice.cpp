#include "database/WaitNotice.h"

#include "core/AppTranslation.h"
#include "core/UiPrompt.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QSqlError>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

qint64 WaitNotice::Waits::now() const
{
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
    return cancelled(error) || (error.isValid() && error.nativeErrorCode() == endedCode());
}

bool WaitNotice::cancelled(const QSqlError &error)
{
    return error.isValid() && error.nativeErrorCode() == cancelledCode();
}

WaitNotice::Waits WaitNotice::Setting::get() const
{
    Waits waits = m_waits;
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

WaitNotice::~WaitNotice() = default;

bool WaitNotice::exec()
{
    QDialog dialog;
    dialog.setWindowTitle(m_title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QLabel(m_text, &dialog);
    text->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr_("Cancel"));
    layout->addWidget(text);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    bool cancelled = false;
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [this, &cancelled] {
        if (!m_closing)
            cancelled = true;
    });
    m_dialog = &dialog;
    UiPrompt::exec(&dialog);
    m_dialog = nullptr;
    return cancelled;
}

void WaitNotice::close()
{
    if (!m_dialog)
        return;
    m_closing = true;
    m_dialog->reject();
    m_closing = false;
}
