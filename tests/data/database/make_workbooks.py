#!/usr/bin/python3
"""Makes the workbook fixtures of the data-source tests (run it again after
changing them; the results are committed):

  people.xlsx      two sheets, shared strings with rich text and a phonetic
                   run, numbers, dates and date-times (1900 date system)
  people1904.xlsx  one sheet in the 1904 date system, inline strings
  people.xls       the same two sheets as a BIFF workbook
  people.ods       one sheet as an OpenDocument spreadsheet (a format that
                   is not read)
  values.xlsx      values that look like numbers, as text cells (format "@")
                   and as number cells; a number cell of 20 digits
  values.xls       the same as a BIFF workbook

Needs python3-openpyxl and python3-xlwt (Debian).
"""
import datetime
import os
import re
import shutil
import tempfile
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))

FIRST = [
    ("id", "Name", "City"),
    (1, "Anne", "Zürich"),
    (2, "Bob", "Malmö"),
    (3, "RICHTEXT", "Oslo"),
]

SECOND = [
    ("Name", "Age", "Born", "Score", "Joined"),
    ("Anne", 30, datetime.date(1994, 5, 3), 2.5, datetime.datetime(2020, 1, 2, 13, 45, 30)),
    ("Bob", 41, datetime.date(1983, 12, 24), 7.25, datetime.datetime(2021, 6, 30, 8, 0, 0)),
    ("Chloé", None, datetime.date(2001, 2, 28), 10.0, datetime.datetime(2022, 11, 5, 23, 59, 0)),
]


def write_xlsx(path):
    book = openpyxl.Workbook()
    first = book.active
    first.title = "Sheet1"
    for row in FIRST:
        first.append(row)
    second = book.create_sheet("Sheet2")
    for row in SECOND:
        second.append(row)
    for cell in second["C"][1:]:
        cell.number_format = "yyyy-mm-dd"
    for cell in second["E"][1:]:
        cell.number_format = "yyyy-mm-dd hh:mm:ss"
    book.create_sheet("Empty")
    book.save(path)
    to_shared_strings(path)
    # "Carl" in two runs of rich text with a phonetic run that is not part of
    # the text.
    rich = ('<si><r><rPr><b/></rPr><t>Ca</t></r><r><t xml:space="preserve">rl</t></r>'
            '<rPh sb="0" eb="1"><t>x</t></rPh></si>')
    patch(path, "xl/sharedStrings.xml",
          lambda xml: re.sub(r"<si><t>RICHTEXT</t></si>", rich, xml))


def to_shared_strings(path):
    """openpyxl writes inline strings; spreadsheet programs write a shared
    string table. Moves every inline string of the sheets into one."""
    strings = []

    def share(xml):
        def replace(match):
            text = match.group(3)
            if text not in strings:
                strings.append(text)
            return '<c r="%s"%s t="s"><v>%d</v></c>' % (match.group(1), match.group(2) or "", strings.index(text))
        return re.sub(r'<c r="([A-Z]+[0-9]+)"( s="[0-9]+")? t="inlineStr"><is><t>([^<]*)</t></is></c>', replace, xml)

    with zipfile.ZipFile(path) as book:
        sheets = [n for n in book.namelist() if n.startswith("xl/worksheets/sheet")]
    for sheet in sheets:
        patch(path, sheet, share)
    table = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
             % (len(strings), len(strings))
             + "".join("<si><t>%s</t></si>" % s for s in strings) + "</sst>")
    add_part(path, "xl/sharedStrings.xml", table)
    patch(path, "[Content_Types].xml", lambda xml: xml.replace(
        "</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
        'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>'))
    patch(path, "xl/_rels/workbook.xml.rels", lambda xml: xml.replace(
        "</Relationships>", '<Relationship Id="rIdShared" Type="http://schemas.openxmlformats.org/'
        'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>'))


# Text as written, the number, and what a number cell of it prints.
VALUES = [
    ("card", "8944000000000000001", 8944000000000000001),
    ("account", "12345678901234567890", 12345678901234567890),
    ("phone", "+4420", 4420),
    ("amount", "1.50", 1.5),
    ("two", "2.0", 2.0),
    ("thousand", "1e3", 1e20),
    ("zero", "-0", 0),
    ("half", "1234567.5", 1234567.5),
]


def write_values_xlsx(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Values"
    sheet.append(("Label", "AsText", "AsNumber"))
    for label, text, number in VALUES:
        sheet.append((label, text, number))
    for cell in sheet["B"][1:]:
        cell.number_format = "@"
    book.save(path)
    to_shared_strings(path)
    # openpyxl writes the 20-digit number as a float; other writers keep
    # every digit of a whole number.
    patch(path, "xl/worksheets/sheet1.xml",
          lambda xml: xml.replace("<v>1.234567890123457e+19</v>", "<v>12345678901234567890</v>"))


def write_values_xls(path):
    book = xlwt.Workbook(encoding="utf-8")
    text = xlwt.easyxf(num_format_str="@")
    sheet = book.add_sheet("Values")
    for c, name in enumerate(("Label", "AsText", "AsNumber")):
        sheet.write(0, c, name)
    for r, (label, written, number) in enumerate(VALUES, start=1):
        sheet.write(r, 0, label)
        sheet.write(r, 1, written, text)
        sheet.write(r, 2, float(number))
    book.save(path)


def add_part(path, part, text):
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as book:
        book.writestr(part, text.encode("utf-8"))


def write_xlsx_1904(path):
    book = openpyxl.Workbook()
    book.epoch = CALENDAR_MAC_1904
    sheet = book.active
    sheet.title = "Dates"
    sheet.append(("Label", "When"))
    sheet.append(("inline text", datetime.date(2000, 1, 1)))
    sheet["B2"].number_format = "d/m/yyyy"
    book.save(path)


def patch(path, part, change):
    folder = tempfile.mkdtemp()
    try:
        copy = os.path.join(folder, "copy.zip")
        with zipfile.ZipFile(path) as src, zipfile.ZipFile(copy, "w", zipfile.ZIP_DEFLATED) as dst:
            for info in src.infolist():
                data = src.read(info.filename)
                if info.filename == part:
                    data = change(data.decode("utf-8")).encode("utf-8")
                dst.writestr(info, data)
        shutil.move(copy, path)
    finally:
        shutil.rmtree(folder)


def write_xls(path):
    book = xlwt.Workbook(encoding="utf-8")
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    when = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    first = book.add_sheet("Sheet1")
    for r, row in enumerate(FIRST):
        for c, value in enumerate(row):
            first.write(r, c, "Carl" if value == "RICHTEXT" else value)
    second = book.add_sheet("Sheet2")
    for r, row in enumerate(SECOND):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.datetime):
                second.write(r, c, value, when)
            elif isinstance(value, datetime.date):
                second.write(r, c, value, date)
            else:
                second.write(r, c, value)
    book.add_sheet("Empty")
    book.save(path)


def write_ods(path):
    """A small OpenDocument spreadsheet, written by hand: the mimetype entry
    first and stored, as the format asks."""
    content = ('<?xml version="1.0" encoding="UTF-8"?>'
               '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
               '<office:body><office:spreadsheet><table:table table:name="Sheet1">')
    for row in FIRST:
        content += '<table:table-row>'
        for value in row:
            content += '<table:table-cell><text:p>%s</text:p></table:table-cell>' % value
        content += '</table:table-row>'
    content += '</table:table></office:spreadsheet></office:body></office:document-content>'
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>'
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                'manifest:version="1.2">'
                '<manifest:file-entry manifest:full-path="/" '
                'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
    with zipfile.ZipFile(path, "w") as book:
        book.writestr(zipfile.ZipInfo("mimetype", (2020, 1, 1, 0, 0, 0)),
                      "application/vnd.oasis.opendocument.spreadsheet", zipfile.ZIP_STORED)
        book.writestr(zipfile.ZipInfo("content.xml", (2020, 1, 1, 0, 0, 0)), content, zipfile.ZIP_DEFLATED)
        book.writestr(zipfile.ZipInfo("META-INF/manifest.xml", (2020, 1, 1, 0, 0, 0)), manifest,
                      zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    write_ods(os.path.join(HERE, "people.ods"))
    write_xlsx(os.path.join(HERE, "people.xlsx"))
    write_xlsx_1904(os.path.join(HERE, "people1904.xlsx"))
    write_xls(os.path.join(HERE, "people.xls"))
    write_values_xlsx(os.path.join(HERE, "values.xlsx"))
    write_values_xls(os.path.join(HERE, "values.xls"))
