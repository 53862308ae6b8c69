#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "core/RecordText.h"
#include "database/DbConnectionFactory.h"
#include "database/SchemaIni.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextCodec>

namespace {

// How a generated file is written and what its Schema.ini section declares.
struct Encoding
{
    const char *declared; // CharacterSet, as the wizard or a person writes it
    const char *codec;    // what the file is written in
    bool marked;          // with that form's byte-order mark first
};

bool isOneByte(const char *codec)
{
    return qstrncmp(codec, "UTF-", 4) != 0;
}

const char *declaredCodec(const char *declared)
{
    const QByteArray set(declared);
    if (set == "OEM")
        return "IBM 850";
    if (set == "65001")
        return "UTF-8";
    if (set == "1200")
        return "UTF-16LE";
    if (set == "1201")
        return "UTF-16BE";
    return "windows-1252";
}

// Every declared character set against every form a file is written in,
// with and without its mark: a mark names the form whatever is declared,
// and a file declared UTF-16 without a mark that is written otherwise
// cannot be read so. Left out are the pairs whose readings only a decoder's
// choice of replacement characters would tell apart: a one-byte file read
// as UTF-8, and UTF-16 without a mark read as UTF-8.
QVector<Encoding> encodings()
{
    static const char *const declared[] = {"", "OEM", "65001", "1200", "1201"};
    static const char *const written[] = {"windows-1252", "IBM 850", "UTF-8", "UTF-16LE", "UTF-16BE"};
    QVector<Encoding> all;
    for (const char *set : declared) {
        for (const char *codec : written) {
            for (const bool marked : {false, true}) {
                if (marked && isOneByte(codec))
                    continue;
                const char *reads = declaredCodec(set);
                if (!marked && qstrcmp(reads, "UTF-8") == 0 && qstrcmp(codec, "UTF-8") != 0)
                    continue;
                all << Encoding{set, codec, marked};
            }
        }
    }
    return all;
}

QByteArray markOf(const char *codec)
{
    if (qstrcmp(codec, "UTF-8") == 0)
        return QByteArray("\xEF\xBB\xBF");
    if (qstrcmp(codec, "UTF-16LE") == 0)
        return QByteArray("\xFF\xFE");
    return QByteArray("\xFE\xFF");
}

// The text's bytes alone, no mark put before them.
QByteArray encoded(const QString &text, const char *codec)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForName(codec)->fromUnicode(text.constData(), text.size(), &state);
}

bool canWrite(const QString &text, const char *codec)
{
    return isOneByte(codec) ? QTextCodec::codecForName(codec)->canEncode(text) : true;
}

// Draws text files as writers write them: names and values with quotes,
// delimiters and line breaks (quoted), blanks, numbers with leading zeros
// and signs, dates, letters beyond ASCII and beyond the BMP, U+FEFF and
// U+FFFE; headers with empty, repeated (in any case) and generated-looking
// names; ragged rows; every delimiter the wizard offers and typed ones;
// minimal and full quoting; CRLF, LF and CR, the last line with or without
// its ending.
class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_random(seed)
    {
    }

    int pick(int n) { return n <= 1 ? 0 : int(m_random.bounded(quint32(n))); }

    template<typename List>
    auto any(const List &list) -> decltype(list.at(0))
    {
        return list.at(pick(int(list.size())));
    }

    QString drawFrom(const QStringList &pool, const char *codec)
    {
        for (;;) {
            const QString text = any(pool);
            if (canWrite(text, codec))
                return text;
        }
    }

    QString name(const char *codec, bool first)
    {
        static const QStringList names{"Name", "name", "NAME", "F1", "F2", "F3", "f2", "F10", "", "", " ",
                                       "Zoë", "ZOË", "a,b", "x\"y", "two\r\nlines", "Größe", "名前", "😀",
                                       "\uFEFFmark", "semi;colon", "pipe|x", "tab\tx", "#"};
        for (;;) {
            const QString text = drawFrom(names, codec);
            // A file without a mark begins with no U+FEFF or U+FFFE, which
            // would be its mark.
            if (!first || !text.startsWith(QChar(0xFEFF)))
                return text;
        }
    }

    // loneReturn: a value may hold a carriage return without a line feed
    // (Python's writer of the unix dialect leaves such a value unquoted,
    // which every reader then takes for two lines).
    QString value(const char *codec, bool loneReturn = true)
    {
        for (;;) {
            const QString text = anyValue(codec);
            if (loneReturn || !text.contains(QRegularExpression(QStringLiteral("\r(?!\n)"))))
                return text;
        }
    }

    QString anyValue(const char *codec)
    {
        static const QStringList values{
            "",      "",          "abc",         "0012",       "12",          "-7",         "+3.50",       "1e5",
            "-0",    "007",       "2021-06-30",  " spaced ",   "a\"b",        "\"quoted\"", "semi;colon",  "pipe|x",
            "tab\tx", "comma,x",  "hash#x",      "line\r\nbreak", "cr\ronly", "lf\nonly",   "Zoë",         "ü",
            "名",     "😀",        "\uFEFF",      "\uFFFEx",    "é€",          "~",          "F2",          "x y"};
        return drawFrom(values, codec);
    }

    QString delimiter(const char *codec)
    {
        static const QStringList delimiters{",", ";", "|", "#", "\t", "~", "é", "€", " "};
        return drawFrom(delimiters, codec);
    }

private:
    QRandomGenerator m_random;
};

// A field as a writer puts it: in quotes where it must be (or always).
QString field(const QString &value, const QString &delimiter, bool quoteAll)
{
    const bool must = value.contains(delimiter) || value.contains(QLatin1Char('"'))
                      || value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
    if (!must && !quoteAll)
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

struct File
{
    QString path;
    QString table;
    Encoding encoding;
    QString delimiter;
    bool header = true;
    QString where; // for messages
};

} // namespace

// Text files checked against a second reader: Python's csv module, with
// the rules of encodings, marks and column names written out in a script
// of its own (tests/data/database/read_text_files.py).
class TestTextFileOracle : public QObject
{
    Q_OBJECT

private slots:
    void filesReadAsAnotherReaderReadsThem_data() { TestParts::addShares(2); }
    void filesReadAsAnotherReaderReadsThem();
    void writersFilesBindAsWritten();

private:
    // Binds each file through the text driver and compares its names and
    // cells with what the other reader reads of it (given back in *read).
    void checkAgainstTheOtherReader(const QString &folder, const QVector<File> &files, const QJsonArray &manifest,
                                    QJsonArray *read = nullptr);
};

// Generated check: text files in every declared character set against every
// form they are written in (with and without its mark), every delimiter,
// quoting and line end, with headers of empty, repeated and generated-
// looking names, their sections written by the wizard's write into one
// Schema.ini (every fifth file beside one whose name differs only in case),
// bind with every column name and every cell as the other reader reads
// them, or are refused where it cannot read them. TOMBRA_TEXT_FILES sets
// the files of a share (default 160).
void TestTextFileOracle::filesReadAsAnotherReaderReadsThem()
{
    QFETCH(int, share);
    const int count = TestHarness::envNumber("TOMBRA_TEXT_FILES", 160);
    const QVector<Encoding> all = encodings();
    Generator draw(quint32(7100 + share));
    const QString folder = TestHarness::makeFolder(QStringLiteral("files"));
    QVector<File> files;
    QJsonArray manifest;
    for (int i = 0; i < count; ++i) {
        File file;
        file.encoding = all.at(i % all.size());
        const char *codec = file.encoding.codec;
        // Every fifth file is the twin of the one before but for case.
        file.table = i % 5 == 4 ? files.last().table.toUpper() : QStringLiteral("t%1.csv").arg(i);
        file.path = folder + QLatin1Char('/') + file.table;
        file.delimiter = draw.delimiter(codec);
        file.header = draw.pick(4) != 0;
        const bool quoteAll = draw.pick(3) == 0;
        static const char *const endings[] = {"\r\n", "\n", "\r"};
        const QString ending = QLatin1String(endings[draw.pick(3)]);
        const int columns = 1 + draw.pick(4);
        QStringList lines;
        if (file.header) {
            QStringList names;
            for (int c = 0; c < columns; ++c)
                names << field(draw.name(codec, c == 0 && !file.encoding.marked), file.delimiter, quoteAll);
            // One name left out at the end at times: a row is wider.
            if (columns > 1 && draw.pick(5) == 0)
                names.removeLast();
            lines << names.join(file.delimiter);
        }
        for (int r = 1 + draw.pick(5); r > 0; --r) {
            QStringList cells;
            const int width = draw.pick(6) == 0 ? 1 + draw.pick(columns + 1) : columns;
            for (int c = 0; c < width; ++c) {
                QString value = draw.value(codec);
                if (lines.isEmpty() && c == 0 && !file.encoding.marked && value.startsWith(QChar(0xFEFF)))
                    value = QStringLiteral("x") + value;
                if (lines.isEmpty() && c == 0 && value.startsWith(QChar(0xFFFE)))
                    value = QStringLiteral("x") + value;
                cells << field(value, file.delimiter, quoteAll);
            }
            lines << cells.join(file.delimiter);
        }
        const QString text = lines.join(ending) + (draw.pick(3) != 0 ? ending : QString());
        const QByteArray bytes = (file.encoding.marked ? markOf(codec) : QByteArray()) + encoded(text, codec);
        QVERIFY(TestHarness::writeFile(file.path, bytes));
        // The section as the wizard writes it.
        const QString shownDelimiter = file.delimiter == QLatin1String("\t") ? QStringLiteral("<TAB>") : file.delimiter;
        QString error;
        QVERIFY2(SchemaIni::write(file.path, SchemaIni::formatValue(shownDelimiter), file.header,
                                  QString::fromLatin1(file.encoding.declared), &error),
                 qPrintable(error));
        file.where = QStringLiteral("%1: written %2%3, declared \"%4\", delimiter U+%5%6")
                         .arg(file.table, QLatin1String(codec), file.encoding.marked ? " with its mark" : "",
                              QLatin1String(file.encoding.declared))
                         .arg(file.delimiter.at(0).unicode(), 4, 16, QLatin1Char('0'))
                         .arg(file.header ? ", header" : "");
        files << file;
        manifest.append(QJsonObject{{QStringLiteral("path"), file.path},
                                    {QStringLiteral("characterSet"), QString::fromLatin1(file.encoding.declared)},
                                    {QStringLiteral("delimiter"), file.delimiter},
                                    {QStringLiteral("header"), file.header}});
    }

    checkAgainstTheOtherReader(folder, files, manifest);
}

// Python's csv module and the sqlite3 shell write text files as they do
// (every dialect and quoting mode of the module; UTF-8 with and without a
// mark, UTF-16 with a little-endian mark, without one, and with a
// big-endian one, windows-1252, code page 850), and the wizard's write
// stores the encoding an operator chooses for each (UTF-16 for every form
// of it): each binds as written, every name and cell as the writer put it
// and as the other reader reads it.
void TestTextFileOracle::writersFilesBindAsWritten()
{
    static const char *const dialects[] = {"excel", "excel-tab", "unix"};
    static const char *const quotings[] = {"minimal", "all", "nonnumeric"};
    static const struct
    {
        const char *name;
        const char *codec;
        const char *chosen; // on the file page
    } writerEncodings[] = {{"utf-8", "UTF-8", "UTF-8"},        {"utf-8-sig", "UTF-8", "UTF-8"},
                           {"utf-16", "UTF-16LE", "UTF-16"},   {"utf-16-le", "UTF-16LE", "UTF-16"},
                           {"utf-16-be-marked", "UTF-16BE", "UTF-16"}, {"cp1252", "windows-1252", "ANSI"},
                           {"cp850", "IBM 850", "OEM"}};
    Generator draw(7300);
    const QString folder = TestHarness::makeFolder(QStringLiteral("writers"));
    QVector<File> files;
    QJsonArray writes;
    QJsonArray manifest;
    QVector<QVector<QStringList>> written;
    const auto add = [&](const QString &writer, const QString &dialect, const QString &quoting, int encoding) {
        const char *codec = writerEncodings[encoding].codec;
        File file;
        file.table = QStringLiteral("w%1.csv").arg(files.size());
        file.path = folder + QLatin1Char('/') + file.table;
        file.delimiter = dialect == QLatin1String("excel-tab") ? QStringLiteral("\t") : QStringLiteral(",");
        file.header = true;
        file.encoding = Encoding{"", codec, false};
        const QString characterSet = SchemaIni::characterSetValue(QLatin1String(writerEncodings[encoding].chosen));
        QString error;
        QVERIFY2(SchemaIni::write(file.path, SchemaIni::formatValue(file.delimiter == QLatin1String("\t")
                                                                        ? QStringLiteral("<TAB>")
                                                                        : file.delimiter),
                                  true, characterSet, &error),
                 qPrintable(error));
        const int columns = 1 + draw.pick(4);
        QVector<QStringList> rows;
        QStringList header{QStringLiteral("id")};
        for (int c = 1; c < columns; ++c)
            header << draw.name(codec, false);
        rows << header;
        for (int r = 1 + draw.pick(5); r > 0; --r) {
            QStringList row{QString::number(rows.size())};
            for (int c = 1; c < columns; ++c)
                row << draw.value(codec, dialect != QLatin1String("unix"));
            rows << row;
        }
        QJsonArray jsonRows;
        for (int r = 1; r < rows.size(); ++r)
            jsonRows.append(QJsonArray::fromStringList(rows.at(r)));
        writes.append(QJsonObject{{QStringLiteral("path"), file.path},
                                  {QStringLiteral("writer"), writer},
                                  {QStringLiteral("dialect"), dialect},
                                  {QStringLiteral("quoting"), quoting},
                                  {QStringLiteral("encoding"), QLatin1String(writerEncodings[encoding].name)},
                                  {QStringLiteral("header"), QJsonArray::fromStringList(header)},
                                  {QStringLiteral("rows"), jsonRows}});
        manifest.append(QJsonObject{{QStringLiteral("path"), file.path},
                                    {QStringLiteral("characterSet"), characterSet},
                                    {QStringLiteral("delimiter"), file.delimiter},
                                    {QStringLiteral("header"), true}});
        file.where = QStringLiteral("%1: %2 %3 %4, %5, chosen %6")
                         .arg(file.table, writer, dialect, quoting, QLatin1String(writerEncodings[encoding].name),
                              QLatin1String(writerEncodings[encoding].chosen));
        files << file;
        written << rows;
    };
    for (const char *dialect : dialects) {
        for (const char *quoting : quotings) {
            for (int encoding = 0; encoding < int(sizeof writerEncodings / sizeof *writerEncodings); ++encoding)
                add(QStringLiteral("csv"), QLatin1String(dialect), QLatin1String(quoting), encoding);
        }
    }
    for (int i = 0; i < 8; ++i)
        add(QStringLiteral("sqlite3"), QStringLiteral("excel"), QStringLiteral("minimal"), 0);
    if (QTest::currentTestFailed())
        return;

    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(TOMBRA_TEST_DATA "/database/read_text_files.py"), QStringLiteral("--write")});
    QVERIFY(python.waitForStarted(60000));
    python.write(QJsonDocument(writes).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(120000));
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
    QJsonArray read;
    checkAgainstTheOtherReader(folder, files, manifest, &read);
    if (QTest::currentTestFailed())
        return;
    // What the other reader read is what the writers wrote: every file is
    // read, no name of a writer's header is renamed but an empty or
    // repeated one, and the cells are theirs.
    for (int i = 0; i < files.size(); ++i) {
        const QJsonObject got = read.at(i).toObject();
        QVERIFY2(!got.value(QStringLiteral("refused")).toBool(), qPrintable(files.at(i).where));
        const QJsonArray rows = got.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), written.at(i).size() - 1);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < written.at(i).at(r + 1).size(); ++c)
                QCOMPARE(rows.at(r).toArray().at(c).toString(), written.at(i).at(r + 1).at(c));
        }
    }
}

void TestTextFileOracle::checkAgainstTheOtherReader(const QString &folder, const QVector<File> &files,
                                                    const QJsonArray &manifest, QJsonArray *read)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(TOMBRA_TEST_DATA "/database/read_text_files.py")});
    QVERIFY(python.waitForStarted(60000));
    python.write(QJsonDocument(manifest).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(120000));
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
    const QJsonArray expected = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(expected.size(), files.size());
    if (read)
        *read = expected;

    const QString connection = QStringLiteral("oracle");
    int refused = 0;
    int cells = 0;
    {
        QSqlDatabase db = DbConnectionFactory::add(
            connection, QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + folder);
        QVERIFY(db.open());
        for (int i = 0; i < files.size(); ++i) {
            const File &file = files.at(i);
            const QJsonObject want = expected.at(i).toObject();
            QSqlQuery query(db);
            const bool read = query.exec(QStringLiteral("SELECT * FROM [%1]").arg(file.table));
            if (want.value(QStringLiteral("refused")).toBool()) {
                QVERIFY2(!read, qPrintable(file.where + QStringLiteral(": bound, though it cannot be read so")));
                QVERIFY2(!query.lastError().text().isEmpty(), qPrintable(file.where));
                ++refused;
                continue;
            }
            QVERIFY2(read, qPrintable(file.where + QStringLiteral(": ") + query.lastError().text()));
            QStringList names;
            for (int c = 0; c < query.record().count(); ++c)
                names << query.record().fieldName(c);
            QStringList wantNames;
            for (const QJsonValue &name : want.value(QStringLiteral("names")).toArray())
                wantNames << name.toString();
            QVERIFY2(names == wantNames, qPrintable(file.where + QStringLiteral(": names [%1], not [%2]")
                                                                     .arg(names.join(QLatin1Char('|')),
                                                                          wantNames.join(QLatin1Char('|')))));
            const QJsonArray rows = want.value(QStringLiteral("rows")).toArray();
            int row = 0;
            for (; query.next(); ++row) {
                QVERIFY2(row < rows.size(), qPrintable(file.where + QStringLiteral(": more rows")));
                const QJsonArray wantRow = rows.at(row).toArray();
                for (int c = 0; c < names.size(); ++c) {
                    const QVariant value = query.value(c);
                    const QJsonValue wantCell = wantRow.at(c);
                    const bool same = wantCell.isNull() ? value.isNull()
                                                        : !value.isNull() && RecordText::of(value) == wantCell.toString();
                    QVERIFY2(same, qPrintable(file.where + QStringLiteral(": row %1, column %2 shows \"%3\", not \"%4\"")
                                                               .arg(row)
                                                               .arg(c)
                                                               .arg(RecordText::of(value), wantCell.toString())));
                    ++cells;
                }
            }
            QVERIFY2(row == rows.size(), qPrintable(file.where + QStringLiteral(": %1 rows, not %2").arg(row).arg(rows.size())));
        }
    }
    DbConnectionFactory::remove(connection);
    qDebug("%d files (%d refused), %d cells compared", int(files.size()), refused, cells);
}


TOMBRA_TEST_MAIN(TestTextFileOracle)
#include "tst_textfileoracle.moc"
