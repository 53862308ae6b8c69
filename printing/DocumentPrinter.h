#pragma once

#include "editor/DocumentPrintJob.h"
#include "editor/DrawView.h"
#include "printing/PrintCard.h"
#include "printing/PrintOptionData.h"
#include "printing/PrintRunSettings.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QMap>
#include <QSet>
#include <QSqlRecord>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>
#include <memory>

class CardRenderer;
class GraphicsItem;
class DrawScene;
class DocumentRecords;
class PlannedRecords;
class PrintRecordSource;
class PrintingProgressDlg;

// The print job of one open document and its run: the print options, then
// one card after another, each prepared on the GUI thread (record, chip UID,
// rendering into an immutable PrintCard) and sent by a worker task on the
// global thread pool, with pause, stop, Retry and Cancel.
//
// It lives as a child of its document view for the view's whole life.
class DocumentPrinter : public QObject, public DocumentPrintJob
{
    Q_OBJECT
public:
    explicit DocumentPrinter(DrawView *view);
    ~DocumentPrinter() override;

    // The printer attached to a view, or null.
    static DocumentPrinter *of(const DrawView *view);

    DrawView *view() const { return m_pView; }
    // The records the cards come from: the document's bound table, or the
    // source set here instead; null for a document without records.
    void setRecordSource(PrintRecordSource *source) { m_pRecordSource = source; }
    PrintRecordSource *recordSource() const;

    bool isPrinting() const;
    bool isPaused() const { return m_control && m_control->isPaused(); }
    PrintingProgressDlg *progressDialog() const { return m_pProgressDlg; }
    // The panels of the card last rendered (front colour, black, overlay,
    // back colour, black, overlay).
    const std::array<QImage, 6> &sideImages() const { return m_images; }
    // The front has a contactless chip and a side shows its UID.
    bool needsCardUid() const;

    // DocumentPrintJob
    void stopAndWait() override;
    void documentClosed() override;
    bool refuseChange(QWidget *parent) override;

    // The right that protects the job, judged by whoever lets the operator
    // print (the account's rights as they stand): empty while it holds,
    // else why it is gone. Without a watch the right always holds.
    using RightWatch = std::function<QString()>;
    void setRightWatch(RightWatch watch) { m_rightWatch = std::move(watch); }
    // The right may have gone (the account was judged again): a job without
    // it stops at its next card as Stop stops it, and its summary says why.
    // Also asked before every card.
    void judgeRight();

    // The job, as the document keeps it.
    PrintOptionData m_printJob;
    bool m_bNeedCardUid = false;
    int m_nPrintDpiX = 0;
    int m_nPrintDpiY = 0;
    int m_nPrintWidth = 0;
    int m_nPrintHeight = 0;
    int m_nTotalCardNum = 0;
    int m_nCurCardNum = 0;

signals:
    // The job has ended (all cards, stop or cancel).
    void jobEnded();

public slots:
    void on_print();
    void onProcessOneCardFinished();
    void onProcessOneCardFinishedcheckError(unsigned int dwError);
    void stopPrinting();
    void pausePrinting(bool bpause);

private:
    // Why the document cannot print now: its cards take values from
    // database columns, and the data source it keeps is not open, so no
    // record can be read. Empty when it can print (records to read, or
    // cards that take nothing from a record).
    QString unreadableRecords() const;
    void prepareJobRecord();
    bool startJob();
    void endJob();
    void CreateProcessOneCardThread();
    void postNextStep();
    // Applies the card's record, advances the print-time texts (advance) and
    // renders the printed sides.
    int DoRenderOneCard(bool advance);
    // The card as the worker takes it; what keeps it from being made as its
    // record asks (a track its text cannot go on, a column the record lacks)
    // is added to problems.
    PrintCard takeCard(QStringList *problems) const;
    unsigned int readCardUidBeforePrint();
    // The row of a card as the table stands when the job begins.
    int cardRow(int card) const;
    // The planned record of the card under way reaches the items (last, so
    // that nothing the table shows meanwhile stands in its place); follow:
    // the table's current record follows it, where a row still shows it.
    void applyCardRecord(bool follow);
    // The row that shows a record now: the row it had, where that row still
    // shows it, else the first that does (search: the table is looked
    // through); -1 where none does.
    int rowShowing(int row, const QSqlRecord &record, bool search) const;
    // However the job ended, the current record is the last card printed
    // (none printed: the record current before the job), found in the table
    // as it is now.
    void settleCurrentRecord();
    void reportUnprintedCards();
    // The summary of a job: a box over the view, or the program's output
    // when the view is going away.
    void tellSummary(const QString &text);
    // A card that cannot be made of its record (found before a card is fed,
    // or by the card at the chip station): the operator is told which and
    // why, and retries it, leaves it out (when cards follow) or ends the
    // job; it is not printed.
    void recordError(const QStringList &problems);
    // The card under way is left out of the job: the next card follows.
    void leaveCardOut();
    // Every copy of the card under way is printed: it counts.
    void completeCard();
    // The card under way is the last printed.
    void notePrinted();
    // The job ends with a card under way: it counts when a copy of it was
    // printed; otherwise its counters go back to where they were before it.
    void settleCard();
    // The counters of both sides as they are, and putting them back.
    struct CounterState
    {
        QPointer<GraphicsItem> item;
        int value;
    };
    QVector<CounterState> counterStates() const;
    void restoreCounters();
    // Moves a card the printer may hold to the reject tray.
    void rejectCard();
    // A card that a command could not take out: cancelling sends it to the
    // reject tray, and when that fails too the operator is told to take it.
    void cardLeftInside();
    void reportLogFile(const QString &path);
    void reportLogWriteFailure(const QString &path, const QString &error, const QString &writtenTo);
    bool hasPrintTimeCounters() const;

    QPointer<DrawView> m_pView;
    PrintRecordSource *m_pRecordSource = nullptr;
    std::unique_ptr<DocumentRecords> m_documentRecords;
    PrintingProgressDlg *m_pProgressDlg = nullptr;
    QFutureWatcher<unsigned int> m_printWatcher;
    std::shared_ptr<PrintRunControl> m_control;
    // What the running card's chip work refused, and why.
    std::shared_ptr<QString> m_chipRefusal;
    // ... and whether it stopped after its writes began.
    std::shared_ptr<bool> m_chipStoppedWhileWriting;
    std::unique_ptr<CardRenderer> m_renderer;
    // The settings the job took when it began (the reader port, the data
    // log's switches): every card, copy and retry of the job uses these.
    PrintRunSettings m_runSettings;
    std::array<QImage, 6> m_images;
    // Rows ticked when the job started.
    QList<int> m_tickedRows;
    // Copies of the current card already printed; the card is rendered once
    // (a card showing its chip UID once per copy).
    int m_nCopiesDone = 0;
    bool m_bCardRendered = false;
    bool m_bTaskRunning = false;
    bool m_bStepPosted = false;
    bool m_bCardsDone = false;
    QString m_lastLogFile;
    // The current record before the job, the row of the card under way and
    // the last card printed (-1: none yet), its row and its record: the
    // current record when the job ends is the last card printed. Rows are
    // those of the table as it stood when the job began.
    int m_rowBeforeJob = -1;
    QSqlRecord m_recordBeforeJob;
    int m_cardRow = -1;
    int m_lastPrintedRow = -1;
    QSqlRecord m_lastPrintedRecord;
    // The record the items were given last.
    QSqlRecord m_recordShown;
    // The row of each card of the job (database jobs) and its record, both
    // as the table stood when the job began: the job prints those records
    // and names them so, whatever the table does meanwhile. The copies of
    // each card that came out (cards of which none did are not held), and
    // whether the job was stopped before its end.
    QList<int> m_jobRows;
    std::unique_ptr<PlannedRecords> m_plan;
    QMap<int, int> m_printedCopies;
    int m_cardIndex = -1;
    bool m_bStopped = false;
    // Why the job was stopped when it was not the operator (its right went).
    QString m_stopReason;
    RightWatch m_rightWatch;
    // The view is going away (closed without questions, as when the program
    // ends): a job ending now shows and changes nothing in it, and its
    // summary goes to the program's output.
    bool m_bDocumentGoing = false;
    // The counters before the card under way advanced them.
    QVector<CounterState> m_countersBefore;
    // A card is inside and will not be printed as it is: fed to read its
    // chip's UID and not yet taken out by a copy, or refused at the chip
    // station. The record's error box, or the end of the job, sends it to
    // the reject tray.
    bool m_bCardFed = false;
};
