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

Beside them, the same three sheets of an operator's table as each writer
writes what it can of them ("features"): "Filter", a table under an
AutoFilter that shows the notes "x" only, with column widths and its
header row frozen; "Chart", a table
with an embedded column chart and a column width; "Bool", columns of TRUE
and FALSE and one of errors (#N/A, #DIV/0!) among numbers:

  xlsxwriter-features.xlsx   python3-xlsxwriter 3.0.2: the oracle the
                             others bind like, and the others' source
  openpyxl-features.xlsx     python3-openpyxl 3.0.9 (its chart anchored
                             at one cell, its errors constant)
  libreoffice-features.xls   LibreOffice 7.4.7 (libreoffice-calc-nogui):
                             the oracle saved as an .fods, its booleans
                             made values as Calc holds a typed TRUE (a
                             boolean format), saved as "MS Excel 97":
                             BOOLERR records of 9 bytes, errors as
                             formulas
  gnumeric-features.xls      ssconvert of the oracle (Excel 97): a filter's
                             records right after the column widths
  gnumeric-excel95.xls       ssconvert of the oracle as Excel 95 (BIFF7):
                             WRITEACCESS of 31 bytes
  writeexcel-features.xls    Spreadsheet::WriteExcel 2.40: COLINFO of 11
                             bytes before the filter's records, booleans
                             and errors as formula results
  xlwt-features.xls          python3-xlwt 1.3.0 (no filters or charts):
                             BOOLERR booleans and errors, column widths, a
                             frozen pane

And formulas of every kind of token (references, areas and both across
sheets, a name, texts, IF and CHOOSE, constant arrays, unions,
intersections, booleans, errors, numbers) on the sheet "One" (a table
beside them) and "Two", written by XlsxWriter and recalculated by
Gnumeric, which stores each token as its version of the format lays it
out:

  gnumeric-formulas.xls          ssconvert, Excel 97
  gnumeric-formulas-excel95.xls  ssconvert, Excel 95 (BIFF7)

The formulas of the README's room for them in the largest sheet, as
XlsxWriter writes them (the shape tests/support/XlsxWriter.h writes large
sheets in, and tst_filesources measures):

  xlsxwriter-formulas.xlsx   python3-xlsxwriter 3.0.2: "Staff", three rows
                             of ten formulas of 55 characters below a
                             header
  libreoffice-formulas.xlsx  LibreOffice 7.4.7: "Staff", five rows of ten
                             formulas of 20 characters at rows 999,992 to
                             999,996, each with its result (an eighth of
                             its row's number, such as 124999.125)

PhpSpreadsheet, which no Debian package provides, lays out its sheets with
a DIMENSIONS record that counts columns from 1; tst_workbookrows writes a
sheet in its shape itself.
"""
import os
import re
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


# The operator's table of the "features" workbooks: (sheet, header, rows).
FEATURES = [
    ("Filter", ["Name", "Count", "Note"],
     [["N%d" % i, i, "x" if i % 2 else "y"] for i in range(1, 13)]),
    ("Chart", ["Name", "Value"], [["c%d" % i, i * 3] for i in range(1, 6)]),
    ("Bool", ["Name", "Active", "Paid", "Result"],
     [["M%d" % i, i % 2 == 0, i % 3 == 0,
       "#N/A" if i % 4 == 1 else "#DIV/0!" if i % 4 == 2 else i * 1.5] for i in range(1, 9)]),
]
# The formula each error is the result of.
ERROR_FORMULAS = {"#N/A": "=NA()", "#DIV/0!": "=1/0"}


def write_xlsxwriter_features(path):
    import xlsxwriter
    book = xlsxwriter.Workbook(path)
    for name, header, rows in FEATURES:
        out = book.add_worksheet(name)
        out.write_row(0, 0, header)
        for r, row in enumerate(rows, 1):
            for c, value in enumerate(row):
                if isinstance(value, bool):
                    out.write_boolean(r, c, value)
                elif value in ERROR_FORMULAS:
                    out.write_formula(r, c, ERROR_FORMULAS[value], None, value)
                else:
                    out.write(r, c, value)
        if name == "Filter":
            # Filtered to the notes "x": the others' rows hidden.
            out.autofilter(0, 0, len(rows), len(header) - 1)
            out.filter_column(2, "Note == x")
            for r, row in enumerate(rows, 1):
                if row[2] != "x":
                    out.set_row(r, None, None, {"hidden": True})
            out.set_column(0, 0, 20)
            out.set_column(2, 2, 30)
            out.freeze_panes(1, 0)
        elif name == "Chart":
            out.set_column(0, 0, 15)
            chart = book.add_chart({"type": "column"})
            chart.add_series({"categories": "=Chart!$A$2:$A$6", "values": "=Chart!$B$2:$B$6",
                              "name": "Value"})
            out.insert_chart("D2", chart)
        else:
            out.set_column(1, 2, 12)
    book.close()


def write_openpyxl_features(path):
    from openpyxl.chart import BarChart, Reference
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, header, rows in FEATURES:
        out = book.create_sheet(name)
        out.append(header)
        for row in rows:
            out.append(row)
        if name == "Filter":
            out.auto_filter.ref = "A1:C%d" % (len(rows) + 1)
            out.auto_filter.add_filter_column(2, ["x"])
            out.column_dimensions["A"].width = 20
            out.freeze_panes = "A2"
        elif name == "Chart":
            chart = BarChart()
            chart.add_data(Reference(out, min_col=2, min_row=1, max_row=len(rows) + 1),
                           titles_from_data=True)
            out.add_chart(chart, "D2")
    book.save(path)


def write_writeexcel_features(path):
    lines = ["use Spreadsheet::WriteExcel;",
             "my $book = Spreadsheet::WriteExcel->new($ARGV[0]);"]
    for name, header, rows in FEATURES:
        lines.append('my $s = $book->add_worksheet("%s");' % name)
        lines.append('$s->write_row(0, 0, [%s]);' % ", ".join('"%s"' % h for h in header))
        for r, row in enumerate(rows, 1):
            for c, value in enumerate(row):
                if isinstance(value, bool):
                    lines.append("$s->write_formula(%d, %d, '=%s()', undef, '%s');"
                                 % (r, c, "TRUE" if value else "FALSE", "TRUE" if value else "FALSE"))
                elif value in ERROR_FORMULAS:
                    lines.append("$s->write_formula(%d, %d, '%s', undef, '%s');"
                                 % (r, c, ERROR_FORMULAS[value], value))
                elif isinstance(value, str):
                    lines.append('$s->write_string(%d, %d, "%s");' % (r, c, value))
                else:
                    lines.append('$s->write_number(%d, %d, %r);' % (r, c, value))
        if name == "Filter":
            lines += ["$s->set_column(0, 0, 20);", "$s->set_column(2, 2, 30);",
                      "$s->autofilter(0, 0, %d, 2);" % len(rows), "$s->filter_column(2, 'x == x');",
                      "$s->freeze_panes(1, 0);"]
        elif name == "Chart":
            lines += ["$s->set_column(0, 0, 15);",
                      "my $chart = $book->add_chart(type => 'column', embedded => 1);",
                      "$chart->add_series(categories => '=Chart!$A$2:$A$6', "
                      "values => '=Chart!$B$2:$B$6', name => 'Value');",
                      "$s->insert_chart('D2', $chart);"]
        else:
            lines.append("$s->set_column(1, 2, 12);")
    lines.append("$book->close();")
    with tempfile.NamedTemporaryFile("w", suffix=".pl", delete=False) as script:
        script.write("\n".join(lines) + "\n")
    subprocess.run(["perl", script.name, path], check=True)
    os.unlink(script.name)


def write_xlwt_features(path):
    codes = {"#N/A": 0x2A, "#DIV/0!": 0x07}
    book = xlwt.Workbook()
    for name, header, rows in FEATURES:
        out = book.add_sheet(name)
        for c, value in enumerate(header):
            out.write(0, c, value)
        for r, row in enumerate(rows, 1):
            for c, value in enumerate(row):
                if value in codes and not isinstance(value, bool):
                    out.row(r).set_cell_error(c, codes[value])
                else:
                    out.write(r, c, value)
        out.col(0).width = 20 * 256
        if name == "Filter":
            out.panes_frozen = True
            out.horz_split_pos = 1
    book.save(path)


def write_libreoffice_features(oracle, path):
    """The oracle through LibreOffice: as an .fods, whose booleans (formulas
    after the .xlsx) become values as Calc holds a typed TRUE, then as an
    Excel 97 workbook."""
    with tempfile.TemporaryDirectory() as scratch:
        profile = "-env:UserInstallation=file://" + os.path.join(scratch, "profile")
        run = ["soffice", profile, "--headless", "--convert-to"]
        subprocess.run(run + ["fods", "--outdir", scratch, oracle], check=True, capture_output=True)
        fods = os.path.join(scratch, os.path.splitext(os.path.basename(oracle))[0] + ".fods")
        with open(fods) as f:
            text = f.read()
        text, count = re.subn(
            r'table:formula="of:=(TRUE|FALSE)\(\)" office:value-type="float" office:value="[01]" '
            r'calcext:value-type="float"',
            lambda m: 'office:value-type="boolean" office:boolean-value="%s" calcext:value-type="boolean"'
            % m.group(1).lower(), text)
        assert count > 0
        source = os.path.join(scratch, "libreoffice-features.fods")
        with open(source, "w") as f:
            f.write(text)
        subprocess.run(run + ["xls:MS Excel 97", "--outdir", scratch, source], check=True, capture_output=True)
        shutil.copy(os.path.join(scratch, "libreoffice-features.xls"), path)


FORMULAS = ["=A1+B1", "=SUM(A1:B3)", "=Two!A2", "=SUM(Two!A1:B4)", '="abc"&C1', '=IF(A2>0,"x","yy")',
            "=CHOOSE(2,A1,B1,C1)", "=SUM(Things)", "=SUM({1,2;3,4})", '=INDEX({"a","b"},1,2)',
            "=ROWS(A1:B2 A2:B3)", "=SUM((A1:A2,B1:B2))", "=TRUE", "=#N/A", "=1.5*2", "=-A1%", "=A$1*$B1",
            "=SUM(A:A)"]


def write_formulas():
    import xlsxwriter
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "formulas.xlsx")
        book = xlsxwriter.Workbook(source)
        one = book.add_worksheet("One")
        two = book.add_worksheet("Two")
        one.write_row(0, 0, ["A", "B", "C"])
        for r in range(1, 6):
            one.write_row(r, 0, [r, r * 2, "t%d" % r])
            two.write_row(r - 1, 0, [r * 3, r * 4])
        book.define_name("Things", "=One!$A$2:$B$4")
        for i, formula in enumerate(FORMULAS):
            one.write_formula(7 + i, 0, formula)
        book.close()
        for kind, name in (("excel_biff8", "gnumeric-formulas.xls"), ("excel_biff7", "gnumeric-formulas-excel95.xls")):
            subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:" + kind, source, os.path.join(HERE, name)],
                           check=True, capture_output=True)


def write_xlsxwriter_formulas(path, length=55):
    import xlsxwriter
    book = xlsxwriter.Workbook(path)
    out = book.add_worksheet("Staff")
    out.write_row(0, 0, ["C%d" % c for c in range(10)])
    for r in range(1, 4):
        for c in range(10):
            formula = "ROW()"
            while len(formula) + 4 <= length:
                formula += "+0*1"
            out.write_formula(r, c, "=" + formula.ljust(length))
    book.close()


def write_libreoffice_formulas(path, length=20):
    """Rows 999,992 to 999,996 of ten formulas of the README's length, an
    eighth of the row's number each, as LibreOffice writes them (from an
    .fods whose rows above are empty), with their results."""
    formula = "ROW()/8"
    while len(formula) + 4 <= length:
        formula += "+0*1"
    left = length - len(formula)
    formula += "0" if left == 1 else ("+" + "0" * (left - 1) if left > 1 else "")
    cells = "".join('<table:table-cell table:formula="of:=%s" office:value-type="float" office:value="0"/>'
                    % formula for _ in range(10))
    fods = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet>'
            '<table:table table:name="Staff"><table:table-row><table:table-cell office:value-type="string">'
            '<text:p>C0</text:p></table:table-cell></table:table-row>'
            '<table:table-row table:number-rows-repeated="999990"><table:table-cell/></table:table-row>'
            + "<table:table-row>%s</table:table-row>" % cells * 5
            + "</table:table></office:spreadsheet></office:body></office:document>")
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "libreoffice-formulas.fods")
        with open(source, "w") as f:
            f.write(fods)
        profile = "-env:UserInstallation=file://" + os.path.join(scratch, "profile")
        subprocess.run(["soffice", profile, "--headless", "--convert-to", "xlsx", "--outdir", scratch, source],
                       check=True, capture_output=True)
        shutil.copy(os.path.join(scratch, "libreoffice-formulas.xlsx"), path)


def write_features():
    oracle = os.path.join(HERE, "xlsxwriter-features.xlsx")
    write_xlsxwriter_features(oracle)
    write_openpyxl_features(os.path.join(HERE, "openpyxl-features.xlsx"))
    write_xlwt_features(os.path.join(HERE, "xlwt-features.xls"))
    if shutil.which("perl"):
        write_writeexcel_features(os.path.join(HERE, "writeexcel-features.xls"))
    if shutil.which("ssconvert"):
        for kind, name in (("excel_biff8", "gnumeric-features.xls"), ("excel_biff7", "gnumeric-excel95.xls")):
            subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:" + kind, oracle, os.path.join(HERE, name)],
                           check=True, capture_output=True)
        write_formulas()
    if shutil.which("soffice"):
        write_libreoffice_features(oracle, os.path.join(HERE, "libreoffice-features.xls"))
        write_libreoffice_formulas(os.path.join(HERE, "libreoffice-formulas.xlsx"))


def main():
    write_features()
    write_xlsxwriter_formulas(os.path.join(HERE, "xlsxwriter-formulas.xlsx"))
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
