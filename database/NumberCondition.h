#pragma once

#include <QString>

// A comparison of a number column with a number the operator typed, built
// so that the column's values compare exactly with the number as written:
// never through a floating-point literal that the database rounds (a
// 20-digit card number, 1.0000000000000000001, 9300000000000000001).
//
// How exactness is reached depends on how the source holds its numbers:
// - Text and workbook sources hold them as text under a collation that
//   compares written numbers by their decimal value: the number goes in as
//   a quoted literal and the collation compares it.
// - An SQLite data source holds each value as an integer, a floating-point
//   number or text, whatever the column's declared type: integers compare
//   with the number's integer bounds (exact for every integer), a
//   floating-point value with the number as the database reads it into the
//   column.
// - Other data sources read decimal literals exactly; an integer column
//   still compares with integer bounds, so that a source that reads long
//   literals as floating point stays exact on its integer columns.
class NumberCondition
{
public:
    enum Style { CollatedText, SqliteValues, StandardSql };
    enum Compare { Equal, NotEqual, Greater, GreaterOrEqual, Less, LessOrEqual };
    enum ColumnKind { IntegerColumn, UnsignedColumn, DecimalColumn };

    // "field op value" (field is the quoted identifier) with a blank at both
    // ends; empty when value is not a number (an optional sign, digits with
    // an optional point, an optional exponent; no blanks).
    static QString text(const QString &field, Compare compare, const QString &value, Style style,
                        ColumnKind column);
};
