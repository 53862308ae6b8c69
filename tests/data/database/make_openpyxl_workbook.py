#!/usr/bin/python3
"""Writes a workbook as openpyxl writes it (a spreadsheet program's own
shape: shared strings, a reference and a type on every cell, styles for
the dates), or as XlsxWriter writes it (--writer xlsxwriter, in its
constant-memory mode as for large sheets), for the tests and the timing
program of workbooks within the README's limits. Nothing it writes is
committed.

  make_openpyxl_workbook.py OUT --rows N [--columns C] [--writer xlsxwriter]

The sheet "Staff" has a header of C columns (default 20) and N rows below
it: a name (a shared string), then dates, numbers and texts in turn.

Needs python3-openpyxl, for --writer xlsxwriter python3-xlsxwriter (Debian).
"""
import argparse
import datetime

import openpyxl


def rows(count, columns):
    day = datetime.date(1990, 1, 1)
    for r in range(count):
        row = ["Name %d" % r]
        for c in range(1, columns):
            kind = c % 4
            if kind == 1:
                row.append(day + datetime.timedelta(days=(r + c) % 20000))
            elif kind == 2:
                row.append(r * 100 + c)
            elif kind == 3:
                row.append((r + c) / 8.0)
            else:
                row.append("T%d" % ((r + c) % 1000))
        yield row


def write_xlsxwriter(args):
    import xlsxwriter
    book = xlsxwriter.Workbook(args.out, {"constant_memory": True})
    sheet = book.add_worksheet("Staff")
    dates = book.add_format({"num_format": "yyyy-mm-dd"})
    sheet.write_row(0, 0, ["Name"] + ["C%d" % c for c in range(1, args.columns)])
    for r, row in enumerate(rows(args.rows, args.columns)):
        for c, value in enumerate(row):
            if isinstance(value, datetime.date):
                sheet.write_datetime(r + 1, c, value, dates)
            else:
                sheet.write(r + 1, c, value)
    book.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--columns", type=int, default=20)
    parser.add_argument("--writer", choices=["openpyxl", "xlsxwriter"], default="openpyxl")
    args = parser.parse_args()
    if args.writer == "xlsxwriter":
        write_xlsxwriter(args)
        return
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Staff")
    sheet.append(["Name"] + ["C%d" % c for c in range(1, args.columns)])
    for row in rows(args.rows, args.columns):
        sheet.append(row)
    book.save(args.out)


if __name__ == "__main__":
    main()
