#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressBar;
class QProgressDialog;
class QWidget;

// How far work over the rows of a table has come, and whether the operator
// gave it up. Work that reads or judges many rows calls step() as it goes
// (every StepRows rows and at the end); the window keeps drawing meanwhile
// (one round of a wait's events, core/Wait.h), and once the work has taken about a second a progress box with
// Cancel stands over the parent. A cancelled step answers false: the work
// stops and leaves what it was to change as it was. The program asked to
// end cancels it.
//
// GUI thread only. Tests derive from it to count the steps and to cancel.
class RowProgress
{
public:
    explicit RowProgress(QWidget *parent = nullptr, const QString &label = QString());
    virtual ~RowProgress();
    RowProgress(const RowProgress &) = delete;
    RowProgress &operator=(const RowProgress &) = delete;

    // done of total rows (total -1 while it is not known); false once the
    // work is cancelled. One piece of work may step through several passes
    // over the rows, each from 0.
    virtual bool step(qint64 done, qint64 total);
    // The piece of work has ended (done or cancelled): the box goes, and
    // the next step begins another piece.
    virtual void finish();

    // Rows between two steps.
    static constexpr int StepRows = 1024;
    // A step at every StepRows-th row of the work (none where there is no
    // work); true where it goes on.
    static bool at(RowProgress *progress, qint64 row, qint64 total)
    {
        return !progress || row % StepRows != 0 || progress->step(row, total);
    }

private:
    QPointer<QWidget> m_parent;
    QString m_label;
    QElapsedTimer m_started;
    QElapsedTimer m_lastEvents;
    QProgressDialog *m_box = nullptr;
    QProgressBar *m_bar = nullptr;
    bool m_cancelled = false;
};
