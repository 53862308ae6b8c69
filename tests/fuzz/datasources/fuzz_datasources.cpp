// The readers of text files and workbooks and the statement dialect. The
// first byte chooses: 0 a delimited text file (the next two bytes choose
// the delimiter and the character set), 1 an xlsx workbook, 2 the reply of
// the .xls helper process, 3 a statement, 4 an .xls workbook read by the
// helper's reader in this process, where a crash or an allocation past
// libFuzzer's limit is seen (in the helper it is a refusal), and many times
// faster; a first byte of 254 reads it through the helper process as the
// program does, with the helper's limit of memory. Any bytes give tables or
// a refusal and nothing else; and whatever a name or a value holds, quoted
// it stays one name or one value of the statement. The readers' limits are
// small here, so that inputs reach them quickly (the seeds made by
// make_seeds.py are built for these values). The environment variable
// TOMBRA_FUZZ_READER (text, xlsx, reply, statement, xls, xls-here) gives
// every input to one reader whatever its first byte, for a run that spends
// its time there (xls through the helper, xls-here in this process); with
// libFuzzer's -timeout and -rss_limit_mb on a build without sanitizers, a
// slow or large input is a finding like a crash. TOMBRA_FUZZ_SECONDS gives
// the budget of processor time (the helper process's counted in) that one
// input may take: one that takes more ends the run as a crash does, with
// the input saved, where libFuzzer's own -timeout would stop it in the
// middle of its work.

#include "FuzzApplication.h"
#include "support/KeptRows.h"

#include "database/CsvReader.h"
#include "database/SqlDialect.h"
#include "database/TableData.h"
#include "database/XlsFile.h"
#include "database/XlsReader.h"
#include "database/XlsxReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

void touchAll(const TableData &table)
{
    const QStringList names = table.columnNames();
    const QVector<TableData::ColumnType> types = table.columnTypes();
    if (names.size() != table.columnCount() || types.size() != table.columnCount())
        std::abort();
    // Each column has a name of its own, and a name the header gives first
    // is its column's.
    QSet<QString> seen;
    for (int c = 0; c < names.size(); ++c) {
        const QString given = c < table.header.size() ? table.header.at(c) : QString();
        if ((!given.isEmpty() && !seen.contains(given.toLower()) && names.at(c) != given) || names.at(c).isEmpty())
            std::abort();
        seen.insert(given.toLower());
    }
    QSet<QString> unique;
    for (const QString &name : names)
        unique.insert(name.toLower());
    if (unique.size() != names.size())
        std::abort();
    for (const QVector<QVariant> &row : table.rows) {
        if (row.size() > types.size())
            std::abort();
        for (int c = 0; c < row.size(); ++c)
            TableData::stored(row.at(c), types.at(c));
    }
}

void readText(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return;
    const QChar delimiters[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char('|')};
    const char *characterSets[] = {"", "OEM", "65001", "1200", "1201"};
    const QChar delimiter = delimiters[uchar(bytes.at(0)) % 4];
    const bool header = uchar(bytes.at(0)) & 4;
    const QString characterSet = QString::fromLatin1(characterSets[uchar(bytes.at(1)) % 5]);
    TableData table;
    if (CsvReader::read(bytes.mid(2), delimiter, header, characterSet, &table))
        touchAll(table);
    else if (!table.rows.isEmpty() || !table.header.isEmpty())
        std::abort(); // a refused file gives no part of its table
    // The preview's first rows: never more than asked.
    QByteArray copy = bytes.mid(2);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TableData first;
    if (CsvReader(&buffer, delimiter, header, characterSet).readFirst(10, &first, nullptr)) {
        if (first.rows.size() > 10)
            std::abort();
        touchAll(first);
    }
}

void readXlsx(const QByteArray &bytes)
{
    QStringList sheets;
    if (!XlsxReader::sheetNames(bytes, &sheets))
        return;
    for (int i = 0; i < sheets.size() && i < 3; ++i) {
        TableData table;
        QString refusal;
        const bool whole = XlsxReader::readSheet(bytes, sheets.at(i), &table, &refusal);
        if (whole)
            touchAll(table);
        // Handed on row by row, the sheet gives the same table, or the
        // same refusal.
        KeptRows kept;
        TableData header;
        QString refused;
        const bool handed = XlsxReader::readSheet(bytes, sheets.at(i), &header, &refused, -1, &kept);
        if (handed != whole || refused != refusal)
            std::abort();
        if (whole
            && (header.header != table.header || kept.columns != table.columnNames()
                || kept.types != table.columnTypes() || kept.rows.size() != table.rows.size()))
            std::abort();
        for (int r = 0; whole && r < kept.rows.size(); ++r) {
            const QVector<QVariant> &a = kept.rows.at(r);
            const QVector<QVariant> &b = table.rows.at(r);
            if (a.size() != b.size())
                std::abort();
            for (int c = 0; c < a.size(); ++c) {
                if (a.at(c).userType() != b.at(c).userType() || a.at(c) != b.at(c))
                    std::abort();
            }
        }
    }
    if (!sheets.isEmpty()) {
        TableData first;
        if (XlsxReader::readSheet(bytes, sheets.first(), &first, nullptr, 10))
            touchAll(first);
    }
}

void readXlsFile(const QByteArray &bytes, bool here)
{
    const QString path = QDir::temp().filePath(QStringLiteral("fuzz.xls"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    QStringList sheets;
    if (!(here ? XlsFile::sheetNames(path, &sheets) : XlsReader::sheetNames(path, &sheets)) || sheets.isEmpty())
        return;
    TableData table;
    if (here ? XlsFile::readSheet(path, sheets.first(), &table) : XlsReader::readSheet(path, sheets.first(), &table))
        touchAll(table);
}

void readXlsReply(const QByteArray &bytes)
{
    XlsFile::Reply reply;
    if (XlsFile::decode(bytes, &reply))
        touchAll(reply.table);
}

QString bracketed(const QString &name)
{
    QString body = name;
    body.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + body + QLatin1Char(']');
}

QString stringLiteral(const QString &value)
{
    QString body = value;
    body.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

void rewrite(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const QStringList known{QStringLiteral("t.csv"), QStringLiteral("Sheet1$")};
    SqlDialect::rewrite(text, [&](const QString &name) { return known.contains(name, Qt::CaseInsensitive); });

    // The text as a table name and as a value.
    const QString asName = QStringLiteral("SELECT * FROM %1 WHERE %1.[c] = 'v'").arg(bracketed(text));
    const SqlDialect::Result named = SqlDialect::rewrite(asName, [&](const QString &name) { return name == text; });
    if (named.statement != QStringLiteral("SELECT * FROM %1 WHERE %1.\"c\" = 'v'").arg(SqlDialect::quoted(text)))
        std::abort();
    const QString asValue = QStringLiteral("SELECT TOP 3 * FROM [t.csv] WHERE [c] = %1").arg(stringLiteral(text));
    const SqlDialect::Result valued =
        SqlDialect::rewrite(asValue, [](const QString &name) { return name == QLatin1String("t.csv"); });
    if (valued.statement != QStringLiteral("SELECT * FROM \"t.csv\" WHERE \"c\" = %1 LIMIT 3").arg(stringLiteral(text)))
        std::abort();
}

} // namespace

namespace {

// The reader every input goes to, or -1 when the first byte chooses.
int g_pinned = -1;
// The processor time one input may take, in milliseconds; 0: no budget.
long g_budgetMs = 0;

// Processor time used so far by this process and its helpers.
long processorMs()
{
    long ms = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        ms += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
              + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    }
    return ms;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApplication::start();
    const char *names[] = {"text", "xlsx", "reply", "statement", "xls", "xls-here"};
    const QByteArray pinned = qgetenv("TOMBRA_FUZZ_READER");
    for (int i = 0; i < 6; ++i) {
        if (pinned == names[i])
            g_pinned = i;
    }
    g_budgetMs = long(qEnvironmentVariableIntValue("TOMBRA_FUZZ_SECONDS")) * 1000;
    XlsxReader::Limits limits;
    limits.partSize = 1024 * 1024;
    limits.workbookBudget = 4 * 1024 * 1024;
    limits.sheetText = 1000000;
    limits.elements = 20000;
    XlsxReader::setLimits(limits);
    TableData::setCellLimit(100000);
    CsvReader::Limits text;
    text.text = 100000;
    CsvReader::setLimits(text);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const long start = g_budgetMs > 0 ? processorMs() : 0;
    switch (g_pinned >= 0 ? g_pinned : data[0] % 5) {
    case 0:
        readText(bytes);
        break;
    case 1:
        readXlsx(bytes);
        break;
    case 2:
        readXlsReply(bytes);
        break;
    case 3:
        rewrite(bytes);
        break;
    default:
        readXlsFile(bytes, g_pinned >= 0 ? g_pinned == 5 : data[0] != 254);
        break;
    }
    if (g_budgetMs > 0) {
        const long spent = processorMs() - start;
        if (spent > g_budgetMs) {
            std::fprintf(stderr, "The input took %ld ms of processor time, more than %ld ms.\n", spent, g_budgetMs);
            std::abort();
        }
    }
    return 0;
}
