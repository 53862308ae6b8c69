/* Writes libxlsxwriter.xlsx: the operator's table of make_js_workbooks.js
 * (which writes what it holds, libxlsxwriter.xlsx.expected.json) through
 * libxlsxwriter (Debian's libxlsxwriter-dev, 1.1.4 for the kept file), with
 * rich text, a comment, a hyperlink, validation, a merge, a hidden row, a
 * filter, a frozen pane, an image and a chart; a hidden sheet, a table
 * from C5 and one of 2,000 columns. The file is committed, so that the
 * tests need no writer:
 *
 *   cc make_libxlsxwriter_workbook.c -o /tmp/make-lxw -lxlsxwriter && /tmp/make-lxw
 */
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <xlsxwriter.h>

#define ROWS 6

/* Counts whole days from 1899-12-30 (year -1 after 1900, month 11, day 30), the spreadsheet day
   serial. For example, 1900-01-01 gives 2. timegm reads both dates as UTC, so no clock shift can
   move the difference. */
static double serialOf(int y, int m, int d)
{
    struct tm t = {0};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    struct tm epoch = {0};
    epoch.tm_year = -1;
    epoch.tm_mon = 11;
    epoch.tm_mday = 30;
    return round((double)(timegm(&t) - timegm(&epoch)) / 86400.0);
}

int main(void)
{
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                              "\0\0\0\rIDATx\x9c" "c`\xf8\x0f\0\0\x01\x01\x01\0\x18v\xe2\x1a\0\0\0\0IEND\xae" "B`\x82";
    const char *header[] = {"Name", "Born", "Start", "Stamp", "Share", "Price",
                            "Active", "Result", "Sum", "Label", "Note"};
    char image[] = "/tmp/make-lxw-XXXXXX.png";
    /* The last 4 characters, ".png", stay as given, and only the X's are replaced. */
    int fd = mkstemps(image, 4);
    FILE *out = fdopen(fd, "wb");
    /* Subtracting 1 leaves out the literal's closing NUL, while the NUL bytes inside the data are
       still written. */
    fwrite(png, 1, sizeof png - 1, out);
    fclose(out);

    lxw_workbook *book = workbook_new("libxlsxwriter.xlsx");
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Table");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *time = workbook_add_format(book);
    format_set_num_format(time, "h:mm");
    lxw_format *stamp = workbook_add_format(book);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    lxw_format *percent = workbook_add_format(book);
    format_set_num_format(percent, "0.0%");
    lxw_format *currency = workbook_add_format(book);
    format_set_num_format(currency, "\"$\"#,##0.00");
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);

    /* Row 0 holds the 11 headers, so data rows run from 1 to ROWS. */
    for (int c = 0; c < 11; ++c)
        worksheet_write_string(sheet, 0, c, header[c], NULL);
    for (int i = 1; i <= ROWS; ++i) {
        char text[64];
        snprintf(text, sizeof text, "N%d", i);
        worksheet_write_string(sheet, i, 0, text, NULL);
        /* Birth dates are 400 days apart. */
        worksheet_write_number(sheet, i, 1, serialOf(1951, 2, 2) + 400 * i, date);
        /* A time is a fraction of a day in minutes over 1440. For example, i=1 gives 97/1440,
           shown as 1:37. */
        worksheet_write_number(sheet, i, 2, (37.0 + 60 * i) / 1440, time);
        /* The stamps are one day and one minute apart. For example, i=1 gives 2021-07-01 08:16. */
        worksheet_write_number(sheet, i, 3, serialOf(2021, 6, 30) + i + (8 * 60 + 15 + i) / 1440.0, stamp);
        worksheet_write_number(sheet, i, 4, i * 0.125, percent);
        worksheet_write_number(sheet, i, 5, i * 12.5, currency);
        worksheet_write_boolean(sheet, i, 6, i % 2 == 0, NULL);
        /* Rows 1 and 2 carry formulas whose stored results are errors, and the other rows carry
           plain numbers. */
        if (i == 1)
            worksheet_write_formula_str(sheet, i, 7, "=NA()", NULL, "#N/A");
        else if (i == 2)
            worksheet_write_formula_str(sheet, i, 7, "=1/0", NULL, "#DIV/0!");
        else
            worksheet_write_number(sheet, i, 7, i * 1.5, NULL);
        char formula[64];
        snprintf(formula, sizeof formula, "=F%d*2", i + 1);
        /* The stored result is twice the Price cell, i*12.5, so i=2 stores 50. */
        worksheet_write_formula_num(sheet, i, 8, formula, NULL, i * 25.0);
        snprintf(text, sizeof text, "t%d", i);
        /* The same formula is in every row, and its stored result is "t" followed by the row's
           index. */
        worksheet_write_formula_str(sheet, i, 9, "=\"t\"&(ROW()-1)", NULL, text);
        snprintf(text, sizeof text, "note %d", i);
        /* Only rows 1 to 4 get a plain Note, because the last two rows share the merged cell
           below. */
        if (i < ROWS - 1)
            worksheet_write_string(sheet, i, 10, text, NULL);
    }
    /* The Note of the last two rows: one merged cell. */
    worksheet_merge_range(sheet, ROWS - 1, 10, ROWS, 10, "note 5", NULL);
    lxw_rich_string_tuple first = {.format = bold, .string = "N"};
    lxw_rich_string_tuple second = {.format = NULL, .string = "1"};
    lxw_rich_string_tuple *rich[] = {&first, &second, NULL};
    /* Rewrites A2 with the same text "N1", with its "N" in bold. */
    worksheet_write_rich_string(sheet, 1, 0, rich, NULL);
    worksheet_write_comment(sheet, 1, 0, "A comment");
    worksheet_write_url_opt(sheet, 2, 0, "https://example.com/n2", NULL, "N2", "link");
    lxw_data_validation validation = {.validate = LXW_VALIDATION_TYPE_LIST,
                                      .value_list = (char *[]){"TRUE", "FALSE", NULL}};
    worksheet_data_validation_cell(sheet, 1, 6, &validation);
    lxw_row_col_options hidden = {.hidden = 1};
    /* Row index 3 is the N3 row. */
    worksheet_set_row_opt(sheet, 3, LXW_DEF_ROW_HEIGHT, NULL, &hidden);
    /* The filter spans the header and all six data rows across the 11 columns. */
    worksheet_autofilter(sheet, 0, 0, ROWS, 10);
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_insert_image(sheet, 1, 12, image);
    lxw_chart *chart = workbook_add_chart(book, LXW_CHART_COLUMN);
    /* Rows A2:A7 are zero-based rows 1 to 6, the data rows. */
    chart_add_series(chart, "=Table!$A$2:$A$7", "=Table!$F$2:$F$7");
    worksheet_insert_chart(sheet, 8, 12, chart);

    /* This second sheet is hidden once it is written. */
    lxw_worksheet *hiddenSheet = workbook_add_worksheet(book, "Hidden");
    worksheet_write_string(hiddenSheet, 0, 0, "Key", NULL);
    worksheet_write_string(hiddenSheet, 0, 1, "Value", NULL);
    worksheet_write_string(hiddenSheet, 1, 0, "a", NULL);
    worksheet_write_number(hiddenSheet, 1, 1, 1, NULL);
    worksheet_write_string(hiddenSheet, 2, 0, "b", NULL);
    worksheet_write_number(hiddenSheet, 2, 1, 2, NULL);
    worksheet_hide(hiddenSheet);

    /* The table starts at C5 (row 4, column 2) and leaves the rows and columns before it empty. */
    lxw_worksheet *offset = workbook_add_worksheet(book, "Offset");
    worksheet_write_string(offset, 4, 2, "Code", NULL);
    worksheet_write_string(offset, 4, 3, "Count", NULL);
    const char *codes[] = {"x", "y", "z"};
    for (int r = 0; r < 3; ++r) {
        worksheet_write_string(offset, 5 + r, 2, codes[r], NULL);
        worksheet_write_number(offset, 5 + r, 3, 10 * (r + 1), NULL);
    }

    lxw_worksheet *wide = workbook_add_worksheet(book, "Wide");
    /* The 2,000 columns run far past column Z. Each holds a header C1, C2 and so on, and the
       number c*7. */
    for (int c = 0; c < 2000; ++c) {
        char name[16];
        snprintf(name, sizeof name, "C%d", c + 1);
        worksheet_write_string(wide, 0, c, name, NULL);
        worksheet_write_number(wide, 1, c, c * 7, NULL);
    }
    /* workbook_close writes the file, and its error decides the exit status. */
    lxw_error error = workbook_close(book);
    /* The temporary image file is removed only after the workbook is closed. */
    remove(image);
    return error == LXW_NO_ERROR ? 0 : 1;
}
