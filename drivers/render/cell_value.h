// The cell value pipeline: a fetched value on its way from the fetch buffer
// to the page. It is formatted by the column's number or date format (or by
// width and decimals when numeric without a format), tested against the
// column's conditions on the fetched value, HTML-escaped when it is fetched
// text, and handed to the right cell writer.
//
// Common arguments: `col` the 0-based column; `kind` 2 for numeric columns;
// `formats`/`format_count` the run's column formats; `cond` the column's
// condition record (may be null); `width`/`decimals` the described size for
// numeric values without a format; `align` 1 CENTER, 2 LEFT, 3 RIGHT; `cell_width`
// the fixed cell width (0 for none). An empty value is a null. `date_flag` is
// accepted for callers and does not change the result. All return 0.
#pragma once

#include <string>
#include <string_view>

#include "render/html_writer.h"

struct RunContext;
class OutputStream;
struct column_format;
struct cond_format;

int html_format_col(RunContext* ctx, OutputStream* out, int col, std::string_view value, int kind,
                    int format_count, const column_format* formats, cond_format* cond,
                    std::string_view prefix, std::string_view suffix, int width, int decimals,
                    int align, int cell_width, int date_flag);

// The data cells of one column, what holds for every row (format,
// conditions, affixes, sizes) settled once per run: write() gives the bytes
// html_format_col gives with the same arguments. The arguments must outlive
// the record.
class DataCellColumn {
public:
    DataCellColumn(RunContext* ctx, int col, int kind, int format_count, const column_format* formats,
                   cond_format* cond, std::string_view prefix, std::string_view suffix, int width,
                   int decimals, int align, int cell_width, int date_flag);
    int write(OutputStream* out, std::string_view value) const;

private:
    RunContext* ctx_;
    int col_, kind_, format_count_;
    const column_format* formats_;
    cond_format* cond_;
    std::string_view prefix_, suffix_;
    int width_, decimals_, align_, cell_width_, date_flag_;
    PlainValueCell cell_;
    bool plain_;  // no format, no conditions, no cell width: the usual cell
};

// The writer choice after formatting (date, numeric and plain values).
// `raw` is the fetched value the conditions test, `text` the cell text.
int write_format_data(RunContext* ctx, OutputStream* out, int col, std::string_view raw,
                      std::string_view text, int kind, cond_format* cond, std::string_view prefix,
                      std::string_view suffix, int align, int cell_width);

// A link cell to the page `link` (a file name turned into a link by the cell
// writer); a null shows "NULL VALUE".
int html_format_href_col(RunContext* ctx, OutputStream* out, int col, std::string_view value,
                         int kind, int format_count, const column_format* formats,
                         cond_format* cond, std::string_view prefix, std::string_view suffix,
                         int width, int decimals, int align, int cell_width,
                         std::string_view link, int date_flag);

// The link cell of a drill level; the target form ("_blank") in n-tier
// level-style runs (ntiers= 1 and repstyle= 12).
int drilldown_format_href_col(RunContext* ctx, OutputStream* out, int col, std::string_view value,
                              int kind, int format_count, const column_format* formats,
                              cond_format* cond, std::string_view prefix,
                              std::string_view suffix, int width, int decimals, int align,
                              int cell_width, std::string_view link, int level, int level_count,
                              int date_flag);

// The link-cell writer choice after formatting.
int write_format_href_data(RunContext* ctx, OutputStream* out, int col, std::string_view raw,
                           std::string_view text, int kind, cond_format* cond,
                           std::string_view prefix, std::string_view suffix, int align,
                           std::string_view link, bool target);

// The cell text that html_format_col would write, built into `buffer`
// (replaced) with the fixed-width forms.
int get_html_format_col(RunContext* ctx, std::string& buffer, int col, std::string_view value,
                        int kind, int format_count, const column_format* formats,
                        cond_format* cond, std::string_view prefix, std::string_view suffix,
                        int width, int decimals, int align, int cell_width, int date_flag);

// The buffer writer choice after formatting.
int get_format_data(RunContext* ctx, std::string& buffer, int col, std::string_view raw,
                    std::string_view text, int kind, cond_format* cond, std::string_view prefix,
                    std::string_view suffix, int align, int cell_width);

// The formatted value only (labels, breadcrumbs), unescaped: number format,
// date format, "%*.*f" for numeric columns without a format (not trimmed),
// else the value unchanged.
int format_num_col(RunContext* ctx, std::string& out, std::string_view value, int kind,
                   int format_count, const column_format* formats, int width, int decimals,
                   int col);

// One master field of a master/detail level. `table_open` tells whether the
// level's master table is open and is updated. `end_index` is one past the
// level's last master field, `first_index` its first.
int write_master_data(RunContext* ctx, OutputStream* out, cond_format* cond, std::string_view label,
                      std::string_view value, std::string_view prefix, std::string_view suffix,
                      int kind, int col, int end_index, int first_index, int level_style,
                      int& table_open, int format_count, const column_format* formats, int width,
                      int decimals);

// One crosstab measure cell, right-aligned. `conds` is indexed by measure.
int format_measure_col(RunContext* ctx, OutputStream* out, int measure, double value,
                       int format_count, const column_format* formats, cond_format* conds,
                       int color_flag, int condition_flag, int bold_flag);
