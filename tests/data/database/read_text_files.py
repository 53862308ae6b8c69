#!/usr/bin/env python3
"""Reads delimited text files with Python's own csv module, as a second
reader beside the program's (with --write, writes them with it and with
the sqlite3 shell, as those writers do): the test hands over a list of files with the
character set, delimiter and header their Schema.ini section says, and gets
back, for each, the column names and the cells, or that it cannot be read.

The rules it reads by:
- A byte-order mark at the start (UTF-8, UTF-16 little- or big-endian)
  names the file's encoding, whatever is declared; else the declared one:
  "" windows-1252, "OEM" code page 850, "65001" UTF-8, "1200" UTF-16
  little-endian, "1201" big-endian.
- UTF-16 bytes of an odd count are no UTF-16 text; nor is a file declared
  UTF-16 without a mark that reads as one line although its bytes hold line
  breaks.
- Records are split by the csv module (quotes "...", doubled quotes, line
  breaks inside quotes; CR, LF and CRLF end a record); blank lines are no
  records; an empty field is an empty cell (None).
- The columns are as many as the header or the widest record has. The
  header's names are the columns' own: the first column of a name (compared
  without case) keeps it; every other column is F<n>, n its place from 1, or
  the next number whose F<n> no column has. A header name that holds a NUL
  cannot be a column's name: such a file is not read.
"""

import codecs
import csv
import io
import json
import sys

DECLARED = {"": "cp1252", "OEM": "cp850", "65001": "utf-8", "1200": "utf-16-le", "1201": "utf-16-be"}
MARKS = [(codecs.BOM_UTF8, "utf-8"), (codecs.BOM_UTF16_LE, "utf-16-le"), (codecs.BOM_UTF16_BE, "utf-16-be")]


def undefined_as_latin1(error):
    # windows-1252 leaves five bytes undefined: they read as the code point
    # of the same number.
    return "".join(chr(b) for b in error.object[error.start:error.end]), error.end


codecs.register_error("latin1-undefined", undefined_as_latin1)


def decode(data, declared):
    encoding = DECLARED[declared]
    marked = False
    for mark, name in MARKS:
        if data.startswith(mark):
            encoding, data, marked = name, data[len(mark):], True
            break
    if encoding.startswith("utf-16"):
        if len(data) % 2:
            return None
        text = data.decode(encoding, "surrogatepass")
        if not marked and ("\n" not in text and "\r" not in text) and (b"\n" in data or b"\r" in data):
            return None
        return text
    return data.decode(encoding, "latin1-undefined")


def column_names(header, count):
    names = [None] * count
    taken = set()
    for i in range(count):
        name = header[i] if i < len(header) else ""
        if name and name.lower() not in taken:
            names[i] = name
            taken.add(name.lower())
    for i in range(count):
        if names[i] is None:
            n = i + 1
            while ("F%d" % n).lower() in taken:
                n += 1
            names[i] = "F%d" % n
            taken.add(names[i].lower())
    return names


def read(entry):
    with open(entry["path"], "rb") as f:
        data = f.read()
    text = decode(data, entry["characterSet"])
    if text is None:
        return {"refused": True}
    records = [r for r in csv.reader(io.StringIO(text, newline=""), delimiter=entry["delimiter"], quotechar='"',
                                     doublequote=True, strict=False) if r]
    header = []
    if entry["header"] and records:
        header = records.pop(0)
    if any("\0" in name for name in header):
        return {"refused": True}
    count = max([len(header)] + [len(r) for r in records])
    return {"refused": False, "names": column_names(header, count),
            "rows": [[(r[c] if c < len(r) and r[c] != "" else None) for c in range(count)] for r in records]}


# Writers: Python's csv module in its dialects and quoting modes and in the
# encodings people save text in (a mark written where the encoding has one
# by habit), and the sqlite3 shell's -csv output.
WRITER_ENCODINGS = {
    "utf-8": ("utf-8", b""),
    "utf-8-sig": ("utf-8", codecs.BOM_UTF8),
    "utf-16": ("utf-16-le", codecs.BOM_UTF16_LE),
    "utf-16-le": ("utf-16-le", b""),
    "utf-16-be-marked": ("utf-16-be", codecs.BOM_UTF16_BE),
    "cp1252": ("cp1252", b""),
    "cp850": ("cp850", b""),
}
QUOTING = {"minimal": csv.QUOTE_MINIMAL, "all": csv.QUOTE_ALL, "nonnumeric": csv.QUOTE_NONNUMERIC}


def write(entry):
    header, rows = entry["header"], entry["rows"]
    if entry["writer"] == "sqlite3":
        import sqlite3
        import subprocess
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            path = folder + "/t.db"
            db = sqlite3.connect(path)
            db.execute("CREATE TABLE t (%s)" % ", ".join('"c%d"' % i for i in range(len(header))))
            db.executemany("INSERT INTO t VALUES (%s)" % ", ".join("?" * len(header)),
                           [[None if v == "" else v for v in row] for row in rows])
            db.commit()
            db.close()
            # The shell names the columns as the table does: the header is
            # put in with an AS for each.
            names = ", ".join('"c%d" AS "%s"' % (i, h.replace('"', '""')) for i, h in enumerate(header))
            out = subprocess.run(["sqlite3", "-csv", "-header", path, "SELECT %s FROM t" % names],
                                 check=True, capture_output=True).stdout
        with open(entry["path"], "wb") as f:
            f.write(out)
        return
    encoding, mark = WRITER_ENCODINGS[entry["encoding"]]
    text = io.StringIO(newline="")
    writer = csv.writer(text, dialect=entry["dialect"], quoting=QUOTING[entry["quoting"]])
    writer.writerow(header)
    writer.writerows(rows)
    with open(entry["path"], "wb") as f:
        f.write(mark + text.getvalue().encode(encoding))


def main():
    if sys.argv[1:] == ["--write"]:
        for entry in json.load(sys.stdin):
            write(entry)
        return
    entries = json.load(sys.stdin)
    json.dump([read(entry) for entry in entries], sys.stdout)


if __name__ == "__main__":
    main()
