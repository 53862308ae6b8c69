#pragma once

#include <QString>

// The "Schema.ini" file beside a text-file data source: one section per data
// file (named by the file's name), telling its format, whether the first
// line holds the column names and its character set. The data-source wizard
// writes it; the text import reads it back with the same class.
class SchemaIni
{
public:
    // What a section says about one data file.
    struct Entry
    {
        QChar delimiter = QLatin1Char(',');
        bool header = true;
        // "" (ANSI, windows-1252), "OEM" (IBM850), "65001" (UTF-8),
        // "1200" (UTF-16LE).
        QString characterSet;
    };

    static QString fileName() { return QStringLiteral("Schema.ini"); }

    // The values as they are stored, from the wizard's choices: a delimiter
    // text ("," "<TAB>" or any other) and an encoding ("ANSI", "OEM",
    // "UTF-8", "UTF-16").
    static QString formatValue(const QString &delimiter);
    static QString characterSetValue(const QString &encoding);

    // Writes the section of the data file into the Schema.ini of its folder;
    // other sections and other keys of the section stay. A Schema.ini that
    // is not a regular file is left alone (false).
    static bool write(const QString &dataFile, const QString &format, bool header, const QString &characterSet);

    // The section of the data file; defaults (comma, header, ANSI) for what
    // is missing. A Schema.ini that is there but cannot be read (a FIFO or
    // a folder of that name) gives the defaults and the reason in *error,
    // which is empty otherwise.
    static Entry read(const QString &dataFile, QString *error = nullptr);
    // The delimiter a Format value stands for.
    static QChar delimiterOf(const QString &format);

    // The text codec name of a character set value.
    static QByteArray codecName(const QString &characterSet);
};
