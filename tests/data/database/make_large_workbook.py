#!/usr/bin/python3
"""Writes a workbook whose shared strings inflate to a chosen size, for the
tests and the timing program of the workbook reader's limits. Nothing it
writes is committed: the callers make what they need in a scratch folder.

  make_large_workbook.py OUT --rows N --shared-bytes B [--used]
  make_large_workbook.py OUT --rows N [--tiny-strings T] [--empty-rows E]
  make_large_workbook.py OUT --rows N --tiny-strings-after T [--empty-rows E]
  make_large_workbook.py --serve   (the arguments of each on a line, as JSON)

With --replace FROM TO, a copy OUT.new is written beside OUT whose sheet
has FROM replaced by TO (a damaged sheet).

The sheet "Staff" has the columns Name, City, Born (a date) and Photo, and
N rows below them, every text a shared string. xl/sharedStrings.xml is
exactly B bytes long (B must leave room for the strings the sheet uses):

  without --used  the rest is strings that no cell uses, after the used
                  ones (with --unused-first, before them: a reader must
                  then pass them all);
  with --used     the names of the rows are made long instead, so that the
                  cells hold it all.

Without --shared-bytes the shared strings are only the used ones, after
T tiny strings that no cell uses (--tiny-strings), and the sheet ends with
E rows without cells (--empty-rows): small files that are slow to pass;
with --tiny-strings-after, the T tiny strings follow the used ones (a
reader reads them all the same, for the part's form).

With --shape, the sheet of N rows (strings shared, used ones only) gets
one crafted thing of size C (--count) that no real workbook holds:

  value          a cell (t="str") of C characters in its <v>
  inline         an inline string cell of C characters in its <t>
  shared         a shared string of C characters that a cell uses
  cdata          a cell of C characters in a CDATA section of its <v>
  row-attributes a row of C attributes (its number among them)
  workbook-attributes  C attributes on workbookPr (workbook.xml)
  comments       C empty comments in the sheet
  instructions   C processing instructions in the sheet
  doctype        a document type declaration whose entities expand C-fold
  sheets         C sheet names in workbook.xml (all naming the one sheet)
  columns        a header of C columns, and N rows as wide
  parts          C empty parts beside the workbook's own
  namespaces     C nested elements, each declaring 100 namespaces (the
                 outermost also the one all use), around 1,000,000 empty
                 elements

  formats        one number format of C characters used by S styles
                 (--styles, default 1,000) of the styles part
  sheet-names    S sheet names (--sheets, default 64) of C characters
                 each, all naming the one sheet
  shared-many    a row of C cells that all show one shared string of L
                 characters (--length, default 32,767)
  shared-distinct  C different shared strings of L characters, each shown
                 by the first cell of a row of its own
  sparse         C rows that each hold one value, at column K (--column,
                 default 2,000)
  tiny-cells     C number cells, ten to a row
  nesting        C elements nested in each other inside the sheet data

Parts are written piece by piece and compressed as far as deflate goes,
so the script needs little memory for any size.
"""
import argparse
import json
import sys
import zipfile

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    '<Override PartName="/xl/styles.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
    '</Types>')
ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="xl/workbook.xml"/></Relationships>')
WORKBOOK = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
    '<sheets><sheet name="Staff" sheetId="1" r:id="rId1"/></sheets></workbook>')
WORKBOOK_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
    'Target="worksheets/sheet1.xml"/>'
    '<Relationship Id="rId2" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
    'Target="sharedStrings.xml"/>'
    '<Relationship Id="rId3" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
    'Target="styles.xml"/></Relationships>')
# Style 1 shows a date (number format 14).
STYLES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
    '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/></cellXfs>'
    '</styleSheet>')

SST_HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">')
SST_TAIL = '</sst>'
CHUNK = 1 << 20


def column(index):
    return "ABCD"[index]


def write_sheet(book, rows, offset=0, empty_rows=0, insert=None, head=None):
    """insert(part) writes crafted rows after the header; head replaces the
    part's XML declaration."""
    with book.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as part:
        part.write(head or b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n')
        part.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                   b'<sheetData>')
        header = ''.join('<c r="%s1" t="s"><v>%d</v></c>' % (column(c), offset + c) for c in range(4))
        part.write(('<row r="1">%s</row>' % header).encode())
        if insert:
            insert(part)
        for i in range(rows):
            r = i + 2
            base = offset + 4 + 3 * i
            # 21953 is 7 February 1960.
            cells = ('<c r="A%d" t="s"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c>'
                     '<c r="C%d" s="1"><v>%d</v></c><c r="D%d" t="s"><v>%d</v></c>'
                     % (r, base, r, base + 1, r, 21953 + i, r, base + 2))
            part.write(('<row r="%d">%s</row>' % (r, cells)).encode())
        # Rows of a set height only, numbered by their place.
        block = b'<row ht="15" customHeight="1"/>' * 10000
        while empty_rows > 0:
            n = min(empty_rows, 10000)
            part.write(block[:n * 31])
            empty_rows -= n
        part.write(b'</sheetData></worksheet>')


def write_filler(part, count, letter=b"x"):
    block = letter * CHUNK
    while count > 0:
        n = min(count, CHUNK)
        part.write(block[:n])
        count -= n


def write_shared_strings(book, rows, size, used, unused_first):
    strings = ["Name", "City", "Born", "Photo"]
    for i in range(rows):
        strings += ["Name %d" % i, "City %d" % i, "photo_%d.jpg" % i]
    if unused_first:
        write_shared_strings_unused_first(book, strings, size)
        return
    items = [('<si><t>%s</t></si>' % s).encode() for s in strings]
    fixed = len(SST_HEAD) + len(SST_TAIL) + sum(len(item) for item in items)
    room = size - fixed
    with book.open("xl/sharedStrings.xml", "w", force_zip64=True) as part:
        part.write(SST_HEAD.encode())
        if used and rows > 0:
            if room < 0:
                raise SystemExit("--shared-bytes is too small")
            # The room goes into the names, spread evenly over the rows.
            per_row, extra = divmod(room, rows)
            for i, item in enumerate(items):
                if i >= 4 and (i - 4) % 3 == 0:
                    row = (i - 4) // 3
                    text = strings[i].encode()
                    part.write(b'<si><t>' + text)
                    write_filler(part, per_row + (1 if row < extra else 0))
                    part.write(b'</t></si>')
                else:
                    part.write(item)
        else:
            for item in items:
                part.write(item)
            empty = len(b'<si><t></t></si>')
            if room != 0 and room < empty:
                raise SystemExit("--shared-bytes is too small")
            # Strings no cell uses, of up to 64 KB each.
            while room > 0:
                text = min(room - empty, 65536)
                if 0 < room - empty - text < empty:
                    text -= empty  # leaves room for one more item
                part.write(b'<si><t>')
                write_filler(part, text)
                part.write(b'</t></si>')
                room -= empty + text
        part.write(SST_TAIL.encode())


def used_strings(rows):
    strings = ["Name", "City", "Born", "Photo"]
    for i in range(rows):
        strings += ["Name %d" % i, "City %d" % i, "photo_%d.jpg" % i]
    return strings


def write_tiny_strings_first(book, rows, tiny):
    """Tiny strings that no cell uses, then the used ones."""
    with book.open("xl/sharedStrings.xml", "w", force_zip64=True) as part:
        part.write(SST_HEAD.encode())
        block = b'<si><t>x</t></si>' * 10000
        while tiny > 0:
            n = min(tiny, 10000)
            part.write(block[:n * 17])
            tiny -= n
        part.write(b''.join(('<si><t>%s</t></si>' % s).encode() for s in used_strings(rows)))
        part.write(SST_TAIL.encode())


def write_tiny_strings_last(book, rows, tiny):
    """The used strings, then tiny strings that no cell uses."""
    with book.open("xl/sharedStrings.xml", "w", force_zip64=True) as part:
        part.write(SST_HEAD.encode())
        part.write(b''.join(('<si><t>%s</t></si>' % s).encode() for s in used_strings(rows)))
        block = b'<si><t>x</t></si>' * 10000
        while tiny > 0:
            n = min(tiny, 10000)
            part.write(block[:n * 17])
            tiny -= n
        part.write(SST_TAIL.encode())


def write_shared_strings_unused_first(book, strings, size):
    """The strings that no cell uses first: the cells' indexes move past them."""
    tail = b''.join(('<si><t>%s</t></si>' % s).encode() for s in strings)
    empty = len(b'<si><t></t></si>')
    room = size - len(SST_HEAD) - len(SST_TAIL) - len(tail)
    count = -(-room // (65536 + empty)) if room > 0 else 0
    if count == 0 or room < count * empty:
        raise SystemExit("--shared-bytes is too small")
    with book.open("xl/sharedStrings.xml", "w", force_zip64=True) as part:
        part.write(SST_HEAD.encode())
        text = room - count * empty
        for i in range(count):
            part.write(b'<si><t>')
            write_filler(part, text // count + (1 if i < text % count else 0))
            part.write(b'</t></si>')
        part.write(tail)
        part.write(SST_TAIL.encode())
    return count


def write_repeated(part, item, count):
    block = item * max(1, CHUNK // len(item))
    per_block = len(block) // len(item)
    while count > 0:
        n = min(count, per_block)
        part.write(block[:n * len(item)])
        count -= n


def write_attributes(part, count):
    done = 0
    while done < count:
        n = min(count - done, 10000)
        part.write(''.join(' a%d="1"' % (done + i) for i in range(n)).encode())
        done += n


def reference(column_number):
    """The letters of a column, from 1."""
    letters = b""
    while column_number > 0:
        column_number, rest = divmod(column_number - 1, 26)
        letters = bytes([65 + rest]) + letters
    return letters


def write_crafted(book, shape, count, rows, styles=1000, sheets=64, length=32767, column_at=2000):
    last = rows + 2  # the crafted row's number, after the data

    def long_cell(open_tag, close_tag):
        def insert(part):
            part.write(('<row r="%d">' % last).encode() + open_tag)
            write_filler(part, count)
            part.write(close_tag + b'</row>')
        return insert

    workbook = WORKBOOK
    insert = None
    head = None
    strings = used_strings(rows)
    if shape == "value":
        insert = long_cell(b'<c r="A%d" t="str"><v>' % last, b'</v></c>')
    elif shape == "inline":
        insert = long_cell(b'<c r="A%d" t="inlineStr"><is><t>' % last, b'</t></is></c>')
    elif shape == "cdata":
        insert = long_cell(b'<c r="A%d" t="str"><v><![CDATA[' % last, b']]></v></c>')
    elif shape == "shared":
        insert = lambda part: part.write(b'<row r="%d"><c r="A%d" t="s"><v>%d</v></c></row>'
                                         % (last, last, len(strings)))
    elif shape == "row-attributes":
        def insert(part):
            part.write(b'<row r="%d"' % last)
            write_attributes(part, count - 1)
            part.write(b'><c r="A%d"><v>1</v></c></row>' % last)
    elif shape == "comments":
        insert = lambda part: write_repeated(part, b'<!---->', count)
    elif shape == "instructions":
        insert = lambda part: write_repeated(part, b'<?a?>', count)
    elif shape == "doctype":
        # Each entity ten of the one before: the last expands to 10^C "x".
        entities = '<!ENTITY e0 "xxxxxxxxxx">' + ''.join(
            '<!ENTITY e%d "%s">' % (i, ('&e%d;' % (i - 1)) * 10) for i in range(1, count))
        head = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE worksheet [%s]>' % entities).encode()
        insert = lambda part: part.write(b'<row r="%d"><c r="A%d" t="str"><v>&e%d;</v></c></row>'
                                         % (last, last, count - 1))
    elif shape == "columns":
        with book.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as part:
            part.write(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                       b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                       b'<sheetData>')
            for r in range(rows + 1):
                cells = ''.join('<c t="inlineStr"><is><t>C%d</t></is></c>' % c if r == 0
                                else '<c><v>%d</v></c>' % (r * c) for c in range(count))
                part.write(('<row r="%d">%s</row>' % (r + 1, cells)).encode())
            part.write(b'</sheetData></worksheet>')
        book.writestr("xl/workbook.xml", workbook)
        return
    elif shape == "namespaces":
        def insert(part):
            for level in range(count):
                # The prefix the elements use is declared at the bottom.
                part.write(b'<x:n%d' % level + b''.join(b' xmlns:p%d_%d="urn:p"' % (level, i) for i in range(100))
                           + (b' xmlns:x="urn:x">' if level == 0 else b'>'))
            write_repeated(part, b'<x:e/>', 1000000)
            for level in reversed(range(count)):
                part.write(b'</x:n%d>' % level)
    elif shape == "parts":
        for i in range(count):
            book.writestr(zipfile.ZipInfo("xl/media/p%d" % i), b"")
    elif shape == "formats":
        numfmt = b'<numFmts count="1"><numFmt numFmtId="164" formatCode="'
        with book.open("xl/styles.xml", "w", force_zip64=True) as part:
            part.write(STYLES[:STYLES.index("<cellXfs")].encode() + numfmt)
            write_filler(part, count, b"0")
            part.write(b'"/></numFmts><cellXfs count="%d"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/>'
                       % (styles + 2))
            write_repeated(part, b'<xf numFmtId="164" applyNumberFormat="1"/>', styles)
            part.write(b'</cellXfs></styleSheet>')
    elif shape == "shared-many":
        insert = lambda part: part.write(b'<row r="%d">' % last + b''.join(
            b'<c t="s"><v>%d</v></c>' % len(strings) for _ in range(count)) + b'</row>')
    elif shape == "shared-distinct":
        def insert(part):
            for i in range(count):
                part.write(b'<row r="%d"><c r="A%d" t="s"><v>%d</v></c></row>'
                           % (last + i, last + i, len(strings) + i))
    elif shape == "sparse":
        def insert(part):
            ref = reference(column_at)
            for i in range(count):
                part.write(b'<row r="%d"><c r="%s%d"><v>%d</v></c></row>' % (last + i, ref, last + i, i))
    elif shape == "tiny-cells":
        def insert(part):
            # Rows after the first are numbered by their place.
            part.write(b'<row r="%d"></row>' % (last - 1))
            full, rest = divmod(count, 10)
            write_repeated(part, b'<row>' + b'<c><v>1</v></c>' * 10 + b'</row>', full)
            if rest:
                part.write(b'<row>' + b'<c><v>1</v></c>' * rest + b'</row>')
    elif shape == "nesting":
        def insert(part):
            write_repeated(part, b'<x>', count)
            write_repeated(part, b'</x>', count)
    elif shape not in ("workbook-attributes", "sheets", "sheet-names"):
        raise SystemExit("unknown shape " + shape)

    with book.open("xl/workbook.xml", "w", force_zip64=True) as part:
        head_end = workbook.index("<sheets>")
        part.write(workbook[:head_end].encode())
        if shape == "workbook-attributes":
            part.write(b'<workbookPr')
            write_attributes(part, count)
            part.write(b'/>')
        part.write(b'<sheets>')
        if shape == "sheet-names":
            for i in range(sheets):
                label = b'S%d-' % i
                part.write(b'<sheet name="' + label + b'n' * max(0, count - len(label))
                           + b'" sheetId="%d" r:id="rId1"/>' % (i + 2))
        if shape == "sheets":
            done = 0
            while done < count - 1:
                n = min(count - 1 - done, 10000)
                part.write(''.join('<sheet name="S%d" sheetId="%d" r:id="rId1"/>' % (done + i, done + i + 2)
                                   for i in range(n)).encode())
                done += n
        part.write(workbook[workbook.index("<sheets>") + len("<sheets>"):].encode())

    write_sheet(book, rows, insert=insert, head=head)
    with book.open("xl/sharedStrings.xml", "w", force_zip64=True) as part:
        part.write(SST_HEAD.encode())
        part.write(b''.join(('<si><t>%s</t></si>' % s).encode() for s in strings))
        if shape == "shared":
            part.write(b'<si><t>')
            write_filler(part, count)
            part.write(b'</t></si>')
        elif shape == "shared-many":
            part.write(b'<si><t>')
            write_filler(part, length)
            part.write(b'</t></si>')
        elif shape == "shared-distinct":
            for i in range(count):
                label = b'%d ' % i
                part.write(b'<si><t>' + label)
                write_filler(part, max(0, length - len(label)))
                part.write(b'</t></si>')
        part.write(SST_TAIL.encode())


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--rows", type=int, default=3)
    parser.add_argument("--shared-bytes", type=int)
    parser.add_argument("--tiny-strings", type=int, default=0)
    parser.add_argument("--tiny-strings-after", type=int, default=0)
    parser.add_argument("--empty-rows", type=int, default=0)
    parser.add_argument("--used", action="store_true")
    parser.add_argument("--unused-first", action="store_true")
    parser.add_argument("--shape")
    parser.add_argument("--count", type=int, default=1)
    parser.add_argument("--styles", type=int, default=1000)
    parser.add_argument("--sheets", type=int, default=64)
    parser.add_argument("--length", type=int, default=32767)
    parser.add_argument("--column", type=int, default=2000)
    parser.add_argument("--replace", nargs=2, metavar=("FROM", "TO"))
    args = parser.parse_args(argv)
    write(args)
    if args.replace:
        # A copy OUT.new whose sheet has FROM replaced by TO.
        with zipfile.ZipFile(args.out) as src, zipfile.ZipFile(args.out + ".new", "w", zipfile.ZIP_DEFLATED) as out:
            for name in src.namelist():
                data = src.read(name)
                if name == "xl/worksheets/sheet1.xml":
                    data = data.replace(args.replace[0].encode(), args.replace[1].encode())
                out.writestr(name, data)


def write(args):
    with zipfile.ZipFile(args.out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as book:
        book.writestr("[Content_Types].xml", CONTENT_TYPES)
        book.writestr("_rels/.rels", ROOT_RELS)
        book.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        if args.shape != "formats":
            book.writestr("xl/styles.xml", STYLES)
        if args.shape:
            write_crafted(book, args.shape, args.count, args.rows, args.styles, args.sheets, args.length,
                          args.column)
            return
        book.writestr("xl/workbook.xml", WORKBOOK)
        if args.shared_bytes is None and args.tiny_strings_after:
            write_sheet(book, args.rows, 0, args.empty_rows)
            write_tiny_strings_last(book, args.rows, args.tiny_strings_after)
            return
        if args.shared_bytes is None:
            write_sheet(book, args.rows, args.tiny_strings, args.empty_rows)
            write_tiny_strings_first(book, args.rows, args.tiny_strings)
            return
        offset = 0
        if args.unused_first:
            empty = len(b'<si><t></t></si>')
            fixed = len(SST_HEAD) + len(SST_TAIL) + sum(
                len(('<si><t>%s</t></si>' % s).encode())
                for s in ["Name", "City", "Born", "Photo"]
                + [t % i for i in range(args.rows) for t in ("Name %d", "City %d", "photo_%d.jpg")])
            room = args.shared_bytes - fixed
            offset = -(-room // (65536 + empty)) if room > 0 else 0
        write_sheet(book, args.rows, offset)
        write_shared_strings(book, args.rows, args.shared_bytes, args.used, args.unused_first)


def serve():
    """With --serve: one workbook for each line of the standard input (its
    arguments as a JSON list), answered by a line "ok" or "error: why", so
    that a test that needs many pays for one start of the interpreter."""
    for line in sys.stdin:
        try:
            main(json.loads(line))
            answer = "ok"
        except BaseException as error:  # argparse exits on bad arguments
            answer = "error: %r" % (error,)
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    if sys.argv[1:] == ["--serve"]:
        serve()
    else:
        main()
