#include "database/RowProgress.h"

#include "core/AppTranslation.h"
#include "core/Wait.h"

#include <QProgressBar>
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
    // The program asked to end ends the work as cancelled.
    if (Wait::ending())
        m_cancelled = true;
    if (m_cancelled)
        return false;
    if (m_lastEvents.elapsed() < kEventsEveryMs)
        return true;
    m_lastEvents.restart();
    if (!m_box && m_started.elapsed() >= kShowAfterMs) {
        m_box = new QProgressDialog(m_label, tr_("Cancel"), 0, kBarSteps, m_parent);
        // The bar is set directly: a modal box's own setValue() would
        // handle every event.
        m_bar = new QProgressBar(m_box);
        m_box->setBar(m_bar);
        m_box->setWindowTitle(m_parent ? m_parent->windowTitle() : QString());
        m_box->setWindowModality(Qt::ApplicationModal);
        Wait::markNotice(m_box);
        m_box->setMinimumDuration(0);
        m_box->setAutoClose(false);
        m_box->setAutoReset(false);
        m_box->show();
    }
    if (m_box) {
        // Rows of an unknown number: a busy bar.
        if (total > 0) {
            m_bar->setRange(0, kBarSteps);
            m_bar->setValue(int(qMin<qint64>(kBarSteps, done * kBarSteps / total)));
        } else {
            m_bar->setRange(0, 0);
        }
    }
    // The window goes on drawing; the box, once shown, takes the input (its
    // Cancel), and nothing else can be asked of the window while it works.
    Wait::handleEvents();
    m_cancelled = (m_box && m_box->wasCanceled()) || Wait::ending();
    return !m_cancelled;
}

void RowProgress::finish()
{
    m_cancelled = false;
    delete m_box;
    m_box = nullptr;
    m_bar = nullptr;
    m_started.invalidate();
}
