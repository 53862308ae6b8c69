#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The "Schema.ini" file beside a text-file data source: one section per data
// file (named by the file's name), telling its format, whether the first
// line holds the column names and its character set. The data-source wizard
// writes it; the text import reads it back.
//
// The file is read and written line by line as it stands, in the form that
// people write by hand and that the text driver reads: "[section]" lines,
// "key=value" lines (a value is taken whole, ";" and all; a value wholly in
// quotes loses them), comment lines that start with ";", any line ending.
// Each line is UTF-8 where it is valid UTF-8 and windows-1252 otherwise.
// Writing changes the three keys of one section only (or adds that section
// at the end): every other byte of the file stays as it was.
class SchemaIni
{
public:
    // What a section says about one data file.
    struct Entry
    {
        QChar delimiter = QLatin1Char(',');
        bool header = true;
        // "" (ANSI, windows-1252), "OEM" (IBM850), "65001" (UTF-8),
        // "1200" (UTF-16LE), "1201" (UTF-16BE).
        QString characterSet;

        bool operator==(const Entry &other) const
        {
            return delimiter == other.delimiter && header == other.header && characterSet == other.characterSet;
        }
        bool operator!=(const Entry &other) const { return !(*this == other); }
    };

    static QString fileName() { return QStringLiteral("Schema.ini"); }
    // The largest Schema.ini read or written, in bytes.
    static qint64 maxFileSize();

    // The values as they are stored, from the wizard's choices: a delimiter
    // text ("," "<TAB>" or any other) and an encoding ("ANSI", "OEM",
    // "UTF-8", "UTF-16"). The Format value is the one the file is then read
    // with (delimiterOf gives the delimiter back); it is empty for a
    // delimiter text that cannot split fields: not one character, a double
    // quote or a line break.
    static QString formatValue(const QString &delimiter);
    static QString characterSetValue(const QString &encoding);

    // Writes the section of the data file into the Schema.ini of its folder:
    // Format, ColNameHeader and CharacterSet are set where the section has
    // them and added after its last line where it has not; other keys, other
    // sections, comments and line endings stay byte for byte. The file is
    // replaced as a whole once the new one is on disk. A Schema.ini that is
    // not a regular file (a link, a FIFO, a folder), one that is too large,
    // and one that cannot be written are left as they are: false, with the
    // reason in *error. Until a later write succeeds or the Schema.ini
    // changes, read() then gives the values written here for this data
    // file, so that the file is read as chosen in any case.
    static bool write(const QString &dataFile, const QString &format, bool header, const QString &characterSet,
                      QString *error = nullptr);

    // The section of the data file; defaults (comma, header, ANSI) for what
    // is missing. A Schema.ini that is there but cannot be read (a FIFO or
    // a folder of that name, one over the size limit) gives the defaults and
    // the reason in *error, which is empty otherwise.
    static Entry read(const QString &dataFile, QString *error = nullptr);

    // Whether a section name is the exact name of another file of the data
    // file's folder (a.csv beside A.csv): that section is the other file's.
    using OtherFile = std::function<bool(const QString &sectionName)>;
    // The test read() and write() use for the data file.
    static OtherFile otherFilesBeside(const QString &dataFile);

    // A file's section is the one named exactly as the file; where there is
    // none, one whose name differs only in case and surrounding blanks (as
    // the text driver on Windows takes it), unless that name is another
    // file's (otherFile). The same section is read and written.
    //
    // The entry of the file on the text of a Schema.ini. *found (when given)
    // tells whether the text has a section for the file.
    static Entry parse(const QByteArray &text, const QString &fileName, bool *found = nullptr,
                       const OtherFile &otherFile = OtherFile());
    // The text with the section of the file set to the values (a section
    // added at the end where the file has none of its own); empty with the
    // reason in *error when they cannot be written into it (a name or a
    // value with a line break, a file in UTF-16).
    static QByteArray withSection(const QByteArray &text, const QString &fileName, const QString &format,
                                  bool header, const QString &characterSet, QString *error = nullptr,
                                  const OtherFile &otherFile = OtherFile());

    // The delimiter a Format value stands for.
    static QChar delimiterOf(const QString &format);
    // The entry of written values.
    static Entry entryOf(const QString &format, bool header, const QString &characterSet);

    // The text codec name of a character set value.
    static QByteArray codecName(const QString &characterSet);
};
