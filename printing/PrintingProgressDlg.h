#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The small window a document shows while its print job runs: the number of
// cards, the number printed, and buttons to pause, continue or cancel.
class PrintingProgressDlg : public QDialog
{
    Q_OBJECT
public:
    explicit PrintingProgressDlg(QWidget *parent);

    // A new job: stores the total, clears the printed count and the pause.
    void setTotalCount(int total);
    int totalCount() const { return m_nTotalCount; }
    int completeCount() const { return m_CompleteCount; }
    void retranslateTexts();

signals:
    void cancelPrintJob();
    void pausePrintJob(bool bPause);

public slots:
    void onePrintComplete();
    void onbtnCancelJob();
    void onbtnPauseJob(bool checked);

private:
    QLabel *m_pDescription = nullptr;
    QLabel *m_pTotal = nullptr;
    QLabel *m_pPrinted = nullptr;
    QPushButton *m_pCancel = nullptr;
    QPushButton *m_pPause = nullptr;
    int m_nTotalCount = 0;
    int m_CompleteCount = 0;
};
