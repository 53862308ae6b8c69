#!/usr/bin/python3
"""Writes one workbook twice, as OUT.xls (BIFF8, through xlwt) and as
OUT.xlsx (through openpyxl), from a description read as JSON from the
standard input, for the tests that compare how the two formats bind:

  {"date1904": false,
   "formats": ["yyyy-mm-dd", ...],     the number format of each column
   "rows": [[44283.5, "text", null, ...], ...],
   "repeat": 1,                        how often the rows are written
   "stored": false,                    the .xlsx without compression and
                                       with fixed times, so that its size
                                       follows from what it holds
   "mini": false}                      the .xls's workbook stream, which
                                       must be below 4,096 bytes, kept in
                                       the compound file's mini stream

The first row holds the column names C0, C1, ...; numbers are written as
the serial numbers they are, in their column's format, texts as texts.
Nothing it writes is committed.

  make_twin_workbooks.py OUT

Needs python3-openpyxl and python3-xlwt (Debian).
"""
import json
import os
import struct
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
import xlwt


FREE, END, FAT_SECTOR, NO_STREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF


def directory_entry(name, kind, child, start, size):
    encoded = (name + "\0").encode("utf-16-le") if name else b""
    entry = encoded.ljust(64, b"\0")
    entry += struct.pack("<HBB", len(encoded), kind, 1)
    entry += struct.pack("<III", NO_STREAM, NO_STREAM, child)
    entry += b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16
    entry += struct.pack("<III", start, size, 0)
    return entry


def mini_compound_file(stream):
    """A compound file (version 3, sectors of 512 bytes) whose one stream,
    "Workbook", lies in the mini stream: sector 0 holds the allocation
    table, 1 the directory, 2 the mini stream's table, 3 on the mini
    stream itself."""
    assert len(stream) < 4096
    minis = (len(stream) + 63) // 64
    container = stream.ljust(minis * 64, b"\0")
    sectors = (len(container) + 511) // 512
    container = container.ljust(sectors * 512, b"\0")
    fat = [FAT_SECTOR, END, END] + [3 + i + 1 for i in range(sectors - 1)] + [END]
    fat += [FREE] * (128 - len(fat))
    mini_fat = [i + 1 for i in range(minis - 1)] + [END]
    mini_fat += [FREE] * (128 - len(mini_fat))
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 2, 1, END, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", FREE) * 108
    directory = directory_entry("Root Entry", 5, 1, 3, minis * 64)
    directory += directory_entry("Workbook", 2, NO_STREAM, 0, len(stream))
    directory += directory_entry("", 0, NO_STREAM, 0, 0) * 2
    return (header + struct.pack("<128I", *fat) + directory + struct.pack("<128I", *mini_fat)
            + container)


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
    if spec.get("mini"):
        with open(out + ".xls", "wb") as f:
            f.write(mini_compound_file(book.get_biff_data()))
    else:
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
