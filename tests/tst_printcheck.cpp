// The generated print check. A print run's result is either the card the
// record asks for, or a card that is not printed and an operator who knows
// it.
//
// Each run generates records (card numbers and names of every shape: long
// digit strings, signs, decimals with trailing zeros, exponents, -0, empty,
// other scripts, emoji, quotes, commas, line breaks), writes them as a text
// file bound to a document, ticks, sorts and filters the table through its
// undo steps, and prints a generated job on the printer device: all records,
// the ticked ones, a range or the current one; one or both sides; copies; a
// chip and a stripe; on a printer that takes both sides at once or one that
// takes them side by side and has neither reader nor encoder. It interrupts
// the job (pause and resume, pause and cancel, stop, faults at the printer's
// and the reader's calls answered with Retry or Cancel, a record that cannot
// be made answered with Retry, Ignore or Cancel) and then reads back
// every card that left the printer: its barcodes decoded from its panels, its
// tracks, its chip. The printer is of any resolution class of the printer
// catalogue (300, 300 x 600, 305 and 610 dpi), and the back holds groups of
// groups of shapes, turned, mirrored and now and then locked. The oracle:
// - every card that came out is the card of a record asked for, its values
//   as written, no more often than the copies asked, in the order asked,
//   with the counter number of its place among the cards printed;
// - every record asked for and not printed was named to the operator (an
//   error box while it was under way, a box naming the record) or lies after
//   the point where the operator stopped; a record left out on Ignore is
//   left out alone, the records after it print; a run without a box and
//   without a stop prints every record; no record that plainly prints is
//   refused;
// - no card stays in the printer, a spoiled card is in the reject tray;
// - the counter moved once per record printed, the current record is the
//   last record printed, the progress dialog counted the cards that came out;
// - every panel printed is the side drawn at its own resolution (300 dpi)
//   and scaled to the printer's, but for the items that show the record;
//   after the job the sides are drawn as before.
//
// The suite runs a fixed number of runs from a fixed seed, in four shares
// that the program's parts run side by side (support/TestParts.h): share k
// runs every fourth run from the k-th. Longer runs (the test library ends
// a test function after five minutes unless told):
//   TOMBRA_PRINTCHECK_RUNS=<runs> TOMBRA_PRINTCHECK_SEED=<first seed>
//   QTEST_FUNCTION_TIMEOUT=<ms> tst_printcheck
// (the three variables in the environment of one command)
// A failure names the seed of its run; that seed with one run repeats it.

#include "support/ChipEntries.h"
#include "support/Decoders.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "tst_panelcompare.h"
#include "tst_printfixture.h"

#include "core/AppEvent.h"
#include "core/RecordText.h"
#include "database/CheckableTableModel.h"
#include "database/DBControl.h"
#include "database/DbUndoCommands.h"
#include "items/GraphicsMagTrackItem.h"
#include "platform/dcrf32/control.h"
#include "printing/PrintChip.h"
#include "smartcardui/PrintChipLink.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QUndoStack>

#include <random>

using namespace PrintFixture;

namespace {

// ---------------------------------------------------------------------------
// Generated values

class Random
{
public:
    explicit Random(quint32 seed)
        : m_engine(seed)
    {
    }
    // 0 .. n-1
    int below(int n) { return n <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(m_engine)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T &pick(const QList<T> &list) { return list.at(below(list.size())); }

private:
    std::mt19937 m_engine;
};

const QStringList &nameShapes()
{
    static const QStringList shapes{
        QStringLiteral("Ann Lee"),
        QStringLiteral("Ελένη Παπαδοπούλου"),
        QStringLiteral("Дмитрий Иванов"),
        QStringLiteral("فاطمة الزهراء"),
        QStringLiteral("דוד כהן"),
        QStringLiteral("अनीता शर्मा"),
        QStringLiteral("王小明"),
        QStringLiteral("さくら 山田"),
        QStringLiteral("김민준"),
        QStringLiteral("สมชาย ใจดี"),
        QStringLiteral("Արամ Պետրոսյան"),
        QStringLiteral("ნინო ბერიძე"),
        QStringLiteral("அருண் குமார்"),
        QStringLiteral("সুমন দাস"),
        QStringLiteral("አበበ ቢቂላ"),
        QStringLiteral("Zoë Ærøskøbing-Nguyễn"),
        QStringLiteral("Sam 😀"),
        QStringLiteral("👩‍🚀 Kim"),
        QStringLiteral("O\"Brien \"Bo\""),
        QStringLiteral("Lee, Ann"),
        QStringLiteral("Ann\nLee"),
        QStringLiteral("a;b,c\"d\"\ne"),
        QString(),
    };
    return shapes;
}

QString longName(Random &rng)
{
    QString name;
    while (name.size() < 310)
        name += rng.pick(nameShapes().mid(0, 18)) + QLatin1Char(' ');
    name.truncate(310);
    // Not half of a character.
    if (name.at(name.size() - 1).isHighSurrogate())
        name.chop(1);
    return name.trimmed();
}

const QStringList &numberShapes()
{
    static const QStringList shapes{
        QStringLiteral("8944000000000000001"),
        QStringLiteral("12345678901234567890"),
        QStringLiteral("000123"),
        QStringLiteral("0042"),
        QStringLiteral("+4420"),
        QStringLiteral("-17"),
        QStringLiteral("1.50"),
        QStringLiteral("2.0"),
        QStringLiteral("1e3"),
        QStringLiteral("2E-5"),
        QStringLiteral("-0"),
        QStringLiteral("4711"),
        QStringLiteral("1234567.5"),
        QStringLiteral("100001"),
        QString(),
        QStringLiteral("١٢٣"),
        QStringLiteral("１２３"),
        QStringLiteral("12\n34"),
        QStringLiteral("A-17"),
        QStringLiteral("NR 5,7"),
    };
    return shapes;
}

struct Record
{
    QString id;
    QString name;
    QString number;
    QString chip; // 32 hex digits, or a value no chip takes
};

// Whether a record prints on any card of the generated layouts: a number of
// printable ASCII that the track takes too, a short name, a chip value.
bool plainlyPrints(const Record &r)
{
    static const QRegularExpression number(QStringLiteral("^[0-9A-Z+\\-. ]{1,24}$"));
    static const QRegularExpression chip(QStringLiteral("^[0-9A-F]{32}$"));
    if (!number.match(r.number.toUpper()).hasMatch())
        return false;
    if (r.name.isEmpty() || r.name.size() > 40)
        return false;
    return chip.match(r.chip).hasMatch();
}

QString csvField(const QString &value)
{
    if (!value.contains(QRegularExpression(QStringLiteral("[\",\\n\\r]"))))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray csv(const QList<Record> &records)
{
    QString text = QStringLiteral("Id,Name,Number,Chip\r\n");
    for (const Record &r : records)
        text += QStringList{csvField(r.id), csvField(r.name), csvField(r.number), csvField(r.chip)}.join(
                    QLatin1Char(','))
                + QStringLiteral("\r\n");
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// ---------------------------------------------------------------------------
// The generated run

enum class Mode { Current = 0, All = 1, Ticked = 2, Range = 3 };
enum class Interruption { None, Fault, PauseResume, PauseCancel, Stop };

// A step on the record table before printing, as the record dock makes it.
struct TableStep
{
    enum Kind { Tick, Untick, Sort, Filter, Undo } kind = Tick;
    QString id;       // Tick, Untick
    int column = 0;   // Sort
    QString filter;   // Filter: the Id bound
    bool below = true;
};

struct Run
{
    quint32 seed = 0;
    QList<Record> records;
    QString current;   // the Id current before the steps
    QList<TableStep> steps;
    bool simplex = false;
    int copies = 1;
    bool front = true;
    bool back = false;
    Mode mode = Mode::All;
    int rangeFirst = 1; // 1-based, as the dialog takes them
    int rangeLast = 1;
    bool stripe = false;
    bool hico = false;
    bool chip = false;
    bool uid = false;
    int counterStart = 0;
    int counterStep = 1;
    Interruption interruption = Interruption::None;
    bool readerFault = false;
    QString faultCall;
    uint faultCode = 0;
    int faultNth = 1;
    int interruptAt = 1; // the print call held for pause and stop
    QList<QMessageBox::StandardButton> answers;
    bool resume = false; // a second job after an interrupted one
    // The printer's resolution class: 0 300 dpi, 1 300 x 600, 2 305, 3 610.
    int rasterClass = 0;
    QString driver = QStringLiteral("Halvex M75");
    quint32 shapes = 0; // the seed of the shapes on the back

    QString describe() const
    {
        QStringList d;
        d << QStringLiteral("seed %1").arg(seed) << QStringLiteral("%1 records").arg(records.size())
          << (simplex ? QStringLiteral("side by side") : QStringLiteral("both sides in one call"))
          << QStringLiteral("copies %1").arg(copies)
          << QStringLiteral("sides %1%2").arg(front ? "F" : "").arg(back ? "B" : "")
          << QStringLiteral("mode %1").arg(int(mode));
        if (mode == Mode::Range)
            d << QStringLiteral("range %1-%2").arg(rangeFirst).arg(rangeLast);
        if (stripe)
            d << (hico ? QStringLiteral("HICO") : QStringLiteral("LOCO"));
        if (chip)
            d << (uid ? QStringLiteral("chip with UID") : QStringLiteral("chip"));
        QStringList steps;
        for (const TableStep &s : this->steps) {
            switch (s.kind) {
            case TableStep::Tick: steps << QStringLiteral("tick %1").arg(s.id); break;
            case TableStep::Untick: steps << QStringLiteral("untick %1").arg(s.id); break;
            case TableStep::Sort: steps << QStringLiteral("sort %1").arg(s.column); break;
            case TableStep::Filter:
                steps << QStringLiteral("filter %1 %2").arg(s.below ? "<" : ">=").arg(s.filter);
                break;
            case TableStep::Undo: steps << QStringLiteral("undo"); break;
            }
        }
        if (!steps.isEmpty())
            d << QStringLiteral("steps [%1]").arg(steps.join(QStringLiteral(", ")));
        switch (interruption) {
        case Interruption::None: break;
        case Interruption::Fault:
            d << QStringLiteral("fault %1 0x%2 at %3").arg(faultCall).arg(faultCode, 0, 16).arg(faultNth);
            break;
        case Interruption::PauseResume: d << QStringLiteral("pause and resume at print %1").arg(interruptAt); break;
        case Interruption::PauseCancel: d << QStringLiteral("pause and cancel at print %1").arg(interruptAt); break;
        case Interruption::Stop: d << QStringLiteral("stop at print %1").arg(interruptAt); break;
        }
        QStringList answers;
        for (QMessageBox::StandardButton b : this->answers)
            answers << (b == QMessageBox::Retry ? QStringLiteral("R")
                        : b == QMessageBox::Ignore ? QStringLiteral("I")
                                                   : QStringLiteral("C"));
        d << QStringLiteral("answers %1").arg(answers.join(QString()));
        if (resume)
            d << QStringLiteral("resume");
        d << QStringLiteral("%1%2").arg(driver, rasterClass == 1 ? QStringLiteral(" 300 x 600") : QString())
          << QStringLiteral("shapes %1").arg(shapes);
        return d.join(QStringLiteral("; "));
    }
};

QString hexChip(Random &rng)
{
    static const char digits[] = "0123456789ABCDEF";
    QString chip = QStringLiteral("C");
    while (chip.size() < 32)
        chip += QLatin1Char(digits[rng.below(16)]);
    return chip;
}

Run generate(quint32 seed)
{
    Random rng(seed);
    Run run;
    run.seed = seed;
    const int count = rng.between(1, 7);
    for (int i = 0; i < count; ++i) {
        Record r;
        r.id = QStringLiteral("R%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        // Mostly values that print, so that runs print many cards; now and
        // then one that no barcode, track or chip takes.
        static const QStringList names = nameShapes().mid(0, nameShapes().size() - 1);
        static const QStringList numbers = numberShapes().mid(0, 14) + QStringList{"A-17", "NR 5,7"};
        r.name = rng.chance(8) ? longName(rng) : rng.pick(rng.chance(90) ? names : nameShapes());
        r.number = rng.pick(rng.chance(80) ? numbers : numberShapes());
        r.chip = rng.chance(10) ? QStringLiteral("not hex, not a chip block value") : hexChip(rng);
        run.records << r;
    }
    run.current = run.records.at(rng.below(count)).id;

    const int steps = rng.between(0, 6);
    for (int i = 0; i < steps; ++i) {
        TableStep s;
        const int kind = rng.below(10);
        if (kind < 5) {
            s.kind = TableStep::Tick;
            s.id = rng.pick(run.records).id;
        } else if (kind < 6) {
            s.kind = TableStep::Untick;
            s.id = rng.pick(run.records).id;
        } else if (kind < 8) {
            s.kind = TableStep::Sort;
            s.column = rng.below(3);
        } else if (kind < 9) {
            s.kind = TableStep::Filter;
            s.filter = rng.pick(run.records).id;
            s.below = rng.chance(50);
        } else {
            s.kind = TableStep::Undo;
        }
        run.steps << s;
    }

    run.simplex = rng.chance(30);
    run.copies = rng.chance(20) ? 2 : 1;
    const int sides = rng.below(3);
    run.front = sides != 1;
    run.back = sides != 0;
    run.mode = Mode(rng.below(4));
    run.rangeFirst = rng.between(1, count);
    run.rangeLast = rng.between(run.rangeFirst, count);
    run.stripe = rng.chance(25);
    run.hico = rng.chance(50);
    run.chip = rng.chance(20);
    run.uid = run.chip && rng.chance(40);
    // A job that only encodes.
    if ((run.stripe || run.chip) && !run.uid && rng.chance(15))
        run.front = run.back = false;
    run.counterStart = rng.between(0, 999990);
    run.counterStep = rng.between(1, 3);

    const int interruption = rng.below(10);
    if (interruption < 4) {
        run.interruption = Interruption::Fault;
        run.readerFault = run.chip && rng.chance(40);
        if (run.readerFault) {
            run.faultCall = rng.pick(QList<QString>{"dc_write_hex", "dc_authentication_pass_hex", "dc_card_n_hex", "*"});
            run.faultCode = uint(rng.pick(QList<int>{-1, 1, 4, -16}));
        } else {
            run.faultCall = rng.pick(QList<QString>{"HVX_PR_PrintOneCard2W", "HVX_PR_PrintOneCard2W",
                                                     "HVX_PR_ExecCommandW", "HVX_PR_EncodeTrackW",
                                                     "HVX_PR_GetPrinterInfoW", "*"});
            run.faultCode = rng.pick(QList<uint>{0x10041, 0x10010, 0x11014, 0x12006, 0x11006});
        }
        run.faultNth = rng.between(1, 5);
    } else if (interruption < 5) {
        run.interruption = Interruption::PauseResume;
    } else if (interruption < 7) {
        run.interruption = Interruption::PauseCancel;
    } else if (interruption < 8) {
        run.interruption = Interruption::Stop;
    }
    run.interruptAt = rng.between(1, 4);
    // A box without Ignore takes Cancel for it.
    for (int i = 0; i < 4; ++i)
        run.answers << rng.pick(QList<QMessageBox::StandardButton>{QMessageBox::Retry, QMessageBox::Retry,
                                                                   QMessageBox::Ignore, QMessageBox::Cancel});
    run.resume = rng.chance(40);
    // Drawn last, so the runs before them keep their draws.
    static const QList<QStringList> drivers{{"Halvex M75", "Halvex M63"},
                                            {"Halvex M75"},
                                            {"Halvex T140", "Halvex T180"},
                                            {"Halvex T470", "Halvex T470A", "Halvex T490"}};
    run.rasterClass = rng.below(drivers.size());
    run.driver = rng.pick(drivers.at(run.rasterClass));
    run.shapes = quint32(rng.below(1 << 30));
    return run;
}

// ---------------------------------------------------------------------------
// The card layout, in scene pixels of a landscape side at 300 dpi

// Symbols lie at least 30 pixels apart, so each is read alone.
const QRect kIdRect(20, 10, 400, 90);
const QRect kNumberRect(20, 140, 600, 140);
const QRect kCounterRect(20, 320, 400, 90);
const QRect kUidRect(660, 390, 330, 90);
const QRect kNameQrRect(660, 10, 335, 335);
const QRect kNameTextRect(20, 450, 600, 180);
const QRect kBackIdRect(20, 450, 440, 100);

GraphicsBarCodeItem *addBarcode(PrintDocument &doc, DrawScene *side, const QRect &rect, bool twoD,
                                const QString &name)
{
    auto *item = doc.add(side, new GraphicsBarCodeItem(rect, twoD, QStringLiteral("x")));
    item->setObjectName(name);
    if (twoD)
        item->setBarcodeType2D(GraphicsBarCodeItem::QRCODE);
    else
        item->setBarcodeType(GraphicsBarCodeItem::CODE128);
    item->setHideText(true);
    item->setBlackType(GraphicsItem::K);
    return item;
}

GraphicsBarCodeItem *addColumnBarcode(PrintDocument &doc, DrawScene *side, const QRect &rect, bool twoD,
                                      const QString &column, const QString &name)
{
    GraphicsBarCodeItem *item = addBarcode(doc, side, rect, twoD, name);
    item->setTextSource(GraphicsItem::Database);
    item->setDbColumn(column);
    return item;
}

// Lets the GUI thread take the events that come within ms milliseconds,
// waiting for them rather than asking again and again (the worker needs the
// processor more).
void waitForEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until the job ends.
bool finish(PrintDocument &doc)
{
    QElapsedTimer timer;
    timer.start();
    while (doc.view && doc.view->m_bPrinting && timer.elapsed() < TestHarness::EventWaitMs)
        waitForEvents(5);
    return doc.view && !doc.view->m_bPrinting;
}

// ---------------------------------------------------------------------------
// Reading a card back

// Where a rectangle of the side lands on the printer's raster (the side is
// stretched to the raster), with a quiet margin around it.
QRect onRaster(const QRect &scene, const QSizeF &sceneSize, const QSize &raster)
{
    const double sx = raster.width() / sceneSize.width();
    const double sy = raster.height() / sceneSize.height();
    const QRect r(int(scene.x() * sx), int(scene.y() * sy), int(scene.width() * sx + 1), int(scene.height() * sy + 1));
    return r.adjusted(-12, -12, 12, 12).intersected(QRect(QPoint(0, 0), raster));
}

// The texts of the symbols of one format that a decoder finds in a part of
// a panel: zbar reads Code 128, zxing QR Code.
QStringList symbols(const QVector<QPair<QString, QString>> &found, const char *format)
{
    QStringList texts;
    for (const auto &symbol : found) {
        if (symbol.first == QLatin1String(format))
            texts << symbol.second;
    }
    return texts;
}

QStringList linear(const QImage &panel, const QRect &part)
{
    return symbols(Decoders::zbar(panel.copy(part)), "CODE-128");
}

QStringList qr(const QImage &panel, const QRect &part)
{
    return symbols(Decoders::zxing(panel.copy(part)), "QRCode");
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One card that left the printer, as read back.
struct ReadCard
{
    int number = 0;
    bool finished = false;
    bool rejected = false;
    bool printed = false; // it got a panel
    QString frontId, backId, number_, name, counter, uid;
    QString chipUid;
    QString track1;
    bool hasTracks = false;
    QByteArray chipBlock;
    QString problem; // what could not be read
};

// ---------------------------------------------------------------------------

class Checker
{
public:
    explicit Checker(const Run &run)
        : m_run(run)
    {
    }

    // The run; empty when the oracle holds, else what failed.
    QString go();

    // What the run's jobs did: cards that came out as asked, cards in the
    // reject tray, records refused, other error boxes, jobs stopped, jobs
    // that named the records they left.
    struct Tally
    {
        int cards = 0;
        int rejected = 0;
        int refused = 0;
        int errors = 0;
        int stopped = 0;
        int summaries = 0;
        Tally &operator+=(const Tally &o)
        {
            summaries += o.summaries;
            cards += o.cards;
            rejected += o.rejected;
            refused += o.refused;
            errors += o.errors;
            stopped += o.stopped;
            return *this;
        }
    };
    Tally tally() const { return m_tally; }

private:
    QString fail(const QString &what) { return m_run.describe() + QStringLiteral("\n  ") + what; }
    const Record *record(const QString &id) const
    {
        for (const Record &r : m_run.records) {
            if (r.id == id)
                return &r;
        }
        return nullptr;
    }
    bool visible(const QString &id) const;
    QString bind(PrintDocument &doc);
    void layOut(PrintDocument &doc);
    void layOutShapes(PrintDocument &doc);
    QString comparePanels(const ReadCard &card, const QString &side, const QString &file);
    QString applySteps(PrintDocument &doc);
    QString printJob(PrintDocument &doc, int job);
    QString drive(PrintDocument &doc);
    QList<ReadCard> readCards(PrintDocument &doc, int from);
    QString check(PrintDocument &doc, const QList<QString> &asked, int fromCard, int rowBefore);

    const Run &m_run;
    std::u16string m_printer;
    QString m_table;
    CheckableTableModel *m_model = nullptr;
    QUndoStack *m_stack = nullptr;

    // What the table should be: the filter, the ticked records, the current
    // record; one state per undo step.
    struct TableState
    {
        QString filter;
        bool below = true;
        QSet<QString> ticked;
        QString current;
    };
    QList<TableState> m_states;

    // Operator-visible events of the job under way.
    struct Box
    {
        QString title;
        QString text;
        bool record = false; // a record the print run refused
        bool ignored = false; // ... and left out, going on with the next
        bool summary = false; // the records printed and left, as a job ends early
    };
    // The boxes the operator saw during the job under way.
    QList<Box> boxes() const;
    int m_answersUsed = 0;
    // The record boxes answered with Ignore, by their text.
    QStringList m_ignored;
    bool m_stopped = false;
    bool m_jobRan = false;
    Tally m_tally;
    // The counter number of the next record printed.
    int m_nextCounter = 0;
    GraphicsBarCodeItem *m_counter = nullptr;

    // The printer's raster, the panels each side should print (drawn before
    // the job at the side's own resolution) and where the sides were drawn.
    PrintRaster m_raster;
    PanelCompare::Panels m_frontPanels;
    PanelCompare::Panels m_backPanels;
    DrawScene *m_front = nullptr;
    DrawScene *m_back = nullptr;
};

QList<Checker::Box> Checker::boxes() const
{
    QList<Box> found;
    for (const UiPrompt::Request &request : UiPrompt::history()) {
        if (request.kind != UiPrompt::Message || request.title == QLatin1String("Save File"))
            continue;
        Box box;
        box.title = request.title;
        box.text = request.text;
        box.record = request.text.contains(QStringLiteral(" cannot be printed:\n"));
        box.summary = request.text.startsWith(QStringLiteral("Printing ended before every card was printed.\n"));
        box.ignored = box.record && m_ignored.contains(request.text);
        found << box;
    }
    return found;
}

bool Checker::visible(const QString &id) const
{
    const TableState &s = m_states.last();
    if (s.filter.isEmpty())
        return true;
    return s.below ? id < s.filter : id >= s.filter;
}

QString Checker::bind(PrintDocument &doc)
{
    const QString folder = TestHarness::makeFolder(QStringLiteral("table"));
    m_table = QStringLiteral("cards.csv");
    if (!TestHarness::writeFile(folder + QLatin1Char('/') + m_table, csv(m_run.records)))
        return QStringLiteral("the table file cannot be written");
    DBControl &binding = doc.view->m_dbControl;
    binding.m_tableName = m_table;
    binding.m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=%1").arg(folder);
    if (!binding.reconnect(DbTextFile) || !binding.m_model)
        return QStringLiteral("the table does not bind: %1").arg(UiPrompt::lastRequest().text);
    m_model = binding.m_model;
    m_stack = doc.view->undoStack();
    if (m_model->rowCount() != m_run.records.size())
        return QStringLiteral("the table has %1 rows, not %2").arg(m_model->rowCount()).arg(m_run.records.size());
    // The table holds the records as written (the file is in their order).
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QSqlRecord read = m_model->record(row);
        const Record &r = m_run.records.at(row);
        const QStringList values{r.id, r.name, r.number, r.chip};
        for (int column = 0; column < values.size(); ++column) {
            const QString text = RecordText::of(read.value(column));
            if (text != values.at(column))
                return QStringLiteral("row %1 of the table holds \"%2\" in column %3, the file \"%4\"")
                    .arg(row)
                    .arg(text)
                    .arg(column)
                    .arg(values.at(column));
        }
    }
    return QString();
}

void Checker::layOut(PrintDocument &doc)
{
    addColumnBarcode(doc, doc.front, kIdRect, false, QStringLiteral("Id"), QStringLiteral("FrontId"));
    addColumnBarcode(doc, doc.front, kNumberRect, false, QStringLiteral("Number"), QStringLiteral("Number"));
    addColumnBarcode(doc, doc.front, kNameQrRect, true, QStringLiteral("Name"), QStringLiteral("NameQr"));
    m_counter = addBarcode(doc, doc.front, kCounterRect, false, QStringLiteral("Counter"));
    m_counter->setTextSource(GraphicsItem::PrintCounter);
    m_counter->setTextUpdated(GraphicsItem::beforePrint);
    m_counter->setCounterDigits(6);
    m_counter->setCounterStep(m_run.counterStep);
    m_counter->setCounterCurrent(m_run.counterStart);
    m_nextCounter = m_run.counterStart + m_run.counterStep;
    GraphicsSimpleTextItem *name = doc.addColumnText(doc.front, kNameTextRect, QStringLiteral("Name"));
    name->setBlackType(GraphicsItem::YMC);
    addColumnBarcode(doc, doc.back, kBackIdRect, false, QStringLiteral("Id"), QStringLiteral("BackId"));

    if (m_run.stripe) {
        doc.back->setMagCardType(m_run.hico ? DrawScene::HICO : DrawScene::LOCO);
        for (QGraphicsItem *item : doc.back->items()) {
            auto *track = dynamic_cast<GraphicsMagTrackItem *>(item);
            if (track && track->objectName() == QLatin1String("Track 1")) {
                track->setTextSource(GraphicsItem::Database);
                track->setDbColumn(QStringLiteral("Number"));
            }
        }
    }
    if (m_run.chip) {
        doc.front->setContactlessCardType(DrawScene::M1);
        doc.front->m_m1Blocks = {ChipEntries::m1Block(1, 0, QString(), QStringLiteral("Chip"))};
        if (m_run.uid) {
            GraphicsBarCodeItem *uid = addBarcode(doc, doc.front, kUidRect, false, QStringLiteral("Uid"));
            uid->setTextSource(GraphicsItem::SmartCardUID);
        }
    }
    layOutShapes(doc);
}

// Groups of groups of shapes on the back, away from its barcode, with
// turned and mirrored members and turned groups, one member now and then
// locked; and one shape alone.
void Checker::layOutShapes(PrintDocument &doc)
{
    Random rng(m_run.shapes);
    DrawScene *side = doc.back;
    auto shape = [&rng, side](const QPointF &centre) {
        PanelCompare::Shape s;
        s.kind = rng.below(5);
        const double w = rng.between(12, 70);
        const double h = rng.between(8, 50);
        s.box = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
        s.angle = rng.pick(QList<double>{0, 0, 30, 90, 135, 180, 250, 333.5});
        s.horizontalMirror = rng.chance(40);
        s.verticalMirror = rng.chance(30);
        s.fill = rng.pick(QList<QColor>{Qt::red, Qt::green, Qt::blue, Qt::black, QColor(255, 200, 0), Qt::magenta});
        s.outline = rng.pick(QList<int>{0, 0, 1, 2, 5, 10});
        s.black = GraphicsItem::BlackType(rng.below(3));
        return PanelCompare::addShape(side, s);
    };
    const QPointF centre(760, 300);
    QList<GraphicsItem *> members;
    QList<QGraphicsItem *> level;
    const int depth = rng.between(1, 3);
    for (int d = 0; d < depth; ++d) {
        const int count = rng.between(d == 0 ? 2 : 1, 3);
        for (int i = 0; i < count; ++i) {
            GraphicsItem *item = shape(centre + QPointF(rng.between(-60, 60), rng.between(-50, 50)));
            members << item;
            level << item;
        }
        GraphicsItemGroup *group = side->createGroup(level);
        group->setRotation(rng.pick(QList<double>{0, 0, 15, 90, 200, 301.25}));
        group->normalizeGeometry();
        level = {group};
    }
    // The whole tree about the centre, however its turns moved it.
    QRectF drawn;
    for (GraphicsItem *item : qAsConst(members))
        drawn |= item->sceneBoundingRect();
    level.first()->moveBy(centre.x() - drawn.center().x(), centre.y() - drawn.center().y());
    if (rng.chance(30))
        members.at(rng.below(members.size()))->setItemLock(true);
    shape(QPointF(560, 70));
}

QString Checker::applySteps(PrintDocument &doc)
{
    TableState first;
    first.current = m_run.current;
    m_states = {first};
    m_model->m_currentRow = -1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->record(row).value(QStringLiteral("Id")).toString() == m_run.current)
            m_model->m_currentRow = row;
    }
    auto idAt = [this](int row) { return m_model->record(row).value(QStringLiteral("Id")).toString(); };
    auto rowOf = [this](const QString &id) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->record(row).value(QStringLiteral("Id")).toString() == id)
                return row;
        }
        return -1;
    };
    QList<int> pushed; // how many states each undo step added
    for (const TableStep &step : m_run.steps) {
        TableState next = m_states.last();
        switch (step.kind) {
        case TableStep::Tick:
        case TableStep::Untick: {
            const int row = rowOf(step.id);
            const bool tick = step.kind == TableStep::Tick;
            if (row < 0 || next.ticked.contains(step.id) == tick)
                continue; // not shown, or no change: the record dock offers no such step
            m_stack->push(new DbSetRowCheckCommand(doc.view, m_model->index(row, 0), tick ? 2 : 0));
            if (tick)
                next.ticked.insert(step.id);
            else
                next.ticked.remove(step.id);
            break;
        }
        case TableStep::Sort:
            m_stack->push(new DbSortFilterCommand(doc.view, step.column, m_model->nextSortOrder(step.column),
                                                  QString(), {}, DbSortFilterCommand::KeepCurrentRecord));
            break;
        case TableStep::Filter: {
            next.filter = step.filter;
            next.below = step.below;
            const QString filter =
                QStringLiteral("\"Id\" %1 '%2'").arg(step.below ? QStringLiteral("<") : QStringLiteral(">="), step.filter);
            m_stack->push(new DbSortFilterCommand(doc.view, -1, Qt::AscendingOrder, filter, {},
                                                  DbSortFilterCommand::KeepCurrentRecord));
            break;
        }
        case TableStep::Undo:
            if (m_stack->canUndo() && m_states.size() > 1) {
                m_stack->undo();
                m_states.removeLast();
            }
            continue;
        }
        // The record current before a sort or filter stays current when it
        // still shows, else the first row is.
        const QString currentBefore = m_states.last().current;
        m_states << next;
        if (step.kind == TableStep::Sort || step.kind == TableStep::Filter) {
            const QString first = m_model->rowCount() > 0 ? idAt(0) : QString();
            m_states.last().current = rowOf(currentBefore) >= 0 ? currentBefore : first;
        }
    }
    // The table as expected: the records the filter lets through, the ticks.
    const TableState &state = m_states.last();
    QSet<QString> shown;
    QSet<QString> ticked;
    for (int row = 0; row < m_model->rowCount(); ++row)
        shown.insert(m_model->record(row).value(QStringLiteral("Id")).toString());
    for (int row : m_model->checkedRows())
        ticked.insert(m_model->record(row).value(QStringLiteral("Id")).toString());
    QSet<QString> expectedShown;
    QSet<QString> expectedTicked;
    for (const Record &r : m_run.records) {
        if (visible(r.id)) {
            expectedShown.insert(r.id);
            if (state.ticked.contains(r.id))
                expectedTicked.insert(r.id);
        }
    }
    if (shown != expectedShown)
        return QStringLiteral("the table shows %1, not %2").arg(QStringList(shown.values()).join(','),
                                                                 QStringList(expectedShown.values()).join(','));
    if (ticked != expectedTicked)
        return QStringLiteral("the ticked records are %1, not %2")
            .arg(QStringList(ticked.values()).join(','), QStringList(expectedTicked.values()).join(','));
    const int current = m_model->m_currentRow;
    const QString currentId =
        current >= 0 && current < m_model->rowCount() ? m_model->record(current).value("Id").toString() : QString();
    if (!state.current.isEmpty() && currentId != state.current)
        return QStringLiteral("the current record is %1, not %2").arg(currentId, state.current);
    return QString();
}

QString Checker::go()
{
    startAfresh();
    {
        // Both printers of the run's driver, and so of its resolution.
        const std::u16string driver = m_run.driver.toStdU16String();
        hvxprinter::PrinterSetup one = DeviceFolder::printer(duplex(), driver, 1);
        hvxprinter::PrinterSetup two = DeviceFolder::printer(simplex(), driver, 2, 0);
        two.cardReader = false;
        two.magnetic = false;
        one.resolutionChoice = two.resolutionChoice = m_run.rasterClass == 1 ? 1 : 0;
        DeviceFolder::fresh({one, two});
    }
    m_printer = m_run.simplex ? simplex() : duplex();
    // The device writes plain bitmaps: read back at once, no compression.
    AppSettings::setValue(QStringLiteral("Device"), QStringLiteral("ImageFormat"), QStringLiteral("bmp"));
    // The device reads the settings file; the program writes it soon after a change.
    AppSettings::sync();
    Dcrf32Control::setStateFolder(QString());
    Dcrf32Control::resetDevice();

    PrintDocument doc;
    // The record dock: an announced row becomes the current record.
    QObject::connect(AppEvent::instance(), &AppEvent::changeDbIndexSignal, &doc.owner, [this](int row) {
        if (m_model)
            m_model->m_currentRow = row;
    });
    if (const QString error = bind(doc); !error.isEmpty())
        return fail(error);
    layOut(doc);
    if (const QString error = applySteps(doc); !error.isEmpty())
        return fail(error);
    doc.printer->m_printJob.setPrinterName(QString::fromStdU16String(m_printer));

    // Every box the operator sees is answered as the run says, then Cancel.
    UiPrompt::setHandler([this](const UiPrompt::Request &request) {
        if (request.kind != UiPrompt::Message)
            return UiPrompt::Reply::cancel();
        if (!(request.buttons & (QMessageBox::Retry | QMessageBox::Cancel)))
            return UiPrompt::Reply::button_(QMessageBox::Ok);
        const bool question = request.buttons & QMessageBox::Retry;
        QMessageBox::StandardButton answer = question && m_answersUsed < m_run.answers.size()
                                                 ? m_run.answers.at(m_answersUsed++)
                                                 : QMessageBox::Cancel;
        if (!(request.buttons & answer))
            answer = QMessageBox::Cancel;
        if (answer == QMessageBox::Ignore)
            m_ignored << request.text;
        return UiPrompt::Reply::button_(answer);
    });
    struct Unhandle
    {
        ~Unhandle() { UiPrompt::setHandler({}); }
    } unhandle;

    QString result = printJob(doc, 1);
    if (result.isEmpty() && m_run.resume && (m_stopped || !boxes().isEmpty()) && m_model->rowCount() > 0) {
        // A gate the first job did not reach holds no call of the second.
        hvxprinter::reset();
        result = printJob(doc, 2);
    }
    hvxprinter::release();
    Dcrf32Control::release();
    return result;
}

QString Checker::printJob(PrintDocument &doc, int job)
{
    UiPrompt::clearHistory();
    m_answersUsed = 0;
    m_ignored.clear();
    m_stopped = false;
    PrintOptionData &options = doc.printer->m_printJob;
    options.Copies = m_run.copies;
    options.PrintFrontSide = m_run.front;
    options.PrintBackSide = m_run.back;
    Mode mode = job == 1 ? m_run.mode : Mode::Range;
    int first = m_run.rangeFirst;
    int last = m_run.rangeLast;
    const int rows = m_model->rowCount();
    if (job == 2) {
        // Resume after the last card printed, to the end of the table.
        first = m_model->m_currentRow + 2;
        last = rows;
        if (first > rows)
            return QString();
    }
    first = qBound(1, first, qMax(1, rows));
    last = qBound(first, last, qMax(1, rows));
    options.DbPrintMode = int(mode);
    options.DbRangeMin = first - 1;
    if (mode == Mode::Ticked && m_model->checkedRows().isEmpty())
        mode = Mode::Current; // the print command turns it into the current record

    // The records asked for, in the table's order.
    QList<QString> asked;
    auto idAt = [this](int row) { return m_model->record(row).value(QStringLiteral("Id")).toString(); };
    switch (mode) {
    case Mode::Current:
        if (m_model->m_currentRow >= 0 && m_model->m_currentRow < rows)
            asked << idAt(m_model->m_currentRow);
        break;
    case Mode::All:
        for (int row = 0; row < rows; ++row)
            asked << idAt(row);
        break;
    case Mode::Ticked:
        for (int row : m_model->checkedRows())
            asked << idAt(row);
        break;
    case Mode::Range:
        break; // as the dialog takes it (its last row is never below 2)
    }
    const int rowBefore = m_model->m_currentRow;
    const int fromCard = hvxprinter::lastCardNumber(m_printer) + 1;

    if (job == 1 && m_run.interruption == Interruption::Fault) {
        if (m_run.readerFault)
            Dcrf32Control::failNext(m_run.faultCall, int(m_run.faultCode), m_run.faultNth);
        else
            hvxprinter::failNext(m_run.faultCall.toStdString(), m_run.faultCode, m_run.faultNth);
    }
    const bool held = job == 1
                      && (m_run.interruption == Interruption::PauseResume
                          || m_run.interruption == Interruption::PauseCancel
                          || m_run.interruption == Interruption::Stop);
    if (held)
        hvxprinter::gate("HVX_PR_PrintOneCard2W", m_run.interruptAt);

    // What the panels should be: the sides drawn at their own resolution,
    // scaled to the printer's.
    {
        PrintOptionData job;
        job.setDriverName(m_run.driver);
        job.Resolution = m_run.rasterClass == 1 ? 1 : 0;
        job.Orientation = doc.front->cardDirection() == DrawScene::Landscape ? 2 : 1;
        m_raster = PrintRaster::forJob(job);
        m_front = doc.front;
        m_back = doc.back;
        m_frontPanels = PanelCompare::reference(doc.front, m_raster);
        m_backPanels = PanelCompare::reference(doc.back, m_raster);
    }
    const QVector<QPolygonF> frontDrawn = PanelCompare::outlines(*doc.front);
    const QVector<QPolygonF> backDrawn = PanelCompare::outlines(*doc.back);
    const int resolution = m_run.rasterClass == 1 ? 1 : 0;
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [first, last, mode, resolution](QDialog *dialog) {
        if (auto *choice = dialog->findChild<QComboBox *>(QStringLiteral("comboBoxResolution")))
            choice->setCurrentIndex(resolution);
        if (mode == Mode::Range) {
            if (auto *radio = dialog->findChild<QRadioButton *>(QStringLiteral("radioButtonDbPrintRange")))
                radio->setChecked(true);
            if (auto *min = dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxDbRangeMin")))
                min->setValue(first);
            if (auto *max = dialog->findChild<QSpinBox *>(QStringLiteral("spinBoxDbRangeMax")))
                max->setValue(last);
        }
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
    }));
    // Whether a job ran at all (the print dialog may refuse to start one).
    m_jobRan = false;
    const QMetaObject::Connection ran =
        QObject::connect(doc.printer, &DocumentPrinter::jobEnded, [this] { m_jobRan = true; });
    doc.printer->on_print();
    if (mode == Mode::Range && options.DbPrintMode == int(Mode::Range)) {
        for (int row = qMax(0, options.DbRangeMin); row <= options.DbRangeMax && row < rows; ++row)
            asked << idAt(row);
    }

    if (held) {
        if (const QString error = drive(doc); !error.isEmpty())
            return fail(error);
    }
    if (!finish(doc))
        return fail(QStringLiteral("job %1 does not end").arg(job));
    QCoreApplication::processEvents();
    QObject::disconnect(ran);
    hvxprinter::clearFailures();
    Dcrf32Control::clearFaults();
    QString error = check(doc, asked, fromCard, rowBefore);
    // What is drawn stays as it was: printing lays the sides out for the
    // printer and back.
    if (error.isEmpty() && PanelCompare::farthest(PanelCompare::outlines(*doc.front), frontDrawn) > 1e-6)
        error = QStringLiteral("the front is drawn elsewhere after the job");
    if (error.isEmpty() && PanelCompare::farthest(PanelCompare::outlines(*doc.back), backDrawn) > 1e-6)
        error = QStringLiteral("the back is drawn elsewhere after the job");
    return error.isEmpty() ? QString() : fail(QStringLiteral("job %1: %2").arg(job).arg(error));
}

// Holds the print call the run names, then pauses, stops or cancels there.
QString Checker::drive(PrintDocument &doc)
{
    bool reached = false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < TestHarness::EventWaitMs) {
        if (hvxprinter::waitUntilHeld(1)) {
            reached = true;
            break;
        }
        waitForEvents(2);
        if (!doc.view->m_bPrinting)
            break;
    }
    if (!reached) {
        // The job ended before that call: the gate stays for none.
        hvxprinter::release();
        return QString();
    }
    PrintingProgressDlg *progress = doc.printer->progressDialog();
    switch (m_run.interruption) {
    case Interruption::Stop:
        m_stopped = true;
        QMetaObject::invokeMethod(progress->findChild<QPushButton *>(QStringLiteral("BtnCancelJob")), "pressed");
        hvxprinter::release();
        break;
    case Interruption::PauseResume:
    case Interruption::PauseCancel: {
        progress->findChild<QPushButton *>(QStringLiteral("BtnPauseJob"))->click();
        const int done = progress->completeCount();
        const int counter = m_counter->getCounterCurrent();
        hvxprinter::release();
        // The copy under way ends; the next card is prepared and its worker
        // holds before printing, or the job ends.
        timer.restart();
        while (doc.view->m_bPrinting && timer.elapsed() < TestHarness::EventWaitMs) {
            waitForEvents(2);
            if (progress->completeCount() > done
                && (m_counter->getCounterCurrent() != counter || m_run.copies > 1))
                break;
        }
        if (m_run.interruption == Interruption::PauseResume) {
            progress->findChild<QPushButton *>(QStringLiteral("BtnPauseJob"))->click();
        } else {
            m_stopped = true;
            QMetaObject::invokeMethod(progress->findChild<QPushButton *>(QStringLiteral("BtnCancelJob")), "pressed");
        }
        break;
    }
    default:
        break;
    }
    return QString();
}

QList<ReadCard> Checker::readCards(PrintDocument &doc, int from)
{
    QList<ReadCard> cards;
    const int last = hvxprinter::lastCardNumber(m_printer);
    const QSizeF sceneSize = doc.front->sceneRect().size();
    // Side by side, a card's first call is its first face: the back, when
    // only the back is printed.
    const bool backOnly = m_run.back && !m_run.front;
    for (int n = from; n <= last; ++n) {
        ReadCard c;
        c.number = n;
        const QJsonObject json = cardJson(m_printer, n);
        c.finished = json.value(QStringLiteral("finished")).toBool();
        c.rejected = json.value(QStringLiteral("destination")).toString() == QLatin1String("reject tray");
        c.chipUid = json.value(QStringLiteral("uid")).toString();
        const QString front = cardFile(m_printer, n, QStringLiteral("front-black.bmp"));
        const QString back = cardFile(m_printer, n, QStringLiteral("back-black.bmp"));
        if (!c.rejected && c.finished) {
            QImage frontPanel(front);
            QImage backPanel(back);
            if (backOnly && m_run.simplex) {
                backPanel = frontPanel;
                frontPanel = QImage();
            }
            c.printed = !frontPanel.isNull() || !backPanel.isNull();
            const bool backFirst = backOnly && m_run.simplex;
            if (!frontPanel.isNull())
                c.problem += comparePanels(c, QStringLiteral("front"), QStringLiteral("front"));
            if (!backPanel.isNull())
                c.problem += comparePanels(c, QStringLiteral("back"), backFirst ? QStringLiteral("front") : QStringLiteral("back"));
            if (!frontPanel.isNull()) {
                const QSize raster = frontPanel.size();
                auto one = [&](const QStringList &found, QString *into, const char *what) {
                    if (found.size() == 1)
                        *into = found.first();
                    else
                        c.problem += QStringLiteral(" %1: %2 symbols").arg(QLatin1String(what)).arg(found.size());
                };
                one(linear(frontPanel, onRaster(kIdRect, sceneSize, raster)), &c.frontId, "front id");
                one(linear(frontPanel, onRaster(kNumberRect, sceneSize, raster)), &c.number_, "number");
                one(linear(frontPanel, onRaster(kCounterRect, sceneSize, raster)), &c.counter, "counter");
                one(qr(frontPanel, onRaster(kNameQrRect, sceneSize, raster)), &c.name, "name");
                if (m_run.uid)
                    one(linear(frontPanel, onRaster(kUidRect, sceneSize, raster)), &c.uid, "uid");
            }
            if (!backPanel.isNull()) {
                const QStringList found = linear(backPanel, onRaster(kBackIdRect, sceneSize, backPanel.size()));
                if (found.size() == 1)
                    c.backId = found.first();
                else
                    c.problem += QStringLiteral(" back id: %1 symbols").arg(found.size());
            }
            const QString tracks = readText(cardFile(m_printer, n, QStringLiteral("tracks.txt")));
            c.hasTracks = !tracks.isEmpty();
            for (const QString &line : tracks.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("track1: ")))
                    c.track1 = line.mid(8);
            }
            QFile chip(cardFile(m_printer, n, QStringLiteral("chip.json")));
            if (chip.open(QIODevice::ReadOnly))
                c.chipBlock = VirtualCard::fromJson(QJsonDocument::fromJson(chip.readAll()).object()).block(4);
        }
        cards << c;
    }
    return cards;
}

// The panels of one side of a card against the side drawn at its own
// resolution, but for the items that show the record. An empty text when
// they agree.
constexpr int kStrayPixels = 24;

QString Checker::comparePanels(const ReadCard &card, const QString &side, const QString &file)
{
    const bool front = side == QLatin1String("front");
    const PanelCompare::Panels &expected = front ? m_frontPanels : m_backPanels;
    const DrawScene &scene = front ? *m_front : *m_back;
    QVector<QRect> skip;
    const QList<QRect> records = front ? QList<QRect>{kIdRect, kNumberRect, kCounterRect, kNameQrRect,
                                                      kNameTextRect, kUidRect}
                                       : QList<QRect>{kBackIdRect};
    for (const QRect &r : records)
        skip << PanelCompare::onRaster(scene, m_raster, r, 8);
    QString problems;
    const struct
    {
        const char *panel;
        const QImage &reference;
    } panels[] = {{"color", expected.color}, {"black", expected.black}, {"overlay", expected.overlay}};
    for (const auto &p : panels) {
        const QImage printed(cardFile(m_printer, card.number, QStringLiteral("%1-%2.bmp").arg(file, p.panel)));
        if (printed.isNull())
            continue;
        if (printed.size() != p.reference.size()) {
            problems += QStringLiteral(" %1 %2 panel: %3 x %4, the raster %5 x %6")
                            .arg(side, p.panel)
                            .arg(printed.width())
                            .arg(printed.height())
                            .arg(p.reference.width())
                            .arg(p.reference.height());
            continue;
        }
        // A few pixels may differ where a miter or a point rounded to a
        // whole pixel falls otherwise; an item out of its place or size
        // differs in hundreds.
        const PanelCompare::Difference d = PanelCompare::unexplained(printed, p.reference, 3, 48, skip);
        if (d.pixels > kStrayPixels)
            problems += QStringLiteral(" %1 %2 panel: %3 pixels differ from the side drawn at its own resolution, "
                                       "the first at (%4, %5)")
                            .arg(side, p.panel)
                            .arg(d.pixels)
                            .arg(d.first.x())
                            .arg(d.first.y());
    }
    return problems;
}

QString Checker::check(PrintDocument &doc, const QList<QString> &asked, int fromCard, int rowBefore)
{
    const QList<ReadCard> cards = readCards(doc, fromCard);
    const hvxprinter::CardState inside = hvxprinter::card(m_printer);
    // No card stays in the printer, unless the operator was told to take it
    // out.
    bool toldToTakeOut = false;
    for (const UiPrompt::Request &r : UiPrompt::history())
        toldToTakeOut = toldToTakeOut || r.text.contains(QStringLiteral("could not be taken out of the printer"));
    if (inside.inside && !toldToTakeOut)
        return QStringLiteral("card %1 is left in the printer").arg(inside.number);

    // Every card that came out is the card of a record asked for, as written,
    // in the order asked, no more often than its copies.
    QMap<QString, int> printed; // id -> good cards
    int place = -1;             // index in asked of the last card's record
    int good = 0;
    int rejected = 0;
    for (const ReadCard &c : cards) {
        if (!c.finished && !(toldToTakeOut && c.number == inside.number))
            return QStringLiteral("card %1 is not finished").arg(c.number);
        if (!c.finished) {
            ++rejected; // the operator takes it out
            continue;
        }
        if (c.rejected) {
            ++rejected;
            continue;
        }
        if (!c.problem.isEmpty())
            return QStringLiteral("card %1 cannot be read:%2").arg(c.number).arg(c.problem);
        const bool printing = m_run.front || m_run.back;
        if (c.printed != printing)
            return QStringLiteral("card %1 came out %2 a print").arg(c.number).arg(printing ? "without" : "with");
        QString id = m_run.front ? c.frontId : c.backId;
        if (!printing) {
            // Known by what it carries: the first record from here on with
            // that chip block, or else that track.
            for (int i = qMax(0, place); i < asked.size() && id.isEmpty(); ++i) {
                const Record *r = record(asked.at(i));
                if (!r || printed.value(r->id) >= m_run.copies)
                    continue;
                const bool chip = m_run.chip && c.chipBlock == QByteArray::fromHex(r->chip.toLatin1());
                const bool track = !m_run.chip && c.track1 == r->number.toUpper();
                if (chip || track)
                    id = r->id;
            }
        }
        if (m_run.front && m_run.back && c.frontId != c.backId)
            return QStringLiteral("card %1 has the front of %2 and the back of %3").arg(c.number).arg(c.frontId, c.backId);
        const Record *r = record(id);
        const int at = asked.indexOf(id);
        if (!r || at < 0)
            return QStringLiteral("card %1 is of %2, which was not asked for").arg(c.number).arg(id);
        if (at < place)
            return QStringLiteral("card %1 (%2) comes after a card of a later record").arg(c.number).arg(id);
        place = at;
        if (++printed[id] > m_run.copies)
            return QStringLiteral("%1 came out %2 times").arg(id).arg(printed[id]);
        ++good;
        if (m_run.front) {
            if (c.number_ != r->number)
                return QStringLiteral("card %1 (%2) shows the number \"%3\", the record holds \"%4\"")
                    .arg(c.number)
                    .arg(id, c.number_, r->number);
            if (c.name != r->name)
                return QStringLiteral("card %1 (%2) shows the name \"%3\", the record holds \"%4\"")
                    .arg(c.number)
                    .arg(id, c.name, r->name);
            // The counter: the number of the record's place among the
            // records printed; copies show the same.
            const int expected =
                printed[id] == 1 ? m_nextCounter : m_nextCounter - m_run.counterStep;
            if (c.counter != QString::number(expected).rightJustified(6, QLatin1Char('0')))
                return QStringLiteral("card %1 (%2) shows the counter %3, not %4").arg(c.number).arg(id, c.counter).arg(expected);
            if (m_run.uid && c.uid.compare(c.chipUid, Qt::CaseInsensitive) != 0)
                return QStringLiteral("card %1 shows the UID %2, its chip's is %3").arg(c.number).arg(c.uid, c.chipUid);
        }
        if (printed[id] == 1)
            m_nextCounter += m_run.counterStep;
        if (m_run.stripe && !r->number.isEmpty()) {
            if (!c.hasTracks)
                return QStringLiteral("card %1 (%2) came out without its stripe").arg(c.number).arg(id);
            if (c.track1 != r->number.toUpper())
                return QStringLiteral("card %1 (%2) has track 1 \"%3\", the record holds \"%4\"").arg(c.number).arg(id, c.track1, r->number);
        }
        if (m_run.chip && c.chipBlock != QByteArray::fromHex(r->chip.toLatin1()))
            return QStringLiteral("card %1 (%2) has the chip block %3, the record holds %4")
                .arg(c.number)
                .arg(id, QString::fromLatin1(c.chipBlock.toHex().toUpper()), r->chip);
    }

    // The record a refusal names, by its row when the job ended.
    QList<Box> errors = boxes();
    QList<Box> summaries;
    for (int i = errors.size() - 1; i >= 0; --i) {
        if (errors.at(i).summary)
            summaries.prepend(errors.takeAt(i));
    }
    auto namedBy = [&](const Box &b) {
        for (const QString &id : asked) {
            for (int i = 0; i < m_model->rowCount(); ++i) {
                if (m_model->record(i).value(QStringLiteral("Id")).toString() == id
                    && b.text.startsWith(QStringLiteral("Record %1 cannot be printed:").arg(i + 1)))
                    return id;
            }
        }
        return QString();
    };
    QStringList leftOut;
    for (const Box &b : errors) {
        if (b.ignored)
            leftOut << namedBy(b);
    }
    // The records asked for and not printed whole: a prefix is printed but
    // for the records left out alone, one record may be under way, and the
    // operator knows about the rest.
    int firstShort = -1;
    for (int i = 0; i < asked.size(); ++i) {
        const int n = printed.value(asked[i]);
        if (n < m_run.copies && leftOut.contains(asked[i]))
            continue;
        if (firstShort < 0 && n < m_run.copies)
            firstShort = i;
        else if (firstShort >= 0 && i > firstShort && n > 0)
            return QStringLiteral("%1 was printed after %2, which was not").arg(asked[i], asked[firstShort]);
    }
    if (firstShort >= 0 && errors.isEmpty() && !m_stopped)
        return QStringLiteral("%1 and what follows it were not printed, and no one was told").arg(asked[firstShort]);
    for (const Box &b : errors) {
        if (!b.record)
            continue;
        // A record refused names itself, and is one that may well not print
        // or whose card at the chip station refused it (a reader made to
        // refuse a key stands for a card that does).
        const QString id = namedBy(b);
        if (id.isEmpty())
            return QStringLiteral("a refusal names no record asked for: %1").arg(b.text);
        if (plainlyPrints(*record(id)) && !(m_run.readerFault && m_run.interruption == Interruption::Fault))
            return QStringLiteral("%1 prints plainly, yet it was refused: %2").arg(id, b.text);
        if (b.ignored && printed.value(id) >= m_run.copies)
            return QStringLiteral("%1 was left out, yet it came out: %2").arg(id, b.text);
        if (!b.ignored && firstShort >= 0 && asked.indexOf(id) != firstShort)
            return QStringLiteral("%1 was refused, but %2 is where the job stopped").arg(id, asked[firstShort]);
    }
    // A job of records that ends before its last card (stopped, or
    // cancelled in a box) names the records it printed and those it left:
    // a record is left when none of its copies came out. One that went
    // through, leaving out only records the operator answered Ignore for,
    // says nothing more.
    {
        QList<int> printedRows;
        QList<int> leftRows;
        bool endedEarly = false;
        for (const QString &id : asked) {
            int row = -1;
            for (int i = 0; i < m_model->rowCount() && row < 0; ++i) {
                if (m_model->record(i).value(QStringLiteral("Id")).toString() == id)
                    row = i;
            }
            if (printed.value(id) > 0) {
                printedRows << row + 1;
            } else {
                leftRows << row + 1;
                endedEarly = endedEarly || !leftOut.contains(id);
            }
        }
        auto runs = [](QList<int> numbers) {
            std::sort(numbers.begin(), numbers.end());
            QStringList parts;
            for (int i = 0; i < numbers.size();) {
                int j = i;
                while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
                    ++j;
                parts << (i == j ? QString::number(numbers[i])
                                 : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[j]));
                i = j + 1;
            }
            return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
        };
        const bool due = m_jobRan && endedEarly && asked.size() > 1;
        if (summaries.size() != (due ? 1 : 0))
            return QStringLiteral("%1 summaries of the records left, %2 due (printed %3, left %4)")
                .arg(summaries.size())
                .arg(due ? 1 : 0)
                .arg(runs(printedRows), runs(leftRows));
        const QString want = QStringLiteral("Printing ended before every card was printed.\nRecords printed: %1\n"
                                            "Records not printed: %2")
                                 .arg(runs(printedRows), runs(leftRows));
        if (due && summaries.first().text != want)
            return QStringLiteral("the summary says \"%1\", not \"%2\"").arg(summaries.first().text, want);
        m_tally.summaries += due ? 1 : 0;
    }
    // A device error comes from a fault put in, or from the printer
    // without an encoder asked for a stripe. A chip value that no block
    // takes is the record's error, never the reader's.
    for (const QString &id : asked) {
        if (!record(id))
            return QStringLiteral("the job asked for \"%1\" (of %2), which is no record").arg(id, QStringList(asked).join(','));
    }
    const bool deviceErrorDue = m_run.interruption == Interruption::Fault || (m_run.simplex && m_run.stripe);
    for (const Box &b : errors) {
        if (!b.record && !deviceErrorDue && b.text != QLatin1String("There is no card to print."))
            return QStringLiteral("an error box without a cause: %1").arg(b.text);
    }
    // Each error spoils at most the card under way; a stop only a card fed
    // for its UID and not printed.
    if (rejected > errors.size() + (m_stopped ? 1 : 0))
        return QStringLiteral("%1 cards in the reject tray after %2 errors").arg(rejected).arg(errors.size());

    m_tally.cards += good;
    m_tally.rejected += rejected;
    m_tally.stopped += m_stopped ? 1 : 0;
    for (const Box &b : errors)
        ++(b.record ? m_tally.refused : m_tally.errors);

    // The counter moved once per record printed; the current record is the
    // last record printed; the progress dialog counted the cards.
    if (m_counter->getCounterCurrent() != m_nextCounter - m_run.counterStep)
        return QStringLiteral("the counter stands at %1, not %2")
            .arg(m_counter->getCounterCurrent())
            .arg(m_nextCounter - m_run.counterStep);
    QString lastPrinted;
    for (const QString &id : asked) {
        if (printed.value(id) > 0)
            lastPrinted = id;
    }
    const int current = m_model->m_currentRow;
    const QString currentId =
        current >= 0 && current < m_model->rowCount() ? m_model->record(current).value("Id").toString() : QString();
    if (!lastPrinted.isEmpty() && currentId != lastPrinted)
        return QStringLiteral("the current record is %1, the last printed %2").arg(currentId, lastPrinted);
    if (lastPrinted.isEmpty() && current != rowBefore && !asked.isEmpty())
        return QStringLiteral("nothing printed, yet the current row moved from %1 to %2").arg(rowBefore).arg(current);
    if (!asked.isEmpty() && doc.printer->progressDialog()->completeCount() != good)
        return QStringLiteral("the progress dialog counted %1 cards, %2 came out")
            .arg(doc.printer->progressDialog()->completeCount())
            .arg(good);
    return QString();
}

quint32 firstSeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TOMBRA_PRINTCHECK_SEED").toUInt(&ok);
    return ok ? seed : 20240611u;
}

int runCount()
{
    bool ok = false;
    const int runs = qEnvironmentVariable("TOMBRA_PRINTCHECK_RUNS").toInt(&ok);
    return ok && runs > 0 ? runs : 200;
}

} // namespace

class TestPrintCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The print run's step-by-step debug lines, thousands of them, say
        // nothing the oracle does not check.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        installPrintChipLink();
    }
    void cleanupTestCase()
    {
        PrintChip::setUidReader({});
        PrintChip::setWorkBuilder({});
    }

    void generatedRuns_data() { TestParts::addShares(4); }
    void generatedRuns()
    {
        QFETCH(int, share);
        QFETCH(int, shares);
        const quint32 seed = firstSeed();
        const int runs = runCount();
        Checker::Tally total;
        for (int i = 0; i < runs; ++i) {
            if (!TestParts::inShare(i))
                continue;
            const Run run = generate(seed + quint32(i));
            Checker checker(run);
            const QString failure = checker.go();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            total += checker.tally();
            // A long run tells how far it got now and then.
            if ((i + 1) % 500 == 0 && i + 1 < runs)
                qInfo("%d runs: %d cards as asked", i + 1, total.cards);
        }
        qInfo("%d runs from seed %u (share %d of %d): %d cards as asked, %d in the reject tray, %d records refused, "
              "%d other error boxes, %d jobs stopped, %d summaries of records left",
              runs, seed, share + 1, shares, total.cards, total.rejected, total.refused, total.errors,
              total.stopped, total.summaries);
    }
};

TOMBRA_TEST_MAIN(TestPrintCheck)
#include "tst_printcheck.moc"
