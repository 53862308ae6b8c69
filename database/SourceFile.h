#pragma once

#include <QString>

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

} // namespace SourceFile
