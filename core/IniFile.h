#pragma once

#include "core/RegularFile.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// Settings files in Qt's INI form (the settings file, keys.ini, Schema.ini):
// read without ever waiting on them, parsed from the bytes that were read,
// and written in the same form.
//
// Only a regular file is read, opened without blocking, at most MaxBytes of
// it. What is parsed is exactly the bytes read through the descriptor that
// was checked: nothing put in the file's place after the check is read, and
// no earlier reading of a file of that name (or of the same size and time)
// stands in for it.
namespace IniFile {

enum Result {
    Read,       // the values were read
    Missing,    // there is no such file
    NotRegular, // a FIFO, a device, a folder (or, refusing links, a link)
    Link,       // a symbolic link, where links are refused
    OtherOwner, // another account's file, where only one's own is read
    TooLarge,   // larger than MaxBytes
    Unreadable, // the system refused to open or read it, or a value in it cannot be read (see parse)
};

// Whose file may be read: anyone's, following links (program data such as
// keys.ini), or only a file of this account in the named place itself, no
// link (the user's settings, which can hold keys).
enum Trust { AnyRegularFile, OwnFileOnly };

constexpr qint64 MaxBytes = 8 * 1024 * 1024;

using Values = QMap<QString, QVariant>;
struct BadValue;

// Reads every key ("Group/Key") of the file into *values (emptied first),
// with text in the given encoding (Qt's INI default when null). For
// anything but Read and Missing, *reason (when given) receives why, in
// words for the operator (English: the caller translates them); a file
// holding a value that cannot be read (see parse) is Unreadable, and
// nothing of it is read. *comments as parse() gives them.
Result read(const QString &path, Trust trust, Values *values, QString *reason = nullptr,
            const char *codec = nullptr, QList<QByteArray> *comments = nullptr, BadValue *bad = nullptr);

// The bytes of the file, read as read() reads them (the same checks and
// limit), for a reader of a form of its own.
Result readBytes(const QString &path, Trust trust, QByteArray *bytes, QString *reason = nullptr);

// A value parse() cannot read: which, and where.
struct BadValue
{
    // What the value holds that cannot be taken.
    enum Kind {
        DateTime,      // a date and time in Qt's stored form ("@DateTime(...)")
        KindNotKept,   // a value in Qt's stored form of a kind this program does not keep
        DeclaresMore,  // a value in Qt's stored form that declares more than it holds
    };
    QString key;     // "Group/Key" as the file writes it
    int offset = -1; // where its text (in a list, the item's) starts in the bytes
    int line = 0;    // the line that holds it, from 1
    QString text;    // its text (the item's), escapes undone
    Kind kind = DeclaresMore;
};

// The keys and values of INI text, as Qt's settings make them of it: groups
// ("[General]" holds the keys outside a group), %-escaped keys, quoted
// values with backslash escapes, comma-separated lists, "@ByteArray(...)",
// "@Variant(...)" and the other typed forms. Values in the given encoding
// (a UTF-8 byte order mark chooses UTF-8 when none is given).
// *comments (when given) receives the text after the ';' of each comment
// line, in the order of the file: the lines every INI reader skips.
//
// A value in the form of Qt's data stream ("@Variant(...)") is decoded only
// when it holds a value of a kind this program writes in that form (a
// colour, a size of decimals, a list of texts, a list of plain values:
// numbers, truth values, texts, bytes, sizes and colours), every count and
// size it declares fits in the bytes that follow (judged before anything is
// made of them), and its bytes are exactly those written for the value it
// holds. Decoding one then takes memory of a small multiple of its text.
// "@DateTime(...)", which this program never writes, and every other such
// value cannot be read, nor can a list that holds one: then the result is
// false, *values empty, *why (when given) tells which value in words for
// the operator, and *bad (when given) which value and where.
bool parse(const QByteArray &bytes, Values *values, QString *why = nullptr, const char *codec = nullptr,
           QList<QByteArray> *comments = nullptr, BadValue *bad = nullptr);

// The text Qt's settings write for these keys ("Group/Key", each key as
// its store keeps it) and values: a section for each group, in order of
// names, text outside ASCII as escapes. parse() gives the values back,
// those of the kinds it reads (see there).
QByteArray format(const Values &values);

// The form a store keeps a key in: no slash at either end, none doubled.
QString normalizedKey(const QString &key);
// Whether the key is in that form already.
bool isNormalizedKey(const QString &key);

// A key ("Group/Key") as format() writes it ("Group\\Key", text outside
// letters and digits %-escaped): one word without blanks. keyFromText()
// gives it back.
QByteArray keyText(const QString &key);
QString keyFromText(const QByteArray &text);

} // namespace IniFile
