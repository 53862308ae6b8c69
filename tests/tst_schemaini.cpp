/*
 * Qt Test cases for the reading and writing of Schema.ini sections by SchemaIni. The pure text
 * functions `withSection` and `parse` are checked against hand-made rows, against fixed
 * hand-written text, and against generated text whose expected result comes from SchemaIniText's
 * model. `SchemaIni::write` and `SchemaIni::read` are then run on a real Schema.ini in the
 * per-test folder that `init` prepares. Some cases rerun this same test function in a child
 * process, chosen by `ChildProcess::task()`, to get two concurrent writers or another account. Two
 * cases open the folder through the text ODBC driver, to check that the driver binds the tables as
 * the written sections say.
 */
#include "support/SchemaIniText.h"
#include "support/ChildProcess.h"
#include "support/FifoGuard.h"
#include "support/TestHarness.h"
#include "support/TestParts.h"

#include "database/CsvReader.h"
#include "database/DbConnectionFactory.h"
#include "database/SchemaIni.h"

#include <QDataStream>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextCodec>

#include <sys/stat.h>
#include <unistd.h>

// Lets Entry be a QTest data column and a QFETCH type, as in handWrittenFilesAreRead_data.
Q_DECLARE_METATYPE(SchemaIni::Entry)

namespace {

using SchemaIniText::kHandWritten;

// Builds an expected Entry field by field, so the data rows can state a delimiter, header flag and
// character set directly.
SchemaIni::Entry entry(QChar delimiter, bool header, const QString &characterSet)
{
    SchemaIni::Entry e;
    e.delimiter = delimiter;
    e.header = header;
    e.characterSet = characterSet;
    return e;
}

// Text in UTF-16 with its byte order mark, as Windows' editors write it.
QByteArray utf16(const QString &text)
{
    // Only the codec's bytes follow the two mark bytes given here; the codec call itself is not
    // relied on to add a mark.
    return QByteArray("\xFF\xFE") + QTextCodec::codecForName("UTF-16LE")->fromUnicode(text);
}

// A file that cannot be opened yields a marker text rather than an empty array, so it never
// compares equal to an expected empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // readAll takes the whole file at once; Schema.ini files in these cases stay small.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// The Schema.ini reader and writer: the program's own section is written,
// every other byte stays; what people write by hand is read; a link or a
// special file is never written through.
class TestSchemaIni : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so every case gets the folder anew.
    void init();

    void sectionIsSetInPlace_data();
    void sectionIsSetInPlace();
    void handWrittenFilesAreRead_data();
    void handWrittenFilesAreRead();
    void textsThatAreNotWritten();
    void generatedFiles();
    void everyDelimiterReadsAsStored_data();
    void everyDelimiterReadsAsStored();

    void fileIsReplacedWhole();
    void linkIsNotWrittenThrough();
    void tooLargeFile();
    void chosenFormatHoldsUntilTheFileChanges();
    void handWrittenFileImportsAsWritten();
    void twoProgramsKeepEachOthersSections();
    void folderThatCannotBeReadRefusesTheLock();
    void namesThatDifferInCaseKeepTheirOwnSections();

private:
    // One of the programs of twoProgramsKeepEachOthersSections.
    void writeSectionsAsOneOfTwo();

    // Folder of the current case, where Schema.ini and its data files are placed; the cases that
    // list its entries expect it to hold only what they wrote.
    QString m_folder;
};

void TestSchemaIni::init()
{
    m_folder = TestHarness::makeFolder(QStringLiteral("schema"));
}

// Each row gives the Schema.ini bytes before a write, the data file named, the three values
// written, and the exact bytes expected after.
void TestSchemaIni::sectionIsSetInPlace_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("characterSet");
    QTest::addColumn<QByteArray>("after");

    // With no text, the section is written with CRLF line endings and every key present,
    // CharacterSet even when empty.
    QTest::newRow("new file") << QByteArray() << "list.csv"
                              << "CSVDelimited" << true << ""
                              << QByteArray("[list.csv]\r\nFormat=CSVDelimited\r\nColNameHeader=True\r\nCharacterSet=\r\n");
    // The expected text is derived from the hand-written one: ColNameHeader is changed on its own
    // line, and the lower-case "format = " line keeps its key spelling and spacing while taking
    // the new value. The missing CharacterSet is inserted right after it.
    QByteArray handWritten = kHandWritten;
    handWritten.replace("ColNameHeader=False\r\n", "ColNameHeader=True\r\n");
    handWritten.replace("format = TabDelimited\r\n", "format = Delimited(;)\r\nCharacterSet=65001\r\n");
    QTest::newRow("hand-written, own section") << kHandWritten << "values.csv"
                                               << "Delimited(;)" << true << "65001" << handWritten;
    // A section for a file not yet named is appended after one blank line, in the file's CRLF
    // endings.
    QTest::newRow("hand-written, new section")
        << kHandWritten << "new list.csv"
        << "Delimited(;)" << false << "OEM"
        << kHandWritten + "\r\n[new list.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=False\r\nCharacterSet=OEM\r\n";
    // The existing section name is in a single-byte encoding, so the new name is written in that
    // same encoding rather than UTF-8.
    QTest::newRow("windows-1252 file") << QByteArray("[M\xFCller.csv]\r\nFormat=TabDelimited\r\n") << "Jürgen.csv"
                                       << "TabDelimited" << true << ""
                                       << QByteArray("[M\xFCller.csv]\r\nFormat=TabDelimited\r\n\r\n[J\xFCrgen.csv]\r\n"
                                                     "Format=TabDelimited\r\nColNameHeader=True\r\nCharacterSet=\r\n");
    // A UTF-8 file with LF endings gets its new section in UTF-8 with LF endings.
    QTest::newRow("UTF-8 file") << QByteArray("[Zoë.csv]\nFormat=TabDelimited\n") << "Müller.csv"
                                << "CSVDelimited" << true << "65001"
                                << QByteArray("[Zoë.csv]\nFormat=TabDelimited\n\n[Müller.csv]\n"
                                              "Format=CSVDelimited\nColNameHeader=True\nCharacterSet=65001\n");
    // A last line without an ending first gets one, then the blank line and the new section
    // follow.
    QTest::newRow("last line without an ending") << QByteArray("[a.csv]\nFormat=CSVDelimited") << "b.csv"
                                                 << "Delimited(|)" << true << ""
                                                 << QByteArray("[a.csv]\nFormat=CSVDelimited\n\n[b.csv]\n"
                                                               "Format=Delimited(|)\nColNameHeader=True\nCharacterSet=\n");
    // Keys missing from the program's own section are added after its last line, and the Col1 line
    // stays.
    QTest::newRow("own section last, without an ending")
        << QByteArray("[a.csv]\nCol1=Name Text") << "a.csv"
        << "TabDelimited" << true << ""
        << QByteArray("[a.csv]\nCol1=Name Text\nFormat=TabDelimited\nColNameHeader=True\nCharacterSet=\n");
    // A quoted Format value and a trailing blank after 65001 compare equal to the values written,
    // so the bytes stay exactly as they were.
    QTest::newRow("same values, nothing changes")
        << QByteArray("[a.csv]\nFormat = \"Delimited(;)\"\nColNameHeader=True\nCharacterSet=65001 \n") << "a.csv"
        << "Delimited(;)" << true << "65001"
        << QByteArray("[a.csv]\nFormat = \"Delimited(;)\"\nColNameHeader=True\nCharacterSet=65001 \n");
    // With no file of the exact name, [LIST.CSV] serves list.csv. FORMAT keeps its spelling and
    // only its value changes, while the keys it lacks are appended.
    QTest::newRow("section named in other case") << QByteArray("[LIST.CSV]\nFORMAT=TabDelimited\n") << "list.csv"
                                                 << "CSVDelimited" << false << ""
                                                 << QByteArray("[LIST.CSV]\nFORMAT=CSVDelimited\n"
                                                               "ColNameHeader=False\nCharacterSet=\n");
    // A byte order mark at the very start is kept and does not hide the section header behind it.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[a.csv]\r\nFormat=TabDelimited\r\n") << "a.csv"
                                     << "CSVDelimited" << true << ""
                                     << QByteArray("\xEF\xBB\xBF[a.csv]\r\nFormat=CSVDelimited\r\n"
                                                   "ColNameHeader=True\r\nCharacterSet=\r\n");
    // Only the file's first bytes are a byte order mark: a line further on
    // that begins with U+FEFF is no key, and stays as it is.
    QTest::newRow("U+FEFF before a key further on")
        << QByteArray("[a.csv]\r\n\xEF\xBB\xBF" "ColNameHeader=False\r\n") << "a.csv"
        << "CSVDelimited" << true << ""
        << QByteArray("[a.csv]\r\n\xEF\xBB\xBF" "ColNameHeader=False\r\nFormat=CSVDelimited\r\n"
                      "ColNameHeader=True\r\nCharacterSet=\r\n");
    // A closing bracket inside the file name is written into the header as it stands.
    QTest::newRow("bracket in the name") << QByteArray() << "we]ird.csv"
                                         << "CSVDelimited" << true << ""
                                         << QByteArray("[we]ird.csv]\r\nFormat=CSVDelimited\r\nColNameHeader=True\r\n"
                                                       "CharacterSet=\r\n");
    // A blank delimiter is written unquoted. A value holding single quotes is written inside
    // double quotes, and parse returns it without them.
    QTest::newRow("value with blanks and quotes")
        << QByteArray("[a.csv]\n") << "a.csv"
        << "Delimited( )" << true << "'x'"
        << QByteArray("[a.csv]\nFormat=Delimited( )\nColNameHeader=True\nCharacterSet=\"'x'\"\n");
}

// Checks the text function first, then the same write through a real file, which must give the
// same bytes and read back the same entry.
void TestSchemaIni::sectionIsSetInPlace()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(bool, header);
    QFETCH(QString, characterSet);
    QFETCH(QByteArray, after);
    QString error;
    // withSection leaves `error` empty on success; textsThatAreNotWritten shows its refusals.
    const QByteArray written = SchemaIni::withSection(before, file, format, header, characterSet, &error);
    QCOMPARE(written, after);
    QVERIFY(error.isEmpty());
    bool found = false;
    // entryOf turns the written values into the Entry a read must give, so a written section must
    // parse back to exactly that.
    QCOMPARE(SchemaIni::parse(written, file, &found), SchemaIni::entryOf(format, header, characterSet));
    QVERIFY(found);
    // checkWrite is SchemaIni's independent check of the write; it returns a description of what
    // broke, empty when nothing did.
    const QString broken = SchemaIniText::checkWrite(before, file, {format, header, characterSet});
    QVERIFY2(broken.isEmpty(), qPrintable(broken));

    // Through the file as well.
    const QString data = m_folder + QLatin1Char('/') + file;
    // Rows with empty text start with no Schema.ini at all, so write must create the file.
    if (!before.isEmpty())
        QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/Schema.ini"), before));
    QVERIFY2(SchemaIni::write(data, format, header, characterSet, &error), qPrintable(error));
    QCOMPARE(fileBytes(m_folder + QStringLiteral("/Schema.ini")), after);
    QCOMPARE(SchemaIni::read(data, &error), SchemaIni::entryOf(format, header, characterSet));
    QVERIFY(error.isEmpty());
}

// Rows read with parse alone: the text, the data file asked about, and the Entry expected.
void TestSchemaIni::handWrittenFilesAreRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("file");
    QTest::addColumn<SchemaIni::Entry>("expected");
    QTest::newRow("semicolon") << kHandWritten << "semi.csv" << entry(';', true, "");
    QTest::newRow("lower-case key") << kHandWritten << "values.csv" << entry('\t', false, "");
    QTest::newRow("percent sign") << kHandWritten << "100%.csv" << entry(',', true, "");
    QTest::newRow("windows-1252 name") << kHandWritten << "Müller.csv" << entry('|', true, "ANSI");
    // A file with no section reads as the defaults: comma, header, no character set.
    QTest::newRow("no section") << kHandWritten << "other.csv" << entry(',', true, "");
    QTest::newRow("as earlier versions wrote it")
        << QByteArray("[a.csv]\nFormat=\"Delimited(;)\"\nColNameHeader=False\nCharacterSet=65001\n") << "a.csv"
        << entry(';', false, "65001");
    // A Format value cut off after "Delimited(" reads as a semicolon.
    QTest::newRow("as earlier versions cut it") << QByteArray("[a.csv]\nFormat=Delimited(\n") << "a.csv"
                                                << entry(';', true, "");
    // Of two sections with the same name, the first one counts.
    QTest::newRow("first of two sections") << QByteArray("[a.csv]\nFormat=TabDelimited\n[a.csv]\nFormat=Delimited(|)\n")
                                           << "a.csv" << entry('\t', true, "");
    // An exact name match wins over an earlier section whose name differs only in case.
    QTest::newRow("exact name before other case")
        << QByteArray("[A.CSV]\nFormat=TabDelimited\n[a.csv]\nFormat=Delimited(|)\n") << "a.csv" << entry('|', true, "");
    QTest::newRow("byte order mark before a windows-1252 name")
        << QByteArray("\xEF\xBB\xBF[M\xFCller.csv]\r\nFormat=TabDelimited\r\n") << "Müller.csv" << entry('\t', true, "");
    // Neither line that starts with U+FEFF counts. The first a.csv section therefore has no
    // Format, the later "[a.csv]" line is no header, and its Format belongs to b.csv; a.csv reads
    // as the defaults.
    QTest::newRow("U+FEFF before a key or a section further on")
        << QByteArray("[a.csv]\n\xEF\xBB\xBF" "Format=TabDelimited\n[b.csv]\nFormat=TabDelimited\n\xEF\xBB\xBF[a.csv]\n"
                      "Format=Delimited(|)\n")
        << "a.csv" << entry(',', true, "");
    // A UTF-16 file with its mark is read, although textsThatAreNotWritten shows it is never
    // written.
    QTest::newRow("UTF-16") << utf16(QStringLiteral("[a.csv]\r\nFormat=TabDelimited\r\n")) << "a.csv"
                            << entry('\t', true, "");
    // ColNameHeader says no as False in any case or as a zero.
    for (const char *no : {"0", "00", "FALSE", "false", " 0 "}) {
        QTest::addRow("ColNameHeader=%s", no)
            << QByteArray("[a.csv]\nColNameHeader=") + no + "\n" << "a.csv" << entry(',', false, "");
    }
    // These values, a negative one and a word among them, all read as a header being present.
    for (const char *yes : {"1", "True", "-1", "yes"}) {
        QTest::addRow("ColNameHeader=%s", yes)
            << QByteArray("[a.csv]\nColNameHeader=") + yes + "\n" << "a.csv" << entry(',', true, "");
    }
    // The character set is kept as the text written, without interpretation.
    QTest::newRow("UTF-16 big-endian, CharacterSet=1201")
        << QByteArray("[a.csv]\nCharacterSet=1201\n") << "a.csv" << entry(',', true, "1201");
}

// Fields are compared one by one so a failure names the field that differs.
void TestSchemaIni::handWrittenFilesAreRead()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, file);
    QFETCH(SchemaIni::Entry, expected);
    const SchemaIni::Entry read = SchemaIni::parse(text, file);
    QCOMPARE(read.delimiter, expected.delimiter);
    QCOMPARE(read.header, expected.header);
    QCOMPARE(read.characterSet, expected.characterSet);
}

// Each refused write returns an empty text and sets `error`.
void TestSchemaIni::textsThatAreNotWritten()
{
    QString error;
    QVERIFY(SchemaIni::withSection(utf16(QStringLiteral("[a.csv]")), QStringLiteral("a.csv"), QStringLiteral("CSVDelimited"), true, {}, &error)
                .isEmpty());
    QCOMPARE(error, QStringLiteral("The file Schema.ini is written in UTF-16, which is not changed here."));
    // A file name holding a line break and a bracket could not be a single section header, so it
    // is refused.
    QVERIFY(SchemaIni::withSection({}, QStringLiteral("a\n[b.csv]"), QStringLiteral("CSVDelimited"), true, {}, &error)
                .isEmpty());
    // A delimiter that is a carriage return cannot be written as a Format value.
    QVERIFY(SchemaIni::withSection({}, QStringLiteral("a.csv"), QStringLiteral("Delimited(\r)"), true, {}, &error)
                .isEmpty());
    QCOMPARE(error, QStringLiteral("The format of a.csv cannot be written in Schema.ini."));
}

// Generated files read as their model says; a write into them keeps every
// other byte and reads back. A fixed seed here; TOMBRA_SCHEMAINI_ROUNDS runs
// longer (the fuzz target schemaini goes further).
void TestSchemaIni::generatedFiles()
{
    // The fixed seed makes every run replay the same rounds, so a failing round number can be
    // reproduced.
    const int rounds = TestHarness::envNumber("TOMBRA_SCHEMAINI_ROUNDS", 3000);
    QRandomGenerator random(50);
    const QStringList names = SchemaIniText::generatedNames();
    const QStringList formats{QStringLiteral("CSVDelimited"), QStringLiteral("TabDelimited"),
                              QStringLiteral("Delimited(;)"), QStringLiteral("Delimited(\")"),
                              QStringLiteral("Delimited(é)"), QStringLiteral("Delimited(Ж)"),
                              QStringLiteral(" padded "),     QStringLiteral("\"quoted\"")};
    const QStringList characterSets{QString(), QStringLiteral("65001"), QStringLiteral("OEM"), QStringLiteral("'1252'")};
    for (int round = 0; round < rounds; ++round) {
        // The file asked about is drawn from the generator's names each round.
        const QString file = names.at(int(random.bounded(names.size())));
        // Other files of the folder, at times one of a name that differs
        // from the file's only in case or blanks (values.csv beside
        // VALUES.CSV): their sections are their own.
        QStringList others;
        // Each other name joins with a chance of one in three.
        for (const QString &name : names) {
            if (name != file && random.bounded(3) == 0)
                others << name;
        }
        // The generated text comes with the model's answer: whether the file has a section, and
        // which entry it reads as.
        const SchemaIniText::Generated generated = SchemaIniText::generate(random, file, others);
        bool found = false;
        // The other files are passed so parse can tell an exact section of another file from one
        // that differs only in case.
        const SchemaIni::Entry read =
            SchemaIni::parse(generated.text, file, &found, SchemaIniText::otherFiles(others));
        // Percent-encodes the bytes for the failure message so line breaks and non-ASCII bytes
        // show on one line; the listed characters stay readable.
        const QByteArray shown = generated.text.toPercentEncoding(" []=;\"'");
        QVERIFY2(found == generated.found && read == generated.entry,
                 qPrintable(QStringLiteral("round %1, %2 in %3").arg(round).arg(file, QString::fromLatin1(shown))));
        // A write of random values into the same generated text must keep every other byte and
        // read back, as checkWrite checks.
        const SchemaIniText::Values values{formats.at(int(random.bounded(formats.size()))), random.bounded(2) == 0,
                                           characterSets.at(int(random.bounded(characterSets.size())))};
        const QString broken = SchemaIniText::checkWrite(generated.text, file, values, others);
        QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("round %1, %2 in %3: %4")
                                                  .arg(round)
                                                  .arg(file, QString::fromLatin1(shown), broken)));
    }
}

// Every character that the delimiter box can show: the Format value stored
// for it gives that character back (from a Schema.ini in UTF-8 and from one
// in windows-1252), and a file split by it reads as its fields. Only what
// cannot split fields has no Format value. The code points come in shares
// that the parts of the program run side by side.
void TestSchemaIni::everyDelimiterReadsAsStored_data()
{
    // Splits the code points into three shares, one per data row.
    TestParts::addShares(3);
}

void TestSchemaIni::everyDelimiterReadsAsStored()
{
    const QString file = QStringLiteral("list.csv");
    // An existing Schema.ini with a single-byte comment and another section, so the write must add
    // a new section into a file that is not UTF-8.
    const QByteArray ansiFile = "; caf\xE9\r\n[other.csv]\r\nFormat=TabDelimited\r\n";
    // Every UTF-16 code unit of the Basic Multilingual Plane, each share taking its part.
    for (int code = 0; code <= 0xFFFF; ++code) {
        if (!TestParts::inShare(code))
            continue;
        const QChar c(code);
        const QString shown = QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0'));
        // A double quote, line breaks, NUL and lone surrogates cannot split fields; exactly these
        // must get no Format value.
        const bool splits = !(c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || code == 0
                              || c.isSurrogate());
        const QString format = SchemaIni::formatValue(QString(c));
        QVERIFY2(format.isEmpty() != splits, qPrintable(shown));
        if (!splits)
            continue;
        // The value must read back as the same character both from a new file and from the
        // single-byte one.
        for (const QByteArray &before : {QByteArray(), ansiFile}) {
            QString error;
            const QByteArray written = SchemaIni::withSection(before, file, format, true, QStringLiteral("65001"), &error);
            QVERIFY2(error.isEmpty(), qPrintable(shown + QLatin1Char(' ') + error));
            QVERIFY2(SchemaIni::parse(written, file).delimiter == c, qPrintable(shown));
        }
        // Builds a header of two names joined by the character, skipping any name equal to it.
        // With ';' this gives "P;Q". With 'Q' it gives "P", then "Q" is skipped, then the
        // character and "R" make "PQR", which still splits into P and R.
        QString names;
        for (const char *name : {"P", "Q", "R"}) {
            if (c != QLatin1Char(*name) && names.size() < 3)
                names += (names.isEmpty() ? QString() : QString(c)) + QLatin1String(name);
        }
        TableData table;
        // The same line twice, read with a header, must give those two column names and one row.
        QVERIFY2(CsvReader::read((names + QStringLiteral("\r\n") + names).toUtf8(), c, true, QStringLiteral("65001"),
                                 &table),
                 qPrintable(shown));
        QVERIFY2(table.columnNames() == names.split(c) && table.rows.size() == 1, qPrintable(shown));
    }
    // The tab character alone is stored under its own Format name rather than as a Delimited
    // value.
    QCOMPARE(SchemaIni::formatValue(QStringLiteral("\t")), QStringLiteral("TabDelimited"));
    // The empty text and texts that are not a single UTF-16 unit get no Format value.
    for (const char *refused : {"", "ab", "<tab>", "\xF0\x9F\x98\x80"})
        QVERIFY2(SchemaIni::formatValue(QString::fromUtf8(refused)).isEmpty(), refused);
}

// The new file is put in place whole: a reader that holds the old file
// reads it whole, the permissions stay, nothing is left beside it.
void TestSchemaIni::fileIsReplacedWhole()
{
    // Writes the hand-written file with mode 0640, owner read and write and group read, to see
    // that the mode survives the replacement.
    const QString ini = m_folder + QStringLiteral("/Schema.ini");
    QVERIFY(TestHarness::writeFile(ini, kHandWritten));
    QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(ini).constData(), &before), 0);
    // Opened before the write, so it holds the old file while the new one replaces it.
    QFile reader(ini);
    QVERIFY(reader.open(QIODevice::ReadOnly));

    QString error;
    // values.csv itself is never created; the write needs only its Schema.ini.
    QVERIFY(SchemaIni::write(m_folder + QStringLiteral("/values.csv"), QStringLiteral("CSVDelimited"), true, {}, &error));
    // The open reader still sees the old bytes in full, so the old file was not truncated or
    // rewritten in place.
    QCOMPARE(reader.readAll(), kHandWritten);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(ini).constData(), &after), 0);
    // A different inode shows the new file was moved into place rather than written over the old.
    QVERIFY(after.st_ino != before.st_ino);
    // The 07777 mask keeps only the permission bits, which must still be 0640.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    // Hidden entries are listed too, so a leftover temporary file would show.
    QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Schema.ini"});
    QCOMPARE(SchemaIni::read(m_folder + QStringLiteral("/values.csv")).delimiter, QChar(','));
}

// A Schema.ini that is a link is read through (a shared one is read) but
// never written: neither it nor its target changes.
void TestSchemaIni::linkIsNotWrittenThrough()
{
    // The link's target lies in another folder and holds the hand-written text.
    const QString target = TestHarness::makeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/shared.ini");
    QVERIFY(TestHarness::writeFile(target, kHandWritten));
    const QString ini = m_folder + QStringLiteral("/Schema.ini");
    QVERIFY(QFile::link(target, ini));
    const QString data = m_folder + QStringLiteral("/semi.csv");
    // Reading follows the link: semi.csv gets the semicolon from the target's section.
    QCOMPARE(SchemaIni::read(data).delimiter, QChar(';'));

    QString error;
    QVERIFY(!SchemaIni::write(data, QStringLiteral("CSVDelimited"), true, {}, &error));
    QCOMPARE(error, QStringLiteral("The file Schema.ini is not a regular file."));
    QCOMPARE(fileBytes(target), kHandWritten);
    // The link stays a link to the same target rather than being replaced by a regular file.
    QCOMPARE(QFileInfo(ini).symLinkTarget(), target);
    // System is included so that a dangling link or special file left behind would be listed.
    QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"Schema.ini"});

    // A link to nothing is not written either.
    QVERIFY(QFile::remove(ini));
    // A link that points to a file that does not exist is refused as well, and its target is not
    // created.
    QVERIFY(QFile::link(m_folder + QStringLiteral("/nothing.ini"), ini));
    QVERIFY(!SchemaIni::write(data, QStringLiteral("CSVDelimited"), true, {}, &error));
    QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("/nothing.ini")));
}

void TestSchemaIni::tooLargeFile()
{
    // A file one byte over the limit, with a valid section at its start, must be refused whole
    // rather than read in part.
    const QString ini = m_folder + QStringLiteral("/Schema.ini");
    QByteArray text = "[a.csv]\nFormat=TabDelimited\n";
    // Pads with semicolons so the total is exactly maxFileSize() plus one bytes.
    text += QByteArray(int(SchemaIni::maxFileSize()) + 1 - text.size(), ';');
    QVERIFY(TestHarness::writeFile(ini, text));
    QString error;
    SchemaIni::read(m_folder + QStringLiteral("/a.csv"), &error);
    QCOMPARE(error, QStringLiteral("The file Schema.ini is larger than 8,000,000 bytes."));
    QVERIFY(!SchemaIni::write(m_folder + QStringLiteral("/a.csv"), QStringLiteral("CSVDelimited"), true, {}, &error));
    QCOMPARE(error, QStringLiteral("The file Schema.ini is larger than 8,000,000 bytes."));
    // The refused write leaves the oversized file untouched.
    QCOMPARE(QFileInfo(ini).size(), SchemaIni::maxFileSize() + 1);
}

// A format that could not be written is the one read, until the Schema.ini
// changes or a later write succeeds.
void TestSchemaIni::chosenFormatHoldsUntilTheFileChanges()
{
    // A special file stands where Schema.ini should be, so every write fails.
    const QString ini = m_folder + QStringLiteral("/Schema.ini");
    const QString data = m_folder + QStringLiteral("/list.csv");
    QVERIFY(SpecialFiles::makeFifo(ini));
    QString error;
    QVERIFY(!SchemaIni::write(data, QStringLiteral("Delimited(;)"), false, QStringLiteral("65001"), &error));
    QCOMPARE(error, QStringLiteral("The file Schema.ini is not a regular file."));
    // After the failed write, list.csv still reads as the values chosen, without error.
    QCOMPARE(SchemaIni::read(data, &error), entry(';', false, "65001"));
    QVERIFY(error.isEmpty());
    // Another file of the folder is not concerned.
    SchemaIni::read(m_folder + QStringLiteral("/other.csv"), &error);
    QCOMPARE(error, QStringLiteral("The file Schema.ini is not a regular file."));

    // Once a regular Schema.ini replaces the special file, its section is read and the chosen
    // values no longer hold.
    QVERIFY(QFile::remove(ini));
    QVERIFY(TestHarness::writeFile(ini, "[list.csv]\nFormat=TabDelimited\n"));
    QCOMPARE(SchemaIni::read(data, &error), entry('\t', true, ""));
}

// The import reads each file of a hand-written Schema.ini by its section.
void TestSchemaIni::handWrittenFileImportsAsWritten()
{
    // Three data files in different encodings and delimiters, each described by its own section in
    // the hand-written file.
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/Schema.ini"), kHandWritten));
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/Müller.csv"), "Name|City\nAnne|Z\xFCrich\n"));
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/100%.csv"), "Name,City\nBob,Malm\xF6\n"));
    QVERIFY(TestHarness::writeFile(m_folder + QStringLiteral("/semi.csv"), "Name;City\nChlo\xC3\xA9;Oslo\n"));
    {
        QSqlDatabase db = DbConnectionFactory::add(
            QStringLiteral("schema-import"),
            QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=%1").arg(m_folder));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        for (const QString &table : {QStringLiteral("Müller.csv"), QStringLiteral("100%.csv"), QStringLiteral("semi.csv")}) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(QStringLiteral("SELECT * FROM [%1]").arg(table)), qPrintable(query.lastError().text()));
            // Two columns prove the section's delimiter was used; a wrong one would give a single
            // column.
            QCOMPARE(query.record().count(), 2);
            QVERIFY(query.next());
            QVERIFY(!query.value(1).toString().isEmpty());
        }
    }
    DbConnectionFactory::remove(QStringLiteral("schema-import"));
}


// Two programs write sections of their own data files into one Schema.ini
// at once, many times each, some sections again with other values: every
// write succeeds, and the file ends with every section of both programs
// holding the values of its last write.
void TestSchemaIni::twoProgramsKeepEachOthersSections()
{
    // In the child started below, this same test function only does one writer's work.
    if (ChildProcess::task() == QLatin1String("schema writer")) {
        writeSectionsAsOneOfTwo();
        return;
    }
    // At least 500 writes each; the environment variable can raise it, and an unset variable gives
    // 0, so 500.
    const int writes = qMax(500, qEnvironmentVariableIntValue("TOMBRA_SCHEMA_WRITES"));
    QProcess writers[2];
    for (int n = 0; n < 2; ++n) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOMBRA_SCHEMA_FOLDER"), m_folder);
        // Writers are numbered 1 and 2; each child names its files and its result file by this
        // number.
        env.insert(QStringLiteral("TOMBRA_WRITER"), QString::number(n + 1));
        env.insert(QStringLiteral("TOMBRA_WRITES"), QString::number(writes));
        // Both children start before either is waited on, so their writes overlap.
        ChildProcess::start(&writers[n], {QStandardPaths::findExecutable(QStringLiteral("env"))},
                            QStringLiteral("twoProgramsKeepEachOthersSections"), QStringLiteral("schema writer"), env);
    }
    for (QProcess &writer : writers) {
        QByteArray output;
        QVERIFY2(ChildProcess::finish(&writer, &output, 600000) == 0, output.constData());
    }
    // The final Schema.ini, read once both writers have ended.
    const QByteArray text = fileBytes(m_folder + QStringLiteral("/Schema.ini"));
    int sections = 0;
    for (int n = 1; n <= 2; ++n) {
        // Each writer's map from file name to its last format, header flag ("1" or "0") and
        // character set.
        QFile kept(m_folder + QStringLiteral("/last-%1").arg(n));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QDataStream stream(&kept);
        QMap<QString, QStringList> last;
        stream >> last;
        QVERIFY(!last.isEmpty());
        // Every section either writer ever wrote must be present and hold the values of its last
        // write.
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            bool found = false;
            const SchemaIni::Entry stored = SchemaIni::parse(text, it.key(), &found);
            const SchemaIni::Entry written =
                SchemaIni::entryOf(it->at(0), it->at(1) == QLatin1String("1"), it->at(2));
            QVERIFY2(found, qPrintable(it.key() + QStringLiteral(": the section is gone")));
            QVERIFY2(stored == written, qPrintable(it.key() + QStringLiteral(": not the last values written")));
            ++sections;
        }
    }
    // Every section after the first begins after a line break, so the number of headers equals the
    // sections counted. For example, 600 distinct files give 599 occurrences.
    QCOMPARE(text.count("\n["), sections - 1);
    // No temporary file of the write may remain; filter matches the name anywhere within an entry.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".Schema.ini")),
             QStringList());
}

void TestSchemaIni::writeSectionsAsOneOfTwo()
{
    const QString folder = qEnvironmentVariable("TOMBRA_SCHEMA_FOLDER");
    const int writer = qEnvironmentVariableIntValue("TOMBRA_WRITER");
    const int writes = qEnvironmentVariableIntValue("TOMBRA_WRITES");
    // Marks this writer as started and waits for the other's mark; 3 - writer turns 1 into 2 and 2
    // into 1.
    QVERIFY(TestHarness::writeFile(folder + QStringLiteral("/ready-%1").arg(writer), QByteArray()));
    const QString other = folder + QStringLiteral("/ready-%1").arg(3 - writer);
    // Polls in steps of 1 ms and fails after 60000 polls.
    for (int wait = 0; !QFileInfo::exists(other); ++wait) {
        QVERIFY2(wait < 60000, "the other program did not start");
        QThread::msleep(1);
    }
    static const char *const formats[] = {"CSVDelimited", "TabDelimited", "Delimited(;)", "Delimited(|)"};
    static const char *const sets[] = {"", "65001", "OEM", "1200"};
    // Each writer has its own fixed seed, so their sequences differ but repeat from run to run.
    QRandomGenerator random(7100 + quint32(writer));
    QMap<QString, QStringList> last;
    for (int write = 0; write < writes; ++write) {
        // Now and then a section of its own again.
        const int number = random.bounded(4) == 0 && write > 0 ? random.bounded(write) : write;
        const QString name = QStringLiteral("program %1 file %2.csv").arg(writer).arg(number);
        const QString format = QString::fromLatin1(formats[random.bounded(4)]);
        const bool header = random.bounded(2) == 1;
        const QString characterSet = QString::fromLatin1(sets[random.bounded(4)]);
        QString error;
        QVERIFY2(SchemaIni::write(folder + QLatin1Char('/') + name, format, header, characterSet, &error),
                 qPrintable(QStringLiteral("write %1: %2").arg(write).arg(error)));
        // Only the latest values of each name are kept, since insert replaces.
        last.insert(name, {format, header ? QStringLiteral("1") : QStringLiteral("0"), characterSet});
    }
    // The map is streamed to last-N for the parent to compare with the final file.
    QFile kept(folder + QStringLiteral("/last-%1").arg(writer));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    QDataStream stream(&kept);
    stream << last;
}

// A folder that may be written but not read (mode 0733) cannot be locked
// against the other programs that write its Schema.ini: the write is
// refused with that reason, and nothing is written. Root reads every
// folder, so there another account writes, in a child.
void TestSchemaIni::folderThatCannotBeReadRefusesTheLock()
{
    // The exact refusal expected from both the owner's case and the other account's case.
    const QString expected = QStringLiteral("The file Schema.ini cannot be written: This account may not read the "
                                            "folder, so it cannot lock it against other programs' writes.");
    const auto write = [&expected](const QString &folder) {
        QString error;
        QVERIFY(!SchemaIni::write(folder + QStringLiteral("/data.csv"), QStringLiteral("CSVDelimited"), true, {},
                                  &error));
        QCOMPARE(error, expected);
        // Nothing may be created when the lock is refused.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Schema.ini")));
    };
    // In the child, only the refused write is tried, in the folder passed through the environment.
    if (ChildProcess::task() == QLatin1String("folder it may not read")) {
        write(qEnvironmentVariable("TOMBRA_SCHEMA_FOLDER"));
        return;
    }
    if (::geteuid() != 0) {
        // The owner's own folder, written but not read.
        const QString folder = m_folder;
        // Restores the owner's read permission on every way out of this branch, so the folder can
        // be removed afterwards.
        const auto readable = qScopeGuard([folder] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        // Mode 0300: the owner may write and enter the folder but not list it.
        QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner));
        write(folder);
        return;
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    QVERIFY2(!setpriv.isEmpty(), "setpriv is needed to run as another account");
    // The folder lies under /tmp so the other account can reach it; 0733 lets any account write
    // and enter but only the owner read.
    QTemporaryDir shared(QStringLiteral("/tmp/tombra-schema-XXXXXX"));
    QVERIFY(shared.isValid());
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 0733), 0);
    QProcessEnvironment env;
    env.insert(QStringLiteral("TOMBRA_SCHEMA_FOLDER"), shared.path());
    // TMPDIR is set for the child so it does not use a temporary path of this account.
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    QByteArray output;
    // setpriv runs the child under another user and group with no extra groups, so it cannot read
    // the folder.
    const int code = ChildProcess::run({setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                        QStringLiteral("--clear-groups")},
                                       QStringLiteral("folderThatCannotBeReadRefusesTheLock"),
                                       QStringLiteral("folder it may not read"), env, &output);
    QVERIFY2(code == 0, output.constData());
    // The parent checks again that the child left no Schema.ini.
    QVERIFY(!QFileInfo::exists(shared.path() + QStringLiteral("/Schema.ini")));
}

// Two files whose names differ only in case (a.csv split by ";", A.csv by
// "|") in one folder: the write for each sets the section named exactly as
// that file, and each reads its own. A section that names another file of
// the folder exactly is never taken for one that differs from it in case;
// where no such file is there, the section of another case is the file's,
// read and written as the text driver on Windows takes it.
void TestSchemaIni::namesThatDifferInCaseKeepTheirOwnSections()
{
    const QString lower = m_folder + QStringLiteral("/a.csv");
    const QString upper = m_folder + QStringLiteral("/A.csv");
    const QString ini = m_folder + QStringLiteral("/Schema.ini");
    // A.csv's lines split differently by ';' and by '|', so the driver's binding shows which
    // section it used.
    QVERIFY(TestHarness::writeFile(upper, "x;y|z\n1;2|3\n"));
    // Alone, A.csv takes the section written as [a.csv], and its write sets it.
    QVERIFY(TestHarness::writeFile(ini, "[a.csv]\r\nFormat=Delimited(;)\r\n"));
    // With only A.csv present, the [a.csv] section counts as A.csv's: it reads ';', and the write
    // changes that section in place.
    QCOMPARE(SchemaIni::read(upper).delimiter, QLatin1Char(';'));
    QVERIFY(SchemaIni::write(upper, QStringLiteral("Delimited(|)"), true, QString()));
    QCOMPARE(fileBytes(ini), QByteArray("[a.csv]\r\nFormat=Delimited(|)\r\nColNameHeader=True\r\nCharacterSet=\r\n"));

    // Beside a.csv, that section is a.csv's.
    QVERIFY(TestHarness::writeFile(lower, "x;y|z\n1;2|3\n"));
    // With a.csv now present, the same section belongs to a.csv, so A.csv reads as the default
    // Entry.
    QVERIFY(TestHarness::writeFile(ini, "[a.csv]\r\nFormat=Delimited(;)\r\n"));
    QCOMPARE(SchemaIni::read(upper), SchemaIni::Entry());
    QVERIFY(SchemaIni::write(upper, QStringLiteral("Delimited(|)"), true, QString()));
    // A.csv's write appends its own exactly named section and leaves a.csv's untouched.
    QCOMPARE(fileBytes(ini), QByteArray("[a.csv]\r\nFormat=Delimited(;)\r\n\r\n[A.csv]\r\nFormat=Delimited(|)\r\n"
                                        "ColNameHeader=True\r\nCharacterSet=\r\n"));
    QCOMPARE(SchemaIni::read(lower).delimiter, QLatin1Char(';'));
    QCOMPARE(SchemaIni::read(upper).delimiter, QLatin1Char('|'));
    // The writes of both, in either order, leave each its own.
    QVERIFY(SchemaIni::write(lower, QStringLiteral("Delimited(;)"), false, QStringLiteral("65001")));
    QVERIFY(SchemaIni::write(upper, QStringLiteral("Delimited(|)"), true, QString()));
    QCOMPARE(SchemaIni::read(lower), SchemaIni::entryOf(QStringLiteral("Delimited(;)"), false, QStringLiteral("65001")));
    QCOMPARE(SchemaIni::read(upper), SchemaIni::entryOf(QStringLiteral("Delimited(|)"), true, QString()));

    // And the two tables bind as their own sections say.
    const QString connection = QStringLiteral("case twins");
    {
        QSqlDatabase db = DbConnectionFactory::add(
            connection, QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + m_folder);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // a.csv is split by ';', so "y|z" stays one field.
        QVERIFY2(query.exec(QStringLiteral("SELECT * FROM [a.csv]")), qPrintable(query.lastError().text()));
        QCOMPARE(query.record().count(), 2);
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("x"));
        QCOMPARE(query.value(1).toString(), QStringLiteral("y|z"));
        QVERIFY(query.exec(QStringLiteral("SELECT * FROM [A.csv]")));
        // A.csv is split by '|', so "x;y" stays one column name.
        QCOMPARE(query.record().fieldName(0), QStringLiteral("x;y"));
        QCOMPARE(query.record().fieldName(1), QStringLiteral("z"));
    }
    // Removed after the block ends, once the QSqlDatabase is gone.
    DbConnectionFactory::remove(connection);
}

// Builds main for this class through the harness macro; the moc include follows because the class
// is declared in this source file.
TOMBRA_TEST_MAIN(TestSchemaIni)
#include "tst_schemaini.moc"
