#include "pdf_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <hpdf.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>

namespace vexoengine {

namespace fs = std::filesystem;

// ------------------------------------------------------------ fonts

namespace {

std::string find_font(const std::vector<const char*>& names) {
    static const char* const known[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/liberation/",
                                        "/usr/share/fonts/truetype/freefont/", "/usr/share/fonts/truetype/noto/"};
    for (const char* name : names)
        for (const char* dir : known) {
            std::string p = std::string(dir) + name;
            if (access(p.c_str(), R_OK) == 0) return p;
        }
    // Elsewhere in the font folders (another distribution's layout).
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
        std::vector<std::string> found(names.size());
        for (; !ec && it != end; it.increment(ec)) {
            std::string file = it->path().filename().string();
            for (size_t i = 0; i < names.size(); ++i)
                if (file == names[i] && found[i].empty()) found[i] = it->path().string();
        }
        for (const std::string& f : found)
            if (!f.empty()) return f;
    }
    return {};
}

}  // namespace

FontFiles find_font_files() {
    FontFiles f;
    f.regular = find_font({"DejaVuSans.ttf", "LiberationSans-Regular.ttf", "FreeSans.ttf", "NotoSans-Regular.ttf"});
    if (f.regular.empty()) return f;
    std::string dir = fs::path(f.regular).parent_path().string() + "/";
    std::string base = fs::path(f.regular).filename().string();
    const char* bold = base == "DejaVuSans.ttf"                ? "DejaVuSans-Bold.ttf"
                       : base == "LiberationSans-Regular.ttf" ? "LiberationSans-Bold.ttf"
                       : base == "FreeSans.ttf"               ? "FreeSansBold.ttf"
                                                              : "NotoSans-Bold.ttf";
    f.bold = access((dir + bold).c_str(), R_OK) == 0 ? dir + bold : f.regular;
    return f;
}

namespace {

// ------------------------------------------------------------ page spill

// Finished page contents wait in one temporary file until the document is
// written; each page's content stream then reads its stretch of the file.
struct SpillPart {
    std::FILE* file;
    long offset;
    HPDF_UINT size;
    HPDF_UINT pos = 0;
};

HPDF_STATUS spill_read(HPDF_Stream stream, HPDF_BYTE* ptr, HPDF_UINT* size) {
    auto* part = static_cast<SpillPart*>(stream->attr);
    HPDF_UINT want = std::min(*size, part->size - part->pos);
    size_t got = 0;
    if (want > 0 && std::fseek(part->file, part->offset + static_cast<long>(part->pos), SEEK_SET) == 0)
        got = std::fread(ptr, 1, want, part->file);
    part->pos += static_cast<HPDF_UINT>(got);
    *size = static_cast<HPDF_UINT>(got);
    if (got < want) return HPDF_FILE_IO_ERROR;
    return part->pos >= part->size ? HPDF_STREAM_EOF : HPDF_OK;
}

HPDF_STATUS spill_seek(HPDF_Stream stream, HPDF_INT pos, HPDF_WhenceMode mode) {
    auto* part = static_cast<SpillPart*>(stream->attr);
    long base = mode == HPDF_SEEK_SET ? 0 : mode == HPDF_SEEK_CUR ? part->pos : part->size;
    long to = base + pos;
    if (to < 0 || to > static_cast<long>(part->size)) return HPDF_FILE_IO_ERROR;
    part->pos = static_cast<HPDF_UINT>(to);
    return HPDF_OK;
}

HPDF_INT32 spill_tell(HPDF_Stream stream) { return static_cast<HPDF_INT32>(static_cast<SpillPart*>(stream->attr)->pos); }

HPDF_UINT32 spill_size(HPDF_Stream stream) { return static_cast<SpillPart*>(stream->attr)->size; }

class PageSpill {
public:
    PageSpill() : file_(std::tmpfile()) {}
    ~PageSpill() {
        if (file_) std::fclose(file_);
    }
    bool ok() const { return file_ != nullptr; }

    // Moves the finished page's content into the file. The page must be
    // outside any text or path object (nothing more is drawn on it).
    bool move_out(HPDF_Page page) {
        auto* attr = static_cast<HPDF_PageAttr>(page->attr);
        HPDF_Dict contents = attr->contents;
        HPDF_Stream mem = contents->stream;
        if (!mem || std::fseek(file_, 0, SEEK_END) != 0) return false;
        long offset = std::ftell(file_);
        HPDF_UINT total = 0;
        if (HPDF_Stream_Seek(mem, 0, HPDF_SEEK_SET) != HPDF_OK) return false;
        HPDF_BYTE buf[8192];
        while (true) {
            HPDF_UINT n = sizeof buf;
            HPDF_STATUS st = HPDF_Stream_Read(mem, buf, &n);
            if (n > 0 && std::fwrite(buf, 1, n, file_) != n) return false;
            total += n;
            if (st == HPDF_STREAM_EOF) break;
            if (st != HPDF_OK) return false;
        }
        if (std::fflush(file_) != 0) return false;
        parts_.push_back(std::make_unique<SpillPart>(SpillPart{file_, offset, total}));
        HPDF_Stream reader = HPDF_CallbackReader_New(contents->mmgr, spill_read, spill_seek, spill_tell, spill_size,
                                                     parts_.back().get());
        if (!reader) return false;
        HPDF_Stream_Free(mem);
        contents->stream = reader;
        attr->stream = reader;
        return true;
    }

private:
    std::FILE* file_;
    std::vector<std::unique_ptr<SpillPart>> parts_;
};

// ------------------------------------------------------------ the table

struct HpdfError {
    HPDF_STATUS code = 0;
    HPDF_STATUS detail = 0;
};

void on_hpdf_error(HPDF_STATUS code, HPDF_STATUS detail, void* data) {
    auto* e = static_cast<HpdfError*>(data);
    if (e->code == 0) {
        e->code = code;
        e->detail = detail;
    }
}

struct Doc {
    HPDF_Doc pdf;
    explicit Doc(HpdfError* e) : pdf(HPDF_New(on_hpdf_error, e)) {}
    ~Doc() {
        if (pdf) HPDF_Free(pdf);
    }
};

size_t utf8_length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Cell text: valid UTF-8, control characters as blanks.
std::string cell_text(const std::string& raw) {
    std::string s = valid_utf8(raw);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return s;
}

constexpr double kMargin = 36;
constexpr double kPad = 3;
constexpr double kBaseSize = 9;
constexpr double kMinSize = 5;
constexpr int kMaxChars = 60;  // a wider column is cut to this many characters
const char* const kEllipsis = "\xE2\x80\xA6";

class TableWriter {
public:
    TableWriter(HPDF_Doc pdf, HPDF_Font font, HPDF_Font bold, const TableDefinition& def)
        : pdf_(pdf), font_(font), bold_(bold), def_(def) {}

    double width_of(HPDF_Font f, double size, const std::string& s) const {
        HPDF_TextWidth tw = HPDF_Font_TextWidth(f, reinterpret_cast<const HPDF_BYTE*>(s.data()),
                                                static_cast<HPDF_UINT>(s.size()));
        return tw.width * size / 1000.0;
    }

    // Lays out the columns for the first record.
    void layout(const std::vector<std::string>& first) {
        columns_ = std::max({def_.labels.size(), def_.widths.size(), first.size()});
        labels_.resize(columns_);
        numeric_.assign(columns_, false);
        for (size_t i = 0; i < columns_; ++i) {
            labels_[i] = i < def_.labels.size() ? cell_text(def_.labels[i]) : std::string();
            numeric_[i] = i < first.size() && looks_numeric(first[i]);
        }
        std::vector<double> chars(columns_);
        for (size_t i = 0; i < columns_; ++i) {
            int w = i < def_.widths.size() ? def_.widths[i] : 0;
            if (w <= 0) {
                w = static_cast<int>(utf8_length(labels_[i]));
                if (i < first.size()) w = std::max(w, static_cast<int>(utf8_length(first[i])));
            }
            chars[i] = std::clamp(w, 3, kMaxChars);
        }
        double digit = width_of(font_, kBaseSize, "0");
        double natural = 0;
        for (double c : chars) natural += c * digit + 2 * kPad;
        landscape_ = natural > 595 - 2 * kMargin;
        page_w_ = landscape_ ? 842 : 595;
        page_h_ = landscape_ ? 595 : 842;
        double usable = page_w_ - 2 * kMargin;
        double factor = natural > usable ? usable / natural : 1.0;
        size_ = std::max(kMinSize, kBaseSize * factor);
        widths_.resize(columns_);
        for (size_t i = 0; i < columns_; ++i) widths_[i] = (chars[i] * digit + 2 * kPad) * factor;
        row_h_ = size_ * 1.45;
        title_size_ = std::min(14.0, size_ + 5);
    }

    size_t columns() const { return columns_; }
    HPDF_Page page() const { return page_; }

    // Starts a page: title, label row, text mode for the rows.
    void begin_page() {
        page_ = HPDF_AddPage(pdf_);
        ++pages_;
        HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(page_w_));
        HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(page_h_));
        double y = page_h_ - kMargin;
        if (!def_.title.empty()) {
            std::string title = fit(bold_, title_size_, cell_text(def_.title), page_w_ - 2 * kMargin);
            HPDF_Page_BeginText(page_);
            HPDF_Page_SetFontAndSize(page_, bold_, static_cast<HPDF_REAL>(title_size_));
            HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(kMargin), static_cast<HPDF_REAL>(y - title_size_),
                              title.c_str());
            HPDF_Page_EndText(page_);
            y -= title_size_ * 1.6;
        }
        // Label row: a grey band with a rule under it.
        double table_w = 0;
        for (double w : widths_) table_w += w;
        HPDF_Page_SetGrayFill(page_, 0.88f);
        HPDF_Page_Rectangle(page_, static_cast<HPDF_REAL>(kMargin), static_cast<HPDF_REAL>(y - row_h_),
                            static_cast<HPDF_REAL>(table_w), static_cast<HPDF_REAL>(row_h_));
        HPDF_Page_Fill(page_);
        HPDF_Page_SetGrayFill(page_, 0);
        HPDF_Page_SetLineWidth(page_, 0.5f);
        HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(kMargin), static_cast<HPDF_REAL>(y - row_h_));
        HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(kMargin + table_w), static_cast<HPDF_REAL>(y - row_h_));
        HPDF_Page_Stroke(page_);
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, bold_, static_cast<HPDF_REAL>(size_));
        draw_row(bold_, labels_, y);
        y -= row_h_;
        HPDF_Page_SetFontAndSize(page_, font_, static_cast<HPDF_REAL>(size_));
        y_ = y;
        bottom_ = kMargin + 2 * size_;
    }

    bool page_full() const { return page_ == nullptr || y_ - row_h_ < bottom_; }

    void add_row(const std::vector<std::string>& fields) {
        std::vector<std::string> cells(columns_);
        for (size_t i = 0; i < columns_ && i < fields.size(); ++i) cells[i] = cell_text(fields[i]);
        draw_row(font_, cells, y_);
        y_ -= row_h_;
    }

    // Ends the page: leaves text mode, writes the page number.
    void end_page() {
        HPDF_Page_EndText(page_);
        std::string number = "Page " + std::to_string(pages_);
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, font_, static_cast<HPDF_REAL>(size_));
        double w = width_of(font_, size_, number);
        HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>((page_w_ - w) / 2), static_cast<HPDF_REAL>(kMargin - size_),
                          number.c_str());
        HPDF_Page_EndText(page_);
    }

    int pages() const { return pages_; }

private:
    // Text cut with "…" to fit `room` points.
    std::string fit(HPDF_Font f, double size, const std::string& text, double room) const {
        if (width_of(f, size, text) <= room) return text;
        std::vector<size_t> cuts;  // code point starts
        for (size_t i = 0; i < text.size(); ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
        size_t lo = 0, hi = cuts.size();  // the most code points that fit with the "…"
        while (lo < hi) {
            size_t mid = (lo + hi + 1) / 2;
            size_t end = mid < cuts.size() ? cuts[mid] : text.size();
            if (width_of(f, size, text.substr(0, end) + kEllipsis) <= room)
                lo = mid;
            else
                hi = mid - 1;
        }
        return text.substr(0, lo < cuts.size() ? cuts[lo] : text.size()) + kEllipsis;
    }

    void draw_row(HPDF_Font f, const std::vector<std::string>& cells, double top) {
        double x = kMargin;
        double base = top - row_h_ + (row_h_ - size_) / 2 + size_ * 0.2;
        for (size_t i = 0; i < columns_; ++i) {
            const std::string& raw = cells[i];
            if (!raw.empty()) {
                double room = widths_[i] - 2 * kPad;
                std::string text = fit(f, size_, raw, room);
                double tx = x + kPad;
                if (numeric_[i] || looks_numeric(raw)) tx = x + widths_[i] - kPad - width_of(f, size_, text);
                HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(tx), static_cast<HPDF_REAL>(base), text.c_str());
            }
            x += widths_[i];
        }
    }

    HPDF_Doc pdf_;
    HPDF_Font font_, bold_;
    const TableDefinition& def_;
    size_t columns_ = 0;
    std::vector<std::string> labels_;
    std::vector<bool> numeric_;
    std::vector<double> widths_;
    bool landscape_ = false;
    double page_w_ = 595, page_h_ = 842, size_ = kBaseSize, title_size_ = 14, row_h_ = 13;
    HPDF_Page page_ = nullptr;
    int pages_ = 0;
    double y_ = 0, bottom_ = 0;
};

std::string hpdf_message(const HpdfError& e) {
    char text[64];
    std::snprintf(text, sizeof text, "PDF library error 0x%04X (detail %u)", static_cast<unsigned>(e.code),
                  static_cast<unsigned>(e.detail));
    return text;
}

}  // namespace

int write_pdf_table(const TableDefinition& def, CsvReader& csv, const std::string& path, PdfOutcome& outcome,
                    std::string& error) {
    FontFiles fonts = find_font_files();
    if (fonts.regular.empty()) {
        error = "no Unicode TrueType font found (DejaVu Sans, Liberation Sans, FreeSans or Noto Sans)";
        return 1;
    }
    HpdfError herr;
    Doc doc(&herr);
    if (!doc.pdf) {
        error = "cannot start the PDF library";
        return 1;
    }
    HPDF_SetCompressionMode(doc.pdf, HPDF_COMP_ALL);
    HPDF_UseUTFEncodings(doc.pdf);
    const char* regular_name = HPDF_LoadTTFontFromFile(doc.pdf, fonts.regular.c_str(), HPDF_TRUE);
    const char* bold_name =
        fonts.bold == fonts.regular ? regular_name : HPDF_LoadTTFontFromFile(doc.pdf, fonts.bold.c_str(), HPDF_TRUE);
    HPDF_Font font = regular_name ? HPDF_GetFont(doc.pdf, regular_name, "UTF-8") : nullptr;
    HPDF_Font bold = bold_name ? HPDF_GetFont(doc.pdf, bold_name, "UTF-8") : nullptr;
    if (!font || !bold) {
        error = "cannot load the font " + fonts.regular + ": " + hpdf_message(herr);
        return 1;
    }
    if (!def.title.empty()) HPDF_SetInfoAttr(doc.pdf, HPDF_INFO_TITLE, valid_utf8(def.title).c_str());

    PageSpill spill;
    if (!spill.ok()) {
        error = "cannot create a temporary file";
        return 1;
    }
    TableWriter table(doc.pdf, font, bold, def);
    std::vector<std::string> fields;
    bool have = csv.next(fields);
    table.layout(have ? fields : std::vector<std::string>());
    long rows = 0;
    bool warned = false;
    while (have) {
        if (table.page_full()) {
            if (table.page()) {
                table.end_page();
                if (!spill.move_out(table.page())) {
                    error = "cannot write a temporary file";
                    return 1;
                }
            }
            table.begin_page();
        }
        if (fields.size() > table.columns() && !warned) {
            std::printf("Warning: line %ld has %zu values for %zu columns; the values past the last column are "
                        "not shown\n",
                        csv.line(), fields.size(), table.columns());
            warned = true;
        }
        table.add_row(fields);
        ++rows;
        if (herr.code != 0) break;
        have = csv.next(fields);
    }
    if (!table.page()) table.begin_page();  // no record at all: the labels alone
    table.end_page();
    if (herr.code != 0) {
        error = hpdf_message(herr);
        return 1;
    }

    // Written under a temporary name, renamed into place when complete.
    std::string tmp = path + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create " + path;
        return 1;
    }
    fchmod(fd, 0644);
    close(fd);
    if (HPDF_SaveToFile(doc.pdf, name.data()) != HPDF_OK || herr.code != 0) {
        unlink(name.data());
        error = "cannot write " + path + ": " + hpdf_message(herr);
        return 1;
    }
    if (std::rename(name.data(), path.c_str()) != 0) {
        unlink(name.data());
        error = "cannot write " + path;
        return 1;
    }
    outcome.rows = rows;
    outcome.pages = table.pages();
    return 0;
}

}  // namespace vexoengine
