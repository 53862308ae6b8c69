#!/usr/bin/python3
"""Writes the crafted seeds of the data-source fuzz target into corpus/
(run it again after changing them; the results are committed). Each
workbook seed is the byte 1 (the workbook reader) and an .xlsx made by the
tests' fixture script, sized for the small limits the fuzz target sets (one
part 1 MB, all parts 4 MB, 1,000,000 characters of text, 100,000 cells,
20,000 elements beside the cells; in text files 100,000 characters):

  xlsx_part_at_limit.bin     shared strings of exactly 1 MB, read
  xlsx_part_over_limit.bin   shared strings of 1 MB and one byte, refused
  xlsx_budget.bin            the used strings behind 3.5 MB of unused ones
  xlsx_text_over_limit.bin   cells that hold 1.5 MB of text, refused
  xlsx_cut_sheet.bin         a sheet that ends early
  xlsx_missing_string.bin    a cell that names a shared string not there
  xlsx_opendocument.bin      an OpenDocument spreadsheet
  xlsx_tiny_strings.bin      15,000 tiny strings no cell uses before the
                             used ones, refused
  xlsx_empty_rows.bin        25,000 rows without cells after the data,
                             refused
  xlsx_tiny_and_empty.bin    8,000 of each, within the limit apart,
                             refused together

  xlsx_shape_<shape>.bin     one of each crafted shape of the fixture
                             script (--shape), over the limit that
                             refuses it: cells of 40,000 characters (in a
                             value, an inline or shared string, CDATA) and
                             400,000 (a run of text), 129 attributes on a
                             row or the workbook's settings, 30,000
                             comments or instructions, a document type,
                             4,097 sheets, 2,001 columns

  xlsx_shape_<shape>.bin     also the shapes whose cost once followed
                             something beside the file's bytes, sized
                             over the limit that refuses them or so that
                             each costs its most: a number format of
                             100,000 characters used by 1,000 styles, 60
                             sheet names of 15,000 characters, a row of
                             2,000 cells showing one string of 32,767
                             characters, 40 different strings of 32,767
                             characters, 60 rows holding a value at
                             column 2,000, 100,010 tiny number cells and
                             30,000 nested elements

The text seeds are the byte 0 (the text reader), the delimiter "," with
the header, the ANSI character set, and the text:

  text_over_cell_limit.bin   100,001 cells, all but one empty, refused
  text_over_text_limit.bin   100,001 characters in one quoted cell,
                             refused
  text_wide.bin              a header of 2,001 columns, refused
  text_values.bin            numbers as they are written

The .xls seeds are the byte 4 (read through the helper process) and a
workbook of tests/data/database:

  xls_people.bin, xls_values.bin, xls_malformed.bin

  xls_claims_5000x2000.bin, xls_claims_65536x152.bin: people.xls whose
  first sheet claims (in its DIMENSIONS record) that many rows and
  columns, far more than it holds (the claim is not believed)

xls_writer_<name>.bin: the writers' workbooks of tests/data/database/
writers with filters, charts, booleans and errors, and formulas as Excel
95 (LibreOffice, Gnumeric, WriteExcel, xlwt; make_writer_workbooks.py),
and SheetJS's as Excel 97 and Excel 95 (make_js_workbooks.js)

xlsx_writer_<name>.bin: the .xlsx of SheetJS (shared and inline strings),
ExcelJS and libxlsxwriter (make_js_workbooks.js,
make_libxlsxwriter_workbook.c)

xls_dimensions.bin (not made here) is an input the target found with its
budget of processor time: a BIFF workbook of 5 KB whose sheet claims
2,293,769 rows.

xls_kinds.bin and xls_biff5.bin (not made here) were written with the
tests' BIFF writer (tests/support/BiffWriter.h): a workbook of cells of
every kind (formulas of each result, booleans, errors, RK and MULRK
numbers, shared strings carried on in CONTINUE records, a chart sheet, a
sheet whose cells come out of order and twice), and an Excel 95 workbook
without a CODEPAGE record.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "data", "database")
SCRIPT = os.path.join(DATA, "make_large_workbook.py")
MB = 1024 * 1024


def workbook(folder, rows, shared, *options):
    path = os.path.join(folder, "book.xlsx")
    subprocess.run([sys.executable, SCRIPT, path, "--rows", str(rows), "--shared-bytes", str(shared)]
                   + list(options), check=True)
    with open(path, "rb") as f:
        return f.read()


def crafted(folder, tiny, empty):
    path = os.path.join(folder, "crafted.xlsx")
    subprocess.run([sys.executable, SCRIPT, path, "--rows", "3", "--tiny-strings", str(tiny),
                    "--empty-rows", str(empty)], check=True)
    with open(path, "rb") as f:
        return f.read()


def rewrite_sheet(data, old, new, folder):
    """The workbook with a change to its sheet."""
    source = os.path.join(folder, "in.xlsx")
    target = os.path.join(folder, "out.xlsx")
    with open(source, "wb") as f:
        f.write(data)
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        for name in src.namelist():
            part = src.read(name)
            if name == "xl/worksheets/sheet1.xml":
                part = part.replace(old, new)
            out.writestr(name, part)
    with open(target, "rb") as f:
        return f.read()


SHAPES = [("value", 40000), ("inline", 40000), ("shared", 40000), ("cdata", 40000), ("run", 400000),
          ("row-attributes", 129), ("workbook-attributes", 129), ("comments", 30000),
          ("instructions", 30000), ("doctype", 4), ("sheets", 4097), ("columns", 2001)]


# Shapes whose cost followed something beside the file's bytes.
COST_SHAPES = [("formats", 100000, ["--styles", "1000"]), ("sheet-names", 15000, ["--sheets", "60"]),
               ("shared-many", 2000, []), ("shared-distinct", 40, []), ("sparse", 60, []),
               ("tiny-cells", 100010, []), ("nesting", 30000, [])]


def shaped(folder, shape, count, options=()):
    path = os.path.join(folder, "shaped.xlsx")
    subprocess.run([sys.executable, SCRIPT, path, "--rows", "3", "--shape", "value" if shape == "run" else shape,
                    "--count", str(count)] + list(options), check=True)
    with open(path, "rb") as f:
        return f.read()


def new_seeds():
    """The seeds of the shapes, the wide and the values text, the .xls files."""
    with tempfile.TemporaryDirectory() as folder:
        for shape, count in SHAPES:
            seed("xlsx_shape_%s.bin" % shape.replace("-", "_"), shaped(folder, shape, count))
        cost_seeds(folder)
    text_seed("text_wide.bin", b",".join(b"c%d" % i for i in range(2001)) + b"\n1\n")
    text_seed("text_values.bin", b"Card,Phone,Price\n8944000000000000001,+4420,1.50\n12345678901234567890,-0,1e3\n")
    for name in ("people", "values", "malformed"):
        with open(os.path.join(DATA, name + ".xls"), "rb") as f:
            with open(os.path.join(HERE, "corpus", "xls_%s.bin" % name), "wb") as out:
                out.write(b"\x04" + f.read())
    for name in ("libreoffice-features", "gnumeric-features", "gnumeric-excel95", "writeexcel-features",
                 "xlwt-features", "gnumeric-formulas-excel95", "sheetjs", "sheetjs-excel95"):
        with open(os.path.join(DATA, "writers", name + ".xls"), "rb") as f:
            with open(os.path.join(HERE, "corpus", "xls_writer_%s.bin" % name.replace("-", "_")), "wb") as out:
                out.write(b"\x04" + f.read())
    for name in ("sheetjs", "sheetjs-inline", "exceljs", "libxlsxwriter"):
        with open(os.path.join(DATA, "writers", name + ".xlsx"), "rb") as f:
            seed("xlsx_writer_%s.bin" % name.replace("-", "_"), f.read())


def cost_seeds(folder):
    for shape, count, options in COST_SHAPES:
        seed("xlsx_shape_%s.bin" % shape.replace("-", "_"), shaped(folder, shape, count, options))
    with open(os.path.join(DATA, "people.xls"), "rb") as f:
        people = f.read()
    # Sheet1's DIMENSIONS record: 4 rows, 3 columns.
    record = struct.pack("<HHIIHHH", 0x0200, 14, 0, 4, 0, 3, 0)
    assert people.count(record) == 1
    for rows, columns in ((5000, 2000), (65536, 152)):
        claim = struct.pack("<HHIIHHH", 0x0200, 14, 0, rows, 0, columns, 0)
        with open(os.path.join(HERE, "corpus", "xls_claims_%dx%d.bin" % (rows, columns)), "wb") as out:
            out.write(b"\x04" + people.replace(record, claim))


def seed(name, data):
    with open(os.path.join(HERE, "corpus", name), "wb") as f:
        f.write(b"\x01" + data)


def main():
    with tempfile.TemporaryDirectory() as folder:
        seed("xlsx_part_at_limit.bin", workbook(folder, 3, MB))
        seed("xlsx_part_over_limit.bin", workbook(folder, 3, MB + 1))
        seed("xlsx_budget.bin", workbook(folder, 3, 3 * MB + MB // 2, "--unused-first"))
        seed("xlsx_text_over_limit.bin", workbook(folder, 10, MB + MB // 2, "--used"))
        small = workbook(folder, 3, 2000)
        seed("xlsx_cut_sheet.bin", rewrite_sheet(small, b"</sheetData></worksheet>", b"", folder))
        seed("xlsx_missing_string.bin", rewrite_sheet(small, b"<v>12</v>", b"<v>99</v>", folder))
        seed("xlsx_tiny_strings.bin", crafted(folder, 15000, 0))
        seed("xlsx_empty_rows.bin", crafted(folder, 0, 25000))
        seed("xlsx_tiny_and_empty.bin", crafted(folder, 8000, 8000))
    with open(os.path.join(DATA, "people.ods"), "rb") as f:
        seed("xlsx_opendocument.bin", f.read())
    text_seed("text_over_cell_limit.bin", b"a\n" + b",\n" * 50000)
    text_seed("text_over_text_limit.bin", b'a\n"' + b"x" * 100000 + b'"\n')
    new_seeds()
    shown_seeds()


def shown_seeds():
    """A sheet of times, date-times and Excel's escapes in every kind of
    string, and a text file with a NUL inside a value."""
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    parts = {
        "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                               '<Default Extension="xml" ContentType="application/xml"/></Types>',
        "xl/workbook.xml": '<workbook %s xmlns:r="%s"><sheets><sheet name="Staff_x005F_x0031_" sheetId="1" '
                           'r:id="rId1"/></sheets></workbook>' % (ns, rel),
        "xl/_rels/workbook.xml.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                                      'relationships"><Relationship Id="rId1" Type="%s/worksheet" '
                                      'Target="worksheets/sheet1.xml"/></Relationships>' % rel,
        "xl/styles.xml": '<styleSheet %s><numFmts count="1"><numFmt numFmtId="164" formatCode="[h]:mm"/></numFmts>'
                         '<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="20"/><xf numFmtId="164"/>'
                         '<xf numFmtId="22"/></cellXfs></styleSheet>' % ns,
        "xl/sharedStrings.xml": '<sst %s><si><t>_x005F_x000D_a_x0000_</t></si></sst>' % ns,
        "xl/worksheets/sheet1.xml":
            '<worksheet %s><sheetData><row r="1"><c t="inlineStr"><is><t>A_x0009_</t></is></c>'
            '<c t="inlineStr"><is><t>B</t></is></c><c t="inlineStr"><is><t>C</t></is></c>'
            '<c t="inlineStr"><is><t>D</t></is></c><c t="inlineStr"><is><t>E</t></is></c></row>'
            '<row r="2"><c s="1"><v>0.75</v></c><c s="2"><v>1.5</v></c><c s="3"><v>44283.104166666664</v></c>'
            '<c t="s"><v>0</v></c><c t="str"><f>A1</f><v>x_x000D_y_x12G4_</v></c></row>'
            '<row r="3"><c s="1"><v>-1</v></c><c s="2"><v>2958466</v></c><c t="d"><v>2021-03-28T02:30:00</v></c>'
            '<c t="inlineStr"><is><t>_xD83D__xDE00_</t></is></c><c t="d"><v>x</v></c></row>'
            '</sheetData></worksheet>' % ns,
    }
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "shown.xlsx")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
            for name, text in parts.items():
                book.writestr(name, text)
        with open(path, "rb") as f:
            seed("xlsx_times_escapes.bin", f.read())
    text_seed("text_nul.bin", b"Name,When\nx\0y,2021-03-28 02:30:00\n\0,18:00\n")


def text_seed(name, text):
    with open(os.path.join(HERE, "corpus", name), "wb") as f:
        f.write(b"\x00\x04\x00" + text)


if __name__ == "__main__":
    main()
