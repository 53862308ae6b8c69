#pragma once

// Generated Schema.ini texts, with what a reader must find in them, and the
// rule that a write of one section keeps every other byte of the file: for
// the generated test of the Schema.ini reader and writer and its fuzz
// target.

#include "database/SchemaIni.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextCodec>

namespace SchemaIniText {

// A hand-written Schema.ini as they are found beside text files: a comment,
// sections in no order, a key in lower case with blanks, a column
// definition with quotes, ";" in a value, "%" and a windows-1252 name, CRLF.
inline const QByteArray kHandWritten = "; Schema.ini of the card office\r\n"
                                "[semi.csv]\r\n"
                                "Format=Delimited(;)\r\n"
                                "ColNameHeader=True\r\n"
                                "\r\n"
                                "[values.csv]\r\n"
                                "; amounts in euro\r\n"
                                "ColNameHeader=False\r\n"
                                "Col1=Name Char Width 40\r\n"
                                "Col2=\"Amount\" Double\r\n"
                                "format = TabDelimited\r\n"
                                "\r\n"
                                "[100%.csv]\r\n"
                                "Format=CSVDelimited\r\n"
                                "[M\xFCller.csv]\r\n"
                                "Format=Delimited(|)\r\n"
                                "CharacterSet=ANSI\r\n";

// The values of one write.
struct Values
{
    QString format;
    bool header = true;
    QString characterSet;
};

inline QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines;
    int at = 0;
    while (at < text.size()) {
        const int newline = text.indexOf('\n', at);
        const int next = newline < 0 ? text.size() : newline + 1;
        lines << text.mid(at, next - at);
        at = next;
    }
    return lines;
}

// A line without its ending ("\n" or "\r\n"; a "\r" alone is text).
inline QByteArray withoutEnding(QByteArray line)
{
    if (line.endsWith("\r\n"))
        line.chop(2);
    else if (line.endsWith('\n'))
        line.chop(1);
    return line;
}

// A line's text: UTF-8 where it is valid UTF-8, windows-1252 otherwise.
inline QString decoded(const QByteArray &bytes)
{
    // U+FEFF stays a character: only the file's first bytes can be a byte
    // order mark (sectionOf() takes that one off).
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QTextCodec::codecForName("windows-1252")->toUnicode(bytes);
}

inline bool hasBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

// The key of a key line in ASCII lower case, when it is one of the three
// keys that a write sets; empty otherwise.
inline QByteArray ownKey(const QByteArray &line)
{
    const QByteArray text = withoutEnding(line);
    const int equals = text.indexOf('=');
    if (equals < 0)
        return QByteArray();
    QByteArray key = text.left(equals).toLower();
    while (key.startsWith(' ') || key.startsWith('\t'))
        key.remove(0, 1);
    while (key.endsWith(' ') || key.endsWith('\t'))
        key.chop(1);
    if (key.startsWith(';') || key.startsWith('['))
        return QByteArray();
    return key == "format" || key == "colnameheader" || key == "characterset" ? key : QByteArray();
}

// The name of a section line, as the reader takes it; none (null) when the
// line is not one. The first line of a file may start with a UTF-8 byte
// order mark.
inline QString sectionOf(QByteArray line, bool firstLine = false)
{
    if (firstLine && line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    const QString text = decoded(withoutEnding(line));
    int first = 0;
    while (first < text.size() && (text.at(first) == QLatin1Char(' ') || text.at(first) == QLatin1Char('\t')))
        ++first;
    if (first == text.size() || text.at(first) != QLatin1Char('['))
        return QString();
    const int close = text.lastIndexOf(QLatin1Char(']'));
    if (close <= first)
        return QString();
    const QString name = text.mid(first + 1, close - first - 1);
    return name.isNull() ? QString(QLatin1String("")) : name;
}

// Whether a section is the file's: named exactly so, or but for case and
// blanks around it where no other file of the folder (others) has that
// name exactly.
inline bool namesTheFile(const QString &section, const QString &fileName, const QStringList &others = {})
{
    return section == fileName
           || (section.trimmed().compare(fileName, Qt::CaseInsensitive) == 0 && !others.contains(section)
               && !others.contains(section.trimmed()));
}

// The reader's test of other files, for the names of others.
inline SchemaIni::OtherFile otherFiles(const QStringList &others)
{
    if (others.isEmpty())
        return SchemaIni::OtherFile();
    return [others](const QString &name) { return others.contains(name); };
}

// A ColNameHeader value that says no: False in any case, or zero.
inline bool saysNo(const QString &value)
{
    static const QRegularExpression zero(QRegularExpression::anchoredPattern(QStringLiteral("\\s*[+-]?0+\\s*")));
    return value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || zero.match(value).hasMatch();
}

// Why writing the values of fileName's section into the text breaks the
// rule; empty when it keeps it. The rule: the text is refused only when it
// is in UTF-16 or the name or a value holds a line break; otherwise the new
// text reads back the values, a second write changes nothing, every other
// section reads as before, and each line of the old text is still there,
// in order, but for the three keys of the file's section, whose lines are
// changed after the "=" or added, and the section itself, added at the end.
inline QString checkWrite(const QByteArray &before, const QString &fileName, const Values &values,
                          const QStringList &others = {})
{
    QString error;
    const SchemaIni::OtherFile other = otherFiles(others);
    const QByteArray after = SchemaIni::withSection(before, fileName, values.format, values.header,
                                                    values.characterSet, &error, other);
    const bool refusable = before.startsWith("\xFF\xFE") || before.startsWith("\xFE\xFF") || fileName.isEmpty()
                           || hasBreak(fileName) || hasBreak(values.format) || hasBreak(values.characterSet);
    if (after.isEmpty())
        return refusable && !error.isEmpty() ? QString() : QStringLiteral("refused: ") + error;
    if (refusable)
        return QStringLiteral("written although it cannot be");

    bool found = false;
    if (SchemaIni::parse(after, fileName, &found, other)
            != SchemaIni::entryOf(values.format, values.header, values.characterSet)
        || !found) {
        return QStringLiteral("the values do not read back");
    }
    if (SchemaIni::withSection(after, fileName, values.format, values.header, values.characterSet, nullptr, other)
        != after)
        return QStringLiteral("a second write changes the file");

    const QList<QByteArray> old = linesOf(before);
    const QList<QByteArray> now = linesOf(after);
    for (int l = 0; l < old.size(); ++l) {
        const QString section = sectionOf(old.at(l), l == 0);
        if (section.isNull() || namesTheFile(section, fileName, others))
            continue;
        bool there = false;
        bool thereAfter = false;
        if (SchemaIni::parse(before, section, &there) != SchemaIni::parse(after, section, &thereAfter)
            || there != thereAfter) {
            return QStringLiteral("the section [%1] reads otherwise").arg(section);
        }
    }

    int i = 0;
    int j = 0;
    int keyLines = 0;
    int added = 0;
    const auto isAdded = [&](const QByteArray &line) {
        const QByteArray text = withoutEnding(line);
        return !ownKey(line).isEmpty() || text.trimmed().isEmpty() || sectionOf(line) == fileName;
    };
    while (i < old.size()) {
        if (j >= now.size())
            return QStringLiteral("line %1 is gone").arg(i + 1);
        const QByteArray &was = old.at(i);
        const QByteArray &is = now.at(j);
        // The last line may have been given a line ending.
        if (was == is || (i == old.size() - 1 && !was.endsWith('\n') && (is == was + "\n" || is == was + "\r\n"))) {
            ++i;
            ++j;
            continue;
        }
        const QByteArray key = ownKey(was);
        const auto ending = [](const QByteArray &line) { return line.mid(withoutEnding(line).size()); };
        if (!key.isEmpty() && ownKey(is) == key && was.left(was.indexOf('=')) == is.left(is.indexOf('='))
            && (ending(was) == ending(is) || (ending(was).isEmpty() && i == old.size() - 1))) {
            ++keyLines;
            ++i;
            ++j;
            continue;
        }
        if (!isAdded(is))
            return QStringLiteral("line %1 changed: %2").arg(i + 1).arg(QString::fromLatin1(was.toPercentEncoding()));
        keyLines += ownKey(is).isEmpty() ? 0 : 1;
        added += ownKey(is).isEmpty() ? 1 : 0;
        ++j;
    }
    for (; j < now.size(); ++j) {
        if (!isAdded(now.at(j)))
            return QStringLiteral("a line was added: %1").arg(QString::fromLatin1(now.at(j).toPercentEncoding()));
        keyLines += ownKey(now.at(j)).isEmpty() ? 0 : 1;
        added += ownKey(now.at(j)).isEmpty() ? 1 : 0;
    }
    if (keyLines > 3 || added > 2)
        return QStringLiteral("%1 key lines and %2 other lines changed").arg(keyLines).arg(added);
    return QString();
}

// A generated Schema.ini (sections of a few names written in UTF-8 or
// windows-1252, the three keys and others in any case, blanks, quotes,
// comments, lines that are none of these, both line endings, a byte order
// mark, and key lines after the first that begin with U+FEFF) and what
// the reader must find in it for fileName.
struct Generated
{
    QByteArray text;
    SchemaIni::Entry entry; // for fileName
    bool found = false;
};

inline QStringList generatedNames()
{
    return {QStringLiteral("values.csv"), QStringLiteral("VALUES.CSV"), QStringLiteral(" values.csv"),
            QStringLiteral("100%.csv"),   QStringLiteral("Müller.csv"), QStringLiteral("we]ird.csv"),
            QStringLiteral("x[1].txt"),   QStringLiteral("Ã©.csv"),     QStringLiteral("é.csv")};
}

inline Generated generate(QRandomGenerator &random, const QString &fileName, const QStringList &others = {})
{
    const auto pick = [&random](int n) { return int(random.bounded(n)); };
    const QStringList names = generatedNames();
    const char *keys[] = {"Format", "FORMAT", "format", "ColNameHeader", "colnameheader", "CharacterSet",
                          "CHARACTERSET", "Col1", "Col2", "MaxScanRows", "DateTimeFormat"};
    const char *values[] = {"CSVDelimited", "TabDelimited", "Delimited(;)", "Delimited(|)", "Delimited( )",
                            "True",         "False",        "false",        "65001",        "OEM",
                            "",             "1252",         "\"Amount\" Double", "Name Char Width 20",
                            "0",            "1",            "00",           "-0"};
    const char *endings[] = {"\r\n", "\n"};
    const char *blanks[] = {"", " ", "\t", "  "};

    Generated result;
    QTextCodec *ansi = QTextCodec::codecForName("windows-1252");
    const QByteArray ending = endings[pick(2)];
    if (pick(8) == 0)
        result.text += "\xEF\xBB\xBF";
    // The model: the section that counts (an exact name first, then one
    // equal but for case and blanks), and the first line of each key in it.
    int exact = -1;
    int loose = -1;
    int sections = 0;
    int current = -1;
    struct Seen
    {
        bool format = false, header = false, characterSet = false;
        SchemaIni::Entry entry;
    };
    QList<Seen> seen;
    const int lines = 1 + pick(24);
    for (int l = 0; l < lines; ++l) {
        QByteArray line;
        const int kind = pick(10);
        if (kind < 2) {
            const QString name = names.at(pick(names.size()));
            const bool windows = pick(2) == 0 && ansi->canEncode(name);
            const QByteArray bytes = windows ? ansi->fromUnicode(name) : name.toUtf8();
            line = QByteArray(blanks[pick(2)]) + '[' + bytes + ']';
            // As the reader decodes the line.
            const QString readName = decoded(bytes);
            current = sections++;
            seen << Seen();
            if (exact < 0 && readName == fileName)
                exact = current;
            if (loose < 0 && readName != fileName && namesTheFile(readName, fileName, others))
                loose = current;
        } else if (kind < 8) {
            const QByteArray key = keys[pick(int(sizeof keys / sizeof *keys))];
            QByteArray value = values[pick(int(sizeof values / sizeof *values))];
            const QByteArray raw = value;
            if (pick(4) == 0 && !value.isEmpty())
                value = '"' + value + '"';
            line = QByteArray(blanks[pick(4)]) + key + blanks[pick(4)] + '=' + blanks[pick(4)] + value
                   + blanks[pick(4)];
            // After the first line, a byte order mark is a character that
            // makes the line no key.
            const bool marked = l > 0 && pick(12) == 0;
            if (marked)
                line.prepend("\xEF\xBB\xBF");
            if (current >= 0 && !marked) {
                Seen &s = seen[current];
                const QByteArray lower = key.toLower();
                const QString text = QString::fromUtf8(raw);
                if (lower == "format" && !s.format) {
                    s.format = true;
                    s.entry.delimiter = SchemaIni::delimiterOf(text);
                } else if (lower == "colnameheader" && !s.header) {
                    s.header = true;
                    s.entry.header = !saysNo(text);
                } else if (lower == "characterset" && !s.characterSet) {
                    s.characterSet = true;
                    s.entry.characterSet = text;
                }
            }
        } else if (kind == 8) {
            line = QByteArray(blanks[pick(2)]) + "; a comment [" + ansi->fromUnicode(QStringLiteral("é")) + "] Format=x";
        } else {
            const char *others[] = {"", "   ", "no equals sign", "[", "]x[", "=value"};
            line = others[pick(6)];
        }
        result.text += line;
        if (l < lines - 1 || pick(3) != 0)
            result.text += ending;
    }
    const int counts = exact >= 0 ? exact : loose;
    result.found = counts >= 0;
    if (result.found)
        result.entry = seen.at(counts).entry;
    return result;
}

} // namespace SchemaIniText
