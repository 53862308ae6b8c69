#include "database/SchemaIni.h"

#include "core/FileLock.h"
#include "core/RegularFile.h"
#include "core/SafeFile.h"
#include "database/SourceFile.h"
#include "database/TableData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTextCodec>
#include <QVector>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// Far over any Schema.ini written by a person or a program.
constexpr qint64 kMaxFileSize = 8000000;
// How long a write waits for another program's write of the file to end (ms).
constexpr int kLockWaitMs = 3000;

constexpr int kKeyCount = 3;
const char *const kKeys[kKeyCount] = {"Format", "ColNameHeader", "CharacterSet"};

// One line of the file: its content and its line ending ("\n" or "\r\n",
// none on a last line without one).
struct Line
{
    int start = 0;
    int end = 0;  // one past the content
    int next = 0; // one past the line ending
};

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed
{
    Kind kind = Kind::Other;
    QString name;  // a section's name, as it stands between the brackets
    QString key;   // a key line's key, without the blanks around it
    QString value; // a key line's value, trimmed and without enclosing quotes
};

QVector<Line> splitLines(const QByteArray &text)
{
    QVector<Line> lines;
    int at = 0;
    while (at < text.size()) {
        Line line;
        line.start = at;
        const int newline = text.indexOf('\n', at);
        if (newline < 0) {
            line.end = line.next = text.size();
        } else {
            line.end = newline > at && text.at(newline - 1) == '\r' ? newline - 1 : newline;
            line.next = newline + 1;
        }
        lines << line;
        at = line.next;
    }
    return lines;
}

QTextCodec *utf8Codec()
{
    return QTextCodec::codecForMib(106);
}

QTextCodec *ansiCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("windows-1252");
    return codec;
}

// The bytes as UTF-8; false when they are not valid UTF-8. A byte order
// mark is one only at the very start of the file (parseLines() passes it
// there); anywhere else U+FEFF is a character of its line like any other,
// so a line that begins with one is neither a section nor a key.
bool fromUtf8(const char *data, int size, QString *text)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *text = utf8Codec()->toUnicode(data, size, &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// A line in UTF-8 where it is valid UTF-8, else in windows-1252 (the
// encoding of a Schema.ini written on Windows).
QString decode(const char *data, int size)
{
    QString decoded;
    if (!fromUtf8(data, size, &decoded))
        decoded = ansiCodec()->toUnicode(data, size);
    return decoded;
}

QString decodeLine(const QByteArray &text, const Line &line)
{
    return decode(text.constData() + line.start, line.end - line.start);
}

// New text in windows-1252 where the file is written so, unless those bytes
// would read as other UTF-8 text; otherwise in UTF-8, which always reads
// back as written.
QByteArray encode(QTextCodec *codec, const QString &text)
{
    if (codec == ansiCodec()) {
        const QByteArray bytes = codec->fromUnicode(text);
        if (decode(bytes.constData(), bytes.size()) == text)
            return bytes;
    }
    return text.toUtf8();
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A yes-or-no value that says no: "False" in any letter case, or a number
// of value zero ("0"), as Windows reads such a key.
bool isFalse(const QString &value)
{
    if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return true;
    bool number = false;
    const qlonglong n = value.toLongLong(&number);
    return number && n == 0;
}

QString unquoted(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.at(0);
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.at(value.size() - 1) == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

Parsed classify(const QString &line)
{
    Parsed parsed;
    int first = 0;
    while (first < line.size() && isBlank(line.at(first)))
        ++first;
    if (first == line.size()) {
        parsed.kind = Kind::Blank;
        return parsed;
    }
    const QChar c = line.at(first);
    if (c == QLatin1Char(';')) {
        parsed.kind = Kind::Comment;
        return parsed;
    }
    if (c == QLatin1Char('[')) {
        // The name runs to the last "]", so that a file name holding "]"
        // names its own section.
        const int close = line.lastIndexOf(QLatin1Char(']'));
        if (close > first) {
            parsed.kind = Kind::Section;
            parsed.name = line.mid(first + 1, close - first - 1);
        }
        return parsed;
    }
    const int equals = line.indexOf(QLatin1Char('='), first);
    if (equals < 0)
        return parsed;
    parsed.kind = Kind::Key;
    int keyEnd = equals;
    while (keyEnd > first && isBlank(line.at(keyEnd - 1)))
        --keyEnd;
    parsed.key = line.mid(first, keyEnd - first);
    parsed.value = unquoted(line.mid(equals + 1).trimmed());
    return parsed;
}

bool isUtf16(const QByteArray &text)
{
    return text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF");
}

// The text of a file, with one in UTF-16 (which has its byte order mark)
// turned into UTF-8 for reading.
QByteArray readable(const QByteArray &text)
{
    if (!isUtf16(text))
        return text;
    QTextCodec *codec = QTextCodec::codecForName(text.startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE");
    return codec->toUnicode(text.constData() + 2, text.size() - 2).toUtf8();
}

struct Document
{
    QVector<Line> lines;
    QVector<Parsed> parsed;
};

Document parseLines(const QByteArray &text)
{
    Document document;
    document.lines = splitLines(text);
    document.parsed.reserve(document.lines.size());
    for (const Line &line : qAsConst(document.lines)) {
        // A UTF-8 byte order mark is not part of the first line's text,
        // whatever the encoding of the rest of the line.
        Line content = line;
        if (line.start == 0 && text.startsWith("\xEF\xBB\xBF"))
            content.start = qMin(3, line.end);
        document.parsed << classify(decodeLine(text, content));
    }
    return document;
}

// The line of the file's section header; -1 when there is none. A section
// named exactly as the file comes first; else one whose name differs only
// in case and surrounding blanks, as the text driver on Windows takes it,
// unless it names another file of the folder exactly (that one's own).
int findSection(const Document &document, const QString &fileName, const SchemaIni::OtherFile &otherFile)
{
    int loose = -1;
    for (int i = 0; i < document.parsed.size(); ++i) {
        const Parsed &parsed = document.parsed.at(i);
        if (parsed.kind != Kind::Section)
            continue;
        if (parsed.name == fileName)
            return i;
        const QString trimmed = parsed.name.trimmed();
        if (loose < 0 && trimmed.compare(fileName, Qt::CaseInsensitive) == 0
            && !(otherFile && (otherFile(parsed.name) || otherFile(trimmed))))
            loose = i;
    }
    return loose;
}

// Keys compare without case, in ASCII only: a key line that is set stays
// plain ASCII up to its value.
int keyIndex(const QString &key)
{
    for (int k = 0; k < kKeyCount; ++k) {
        const QLatin1String name(kKeys[k]);
        bool equal = key.size() == name.size();
        for (int i = 0; equal && i < key.size(); ++i) {
            const ushort c = key.at(i).unicode();
            equal = c < 0x80 && QChar::toLower(c) == QChar::toLower(ushort(uchar(name.at(i).toLatin1())));
        }
        if (equal)
            return k;
    }
    return -1;
}

// A value as it is written: in quotes where the reader would otherwise
// trim it or take its own quotes off.
QString writtenValue(const QString &value)
{
    if (value.trimmed() != value || unquoted(value) != value)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

QString iniPath(const QString &dataFile)
{
    return QFileInfo(dataFile).path() + QLatin1Char('/') + SchemaIni::fileName();
}

QString tooLargeText()
{
    return QStringLiteral("The file %1 is larger than %2 bytes.")
        .arg(SchemaIni::fileName(), TableData::limitText(kMaxFileSize));
}

// Reads a whole Schema.ini that is a regular file; false with the reason.
// For writing, a link counts as a file that is not regular.
bool load(const QString &path, RegularFile::Links links, QByteArray *text, QString *error)
{
    QFile file;
    QString why;
    switch (RegularFile::open(path, &file, &why, links)) {
    case RegularFile::Opened:
        break;
    case RegularFile::NotRegular:
        *error = SourceFile::notRegularText(path);
        return false;
    case RegularFile::OpenFailed:
        *error = QStringLiteral("The file %1 cannot be read: %2.").arg(SchemaIni::fileName(), why);
        return false;
    }
    *text = file.read(kMaxFileSize + 1);
    if (text->size() > kMaxFileSize) {
        *error = tooLargeText();
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("The file %1 cannot be read: %2.").arg(SchemaIni::fileName(), file.errorString());
        return false;
    }
    return true;
}

// The values chosen for data files whose Schema.ini could not be written,
// by the data file's path, with what their Schema.ini was then: they hold
// until it changes.
struct Chosen
{
    SchemaIni::Entry entry;
    QByteArray state;
};
QMutex g_chosenLock;
QHash<QString, Chosen> g_chosen;

// What a Schema.ini is (or that there is none), to see a change.
QByteArray fileState(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray("none ") + QByteArray::number(errno);
    QByteArray state;
    for (const qint64 value : {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_mode), qint64(info.st_size),
                               qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec),
                               qint64(info.st_ctim.tv_nsec)}) {
        state += QByteArray::number(value) + ' ';
    }
    return state;
}

QString chosenKey(const QString &dataFile)
{
    const QFileInfo info(dataFile);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool store(const QString &dataFile, const QString &format, bool header, const QString &characterSet, QString *error)
{
    const QString path = iniPath(dataFile);
    // Read, merged and replaced under the lock of the folder itself, which
    // every program (of any account that may write the folder) takes before
    // it reads the file: no section another program writes meanwhile is
    // lost. The file is read once the lock is held.
    const FileLock::FolderLock lock(QFileInfo(path).absolutePath(), kLockWaitMs);
    if (!lock.held()) {
        *error = QStringLiteral("The file %1 cannot be written: %2.").arg(SchemaIni::fileName(), lock.reason());
        return false;
    }
    QByteArray old;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        if (!load(path, RegularFile::RefuseLinks, &old, error))
            return false;
    } else if (errno != ENOENT) {
        *error = QStringLiteral("The file %1 cannot be read: %2.")
                     .arg(SchemaIni::fileName(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray text = SchemaIni::withSection(old, QFileInfo(dataFile).fileName(), format, header, characterSet,
                                                   error, SchemaIni::otherFilesBeside(dataFile));
    if (text.isEmpty())
        return false;
    if (text == old)
        return true;
    if (text.size() > kMaxFileSize) {
        *error = tooLargeText();
        return false;
    }
    QString why;
    if (!SafeFile::replace(path, text, &why)) {
        *error = QStringLiteral("The file %1 cannot be written: %2.").arg(SchemaIni::fileName(), why);
        return false;
    }
    return true;
}

} // namespace

qint64 SchemaIni::maxFileSize()
{
    return kMaxFileSize;
}

QString SchemaIni::formatValue(const QString &delimiter)
{
    if (delimiter == QLatin1String(","))
        return QStringLiteral("CSVDelimited");
    if (delimiter == QLatin1String("<TAB>") || delimiter == QLatin1String("\t"))
        return QStringLiteral("TabDelimited");
    // One character that splits fields: not the quote that encloses a
    // field, not what ends a line, and not half of a character.
    if (delimiter.size() != 1)
        return QString();
    const QChar c = delimiter.at(0);
    if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull() || c.isSurrogate())
        return QString();
    return QStringLiteral("Delimited(%1)").arg(delimiter);
}

QString SchemaIni::characterSetValue(const QString &encoding)
{
    if (encoding == QLatin1String("UTF-8"))
        return QStringLiteral("65001");
    if (encoding == QLatin1String("UTF-16"))
        return QStringLiteral("1200");
    if (encoding == QLatin1String("OEM"))
        return QStringLiteral("OEM");
    return QString();
}

SchemaIni::Entry SchemaIni::entryOf(const QString &format, bool header, const QString &characterSet)
{
    Entry entry;
    entry.delimiter = delimiterOf(format);
    entry.header = header;
    entry.characterSet = characterSet.trimmed();
    return entry;
}

SchemaIni::OtherFile SchemaIni::otherFilesBeside(const QString &dataFile)
{
    const QFileInfo data(dataFile);
    const QString folder = data.path();
    const QString own = data.fileName();
    return [folder, own, dataFile](const QString &name) {
        if (name == own || name.isEmpty() || name.contains(QLatin1Char('/')))
            return false;
        struct stat other {};
        if (::stat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &other) != 0)
            return false;
        // On a file system that does not tell A-Z from a-z the name is the
        // data file's own.
        struct stat self {};
        return ::stat(QFile::encodeName(dataFile).constData(), &self) != 0 || self.st_dev != other.st_dev
               || self.st_ino != other.st_ino;
    };
}

SchemaIni::Entry SchemaIni::parse(const QByteArray &text, const QString &fileName, bool *found,
                                  const OtherFile &otherFile)
{
    Entry entry;
    const Document document = parseLines(readable(text));
    const int header = findSection(document, fileName, otherFile);
    if (found)
        *found = header >= 0;
    if (header < 0)
        return entry;
    bool seen[kKeyCount] = {};
    for (int i = header + 1; i < document.parsed.size(); ++i) {
        const Parsed &parsed = document.parsed.at(i);
        if (parsed.kind == Kind::Section)
            break;
        if (parsed.kind != Kind::Key)
            continue;
        // The first line of a key counts.
        const int k = keyIndex(parsed.key);
        if (k < 0 || seen[k])
            continue;
        seen[k] = true;
        if (k == 0)
            entry.delimiter = delimiterOf(parsed.value);
        else if (k == 1)
            entry.header = !isFalse(parsed.value);
        else
            entry.characterSet = parsed.value.trimmed();
    }
    return entry;
}

QByteArray SchemaIni::withSection(const QByteArray &text, const QString &fileName, const QString &format, bool header,
                                  const QString &characterSet, QString *error, const OtherFile &otherFile)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QByteArray();
    };
    if (isUtf16(text))
        return fail(QStringLiteral("The file %1 is written in UTF-16, which is not changed here.")
                        .arg(SchemaIni::fileName()));
    if (fileName.isEmpty() || hasLineBreak(fileName) || hasLineBreak(format) || hasLineBreak(characterSet))
        return fail(QStringLiteral("The format of %1 cannot be written in %2.").arg(fileName, SchemaIni::fileName()));

    const QString values[kKeyCount] = {format, header ? QStringLiteral("True") : QStringLiteral("False"),
                                       characterSet};
    const Document document = parseLines(text);
    const QVector<Line> &lines = document.lines;

    // New text in the encoding the file is in: UTF-8, or windows-1252 for
    // a file written so (where that can hold the new text).
    QString unused;
    QTextCodec *codec = utf8Codec();
    if (!fromUtf8(text.constData(), text.size(), &unused)
        && ansiCodec()->canEncode(fileName + format + characterSet)) {
        codec = ansiCodec();
    }
    // New lines end as the file's first line does; CRLF in a new file, as
    // the text driver's own files do.
    QByteArray ending = "\r\n";
    for (const Line &line : lines) {
        if (line.next > line.end) {
            ending = text.mid(line.end, line.next - line.end);
            break;
        }
    }
    const auto keyLine = [&](int k) {
        return QByteArray(kKeys[k]) + '=' + encode(codec, writtenValue(values[k])) + ending;
    };

    const int section = findSection(document, fileName, otherFile);
    if (section < 0) {
        QByteArray out = text;
        if (!lines.isEmpty()) {
            if (lines.last().next == lines.last().end)
                out += ending;
            // A blank line between sections.
            if (document.parsed.last().kind != Kind::Blank)
                out += ending;
        }
        out += '[' + encode(codec, fileName) + ']' + ending;
        for (int k = 0; k < kKeyCount; ++k)
            out += keyLine(k);
        return out;
    }

    // The section's lines: the first line of each key is set; missing keys
    // go after the section's last line that is not blank or a comment.
    int sectionEnd = section + 1;
    while (sectionEnd < lines.size() && document.parsed.at(sectionEnd).kind != Kind::Section)
        ++sectionEnd;
    int lastLine = section;
    int keyAt[kKeyCount] = {-1, -1, -1};
    for (int i = section + 1; i < sectionEnd; ++i) {
        const Parsed &parsed = document.parsed.at(i);
        if (parsed.kind != Kind::Blank && parsed.kind != Kind::Comment)
            lastLine = i;
        if (parsed.kind == Kind::Key) {
            const int k = keyIndex(parsed.key);
            if (k >= 0 && keyAt[k] < 0)
                keyAt[k] = i;
        }
    }

    QByteArray out;
    out.reserve(text.size() + 128);
    for (int i = 0; i < lines.size(); ++i) {
        const Line &line = lines.at(i);
        int k = -1;
        for (int j = 0; j < kKeyCount; ++j) {
            if (keyAt[j] == i)
                k = j;
        }
        if (k >= 0 && document.parsed.at(i).value != values[k]) {
            // The key as it is spelt and the blanks after "=" stay.
            int valueStart = text.indexOf('=', line.start) + 1;
            while (valueStart < line.end && (text.at(valueStart) == ' ' || text.at(valueStart) == '\t'))
                ++valueStart;
            out += text.mid(line.start, valueStart - line.start);
            out += encode(codec, writtenValue(values[k]));
            out += text.mid(line.end, line.next - line.end);
        } else {
            out += text.mid(line.start, line.next - line.start);
        }
        if (i == lastLine) {
            bool ended = line.next > line.end;
            for (int j = 0; j < kKeyCount; ++j) {
                if (keyAt[j] >= 0)
                    continue;
                if (!ended) {
                    out += ending;
                    ended = true;
                }
                out += keyLine(j);
            }
        }
    }
    return out;
}

bool SchemaIni::write(const QString &dataFile, const QString &format, bool header, const QString &characterSet,
                      QString *error)
{
    QString why;
    const bool stored = store(dataFile, format, header, characterSet, &why);
    {
        QMutexLocker lock(&g_chosenLock);
        if (stored)
            g_chosen.remove(chosenKey(dataFile));
        else
            g_chosen.insert(chosenKey(dataFile),
                            Chosen{entryOf(format, header, characterSet), fileState(iniPath(dataFile))});
    }
    if (error)
        *error = why;
    return stored;
}

QChar SchemaIni::delimiterOf(const QString &format)
{
    const QString value = format.trimmed();
    if (value.compare(QLatin1String("TabDelimited"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('\t');
    if (value.startsWith(QLatin1String("Delimited("), Qt::CaseInsensitive) && value.endsWith(QLatin1Char(')'))
        && value.size() == 12)
        return value.at(10);
    // Earlier versions of the program wrote a hand-written "Delimited(;)"
    // back cut short at the ";".
    if (value.compare(QLatin1String("Delimited("), Qt::CaseInsensitive) == 0)
        return QLatin1Char(';');
    return QLatin1Char(',');
}

SchemaIni::Entry SchemaIni::read(const QString &dataFile, QString *error)
{
    if (error)
        error->clear();
    const QString path = iniPath(dataFile);
    {
        QMutexLocker lock(&g_chosenLock);
        const auto chosen = g_chosen.find(chosenKey(dataFile));
        if (chosen != g_chosen.end()) {
            if (chosen->state == fileState(path))
                return chosen->entry;
            g_chosen.erase(chosen);
        }
    }
    // A link to nothing is there, and told.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Entry();
    QByteArray text;
    QString why;
    if (!load(path, RegularFile::FollowLinks, &text, &why)) {
        if (error)
            *error = why;
        return Entry();
    }
    return parse(text, QFileInfo(dataFile).fileName(), nullptr, otherFilesBeside(dataFile));
}

QByteArray SchemaIni::codecName(const QString &characterSet)
{
    const QString value = characterSet.trimmed().toUpper();
    if (value == QLatin1String("65001") || value == QLatin1String("UTF-8") || value == QLatin1String("UTF8"))
        return "UTF-8";
    if (value == QLatin1String("1200") || value == QLatin1String("UNICODE"))
        return "UTF-16LE";
    if (value == QLatin1String("1201") || value == QLatin1String("UNICODEFFFE"))
        return "UTF-16BE";
    if (value == QLatin1String("OEM") || value == QLatin1String("850"))
        return "IBM 850";
    return "windows-1252";
}
