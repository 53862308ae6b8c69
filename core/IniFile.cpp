#include "core/IniFile.h"

#include "core/AppTranslation.h"

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QTextCodec>
#include <QVector>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace IniFile {

namespace {

// ---- Lines and sections -------------------------------------------------

enum CharKind { Blank = 1, Special = 2 };

int kindOf(char c)
{
    switch (c) {
    case '\t':
    case ' ':
        return Blank;
    case '\n':
    case '\r':
        return Blank | Special;
    case '"':
    case ';':
    case '=':
    case '\\':
        return Special;
    default:
        return 0;
    }
}

struct Line
{
    int start = 0;
    int length = 0;
    int equals = -1; // the first '=' outside quotes, or -1
};

// The next line of data from *pos on, blanks and comment lines before it
// skipped. A line goes on past a line break inside quotes or after a
// backslash. False at the end of the data.
bool nextLine(const QByteArray &data, int *pos, Line *line, QList<QByteArray> *comments = nullptr)
{
    const int size = data.size();
    bool inQuotes = false;
    line->equals = -1;
    int start = *pos;
    while (start < size && (kindOf(data.at(start)) & Blank))
        ++start;
    int i = start;
    while (i < size) {
        if (!(kindOf(data.at(i)) & Special)) {
            ++i;
            continue;
        }
        const char c = data.at(i++);
        if (c == '=') {
            if (!inQuotes && line->equals == -1)
                line->equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1)
                ++start;
            else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                // A comment line, and the blanks after it.
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                if (comments)
                    comments->append(data.mid(start + 1, i - start - 1));
                while (i < size && (kindOf(data.at(i)) & Blank))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    *pos = i;
    line->start = start;
    line->length = i - start;
    return line->length > 0;
}

// Appends the key bytes [from, to) without their escapes: "\" stands for
// "/", "%XX" and "%UXXXX" for the character of that hexadecimal code.
void unescapeKey(const QByteArray &key, int from, int to, QString *result)
{
    int i = from;
    while (i < to) {
        const uchar c = uchar(key.at(i));
        if (c == '\\') {
            *result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != '%' || i == to - 1) {
            *result += QLatin1Char(char(c));
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (key.at(i + 1) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const int code = first + digits > to ? 0 : key.mid(first, digits).toInt(&ok, 16);
        if (!ok) {
            *result += QLatin1Char('%');
            ++i;
            continue;
        }
        *result += QChar(code);
        i = first + digits;
    }
}

// Whether the bytes are exactly the ASCII text, whatever the case of its
// letters.
bool sameLetters(const QByteArray &bytes, const char *text)
{
    const int length = int(std::strlen(text));
    return bytes.size() == length && qstrnicmp(bytes.constData(), text, uint(length)) == 0;
}

void chopBlanks(QString *text, int limit)
{
    int n = text->size() - 1;
    while (n >= limit && (text->at(n) == QLatin1Char(' ') || text->at(n) == QLatin1Char('\t')))
        text->truncate(n--);
}

char simpleEscape(char c)
{
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return c;
    default:
        return 0;
    }
}

int digitValue(char c, int base)
{
    if (c >= '0' && c <= '9' && c - '0' < base)
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value bytes [from, to): one text into *text, or, when it holds a
// comma outside quotes, a list into *list (then true). Blanks around an
// unquoted item are dropped; backslash escapes as in C, "\x" hexadecimal
// and "\0".."\7" octal codes of any length. *starts receives where each
// item's text starts, after the blanks before it.
bool unescapeValue(const QByteArray &s, int from, int to, QString *text, QStringList *list, QTextCodec *codec,
                   QVector<int> *starts)
{
    enum class State { Blanks, Normal, Number, End };
    State state = State::Blanks;
    bool itemBegins = true;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    int base = 16;
    uint code = 0;
    int i = from;
    for (;;) {
        switch (state) {
        case State::Blanks:
            while (i < to && (s.at(i) == ' ' || s.at(i) == '\t'))
                ++i;
            if (itemBegins)
                starts->append(i);
            itemBegins = false;
            state = State::Normal;
            break;
        case State::Normal: {
            int chopLimit = text->size();
            bool chop = true;
            state = State::End;
            while (i < to && state == State::End) {
                const char c = s.at(i);
                if (c == '\\') {
                    ++i;
                    if (i >= to) {
                        chop = false;
                        break;
                    }
                    const char escaped = s.at(i++);
                    if (const char plain = simpleEscape(escaped)) {
                        *text += QLatin1Char(plain);
                        state = State::Normal;
                        break;
                    }
                    if (escaped == 'x') {
                        if (i >= to) {
                            chop = false;
                            break;
                        }
                        if (digitValue(s.at(i), 16) >= 0) {
                            base = 16;
                            code = 0;
                            state = State::Number;
                            break;
                        }
                    } else if (escaped >= '0' && escaped <= '7') {
                        base = 8;
                        code = uint(escaped - '0');
                        state = State::Number;
                        break;
                    } else if (escaped == '\n' || escaped == '\r') {
                        if (i < to) {
                            const char next = s.at(i);
                            if ((next == '\n' || next == '\r') && next != escaped)
                                ++i;
                        }
                    }
                    chopLimit = text->size();
                } else if (c == '"') {
                    ++i;
                    quoted = true;
                    inQuotes = !inQuotes;
                    if (!inQuotes)
                        state = State::Blanks;
                } else if (c == ',' && !inQuotes) {
                    if (!quoted)
                        chopBlanks(text, chopLimit);
                    if (!isList) {
                        isList = true;
                        list->clear();
                    }
                    list->append(*text);
                    text->clear();
                    quoted = false;
                    ++i;
                    itemBegins = true;
                    state = State::Blanks;
                } else {
                    int j = i + 1;
                    while (j < to && s.at(j) != '\\' && s.at(j) != '"' && s.at(j) != ',')
                        ++j;
                    if (codec)
                        *text += codec->toUnicode(s.constData() + i, j - i);
                    else
                        *text += QString::fromLatin1(s.constData() + i, j - i);
                    i = j;
                }
            }
            if (state == State::End && chop && !quoted)
                chopBlanks(text, chopLimit);
            break;
        }
        case State::Number:
            for (int d; i < to && (d = digitValue(s.at(i), base)) >= 0; ++i)
                code = code * uint(base) + uint(d);
            *text += QChar(ushort(code & 0xFFFF));
            state = i >= to ? State::End : State::Normal;
            break;
        case State::End:
            if (isList)
                list->append(*text);
            return isList;
        }
    }
}

// "(a b c)" from index open on: the items between blanks.
QStringList splitArguments(const QString &s, int open)
{
    QStringList result;
    QString item;
    for (int i = open + 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char(')')) {
            result.append(item);
        } else if (c == QLatin1Char(' ')) {
            result.append(item);
            item.clear();
        } else {
            item.append(c);
        }
    }
    return result;
}

// ---- Values in the form of Qt's data stream -----------------------------
//
// Qt's reader of a "@Variant(...)" value trusts the counts and sizes the
// value declares (it reserves room for as many items as a list claims) and
// decodes any kind of value it can name (whole images among them). The
// shape of such a value is therefore judged first, from its bytes alone.

QString variantToText(const QVariant &v);

// Walks the bytes of one value as Qt's data stream (version 4.0) writes
// it. Every count and size is judged against the bytes left before it is
// taken, so a shape that is whole needs memory of a small multiple of its
// bytes to be decoded.
class StreamShape
{
public:
    StreamShape(const char *data, int size)
        : m_data(reinterpret_cast<const uchar *>(data))
        , m_size(size)
    {
    }

    // A value of a kind this program writes in the "@Variant" form, that
    // ends where the bytes do.
    bool isWholeValue()
    {
        quint32 type = 0;
        if (!number(4, &type))
            return false;
        bool read = false;
        switch (type) {
        case QMetaType::QColor:
        case QMetaType::QSizeF:
            read = plainValue(type);
            break;
        case QMetaType::QStringList:
            read = textList();
            break;
        case QMetaType::QVariantList:
            read = valueList();
            break;
        default:
            return false;
        }
        return read && m_at == m_size;
    }

    // Why a value isWholeValue() refused cannot be taken: it declares more
    // than its bytes hold (cut short, whatever its kind), it is, or holds,
    // a kind this program does not keep there, or else it is not as this
    // program writes it (counted with what declares more).
    BadValue::Kind verdict()
    {
        m_at = 0;
        m_short = false;
        m_strange = false;
        quint32 type = 0;
        if (!number(4, &type))
            return BadValue::DeclaresMore;
        bool kept = true;
        switch (type) {
        case QMetaType::QColor:
        case QMetaType::QSizeF:
            plainValue(type);
            break;
        case QMetaType::QStringList:
            textList();
            break;
        case QMetaType::QVariantList:
            valueList();
            break;
        default:
            // A text, bytes or a number alone are kept as plain values,
            // never in this form; they still tell whether they are whole.
            kept = false;
            plainValue(type);
            break;
        }
        if (m_short)
            return BadValue::DeclaresMore;
        return kept && !m_strange ? BadValue::DeclaresMore : BadValue::KindNotKept;
    }

private:
    int left() const { return m_size - m_at; }

    bool skip(qint64 bytes)
    {
        if (bytes > left()) {
            m_short = true;
            return false;
        }
        m_at += int(bytes);
        return true;
    }

    // A big-endian number of 1 to 4 bytes.
    bool number(int bytes, quint32 *value)
    {
        if (bytes > left()) {
            m_short = true;
            return false;
        }
        *value = 0;
        for (int i = 0; i < bytes; ++i)
            *value = (*value << 8) | m_data[m_at++];
        return true;
    }

    // The length, then the bytes: a null one has the length 0xFFFFFFFF; a
    // text is of whole UTF-16 units.
    bool sized(bool text)
    {
        quint32 length = 0;
        if (!number(4, &length))
            return false;
        if (length == 0xFFFFFFFFu)
            return true;
        return skip(length) && (!text || length % 2 == 0);
    }

    // The values of fixed size, texts and bytes: what a list of values may
    // hold.
    bool plainValue(quint32 type)
    {
        switch (type) {
        case QMetaType::Bool: {
            // Written as 0 or 1.
            quint32 b = 0;
            return number(1, &b) && b <= 1;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
            return skip(4);
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QSize:
            return skip(8);
        case QMetaType::QSizeF:
            return skip(16);
        case QMetaType::QColor: {
            // The colour's model (none, RGB, HSV, CMYK, HSL or extended
            // RGB), then five 16-bit fields.
            quint32 model = 0;
            return number(1, &model) && model <= quint32(QColor::ExtendedRgb) && skip(10);
        }
        case QMetaType::QString:
            return sized(true);
        case QMetaType::QByteArray:
            return sized(false);
        default:
            m_strange = true;
            return false;
        }
    }

    // The count, then each item; the count is judged against the smallest
    // item before any is read (Qt's reader reserves room for it).
    bool itemCount(int smallestItem, quint32 *count)
    {
        if (!number(4, count))
            return false;
        if (*count > quint32(left() / smallestItem)) {
            m_short = true;
            return false;
        }
        return true;
    }

    bool textList()
    {
        quint32 count = 0;
        if (!itemCount(4, &count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            if (!sized(true))
                return false;
        }
        return true;
    }

    // Each item is its kind, then its value (a truth value is the
    // smallest: five bytes).
    bool valueList()
    {
        quint32 count = 0;
        if (!itemCount(5, &count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            quint32 type = 0;
            if (!number(4, &type) || !plainValue(type))
                return false;
        }
        return true;
    }

    const uchar *m_data;
    const int m_size;
    int m_at = 0;
    // Why the walk stopped: the bytes ended before what was declared, or a
    // kind of value no list this program writes holds.
    bool m_short = false;
    bool m_strange = false;
};

// The value of a "@Variant(...)" text (s holds all of it): false when it
// cannot be read.
bool streamedValue(const QString &s, QVariant *value)
{
    const QStringRef inside = s.midRef(9);
    for (const QChar c : inside) {
        if (c.unicode() > 0xFF)
            return false;
    }
    // What Qt's reader reads: the bytes up to the end of the text, the
    // closing parenthesis included.
    QByteArray bytes = inside.toLatin1();
    if (!StreamShape(bytes.constData(), bytes.size() - 1).isWholeValue())
        return false;
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    QVariant result;
    stream >> result;
    // Read whole, and exactly as it is written.
    if (stream.status() != QDataStream::Ok || variantToText(result) != s)
        return false;
    *value = result;
    return true;
}

// Why a value textToVariant() refused cannot be taken: a date and time, a
// stored value of a kind the program does not keep, or one that does not
// hold what it declares.
BadValue::Kind badKindOf(const QString &s)
{
    if (s.startsWith(QLatin1String("@DateTime(")))
        return BadValue::DateTime;
    const QStringRef inside = s.midRef(9);
    for (const QChar c : inside) {
        if (c.unicode() > 0xFF)
            return BadValue::DeclaresMore;
    }
    const QByteArray bytes = inside.toLatin1();
    return StreamShape(bytes.constData(), qMax(0, bytes.size() - 1)).verdict();
}

// The value of a text as Qt's reader makes it; false for a value that
// cannot be read (see parse).
bool textToVariant(const QString &s, QVariant *value)
{
    if (s.startsWith(QLatin1Char('@'))) {
        if (s.endsWith(QLatin1Char(')'))) {
            if (s.startsWith(QLatin1String("@ByteArray("))) {
                *value = QVariant(s.midRef(11, s.size() - 12).toLatin1());
                return true;
            }
            if (s.startsWith(QLatin1String("@String("))) {
                *value = QVariant(s.mid(8, s.size() - 9));
                return true;
            }
            if (s.startsWith(QLatin1String("@Variant(")))
                return streamedValue(s, value);
            if (s.startsWith(QLatin1String("@DateTime(")))
                return false;
            if (s.startsWith(QLatin1String("@Rect("))) {
                const QStringList a = splitArguments(s, 5);
                if (a.size() == 4) {
                    *value = QVariant(QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()));
                    return true;
                }
            } else if (s.startsWith(QLatin1String("@Size("))) {
                const QStringList a = splitArguments(s, 5);
                if (a.size() == 2) {
                    *value = QVariant(QSize(a[0].toInt(), a[1].toInt()));
                    return true;
                }
            } else if (s.startsWith(QLatin1String("@Point("))) {
                const QStringList a = splitArguments(s, 6);
                if (a.size() == 2) {
                    *value = QVariant(QPoint(a[0].toInt(), a[1].toInt()));
                    return true;
                }
            } else if (s == QLatin1String("@Invalid()")) {
                *value = QVariant();
                return true;
            }
        }
        if (s.startsWith(QLatin1String("@@"))) {
            *value = QVariant(s.mid(1));
            return true;
        }
    }
    *value = QVariant(s);
    return true;
}

// A list whose items are all plain text is a list of texts; one typed item
// makes it a list of values. -1 when every item can be read, else the
// first item that cannot.
int listToVariant(const QStringList &items, QVariant *value)
{
    QStringList texts = items;
    for (QString &text : texts) {
        if (!text.startsWith(QLatin1Char('@')))
            continue;
        if (text.size() >= 2 && text.at(1) == QLatin1Char('@')) {
            text.remove(0, 1);
            continue;
        }
        QVariantList values;
        for (int i = 0; i < items.size(); ++i) {
            QVariant item;
            if (!textToVariant(items.at(i), &item))
                return i;
            values.append(item);
        }
        *value = values;
        return -1;
    }
    *value = texts;
    return -1;
}

// ---- Writing ------------------------------------------------------------

const char kHexDigits[] = "0123456789ABCDEF";

void escapeKey(const QString &key, QByteArray *result)
{
    for (const QChar qc : key) {
        uint c = qc.unicode();
        if (c == '/') {
            *result += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                   || c == '-' || c == '.') {
            *result += char(c);
        } else if (c <= 0xFF) {
            *result += '%';
            *result += kHexDigits[c / 16];
            *result += kHexDigits[c % 16];
        } else {
            QByteArray code;
            for (int n = 0; n < 4; ++n, c >>= 4)
                code.prepend(kHexDigits[c % 16]);
            *result += "%U" + code;
        }
    }
}

// Text outside printable ASCII as "\x" escapes; quoted when it holds a
// separator or starts or ends with a blank.
void escapeText(const QString &text, QByteArray *result)
{
    const int start = result->size();
    bool needsQuotes = false;
    bool hexMayFollow = false; // a digit after an escape would join it
    for (const QChar qc : text) {
        const uint c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (hexMayFollow && digitValue(char(c), 16) >= 0 && c < 0x80) {
            *result += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        hexMayFollow = false;
        switch (c) {
        case '\0':
            *result += "\\0";
            hexMayFollow = true;
            break;
        case '\a':
            *result += "\\a";
            break;
        case '\b':
            *result += "\\b";
            break;
        case '\f':
            *result += "\\f";
            break;
        case '\n':
            *result += "\\n";
            break;
        case '\r':
            *result += "\\r";
            break;
        case '\t':
            *result += "\\t";
            break;
        case '\v':
            *result += "\\v";
            break;
        case '"':
        case '\\':
            *result += '\\';
            *result += char(c);
            break;
        default:
            if (c <= 0x1F || c >= 0x7F) {
                *result += "\\x" + QByteArray::number(c, 16);
                hexMayFollow = true;
            } else {
                *result += char(c);
            }
        }
    }
    if (needsQuotes
        || (start < result->size() && (result->at(start) == ' ' || result->at(result->size() - 1) == ' '))) {
        result->insert(start, '"');
        *result += '"';
    }
}

QString variantToText(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray a = v.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(a.constData(), a.size()) + QLatin1Char(')');
    }
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double: {
        QString result = v.toString();
        if (result.contains(QChar::Null))
            return QLatin1String("@String(") + result + QLatin1Char(')');
        if (result.startsWith(QLatin1Char('@')))
            result.prepend(QLatin1Char('@'));
        return result;
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = v.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = v.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        const bool dateTime = v.userType() == QMetaType::QDateTime;
        QByteArray a;
        {
            QDataStream stream(&a, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << v;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QLatin1String(a.constData(), a.size())
               + QLatin1Char(')');
    }
    }
}

void escapeValue(const QVariant &value, QByteArray *result)
{
    // One value of a list is kept as a typed value, not as a list of one.
    const bool list = value.userType() == QMetaType::QStringList
                      || (value.userType() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) {
        escapeText(variantToText(value), result);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        *result += "@Invalid()";
        return;
    }
    for (int i = 0; i < items.size(); ++i) {
        if (i != 0)
            *result += ", ";
        escapeText(variantToText(items.at(i)), result);
    }
}

} // namespace

bool isNormalizedKey(const QString &key)
{
    const int size = key.size();
    if (size == 0)
        return true;
    const QChar *c = key.constData();
    if (c[0] == QLatin1Char('/') || c[size - 1] == QLatin1Char('/'))
        return false;
    for (int i = 1; i < size; ++i) {
        if (c[i] == QLatin1Char('/') && c[i - 1] == QLatin1Char('/'))
            return false;
    }
    return true;
}

QString normalizedKey(const QString &key)
{
    // Most keys are normal already: those are handed back as they are.
    if (isNormalizedKey(key))
        return key;
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QByteArray keyText(const QString &key)
{
    QByteArray text;
    escapeKey(key, &text);
    return text;
}

QString keyFromText(const QByteArray &text)
{
    QString key;
    unescapeKey(text, 0, text.size(), &key);
    return key;
}

bool parse(const QByteArray &data, Values *values, QString *why, const char *codecName, QList<QByteArray> *comments,
           BadValue *bad)
{
    values->clear();
    QTextCodec *codec = codecName ? QTextCodec::codecForName(codecName) : nullptr;
    int pos = 0;
    if (data.startsWith("\xEF\xBB\xBF")) {
        if (!codecName)
            codec = QTextCodec::codecForName("UTF-8");
        pos = 3;
    }

    // The lines of each group, in the order of the file; a group that comes
    // again goes on where it stopped. Of each piece, where it starts in the
    // lines and in the data.
    QMap<QString, QByteArray> sections;
    QMap<QString, QVector<QPair<int, int>>> pieces;
    QString current;
    int currentStart = 0;
    const auto keep = [&](int end) {
        QByteArray &lines = sections[current];
        if (!lines.isEmpty())
            lines.append('\n');
        pieces[current].append({lines.size(), currentStart});
        lines += data.mid(currentStart, end - currentStart);
    };
    Line line;
    while (nextLine(data, &pos, &line, comments)) {
        if (data.at(line.start) != '[')
            continue;
        keep(line.start);
        const int close = data.indexOf(']', line.start);
        const QByteArray name =
            (close == -1 || close >= line.start + line.length ? data.mid(line.start + 1, line.length - 1)
                                                               : data.mid(line.start + 1, close - line.start - 1))
                .trimmed();
        current.clear();
        // The whole name is compared, a NUL byte in it included, as Qt's
        // reader does: "General" and a NUL and more is a section of its own.
        if (!sameLetters(name, "general")) {
            if (sameLetters(name, "%general"))
                current = QString::fromLatin1(name.mid(1));
            else
                unescapeKey(name, 0, name.size(), &current);
            current += QLatin1Char('/');
        }
        currentStart = pos;
    }
    keep(data.size());

    Values stored;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        const QByteArray &lines = it.value();
        int at = 0;
        while (nextLine(lines, &at, &line)) {
            if (line.equals == -1)
                continue;
            int keyEnd = line.equals;
            while (keyEnd > line.start && (lines.at(keyEnd - 1) == ' ' || lines.at(keyEnd - 1) == '\t'))
                --keyEnd;
            QString key = it.key();
            unescapeKey(lines, line.start, keyEnd, &key);
            // An empty value is an empty text, not a null one, as in Qt's
            // reader.
            QString text;
            text.reserve(line.start + line.length - line.equals);
            QStringList list;
            QVector<int> starts;
            const bool isList = unescapeValue(lines, line.equals + 1, line.start + line.length, &text, &list, codec,
                                              &starts);
            QVariant value;
            const int unreadable = isList ? listToVariant(list, &value) : textToVariant(text, &value) ? -1 : 0;
            if (unreadable < 0) {
                stored.insert(key, value);
                continue;
            }
            // Where the value is in the data, and on which line.
            int offset = starts.value(unreadable);
            for (const QPair<int, int> &piece : pieces.value(it.key())) {
                if (piece.first <= starts.value(unreadable))
                    offset = piece.second + starts.value(unreadable) - piece.first;
            }
            int lineNumber = 1;
            for (int i = 0; i < offset; ++i) {
                if (data.at(i) == '\n' || (data.at(i) == '\r' && (i + 1 == data.size() || data.at(i + 1) != '\n')))
                    ++lineNumber;
            }
            if (why)
                *why = tr_("The value of %1 on line %2 cannot be read: it is of no kind this program writes "
                           "there, or it declares more than it holds")
                           .arg(key.size() > 80 ? key.left(80) + QStringLiteral("...") : key,
                                QString::number(lineNumber));
            if (bad) {
                const QString held = isList ? list.at(unreadable) : text;
                *bad = {key, offset, lineNumber, held, badKindOf(held)};
            }
            return false;
        }
    }
    // Each key as written, with the value a store finds under it: a key
    // written with a slash too many is found in its normal form.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QString found = normalizedKey(it.key());
        values->insert(it.key(), it.key().isEmpty() ? QVariant() : stored.value(found));
    }
    return true;
}

QByteArray format(const Values &values)
{
    QMap<QString, Values> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray text;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        QByteArray name;
        escapeKey(section.key(), &name);
        if (name.isEmpty())
            name = "General";
        else if (qstricmp(name.constData(), "general") == 0)
            name = "%General";
        if (!text.isEmpty())
            text += '\n';
        text += '[' + name + "]\n";
        for (auto it = section->cbegin(); it != section->cend(); ++it) {
            escapeKey(it.key(), &text);
            text += '=';
            escapeValue(it.value(), &text);
            text += '\n';
        }
    }
    return text;
}

Result read(const QString &path, Trust trust, Values *values, QString *reason, const char *codec,
            QList<QByteArray> *comments, BadValue *bad)
{
    values->clear();
    if (comments)
        comments->clear();
    QByteArray bytes;
    const Result result = readBytes(path, trust, &bytes, reason);
    if (result == Read && !parse(bytes, values, reason, codec, comments, bad)) {
        if (comments)
            comments->clear();
        return Unreadable;
    }
    return result;
}

Result readBytes(const QString &path, Trust trust, QByteArray *bytes, QString *reason)
{
    bytes->clear();
    const auto refuse = [reason](Result result, const QString &why) {
        if (reason)
            *reason = why;
        return result;
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0) {
        // A path below something that is no folder names no file either.
        if (errno == ENOENT || errno == ENOTDIR)
            return Missing;
        return refuse(Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    }
    QFile file;
    QString systemError;
    const RegularFile::Links links = trust == OwnFileOnly ? RegularFile::RefuseLinks : RegularFile::FollowLinks;
    switch (RegularFile::open(path, &file, &systemError, links)) {
    case RegularFile::Opened:
        break;
    case RegularFile::NotRegular:
        if (trust == OwnFileOnly && S_ISLNK(link.st_mode))
            return refuse(Link, QStringLiteral("The file is a link"));
        return refuse(NotRegular, QStringLiteral("Not a regular file"));
    case RegularFile::OpenFailed:
        return refuse(Unreadable, systemError);
    }
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0)
        return refuse(Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    if (trust == OwnFileOnly && opened.st_uid != ::geteuid())
        return refuse(OtherOwner, QStringLiteral("The file belongs to another account"));
    // Counted while reading: a file that grows meanwhile is refused all the
    // same. What is parsed is these bytes and nothing else.
    QByteArray read;
    char buffer[64 * 1024];
    for (qint64 n; (n = file.read(buffer, sizeof buffer)) > 0;) {
        if (read.size() + n > MaxBytes)
            return refuse(TooLarge, QStringLiteral("The file is too large"));
        read.append(buffer, int(n));
    }
    if (file.error() != QFileDevice::NoError)
        return refuse(Unreadable, file.errorString());
    *bytes = read;
    return Read;
}

} // namespace IniFile
