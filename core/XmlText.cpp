#include "core/XmlText.h"

#include "core/AppTranslation.h"

#include <QByteArray>
#include <QStringList>
#include <QXmlStreamWriter>

namespace XmlText {

namespace {

// The file being written on this thread: documents and lists are written
// one at a time, each from start to end by one call of write().
struct Writing
{
    QString place;
    Problem first;
};
thread_local Writing *t_writing = nullptr;

bool isXmlCharacter(uint c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

} // namespace

int unwritableAt(const QString &text)
{
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            ++i;   // every astral code point, its noncharacters included, is XML
            continue;
        }
        if (!isXmlCharacter(c.unicode()))
            return i;
    }
    return -1;
}

QString characterName(const QString &text, int index)
{
    if (index < 0 || index >= text.size())
        return QString();
    uint code = text.at(index).unicode();
    if (text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        code = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
    return QStringLiteral("U+") + QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString Problem::describe() const
{
    QStringList where;
    if (!place.isEmpty())
        where << place;
    if (!attribute.isEmpty())
        where << attribute;
    const QString what = character.isEmpty() ? tr_("a text the file cannot hold") : character;
    return where.isEmpty() ? what : QStringLiteral("%1: %2").arg(where.join(QStringLiteral(", ")), what);
}

void setPlace(const QString &place)
{
    if (t_writing)
        t_writing->place = place;
}

void writeAttribute(QXmlStreamWriter *writer, const QString &name, const QString &value)
{
    const int bad = unwritableAt(value);
    if (bad < 0) {
        writer->writeAttribute(name, value);
        return;
    }
    if (t_writing && t_writing->first.isEmpty())
        t_writing->first = Problem{t_writing->place, name, characterName(value, bad)};
    // The value is left out; the file is refused as a whole.
    writer->writeAttribute(name, QString());
}

bool write(QByteArray *out, const std::function<void(QXmlStreamWriter *)> &body, Problem *problem)
{
    out->clear();
    Writing writing;
    Writing *outer = t_writing;
    t_writing = &writing;
    QXmlStreamWriter writer(out);
    body(&writer);
    t_writing = outer;
    Problem found = writing.first;
    // A text written past the check (a new attribute, element text) still
    // shows in the writer's own error state.
    if (found.isEmpty() && writer.hasError())
        found.place = writing.place;
    if (found.isEmpty() && !writer.hasError())
        return true;
    out->clear();
    if (problem)
        *problem = found;
    return false;
}

} // namespace XmlText
