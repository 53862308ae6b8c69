#include "database/WorkbookReader.h"

#include "database/XlsReader.h"
#include "database/XlsxReader.h"

#include <QFile>

namespace {

// Workbooks larger than this are not read.
constexpr qint64 kMaxWorkbookSize = 512ll * 1024 * 1024;

bool readAll(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxWorkbookSize)
        return false;
    *bytes = file.readAll();
    return true;
}

QString unsupportedText(const QString &path)
{
    return QFile::exists(path) ? QStringLiteral("This workbook format is not supported.")
                               : QStringLiteral("The workbook does not exist.");
}

} // namespace

WorkbookReader::Format WorkbookReader::formatOf(const QString &path)
{
    if (path.isEmpty())
        return Unsupported;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unsupported;
    const QByteArray head = file.read(38);
    // An OpenDocument file is a zip too; its first entry, "mimetype", says so.
    if (head.startsWith("PK\x03\x04"))
        return head.mid(30, 8) == "mimetype" ? Unsupported : Xlsx;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return Xls;
    return Unsupported;
}

QStringList WorkbookReader::sheetNames(const QString &path, QString *error)
{
    QStringList names;
    QString reason;
    bool read = false;
    switch (formatOf(path)) {
    case Xlsx: {
        QByteArray bytes;
        if (readAll(path, &bytes))
            read = XlsxReader::sheetNames(bytes, &names, &reason);
        else
            reason = QStringLiteral("The workbook cannot be read.");
        break;
    }
    case Xls:
        read = XlsReader::sheetNames(path, &names, &reason);
        break;
    case Unsupported:
        reason = unsupportedText(path);
        break;
    }
    if (!read)
        names.clear();
    if (error)
        *error = read ? QString() : reason;
    return names;
}

bool WorkbookReader::readSheet(const QString &path, const QString &sheet, TableData *table, QString *error)
{
    switch (formatOf(path)) {
    case Xlsx: {
        QByteArray bytes;
        if (!readAll(path, &bytes)) {
            if (error)
                *error = QStringLiteral("The workbook cannot be read.");
            return false;
        }
        return XlsxReader::readSheet(bytes, sheet, table, error);
    }
    case Xls:
        return XlsReader::readSheet(path, sheet, table, error);
    case Unsupported:
        break;
    }
    if (error)
        *error = unsupportedText(path);
    return false;
}
