#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>

// One table read from a text file or a workbook sheet, before it goes into
// the private database: the names of the first row (when the source has
// them) and the cells. A text cell is a QString still to be typed; workbook
// cells come typed (a number as the text the workbook writes it in, or as
// a double or qlonglong where the workbook holds it in binary; bool, QDate,
// QDateTime, QString); an empty cell is a null QVariant.
struct TableData
{
    enum ColumnType { Integer, Real, Date, DateTime, Text };

    QStringList header;
    QVector<QVector<QVariant>> rows;

    // Cells read so far, for the readers' size limit. A table over the
    // limit is refused as a whole (overLimit), never cut short.
    qint64 cells = 0;
    bool overLimit = false;
    static constexpr qint64 MaxCells = 10000000;
    // The limit in force: MaxCells, unless a test lowered it.
    static qint64 cellLimit();
    static void setCellLimit(qint64 cells);
    // The refusal of a table over the limit, naming it.
    static QString tooManyCellsText(qint64 limit = cellLimit());
    // A limit as the messages show it: digits in groups of three, whatever
    // the user's locale ("10,000,000").
    static QString limitText(qint64 limit);

    // Limits beyond what any real table has: the characters one cell may
    // hold (the spreadsheet application's own limit), the columns of a table
    // (the private database's), the sheets of a workbook.
    static constexpr int MaxCellText = 32767;
    static constexpr int MaxColumns = 2000;
    static constexpr int MaxSheets = 4096;
    // The characters of a sheet name (the spreadsheet application's limit).
    static constexpr int MaxSheetName = 31;
    static QString tooLongCellText();
    static QString tooManyColumnsText();
    static QString tooManySheetsText();
    // The refusal of a sheet name no workbook has (longer than
    // MaxSheetName characters); empty for one it may have.
    static QString sheetNameRefusal(const QString &name);

    // Takes the rows of a table from a reader that hands them on as it
    // builds them, in place of keeping them all in rows: begin() once the
    // columns are known, then add() for each row. A false return stops the
    // reading with that reason.
    class RowSink
    {
    public:
        virtual ~RowSink() = default;
        virtual bool begin(const QStringList &columns, const QVector<ColumnType> &types, QString *error) = 0;
        virtual bool add(const QVector<QVariant> &row, QString *error) = 0;
    };
    // Hands the rows held here on to sink (columnNames(), columnTypes(),
    // then each row), letting go of each once it is handed on.
    bool handOn(RowSink *sink, QString *error);

    // The number of columns: the widest row or the header.
    int columnCount() const;
    // Column names: the header's as they are held (blanks and every other
    // character kept, as in values); a column without a name of its own
    // (missing, empty, or repeating an earlier column's name, without
    // regard to case) is F<n>, n its place from 1, or the next number whose
    // F<n> no column has: a name the header gives is never taken.
    QStringList columnNames() const;
    static QStringList columnNames(const QStringList &header, int count);
    // The type of each column from its non-empty cells: all whole numbers
    // Integer, all numbers Real, all dates Date, dates and date-times
    // DateTime, anything else Text. A column without values is Text.
    QVector<ColumnType> columnTypes() const;
    // The same, gathered cell by cell while a table is read.
    class ColumnKinds
    {
    public:
        void add(int column, const QVariant &cell);
        QVector<ColumnType> types(int columns) const;

    private:
        QVector<int> m_seen; // bits of the kinds seen, per column
    };

    // The SQL type name that records a column type in the private database.
    // Number columns hold text (see stored) and sort by NumberCollation.
    static QString sqlType(ColumnType type);
    static bool isNumber(ColumnType type) { return type == Integer || type == Real; }
    static ColumnType typeOfSqlType(const QString &declared);
    // A cell in the form the column keeps, always text: a number as it is
    // written (a number that came as a number without loss), an ISO date or
    // date-time, or the text; null stays null. What a value prints never
    // goes through a floating-point number.
    static QVariant stored(const QVariant &cell, ColumnType type);
    // The kind of one cell (text cells are read as numbers or dates where
    // they are written as such).
    static ColumnType kindOf(const QVariant &cell);
};
