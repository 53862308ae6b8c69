#include "database/XlsFile.h"

#include "database/SourceFile.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <freexl.h>

#include <sys/resource.h>
#include <sys/time.h>

namespace {

// An open workbook, closed when it goes. Only a regular file is opened,
// without blocking; FreeXL, which opens files by name, is then given the
// name of the open file itself, so that it reads the file that was checked.
class XlsHandle
{
public:
    explicit XlsHandle(const QString &path)
    {
        if (!SourceFile::open(path, &m_file, &m_error))
            return;
        QByteArray name = QFile::encodeName(path);
        if (QFile::exists(QStringLiteral("/proc/self/fd")))
            name = "/proc/self/fd/" + QByteArray::number(m_file.handle());
        // FreeXL gives up a workbook whose sheets claim more cells than
        // the helper's memory holds either with its error of memory or, as
        // a "success" without a workbook.
        const int status = freexl_open(name.constData(), &m_handle);
        if (status == FREEXL_OK && m_handle)
            return;
        m_handle = nullptr;
        if (status == FREEXL_OK || status == FREEXL_INSUFFICIENT_MEMORY) {
            m_error = QStringLiteral("The workbook %1 cannot be opened within the %2 MB of memory the .xls reader "
                                     "may use: one of its sheets claims more cells than that holds.")
                          .arg(QFileInfo(path).fileName())
                          .arg(XlsFile::HelperMemory >> 20);
        } else {
            m_error = QStringLiteral("The file is no readable workbook.");
        }
    }
    ~XlsHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    XlsHandle(const XlsHandle &) = delete;
    XlsHandle &operator=(const XlsHandle &) = delete;

    const void *get() const { return m_handle; }
    // Why get() is null.
    QString error() const { return m_error; }

private:
    QFile m_file;
    QString m_error;
    const void *m_handle = nullptr;
};

bool names(const void *handle, QStringList *out, QString *error)
{
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        *error = QStringLiteral("The file is no readable workbook.");
        return false;
    }
    if (count > unsigned(TableData::MaxSheets)) {
        *error = TableData::tooManySheetsText();
        return false;
    }
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name) {
            *error = QStringLiteral("The file is no readable workbook.");
            return false;
        }
        const QString sheet = QString::fromUtf8(name);
        *error = TableData::sheetNameRefusal(sheet);
        if (!error->isEmpty())
            return false;
        *out << sheet;
    }
    return true;
}

QVariant cellValue(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return qlonglong(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FREEXL_CELL_DATE: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.isValid() ? QVariant(date) : text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FREEXL_CELL_DATETIME: {
        // "yyyy-MM-dd HH:mm:ss", read without a time zone: in UTC, which
        // has every date and time of day.
        const QString text = QString::fromUtf8(cell.value.text_value);
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        const QTime time = QTime::fromString(text.mid(11), Qt::ISODate);
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        return QVariant();
    }
}

// Cells on the wire: a tag and the value.
enum Tag : quint8 { Null = 0, Integer = 1, Real = 2, Text = 3, Day = 4, Moment = 5, Flag = 6 };

const quint32 kMagic = 0x54584c53; // "TXLS"

void writeCell(QDataStream &out, const QVariant &cell)
{
    switch (cell.userType()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        out << quint8(Integer) << qint64(cell.toLongLong());
        break;
    case QMetaType::Double:
        out << quint8(Real) << cell.toDouble();
        break;
    case QMetaType::Bool:
        out << quint8(Flag) << cell.toBool();
        break;
    case QMetaType::QDate:
        out << quint8(Day) << qint64(cell.toDate().toJulianDay());
        break;
    case QMetaType::QDateTime: {
        const QDateTime when = cell.toDateTime();
        out << quint8(Moment) << qint64(when.date().toJulianDay()) << qint32(when.time().msecsSinceStartOfDay());
        break;
    }
    default:
        if (cell.isNull())
            out << quint8(Null);
        else
            out << quint8(Text) << cell.toString();
        break;
    }
}

bool readCell(QDataStream &in, QVariant *cell)
{
    quint8 tag = Null;
    in >> tag;
    switch (tag) {
    case Null:
        *cell = QVariant();
        break;
    case Integer: {
        qint64 value = 0;
        in >> value;
        *cell = qlonglong(value);
        break;
    }
    case Real: {
        double value = 0;
        in >> value;
        *cell = value;
        break;
    }
    case Flag: {
        bool value = false;
        in >> value;
        *cell = value;
        break;
    }
    case Text: {
        QString value;
        in >> value;
        *cell = value;
        break;
    }
    case Day: {
        qint64 day = 0;
        in >> day;
        *cell = QDate::fromJulianDay(day);
        break;
    }
    case Moment: {
        qint64 day = 0;
        qint32 ms = 0;
        in >> day >> ms;
        if (ms < 0 || ms >= 86400000)
            return false;
        *cell = QDateTime(QDate::fromJulianDay(day), QTime(0, 0).addMSecs(ms), Qt::UTC);
        break;
    }
    default:
        return false;
    }
    return in.status() == QDataStream::Ok;
}

// Lists are written as a count and their texts; a count is checked against
// what is left before anything is held for it.
void writeTexts(QDataStream &out, const QStringList &texts)
{
    out << quint32(texts.size());
    for (const QString &text : texts)
        out << text;
}

bool readTexts(QDataStream &in, qint64 available, QStringList *texts)
{
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || qint64(count) * 4 > available)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        in >> text;
        if (in.status() != QDataStream::Ok)
            return false;
        *texts << text;
    }
    return true;
}

} // namespace

bool XlsFile::sheetNames(const QString &path, QStringList *out, QString *error)
{
    XlsHandle handle(path);
    QString reason = handle.error();
    if (!handle.get() || !names(handle.get(), out, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

bool XlsFile::readSheet(const QString &path, const QString &sheet, TableData *table, QString *error, int rows)
{
    XlsHandle handle(path);
    QStringList sheets;
    QString reason = handle.error();
    if (!handle.get() || !names(handle.get(), &sheets, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    int index = -1;
    for (int i = 0; i < sheets.size() && index < 0; ++i) {
        if (sheets.at(i).compare(sheet, Qt::CaseInsensitive) == 0)
            index = i;
    }
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (index < 0 || freexl_select_active_worksheet(handle.get(), static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(handle.get(), &rowCount, &columnCount) != FREEXL_OK) {
        if (error)
            *error = QStringLiteral("The workbook has no sheet %1.").arg(sheet);
        return false;
    }
    if (columnCount > TableData::MaxColumns) {
        if (error)
            *error = TableData::tooManyColumnsText();
        return false;
    }
    if (qint64(rowCount) * columnCount > TableData::cellLimit()) {
        if (error)
            *error = TableData::tooManyCellsText();
        return false;
    }
    for (unsigned int r = 0; r < rowCount && (rows < 0 || table->rows.size() < rows); ++r) {
        QVector<QVariant> cells(columnCount);
        bool any = false;
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle.get(), r, c, &cell) != FREEXL_OK)
                continue;
            cells[c] = cellValue(cell);
            any = any || !cells.at(c).isNull();
        }
        table->cells += columnCount;
        if (r == 0) {
            for (const QVariant &name : qAsConst(cells))
                table->header << TableData::stored(name, TableData::Text).toString();
        } else if (any) {
            table->rows << cells;
        }
    }
    return true;
}

QByteArray XlsFile::encode(const Reply &reply)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << kMagic << reply.ok << reply.error;
    writeTexts(out, reply.names);
    writeTexts(out, reply.table.header);
    out << quint32(reply.table.rows.size());
    for (const QVector<QVariant> &row : reply.table.rows) {
        out << quint32(row.size());
        for (const QVariant &cell : row)
            writeCell(out, cell);
    }
    out << kMagic;
    return bytes;
}

bool XlsFile::decode(const QByteArray &bytes, Reply *reply)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 magic = 0;
    quint32 rows = 0;
    in >> magic >> reply->ok >> reply->error;
    if (in.status() != QDataStream::Ok || magic != kMagic || !readTexts(in, bytes.size(), &reply->names)
        || !readTexts(in, bytes.size(), &reply->table.header))
        return false;
    in >> rows;
    if (in.status() != QDataStream::Ok || qint64(rows) * 4 > bytes.size())
        return false;
    qint64 cells = 0;
    for (quint32 r = 0; r < rows; ++r) {
        quint32 count = 0;
        in >> count;
        // Every cell takes a byte at least: a count beyond what is left is
        // no reply of the helper.
        cells += count;
        if (in.status() != QDataStream::Ok || count > quint32(bytes.size()) || cells > TableData::MaxCells)
            return false;
        QVector<QVariant> row(static_cast<int>(count));
        for (quint32 c = 0; c < count; ++c) {
            if (!readCell(in, &row[int(c)]))
                return false;
        }
        reply->table.rows << row;
    }
    in >> magic;
    return in.status() == QDataStream::Ok && magic == kMagic && in.atEnd();
}

int XlsFile::helperMain(int argc, char **argv)
{
    Reply reply;
    const QString request = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString path = argc > 2 ? QFile::decodeName(argv[2]) : QString();
    // Whatever the workbook holds, the helper reads or gives it up within
    // these: past them the system stops it (processor time) or its memory
    // requests fail, and the workbook is refused.
    qint64 budgetMs = HelperBaseMs + HelperMsPerMegabyte * (QFileInfo(path).size() >> 20);
    const rlimit memory{rlim_t(HelperMemory), rlim_t(HelperMemory)};
    const rlimit noCore{0, 0};
    const rlimit processor{2, 3}; // in whole seconds; the timer below comes first
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_CPU, &processor);
#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
    // (The address sanitizer maps its shadow memory as data, and works
    // several times slower.)
    setrlimit(RLIMIT_DATA, &memory);
#else
    Q_UNUSED(memory)
    budgetMs *= 4;
#endif
    // Processor time, counted from here: SIGPROF ends the process.
    itimerval timer{};
    timer.it_value.tv_sec = budgetMs / 1000;
    timer.it_value.tv_usec = (budgetMs % 1000) * 1000;
    setitimer(ITIMER_PROF, &timer, nullptr);
    if (request == QLatin1String("names") && argc == 3) {
        reply.ok = sheetNames(path, &reply.names, &reply.error);
    } else if (request == QLatin1String("sheet") && (argc == 4 || argc == 5)) {
        bool ok = argc == 4;
        const int rows = argc == 5 ? QByteArray(argv[4]).toInt(&ok) : -1;
        if (ok && rows >= -1)
            reply.ok = readSheet(path, QString::fromUtf8(argv[3]), &reply.table, &reply.error, rows);
        else
            reply.error = QStringLiteral("usage: names PATH | sheet PATH NAME [ROWS]");
    } else {
        reply.error = QStringLiteral("usage: names PATH | sheet PATH NAME [ROWS]");
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    const QByteArray bytes = encode(reply);
    return out.write(bytes) == bytes.size() ? 0 : 2;
}
