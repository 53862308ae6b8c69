#pragma once

#include <QString>

#include <functional>

class QByteArray;
class QXmlStreamWriter;

// Texts in the program's XML files (card documents, write lists).
//
// XML 1.0 holds no control character but tab, line feed and carriage return,
// no half of a surrogate pair on its own, and neither U+FFFE nor U+FFFF.
// Qt's writer drops such a character without a word (a column "Chip",
// U+0001, "No" would read back as "ChipNo") or writes a broken file (a lone
// surrogate). Every text goes through writeAttribute below: a text a file
// cannot hold refuses the whole file, naming where it is and the character,
// before anything is written to disk. Every other text reads back exactly as
// it was written (tab, line feed and carriage return included).
namespace XmlText {

// Index of the first UTF-16 unit of text that an XML file cannot hold, -1
// when there is none. A surrogate pair is one character.
int unwritableAt(const QString &text);

// "U+0001": the character at index, a surrogate pair as its code point.
QString characterName(const QString &text, int index);

// Where a text that cannot be written stands, and what it holds.
struct Problem
{
    QString place;      // the item or entry being written ("Item \"Text 1\""), empty for the file's own
    QString attribute;  // the attribute ("DatabaseColumn")
    QString character;  // "U+0001"; empty when only the writer's own error state told

    bool isEmpty() const { return attribute.isEmpty() && character.isEmpty(); }
    // "Item "Text 1", DatabaseColumn: U+0001", in words for the operator.
    QString describe() const;
};

// Names what the attributes written next belong to, for the file being
// written on this thread (no effect when no file is being written).
void setPlace(const QString &place);

// Writes one attribute whose value is a text. A text the file cannot hold is
// noted for the file being written (the first one counts) and not written.
void writeAttribute(QXmlStreamWriter *writer, const QString &name, const QString &value);

// Writes one XML file text into out with body, which writes everything from
// the start of the document to its end. False, with *problem set, when a
// text could not be written or the writer reports an error: out is then
// cleared, and nothing of it may reach a file.
bool write(QByteArray *out, const std::function<void(QXmlStreamWriter *)> &body, Problem *problem);

} // namespace XmlText
