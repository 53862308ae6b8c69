#!/usr/bin/env node
// Writes the same operator's table through the JavaScript writers web
// applications export with, for the test that every undamaged workbook of
// theirs binds whole (run it again after changing them; the results are
// committed, so that the tests need none of the writers):
//
//   sheetjs.xls          SheetJS ("xlsx" on npm), bookType "biff8"
//   sheetjs-excel95.xls  SheetJS, bookType "biff5": a WRITEACCESS record of
//                        54 bytes
//   sheetjs.xlsx         SheetJS, shared strings (bookSST)
//   sheetjs-inline.xlsx  SheetJS, inline strings
//   sheetjs.xlsb         SheetJS, an Excel binary workbook (not read)
//   exceljs.xlsx         ExcelJS ("exceljs" on npm): rich text, a frozen
//                        pane, validation, an image, merged cells
//
// Run it with the writers installed beside it (npm install xlsx exceljs) or
// with NODE_PATH naming their node_modules; with file names as arguments,
// it writes only those. The kept files were made with
// xlsx 0.18.5 and exceljs 4.4.0.
//
// Each file comes with what its writer was given, cell by cell, in
// <file>.expected.json: for each sheet its rows from A1 as the program
// prints them (a date as 2021-06-30, a date-time as 2021-06-30 08:15:00, a
// time of day as 08:15:00, a boolean as true or false, an error as Excel
// writes it, a formula as its stored result; "" an empty cell).
// libxlsxwriter's file of the same table is written by
// make_libxlsxwriter_workbook.c.
'use strict';
const fs = require('fs');
const path = require('path');

const HERE = __dirname;
const ONLY = process.argv.slice(2);
const wanted = (name) => ONLY.length === 0 || ONLY.includes(name);

// The table: (header, rows of [value, kind]); kinds say how a writer is to
// store the value and how the program prints it.
const HEADER = ['Name', 'Born', 'Start', 'Stamp', 'Share', 'Price', 'Active', 'Result', 'Sum', 'Label', 'Note'];
const ROWS = 6;

function pad(n, w) {
  return String(n).padStart(w || 2, '0');
}

// A date at midnight UTC, as a day count from 1899-12-30.
function serialOf(y, m, d) {
  return (Date.UTC(y, m - 1, d) - Date.UTC(1899, 11, 30)) / 86400000;
}

function dateText(serial) {
  const t = new Date(Date.UTC(1899, 11, 30) + Math.round(serial * 86400) * 1000);
  const date = `${t.getUTCFullYear()}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())}`;
  const time = `${pad(t.getUTCHours())}:${pad(t.getUTCMinutes())}:${pad(t.getUTCSeconds())}`;
  return { date, time };
}

// The cells of row i (1..ROWS): each {v, text, kind}.
function row(i) {
  const born = serialOf(1951, 2, 2) + 400 * i;
  const start = (37 + 60 * i) / 1440; // 00:37 and an hour for each row
  const stamp = serialOf(2021, 6, 30) + i + (8 * 60 + 15 + i) / 1440;
  const share = i * 0.125;
  const price = i * 12.5;
  const errors = { 1: ['#N/A', 0x2a], 2: ['#DIV/0!', 0x07] };
  return [
    { kind: 's', v: `N${i}`, text: `N${i}` },
    { kind: 'date', v: born, text: dateText(born).date },
    { kind: 'time', v: start, text: dateText(start).time },
    { kind: 'stamp', v: stamp, text: `${dateText(stamp).date} ${dateText(stamp).time}` },
    { kind: 'percent', v: share, text: String(share) },
    { kind: 'currency', v: price, text: String(price) },
    { kind: 'b', v: i % 2 === 0, text: i % 2 === 0 ? 'true' : 'false' },
    errors[i] ? { kind: 'e', v: errors[i][0], code: errors[i][1], text: errors[i][0] }
              : { kind: 'n', v: i * 1.5, text: String(i * 1.5) },
    { kind: 'fn', f: `F${i + 1}*2`, v: price * 2, text: String(price * 2) },
    { kind: 'fs', f: `"t"&(ROW()-1)`, v: `t${i}`, text: `t${i}` },
    { kind: 's', v: `note ${i}`, text: `note ${i}` },
  ];
}

const FORMATS = {
  date: 'yyyy-mm-dd',
  time: 'h:mm',
  stamp: 'yyyy-mm-dd hh:mm:ss',
  percent: '0.0%',
  currency: '"$"#,##0.00',
};

// The other sheets: "Hidden" (a hidden sheet), "Offset" (its table from
// C5) and "Wide" (as many columns as the format holds, 2,000 in an .xlsx).
function otherSheets(wide) {
  const hidden = [['Key', 'Value'], ['a', 1], ['b', 2]];
  const offset = [['Code', 'Count'], ['x', 10], ['y', 20], ['z', 30]];
  const wideRows = [[], []];
  for (let c = 0; c < wide; ++c) {
    wideRows[0].push(`C${c + 1}`);
    wideRows[1].push(c * 7);
  }
  return { hidden, offset, wideRows };
}

// What the program prints: rows from A1, "" for an empty cell.
function expected(merged, wide) {
  const table = [HEADER.slice()];
  for (let i = 1; i <= ROWS; ++i)
    table.push(row(i).map((c) => c.text));
  if (merged) // the Note of the last row lies under the merge above it
    table[ROWS][10] = '';
  const o = otherSheets(wide);
  const offset = [];
  for (let r = 0; r < 4; ++r)
    offset.push([]);
  for (const r of o.offset)
    offset.push(['', '', ...r.map(String)]);
  return {
    Table: table,
    Hidden: o.hidden.map((r) => r.map(String)),
    Offset: offset,
    Wide: o.wideRows.map((r) => r.map(String)),
  };
}

function writeExpected(file, sheets) {
  const lines = Object.keys(sheets).map(
    (name) => `${JSON.stringify(name)}: [\n${sheets[name].map((r) => '  ' + JSON.stringify(r)).join(',\n')}\n]`);
  fs.writeFileSync(file + '.expected.json', `{\n${lines.join(',\n')}\n}\n`);
}

function sheetjs() {
  const XLSX = require('xlsx');
  const make = (wide) => {
    const book = XLSX.utils.book_new();
    const sheet = {};
    HEADER.forEach((h, c) => { sheet[XLSX.utils.encode_cell({ r: 0, c })] = { t: 's', v: h }; });
    for (let i = 1; i <= ROWS; ++i) {
      row(i).forEach((cell, c) => {
        const at = XLSX.utils.encode_cell({ r: i, c });
        if (cell.kind === 's')
          sheet[at] = { t: 's', v: cell.v };
        else if (cell.kind === 'b')
          sheet[at] = { t: 'b', v: cell.v };
        else if (cell.kind === 'e')
          sheet[at] = { t: 'e', v: cell.code, w: cell.v };
        else if (cell.kind === 'fn')
          sheet[at] = { t: 'n', v: cell.v, f: cell.f };
        else if (cell.kind === 'fs')
          sheet[at] = { t: 's', v: cell.v, f: cell.f };
        else
          sheet[at] = { t: 'n', v: cell.v, z: FORMATS[cell.kind] };
      });
    }
    sheet.A2.c = [{ a: 'Tester', t: 'A comment' }];
    sheet.A3.l = { Target: 'https://example.com/n2', Tooltip: 'link' };
    sheet['!ref'] = XLSX.utils.encode_range({ s: { r: 0, c: 0 }, e: { r: ROWS, c: HEADER.length - 1 } });
    // A merge keeps the value of its first cell only.
    sheet['!merges'] = [{ s: { r: ROWS - 1, c: 10 }, e: { r: ROWS, c: 10 } }];
    delete sheet[XLSX.utils.encode_cell({ r: ROWS, c: 10 })];
    sheet['!autofilter'] = { ref: sheet['!ref'] };
    sheet['!rows'] = [];
    sheet['!rows'][3] = { hidden: true };
    sheet['!cols'] = [{ wch: 12 }, { wch: 14 }];
    XLSX.utils.book_append_sheet(book, sheet, 'Table');
    const o = otherSheets(wide);
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(o.hidden), 'Hidden');
    const offset = XLSX.utils.aoa_to_sheet(o.offset, { origin: 'C5' });
    XLSX.utils.book_append_sheet(book, offset, 'Offset');
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(o.wideRows), 'Wide');
    XLSX.utils.book_set_sheet_visibility(book, 'Hidden', 1);
    return book;
  };
  const outputs = [
    ['sheetjs.xls', { bookType: 'biff8' }, 256],
    ['sheetjs-excel95.xls', { bookType: 'biff5' }, 256],
    ['sheetjs.xlsx', { bookType: 'xlsx', bookSST: true, compression: true }, 2000],
    ['sheetjs-inline.xlsx', { bookType: 'xlsx', bookSST: false, compression: true }, 2000],
    ['sheetjs.xlsb', { bookType: 'xlsb', compression: true }, 2],
  ];
  for (const [name, options, wide] of outputs) {
    if (!wanted(name))
      continue;
    const file = path.join(HERE, name);
    XLSX.writeFile(make(wide), file, options);
    if (options.bookType !== 'xlsb') // a format the program does not read
      writeExpected(file, expected(true, wide));
  }
}

async function exceljs() {
  if (!wanted('exceljs.xlsx'))
    return;
  const ExcelJS = require('exceljs');
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet('Table', { views: [{ state: 'frozen', ySplit: 1 }] });
  sheet.addRow(HEADER);
  for (let i = 1; i <= ROWS; ++i) {
    const values = row(i).map((cell) => {
      switch (cell.kind) {
        case 's':
        case 'b':
        case 'n':
          return cell.v;
        case 'e':
          return { error: cell.v };
        case 'fn':
        case 'fs':
          return { formula: cell.f, result: cell.v };
        default: {
          return cell.v;
        }
      }
    });
    const added = sheet.addRow(values);
    row(i).forEach((cell, c) => {
      if (FORMATS[cell.kind])
        added.getCell(c + 1).numFmt = FORMATS[cell.kind];
    });
  }
  // Rich text, a comment, a hyperlink, validation, a merge, a hidden row,
  // a filter and an image.
  sheet.getCell('A2').value = { richText: [{ text: 'N', font: { bold: true } }, { text: '1' }] };
  sheet.getCell('A2').note = 'A comment';
  sheet.getCell('A3').value = { text: 'N2', hyperlink: 'https://example.com/n2' };
  sheet.getCell('G2').dataValidation = { type: 'list', allowBlank: true, formulae: ['"TRUE,FALSE"'] };
  sheet.mergeCells(`K${ROWS}:K${ROWS + 1}`);
  sheet.getRow(4).hidden = true;
  sheet.autoFilter = `A1:K${ROWS + 1}`;
  const png = Buffer.from(
    '89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
    '1f15c4890000000d49444154789c6360f80f0000010101001876e21a0000000049454e44ae426082', 'hex');
  const image = book.addImage({ buffer: png, extension: 'png' });
  sheet.addImage(image, 'M2:N4');
  const o = otherSheets(2000);
  const hidden = book.addWorksheet('Hidden', { state: 'hidden' });
  o.hidden.forEach((r) => hidden.addRow(r));
  const offset = book.addWorksheet('Offset');
  o.offset.forEach((r, i) => { offset.getRow(5 + i).values = [undefined, undefined, ...r]; });
  const wide = book.addWorksheet('Wide');
  o.wideRows.forEach((r) => wide.addRow(r));
  const file = path.join(HERE, 'exceljs.xlsx');
  await book.xlsx.writeFile(file);
  writeExpected(file, expected(true, 2000));
  // The same table as make_libxlsxwriter_workbook.c writes it.
  writeExpected(path.join(HERE, 'libxlsxwriter.xlsx'), expected(true, 2000));
}

sheetjs();
exceljs().catch((e) => { console.error(e); process.exit(1); });
