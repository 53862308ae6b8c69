#pragma once

#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

class QIODevice;

// Translates the texts of the program's own code through the table of the
// current language ("/translations/<code>.dat" in the program folder).
class AppTranslation : public QObject
{
    Q_OBJECT
public:
    static AppTranslation *instance();

    // Replaces the table with the entries of the language's table file.
    // Anything but a regular file there (a FIFO, a device, a folder) is
    // told, and leaves the texts in English.
    void load(const QString &language);

    // The start's load of the stored or system language: like load, but a
    // code without a table (the locale "C", a language the program has no
    // table for) empties the table quietly, and the texts stay English.
    void loadIfPresent(const QString &language);

    // The entries of a table: one "English = translation" a line (UTF-8,
    // or UTF-16 with its byte order mark); lines starting with ';', blank
    // lines and lines whose non-empty parts between '=' signs are not
    // exactly two are passed over.
    static QMap<QString, QString> readTable(QIODevice *device);

    // The table's translation of the English text, or the text itself.
    static QString translate(const QString &source);
    QString lookup(const QString &source) const;

    // Path of the table file of a language code. The code is used as given;
    // when no such file exists, a file whose name differs only in letter case
    // is taken (a system locale "de_DE" finds "de_de.dat").
    static QString tablePath(const QString &language);
    // Whether something is there under tablePath's name: a file, or a FIFO,
    // a folder or a link that load() then tells about.
    static bool hasTable(const QString &language);

private:
    AppTranslation() = default;

    mutable QReadWriteLock m_lock; // a language switch never overlaps a lookup
    QMap<QString, QString> m_table;
};

// The program's own texts written in code: tr_("English text") is the
// current language's translation of the (UTF-8) text.
QString tr_(const char *english);
