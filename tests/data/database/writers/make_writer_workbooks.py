#!/usr/bin/python3
"""Writes the same two sheets through each spreadsheet writer at hand, for
the test that every undamaged workbook of theirs binds whole (run it again
after changing them; the results are committed, so that the tests need none
of the writers):

  xlwt.xls        python3-xlwt: each ROW record's first column written as
                  0 whatever its first cell, a row with only a height set
  gnumeric.xls    Gnumeric's ssconvert (package gnumeric), from openpyxl.xlsx
  writeexcel.xls  Spreadsheet::WriteExcel (package
                  libspreadsheet-writeexcel-perl): COLINFO records of 11
                  bytes, ROW records of rows given a height that name no
                  columns
  openpyxl.xlsx   python3-openpyxl: the oracle the others bind like

The kept files were made with python3-xlwt 1.3.0, gnumeric 1.12.55,
libspreadsheet-writeexcel-perl 2.40 and python3-openpyxl 3.0.9 (Debian 12).
PHP's Spreadsheet_Excel_Writer, which no Debian package provides, lays out
its records as Spreadsheet::WriteExcel does; tst_workbookrows writes a sheet
in its shape itself.

The sheets: "Data" holds its table in columns B to D (column A empty), with
a row whose first cell is in column C and a blank beside; "Plain" holds its
table from column A, with a row whose column A is empty. Each sets column
widths and row heights, and has a row with only a height set below its
table.
"""
import os
import shutil
import subprocess
import tempfile

import openpyxl
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))

# (row, column, value); every other cell is empty.
SHEETS = {
    "Data": {
        "cells": [(0, 1, "Name"), (0, 2, "Count"), (0, 3, "Note"),
                  (1, 1, "Anne"), (1, 2, 3), (1, 3, "x"),
                  (2, 1, "Bob"), (2, 3, "y"),
                  (3, 2, 7)],
        "widths": {1: 20, 2: 10, 3: 30},
        "heights": {1: 30, 5: 40},
    },
    "Plain": {
        "cells": [(0, 0, "Id"), (0, 1, "City"), (0, 2, "Size"),
                  (1, 0, 1), (1, 1, "Oslo"), (1, 2, 2.5),
                  (2, 1, "Rome"), (2, 2, 4),
                  (3, 0, 3), (3, 2, 6)],
        "widths": {0: 8, 2: 12},
        "heights": {2: 25, 4: 40},
    },
}


def write_xlwt(path):
    book = xlwt.Workbook()
    for name, sheet in SHEETS.items():
        out = book.add_sheet(name)
        for row, column, value in sheet["cells"]:
            out.write(row, column, value)
        for column, width in sheet["widths"].items():
            out.col(column).width = width * 256
        for row, height in sheet["heights"].items():
            out.row(row).height_mismatch = True
            out.row(row).height = height * 20
    book.save(path)


def write_openpyxl(path):
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, sheet in SHEETS.items():
        out = book.create_sheet(name)
        for row, column, value in sheet["cells"]:
            out.cell(row=row + 1, column=column + 1, value=value)
        for column, width in sheet["widths"].items():
            out.column_dimensions[openpyxl.utils.get_column_letter(column + 1)].width = width
        for row, height in sheet["heights"].items():
            out.row_dimensions[row + 1].height = height
    book.save(path)


def write_writeexcel(path):
    lines = ["use Spreadsheet::WriteExcel;",
             "my $book = Spreadsheet::WriteExcel->new($ARGV[0]);"]
    for name, sheet in SHEETS.items():
        lines.append('my $s = $book->add_worksheet("%s");' % name)
        for row, column, value in sheet["cells"]:
            lines.append('$s->write(%d, %d, %s);' % (row, column,
                         '"%s"' % value if isinstance(value, str) else repr(value)))
        for column, width in sheet["widths"].items():
            lines.append('$s->set_column(%d, %d, %d);' % (column, column, width))
        for row, height in sheet["heights"].items():
            lines.append('$s->set_row(%d, %d);' % (row, height))
    lines.append("$book->close();")
    with tempfile.NamedTemporaryFile("w", suffix=".pl", delete=False) as script:
        script.write("\n".join(lines) + "\n")
    subprocess.run(["perl", script.name, path], check=True)
    os.unlink(script.name)


def main():
    write_xlwt(os.path.join(HERE, "xlwt.xls"))
    write_openpyxl(os.path.join(HERE, "openpyxl.xlsx"))
    if shutil.which("perl"):
        write_writeexcel(os.path.join(HERE, "writeexcel.xls"))
    if shutil.which("ssconvert"):
        subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff8",
                        os.path.join(HERE, "openpyxl.xlsx"), os.path.join(HERE, "gnumeric.xls")],
                       check=True)


if __name__ == "__main__":
    main()
