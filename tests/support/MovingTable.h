#pragma once

// A table of records that another program changes while a document is
// bound to it, on a source of any kind: a registered data source (an SQLite
// file), a text file or an .xlsx workbook. Each record is an id and how
// often the other program changed it (Ver); its Name and City follow from
// both, so that two records are equal in every column exactly when their
// ids and versions are. The other program writes the rows in the order
// given (copies of a record included), and renames or drops columns.

#include "OdbcFixture.h"
#include "TestHarness.h"
#include "XlsxWriter.h"

#include "database/CheckableTableModel.h"
#include "database/DBControl.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QVariantList>

class MovingTable
{
public:
    struct Row
    {
        int id = -1;
        int ver = -1;
        bool operator==(const Row &other) const { return id == other.id && ver == other.ver; }
        bool operator<(const Row &other) const { return id < other.id || (id == other.id && ver < other.ver); }
    };

    // The columns as the table is first written.
    static QStringList firstColumns()
    {
        return {QStringLiteral("id"), QStringLiteral("Name"), QStringLiteral("City"), QStringLiteral("Ver")};
    }

    // The values of a record, column by column as first written.
    static QVariantList values(const Row &row)
    {
        return {row.id, QStringLiteral("Name %1-%2").arg(row.id).arg(row.ver),
                QStringLiteral("City %1").arg((row.id * 7 + row.ver) % 4), row.ver};
    }

    // The source of the next bind(): the kind, and the SQLite file of the
    // registered data source "Stock" (for DbOdbc).
    void setKind(DbSourceType kind, const QString &sqliteFile)
    {
        m_kind = kind;
        m_sqlite = sqliteFile;
    }
    DbSourceType kind() const { return m_kind; }

    // Writes the table anew with its first columns and binds the binding
    // to it.
    bool bind(DBControl *binding, const QList<Row> &rows)
    {
        m_names = firstColumns();
        m_rows = rows;
        m_folder = TestHarness::makeFolder(QStringLiteral("moving"));
        if (!writeAll())
            return false;
        binding->disconnectDatabase();
        if (m_kind == DbOdbc) {
            binding->m_connectString = QStringLiteral("Stock");
            binding->m_tableName = QStringLiteral("Moving");
        } else if (m_kind == DbTextFile) {
            binding->m_connectString = QStringLiteral("DRIVER={Microsoft Text Driver (*.txt; *.csv)};DBQ=") + m_folder;
            binding->m_tableName = QStringLiteral("moving.csv");
        } else {
            binding->m_connectString =
                QStringLiteral("DRIVER={Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)};DBQ=") + bookPath();
            binding->m_tableName = QStringLiteral("Moving");
        }
        return binding->reconnect(m_kind);
    }

    // Another program writes the table as these rows, under its columns as
    // they are.
    bool write(const QList<Row> &rows)
    {
        m_rows = rows;
        return writeAll();
    }

    // Another program renames a column (of those it has now), or drops it.
    bool rename(const QString &from, const QString &to)
    {
        const int at = m_names.indexOf(from);
        if (at < 0 || to.isEmpty() || m_names.contains(to))
            return false;
        m_names[at] = to;
        if (m_kind != DbOdbc)
            return writeAll();
        return OdbcFixture::execute(m_sqlite,
                                    QStringLiteral("ALTER TABLE Moving RENAME COLUMN \"%1\" TO \"%2\"").arg(from, to));
    }
    bool drop(const QString &name)
    {
        const int at = m_names.indexOf(name);
        if (at < 0)
            return false;
        m_names[at].clear();
        if (m_kind != DbOdbc)
            return writeAll();
        return OdbcFixture::execute(m_sqlite, QStringLiteral("ALTER TABLE Moving DROP COLUMN \"%1\"").arg(name));
    }

    const QList<Row> &rows() const { return m_rows; }
    // The columns the table has now, in their order.
    QStringList columns() const
    {
        QStringList now;
        for (const QString &name : m_names) {
            if (!name.isEmpty())
                now << name;
        }
        return now;
    }
    // The name now of a column as first written (empty: dropped).
    QString nameOf(const QString &first) const { return m_names.value(firstColumns().indexOf(first)); }

private:
    QString bookPath() const { return m_folder + QStringLiteral("/moving.xlsx"); }

    bool writeAll()
    {
        if (m_kind == DbOdbc) {
            QStringList columns;
            for (int i = 0; i < m_names.size(); ++i) {
                if (!m_names.at(i).isEmpty())
                    columns << QStringLiteral("\"%1\" %2").arg(m_names.at(i), i == 0 || i == 3 ? QLatin1String("integer") : QLatin1String("text"));
            }
            QList<QVariantList> rows;
            for (const Row &row : qAsConst(m_rows))
                rows << shown(values(row));
            return OdbcFixture::makeTable(m_sqlite, QStringLiteral("Moving"), columns, rows);
        }
        QString path = m_folder + QStringLiteral("/moving.csv");
        if (m_kind == DbTextFile) {
            QByteArray text = columns().join(QLatin1Char(',')).toUtf8() + "\r\n";
            for (const Row &row : qAsConst(m_rows)) {
                QStringList cells;
                for (const QVariant &value : shown(values(row)))
                    cells << value.toString();
                text += cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
            }
            if (!TestHarness::writeFile(path, text))
                return false;
        } else {
            path = bookPath();
            QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<sheetData>";
            QVariantList header;
            for (const QString &name : columns())
                header << name;
            QList<QVariantList> rows{header};
            for (const Row &row : qAsConst(m_rows))
                rows << shown(values(row));
            for (int r = 0; r < rows.size(); ++r) {
                const QByteArray number = QByteArray::number(r + 1);
                sheet += "<row r=\"" + number + "\">";
                for (int c = 0; c < rows.at(r).size(); ++c) {
                    const QVariant &value = rows.at(r).at(c);
                    const QByteArray ref = XlsxWriter::columnName(c).toLatin1() + number;
                    if (r > 0 && value.userType() == QMetaType::Int)
                        sheet += "<c r=\"" + ref + "\"><v>" + QByteArray::number(value.toInt()) + "</v></c>";
                    else
                        sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>"
                                 + XlsxWriter::escaped(value.toString()) + "</t></is></c>";
                }
                sheet += "</row>";
            }
            sheet += "</sheetData></worksheet>";
            const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                       "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
            if (!XlsxWriter::write(path, sheet, strings, false, QStringLiteral("Moving")))
                return false;
        }
        // Another program wrote it: the file is newer than it was read.
        QFile file(path);
        return file.open(QIODevice::ReadWrite)
               && file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(++m_fileTime),
                                   QFileDevice::FileModificationTime);
    }

    // The values of the columns the table has now.
    QVariantList shown(const QVariantList &all) const
    {
        QVariantList now;
        for (int i = 0; i < all.size(); ++i) {
            if (!m_names.at(i).isEmpty())
                now << all.at(i);
        }
        return now;
    }

    DbSourceType m_kind = DbOdbc;
    QString m_sqlite;
    QString m_folder;
    QStringList m_names = firstColumns();
    QList<Row> m_rows;
    int m_fileTime = 0;
};
