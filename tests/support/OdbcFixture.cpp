/*
 * Sets up ODBC data sources over SQLite files for tests, and reads back what those files hold
 * through routes that do not use the code under test. registerSqliteDriver and addDataSource
 * append sections to the ini files named by ODBCSYSINI and ODBCINI through appendSection. The data
 * source names Driver=SQLite3, so it resolves only after the driver is registered. makeTable,
 * execute and makePeople write the SQLite file through a throwaway QSQLITE connection, while
 * holdLock, LockHolder and heldTable run python3 children that lock or read the same file.
 * shownMismatch compares a CheckableTableModel with a HeldTable, odbcWizardReply steps the
 * wizard's pages in order, and WaitsToldAtOnce changes OdbcSqlDriver's waits for its lifetime.
 */
#include "OdbcFixture.h"

#include "database/CheckableTableModel.h"
#include "database/OdbcPages.h"
#include "database/OdbcSqlDriver.h"
#include "database/SelectDatabaseWizard.h"
#include "database/TablePreviewPage.h"

#include <QListWidget>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QTableView>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cmath>
#include <cstring>
#include <functional>

namespace OdbcFixture {

namespace {

// The folder comes from ODBCSYSINI; it is empty when the variable is unset, and
// registerSqliteDriver then gives up.
QString iniFolder()
{
    return QFile::decodeName(qgetenv("ODBCSYSINI"));
}

// The header starts with a newline, so it lands on its own line even when the file does not end
// with one. Append mode creates a missing file. The result is true only when every byte of the
// section was written.
bool appendSection(const QString &path, const QString &section, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return false;
    QByteArray text = "\n[" + section.toUtf8() + "]\n";
    for (const QString &line : lines)
        text += line.toUtf8() + '\n';
    return file.write(text) == text.size();
}

} // namespace

// The folders are tried in order and the first one holding libsqlite3odbc.so wins.
QString sqliteDriverPath()
{
    const QStringList folders{QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"),
                              QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
                              QStringLiteral("/usr/lib/i386-linux-gnu/odbc"), QStringLiteral("/usr/lib/odbc"),
                              QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib")};
    for (const QString &folder : folders) {
        const QString path = folder + QStringLiteral("/libsqlite3odbc.so");
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

// If odbcinst.ini already contains the text "[SQLite3]" anywhere, nothing is written and the
// result is true, so repeated calls add no second section. A missing file fails to open, falls
// through to the append, and is created there.
bool registerSqliteDriver()
{
    const QString driver = sqliteDriverPath();
    if (driver.isEmpty() || iniFolder().isEmpty())
        return false;
    const QString path = iniFolder() + QStringLiteral("/odbcinst.ini");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll().contains("[SQLite3]"))
        return true;
    return appendSection(path, QStringLiteral("SQLite3"),
                         {QStringLiteral("Description=SQLite3 ODBC Driver"), QStringLiteral("Driver=") + driver});
}

// Options follow the Database line as given, e.g. {"BigInt=1"}. A name added twice gives two
// sections with the same header.
bool addDataSource(const QString &name, const QString &sqliteFile, const QStringList &options)
{
    const QString path = QFile::decodeName(qgetenv("ODBCINI"));
    if (path.isEmpty())
        return false;
    return appendSection(path, name,
                         QStringList{QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + sqliteFile} + options);
}

namespace {

// Runs work on a connection of its own to an SQLite file; false when the
// file cannot be opened or work fails.
bool withFile(const QString &sqliteFile, const std::function<bool(QSqlDatabase &)> &work)
{
    // A UUID name keeps this connection apart from any other connection open in the process.
    const QString name = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(sqliteFile);
        if (db.open()) {
            // When open fails, ok stays false and work never runs.
            ok = work(db);
            db.close();
        }
    }
    // This runs after the block has destroyed its QSqlDatabase handle, because Qt treats a
    // connection as still in use while a handle to it exists.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

bool makeTable(const QString &sqliteFile, const QString &table, const QStringList &columns,
               const QList<QVariantList> &rows)
{
    return withFile(sqliteFile, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        // The table name is quoted as an identifier with inner quotes doubled: a"b becomes "a""b".
        const QString quoted = QLatin1Char('"') + QString(table).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        // Column declarations are joined verbatim, so each entry carries its own type, as in "Name
        // text".
        bool ok = query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted))
                  && query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted, columns.join(QStringLiteral(", "))));
        if (ok && !rows.isEmpty()) {
            // All inserts run in one transaction on this connection.
            db.transaction();
            // A text goes in as its UTF-8 bytes, cast to text: SQLite
            // would take a text bound as UTF-16 that starts with U+FEFF
            // or U+FFFE for a byte-order mark. One statement for each
            // set of columns that hold texts.
            QMap<QVector<bool>, QSqlQuery> inserts;
            for (const QVariantList &row : rows) {
                // The pattern marks the non-null QString cells. The row {1, "x", QString()} gives
                // {false, true, false}, so a null string binds through a plain ? and is stored as
                // NULL.
                QVector<bool> texts(row.size());
                for (int i = 0; i < row.size(); ++i)
                    texts[i] = row.at(i).userType() == QMetaType::QString && !row.at(i).isNull();
                auto insert = inserts.find(texts);
                if (insert == inserts.end()) {
                    QStringList marks;
                    for (bool text : texts)
                        marks << (text ? QStringLiteral("CAST(? AS TEXT)") : QStringLiteral("?"));
                    // Each distinct pattern prepares one statement, reused by later rows with the
                    // same pattern. A failed prepare sets ok to false, and every later exec is
                    // then skipped.
                    insert = inserts.insert(texts, QSqlQuery(db));
                    ok = ok && insert->prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted, marks.join(QLatin1Char(','))));
                }
                for (int i = 0; i < row.size(); ++i)
                    insert->addBindValue(texts.at(i) ? QVariant(row.at(i).toString().toUtf8()) : row.at(i));
                if (ok && !insert->exec()) {
                    ok = false;
                    // Copying the failed insert lets the warning below report that statement's
                    // error rather than the DDL query's.
                    query = *insert;
                }
            }
            // The prepared statements are dropped before the commit, so none of them stays open on
            // the connection while it commits.
            inserts.clear();
            // The commit runs even after a failed insert, so rows inserted before the failure are
            // kept, and the result is still false.
            ok = db.commit() && ok;
        }
        if (!ok)
            qWarning("fixture table: %s", qPrintable(query.lastError().text()));
        return ok;
    });
}

bool execute(const QString &sqliteFile, const QString &statement)
{
    return withFile(sqliteFile, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        if (query.exec(statement))
            return true;
        qWarning("fixture statement: %s", qPrintable(query.lastError().text()));
        return false;
    });
}

// isolation_level=None makes BEGIN EXCLUSIVE take the lock at once. The script then prints "held"
// and blocks reading stdin, and the lock goes when the process exits. Standard output is read
// until "held\n" appears. The loop also stops if waitForReadyRead fails because the child never
// started or has ended.
bool holdLock(QProcess *child, const QString &sqliteFile)
{
    static const char script[] = "import sqlite3, sys\n"
                                 "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "db.execute('BEGIN EXCLUSIVE')\n"
                                 "print('held', flush=True)\n"
                                 "sys.stdin.read()\n";
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), sqliteFile});
    // (No time limit of its own: the line comes once the lock is held, or
    // the child ends.)
    QByteArray said;
    while (!said.contains("held\n") && child->waitForReadyRead(-1))
        said += child->readAllStandardOutput();
    return said.contains("held\n");
}

bool releaseLock(QProcess *child)
{
    // Closing stdin ends sys.stdin.read(). The result is true only on a clean exit with code 0,
    // when the child's connection, and so its lock, is gone.
    child->closeWriteChannel();
    return child->waitForFinished(-1) && child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0;
}

// timeout=0 makes a BEGIN EXCLUSIVE that cannot get the lock raise OperationalError at once, and
// the script answers "busy". Otherwise each command gets one line back: "held" for hold, "free"
// for release and for commit.
LockHolder::LockHolder(const QString &sqliteFile)
    : m_child(new QProcess)
{
    static const char script[] = "import sqlite3, sys\n"
                                 "db = sqlite3.connect(sys.argv[1], timeout=0, isolation_level=None)\n"
                                 "print('ready', flush=True)\n"
                                 "for line in sys.stdin:\n"
                                 "    command = line.strip()\n"
                                 "    try:\n"
                                 "        if command == 'hold':\n"
                                 "            db.execute('BEGIN EXCLUSIVE')\n"
                                 "            print('held', flush=True)\n"
                                 "        elif command == 'release':\n"
                                 "            db.execute('ROLLBACK')\n"
                                 "            print('free', flush=True)\n"
                                 "        elif command.startswith('commit '):\n"
                                 "            for statement in command[7:].split(';'):\n"
                                 "                db.execute(statement)\n"
                                 "            db.execute('COMMIT')\n"
                                 "            print('free', flush=True)\n"
                                 "    except sqlite3.OperationalError:\n"
                                 "        print('busy', flush=True)\n";
    m_child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_child->start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), sqliteFile});
    // An empty command sends nothing and only reads the greeting line. m_started stays false if
    // python3 cannot start or the script fails before printing "ready".
    m_started = ask(QByteArray()) == QLatin1String("ready");
}

LockHolder::~LockHolder()
{
    // Closing stdin ends the script's loop, and its exit closes the connection, dropping any lock
    // still held.
    m_child->closeWriteChannel();
    m_child->waitForFinished(-1);
    delete m_child;
}

QString LockHolder::ask(const QByteArray &command)
{
    if (!command.isEmpty())
        m_child->write(command + '\n');
    // (No time limit of its own: the answer comes, or the child ends.)
    QByteArray said;
    // canReadLine is checked first because a line may already be buffered, and waitForReadyRead
    // would then block waiting for new data.
    while (!said.contains('\n')) {
        if (!m_child->canReadLine() && !m_child->waitForReadyRead(-1))
            return QString();
        said += m_child->readLine();
    }
    return QString::fromLatin1(said).trimmed();
}

bool LockHolder::hold()
{
    if (!m_started)
        return false;
    // When the lock is already held, the result is true without asking again. A "busy" answer
    // leaves m_holding false.
    if (!m_holding)
        m_holding = ask("hold") == QLatin1String("held");
    return m_holding;
}

bool LockHolder::commit(const QString &statement)
{
    if (!m_started || !m_holding)
        return false;
    // The script splits the text on ';', so "INSERT ...; UPDATE ..." runs both and then COMMIT. If
    // a statement fails, the answer is "busy" and the transaction stays open, so m_holding stays
    // true and release() is still needed.
    m_holding = ask("commit " + statement.toUtf8()) != QLatin1String("free");
    return !m_holding;
}

bool LockHolder::release()
{
    if (!m_started)
        return false;
    // Release sends ROLLBACK, which discards anything done under the lock. When nothing is held,
    // the result is true without asking.
    if (m_holding)
        m_holding = ask("release") != QLatin1String("free");
    return !m_holding;
}

bool makePeople(const QString &sqliteFile, const QString &table, int rows)
{
    QList<QVariantList> values;
    values.reserve(rows);
    const QDate start(2000, 1, 1);
    // Row 12 gives {12, "Name 12", "City 2", "2000-01-13", 6.0}. Born is stored as ISO date text.
    for (int row = 0; row < rows; ++row) {
        values << QVariantList{row, QStringLiteral("Name %1").arg(row), QStringLiteral("City %1").arg(row % 10),
                               start.addDays(row).toString(Qt::ISODate), row / 2.0};
    }
    return makeTable(sqliteFile, table,
                     {QStringLiteral("id integer"), QStringLiteral("Name text"), QStringLiteral("City text"),
                      QStringLiteral("Born date"), QStringLiteral("Score real")},
                     values);
}

HeldTable heldTable(const QString &sqliteFile, const QString &table)
{
    // The script prints names and rows as one JSON object, with every cell turned into a string.
    // Traces: 2.0 has repr "2.0", rstrip gives "2", and 0.5 stays "0.5". 1e-8 has repr "1e-08",
    // which is split at 'e' and rebuilt as "1e-8". A BLOB b'\x01\xab' shows as X'01AB'.
    static const char script[] =
        "import sys, json, sqlite3, math\n"
        "from decimal import Decimal\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "rows = db.execute('SELECT * FROM \"%s\"' % sys.argv[2].replace('\"', '\"\"'))\n"
        "def shown(v):\n"
        "    if v is None:\n"
        "        return ''\n"
        "    if isinstance(v, int):\n"
        "        return str(v)\n"
        "    if isinstance(v, float):\n"
        "        if math.isinf(v):\n"
        "            return 'inf' if v > 0 else '-inf'\n"
        "        if v == 0:\n"
        "            return '0'\n"
        "        if abs(v) < 1e-7 or abs(v) >= 1e21:\n"
        "            mantissa, exponent = repr(v).split('e')\n"
        "            return mantissa + 'e' + ('-' if int(exponent) < 0 else '+') + str(abs(int(exponent)))\n"
        "        text = format(Decimal(repr(v)), 'f')\n"
        "        return text.rstrip('0').rstrip('.') if '.' in text else text\n"
        "    if isinstance(v, bytes):\n"
        "        return \"X'\" + v.hex().upper() + \"'\"\n"
        "    return v\n"
        "names = [d[0] for d in rows.description]\n"
        "print(json.dumps({'names': names, 'rows': [[shown(v) for v in row] for row in rows]}))\n";
    HeldTable held;
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), sqliteFile, table});
    // The child gets two minutes. On timeout or failure, error holds Python's stderr and names and
    // rows stay empty.
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        held.error = QStringLiteral("python3: ") + QString::fromLocal8Bit(python.readAllStandardError());
        return held;
    }
    QJsonParseError parsed;
    const QJsonObject answer = QJsonDocument::fromJson(python.readAllStandardOutput(), &parsed).object();
    // A document that is valid JSON but not an object yields an empty object, and so empty names
    // and rows.
    if (parsed.error != QJsonParseError::NoError) {
        held.error = parsed.errorString();
        return held;
    }
    for (const QJsonValue &name : answer.value(QStringLiteral("names")).toArray())
        held.names << name.toString();
    for (const QJsonValue &row : answer.value(QStringLiteral("rows")).toArray()) {
        QStringList texts;
        for (const QJsonValue &cell : row.toArray())
            texts << cell.toString();
        held.rows << texts;
    }
    return held;
}

double anyFiniteDouble(QRandomGenerator &random)
{
    // Starting from NaN makes the loop run at least once. A draw is rejected only when all 11
    // exponent bits are set (inf or NaN), about one draw in 2048. Subnormals, both zeros and every
    // other exponent come through.
    double value = std::nan("");
    while (!std::isfinite(value)) {
        const quint64 bits = random.generate64();
        std::memcpy(&value, &bits, sizeof value);
    }
    return value;
}

QString visible(const QString &text)
{
    QString out;
    // This works on UTF-16 units, so a character beyond the BMP shows as two surrogate numbers.
    // "é" becomes "<e9>" and a newline "<a>". Only the first 60 units are shown, followed by
    // "...(length)".
    for (const QChar c : text.left(60))
        out += c.unicode() < 0x20 || c.unicode() > 0x7e ? QStringLiteral("<%1>").arg(c.unicode(), 0, 16) : QString(c);
    return text.size() > 60 ? out + QStringLiteral("...(%1)").arg(text.size()) : out;
}

QString shownMismatch(CheckableTableModel *model, const HeldTable &held, const Printer &printed,
                      const PrintOracle &printOracle)
{
    // Checks run in order: field names, header texts, row count, then cells row by row. The first
    // difference is returned.
    const QStringList names = CheckableTableModel::fieldNames(model);
    if (names != held.names)
        return QStringLiteral("columns %1, held %2").arg(names.join(QLatin1Char('|')), held.names.join(QLatin1Char('|')));
    for (int c = 0; c < names.size(); ++c) {
        const QString header = model->headerData(c, Qt::Horizontal).toString();
        if (header != names.at(c))
            return QStringLiteral("header %1 of column %2").arg(header, names.at(c));
    }
    if (model->rowCount() != held.rows.size())
        return QStringLiteral("%1 rows, %2 held").arg(model->rowCount()).arg(held.rows.size());
    QHash<QString, QStringList> byFirst;
    // QHash::insert replaces, so when two held rows share a first value, the later one is the one
    // compared. Model rows may come in any order.
    for (const QStringList &row : held.rows)
        byFirst.insert(row.first(), row);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString first = model->data(model->index(row, 0)).toString();
        const QStringList expected = byFirst.value(first);
        // A first value that no held row has gives an empty list, whose size differs from the
        // column count.
        if (expected.size() != names.size())
            return QStringLiteral("row %1 shows %2 first, which no row holds").arg(row).arg(first);
        const QStringList print = printed(model->record(row));
        for (int c = 0; c < names.size(); ++c) {
            const QString shown = model->data(model->index(row, c)).toString();
            const QString where = QStringLiteral("record %1, column %2: ").arg(first, names.at(c));
            if (shown != expected.at(c))
                return where + QStringLiteral("shows ") + visible(shown) + QStringLiteral(", holds ") + visible(expected.at(c));
            // Without an oracle, a cell is expected to print as the held text. print.value(c) is
            // empty when the printer returns fewer entries than there are columns.
            const QString expectedPrint = printOracle ? printOracle(c, expected.at(c)) : expected.at(c);
            if (print.value(c) != expectedPrint)
                return where + QStringLiteral("prints ") + visible(print.value(c)) + QStringLiteral(", holds ")
                       + visible(expected.at(c)) + QStringLiteral(", should print ") + visible(expectedPrint);
        }
    }
    return QString();
}

UiPrompt::Reply odbcWizardReply(const QString &dataSource, const QString &table, WizardRun *seen)
{
    // Each step checks the page type with qobject_cast and stops quietly when the wizard is
    // elsewhere. The last radio button of the first page is checked before leaving it. When the
    // wanted name is not listed, the list's current row stays as it was.
    return UiPrompt::Reply::dialogDone(QDialog::Accepted, [=](QDialog *dialog) {
        auto *wizard = qobject_cast<SelectDatabaseWizard *>(dialog);
        if (!wizard)
            return;
        wizard->restart();
        const QList<QRadioButton *> kinds = wizard->currentPage()->findChildren<QRadioButton *>();
        kinds.last()->setChecked(true);
        wizard->next();
        auto *sources = qobject_cast<OdbcPage1 *>(wizard->currentPage());
        if (!sources)
            return;
        QListWidget *list = sources->dataSourceList();
        for (int i = 0; i < list->count(); ++i) {
            // Every listed name is recorded, not only the one chosen.
            if (seen)
                seen->dataSources << list->item(i)->text();
            if (list->item(i)->text() == dataSource)
                list->setCurrentRow(i);
        }
        wizard->next();
        auto *tables = qobject_cast<OdbcPage2 *>(wizard->currentPage());
        if (!tables)
            return;
        QListWidget *tableList = tables->tableList();
        for (int i = 0; i < tableList->count(); ++i) {
            if (seen)
                seen->tables << tableList->item(i)->text();
            if (tableList->item(i)->text() == table)
                tableList->setCurrentRow(i);
        }
        wizard->next();
        auto *preview = qobject_cast<TablePreviewPage *>(wizard->currentPage());
        // Preview contents are recorded only when seen is given and the page has a model.
        // Otherwise previewRows and previewColumns stay -1.
        if (preview && preview->previewModel() && seen) {
            seen->previewRows = preview->previewModel()->rowCount();
            seen->previewColumns = preview->previewModel()->columnCount();
            const QAbstractItemModel *shown = preview->previewModel();
            for (int column = 0; column < shown->columnCount(); ++column)
                seen->previewHeader << shown->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < shown->rowCount(); ++row) {
                QStringList texts;
                for (int column = 0; column < shown->columnCount(); ++column)
                    texts << shown->data(shown->index(row, column)).toString();
                seen->previewTexts << texts;
            }
        }
    });
}

WaitsToldAtOnce::WaitsToldAtOnce()
{
    // The waits are set through the static OdbcSqlDriver::setWaits, not on one connection, with
    // tellAfterMs 0 and a clock that always reads 0.
    OdbcSqlDriver::Waits waits;
    waits.tellAfterMs = 0;
    waits.clock = [] { return qint64(0); };
    OdbcSqlDriver::setWaits(waits);
}

WaitsToldAtOnce::~WaitsToldAtOnce()
{
    // Leaving scope restores the driver's waits through resetWaits.
    OdbcSqlDriver::resetWaits();
}

} // namespace OdbcFixture
