#include "database/WorkbookReader.h"

#include "database/SourceFile.h"
#include "database/XlsReader.h"
#include "database/XlsxReader.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Workbooks larger than this are not read.
constexpr qint64 kMaxWorkbookSize = 512ll * 1024 * 1024;

WorkbookReader::Format formatOfHead(const QByteArray &head)
{
    // An OpenDocument file is a zip too; its first entry, "mimetype", says so.
    if (head.startsWith("PK\x03\x04"))
        return head.mid(30, 8) == "mimetype" ? WorkbookReader::Unsupported : WorkbookReader::Xlsx;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return WorkbookReader::Xls;
    return WorkbookReader::Unsupported;
}

// Opens the workbook, a regular file only, and tells its format by its
// first bytes; an .xlsx is read whole from the same open file into bytes.
// False with the reason for a workbook that is missing, no regular file,
// not read or of another format.
bool openWorkbook(const QString &path, WorkbookReader::Format *format, QByteArray *bytes, QString *reason)
{
    *format = WorkbookReader::Unsupported;
    QFile file;
    if (!QFile::exists(path)) {
        *reason = QStringLiteral("The workbook does not exist.");
        return false;
    }
    if (!SourceFile::open(path, &file, reason))
        return false;
    *format = formatOfHead(file.read(38));
    switch (*format) {
    case WorkbookReader::Unsupported:
        *reason = QStringLiteral("This workbook format is not supported.");
        return false;
    case WorkbookReader::Xlsx:
        if (!bytes)
            return true;
        if (file.size() > kMaxWorkbookSize || !file.seek(0)) {
            *reason = QStringLiteral("The workbook cannot be read.");
            return false;
        }
        *bytes = file.readAll();
        return true;
    case WorkbookReader::Xls:
        // Read by the helper process, which opens it the same way.
        return true;
    }
    return false;
}

} // namespace

QStringList WorkbookReader::sheetNames(const QString &path, QString *error, bool *unanswered)
{
    QStringList names;
    QString reason;
    Format format = Unsupported;
    QByteArray bytes;
    if (unanswered)
        *unanswered = false;
    bool read = openWorkbook(path, &format, &bytes, &reason);
    if (read && format == Xlsx)
        read = XlsxReader::sheetNames(bytes, &names, &reason);
    else if (read && format == Xls)
        read = XlsReader::sheetNames(path, &names, &reason, unanswered);
    if (read && names.isEmpty()) {
        read = false;
        reason = QStringLiteral("The workbook %1 has no worksheet.").arg(QFileInfo(path).fileName());
    }
    if (!read)
        names.clear();
    if (error)
        *error = read ? QString() : reason;
    return names;
}

bool WorkbookReader::readSheet(const QString &path, const QString &sheet, TableData *table, QString *error, int rows,
                               TableData::RowSink *sink, bool *unanswered, RowProgress *progress)
{
    QString reason;
    Format format = Unsupported;
    QByteArray bytes;
    if (unanswered)
        *unanswered = false;
    bool read = openWorkbook(path, &format, &bytes, &reason);
    if (read && format == Xlsx)
        read = XlsxReader::readSheet(bytes, sheet, table, &reason, rows, sink, progress);
    else if (read && format == Xls)
        read = XlsReader::readSheet(path, sheet, table, &reason, rows, sink, unanswered, progress);
    if (!read && error)
        *error = reason;
    return read;
}
