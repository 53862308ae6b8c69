#include "printing/DocumentPrinter.h"

#include "core/ActionRights.h"
#include "core/AppSettings.h"
#include "core/AppTranslation.h"
#include "core/UiPrompt.h"
#include "editor/DrawScene.h"
#include "editor/DrawView.h"
#include "items/GraphicsItem.h"
#include "items/GraphicsMagTrackItem.h"
#include "items/PrintRenderCache.h"
#include "platform/hvxprinter/hvxprinter.h"
#include "printing/CardRenderer.h"
#include "printing/DocumentRecords.h"
#include "printing/ErrorMsg.h"
#include "printing/PrintChip.h"
#include "printing/PlannedRecords.h"
#include "printing/PrintOptionDlg.h"
#include "printing/PrintRecordSource.h"
#include "printing/PrintRuns.h"
#include "printing/PrintTask.h"
#include "printing/PrintingProgressDlg.h"

#include <QApplication>
#include <QDebug>
#include <QStandardPaths>
#include <QtConcurrent>

#include <algorithm>

namespace {

bool inRange(unsigned int code, unsigned int first, unsigned int last)
{
    return code >= first && code <= last;
}

// Why a chip write list of the front side cannot be written on the card
// type the document sets; empty when every list can. A list that the card
// type does not take would be left out of every card without a word.
QString unwritableChipList(const DrawScene *front)
{
    if (!front)
        return QString();
    const auto contactlessName = [front] {
        switch (front->contactlessCardType()) {
        case DrawScene::M1: return QStringLiteral("M1");
        case DrawScene::ULNtag: return QStringLiteral("UL/NTag");
        default: return tr_("None");
        }
    };
    if (!front->m_m1Blocks.isEmpty() && front->contactlessCardType() != DrawScene::M1)
        return tr_("The document's Mifare write list cannot be written: its contactless card type is %1. Set the "
                   "contactless card type to M1, or clear the list.")
            .arg(contactlessName());
    if (!front->m_ntagPages.isEmpty() && front->contactlessCardType() != DrawScene::ULNtag)
        return tr_("The document's NTAG write list cannot be written: its contactless card type is %1. Set the "
                   "contactless card type to UL/NTag, or clear the list.")
            .arg(contactlessName());
    if (front->m_pCard4442 && !front->m_pCard4442->rows.isEmpty() && !front->isContactCard())
        return tr_("The document's contact card write list cannot be written: its contact card type is None. "
                   "Choose SLE4442 or SLE4428 in the list, or clear the list.");
    return QString();
}

} // namespace

DocumentPrinter::DocumentPrinter(DrawView *view)
    : QObject(view)
    , m_pView(view)
    , m_documentRecords(std::make_unique<DocumentRecords>(view))
    , m_control(std::make_shared<PrintRunControl>())
{
    setObjectName(QStringLiteral("DocumentPrinter"));
    m_printJob = PrintOptionData::initial();
    view->m_pPrintJob = this;
    m_pProgressDlg = new PrintingProgressDlg(view);
    m_pProgressDlg->hide();
    connect(m_pProgressDlg, &PrintingProgressDlg::cancelPrintJob, this, &DocumentPrinter::stopPrinting);
    connect(m_pProgressDlg, &PrintingProgressDlg::pausePrintJob, this, &DocumentPrinter::pausePrinting);
    connect(&m_printWatcher, &QFutureWatcher<unsigned int>::finished, this,
            &DocumentPrinter::onProcessOneCardFinished);
}

DocumentPrinter::~DocumentPrinter()
{
    m_printWatcher.disconnect(this);
    if (m_pView) {
        // Taken down with a job running: it ends as for a view going away.
        m_bDocumentGoing = true;
        stopAndWait();
        if (m_pView->m_pPrintJob == this)
            m_pView->m_pPrintJob = nullptr;
    }
    // A worker still running reads only its card and the shared control.
    m_control->running = false;
    m_control->setPaused(false);
    m_printWatcher.waitForFinished();
    PrintRuns::release(this);
}

void DocumentPrinter::documentClosed()
{
    // The view is going away without questions (the program ends): the job
    // ends without a box and leaves the view's items as they are.
    m_bDocumentGoing = true;
    stopAndWait();
    m_pView = nullptr;
}

DocumentPrinter *DocumentPrinter::of(const DrawView *view)
{
    return view ? view->findChild<DocumentPrinter *>(QStringLiteral("DocumentPrinter"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

PrintRecordSource *DocumentPrinter::recordSource() const
{
    if (m_pRecordSource)
        return m_pRecordSource;
    return m_documentRecords->isBound() ? m_documentRecords.get() : nullptr;
}

bool DocumentPrinter::isPrinting() const
{
    return m_pView && m_pView->m_bPrinting;
}

bool DocumentPrinter::needsCardUid() const
{
    DrawScene *front = m_pView ? m_pView->frontScene() : nullptr;
    DrawScene *back = m_pView ? m_pView->backScene() : nullptr;
    if (!front || !front->isContactlessCard())
        return false;
    return front->usesCardUid() || (back && back->usesCardUid());
}

// ---------------------------------------------------------------------------
// Starting and ending a job

QString DocumentPrinter::unreadableRecords() const
{
    if (recordSource())
        return QString();
    // The data source the document keeps, unopened (gone, or another
    // program held it and the wait was cancelled, or it cannot be read).
    const QString source = m_pView->m_dbControl.unopenedText();
    if (source.isEmpty())
        return QString();
    // Cards that take nothing from a record print as a document without
    // records does.
    DrawScene *front = m_pView->frontScene();
    DrawScene *back = m_pView->backScene();
    if (!(front && front->usesDatabaseColumns()) && !(back && back->usesDatabaseColumns()))
        return QString();
    return QStringLiteral("%1\n%2\n%3")
        .arg(tr_("No card is printed: the card takes values from database columns, and the records of the "
                 "document's data source cannot be read."),
             source,
             tr_("Connect the document to its data source again (Database > Connect) once it can be read."));
}

void DocumentPrinter::prepareJobRecord()
{
    DrawScene *front = m_pView->frontScene();
    DrawScene *back = m_pView->backScene();
    m_printJob.Orientation = front && front->cardDirection() == DrawScene::Landscape ? 2 : 1;
    if (recordSource()) {
        m_printJob.UseDatabase = true;
        m_printJob.DbRangeMax = recordSource()->rowCount() - 1;
        // With no record ticked the options take Print current for this
        // print alone: the range stays the operator's choice.
        m_printJob.NoCheckedRows = recordSource()->checkedRows().isEmpty();
    } else {
        m_printJob.UseDatabase = false;
    }
    m_printJob.DoMagEncoding = back && back->isMagCard();
    // What the card's chip gets, so a job that neither prints nor encodes
    // can be refused.
    m_printJob.DoContactlessEncoding = front && front->isContactlessCard() && front->hasSmartCardData();
    m_printJob.DoContactEncoding = front && front->isContactCard() && front->hasSmartCardData();
}

void DocumentPrinter::on_print()
{
    if (!m_pView || (!m_pView->frontScene() && !m_pView->backScene()))
        return;
    // A document prints one job at a time: its images are in use.
    if (isPrinting())
        return;
    // A card prints a record: with its records out of reach, a document
    // whose cards take values from them prints none.
    const QString unread = unreadableRecords();
    if (!unread.isEmpty()) {
        UiPrompt::warning(m_pView, tr_("Print Warning"), unread);
        return;
    }
    prepareJobRecord();
    PrintOptionDlg dialog(m_pView);
    dialog.setPrintJob(&m_printJob);
    // The right to print as it stands now, however long the dialog was
    // open: nothing of a refused job is kept.
    if (UiPrompt::exec(&dialog) != QDialog::Accepted || !ActionRights::hold())
        return;
    dialog.getPrintJob(&m_printJob);
    dialog.saveSettings();
    if (!dialog.accepted())
        return;
    startJob();
}

bool DocumentPrinter::startJob()
{
    // A list the card type cannot take is never left out of the cards.
    const QString chipProblem = unwritableChipList(m_pView->frontScene());
    if (!chipProblem.isEmpty()) {
        UiPrompt::warning(m_pView, tr_("Print Warning"), chipProblem);
        return false;
    }
    const QString printer = m_printJob.printerName();
    if (const void *other = PrintRuns::holder(printer)) {
        if (other != this) {
            UiPrompt::warning(m_pView, tr_("Print Warning"),
                              tr_("The printer %1 is printing another document.").arg(printer));
            return false;
        }
    }

    for (QImage &image : m_images)
        image = QImage();
    const PrintRaster raster = PrintRaster::forJob(m_printJob);
    m_nPrintDpiX = raster.dpiX;
    m_nPrintDpiY = raster.dpiY;
    m_nPrintWidth = raster.width;
    m_nPrintHeight = raster.height;
    m_renderer = std::make_unique<CardRenderer>(raster);

    m_tickedRows = recordSource() ? recordSource()->checkedRows() : QList<int>();
    int cards = 1;
    if (m_printJob.UseDatabase && (!recordSource() || recordSource()->rowCount() == 0)) {
        // An empty table has no record to print, not even a current one.
        cards = 0;
    } else if (m_printJob.UseDatabase) {
        switch (m_printJob.printedRange()) {
        case 1: cards = recordSource() ? recordSource()->rowCount() : 0; break;
        case 2: cards = m_tickedRows.size(); break;
        case 3: cards = m_printJob.DbRangeMax - m_printJob.DbRangeMin + 1; break;
        default: cards = 1; break;
        }
    } else if (m_printJob.CounterMode == 1) {
        cards = m_printJob.CounterCounts;
    }
    if (cards < 1) {
        UiPrompt::warning(m_pView, tr_("Print Warning"), tr_("There is no card to print."));
        return false;
    }

    PrintRuns::claim(printer, this);
    // What is saved from now on (the encoding station's port, the data log's
    // switches) reaches the next job.
    m_runSettings = PrintRunSettings::current();
    m_nTotalCardNum = cards;
    m_nCurCardNum = 0;
    m_nCopiesDone = 0;
    m_bCardRendered = false;
    m_bCardsDone = false;
    m_rowBeforeJob = recordSource() ? recordSource()->currentRow() : -1;
    m_recordBeforeJob = recordSource() ? recordSource()->record(m_rowBeforeJob) : QSqlRecord();
    m_bCardFed = false;
    m_cardRow = -1;
    m_lastPrintedRow = -1;
    m_lastPrintedRecord = QSqlRecord();
    m_recordShown = QSqlRecord();
    m_jobRows.clear();
    m_plan.reset();
    if (m_printJob.UseDatabase && recordSource()) {
        // The records are taken now: a sort, a reload or a filter while the
        // job runs moves other records to these rows.
        for (int card = 0; card < cards; ++card)
            m_jobRows << cardRow(card);
        m_plan = recordSource()->takeRecords(m_jobRows);
    }
    m_printedCopies.clear();
    m_cardIndex = -1;
    m_bStopped = false;
    m_stopReason.clear();
    m_countersBefore.clear();
    m_lastLogFile.clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_pView->m_bPrinting = true;
    m_control->running = true;
    m_control->setPaused(false);
    m_control->logFellBack = false;
    m_control->logLost = false;
    m_control->copyPrinted = [this] {
        QMetaObject::invokeMethod(m_pProgressDlg, &PrintingProgressDlg::onePrintComplete, Qt::QueuedConnection);
    };
    m_control->logFileUsed = [this](const QString &path) {
        QMetaObject::invokeMethod(this, [this, path] { reportLogFile(path); }, Qt::QueuedConnection);
    };
    m_control->logWriteFailed = [this](const QString &path, const QString &error, const QString &writtenTo) {
        QMetaObject::invokeMethod(
            this, [this, path, error, writtenTo] { reportLogWriteFailure(path, error, writtenTo); },
            Qt::QueuedConnection);
    };
    m_bNeedCardUid = needsCardUid();

    m_pProgressDlg->setTotalCount(m_nTotalCardNum * m_printJob.Copies);
    m_pProgressDlg->show();
    CreateProcessOneCardThread();
    return true;
}

void DocumentPrinter::endJob()
{
    if (!isPrinting())
        return;
    settleCard();
    // A document going away is shown nothing more: its items, and the
    // window they would tell, are being taken down.
    if (!m_bDocumentGoing)
        settleCurrentRecord();
    m_plan.reset();
    QApplication::restoreOverrideCursor();
    m_control->running = false;
    m_control->setPaused(false);
    m_pView->m_bPrinting = false;
    m_pProgressDlg->hide();
    PrintRuns::release(this);
    if (m_renderer)
        m_renderer->cache().clear();
    // Counters that moved on are a change of the document.
    if (m_bCardsDone && hasPrintTimeCounters() && !m_bDocumentGoing)
        m_pView->setModified(true);
    reportUnprintedCards();
    emit jobEnded();
}

namespace {
// "1-3, 5": the record numbers (from 1) of rows, runs joined.
QString recordRuns(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList runs;
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        runs << (j == i ? QString::number(rows[i] + 1)
                        : QStringLiteral("%1-%2").arg(rows[i] + 1).arg(rows[j] + 1));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}
}

void DocumentPrinter::reportUnprintedCards()
{
    // A job of records that was cancelled or stopped before its last card,
    // or that left a card with only some of its copies, names the records
    // it printed, those it printed in part and those it left, however it
    // ended (its box's Stop, its window closed, the program quit); one that
    // went through says nothing, and a job of one card has told its error
    // already. A job stopped because its right went says so and why,
    // whatever it printed: the records, or for cards without records how
    // many came out.
    const bool byRight = !m_stopReason.isEmpty();
    if (byRight && m_jobRows.isEmpty()) {
        int copies = 0;
        for (int done : qAsConst(m_printedCopies))
            copies += done;
        tellSummary(QStringLiteral("%1\n%2\n%3 %4")
                        .arg(tr_("Printing ended before every card was printed."), m_stopReason,
                             tr_("Cards printed:"),
                             tr_("%1 of %2").arg(copies).arg(m_nTotalCardNum * m_printJob.Copies)));
        return;
    }
    if (!byRight && (m_nTotalCardNum <= 1 || m_jobRows.isEmpty()))
        return;
    const bool ended = m_bStopped || m_nCurCardNum < m_nTotalCardNum;
    // A record is printed when a card of it got every copy; a record
    // printed once is not left out, nor printed in part, because a later
    // card of the same record was not. Of the others, one with a copy out
    // is printed in part, with the most copies a card of it got.
    QSet<int> printedRows;
    QMap<int, int> partRows;
    for (int card = 0; card < m_jobRows.size(); ++card) {
        const int copies = m_printedCopies.value(card);
        if (m_jobRows[card] >= 0 && copies >= m_printJob.Copies)
            printedRows.insert(m_jobRows[card]);
    }
    QList<int> unprinted;
    for (int card = 0; card < m_jobRows.size(); ++card) {
        const int row = m_jobRows[card];
        const int copies = m_printedCopies.value(card);
        if (row < 0 || printedRows.contains(row))
            continue;
        if (copies > 0)
            partRows[row] = std::max(partRows.value(row), copies);
        else
            unprinted << row;
    }
    for (auto it = partRows.cbegin(); it != partRows.cend(); ++it)
        unprinted.removeAll(it.key());
    if ((!ended || unprinted.isEmpty()) && partRows.isEmpty())
        return;
    QString text = ended ? tr_("Printing ended before every card was printed.")
                         : tr_("Printing ended with records printed in part.");
    if (byRight)
        text += QLatin1Char('\n') + m_stopReason;
    text += QStringLiteral("\n%1 %2").arg(tr_("Records printed:"),
                                          printedRows.isEmpty() ? tr_("none") : recordRuns(printedRows.values()));
    if (!partRows.isEmpty()) {
        QStringList parts;
        for (auto it = partRows.cbegin(); it != partRows.cend(); ++it)
            parts << tr_("%1 (%2 of %3 copies)").arg(it.key() + 1).arg(it.value()).arg(m_printJob.Copies);
        text += QStringLiteral("\n%1 %2").arg(tr_("Records printed in part:"), parts.join(QStringLiteral(", ")));
    }
    text += QStringLiteral("\n%1 %2").arg(tr_("Records not printed:"),
                                          unprinted.isEmpty() ? tr_("none") : recordRuns(unprinted));
    tellSummary(text);
}

void DocumentPrinter::tellSummary(const QString &text)
{
    // A window going away with the program, which ends without questions,
    // leaves it in the program's output.
    if (m_bDocumentGoing) {
        qInfo().noquote() << text;
        return;
    }
    UiPrompt::information(m_pView, tr_("Print"), text);
}

void DocumentPrinter::settleCurrentRecord()
{
    PrintRecordSource *source = recordSource();
    if (!m_printJob.UseDatabase)
        return;
    if (!source) {
        // The document lost its binding while it printed (its connect was
        // undone): its items show no record, as the disconnect left them.
        if (m_plan)
            emit m_pView->databaseDisconnected();
        return;
    }
    const bool printed = m_lastPrintedRow >= 0;
    int row = rowShowing(printed ? m_lastPrintedRow : m_rowBeforeJob,
                         printed ? m_lastPrintedRecord : m_recordBeforeJob, true);
    // The record is gone from the table: the current record stays the one
    // the table has now.
    if (row < 0)
        row = source->currentRow();
    const bool moved = row != source->currentRow();
    if (moved)
        source->setCurrentRow(row);
    // The items show the table's record, not one it no longer holds.
    const QSqlRecord record = source->record(row);
    if (moved || !PlannedRecords::sameValues(record, m_recordShown))
        emit m_pView->databaseSelectionChanged(record);
    if (moved)
        emit m_pView->updateDBMapperIndex(row);
}

int DocumentPrinter::rowShowing(int row, const QSqlRecord &record, bool search) const
{
    const PrintRecordSource *source = recordSource();
    if (!source || record.isEmpty())
        return -1;
    if (source->isRow(row) && PlannedRecords::sameValues(source->record(row), record))
        return row;
    return search ? source->rowOf(record) : -1;
}

bool DocumentPrinter::hasPrintTimeCounters() const
{
    for (DrawScene *side : {m_pView->frontScene(), m_pView->backScene()}) {
        if (!side)
            continue;
        const QList<QGraphicsItem *> all = side->items();
        for (QGraphicsItem *item : all) {
            const auto *card = dynamic_cast<const GraphicsItem *>(item);
            if (card && card->getTextSource() == GraphicsItem::PrintCounter
                && card->getTextUpdated() != GraphicsItem::doubleclicked)
                return true;
        }
    }
    return false;
}

void DocumentPrinter::reportLogFile(const QString &path)
{
    if (path != m_lastLogFile) {
        m_lastLogFile = path;
        AppSettings::setValue(QStringLiteral("Application"), QStringLiteral("DataLogFileName"), path);
    }
}

void DocumentPrinter::reportLogWriteFailure(const QString &path, const QString &error, const QString &writtenTo)
{
    QString text = QStringLiteral("%1 %2:\n%3.").arg(tr_("Cannot write file"), path, error);
    if (!writtenTo.isEmpty())
        text += QStringLiteral("\n%1 %2").arg(tr_("The print data log is written to"), writtenTo);
    UiPrompt::warning(m_pView, tr_("Save File"), text);
}

// ---------------------------------------------------------------------------
// One card

void DocumentPrinter::postNextStep()
{
    if (m_bStepPosted)
        return;
    m_bStepPosted = true;
    QMetaObject::invokeMethod(this, &DocumentPrinter::CreateProcessOneCardThread, Qt::QueuedConnection);
}

void DocumentPrinter::CreateProcessOneCardThread()
{
    m_bStepPosted = false;
    if (!isPrinting() || m_bTaskRunning)
        return;
    // No card is started without the right that protects the job.
    judgeRight();
    if (!m_control->running || m_nCurCardNum >= m_nTotalCardNum) {
        endJob();
        return;
    }
    qDebug("\nDrawView::CreateProcessOneCardThread(), start");
    // What the chip station refused belongs to the card it refused: a
    // failure before this card's writes has none.
    m_chipRefusal.reset();
    m_chipStoppedWhileWriting.reset();
    if (m_bNeedCardUid) {
        // Every copy is a card of its own with its own chip.
        if (const unsigned int code = readCardUidBeforePrint()) {
            onProcessOneCardFinishedcheckError(code);
            return;
        }
    }
    if (!m_bCardRendered || m_bNeedCardUid) {
        if (!m_bCardRendered)
            m_countersBefore = counterStates();
        DoRenderOneCard(!m_bCardRendered);
        m_bCardRendered = true;
    } else {
        // Taken again from the copy that failed (its panels as drawn): its
        // tracks, chip and log from its own record, whatever the table
        // made current meanwhile.
        applyCardRecord(false);
    }
    QStringList problems = m_renderer->cache().takeProblems();
    PrintCard card = takeCard(&problems);
    if (!problems.isEmpty()) {
        recordError(problems);
        return;
    }
    card.firstCopy = m_nCopiesDone;
    card.endCopy = m_bNeedCardUid ? std::min(m_nCopiesDone + 1, m_printJob.Copies) : m_printJob.Copies;
    m_control->copiesDone = 0;
    m_chipRefusal = card.chip.refusal;
    m_chipStoppedWhileWriting = card.chip.stoppedWhileWriting;
    m_bTaskRunning = true;
    std::shared_ptr<PrintRunControl> control = m_control;
    m_printWatcher.setFuture(QtConcurrent::run([control, card = std::move(card)]() mutable {
        // The card is let go before the task reports, so the next card is
        // drawn into the same panels without copying them.
        const PrintCard local = std::move(card);
        return PrintTask::DoProcessOneCard(local, *control);
    }));
    qDebug("DrawView::CreateProcessOneCardThread(), end");
}

int DocumentPrinter::cardRow(int card) const
{
    const PrintRecordSource *source = recordSource();
    if (!source)
        return -1;
    auto valid = [source](int row) { return source->isRow(row) ? row : -1; };
    switch (m_printJob.printedRange()) {
    case 0: return valid(source->currentRow());
    case 1: return valid(card);
    case 2: return card < m_tickedRows.size() ? valid(m_tickedRows[card]) : -1;
    case 3: return valid(m_printJob.DbRangeMin + card);
    default: return -1;
    }
}

int DocumentPrinter::DoRenderOneCard(bool advance)
{
    qDebug("DrawView::DoRenderOneCard(0), workView:%p", static_cast<void *>(m_pView.data()));
    DrawScene *front = m_pView->frontScene();
    DrawScene *back = m_pView->backScene();
    if (!front && !back)
        return 0;
    const bool saveRaw = m_runSettings.saveRaw;
    if (advance) {
        m_cardIndex = m_nCurCardNum;
        m_cardRow = m_plan ? m_plan->row(m_cardIndex) : -1;
        applyCardRecord(true);
        emit m_pView->updateSourceText(2);
        m_renderer->beginCard();
    } else {
        // A copy drawn again (its chip's UID): the card's own record, also
        // when the table's current record moved meanwhile.
        applyCardRecord(false);
    }
    if (front && m_printJob.PrintFrontSide)
        m_renderer->renderSide(front, &m_images[PrintCard::FrontColor], &m_images[PrintCard::FrontBlack],
                               &m_images[PrintCard::FrontOverlay], saveRaw, QStringLiteral("front"));
    if (back && m_printJob.PrintBackSide)
        m_renderer->renderSide(back, &m_images[PrintCard::BackColor], &m_images[PrintCard::BackBlack],
                               &m_images[PrintCard::BackOverlay], saveRaw, QStringLiteral("back"));
    qDebug("DrawView::DoRenderOneCard(1), workView:%p", static_cast<void *>(m_pView.data()));
    return 0;
}

void DocumentPrinter::applyCardRecord(bool follow)
{
    if (!m_printJob.UseDatabase || !m_plan)
        return;
    const QSqlRecord record = m_plan->record(m_cardIndex);
    if (follow) {
        if (PrintRecordSource *source = recordSource()) {
            // Where the table still shows the record at its row; a sort or
            // a reload moved it elsewhere, and the table stays as it is.
            const int row = m_cardRow < 0 ? -1 : rowShowing(m_cardRow, record, false);
            if (m_cardRow < 0 || row >= 0) {
                source->setCurrentRow(m_cardRow);
                emit m_pView->updateDBMapperIndex(m_cardRow);
            }
        }
    }
    m_recordShown = record;
    emit m_pView->databaseSelectionChanged(record);
}

PrintCard DocumentPrinter::takeCard(QStringList *problems) const
{
    PrintCard card;
    card.job = m_printJob;
    DrawScene *front = m_pView->frontScene();
    DrawScene *back = m_pView->backScene();
    if (front && m_printJob.PrintFrontSide) {
        for (int i = PrintCard::FrontColor; i <= PrintCard::FrontOverlay; ++i)
            card.images[size_t(i)] = m_images[size_t(i)];
    }
    if (back && m_printJob.PrintBackSide) {
        for (int i = PrintCard::BackColor; i <= PrintCard::BackOverlay; ++i)
            card.images[size_t(i)] = m_images[size_t(i)];
    }

    if (back && back->isMagCard()) {
        card.magneticStripe = true;
        card.highCoercivity = back->magCardType() == DrawScene::HICO;
        // Every track of the side, also one that a document holds in a group.
        const QList<QGraphicsItem *> items = back->items(Qt::DescendingOrder);
        PrintRenderCache::Scope scope(&m_renderer->cache());
        QString texts[3];
        const GraphicsMagTrackItem *trackItems[3] = {nullptr, nullptr, nullptr};
        for (QGraphicsItem *item : items) {
            const auto *track = dynamic_cast<const GraphicsMagTrackItem *>(item);
            if (!track)
                continue;
            const QString name = track->objectName();
            for (int t = 0; t < 3; ++t) {
                if (name != QStringLiteral("Track %1").arg(t + 1))
                    continue;
                if (track->getTextSource() == GraphicsItem::Database)
                    track->reportMissingColumn();
                texts[t] = track->sourceText(true);
                trackItems[t] = track;
                card.tracks[t] = texts[t].left(511);
            }
        }
        *problems += m_renderer->cache().takeProblems();
        // A track the encoder cannot take is not left to fail on a card
        // that may already carry its chip.
        for (int t = 0; t < 3; ++t) {
            // Named and counted as the record writes it.
            const QString problem = trackItems[t] ? trackItems[t]->encodingProblem() : QString();
            if (!texts[t].isEmpty() && !problem.isEmpty())
                *problems << problem;
        }
    }
    card.chip = PrintChip::chipWork(front, m_runSettings.reader);
    // A chip value no card takes is the record's error, told before a card
    // is fed for it.
    if (!card.chip.problem.isEmpty())
        *problems << card.chip.problem;
    // A job that only encodes, for a record that gives nothing to encode,
    // would count a card that never was.
    if (m_printJob.PrintConfig[2] == 0 && !card.chip.any() && !card.encodesMagnetic())
        *problems << tr_("The card has nothing to print or encode.");

    card.writeLog = m_runSettings.writeLog;
    card.logTimeStamp = m_runSettings.logTimeStamp;
    if (card.writeLog) {
        card.logFolder = AppSettings::programDir();
        card.logFallbackFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const int delimiter = m_runSettings.logDelimiter;
        if (front)
            card.logFront = front->dataLogFields(false, delimiter);
        if (back) {
            card.logBack = back->dataLogFields(false, delimiter);
            card.logMagnetic = back->dataLogFields(true, delimiter);
        }
    }
    return card;
}

unsigned int DocumentPrinter::readCardUidBeforePrint()
{
    PrintTask::applyCardInputConfig(m_printJob);
    const std::u16string printer = m_printJob.printerName().toStdU16String();
    if (const uint32_t code = HVX_PR_ExecCommandW(printer.c_str(), 3))
        return code;
    QString uid;
    if (const int code = PrintChip::readCardUid(m_runSettings.reader, &uid))
        return ErrorMsg::readerError(code);
    emit m_pView->updateSmardCardUID(uid);
    DrawScene *front = m_pView->frontScene();
    DrawScene *back = m_pView->backScene();
    const bool magnetic = back && back->isMagCard() && back->hasMagTrackData();
    if (m_printJob.PrintConfig[2] == 0 && !(front && front->hasSmartCardData()) && !magnetic)
        return PrintTask::moveCardOut(m_printJob);
    m_bCardFed = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Results, errors, pause and stop

void DocumentPrinter::onProcessOneCardFinished()
{
    if (!m_bTaskRunning)
        return;
    m_bTaskRunning = false;
    const unsigned int code = m_printWatcher.result();
    m_nCopiesDone += m_control->copiesDone;
    // A copy took the fed card out, or the error's recovery will.
    if (m_control->copiesDone > 0 || code != 0)
        m_bCardFed = false;
    qDebug("DrawView::onProcessOneCardFinished(), dwError = %d", int(code));
    onProcessOneCardFinishedcheckError(code);
}

void DocumentPrinter::recordError(const QStringList &problems)
{
    const QString which = m_printJob.UseDatabase && recordSource() && m_cardRow >= 0
                              ? tr_("Record %1 cannot be printed:").arg(m_cardRow + 1)
                              : tr_("Card %1 cannot be printed:").arg(m_nCurCardNum + 1);
    // The records after it may still be printed without it.
    const bool more = m_nCurCardNum + 1 < m_nTotalCardNum && m_control->running;
    QString text = QStringLiteral("%1\n%2\n\n%3")
                       .arg(which, problems.join(QLatin1Char('\n')), tr_("The card is not printed."));
    QMessageBox::StandardButtons buttons = QMessageBox::Retry | QMessageBox::Cancel;
    if (more) {
        text += QLatin1Char(' ') + tr_("Ignore leaves it out and goes on with the next card.");
        buttons |= QMessageBox::Ignore;
    }
    const QMessageBox::StandardButton answer = UiPrompt::critical(m_pView, QString(), text, buttons, QMessageBox::Cancel);
    // A card was fed to read its chip's UID; it goes out unprinted.
    if (m_bCardFed) {
        rejectCard();
        m_bCardFed = false;
    }
    if (answer == QMessageBox::Retry && m_control->running) {
        // The record is applied and drawn again, its counters from where
        // they were before it.
        if (m_nCopiesDone == 0) {
            restoreCounters();
            m_bCardRendered = false;
        }
        postNextStep();
        return;
    }
    if (answer == QMessageBox::Ignore && more && m_control->running) {
        leaveCardOut();
        postNextStep();
        return;
    }
    endJob();
}

void DocumentPrinter::leaveCardOut()
{
    if (m_nCopiesDone > 0) {
        // Some of its copies are out: the card counts.
        completeCard();
        return;
    }
    // Not printed: it takes no number, and the current record stays the
    // last one printed.
    restoreCounters();
    m_nCurCardNum = std::min(m_nCurCardNum + 1, m_nTotalCardNum);
    m_bCardRendered = false;
    if (m_plan)
        m_plan->letGoBefore(m_nCurCardNum);
}

void DocumentPrinter::completeCard()
{
    emit m_pView->updateSourceText(3);
    m_bCardsDone = true;
    notePrinted();
    m_nCurCardNum = std::min(m_nCurCardNum + 1, m_nTotalCardNum);
    m_nCopiesDone = 0;
    m_bCardRendered = false;
    if (m_plan)
        m_plan->letGoBefore(m_nCurCardNum);
}

void DocumentPrinter::notePrinted()
{
    m_lastPrintedRow = m_cardRow;
    m_lastPrintedRecord = m_plan ? m_plan->record(m_cardIndex) : QSqlRecord();
    m_printedCopies.insert(m_cardIndex, m_nCopiesDone);
}

void DocumentPrinter::settleCard()
{
    if (m_bCardFed) {
        // Fed for its UID, then stopped before it was printed.
        rejectCard();
        m_bCardFed = false;
    }
    if (!m_bCardRendered)
        return;
    // The items of a document going away are left as they are.
    if (m_nCopiesDone > 0) {
        // Some of its copies are out: the card counts.
        if (!m_bDocumentGoing)
            emit m_pView->updateSourceText(3);
        m_bCardsDone = true;
        notePrinted();
    } else if (!m_bDocumentGoing) {
        // Not printed: it takes no number.
        restoreCounters();
    }
    m_nCopiesDone = 0;
    m_bCardRendered = false;
}

QVector<DocumentPrinter::CounterState> DocumentPrinter::counterStates() const
{
    QVector<CounterState> states;
    for (DrawScene *side : {m_pView->frontScene(), m_pView->backScene()}) {
        if (!side)
            continue;
        const QList<QGraphicsItem *> all = side->items();
        for (QGraphicsItem *item : all) {
            auto *card = dynamic_cast<GraphicsItem *>(item);
            if (card && card->getTextSource() == GraphicsItem::PrintCounter)
                states.append({card, card->getCounterCurrent()});
        }
    }
    return states;
}

void DocumentPrinter::restoreCounters()
{
    for (const CounterState &state : qAsConst(m_countersBefore)) {
        if (state.item && state.item->getCounterCurrent() != state.value) {
            state.item->setCounterCurrent(state.value);
            state.item->update();
        }
    }
}

void DocumentPrinter::rejectCard()
{
    if (!PrintTask::tookCardOut(PrintTask::rejectCard(m_printJob)))
        cardLeftInside();
}

void DocumentPrinter::cardLeftInside()
{
    const std::u16string printer = m_printJob.printerName().toStdU16String();
    const uint32_t code = HVX_PR_ExecCommandW(printer.c_str(), 21);
    if (PrintTask::tookCardOut(code))
        return;
    UiPrompt::warning(m_pView, tr_("Print Warning"),
                      tr_("A card that was not printed could not be taken out of the printer (%1). Take it out "
                          "before the next card is printed.")
                          .arg(code));
}

void DocumentPrinter::onProcessOneCardFinishedcheckError(unsigned int dwError)
{
    qDebug("DrawView::onProcessOneCardFinishedcheckError(0), dwError = %d", int(dwError));
    qDebug("DrawView::onProcessOneCardFinishedcheckError(1), m_bPrinting = %d, m_bPause = %d, m_nCurCardNum = %d",
           int(isPrinting()), int(isPaused()), m_nCurCardNum);
    if (!isPrinting())
        return;
    if (dwError == 0) {
        // Stopped before all its copies: the end of the job settles it.
        if (m_nCopiesDone >= m_printJob.Copies)
            completeCard();
        qDebug("DrawView::onProcessOneCardFinishedcheckError(2), m_bPrinting = %d, m_bPause = %d, m_nCurCardNum = %d",
               int(isPrinting()), int(isPaused()), m_nCurCardNum);
    } else {
        m_bCardFed = false;
        const bool readerCode = inRange(dwError, 0x30000, 0x32000);
        const bool encoderCode = inRange(dwError, 0x11001, 0x11042);
        const QString refusal = readerCode && m_chipRefusal ? *m_chipRefusal : QString();
        // A write that stopped on the way is the card's failure, told with
        // the reader's code and what the card holds.
        const bool whileWriting = m_chipStoppedWhileWriting && *m_chipStoppedWhileWriting;
        if (!refusal.isEmpty() && !whileWriting) {
            // The card at the station refused the record's chip job before
            // it was written (the card's kind, access bits, lock bits or
            // protected bytes decide): the record's error, told and
            // answered as one found before a card is fed. The card is still
            // at the station; it goes to the reject tray.
            m_bCardFed = true;
            recordError({refusal});
            return;
        }
        const int answer = ErrorMsg::showError(m_pView, dwError, QString(), false, refusal);
        const std::u16string printer = m_printJob.printerName().toStdU16String();
        const bool reader = PrintTask::hasCardReader(m_printJob);
        // The card that failed is spoiled: it goes to the reject tray, from
        // the encoder when the printer has a reader, else as a card still
        // inside (when no later command rejects it anyway). The last of
        // those commands tells whether a card was left behind.
        bool left = false;
        auto send = [&](uint32_t command) {
            const uint32_t result = HVX_PR_ExecCommandW(printer.c_str(), command);
            if (command != 50)
                left = !PrintTask::tookCardOut(result);
        };
        if (answer == ErrorMsg::Retry) {
            if (reader)
                send(1902);
            if (!readerCode) {
                send(50);
                send(22);
            } else if (!reader) {
                send(22);
            }
            if (left)
                cardLeftInside();
            // The same card again from the copy that failed; what it shows
            // stays as rendered.
        } else {
            if (reader)
                send(1902);
            else if (encoderCode || readerCode)
                send(22);
            if (!encoderCode && !readerCode)
                send(21);
            if (left)
                cardLeftInside();
            endJob();
            return;
        }
    }
    qDebug("DrawView::onProcessOneCardFinishedcheckError(3), m_bPrinting = %d, m_bPause = %d, m_nCurCardNum = %d",
           int(isPrinting()), int(isPaused()), m_nCurCardNum);
    if (m_control->running && m_nCurCardNum < m_nTotalCardNum)
        postNextStep();
    else
        endJob();
}

void DocumentPrinter::stopPrinting()
{
    qDebug("DrawView::stopPrinting(), CurCardNum = %d, TotalCardNum = %d", m_nCurCardNum, m_nTotalCardNum);
    m_control->running = false;
    m_nCurCardNum = m_nTotalCardNum;
    m_bStopped = true;
    if (isPaused())
        pausePrinting(false);
    qDebug("DrawView::stopPrinting(), hide dialog");
    m_pProgressDlg->hide();
    // Without a worker under way the job ends now; otherwise when it reports.
    if (!m_bTaskRunning && !m_bStepPosted)
        endJob();
}

void DocumentPrinter::judgeRight()
{
    if (!isPrinting() || !m_control->running || !m_rightWatch)
        return;
    const QString why = m_rightWatch();
    if (why.isEmpty())
        return;
    m_stopReason = why;
    stopPrinting();
}

bool DocumentPrinter::refuseChange(QWidget *parent)
{
    return PrintRuns::refuseChange(parent, m_pView);
}

void DocumentPrinter::pausePrinting(bool bpause)
{
    m_control->setPaused(bpause);
    qDebug(bpause ? "Task paused." : "Task resumed.");
}

void DocumentPrinter::stopAndWait()
{
    if (!isPrinting())
        return;
    stopPrinting();
    if (m_bTaskRunning) {
        m_printWatcher.waitForFinished();
        m_bTaskRunning = false;
        m_nCopiesDone += m_control->copiesDone;
        // A copy that failed is not printed: out with it.
        if (m_printWatcher.result() != 0 || m_control->copiesDone > 0)
            m_bCardFed = false;
        if (m_printWatcher.result() != 0)
            rejectCard();
    }
    endJob();
}
