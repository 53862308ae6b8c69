#!/usr/bin/python3
"""Writes a workbook as openpyxl writes it (a spreadsheet program's own
shape: shared strings, a reference and a type on every cell, styles for
the dates), for the tests and the timing program of workbooks within the
README's limits. Nothing it writes is committed.

  make_openpyxl_workbook.py OUT --rows N [--columns C]

The sheet "Staff" has a header of C columns (default 20) and N rows below
it: a name (a shared string), then dates, numbers and texts in turn.

Needs python3-openpyxl (Debian).
"""
import argparse
import datetime

import openpyxl


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--columns", type=int, default=20)
    args = parser.parse_args()
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Staff")
    sheet.append(["Name"] + ["C%d" % c for c in range(1, args.columns)])
    day = datetime.date(1990, 1, 1)
    for r in range(args.rows):
        row = ["Name %d" % r]
        for c in range(1, args.columns):
            kind = c % 4
            if kind == 1:
                row.append(day + datetime.timedelta(days=(r + c) % 20000))
            elif kind == 2:
                row.append(r * 100 + c)
            elif kind == 3:
                row.append((r + c) / 8.0)
            else:
                row.append("T%d" % ((r + c) % 1000))
        sheet.append(row)
    book.save(args.out)


if __name__ == "__main__":
    main()
