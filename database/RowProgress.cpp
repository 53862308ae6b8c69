#include "database/RowProgress.h"

#include "core/AppTranslation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>

namespace {
// The box shows once the work has taken this long (ms); events are
// handled this often (ms) meanwhile.
constexpr qint64 kShowAfterMs = 1000;
constexpr qint64 kEventsEveryMs = 50;
// A bar of rows as a share of this.
constexpr int kBarSteps = 1000;
} // namespace

RowProgress::RowProgress(QWidget *parent, const QString &label)
    : m_parent(parent)
    , m_label(label.isEmpty() ? tr_("Reading the records...") : label)
{
}

RowProgress::~RowProgress()
{
    finish();
}

bool RowProgress::step(qint64 done, qint64 total)
{
    if (!m_started.isValid()) {
        m_started.start();
        m_lastEvents.start();
        m_cancelled = false;
    }
    if (m_cancelled)
        return false;
    if (m_lastEvents.elapsed() < kEventsEveryMs)
        return true;
    m_lastEvents.restart();
    if (!m_box && m_started.elapsed() >= kShowAfterMs) {
        m_box = new QProgressDialog(m_label, tr_("Cancel"), 0, kBarSteps, m_parent);
        m_box->setWindowTitle(m_parent ? m_parent->windowTitle() : QString());
        m_box->setWindowModality(Qt::WindowModal);
        m_box->setMinimumDuration(0);
        m_box->setAutoClose(false);
        m_box->setAutoReset(false);
        m_box->show();
    }
    if (m_box) {
        // Rows of an unknown number: a busy bar.
        if (total > 0) {
            m_box->setMaximum(kBarSteps);
            m_box->setValue(int(qMin<qint64>(kBarSteps, done * kBarSteps / total)));
        } else {
            m_box->setMaximum(0);
        }
        // The box takes the input: Cancel, or a look at the window.
        QCoreApplication::processEvents();
        m_cancelled = m_box->wasCanceled();
    } else {
        // No input reaches the window until the box shows: nothing can be
        // asked of it while it works.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return !m_cancelled;
}

void RowProgress::finish()
{
    m_cancelled = false;
    delete m_box;
    m_box = nullptr;
    m_started.invalidate();
}
