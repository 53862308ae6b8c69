#pragma once

#include <QString>
#include <QtGlobal>

class QFile;

// The files that text and workbook data sources read (the text files, their
// Schema.ini, the workbooks) are opened here: regular files only, opened
// without blocking (core/RegularFile), so that a FIFO or a folder named
// like a data file is refused with a reason that names it instead of
// holding the program.
namespace SourceFile {

// Opens path for reading into file (not open yet); false with the reason.
bool open(const QString &path, QFile *file, QString *reason = nullptr);
// Whether open() would succeed, without keeping the file open.
bool check(const QString &path, QString *reason = nullptr);

// The reason for a path that is not a regular file.
QString notRegularText(const QString &path);

// What tells whether a file may have changed since it was read: the file
// itself on its disk (device and inode: a file put in its place by a
// rename is another), its size and its modification and change times to
// the nanosecond. A copy that keeps the old times (cp -p) or the size
// still changes the change time, which no program can set. Null for a
// file that is not there.
struct Stamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool isNull() const { return size < 0; }
    bool operator==(const Stamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
    bool operator!=(const Stamp &other) const { return !(*this == other); }
};
// Of an open file, or of the file at a path (following links).
Stamp stampOf(const QFile &file);
Stamp stampOf(const QString &path);

} // namespace SourceFile
