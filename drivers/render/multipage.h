// Multi-page output: page breaks with navigation bars, one-page headings, the
// last page with its fixed-name copy, and the definition index page.
//
// Page names, base B (the output name) and part number p:
//   page 1      B.html (B.xls with office97= 1, B.htm in a frame presentation)
//   page k >= 2 B__{k-1}.htm, in a compound presentation B__r{p}_{k-1}.htm
//   last copy   B__last.htm,  in a compound presentation B__r{p}_last.htm
// File paths use the same patterns on the full path base (folder and B).
//
// Page slots own their streams. Inside a compound presentation the slot
// holds the presentation page: the first break moves it to the first-page
// holder (it stays open) and last_page moves it back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct RunContext;
class OutputStream;
struct cond_format;

// Name of page `page` (from 1) for base `base`, as linked from other pages.
std::string page_file_name(RunContext* ctx, const std::string& base, int page, int part);
// Name of the copy of the last page.
std::string last_page_name(RunContext* ctx, const std::string& base, int part);

// Ends page n of a report and opens page n + 1 (or, in one-page mode, writes a
// heading into the same file). `page_name` receives the new current page name,
// `page_path` the new page's path. 0, or -1 with the error pending when a page
// cannot be closed or the next cannot be created.
int write_table_header(RunContext* ctx, std::unique_ptr<OutputStream>& page,
                       std::unique_ptr<OutputStream>& first, const std::string& path_base,
                       std::string& page_name, std::string& page_path,
                       const std::vector<std::string>& labels, const std::vector<int>& widths,
                       const std::vector<int>& alignments, int first_column, int column_count,
                       int n, int part);

// Crosstab page break. `header` writes the crosstab column header on the new
// page (the crosstab engine passes its header writer with its arguments).
int write_xtab_page_break(RunContext* ctx, std::unique_ptr<OutputStream>& page,
                          std::unique_ptr<OutputStream>& first, const std::string& path_base,
                          std::string& page_path,
                          const std::function<int(RunContext*, OutputStream*)>& header, int n,
                          int part);

// Finishes page n: navigation bar, page number row, page end, close (not of
// page 1 in a compound presentation); announces the output after page 2
// outside presentations. 0, or -1 when the close fails.
int html_page_break(RunContext* ctx, OutputStream* out, const std::string& base, int n, int part);

// One-page heading for page n. 0 or -1 when a write failed.
int html_onepage_break(RunContext* ctx, OutputStream* out, int n);

// Finishes the last page after n breaks (navigation, page number, page end).
int html_last_break(RunContext* ctx, OutputStream* out, const std::string& base, int n, int part);

// End of run: finishes and closes the last page (and the companion page),
// copies the last page to its fixed name, announces the output unless that
// happened at the second break, and mails the alerts. 0, or -1 when a close
// fails (nothing after it is done).
int last_page(RunContext* ctx, std::unique_ptr<OutputStream>& page,
              std::unique_ptr<OutputStream>& first, OutputStream* companion, int n,
              int column_count, int part, const std::string& path_base,
              const std::string& page_path, const std::string& saved_base, cond_format* conds);

// One entry of the definition index page (the run's listing stream
// `out_file`, created by the first entry). 0, or -1 when the page cannot be
// created.
int one_page_html(RunContext* ctx, const std::string& name, const std::string& mtime,
                  const std::string& owner, const std::string& description, int kind, int index);
