// The generated check of print runs of records while the record table is
// worked on. Each run binds a document of the main window to a table of
// records (a registered SQLite data source, a text file or a workbook) and
// prints all of them, the ticked ones, those a filter leaves, a range or the
// current one, in one or two copies. While cards are at the printer it works
// the record table as an operator would: a sort by a column's header, a
// Refresh after another program deleted, added or changed rows, the Filter
// dialog's Filter and Reset, ticks and their undo and redo, and the undo and
// redo of each step; now and then inside the box of a card that failed at
// the printer (Retry) or of a record that cannot be made (Retry, then
// Ignore), and now and then it ends the job at a card: by Stop on its
// progress box, by closing its window (answering No and then Stop, or Yes
// and then Save, Discard or Cancel to the save question), by quitting the
// program (Yes, then Discard or Cancel) or by the program ending without
// questions. Then it reads back every card that came out: the barcodes of
// its code and of its counter decoded, its panels against the card drawn for
// the record (its name, picture and code), its track and its chip block.
// Every other run then saves its document, loses its data source (the file
// or the database gone, or the database held by another program and the
// wait cancelled) and opens the document again: it keeps its data source
// unopened, and Print prints no card of it but says why.
//
// The oracle is the records as the table stood when the job began: the
// cards are the planned records in their order, each in its copies, with
// the counter number of its place among the records printed, but for a
// record refused (named by its row then, and left out on Ignore) and those
// after a stop; the summary names the planned rows printed, printed in part
// and not printed, however the job ended (before the save question a close
// asks; in the program's output when it ends without questions); the
// document stays open where the answers keep it; the current record is the
// last one printed, where the
// table now shows it (a record the table no longer holds leaves the table's
// current record), and the card's items show the table's current record.
//
// The runs come from a fixed seed, in three shares that the program's parts
// run side by side. More runs: TOMBRA_PRINTRECORDS_RUNS=<runs>
// TOMBRA_PRINTRECORDS_SEED=<first seed> tst_printrecords. A failure names
// the seed of its run.

#include "support/ChipEntries.h"
#include "support/Decoders.h"
#include "support/OdbcFixture.h"
#include "support/SourceToBind.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"
#include "support/XlsxWriter.h"

#include "tst_panelcompare.h"
#include "tst_printfixture.h"

#include "app/MainWindow.h"
#include "core/RecordText.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbFilterDlg.h"
#include "database/QtDbQueryWidget.h"
#include "platform/dcrf32/VirtualCard.h"
#include "printing/CardRenderer.h"
#include "printing/PrintChip.h"
#include "smartcardui/PrintChipLink.h"

#include <QDataWidgetMapper>
#include <QMdiArea>
#include <QScopeGuard>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QUndoStack>

using namespace PrintFixture;

namespace {

// ---------------------------------------------------------------------------
// Records and runs

const QStringList kColumns{"id", "Name", "Code", "Track", "Chip", "Photo"};
constexpr int kPhotos = 6;

struct Rec
{
    int id = 0;
    QString name;
    QString code; // empty: no card can be made of it
    QString track;
    QString chip;
    int photo = 0;

    QStringList texts() const
    {
        return {QString::number(id), name, code, track, chip, QStringLiteral("photo%1.png").arg(photo)};
    }
};

enum class Source { Odbc, Text, Workbook };
// How a job stopped at a card ends.
enum class End { Stop, CloseNoThenStop, CloseYesSave, CloseYesDiscard, CloseYesCancel, QuitYesDiscard, QuitYesCancel,
                 ProgramEnds };
constexpr int kEnds = 8;
const char *endName(End end)
{
    static const char *names[] = {"Stop", "close, No, Stop", "close, Yes, Save", "close, Yes, Discard",
                                  "close, Yes, Cancel", "quit, Yes, Discard", "quit, Yes, Cancel",
                                  "the program ends"};
    return names[int(end)];
}
// Whether the document stays open after the end.
bool documentStays(End end)
{
    return end == End::Stop || end == End::CloseNoThenStop || end == End::CloseYesCancel
           || end == End::QuitYesCancel;
}
// How the run's data source is lost after it printed.
enum class Lost { None, Gone, Held };
enum class Kind { All, Ticked, Filtered, Current, Range };

// A step on the record table, as the record dock makes it.
struct Step
{
    enum What { Sort, Deleted, Added, Changed, Filter, Reset, Tick, TickAll, Undo, Redo, Unbind } what = Sort;
    int column = 0;     // Sort; Filter: the condition's column
    int value = 0;      // Tick: the row; TickAll: 1 tick, 0 untick; Filter: the record whose value it takes
    bool below = false; // Filter: "<" rather than "="
};

const char *stepName(Step::What what)
{
    static const char *names[] = {"sort", "refresh, rows deleted", "refresh, rows added", "refresh, rows changed",
                                  "filter", "reset", "tick", "tick all", "undo", "redo",
                                  "undo of the connect"};
    return names[what];
}

struct Run
{
    quint32 seed = 0;
    Source source = Source::Odbc;
    Kind kind = Kind::All;
    QList<Rec> records;
    int copies = 1;
    QList<Step> before;             // steps before printing
    int rangeFirst = 1, rangeLast = 2; // 1-based, as the dialog takes them
    // Where the job is when steps come, a print call fails (Retry) or the
    // job is stopped: a place among its print calls, in thousandths of the
    // way (-1 none).
    QMap<int, QList<Step>> atPlace;
    int faultPlace = -1;
    QList<Step> inFaultBox;
    QList<Step> inRecordBox; // in the first box of a record that cannot be made
    int stopPlace = -1;
    End end = End::Stop;
    Lost lost = Lost::None;
    int counterStart = 0;

    QString describe() const
    {
        static const char *sources[] = {"ODBC", "text file", "workbook"};
        static const char *kinds[] = {"all", "ticked", "filtered", "current", "range"};
        QStringList d{QStringLiteral("seed %1").arg(seed), QLatin1String(sources[int(source)]),
                      QLatin1String(kinds[int(kind)]), QStringLiteral("%1 records").arg(records.size()),
                      QStringLiteral("copies %1").arg(copies)};
        if (kind == Kind::Range)
            d << QStringLiteral("rows %1-%2").arg(rangeFirst).arg(rangeLast);
        auto steps = [](const QList<Step> &list) {
            QStringList s;
            for (const Step &step : list)
                s << QStringLiteral("%1 %2").arg(QLatin1String(stepName(step.what))).arg(step.column);
            return s.join(QStringLiteral(", "));
        };
        if (!before.isEmpty())
            d << QStringLiteral("before [%1]").arg(steps(before));
        for (auto it = atPlace.cbegin(); it != atPlace.cend(); ++it)
            d << QStringLiteral("at %1/1000 [%2]").arg(it.key()).arg(steps(it.value()));
        if (faultPlace >= 0)
            d << QStringLiteral("fault at %1/1000 [%2]").arg(faultPlace).arg(steps(inFaultBox));
        if (!inRecordBox.isEmpty())
            d << QStringLiteral("in a record's box [%1]").arg(steps(inRecordBox));
        if (stopPlace >= 0)
            d << QStringLiteral("%1 at %2/1000").arg(QLatin1String(endName(end))).arg(stopPlace);
        if (lost != Lost::None)
            d << QStringLiteral("then its source %1").arg(lost == Lost::Gone ? "gone" : "held");
        return d.join(QStringLiteral("; "));
    }
};

QString digits(QRandomGenerator &rng, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar('0' + rng.bounded(10));
    return text;
}

Rec makeRecord(QRandomGenerator &rng, int id)
{
    static const QStringList names{"Ann Lee",   "bob Stone", "Émile Zola", "Zoë Ærø",  "Kim 😀", "O'Hara Jo",
                                   "Lee Ann",   "Ίων Κος",   "Дима Ли",    "王小明",    "Ann Lee", "Al Bo"};
    Rec r;
    r.id = id;
    r.name = names.at(int(rng.bounded(names.size())));
    r.code = QLatin1Char('C') + digits(rng, 6);
    r.track = digits(rng, 8);
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 32; ++i)
        r.chip += QLatin1Char(hex[rng.bounded(16)]);
    r.photo = int(rng.bounded(kPhotos));
    return r;
}

Step makeStep(QRandomGenerator &rng, int rows, bool changes)
{
    Step s;
    // Now and then the connect is undone too: the document loses its
    // binding while it prints.
    const int what = changes ? (rng.bounded(30) == 0 ? int(Step::Unbind) : int(rng.bounded(10))) : int(rng.bounded(3));
    static const Step::What plain[] = {Step::Sort, Step::Tick, Step::Filter};
    s.what = changes ? Step::What(what) : plain[what];
    s.column = int(rng.bounded(kColumns.size()));
    s.value = int(rng.bounded(qMax(1, rows)));
    s.below = rng.bounded(2) == 0;
    if (s.what == Step::TickAll)
        s.value = int(rng.bounded(2));
    if (s.what == Step::Filter)
        s.column = rng.bounded(2) ? 5 : 1;
    return s;
}

Run generate(quint32 seed, int index)
{
    QRandomGenerator rng(seed);
    Run run;
    run.seed = seed;
    run.source = Source(index % 3);
    run.kind = Kind(rng.bounded(5));
    // A few cards of a larger table, or a table's cards.
    const bool few = run.kind == Kind::Ticked || run.kind == Kind::Current;
    const int count = few ? int(rng.bounded(20, 61)) : int(rng.bounded(8, 15));
    for (int i = 0; i < count; ++i)
        run.records << makeRecord(rng, i + 1);
    // Now and then a record no card can be made of.
    if (rng.bounded(4) == 0)
        run.records[int(rng.bounded(count))].code.clear();
    run.copies = rng.bounded(4) == 0 ? 2 : 1;
    const int before = int(rng.bounded(3));
    for (int i = 0; i < before; ++i)
        run.before << makeStep(rng, count, false);
    if (run.kind == Kind::Ticked) {
        for (int i = 0; i < 2 + int(rng.bounded(4)); ++i) {
            Step tick;
            tick.what = Step::Tick;
            tick.value = int(rng.bounded(count));
            run.before << tick;
        }
    }
    if (run.kind == Kind::Filtered) {
        Step filter;
        filter.what = Step::Filter;
        filter.column = 1;
        filter.below = true;
        filter.value = int(rng.bounded(count));
        run.before << filter;
    }
    run.rangeFirst = 1 + int(rng.bounded(count - 1));
    run.rangeLast = qMax(2, run.rangeFirst + int(rng.bounded(count - run.rangeFirst + 1)));
    // The steps while cards print, and the undo and redo of each.
    const int steps = 1 + int(rng.bounded(5));
    for (int i = 0; i < steps; ++i)
        run.atPlace[int(rng.bounded(1000))] << makeStep(rng, count, true);
    if (rng.bounded(3) == 0) {
        run.faultPlace = int(rng.bounded(1000));
        run.inFaultBox << makeStep(rng, count, true);
    }
    run.inRecordBox << makeStep(rng, count, true);
    if (rng.bounded(3) == 0)
        run.stopPlace = int(rng.bounded(1000));
    run.counterStart = int(rng.bounded(900000));
    // Every way a job ends, each among the runs; and every way a source is
    // lost, on each kind of source.
    run.end = End(index % kEnds);
    if (run.stopPlace < 0 && index % 3 == 1)
        run.stopPlace = int(rng.bounded(1000));
    if (index % 4 == 1)
        run.lost = Lost::Gone;
    else if (index % 4 == 3)
        run.lost = run.source == Source::Odbc ? Lost::Held : Lost::Gone;
    return run;
}

// ---------------------------------------------------------------------------
// The card

const QRect kCodeRect(20, 10, 420, 100);
const QRect kCounterRect(20, 150, 420, 100);
const QRect kNameRect(20, 300, 600, 120);
const QRect kPhotoRect(700, 20, 260, 260);

GraphicsBarCodeItem *addCode128(DrawScene *side, const QRect &rect)
{
    auto *item = place(side, new GraphicsBarCodeItem(rect, false, QStringLiteral("x")));
    item->setBarcodeType(GraphicsBarCodeItem::CODE128);
    item->setHideText(true);
    item->setBlackType(GraphicsItem::K);
    return item;
}

QStringList code128In(const QImage &panel, const QRect &part)
{
    QStringList found;
    for (const auto &symbol : Decoders::zbar(panel.copy(part))) {
        if (symbol.first == QLatin1String("CODE-128"))
            found << symbol.second;
    }
    return found;
}

QString textOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "1-3, 5", as the summary names rows (counted from 1).
QString runsOf(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList runs;
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        runs << (j == i ? QString::number(rows[i] + 1) : QStringLiteral("%1-%2").arg(rows[i] + 1).arg(rows[j] + 1));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

QStringList textsOf(const QSqlRecord &record)
{
    QStringList texts;
    for (int i = 0; i < record.count(); ++i)
        texts << RecordText::of(record.value(i));
    return texts;
}

// ---------------------------------------------------------------------------

class Checker
{
public:
    Checker(const Run &run, const QString &photos, const QString &sqlite,
            std::unique_ptr<OdbcFixture::LockHolder> *holder)
        : m_run(run)
        , m_photos(photos)
        , m_sqlite(sqlite)
        , m_now(run.records)
        , m_nextId(run.records.size() + 1)
        , m_rng(run.seed ^ 0x5eedu)
        , m_holder(holder)
    {
    }
    // Empty when the oracle holds, else what failed.
    QString go();

    struct Tally
    {
        int runs = 0, cards = 0, stopped = 0, refused = 0, retried = 0;
        // The steps taken while the job printed.
        QMap<QString, int> steps;
        // How the jobs stopped at a card ended, and the documents opened
        // again without their data source whose Print was refused.
        QMap<QString, int> ends;
        QMap<QString, int> keptSources;
    };
    Tally tally() const { return m_tally; }

private:
    QString fail(const QString &what) const
    {
        QStringList calls;
        for (auto it = m_atCall.cbegin(); it != m_atCall.cend(); ++it)
            calls << QString::number(it.key());
        return QStringLiteral("%1 (steps at calls %2, fault at %3, stop at %4)\n  %5")
            .arg(m_run.describe(), calls.join(QLatin1Char(',')))
            .arg(m_faultCall)
            .arg(m_stopCall)
            .arg(what);
    }
    QString bind();
    void layOut();
    QString writeTable();
    void step(const Step &s);
    QString print();
    // Ends the job held at the stop call as the run says; false when the
    // job has ended (its worker done).
    bool endJob(DocumentPrinter *printer);
    QString check();
    // The document saved, its data source lost, the document opened again
    // and printed.
    QString keptSource();
    QString checkCurrentRecord(const QStringList &last);
    CheckableTableModel *model() const { return m_view ? m_view->m_dbControl.m_model : nullptr; }

    // A planned card: the row as the table stood and its record.
    struct Planned
    {
        int row = -1;
        QSqlRecord record;
        bool makes() const { return !record.value(2).toString().isEmpty(); }
    };

    const Run &m_run;
    QString m_photos;
    QString m_sqlite;
    QList<Rec> m_now; // what the source holds now
    int m_nextId;
    QRandomGenerator m_rng;
    QString m_folder;
    QString m_file;
    int m_fileTime = 0;
    std::unique_ptr<MainWindow> m_window;
    QPointer<DrawView> m_view;
    GraphicsBarCodeItem *m_code = nullptr;
    GraphicsBarCodeItem *m_counter = nullptr;
    QList<Planned> m_planned;
    int m_stackAtStart = 0;
    int m_rowBefore = -1;
    QSqlRecord m_recordBefore;
    QStringList m_recordBoxes;
    // The print calls (counted from 1) at which the run's steps come, one
    // fails and the job is stopped (0: none).
    QMap<int, QList<Step>> m_atCall;
    int m_faultCall = 0;
    int m_stopCall = 0;
    Tally m_tally;
    // The program that holds the registered database, started when a run
    // first needs it.
    std::unique_ptr<OdbcFixture::LockHolder> *m_holder = nullptr;
    // The run's end came (at the stop call).
    bool m_endDone = false;
    // Where the code and the counter are on the printer's raster.
    QRect m_codePart;
    QRect m_counterPart;
    PrintRaster m_raster;
    // The job ended: its window closed, or the program ended.
    QString m_savedAs;
    QStringList m_output;
};

QString Checker::writeTable()
{
    if (m_run.source == Source::Odbc) {
        QList<QVariantList> rows;
        for (const Rec &r : qAsConst(m_now))
            rows << QVariantList{r.id, r.name, r.code, r.track, r.chip, QStringLiteral("photo%1.png").arg(r.photo)};
        return OdbcFixture::makeTable(m_sqlite, QStringLiteral("Cards"),
                                      {"id integer", "Name text", "Code text", "Track text", "Chip text",
                                       "Photo text"},
                                      rows)
                   ? QString()
                   : QStringLiteral("the table cannot be made");
    }
    if (m_run.source == Source::Text) {
        // UTF-8, as its byte-order mark says.
        QByteArray text = "\xEF\xBB\xBF" + kColumns.join(QLatin1Char(',')).toUtf8() + "\n";
        for (const Rec &r : qAsConst(m_now))
            text += r.texts().join(QLatin1Char(',')).toUtf8() + "\n";
        if (!TestHarness::writeFile(m_file, text))
            return QStringLiteral("the text file cannot be written");
    } else {
        QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        int shared = 0;
        QList<QStringList> rows{kColumns};
        for (const Rec &r : qAsConst(m_now))
            rows << r.texts();
        for (int row = 0; row < rows.size(); ++row) {
            const QByteArray number = QByteArray::number(row + 1);
            sheet += "<row r=\"" + number + "\">";
            for (int column = 0; column < kColumns.size(); ++column) {
                const QByteArray ref = XlsxWriter::columnName(column).toLatin1() + number;
                const QString value = rows.at(row).at(column);
                if (row > 0 && column == 0) {
                    sheet += "<c r=\"" + ref + "\"><v>" + value.toLatin1() + "</v></c>";
                } else if (!value.isEmpty()) {
                    sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(shared++) + "</v></c>";
                    strings += "<si><t>" + XlsxWriter::escaped(value) + "</t></si>";
                }
            }
            sheet += "</row>";
        }
        if (!XlsxWriter::write(m_file, sheet + "</sheetData></worksheet>", strings + "</sst>"))
            return QStringLiteral("the workbook cannot be written");
    }
    // Another program wrote it: the file is newer than it was read.
    QFile file(m_file);
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(++m_fileTime), QFileDevice::FileModificationTime))
        return QStringLiteral("the file's time cannot be set");
    return QString();
}

QString Checker::bind()
{
    m_folder = TestHarness::makeFolder(QStringLiteral("table"));
    SourceToBind source = SourceToBind::odbc(QStringLiteral("PrintRuns"), QStringLiteral("Cards"));
    if (m_run.source == Source::Text) {
        m_file = m_folder + QStringLiteral("/cards.csv");
        source = SourceToBind::textFile(m_folder, QStringLiteral("cards.csv"));
    } else if (m_run.source == Source::Workbook) {
        m_file = m_folder + QStringLiteral("/cards.xlsx");
        source = SourceToBind::workbook(m_file, QStringLiteral("Staff"));
    }
    const QString written = writeTable();
    if (!written.isEmpty())
        return written;
    m_window = std::make_unique<MainWindow>(nullptr, nullptr);
    m_window->applyPermissions({}, {}, {}, {}, false);
    m_window->newFile();
    m_view = m_window->activeMdiChild();
    source.bind(*m_window);
    if (!model() || model()->rowCount() != m_now.size())
        return QStringLiteral("the table does not bind: %1").arg(UiPrompt::lastRequest().text);
    for (int row = 0; row < m_now.size(); ++row) {
        if (textsOf(model()->record(row)) != m_now.at(row).texts())
            return QStringLiteral("row %1 holds %2").arg(row).arg(textsOf(model()->record(row)).join(QLatin1Char('|')));
    }
    return QString();
}

void Checker::layOut()
{
    DrawScene *front = m_view->frontScene();
    DrawScene *back = m_view->backScene();
    m_code = addCode128(front, kCodeRect);
    m_code->setTextSource(GraphicsItem::Database);
    m_code->setDbColumn(QStringLiteral("Code"));
    m_code->setObjectName(QStringLiteral("Code"));
    m_counter = addCode128(front, kCounterRect);
    m_counter->setTextSource(GraphicsItem::PrintCounter);
    m_counter->setTextUpdated(GraphicsItem::beforePrint);
    m_counter->setCounterDigits(6);
    m_counter->setCounterCurrent(m_run.counterStart);

    auto *name = place(front, new GraphicsSimpleTextItem(kNameRect, QStringLiteral("Name"), false));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    name->setTextFont(font);
    name->setTextColor(Qt::darkBlue);
    name->setBlackType(GraphicsItem::YMC);
    name->setTextSource(GraphicsItem::Database);
    name->setDbColumn(QStringLiteral("Name"));

    placeColumnPicture(front, kPhotoRect, m_photos, QStringLiteral("Photo"));
    bindTrack(back, 2, QStringLiteral("Track"));
    front->setContactlessCardType(DrawScene::M1);
    front->m_m1Blocks = {ChipEntries::m1Block(1, 0, QString(), QStringLiteral("Chip"))};
}

// One step on the record table, by the paths the operator's input takes.
void Checker::step(const Step &s)
{
    if (m_view->m_bPrinting)
        ++m_tally.steps[QLatin1String(stepName(s.what))];
    QUndoStack *stack = m_view->undoStack();
    if (s.what == Step::Redo) {
        if (stack->canRedo())
            stack->redo();
        return;
    }
    if (s.what == Step::Unbind) {
        while (stack->index() > 0)
            stack->undo();
        return;
    }
    CheckableTableModel *records = model();
    if (!records)
        return;
    const int rows = records->rowCount();
    switch (s.what) {
    case Step::Sort:
        m_window->db_sortByView(s.column);
        break;
    case Step::Deleted:
    case Step::Added:
    case Step::Changed: {
        // Another program changes the source, then the operator presses
        // Refresh.
        QStringList statements;
        for (int n = 1 + int(m_rng.bounded(3)); n > 0 && !m_now.isEmpty(); --n) {
            const int at = int(m_rng.bounded(m_now.size()));
            if (s.what == Step::Deleted) {
                statements << QStringLiteral("DELETE FROM Cards WHERE id = %1").arg(m_now.at(at).id);
                m_now.removeAt(at);
            } else if (s.what == Step::Added) {
                const Rec r = makeRecord(m_rng, m_nextId++);
                m_now.insert(at, r);
                statements << QStringLiteral("INSERT INTO Cards VALUES (%1, '%2', '%3', '%4', '%5', 'photo%6.png')")
                                  .arg(r.id)
                                  .arg(QString(r.name).replace(QLatin1Char('\''), QStringLiteral("''")), r.code,
                                       r.track, r.chip)
                                  .arg(r.photo);
            } else {
                Rec &r = m_now[at];
                const Rec other = makeRecord(m_rng, r.id);
                r.code = other.code;
                r.track = other.track;
                r.chip = other.chip;
                r.photo = other.photo;
                statements << QStringLiteral("UPDATE Cards SET Code = '%1', Track = '%2', Chip = '%3', "
                                             "Photo = 'photo%4.png' WHERE id = %5")
                                  .arg(r.code, r.track, r.chip)
                                  .arg(r.photo)
                                  .arg(r.id);
            }
        }
        if (m_run.source == Source::Odbc) {
            for (const QString &statement : qAsConst(statements))
                OdbcFixture::execute(m_sqlite, statement);
        } else {
            writeTable();
        }
        m_window->dbRefreshAct->trigger();
        break;
    }
    case Step::Filter: {
        // A condition on a record's name or picture; now and then the
        // dialog ticks the first row it shows.
        const QString value = textsOf(records->record(qBound(0, s.value, rows - 1))).value(s.column);
        const bool below = s.below;
        const int column = s.column;
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [=](QDialog *dialog) {
            auto *filter = qobject_cast<DbFilterDlg *>(dialog);
            if (!filter)
                return;
            QtDbQueryWidget *condition = filter->conditionRows().value(column);
            if (!condition)
                return;
            condition->operatorCombo()->setCurrentIndex(below ? 4 : 0);
            condition->valueEdit()->setText(value);
            filter->on_FilterBtn_clicked();
            if (below && filter->model()->rowCount() > 0)
                filter->model()->setCheckedRows({0});
        }));
        m_window->dbFilterAct->trigger();
        break;
    }
    case Step::Reset:
        UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
            if (auto *filter = qobject_cast<DbFilterDlg *>(dialog))
                filter->on_ResetBtn_clicked();
        }));
        m_window->dbFilterAct->trigger();
        break;
    case Step::Tick:
        if (rows > 0) {
            const QModelIndex index = records->index(s.value % rows, 0);
            m_window->db_setTableModelDataCheck(index, records->checkState(index).toInt() == 2 ? 0 : 2);
        }
        break;
    case Step::TickAll:
        m_window->db_setTableModelCheckAll(s.value == 1);
        break;
    case Step::Undo:
        // The steps of the operator, not the binding the document began with.
        if (stack->index() > m_stackAtStart)
            stack->undo();
        break;
    case Step::Redo:
    case Step::Unbind:
        break;
    }
}

QString Checker::print()
{
    DocumentPrinter *printer = DocumentPrinter::of(m_view);
    printer->m_printJob.setPrinterName(QString::fromStdU16String(duplex()));
    printer->m_printJob.Copies = m_run.copies;
    printer->m_printJob.DbPrintMode = m_run.kind == Kind::Current    ? 0
                                      : m_run.kind == Kind::Ticked ? 2
                                      : m_run.kind == Kind::Range  ? 3
                                                                   : 1;
    CheckableTableModel *records = model();
    if (m_run.kind == Kind::Current && records->rowCount() > 0) {
        // The operator moves to a record.
        m_window->recordMapper->setCurrentIndex(int(m_rng.bounded(records->rowCount())));
    }
    // The records planned: the table as it stands (a filter may have left
    // none, and there is nothing to print).
    const int rows = records->rowCount();
    if (rows == 0)
        return QString();
    QList<int> planned;
    switch (m_run.kind) {
    case Kind::All:
    case Kind::Filtered:
        for (int row = 0; row < rows; ++row)
            planned << row;
        break;
    case Kind::Ticked: planned = records->checkedRows(); break;
    case Kind::Current: planned << records->m_currentRow; break;
    case Kind::Range:
        for (int row = m_run.rangeFirst - 1; row < qMin(m_run.rangeLast, rows); ++row)
            planned << row;
        break;
    }
    if (planned.isEmpty() || (m_run.kind == Kind::Range && m_run.rangeLast > rows))
        return QString(); // nothing this run can print as drawn
    for (int row : qAsConst(planned))
        m_planned << Planned{row, records->record(row)};
    // The places of the run among the print calls the job makes.
    int makes = 0;
    for (const Planned &p : qAsConst(m_planned))
        makes += p.makes();
    const int callsPlanned = makes * m_run.copies;
    auto callAt = [callsPlanned](int place) {
        return place < 0 || callsPlanned == 0 ? 0 : 1 + place * callsPlanned / 1000;
    };
    for (auto it = m_run.atPlace.cbegin(); it != m_run.atPlace.cend(); ++it)
        m_atCall[callAt(it.key())] += it.value();
    m_faultCall = callAt(m_run.faultPlace);
    m_stopCall = callAt(m_run.stopPlace);
    m_rowBefore = records->m_currentRow;
    m_recordBefore = records->record(m_rowBefore);
    m_stackAtStart = m_view->undoStack()->index();

    const Run &run = m_run;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [&run](QDialog *dialog) {
        if (run.kind == Kind::Range) {
            dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonDbPrintRange"))->setChecked(true);
            dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxDbRangeMin"))->setValue(run.rangeFirst);
            dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxDbRangeMax"))->setValue(run.rangeLast);
        }
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
    }));
    m_savedAs = m_folder + QStringLiteral("/saved.tmb");
    UiPrompt::setHandler([this](const UiPrompt::Request &request) {
        UiPrompt::Reply reply;
        reply.button = request.defaultButton != QMessageBox::NoButton ? request.defaultButton : QMessageBox::Ok;
        if (request.kind == UiPrompt::SaveFile)
            return UiPrompt::Reply::file(m_savedAs);
        if (request.kind != UiPrompt::Message)
            return reply;
        const End end = m_run.end;
        if (request.text == QLatin1String("Printing is in progress. Do you want to cancel printing?")) {
            if (end == End::CloseNoThenStop) {
                reply.button = QMessageBox::No;
            } else {
                // The card at the printer comes out once the job is told
                // to stop.
                hvxprinter::release();
                reply.button = QMessageBox::Yes;
            }
        } else if (request.title == QLatin1String("Document")
                   && request.text.contains(QLatin1String("Do you want to save your changes?"))) {
            reply.button = end == End::CloseYesSave                                      ? QMessageBox::Save
                           : end == End::CloseYesDiscard || end == End::QuitYesDiscard ? QMessageBox::Discard
                                                                                         : QMessageBox::Cancel;
        } else if (request.text.startsWith(QLatin1String("Ribbon out"))) {
            ++m_tally.retried;
            for (const Step &s : m_run.inFaultBox)
                step(s);
            reply.button = QMessageBox::Retry;
        } else if (request.text.contains(QLatin1String(" cannot be printed:\n"))) {
            const QString which = request.text.section(QLatin1Char('\n'), 0, 0);
            // The first box of a record: the table changes, and Retry
            // draws the record again; the second leaves it out.
            if (m_recordBoxes.isEmpty() || m_recordBoxes.last() != which) {
                for (const Step &s : m_run.inRecordBox)
                    step(s);
                reply.button = QMessageBox::Retry;
            } else {
                reply.button = request.buttons & QMessageBox::Ignore ? QMessageBox::Ignore : QMessageBox::Cancel;
            }
            m_recordBoxes << which;
        }
        return reply;
    });

    const std::string call = "HVX_PR_PrintOneCard2W";
    if (m_faultCall)
        hvxprinter::failNext(call, 0x10041, m_faultCall);
    hvxprinter::gate(call);
    m_window->updateActions();
    m_window->on_print();
    if (!m_view->m_bPrinting)
        return QStringLiteral("the job did not start: %1").arg(UiPrompt::lastRequest().text);
    // Where the code and the counter print, read while the document is
    // there (an end may close it).
    m_raster = PrintRaster::forJob(printer->m_printJob);
    m_codePart = PanelCompare::onRaster(*m_view->frontScene(), m_raster, kCodeRect, 12);
    m_counterPart = PanelCompare::onRaster(*m_view->frontScene(), m_raster, kCounterRect, 12);
    int entered = 0;
    QElapsedTimer timer;
    timer.start();
    while (m_view && m_view->m_bPrinting) {
        if (timer.elapsed() > TestHarness::EventWaitMs)
            return QStringLiteral("the job does not end");
        if (!hvxprinter::waitUntilHeld(5)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            continue;
        }
        ++entered;
        for (const Step &s : m_atCall.value(entered))
            step(s);
        if (entered == m_stopCall && !endJob(printer))
            break;
        // The next call is held too; this one goes on and is done.
        const int done = calls(call);
        hvxprinter::gate(call);
        hvxprinter::release();
        while (calls(call) == done && timer.elapsed() < TestHarness::EventWaitMs)
            QThread::msleep(1);
    }
    UiPrompt::setHandler(nullptr);
    return QString();
}

bool Checker::endJob(DocumentPrinter *printer)
{
    ++m_tally.stopped;
    ++m_tally.ends[QLatin1String(endName(m_run.end))];
    m_endDone = true;
    const auto stop = [printer] {
        auto *cancel = printer->progressDialog()->findChild<QPushButton *>(QStringLiteral("BtnCancelJob"));
        QMetaObject::invokeMethod(cancel, "pressed");
    };
    switch (m_run.end) {
    case End::Stop:
        stop();
        return true;
    case End::CloseNoThenStop:
        m_window->mdiArea->closeActiveSubWindow();
        // The job goes on until it is stopped.
        if (m_view && m_view->m_bPrinting)
            stop();
        return true;
    case End::CloseYesSave:
    case End::CloseYesDiscard:
    case End::CloseYesCancel:
        // Yes lets the card at the printer come out and ends the job there.
        m_window->mdiArea->closeActiveSubWindow();
        break;
    case End::QuitYesDiscard:
    case End::QuitYesCancel:
        m_window->close();
        break;
    case End::ProgramEnds: {
        // No question: the window goes, as after a termination signal.
        static QStringList *kept = nullptr;
        static QtMessageHandler previous = nullptr;
        kept = &m_output;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            kept->append(text);
            if (previous)
                previous(type, context, text);
        });
        hvxprinter::release();
        m_window.reset();
        qInstallMessageHandler(previous);
        break;
    }
    }
    // A window closed goes once the events posted are handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_view && m_view->m_bPrinting;
}

// The current record is the last one printed (last, its values), where the
// table shows it now; the items show the table's current record.
QString Checker::checkCurrentRecord(const QStringList &last)
{
    CheckableTableModel *records = model();
    if (!records) {
        // Unbound while it printed: the items show no record.
        static const QRegularExpression aCode(QRegularExpression::anchoredPattern(QStringLiteral("C[0-9]{6}")));
        const QString shown = m_code->sourceText(false);
        return aCode.match(shown).hasMatch()
                   ? fail(QStringLiteral("the document has no binding, and its items show the code %1").arg(shown))
                   : QString();
    }
    DrawScene *front = m_view->frontScene();
    int found = -1;
    for (int row = 0; row < records->rowCount() && found < 0; ++row) {
        if (textsOf(records->record(row)) == last)
            found = row;
    }
    const int current = records->m_currentRow;
    if (found >= 0 && current != found)
        return fail(QStringLiteral("the current row is %1; the last record printed (%2) is row %3")
                        .arg(current)
                        .arg(last.join(QLatin1Char('|')))
                        .arg(found));
    if (current >= 0 && current < records->rowCount()) {
        const QStringList shown = textsOf(records->record(current));
        for (int column = 0; column < kColumns.size(); ++column) {
            const QString item = RecordText::of(front->m_dbDataMap.value(kColumns.at(column)));
            if (item != shown.at(column))
                return fail(QStringLiteral("the items show %1 of column %2; the current record holds %3")
                                .arg(item, kColumns.at(column), shown.at(column)));
        }
    }
    return QString();
}

QString Checker::check()
{
    // What should have come out: the planned records in order, each in its
    // copies, with the counter number of its place; a record no card can be
    // made of is named twice (Retry, then Ignore; Cancel when it is the
    // last) and left out; the job ends at the stop.
    struct Out
    {
        int card; // of m_planned
        int counter;
    };
    // The document is open still, or the end closed it.
    const bool open = m_view;
    if (open != (!m_endDone || documentStays(m_run.end)))
        return fail(QStringLiteral("the document is %1 after the job's end").arg(open ? "open" : "closed"));
    QList<Out> expected;
    QStringList boxes;
    QMap<int, int> copiesOut;
    int call = 0;
    int counter = m_run.counterStart;
    bool ended = false;
    for (int card = 0; card < m_planned.size() && !ended; ++card) {
        const Planned &p = m_planned.at(card);
        if (!p.makes()) {
            const QString which = QStringLiteral("Record %1 cannot be printed:").arg(p.row + 1);
            boxes << which << which;
            ended = card + 1 == m_planned.size();
            continue;
        }
        ++counter;
        for (int copy = 0; copy < m_run.copies && !ended; ++copy) {
            ++call;
            if (call == m_faultCall) {
                if (call == m_stopCall)
                    ended = true;
                ++call;
            }
            if (ended)
                break;
            expected << Out{card, counter};
            ++copiesOut[card];
            ended = call == m_stopCall;
        }
    }

    if (open) {
        const QString current = checkCurrentRecord(
            expected.isEmpty() ? textsOf(m_recordBefore) : textsOf(m_planned.at(expected.last().card).record));
        if (!current.isEmpty())
            return current;
    }

    // What came out.
    QList<int> good;
    for (int n = 1; n <= hvxprinter::lastCardNumber(duplex()); ++n) {
        const QJsonObject json = cardJson(duplex(), n);
        if (json.value(QStringLiteral("destination")).toString() != QLatin1String("reject tray"))
            good << n;
    }
    if (good.size() != expected.size())
        return fail(QStringLiteral("%1 cards came out, %2 were planned").arg(good.size()).arg(expected.size()));

    // The card drawn for each record planned, at the printer's raster
    // (while the document is open).
    DrawScene *front = open ? m_view->frontScene() : nullptr;
    const PrintRaster raster = m_raster;
    const QRect counterPart = m_counterPart;
    QMap<int, QPair<QImage, QImage>> drawn;
    auto drawnFor = [&](int card) {
        if (!drawn.contains(card)) {
            CardRenderer renderer(raster);
            emit m_view->databaseSelectionChanged(m_planned.at(card).record);
            emit m_view->updateSourceText(2);
            QImage color, black, overlay;
            renderer.renderSide(front, &color, &black, &overlay);
            drawn.insert(card, {color.convertToFormat(QImage::Format_ARGB32),
                                black.convertToFormat(QImage::Format_ARGB32)});
        }
        return drawn.value(card);
    };
    // The same card: every pixel but the counter's as drawn, within the
    // slight shading that a text's edges take from the font engine's cache.
    auto same = [&counterPart](const QImage &printed, const QImage &reference) {
        const QImage a = printed.convertToFormat(QImage::Format_ARGB32);
        if (a.size() != reference.size())
            return false;
        for (int y = 0; y < a.height(); ++y) {
            const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
            const auto *r = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                if (counterPart.contains(x, y))
                    continue;
                if (qAbs(qRed(p[x]) - qRed(r[x])) > 32 || qAbs(qGreen(p[x]) - qGreen(r[x])) > 32
                    || qAbs(qBlue(p[x]) - qBlue(r[x])) > 32)
                    return false;
            }
        }
        return true;
    };
    const int counterAfter = open ? m_counter->getCounterCurrent() : 0;
    const QRect codePart = m_codePart;
    for (int i = 0; i < good.size(); ++i) {
        const int n = good.at(i);
        const Planned &p = m_planned.at(expected.at(i).card);
        const QStringList want = textsOf(p.record);
        const QString what = QStringLiteral("card %1 (record %2, id %3)").arg(n).arg(p.row + 1).arg(want.at(0));
        const QImage black(cardFile(duplex(), n, QStringLiteral("front-black.png")));
        const QImage color(cardFile(duplex(), n, QStringLiteral("front-color.png")));
        const QStringList codes = code128In(black, codePart);
        if (codes != QStringList{want.at(2)})
            return fail(QStringLiteral("%1 shows the code %2, not %3")
                            .arg(what, codes.join(QLatin1Char('|')), want.at(2)));
        const QString number = QString::number(expected.at(i).counter).rightJustified(6, QLatin1Char('0'));
        const QStringList counters = code128In(black, counterPart);
        if (counters != QStringList{number})
            return fail(QStringLiteral("%1 shows the counter %2, not %3")
                            .arg(what, counters.join(QLatin1Char('|')), number));
        if (open) {
            const auto reference = drawnFor(expected.at(i).card);
            if (!same(color, reference.first) || !same(black, reference.second))
                return fail(QStringLiteral("%1 is not the card drawn for its record (%2)")
                                .arg(what, want.join(QLatin1Char('|'))));
        }
        const QString track = textOf(cardFile(duplex(), n, QStringLiteral("tracks.txt")))
                                  .section(QStringLiteral("track2: "), 1)
                                  .section(QLatin1Char('\n'), 0, 0);
        if (track != want.at(3))
            return fail(QStringLiteral("%1 has the track %2, not %3").arg(what, track, want.at(3)));
        const QString chip = textOf(cardFile(duplex(), n, QStringLiteral("chip.json")));
        const QByteArray block =
            VirtualCard::fromJson(QJsonDocument::fromJson(chip.toUtf8()).object()).block(4).toHex().toUpper();
        if (block != want.at(4).toLatin1())
            return fail(QStringLiteral("%1 has the chip block %2, not %3")
                            .arg(what, QString::fromLatin1(block), want.at(4)));
    }
    if (open)
        m_counter->setCounterCurrent(counterAfter);
    m_tally.cards += good.size();

    // The record boxes name the records by their rows as they stood.
    QStringList named;
    for (const QString &box : qAsConst(m_recordBoxes))
        named << box;
    if (named != boxes)
        return fail(QStringLiteral("the boxes named [%1], not [%2]")
                        .arg(named.join(QStringLiteral(", ")), boxes.join(QStringLiteral(", "))));
    m_tally.refused += boxes.size() / 2;

    // The summary, where the job ended before its end or left a record in
    // part.
    QList<int> printed, notPrinted;
    QMap<int, int> part;
    for (int card = 0; card < m_planned.size(); ++card) {
        const int row = m_planned.at(card).row;
        const int copies = copiesOut.value(card);
        if (copies >= m_run.copies)
            printed << row;
        else if (copies > 0)
            part[row] = copies;
        else
            notPrinted << row;
    }
    QString summary;
    if (m_planned.size() > 1 && ((ended && !notPrinted.isEmpty()) || !part.isEmpty())) {
        summary = QStringLiteral("%1\nRecords printed: %2")
                      .arg(ended ? QStringLiteral("Printing ended before every card was printed.")
                                 : QStringLiteral("Printing ended with records printed in part."),
                           printed.isEmpty() ? QStringLiteral("none") : runsOf(printed));
        if (!part.isEmpty()) {
            QStringList parts;
            for (auto it = part.cbegin(); it != part.cend(); ++it)
                parts << QStringLiteral("%1 (%2 of %3 copies)").arg(it.key() + 1).arg(it.value()).arg(m_run.copies);
            summary += QStringLiteral("\nRecords printed in part: ") + parts.join(QStringLiteral(", "));
        }
        summary += QStringLiteral("\nRecords not printed: ")
                   + (notPrinted.isEmpty() ? QStringLiteral("none") : runsOf(notPrinted));
    }
    // Told once, in a box; before the save question of a close; in the
    // program's output where it ended without questions.
    QStringList told;
    int toldAt = -1;
    int saveAskedAt = -1;
    const QList<UiPrompt::Request> asked = UiPrompt::history();
    for (int i = 0; i < asked.size(); ++i) {
        const UiPrompt::Request &r = asked.at(i);
        if (r.kind == UiPrompt::Message && r.text.startsWith(QLatin1String("Printing ended "))) {
            told << r.text;
            toldAt = i;
        }
        if (r.kind == UiPrompt::Message && r.text.contains(QLatin1String("Do you want to save your changes?")))
            saveAskedAt = i;
    }
    if (m_endDone && m_run.end == End::ProgramEnds) {
        if (!told.isEmpty())
            return fail(QStringLiteral("a box says \"%1\" while the program ends").arg(told.join('|')));
        told = m_output.filter(QRegularExpression(QStringLiteral("^Printing ended ")));
    }
    if (told != (summary.isEmpty() ? QStringList() : QStringList{summary}))
        return fail(QStringLiteral("the summary says \"%1\", not \"%2\"").arg(told.join('|'), summary));
    if (toldAt >= 0 && saveAskedAt >= 0 && toldAt > saveAskedAt)
        return fail(QStringLiteral("the summary comes after the save question"));
    if (m_endDone && m_run.end == End::CloseYesSave && saveAskedAt >= 0 && !QFile::exists(m_savedAs))
        return fail(QStringLiteral("the document was not saved"));

    return QString();
}

using OdbcFixture::WaitsToldAtOnce;

QString Checker::keptSource()
{
    // A document the job's end closed, or whose connect was undone while it
    // printed, keeps no data source.
    if (!m_view || m_view->m_dbControl.storedSourceType() < 0)
        return QString();
    const QString path = m_folder + QStringLiteral("/kept.tmb");
    if (!m_view->saveFile(path))
        return fail(QStringLiteral("the document cannot be saved"));
    m_window->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_view)
        return fail(QStringLiteral("the saved document does not close"));

    // The source is lost: the file (the registered source's database too)
    // is gone, or another program holds the database.
    const bool held = m_run.lost == Lost::Held;
    const QString file = m_run.source == Source::Odbc ? m_sqlite : m_file;
    const QString away = file + QStringLiteral(".away");
    const auto bringBack = qScopeGuard([&] {
        if (held) {
            (*m_holder)->release();
        } else {
            QFile::remove(file);
            QFile::rename(away, file);
        }
    });
    if (held) {
        if (!*m_holder)
            *m_holder = std::make_unique<OdbcFixture::LockHolder>(m_sqlite);
        if (!(*m_holder)->started() || !(*m_holder)->hold())
            return fail(QStringLiteral("the database cannot be held"));
    } else if (!QFile::rename(file, away)) {
        return fail(QStringLiteral("the source cannot be moved away"));
    }
    UiPrompt::setHandler([](const UiPrompt::Request &request) {
        if (request.kind == UiPrompt::Dialog && request.title == QLatin1String("Waiting for the database"))
            return UiPrompt::Reply::dialogDone(QDialog::Rejected);
        return UiPrompt::Reply();
    });
    const WaitsToldAtOnce toldAtOnce;
    UiPrompt::clearHistory();
    if (!m_window->loadFile(path, false))
        return fail(QStringLiteral("the saved document does not open: %1").arg(UiPrompt::lastRequest().text));
    m_view = m_window->activeMdiChild();
    if (held)
        (*m_holder)->release();
    const QString note = QStringLiteral("The document keeps its data source: it is saved with it, and opens it "
                                        "again when the document is opened next.");
    QString reason;
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.title == QLatin1String("Database Error") && request.text.endsWith(QLatin1Char('\n') + note))
            reason = request.text.chopped(note.size() + 1);
    }
    if (!m_view || m_view->m_dbControl.isOpen() || reason.isEmpty())
        return fail(QStringLiteral("the document opened again does not keep its source unopened: %1")
                        .arg(UiPrompt::lastRequest().text));

    // Print: no card, and why.
    const int cards = hvxprinter::lastCardNumber(duplex());
    UiPrompt::clearHistory();
    m_window->updateActions();
    m_window->on_print();
    const QString name = m_run.source == Source::Odbc ? QStringLiteral("ODBC[ PrintRuns ] [ Table: Cards ]")
                         : m_run.source == Source::Text ? m_file
                                                        : m_file + QStringLiteral(" [ Sheet: Staff ]");
    const QString why = QStringLiteral("No card is printed: the card takes values from database columns, and the "
                                       "records of the document's data source cannot be read.\n"
                                       "Data source: %1\n%2\n"
                                       "Connect the document to its data source again (Database > Connect) once "
                                       "it can be read.")
                            .arg(name, reason);
    const QList<UiPrompt::Request> asked = UiPrompt::history();
    if (asked.size() != 1 || asked.first().title != QLatin1String("Print Warning") || asked.first().text != why)
        return fail(QStringLiteral("Print of the document without its records asked %1 box(es), the last \"%2\"; "
                                   "not \"%3\"")
                        .arg(asked.size())
                        .arg(UiPrompt::lastRequest().text, why));
    if (m_view->m_bPrinting || hvxprinter::lastCardNumber(duplex()) != cards)
        return fail(QStringLiteral("the document without its records printed"));
    ++m_tally.keptSources[QStringLiteral("%1 %2")
                              .arg(m_run.source == Source::Odbc   ? "registered source"
                                   : m_run.source == Source::Text ? "text file"
                                                                  : "workbook",
                                   held ? "held" : "gone")];
    return QString();
}

QString Checker::go()
{
    DeviceFolder::fresh({DeviceFolder::printer(duplex(), u"Halvex M75", 1)});
    UiPrompt::clearHistory();
    const auto cleanUp = qScopeGuard([this] {
        UiPrompt::setHandler(nullptr);
        if (m_view) {
            m_view->m_bPrinting = false;
            m_view->undoStack()->setClean();
        }
        m_window.reset();
    });
    QString problem = bind();
    if (!problem.isEmpty())
        return fail(problem);
    layOut();
    for (const Step &s : m_run.before)
        step(s);
    // Records and boxes from here on are the job's.
    UiPrompt::clearHistory();
    problem = print();
    if (!problem.isEmpty())
        return fail(problem);
    if (m_planned.isEmpty())
        return QString();
    ++m_tally.runs;
    problem = check();
    if (!problem.isEmpty() || m_run.lost == Lost::None)
        return problem;
    return keptSource();
}

} // namespace

class TestPrintRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!OdbcFixture::registerSqliteDriver())
            QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        m_sqlite = TestHarness::sandbox() + QStringLiteral("/runs.sqlite");
        QVERIFY(OdbcFixture::makeTable(m_sqlite, QStringLiteral("Cards"), {QStringLiteral("id integer")}, {}));
        QVERIFY(OdbcFixture::addDataSource(QStringLiteral("PrintRuns"), m_sqlite));
        m_photos = TestHarness::makeFolder(QStringLiteral("photos"));
        for (int i = 0; i < kPhotos; ++i) {
            QImage photo(24, 24, QImage::Format_RGB32);
            photo.fill(QColor::fromHsv(i * 360 / kPhotos, 200, 220));
            // A mark that tells a turned or mirrored picture.
            photo.setPixel(2, 2, qRgb(0, 0, 0));
            QVERIFY(photo.save(QStringLiteral("%1/photo%2.png").arg(m_photos).arg(i)));
        }
        installPrintChipLink();
    }
    void cleanupTestCase() { PrintChip::setWorkBuilder({}); }

    void generatedRuns_data() { TestParts::addShares(3); }
    void generatedRuns()
    {
        QFETCH(int, share);
        QFETCH(int, shares);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_PRINTRECORDS_SEED", 20240902));
        const int runs = TestHarness::envNumber("TOMBRA_PRINTRECORDS_RUNS", 36);
        Checker::Tally total;
        int ran = 0;
        for (int i = 0; i < runs; ++i) {
            if (!TestParts::inShare(i))
                continue;
            ++ran;
            const Run run = generate(seed + quint32(i), i);
            Checker checker(run, m_photos, m_sqlite, &m_holder);
            const QString failure = checker.go();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            const Checker::Tally t = checker.tally();
            total.runs += t.runs;
            total.cards += t.cards;
            total.stopped += t.stopped;
            total.refused += t.refused;
            total.retried += t.retried;
            for (auto it = t.steps.cbegin(); it != t.steps.cend(); ++it)
                total.steps[it.key()] += it.value();
            for (auto it = t.ends.cbegin(); it != t.ends.cend(); ++it)
                total.ends[it.key()] += it.value();
            for (auto it = t.keptSources.cbegin(); it != t.keptSources.cend(); ++it)
                total.keptSources[it.key()] += it.value();
        }
        qInfo("%d of %d runs from seed %u (share %d of %d): %d jobs, %d cards read back, %d stopped, "
              "%d records refused, %d cards retried; steps while printing: %s; ends: %s; Print refused for a kept "
              "source: %s",
              ran, runs, seed, share + 1, shares, total.runs, total.cards, total.stopped, total.refused, total.retried,
              qPrintable(TestParts::countsText(total.steps)), qPrintable(TestParts::countsText(total.ends)),
              qPrintable(TestParts::countsText(total.keptSources)));
    }

private:
    QString m_sqlite;
    QString m_photos;
    std::unique_ptr<OdbcFixture::LockHolder> m_holder;
};

TOMBRA_TEST_MAIN(TestPrintRecords)
#include "tst_printrecords.moc"
