/*
 * Builds the progress dialog for one print job, with a description, total and printed card counts,
 * a checkable pause button and a cancel button. A caller starts a job with setTotalCount and then
 * calls onePrintComplete for each card printed. Every change of state rewrites all texts through
 * retranslateTexts. Button input leaves the dialog only as signals: cancelPrintJob on press, and
 * pausePrintJob carrying the checked state on toggle.
 */
#include "printing/PrintingProgressDlg.h"

#include "core/AppTranslation.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PrintingProgressDlg::PrintingProgressDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintingProgressDlg"));
    // A title bar without system buttons: the job is ended by its buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setMinimumSize(400, 100);

    // Every label and button gets a fixed size policy, the dialog's font and a minimum size, so
    // the rows keep their measure whatever the text length.
    auto makeLabel = [this](const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setMinimumSize(200, 30);
        label->setFont(font());
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return label;
    };
    auto makeButton = [this](const char *name) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setMinimumSize(150, 40);
        button->setFont(font());
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return button;
    };
    m_pDescription = makeLabel("labelPrintingProgressDescri");
    // Only the description may grow vertically, taking the stretch factor 1 it gets in the outer
    // layout while the counts stay fixed.
    m_pDescription->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_pTotal = makeLabel("labelPrintingProgressTask");
    m_pPrinted = makeLabel("labelPrintingProgressCompleted");
    m_pCancel = makeButton("BtnCancelJob");
    m_pPause = makeButton("BtnPauseJob");
    // Checked means paused: the toggled state is what pausePrintJob reports and what picks the
    // caption.
    m_pPause->setCheckable(true);

    auto *counts = new QVBoxLayout;
    counts->addWidget(m_pTotal);
    counts->addWidget(m_pPrinted);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_pPause);
    buttons->addWidget(m_pCancel);
    auto *row = new QHBoxLayout;
    row->addLayout(counts);
    // The stretch pushes the counts to the left edge and the buttons to the right.
    row->addStretch();
    row->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pDescription, 1);
    layout->addLayout(row);

    // Bound to pressed, not clicked, so cancel fires when the button goes down.
    connect(m_pCancel, &QPushButton::pressed, this, &PrintingProgressDlg::onbtnCancelJob);
    connect(m_pPause, &QPushButton::toggled, this, &PrintingProgressDlg::onbtnPauseJob);
    // Fills the texts once, showing both counts as 0 before any job is set.
    retranslateTexts();
}

void PrintingProgressDlg::setTotalCount(int total)
{
    m_nTotalCount = total;
    m_CompleteCount = 0;
    {
        // A job starts running: unchecking must not announce a resume.
        const QSignalBlocker blocker(m_pPause);
        m_pPause->setChecked(false);
    }
    // Shows the new total, a printed count of 0 and the Pause caption again.
    retranslateTexts();
    update();
}

void PrintingProgressDlg::retranslateTexts()
{
    setWindowTitle(AppTranslation::translate(QStringLiteral("Printing Progress")));
    m_pDescription->setText(
        AppTranslation::translate(QStringLiteral("Printing is in progress. Do not modify this document.")));
    m_pTotal->setText(QStringLiteral("%1 : %2")
                          .arg(AppTranslation::translate(QStringLiteral("Total number of cards")))
                          .arg(m_nTotalCount));
    m_pPrinted->setText(QStringLiteral("%1 : %2")
                            .arg(AppTranslation::translate(QStringLiteral("Number of printed cards")))
                            .arg(m_CompleteCount));
    m_pCancel->setText(AppTranslation::translate(QStringLiteral("Cancel printing")));
    // The caption follows the check state: checked (paused) shows Continue, unchecked shows Pause.
    m_pPause->setText(tr_(m_pPause->isChecked() ? QT_TR_NOOP("Continue") : QT_TR_NOOP("Pause")));
}

void PrintingProgressDlg::onePrintComplete()
{
    qDebug("PrintingProgressDlg::onePrintComplete(0), m_CompleteCount:%d", m_CompleteCount);
    // The count is not compared with the total: with a total of 3, a fourth call shows 4.
    ++m_CompleteCount;
    qDebug("PrintingProgressDlg::onePrintComplete(1), m_CompleteCount:%d", m_CompleteCount);
    retranslateTexts();
    update();
}

void PrintingProgressDlg::onbtnCancelJob()
{
    qDebug("PrintingProgressDlg::onbtnCancelJob()");
    emit cancelPrintJob();
}

void PrintingProgressDlg::onbtnPauseJob(bool checked)
{
    qDebug("PrintingProgressDlg::onbtnPauseJob()");
    // Receivers learn the new state first; the caption is switched afterwards.
    emit pausePrintJob(checked);
    retranslateTexts();
}
