#!/usr/bin/python3
"""Writes one workbook twice, as OUT.xls (BIFF8, through xlwt) and as
OUT.xlsx (through openpyxl), from a description read as JSON from the
standard input, for the tests that compare how the two formats bind:

  {"date1904": false,
   "formats": ["yyyy-mm-dd", ...],     the number format of each column
   "rows": [[44283.5, "text", null, ...], ...],
   "repeat": 1,                        how often the rows are written
   "stored": false}                    the .xlsx without compression and
                                       with fixed times, so that its size
                                       follows from what it holds

The first row holds the column names C0, C1, ...; numbers are written as
the serial numbers they are, in their column's format, texts as texts.
Nothing it writes is committed.

  make_twin_workbooks.py OUT

Needs python3-openpyxl and python3-xlwt (Debian).
"""
import json
import os
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
import xlwt


def main():
    out = sys.argv[1]
    spec = json.load(sys.stdin)
    formats = spec["formats"]
    rows = spec["rows"] * spec.get("repeat", 1)

    book = xlwt.Workbook()
    book.dates_1904 = bool(spec.get("date1904"))
    sheet = book.add_sheet("Sheet")
    styles = [xlwt.easyxf(num_format_str=f) for f in formats]
    for c in range(len(formats)):
        sheet.write(0, c, "C%d" % c)
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, str):
                sheet.write(r, c, value)
            else:
                sheet.write(r, c, float(value), styles[c])
    book.save(out + ".xls")

    book = openpyxl.Workbook()
    if spec.get("date1904"):
        book.epoch = CALENDAR_MAC_1904
    sheet = book.active
    sheet.title = "Sheet"
    sheet.append(["C%d" % c for c in range(len(formats))])
    for r, row in enumerate(rows, start=2):
        for c, value in enumerate(row):
            if value is None:
                continue
            cell = sheet.cell(row=r, column=c + 1)
            if isinstance(value, str):
                cell.value = value
            else:
                cell.value = float(value)
                cell.number_format = formats[c]
    book.save(out + ".xlsx")
    if spec.get("stored"):
        with zipfile.ZipFile(out + ".xlsx") as packed:
            parts = [(info.filename, packed.read(info)) for info in packed.infolist()]
        with zipfile.ZipFile(out + ".xlsx.tmp", "w", zipfile.ZIP_STORED) as plain:
            for name, data in parts:
                if name == "docProps/core.xml":
                    data = b"<?xml version='1.0' encoding='UTF-8'?><coreProperties/>"
                plain.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), data)
        os.replace(out + ".xlsx.tmp", out + ".xlsx")


if __name__ == "__main__":
    main()
