// The generated check of bound columns: a document's items keep the columns
// the operator bound them to, whatever another program does to the table.
//
// Each run binds a document of the main window to a table of records (a
// registered SQLite data source, a text file, an .xlsx or an .xls
// workbook) and binds a Code 128, a QR Code, a text, a date, a picture, the
// stripe's track 2 and a chip block to columns drawn at random. Then another
// program renames, drops and swaps columns (bound ones mostly), or gives
// them their names back, and the program meets the table as it now is: by
// Refresh, by a switch to another window and back, by Database > Connect
// again, or by the document saved, closed and opened again after the
// change; now and then the step's undo and redo follow, and now and then
// the operator binds an item to another column in the Property panel.
//
// The oracle is the binding the operator made: after every step each item
// and the chip entry still name their column, the Property panel's Column
// row shows it, a window switch records nothing, a reopened document is
// unmodified with an empty history; and every print of all records gives,
// card by card, each item the value of the column it is bound to (by name)
// as the table holds it now: the barcodes decoded, the texts against the
// text drawn on its own, the picture by its colour, the track and the chip
// block as the printer stand-in and the reader left them. Where a bound
// column is gone, no card is printed: every record is refused with the
// reasons of the columns gone, and no other.
//
// The runs come from a fixed seed, in shares that the program's parts run
// side by side. More runs: TOMBRA_BOUNDCOLUMNS_RUNS=<runs>
// TOMBRA_BOUNDCOLUMNS_SEED=<first seed> tst_boundcolumns. A failure names
// the seed of its run and its steps so far.

#include "support/BiffWriter.h"
#include "support/ChipEntries.h"
#include "support/Decoders.h"
#include "support/EditorWindow.h"
#include "support/OdbcFixture.h"
#include "support/SourceToBind.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"
#include "support/XlsxWriter.h"

#include "tst_panelcompare.h"
#include "tst_printfixture.h"

#include "app/MainWindow.h"
#include "platform/dcrf32/VirtualCard.h"
#include "printing/CardRenderer.h"
#include "printing/PrintChip.h"
#include "propertybrowser/QtVariantPropertyManager.h"
#include "propertypanel/PropertyController.h"
#include "smartcardui/PrintChipLink.h"

#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUndoStack>

using namespace PrintFixture;

namespace {

enum class Kind { Odbc, Text, Xlsx, Xls };
constexpr int kKinds = 4;
const char *kindName(Kind kind)
{
    static const char *names[] = {"ODBC", "text file", ".xlsx", ".xls"};
    return names[int(kind)];
}

// The table's columns as first written, and its records.
const QStringList kFirstNames{"id", "Name", "Code", "Info", "Track", "Chip", "Photo", "Born"};
constexpr int kRecords = 3;

// The items, by their names; the chip entry last.
const QStringList kItems{"Code", "Info", "Text", "Date", "Photo", "Track 2", "Chip"};
constexpr int kChip = 6;

const QRect kCodeRect(20, 10, 600, 110);
const QRect kInfoRect(650, 10, 170, 170);
const QRect kTextRect(20, 140, 620, 60);
const QRect kDateRect(20, 220, 620, 60);
const QRect kPhotoRect(840, 20, 150, 150);

// What another program does to the table, and how the program meets it.
enum class Change { None, Rename, Drop, Swap, Restore };
const char *changeName(Change c)
{
    static const char *names[] = {"nothing", "rename", "drop", "swap", "name back"};
    return names[int(c)];
}
enum class Path { Refresh, Switch, Connect, Reopen, Rebind };
const char *pathName(Path p)
{
    static const char *names[] = {"Refresh", "window switch", "Connect again", "save, change, open",
                                  "bound anew in the panel"};
    return names[int(p)];
}

// The table as the other program holds it: each column (by the place it
// was first written at) with its name now, empty once dropped.
struct Table
{
    QStringList names = kFirstNames;
    QVector<QStringList> values; // [column][record]

    QList<int> present() const
    {
        QList<int> at;
        for (int c = 0; c < names.size(); ++c) {
            if (!names.at(c).isEmpty())
                at << c;
        }
        return at;
    }
    int column(const QString &name) const { return name.isEmpty() ? -1 : names.indexOf(name); }
};

// 32 digits, a first 9 (no reader takes them for a number that loses its
// zeros): a value every item takes (a track 2, a chip block, a file name).
QString digitsOf(QRandomGenerator &rng)
{
    QString text = QStringLiteral("9");
    while (text.size() < 32)
        text += QChar('0' + int(rng.bounded(10)));
    return text;
}

QColor colourOf(int column, int record)
{
    const int index = column * kRecords + record;
    return QColor::fromHsv(index * 359 / (kFirstNames.size() * kRecords), 255, 230);
}

// A text of the check's card: black, small and in one line.
GraphicsSimpleTextItem *styledText(const QRect &rect, bool date)
{
    auto *item = new GraphicsSimpleTextItem(rect, QStringLiteral("x"), date);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(7);
    item->setTextFont(font);
    item->setTextColor(Qt::black);
    item->setBlackType(GraphicsItem::K);
    item->setTextAlign(GraphicsItem::Align_VCenterLeft);
    return item;
}

QString textOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class Checker
{
public:
    Checker(quint32 seed, Kind kind, const QString &sqlite)
        : m_seed(seed)
        , m_kind(kind)
        , m_rng(seed)
        , m_sqlite(sqlite)
    {
    }
    QString go();

    struct Tally
    {
        int steps = 0, prints = 0, cards = 0, refusedRecords = 0, undone = 0, panelChecks = 0;
        QMap<QString, int> paths, changes;
    };
    Tally tally() const { return m_tally; }

private:
    QString fail(const QString &what) const
    {
        return QStringLiteral("seed %1, %2; steps: %3\n  %4")
            .arg(m_seed)
            .arg(QLatin1String(kindName(m_kind)), m_log.join(QStringLiteral("; ")), what);
    }
    QString writeTable();
    SourceToBind source() const;
    QString bind();
    void layOut();
    void findItems();
    QString change(Change c);
    QString meet(Path p, Change c);
    int switchWindows();
    QString undoRedo(int steps);
    QString checkBindings(const QString &when);
    QString checkPanel();
    QString print();
    QString checkCard(int card, int record);
    bool sameText(const QImage &printed, const QRect &rect, const QString &text);
    CheckableTableModel *model() const { return m_view ? m_view->m_dbControl.m_model : nullptr; }

    quint32 m_seed;
    Kind m_kind;
    QRandomGenerator m_rng;
    QString m_sqlite;
    QString m_folder;
    QString m_file;
    QString m_photos;
    int m_fileTime = 0;
    int m_renamed = 0;
    Table m_table;
    // The table as the document last read it: its records are what it
    // prints (a window switch or a print reads nothing).
    Table m_seen;
    QStringList m_binding; // by item
    QStringList m_log;
    MainWindow *m_window = nullptr;
    QPointer<DrawView> m_view;
    QPointer<DrawView> m_other;
    QVector<GraphicsItem *> m_items; // the items of kItems but the chip
    PrintRaster m_raster;
    std::unique_ptr<DrawScene> m_reference;
    GraphicsSimpleTextItem *m_referenceText = nullptr;
    Tally m_tally;
};

SourceToBind Checker::source() const
{
    switch (m_kind) {
    case Kind::Odbc: return SourceToBind::odbc(QStringLiteral("BoundColumns"), QStringLiteral("Cards"));
    case Kind::Text: return SourceToBind::textFile(m_folder, QStringLiteral("cards.csv"));
    case Kind::Xlsx:
    case Kind::Xls: return SourceToBind::workbook(m_file, QStringLiteral("Cards"));
    }
    return SourceToBind();
}

QString Checker::writeTable()
{
    const QList<int> columns = m_table.present();
    if (m_kind == Kind::Odbc) {
        QStringList declared;
        for (int c : columns)
            declared << QStringLiteral("\"%1\" text").arg(m_table.names.at(c));
        QList<QVariantList> rows;
        for (int r = 0; r < kRecords; ++r) {
            QVariantList row;
            for (int c : columns)
                row << m_table.values.at(c).at(r);
            rows << row;
        }
        return OdbcFixture::makeTable(m_sqlite, QStringLiteral("Cards"), declared, rows)
                   ? QString()
                   : QStringLiteral("the table cannot be made");
    }
    QList<QStringList> rows;
    QStringList header;
    for (int c : columns)
        header << m_table.names.at(c);
    rows << header;
    for (int r = 0; r < kRecords; ++r) {
        QStringList row;
        for (int c : columns)
            row << m_table.values.at(c).at(r);
        rows << row;
    }
    bool written = false;
    if (m_kind == Kind::Text) {
        QByteArray text;
        for (const QStringList &row : qAsConst(rows))
            text += row.join(QLatin1Char(',')).toUtf8() + "\r\n";
        written = TestHarness::writeFile(m_file, text);
    } else if (m_kind == Kind::Xlsx) {
        QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<sheetData>";
        for (int r = 0; r < rows.size(); ++r) {
            const QByteArray number = QByteArray::number(r + 1);
            sheet += "<row r=\"" + number + "\">";
            for (int c = 0; c < rows.at(r).size(); ++c) {
                sheet += "<c r=\"" + XlsxWriter::columnName(c).toLatin1() + number + "\" t=\"inlineStr\"><is><t>"
                         + XlsxWriter::escaped(rows.at(r).at(c)) + "</t></is></c>";
            }
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
        written = XlsxWriter::write(m_file, sheet, strings, false, QStringLiteral("Cards"));
    } else {
        BiffWriter::Book book;
        BiffWriter::Sheet sheet;
        sheet.name = QStringLiteral("Cards");
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows.at(r).size(); ++c)
                sheet.records += BiffWriter::label(r, c, 0, rows.at(r).at(c));
        }
        book.sheets << sheet;
        written = TestHarness::writeFile(m_file, BiffWriter::compoundFile(book.stream()));
    }
    if (!written)
        return QStringLiteral("the source file cannot be written");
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
    m_photos = TestHarness::makeFolder(QStringLiteral("photos"));
    m_file = m_folder + (m_kind == Kind::Text   ? QStringLiteral("/cards.csv")
                         : m_kind == Kind::Xlsx ? QStringLiteral("/cards.xlsx")
                                                : QStringLiteral("/cards.xls"));
    m_table.values.resize(kFirstNames.size());
    for (int c = 0; c < kFirstNames.size(); ++c) {
        for (int r = 0; r < kRecords; ++r) {
            const QString value = digitsOf(m_rng);
            m_table.values[c] << value;
            // Every value names a picture of its own colour.
            QImage photo(16, 16, QImage::Format_RGB32);
            photo.fill(colourOf(c, r));
            if (!photo.save(m_photos + QLatin1Char('/') + value, "PNG"))
                return QStringLiteral("a picture cannot be written");
        }
    }
    const QString written = writeTable();
    if (!written.isEmpty())
        return written;
    m_window = new MainWindow(nullptr, nullptr);
    m_window->applyPermissions({}, {}, {}, {}, false);
    m_window->resize(1600, 1100);
    m_window->show();
    m_window->newFile();
    m_other = m_window->activeMdiChild();
    m_window->newFile();
    m_view = m_window->activeMdiChild();
    source().bind(*m_window);
    if (!model() || model()->rowCount() != kRecords)
        return QStringLiteral("the table does not bind: %1").arg(UiPrompt::lastRequest().text);
    m_seen = m_table;
    return QString();
}

void Checker::layOut()
{
    DrawScene *front = m_view->frontScene();
    DrawScene *back = m_view->backScene();
    for (int i = 0; i < kItems.size(); ++i)
        m_binding << kFirstNames.at(int(m_rng.bounded(kFirstNames.size())));
    const auto barcode = [&](const QRect &rect, bool twoD) {
        auto *item = place(front, new GraphicsBarCodeItem(rect, twoD, QStringLiteral("x")));
        if (!twoD) {
            item->setBarcodeType(GraphicsBarCodeItem::CODE128);
            item->setHideText(true);
        }
        item->setBlackType(GraphicsItem::K);
        return item;
    };
    const auto text = [&](const QRect &rect, bool date) { return place(front, styledText(rect, date)); };
    QVector<GraphicsItem *> items{barcode(kCodeRect, false), barcode(kInfoRect, true), text(kTextRect, false),
                                  text(kDateRect, true)};
    auto *picture = place(front, new GraphicsPixmapItem(kPhotoRect));
    picture->setImageSource(GraphicsItem::FromDatabase);
    picture->setfileFolder(m_photos);
    items << picture;
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setObjectName(kItems.at(i));
        items[i]->setTextSource(GraphicsItem::Database);
        items[i]->setDbColumn(m_binding.at(i));
    }
    bindTrack(back, 2, m_binding.at(5));
    front->setContactlessCardType(DrawScene::M1);
    front->m_m1Blocks = {ChipEntries::m1Block(1, 0, QString(), m_binding.at(kChip))};
    findItems();

    // The text drawn on its own, as the oracle of a printed text.
    m_reference = std::make_unique<DrawScene>();
    m_reference->updateCardRect();
    m_reference->setCardSide(1);
    m_referenceText = styledText(kTextRect, false);
    m_referenceText->normalizeGeometry();
    m_reference->addItem(m_referenceText);
}

void Checker::findItems()
{
    m_items.clear();
    for (int i = 0; i < kChip; ++i) {
        DrawScene *side = i == 5 ? m_view->backScene() : m_view->frontScene();
        GraphicsItem *found = nullptr;
        for (QGraphicsItem *each : side->items()) {
            auto *item = dynamic_cast<GraphicsItem *>(each);
            if (item && item->objectName() == kItems.at(i))
                found = item;
        }
        m_items << found;
    }
}

// Another program changes the table; mostly a bound column.
QString Checker::change(Change c)
{
    const QList<int> present = m_table.present();
    QList<int> bound;
    for (const QString &name : qAsConst(m_binding)) {
        const int at = m_table.column(name);
        if (at >= 0 && !bound.contains(at))
            bound << at;
    }
    const auto pick = [&](const QList<int> &from) { return from.at(int(m_rng.bounded(from.size()))); };
    const auto target = [&]() { return bound.isEmpty() || m_rng.bounded(4) == 0 ? pick(present) : pick(bound); };
    switch (c) {
    case Change::None:
        return QString();
    case Change::Rename: {
        const int at = target();
        m_log << QStringLiteral("rename %1 to N%2").arg(m_table.names.at(at)).arg(++m_renamed);
        m_table.names[at] = QStringLiteral("N%1").arg(m_renamed);
        break;
    }
    case Change::Drop: {
        if (present.size() <= 2)
            return QString();
        const int at = target();
        m_log << QStringLiteral("drop %1").arg(m_table.names.at(at));
        m_table.names[at].clear();
        break;
    }
    case Change::Swap: {
        const int a = target();
        int b = pick(present);
        if (a == b)
            b = present.at((present.indexOf(a) + 1) % present.size());
        if (a == b)
            return QString();
        m_log << QStringLiteral("swap %1 and %2").arg(m_table.names.at(a), m_table.names.at(b));
        std::swap(m_table.names[a], m_table.names[b]);
        break;
    }
    case Change::Restore: {
        // A column given its first name back (a dropped one comes back with
        // its values), where no other column holds that name now.
        QList<int> away;
        for (int at = 0; at < kFirstNames.size(); ++at) {
            if (m_table.names.at(at) != kFirstNames.at(at) && !m_table.names.contains(kFirstNames.at(at)))
                away << at;
        }
        if (away.isEmpty())
            return QString();
        const int at = pick(away);
        m_log << QStringLiteral("name back %1 (was %2)").arg(kFirstNames.at(at), m_table.names.at(at));
        m_table.names[at] = kFirstNames.at(at);
        break;
    }
    }
    ++m_tally.changes[QLatin1String(changeName(c))];
    return writeTable();
}

int Checker::switchWindows()
{
    QMdiArea *area = m_window->mdiArea;
    QMdiSubWindow *mine = nullptr;
    QMdiSubWindow *other = nullptr;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (sub->widget() == m_view)
            mine = sub;
        else if (sub->widget() == m_other)
            other = sub;
    }
    if (!mine || !other)
        return -1;
    area->setActiveSubWindow(other);
    area->setActiveSubWindow(mine);
    return m_window->activeMdiChild() == m_view ? 0 : -1;
}

// The program meets the table as it is now; the steps the path added to
// the history, or an error.
QString Checker::meet(Path p, Change c)
{
    ++m_tally.paths[QLatin1String(pathName(p))];
    m_log << QLatin1String(pathName(p));
    QUndoStack *stack = m_view->undoStack();
    const int before = stack->count();
    const bool clean = stack->isClean();
    switch (p) {
    case Path::Refresh: {
        QString problem = change(c);
        if (!problem.isEmpty())
            return problem;
        m_window->dbRefreshAct->trigger();
        if (stack->count() != before + 1)
            return fail(QStringLiteral("Refresh made %1 steps").arg(stack->count() - before));
        m_seen = m_table;
        problem = checkBindings(QStringLiteral("after Refresh"));
        if (problem.isEmpty() && m_rng.bounded(2))
            problem = undoRedo(1);
        return problem;
    }
    case Path::Switch: {
        QString problem = change(c);
        if (!problem.isEmpty())
            return problem;
        // Mostly after a Refresh has read the change; else the records
        // stay as they were read.
        int steps = before;
        bool cleanNow = clean;
        if (m_rng.bounded(4) != 0) {
            m_log.last() += QStringLiteral(" after Refresh");
            m_window->dbRefreshAct->trigger();
            m_seen = m_table;
            steps = stack->count();
            cleanNow = stack->isClean();
        }
        if (switchWindows() < 0)
            return fail(QStringLiteral("the windows cannot be switched"));
        if (stack->count() != steps || stack->isClean() != cleanNow)
            return fail(QStringLiteral("a window switch made %1 steps, the document %2")
                            .arg(stack->count() - steps)
                            .arg(stack->isClean() == cleanNow ? "as it was" : "otherwise modified"));
        return checkBindings(QStringLiteral("after a window switch"));
    }
    case Path::Connect: {
        QString problem = change(c);
        if (!problem.isEmpty())
            return problem;
        // Connect unchecked is Disconnect; then Connect with the wizard.
        if (!m_window->dbConnectAct->isChecked())
            return fail(QStringLiteral("Connect is not checked while the document is connected"));
        m_window->dbConnectAct->trigger();
        if (model())
            return fail(QStringLiteral("the document is still connected after Disconnect"));
        problem = checkBindings(QStringLiteral("after Disconnect"));
        if (!problem.isEmpty())
            return problem;
        source().bind(*m_window);
        if (!model() || model()->rowCount() != kRecords)
            return fail(QStringLiteral("Connect again does not bind: %1").arg(UiPrompt::lastRequest().text));
        m_seen = m_table;
        if (stack->count() != before + 2)
            return fail(QStringLiteral("Disconnect and Connect made %1 steps").arg(stack->count() - before));
        problem = checkBindings(QStringLiteral("after Connect again"));
        if (problem.isEmpty() && m_rng.bounded(2))
            problem = undoRedo(2);
        return problem;
    }
    case Path::Reopen: {
        const QString path = m_folder + QStringLiteral("/bound.tmb");
        if (!m_view->saveFile(path))
            return fail(QStringLiteral("the document cannot be saved"));
        m_window->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_view)
            return fail(QStringLiteral("the saved document does not close"));
        const QString problem = change(c);
        if (!problem.isEmpty())
            return problem;
        m_window->newFile();
        m_other = m_window->activeMdiChild();
        UiPrompt::clearHistory();
        if (!m_window->loadFile(path, false))
            return fail(QStringLiteral("the saved document does not open: %1").arg(UiPrompt::lastRequest().text));
        m_view = m_window->activeMdiChild();
        if (!model())
            return fail(QStringLiteral("the reopened document is not connected: %1").arg(UiPrompt::lastRequest().text));
        m_seen = m_table;
        findItems();
        if (m_view->undoStack()->count() != 0 || !m_view->undoStack()->isClean())
            return fail(QStringLiteral("the reopened document has %1 steps, %2")
                            .arg(m_view->undoStack()->count())
                            .arg(m_view->undoStack()->isClean() ? "clean" : "modified"));
        return checkBindings(QStringLiteral("after the document was opened again"));
    }
    case Path::Rebind: {
        // The operator binds an item of the front side to a column the
        // table has, in the Property panel's Column row.
        const int item = int(m_rng.bounded(5));
        const QList<int> present = m_seen.present();
        const QString to = m_seen.names.at(present.at(int(m_rng.bounded(present.size()))));
        DrawScene *side = m_view->frontScene();
        EditorWindow::select(m_window, side, {m_items.at(item)});
        auto *row = static_cast<QtVariantProperty *>(m_window->propertyPanel->row(QStringLiteral("Source"),
                                                                                  QStringLiteral("dbColumn")));
        if (!row)
            return fail(QStringLiteral("%1 has no Column row").arg(kItems.at(item)));
        row->setValue(to);
        m_log.last() += QStringLiteral(" (%1 to %2)").arg(kItems.at(item), to);
        if (m_binding.at(item) != to && stack->count() != before + 1)
            return fail(QStringLiteral("binding %1 anew made %2 steps").arg(kItems.at(item)).arg(stack->count() - before));
        m_binding[item] = to;
        side->clearSelection();
        m_window->updateProperties();
        return checkBindings(QStringLiteral("after the panel bound it anew"));
    }
    }
    return QString();
}

// The undo of the path's steps, one by one, and their redo.
QString Checker::undoRedo(int steps)
{
    QUndoStack *stack = m_view->undoStack();
    for (int i = 0; i < steps; ++i) {
        ++m_tally.undone;
        stack->undo();
        m_seen = m_table;
        const QString problem = checkBindings(QStringLiteral("after undo %1").arg(i + 1));
        if (!problem.isEmpty())
            return problem;
    }
    for (int i = 0; i < steps; ++i) {
        stack->redo();
        m_seen = m_table;
        const QString problem = checkBindings(QStringLiteral("after redo %1").arg(i + 1));
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString Checker::checkBindings(const QString &when)
{
    for (int i = 0; i < kChip; ++i) {
        if (!m_items.at(i))
            return fail(QStringLiteral("%1: the item %2 is gone").arg(when, kItems.at(i)));
        if (m_items.at(i)->getDbColumn() != m_binding.at(i))
            return fail(QStringLiteral("%1: %2 is bound to \"%3\", not \"%4\"")
                            .arg(when, kItems.at(i), m_items.at(i)->getDbColumn(), m_binding.at(i)));
    }
    const QList<BlockValue> &blocks = m_view->frontScene()->m_m1Blocks;
    if (blocks.size() != 1 || blocks.first().dbColumn != m_binding.at(kChip))
        return fail(QStringLiteral("%1: the chip entry takes \"%2\", not \"%3\"")
                        .arg(when, blocks.value(0).dbColumn, m_binding.at(kChip)));
    return checkPanel();
}

// The Column row of an item shows the column it keeps.
QString Checker::checkPanel()
{
    if (m_rng.bounded(3) != 0)
        return QString();
    const int item = int(m_rng.bounded(5)); // an item of the front side
    DrawScene *front = m_view->frontScene();
    EditorWindow::select(m_window, front, {m_items.at(item)});
    auto *row = static_cast<QtVariantProperty *>(m_window->propertyPanel->row(QStringLiteral("Source"),
                                                                              QStringLiteral("dbColumn")));
    const QString shown = row ? row->value().toString() : QString();
    const QStringList names = row ? row->attributeValue(QStringLiteral("enumNames")).toStringList() : QStringList();
    front->clearSelection();
    m_window->updateProperties();
    ++m_tally.panelChecks;
    if (shown != m_binding.at(item) || !names.contains(shown))
        return fail(QStringLiteral("the Column row of %1 shows \"%2\" of [%3]; the item keeps \"%4\"")
                        .arg(kItems.at(item), shown, names.join(QLatin1Char(',')), m_binding.at(item)));
    return QString();
}

bool Checker::sameText(const QImage &printed, const QRect &rect, const QString &text)
{
    m_referenceText->setText(text);
    CardRenderer renderer(m_raster);
    QImage color, black, overlay;
    renderer.renderSide(m_reference.get(), &color, &black, &overlay);
    // The reference is drawn where the text item of the check lies.
    const QRect part = PanelCompare::onRaster(*m_reference, m_raster, kTextRect, 6);
    const QRect at = PanelCompare::onRaster(*m_reference, m_raster, rect, 6);
    const PanelCompare::Difference d =
        PanelCompare::unexplained(printed.copy(at), black.copy(part), 1, 48);
    return d.pixels == 0;
}

QString Checker::checkCard(int card, int record)
{
    const QString what = QStringLiteral("card %1 (record %2)").arg(card).arg(record + 1);
    const QImage black(cardFile(duplex(), card, QStringLiteral("front-black.png")));
    const QImage color(cardFile(duplex(), card, QStringLiteral("front-color.png")));
    const auto valueOf = [&](int item) {
        return m_seen.values.at(m_seen.column(m_binding.at(item))).at(record);
    };
    const auto partOf = [&](const QRect &rect) {
        return PanelCompare::onRaster(*m_view->frontScene(), m_raster, rect, 12) & black.rect();
    };
    QStringList codes;
    for (const auto &symbol : Decoders::zbar(black.copy(partOf(kCodeRect)))) {
        if (symbol.first == QLatin1String("CODE-128"))
            codes << symbol.second;
    }
    if (codes != QStringList{valueOf(0)})
        return fail(QStringLiteral("%1: Code reads [%2], not %3 (column %4)")
                        .arg(what, codes.join(QLatin1Char('|')), valueOf(0), m_binding.at(0)));
    QStringList infos;
    for (const auto &symbol : Decoders::zxing(black.copy(partOf(kInfoRect))))
        infos << symbol.second;
    if (infos != QStringList{valueOf(1)})
        return fail(QStringLiteral("%1: Info reads [%2], not %3 (column %4)")
                        .arg(what, infos.join(QLatin1Char('|')), valueOf(1), m_binding.at(1)));
    if (!sameText(black, kTextRect, valueOf(2)))
        return fail(QStringLiteral("%1: Text is not %2 (column %3)").arg(what, valueOf(2), m_binding.at(2)));
    if (!sameText(black, kDateRect, valueOf(3)))
        return fail(QStringLiteral("%1: Date is not %2 (column %3)").arg(what, valueOf(3), m_binding.at(3)));
    // The picture: the colour of the nearest of all the pictures.
    const QRect photo = partOf(kPhotoRect);
    const QRgb seen = color.pixel(photo.center());
    int nearest = -1;
    int best = INT_MAX;
    for (int c = 0; c < kFirstNames.size(); ++c) {
        for (int r = 0; r < kRecords; ++r) {
            const QColor want = colourOf(c, r);
            const int d = qAbs(want.red() - qRed(seen)) + qAbs(want.green() - qGreen(seen))
                          + qAbs(want.blue() - qBlue(seen));
            if (d < best) {
                best = d;
                nearest = c * kRecords + r;
            }
        }
    }
    const int wanted = m_seen.column(m_binding.at(4)) * kRecords + record;
    if (nearest != wanted || best > 24)
        return fail(QStringLiteral("%1: Photo shows %2, not the picture of %3 (column %4)")
                        .arg(what, QColor(seen).name(), valueOf(4), m_binding.at(4)));
    const QString track = textOf(cardFile(duplex(), card, QStringLiteral("tracks.txt")))
                              .section(QStringLiteral("track2: "), 1)
                              .section(QLatin1Char('\n'), 0, 0);
    if (track != valueOf(5))
        return fail(QStringLiteral("%1: track 2 holds %2, not %3 (column %4)").arg(what, track, valueOf(5), m_binding.at(5)));
    const QString chip = textOf(cardFile(duplex(), card, QStringLiteral("chip.json")));
    const QByteArray block =
        VirtualCard::fromJson(QJsonDocument::fromJson(chip.toUtf8()).object()).block(4).toHex().toUpper();
    if (QString::fromLatin1(block) != valueOf(kChip))
        return fail(QStringLiteral("%1: the chip block holds %2, not %3 (column %4)")
                        .arg(what, QString::fromLatin1(block), valueOf(kChip), m_binding.at(kChip)));
    return QString();
}

// Print of all records: each card's values from the columns bound, or each
// record refused for the columns gone.
QString Checker::print()
{
    ++m_tally.prints;
    DocumentPrinter *printer = DocumentPrinter::of(m_view);
    printer->m_printJob.setPrinterName(QString::fromStdU16String(duplex()));
    printer->m_printJob.Copies = 1;
    printer->m_printJob.DbPrintMode = 1;
    QStringList gone;
    for (const QString &name : qAsConst(m_binding)) {
        if (m_seen.column(name) < 0 && !gone.contains(name))
            gone << name;
    }
    // The reasons a record is refused for: each item whose column is gone,
    // by its name, and the chip entry.
    QStringList reasons;
    for (int i = 0; i < kChip; ++i) {
        if (m_seen.column(m_binding.at(i)) < 0)
            reasons << QStringLiteral("%1: The record has no column \"%2\".").arg(kItems.at(i), m_binding.at(i));
    }
    const bool chipGone = m_seen.column(m_binding.at(kChip)) < 0;

    QStringList boxes;
    UiPrompt::clearHistory();
    UiPrompt::queueReply(UiPrompt::Reply::dialogDone(QDialog::Accepted, [](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("pushButtonPrint"))->click();
    }));
    UiPrompt::setHandler([&boxes](const UiPrompt::Request &request) {
        UiPrompt::Reply reply;
        reply.button = request.defaultButton != QMessageBox::NoButton ? request.defaultButton : QMessageBox::Ok;
        if (request.kind == UiPrompt::Message && request.text.contains(QLatin1String(" cannot be printed:\n"))) {
            boxes << request.text;
            reply.button = request.buttons & QMessageBox::Ignore ? QMessageBox::Ignore : QMessageBox::Cancel;
        }
        return reply;
    });
    const auto unhandle = qScopeGuard([] { UiPrompt::setHandler(nullptr); });
    const int cardsBefore = hvxprinter::lastCardNumber(duplex());
    m_window->updateActions();
    m_window->on_print();
    // The raster of the job the dialog set up.
    m_raster = PrintRaster::forJob(printer->m_printJob);
    QElapsedTimer timer;
    timer.start();
    while (m_view && m_view->m_bPrinting && timer.elapsed() < TestHarness::EventWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!m_view || m_view->m_bPrinting)
        return fail(QStringLiteral("the job does not end"));
    QList<int> good;
    for (int n = cardsBefore + 1; n <= hvxprinter::lastCardNumber(duplex()); ++n) {
        if (cardJson(duplex(), n).value(QStringLiteral("destination")).toString() != QLatin1String("reject tray"))
            good << n;
    }
    if (!gone.isEmpty()) {
        if (!good.isEmpty())
            return fail(QStringLiteral("%1 cards printed while the columns %2 are gone").arg(good.size()).arg(gone.join(',')));
        if (boxes.size() != kRecords)
            return fail(QStringLiteral("%1 records were refused, not %2: %3")
                            .arg(boxes.size())
                            .arg(kRecords)
                            .arg(UiPrompt::lastRequest().text));
        for (int r = 0; r < kRecords; ++r) {
            const QString box = boxes.at(r);
            const QStringList lines = box.section(QStringLiteral("\n\n"), 0, 0).split(QLatin1Char('\n'));
            if (lines.first() != QStringLiteral("Record %1 cannot be printed:").arg(r + 1))
                return fail(QStringLiteral("the box names \"%1\"").arg(lines.first()));
            // Every reason is one of a column gone; each item's is there.
            QStringList itemLines = lines.mid(1);
            for (const QString &reason : qAsConst(reasons)) {
                if (!itemLines.removeOne(reason))
                    return fail(QStringLiteral("the box of record %1 lacks \"%2\":\n%3").arg(r + 1).arg(reason, box));
            }
            for (const QString &line : qAsConst(itemLines)) {
                const bool chipReason = chipGone && line.contains(QStringLiteral("The column \"%1\" is not in the data source.")
                                                                      .arg(m_binding.at(kChip)));
                if (!chipReason)
                    return fail(QStringLiteral("the box of record %1 says \"%2\":\n%3").arg(r + 1).arg(line, box));
            }
        }
        m_tally.refusedRecords += kRecords;
        return QString();
    }
    if (!boxes.isEmpty())
        return fail(QStringLiteral("a record was refused: %1").arg(boxes.first()));
    if (good.size() != kRecords)
        return fail(QStringLiteral("%1 cards came out, not %2").arg(good.size()).arg(kRecords));
    for (int r = 0; r < kRecords; ++r) {
        const QString problem = checkCard(good.at(r), r);
        if (!problem.isEmpty())
            return problem;
    }
    m_tally.cards += kRecords;
    return QString();
}

QString Checker::go()
{
    DeviceFolder::fresh({DeviceFolder::printer(duplex(), u"Halvex M75", 1)});
    UiPrompt::clearHistory();
    const auto cleanUp = qScopeGuard([this] {
        UiPrompt::setHandler(nullptr);
        EditorWindow::close(m_window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    QString problem = bind();
    if (!problem.isEmpty())
        return fail(problem);
    layOut();
    m_log << QStringLiteral("bound %1").arg(m_binding.join(QLatin1Char(',')));
    problem = print();
    if (!problem.isEmpty())
        return problem;
    const int steps = 4 + int(m_rng.bounded(3));
    for (int s = 0; s < steps; ++s) {
        ++m_tally.steps;
        // Mostly a change another program makes, met by one of the paths.
        const Path path = m_rng.bounded(8) == 0 ? Path::Rebind : Path(m_rng.bounded(4));
        static const Change changes[] = {Change::Rename,  Change::Rename,  Change::Drop,    Change::Swap,
                                         Change::Restore, Change::Restore, Change::Restore, Change::None};
        const Change c = path == Path::Rebind ? Change::None : changes[m_rng.bounded(8)];
        problem = meet(path, c);
        if (!problem.isEmpty())
            return problem.startsWith(QStringLiteral("seed ")) ? problem : fail(problem);
        problem = print();
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

} // namespace

class TestBoundColumns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!OdbcFixture::registerSqliteDriver())
            QSKIP("The SQLite ODBC driver is not installed (scripts/install-deps installs it).");
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        m_sqlite = TestHarness::sandbox() + QStringLiteral("/bound.sqlite");
        QVERIFY(OdbcFixture::makeTable(m_sqlite, QStringLiteral("Cards"), {QStringLiteral("id text")}, {}));
        QVERIFY(OdbcFixture::addDataSource(QStringLiteral("BoundColumns"), m_sqlite));
        installPrintChipLink();
    }
    void cleanupTestCase() { PrintChip::setWorkBuilder({}); }

    void generatedRuns_data() { TestParts::addShares(4); }
    void generatedRuns()
    {
        QFETCH(int, share);
        QFETCH(int, shares);
        const quint32 seed = quint32(TestHarness::envNumber("TOMBRA_BOUNDCOLUMNS_SEED", 20241117));
        const int runs = TestHarness::envNumber("TOMBRA_BOUNDCOLUMNS_RUNS", 48);
        Checker::Tally total;
        int ran = 0;
        QStringList failures;
        for (int i = 0; i < runs; ++i) {
            if (!TestParts::inShare(i))
                continue;
            ++ran;
            Checker checker(seed + quint32(i), Kind(i % kKinds), m_sqlite);
            const QString failure = checker.go();
            if (!failure.isEmpty())
                failures << failure;
            const Checker::Tally t = checker.tally();
            total.steps += t.steps;
            total.prints += t.prints;
            total.cards += t.cards;
            total.refusedRecords += t.refusedRecords;
            total.undone += t.undone;
            total.panelChecks += t.panelChecks;
            for (auto it = t.paths.cbegin(); it != t.paths.cend(); ++it)
                total.paths[it.key()] += it.value();
            for (auto it = t.changes.cbegin(); it != t.changes.cend(); ++it)
                total.changes[it.key()] += it.value();
        }
        qInfo("%d of %d runs from seed %u (share %d of %d): %d steps, %d prints, %d cards read back, %d records "
              "refused, %d steps undone and redone, %d Column rows read; paths: %s; changes: %s",
              ran, runs, seed, share + 1, shares, total.steps, total.prints, total.cards, total.refusedRecords,
              total.undone, total.panelChecks, qPrintable(TestParts::countsText(total.paths)),
              qPrintable(TestParts::countsText(total.changes)));
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 runs failed; the first: %3")
                                                    .arg(failures.size())
                                                    .arg(ran)
                                                    .arg(failures.value(0))));
    }

private:
    QString m_sqlite;
};

TOMBRA_TEST_MAIN(TestBoundColumns)
#include "tst_boundcolumns.moc"
