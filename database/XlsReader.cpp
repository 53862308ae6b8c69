#include "database/XlsReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

#include <freexl.h>

namespace {

// An open workbook, closed when it goes.
class XlsHandle
{
public:
    explicit XlsHandle(const QString &path)
    {
        if (freexl_open(QFile::encodeName(path).constData(), &m_handle) != FREEXL_OK)
            m_handle = nullptr;
    }
    ~XlsHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    XlsHandle(const XlsHandle &) = delete;
    XlsHandle &operator=(const XlsHandle &) = delete;

    const void *get() const { return m_handle; }

private:
    const void *m_handle = nullptr;
};

bool names(const void *handle, QStringList *out)
{
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return false;
    for (unsigned int i = 0; i < count && i < 65535; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
            return false;
        *out << QString::fromUtf8(name);
    }
    return true;
}

QVariant cellValue(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return qlonglong(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FREEXL_CELL_DATE: {
        const QDate date = QDate::fromString(QString::fromUtf8(cell.value.text_value), Qt::ISODate);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case FREEXL_CELL_DATETIME: {
        const QDateTime when =
            QDateTime::fromString(QString::fromUtf8(cell.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return when.isValid() ? QVariant(when) : QVariant();
    }
    case FREEXL_CELL_TIME: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        return QVariant();
    }
}

} // namespace

bool XlsReader::sheetNames(const QString &path, QStringList *out, QString *error)
{
    XlsHandle handle(path);
    if (!handle.get() || !names(handle.get(), out)) {
        if (error)
            *error = QStringLiteral("The file is no readable workbook.");
        return false;
    }
    return true;
}

bool XlsReader::readSheet(const QString &path, const QString &sheet, TableData *table, QString *error)
{
    XlsHandle handle(path);
    QStringList sheets;
    if (!handle.get() || !names(handle.get(), &sheets)) {
        if (error)
            *error = QStringLiteral("The file is no readable workbook.");
        return false;
    }
    int index = -1;
    for (int i = 0; i < sheets.size() && index < 0; ++i) {
        if (sheets.at(i).compare(sheet, Qt::CaseInsensitive) == 0)
            index = i;
    }
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (index < 0 || freexl_select_active_worksheet(handle.get(), static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(handle.get(), &rowCount, &columnCount) != FREEXL_OK) {
        if (error)
            *error = QStringLiteral("The workbook has no sheet %1.").arg(sheet);
        return false;
    }
    if (qint64(rowCount) * columnCount > TableData::MaxCells) {
        if (error)
            *error = QStringLiteral("The sheet is too large.");
        return false;
    }
    for (unsigned int r = 0; r < rowCount; ++r) {
        QVector<QVariant> cells(columnCount);
        bool any = false;
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle.get(), r, c, &cell) != FREEXL_OK)
                continue;
            cells[c] = cellValue(cell);
            any = any || !cells.at(c).isNull();
        }
        table->cells += columnCount;
        if (r == 0) {
            for (const QVariant &name : qAsConst(cells))
                table->header << TableData::stored(name, TableData::Text).toString();
        } else if (any) {
            table->rows << cells;
        }
    }
    return true;
}
