/*
 * Renders CSV records as a paged PDF table through libharu. The first record and the definition
 * settle column widths, orientation and type size; records are then drawn one at a time, opening a
 * page whenever the current one is full. Row text is collected beside the library's content
 * stream, and a finished page is merged, compressed and moved to a temporary file, so its content
 * no longer occupies memory. Saving reads those pages back through stream callbacks, which is why
 * the spill file must stay open until the document is written.
 */
#include "pdf_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
#include <zlib.h>

namespace vexoengine {

namespace fs = std::filesystem;

// ------------------------------------------------------------ fonts

namespace {

// Preference follows the order of `names`: each name is tried in all the known folders before the
// next name is considered. Returns an empty string when nothing is found.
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
        // The error code overloads keep a missing or unreadable root from throwing; the walk of
        // that root just ends.
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
        // One slot per name, because the walk meets files in no useful order; afterwards the slots
        // are checked in order of preference. The first root with any match wins.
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

// The bold face is taken from the regular font's own folder, so both belong to one family. An
// empty `regular` means no font was found.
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
    // Without a readable bold file both paths are equal, which write_pdf_table uses to load the
    // font just once.
    f.bold = access((dir + bold).c_str(), R_OK) == 0 ? dir + bold : f.regular;
    return f;
}

namespace {

// ------------------------------------------------------------ page spill

// Finished page contents wait, compressed, in one temporary file until the
// document is written; each page's content stream then reads its stretch
// of the file.
struct SpillPart {
    // Shared by all parts and closed by PageSpill, not here.
    std::FILE* file;
    long offset;
    HPDF_UINT size;
    // Read position inside this part, counted from `offset`.
    HPDF_UINT pos = 0;
};

// The library passes the buffer size in `size` and gets the byte count back in it. The end is
// reported together with the last bytes: a part of 10000 bytes read in blocks of 4096 yields 4096,
// 4096, then 1808 with HPDF_STREAM_EOF.
HPDF_STATUS spill_read(HPDF_Stream stream, HPDF_BYTE* ptr, HPDF_UINT* size) {
    auto* part = static_cast<SpillPart*>(stream->attr);
    HPDF_UINT want = std::min(*size, part->size - part->pos);
    size_t got = 0;
    // Seek before each read, since the parts share one file position.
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
    // Moving exactly to the end is allowed; anything outside the part is an error.
    if (to < 0 || to > static_cast<long>(part->size)) return HPDF_FILE_IO_ERROR;
    part->pos = static_cast<HPDF_UINT>(to);
    return HPDF_OK;
}

HPDF_INT32 spill_tell(HPDF_Stream stream) { return static_cast<HPDF_INT32>(static_cast<SpillPart*>(stream->attr)->pos); }

HPDF_UINT32 spill_size(HPDF_Stream stream) { return static_cast<SpillPart*>(stream->attr)->size; }

// Owns the temporary file and the records describing each page's stretch of it. Library streams
// keep raw pointers to both, so this object must live until the document has been saved.
class PageSpill {
public:
    // tmpfile gives an unnamed file that disappears when closed. Check ok() before calling
    // move_out, which uses the handle unchecked.
    PageSpill() : file_(std::tmpfile()) {}
    ~PageSpill() {
        if (file_) std::fclose(file_);
    }
    bool ok() const { return file_ != nullptr; }

    // Moves the finished page's content into the file, compressed here
    // (zlib's fastest level) so that the library writes it as it is. The
    // page must be outside any text or path object (nothing more is drawn
    // on it).
    // `rows` holds the page's row text, which belongs at byte `split` of
    // the library's content stream.
    bool move_out(HPDF_Page page, const std::string& rows, size_t split) {
        auto* attr = static_cast<HPDF_PageAttr>(page->attr);
        HPDF_Dict contents = attr->contents;
        HPDF_Stream mem = contents->stream;
        // A write_fn already set marks contents that were moved before or are written specially;
        // those are refused. Each new part goes to the end of the file.
        if (!mem || contents->write_fn || std::fseek(file_, 0, SEEK_END) != 0) return false;
        long offset = std::ftell(file_);
        raw_.clear();
        if (HPDF_Stream_Seek(mem, 0, HPDF_SEEK_SET) != HPDF_OK) return false;
        HPDF_BYTE buf[8192];
        while (true) {
            HPDF_UINT n = sizeof buf;
            HPDF_STATUS st = HPDF_Stream_Read(mem, buf, &n);
            // Append before looking at the status, because the last bytes arrive together with the
            // end-of-stream code.
            raw_.append(reinterpret_cast<const char*>(buf), n);
            if (st == HPDF_STREAM_EOF) break;
            if (st != HPDF_OK) return false;
        }
        if (split > raw_.size()) return false;
        // If the page setup took 400 bytes, `split` is 400: the rows go in there, ahead of the
        // operators end_page wrote, which close the text object and draw the page number.
        raw_.insert(split, rows);
        // packed_size is first the worst-case capacity and, after compress2, the real length, so
        // that many bytes are written and not the whole buffer.
        uLongf packed_size = compressBound(static_cast<uLong>(raw_.size()));
        packed_.resize(packed_size);
        if (compress2(reinterpret_cast<Bytef*>(packed_.data()), &packed_size,
                      reinterpret_cast<const Bytef*>(raw_.data()), static_cast<uLong>(raw_.size()), 1) != Z_OK)
            return false;
        // Flushing here makes a full disk show up for this page rather than at saving.
        if (std::fwrite(packed_.data(), 1, packed_size, file_) != packed_size || std::fflush(file_) != 0)
            return false;
        parts_.push_back(
            std::make_unique<SpillPart>(SpillPart{file_, offset, static_cast<HPDF_UINT>(packed_size)}));
        HPDF_Stream reader = HPDF_CallbackReader_New(contents->mmgr, spill_read, spill_seek, spill_tell, spill_size,
                                                     parts_.back().get());
        // The old stream is freed once its replacement exists, so a failure up to here leaves the
        // page with its original content.
        if (!reader) return false;
        HPDF_Stream_Free(mem);
        // The contents dictionary and the page attributes both point at the stream; changing one
        // alone would leave the other pointing at freed memory.
        contents->stream = reader;
        attr->stream = reader;
        // Written as it is, with the filter named in the dictionary.
        contents->filter = HPDF_STREAM_FILTER_NONE;
        // The library calls this while writing the dictionary. It names the filter by hand, as the
        // data is already deflated and the library's own filter is off.
        contents->write_fn = write_flate_filter;
        return true;
    }

private:
    static HPDF_STATUS write_flate_filter(HPDF_Dict, HPDF_Stream stream) {
        return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
    }

    std::FILE* file_;
    // Held by pointer so that a part's address stays fixed when the vector grows; the callback
    // streams refer to it.
    std::vector<std::unique_ptr<SpillPart>> parts_;
    std::string raw_, packed_;
};

// ------------------------------------------------------------ the table

struct HpdfError {
    HPDF_STATUS code = 0;
    HPDF_STATUS detail = 0;
};

// Keeps the first error, as later ones may merely follow from it. It returns normally, so callers
// have to check the code themselves.
void on_hpdf_error(HPDF_STATUS code, HPDF_STATUS detail, void* data) {
    auto* e = static_cast<HpdfError*>(data);
    if (e->code == 0) {
        e->code = code;
        e->detail = detail;
    }
}

// Owns the library document. The HpdfError passed in must outlive it, because the library holds
// the pointer for its error callback.
struct Doc {
    HPDF_Doc pdf;
    explicit Doc(HpdfError* e) : pdf(HPDF_New(on_hpdf_error, e)) {}
    ~Doc() {
        if (pdf) HPDF_Free(pdf);
    }
};

size_t utf8_length(const std::string& s) {
    size_t n = 0;
    // Counts the bytes that are not continuation bytes (10xxxxxx): "é" is two bytes but counts as
    // one character.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Cell text: valid UTF-8, control characters as blanks.
std::string cell_text(const std::string& raw) {
    std::string s = valid_utf8(raw);
    // Working bytewise is fine here, since all bytes of a multibyte character are 0x80 or above.
    // The cast matters: with a signed char those bytes would be negative and pass the < 0x20 test.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return s;
}

// Lengths are in points, 72 to the inch.
constexpr double kMargin = 36;
constexpr double kPad = 3;
constexpr double kBaseSize = 9;
// The type size stops shrinking here while the columns may go on narrowing; text that no longer
// fits is then cut by show().
constexpr double kMinSize = 5;
constexpr int kMaxChars = 60;  // a wider column is cut to this many characters
constexpr uint32_t kEllipsis = 0x2026;

// One font's character widths (thousandths of the type size), each looked
// up once. Characters past the Basic Multilingual Plane are drawn as U+FFFD.
class Glyphs {
public:
    // One slot for each code point up to 0xFFFF; -1 means not looked up yet.
    explicit Glyphs(HPDF_Font font) : font_(font), cache_(0x10000, -1) {}
    HPDF_Font font() const { return font_; }
    int width(uint32_t cp) {
        int16_t& w = cache_[cp > 0xFFFF ? 0xFFFD : cp];
        if (w < 0) w = static_cast<int16_t>(HPDF_Font_GetUnicodeWidth(font_, cp > 0xFFFF ? 0xFFFD : cp));
        return w;
    }

private:
    HPDF_Font font_;
    std::vector<int16_t> cache_;
};

// The code points of valid UTF-8 text.
void decode(const std::string& s, std::vector<uint32_t>& out) {
    // Expects valid UTF-8. For "é" (C3 A9) the lead byte gives length 2 and bits 0x03; shifting in
    // 0x29 gives 0xE9. The bound on k keeps a cut-off last character from reading past the end.
    out.clear();
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
}

// "12.34" for a page coordinate.
void put_number(std::string& out, double v) {
    // Works in whole hundredths: 12.3 becomes 1230 and prints "12.30", -0.5 becomes -50 and prints
    // "-0.50". No locale is involved, so the decimal sign is a point, as PDF requires.
    long n = std::lround(v * 100);
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char digits[24];
    int k = 0;
    long whole = n / 100;
    // Digits come out lowest first and are reversed below. The do-while yields one "0" when the
    // whole part is zero.
    do {
        digits[k++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (k > 0) out += digits[--k];
    out += '.';
    out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

// Call layout() once, then for each page begin_page(), add_row() while page_full() is false, and
// end_page(). Fetch rows() and split() before the next begin_page(), which resets them. The
// definition is held by reference and must outlive the writer.
class TableWriter {
public:
    TableWriter(HPDF_Font font, HPDF_Font bold, const TableDefinition& def, HPDF_Doc pdf)
        : pdf_(pdf), regular_(font), bold_(bold), def_(def) {}

    // Lays out the columns for the first record.
    void layout(const std::vector<std::string>& first) {
        // The longest of the three lists decides, so a missing label or width does not drop a
        // column.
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
            // A column without a positive width in the definition is measured from its label and
            // its value in the first record; later records do not widen it.
            if (w <= 0) {
                w = static_cast<int>(utf8_length(labels_[i]));
                if (i < first.size()) w = std::max(w, static_cast<int>(utf8_length(first[i])));
            }
            chars[i] = std::clamp(w, 3, kMaxChars);
        }
        double digit = regular_.width('0') * kBaseSize / 1000.0;
        double natural = 0;
        for (double c : chars) natural += c * digit + 2 * kPad;
        // Portrait leaves 595 - 72 = 523 points. With a digit 5 points wide, five columns of 20
        // characters need 5 * 106 = 530, so the page turns to landscape, where 770 are usable and
        // no shrinking is needed.
        landscape_ = natural > 595 - 2 * kMargin;
        page_w_ = landscape_ ? 842 : 595;
        page_h_ = landscape_ ? 595 : 842;
        double usable = page_w_ - 2 * kMargin;
        // Ten such columns need 1060 points: the factor is 770 / 1060 = 0.73 and the type size
        // about 6.5. Twenty would give 3.3, which is raised to kMinSize.
        double factor = natural > usable ? usable / natural : 1.0;
        size_ = std::max(kMinSize, kBaseSize * factor);
        widths_.resize(columns_);
        // Padding shrinks with the text, so the widths add up to no more than the usable width.
        for (size_t i = 0; i < columns_; ++i) widths_[i] = (chars[i] * digit + 2 * kPad) * factor;
        row_h_ = size_ * 1.45;
        title_size_ = std::min(14.0, size_ + 5);
    }

    size_t columns() const { return columns_; }
    HPDF_Page page() const { return page_; }

    // Starts a page: title, label row, text mode for the rows.
    void begin_page() {
        page_ = HPDF_AddPage(pdf_);
        // show() writes its operators straight into this stream. The pointer is borrowed and
        // becomes stale once the page has been moved out.
        stream_ = static_cast<HPDF_PageAttr>(page_->attr)->stream;
        ++pages_;
        HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(page_w_));
        HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(page_h_));
        // PDF coordinates grow upwards, so y starts near the top edge and decreases.
        double y = page_h_ - kMargin;
        if (!def_.title.empty()) {
            HPDF_Page_BeginText(page_);
            HPDF_Page_SetFontAndSize(page_, bold_.font(), static_cast<HPDF_REAL>(title_size_));
            show(bold_, title_size_, cell_text(def_.title), kMargin, y - title_size_, page_w_ - 2 * kMargin, false);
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
        // Text is painted in the fill colour; without this reset the labels and rows would come
        // out grey.
        HPDF_Page_SetGrayFill(page_, 0);
        HPDF_Page_SetLineWidth(page_, 0.5f);
        HPDF_Page_MoveTo(page_, static_cast<HPDF_REAL>(kMargin), static_cast<HPDF_REAL>(y - row_h_));
        HPDF_Page_LineTo(page_, static_cast<HPDF_REAL>(kMargin + table_w), static_cast<HPDF_REAL>(y - row_h_));
        HPDF_Page_Stroke(page_);
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, bold_.font(), static_cast<HPDF_REAL>(size_));
        draw_row(bold_, labels_, y, true);
        y -= row_h_;
        // Set once for all the rows of the page, because show() writes no font operator.
        HPDF_Page_SetFontAndSize(page_, regular_.font(), static_cast<HPDF_REAL>(size_));
        y_ = y;
        // Keeps the last row clear of the page number, which end_page puts below the margin line.
        bottom_ = kMargin + 2 * size_;
        // The rows' text is collected apart and joins the content stream
        // here when the page moves out.
        rows_.clear();
        // Taken after the regular font is selected and inside the open text object, so the rows
        // inserted here later inherit both.
        split_ = HPDF_Stream_Size(stream_);
        into_rows_ = true;
    }

    const std::string& rows() const { return rows_; }
    size_t split() const { return split_; }

    // A missing page counts as full, so the first record opens page one. In portrait at size 9
    // without a title, y starts at 792.95 and the limit is 54, which leaves room for 56 rows of
    // 13.05.
    bool page_full() const { return page_ == nullptr || y_ - row_h_ < bottom_; }

    void add_row(const std::vector<std::string>& fields) {
        cells_.resize(columns_);
        // Short records are filled up with empty cells; values past the last column are ignored.
        for (size_t i = 0; i < columns_; ++i) cells_[i] = i < fields.size() ? cell_text(fields[i]) : std::string();
        draw_row(regular_, cells_, y_, false);
        y_ -= row_h_;
    }

    // Ends the page: leaves text mode, writes the page number.
    void end_page() {
        // From here text goes to the library's stream again, so the page number lands after the
        // rows. The row text object must be closed before a new one can begin.
        into_rows_ = false;
        HPDF_Page_EndText(page_);
        std::string number = "Page " + std::to_string(pages_);
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, regular_.font(), static_cast<HPDF_REAL>(size_));
        decode(number, points_);
        double w = 0;
        // Measures the number to centre it; the room passed below is the full page width, so it is
        // not cut.
        for (uint32_t cp : points_) w += regular_.width(cp) * size_ / 1000.0;
        show(regular_, size_, number, (page_w_ - w) / 2, kMargin - size_, page_w_, false);
        HPDF_Page_EndText(page_);
    }

    int pages() const { return pages_; }

private:
    // Draws `text` at (x, y) inside the open text object in the current
    // font, cut with "…" to `room` points, or ending at x + room when
    // `right`. The text operators are written directly: the font's codes
    // are the characters' Unicode values.
    void show(Glyphs& g, double size, const std::string& text, double x, double y, double room, bool right) {
        decode(text, points_);
        const double scale = size / 1000.0;
        double width = 0;
        for (uint32_t cp : points_) width += g.width(cp) * scale;
        if (width > room) {
            // Reserves space for the ellipsis first. With room 50, an ellipsis of 10 and twelve
            // characters of 5 each, the limit is 40: eight characters stay and the result is
            // exactly 50 wide.
            double limit = room - g.width(kEllipsis) * scale;
            size_t keep = 0;
            width = 0;
            while (keep < points_.size() && width + g.width(points_[keep]) * scale <= limit)
                width += g.width(points_[keep++]) * scale;
            points_.resize(keep);
            points_.push_back(kEllipsis);
            width += g.width(kEllipsis) * scale;
        }
        // `width` includes the ellipsis by now, so cut text also ends at the right edge.
        if (right) x += room - width;
        static const char hex[] = "0123456789ABCDEF";
        // Tm sets an absolute position, so no piece of text depends on the one before it. That is
        // what allows the rows to be collected apart and inserted later.
        op_.assign("1 0 0 1 ");
        put_number(op_, x);
        op_ += ' ';
        put_number(op_, y);
        op_ += " Tm <";
        for (uint32_t cp : points_) {
            // The same substitution as in Glyphs::width, so the measured and the drawn character
            // agree. Each code becomes four hex digits: 'A' is 0041.
            if (cp > 0xFFFF) cp = 0xFFFD;
            op_ += hex[cp >> 12 & 15];
            op_ += hex[cp >> 8 & 15];
            op_ += hex[cp >> 4 & 15];
            op_ += hex[cp & 15];
        }
        op_ += "> Tj\n";
        if (into_rows_)
            rows_ += op_;
        else
            HPDF_Stream_Write(stream_, reinterpret_cast<const HPDF_BYTE*>(op_.data()),
                              static_cast<HPDF_UINT>(op_.size()));
    }

    // Labels align by the first record's values; cells by their own value.
    void draw_row(Glyphs& g, const std::vector<std::string>& cells, double top, bool labels) {
        double x = kMargin;
        // Baseline: half the spare height above the row's bottom, plus a fifth of the size for
        // descenders. At size 9 and height 13.05 that is 9.225 below `top`.
        double base = top - row_h_ + (row_h_ - size_) / 2 + size_ * 0.2;
        for (size_t i = 0; i < columns_; ++i) {
            const std::string& text = cells[i];
            if (!text.empty()) {
                // A label follows its column's first value so that it sits above the data, even if
                // later cells align differently.
                bool right = labels ? numeric_[i] : looks_numeric(text);
                show(g, size_, text, x + kPad, base, widths_[i] - 2 * kPad, right);
            }
            x += widths_[i];
        }
    }

    HPDF_Doc pdf_;
    Glyphs regular_, bold_;
    const TableDefinition& def_;
    size_t columns_ = 0;
    std::vector<std::string> labels_, cells_;
    std::vector<bool> numeric_;
    std::vector<double> widths_;
    std::vector<uint32_t> points_;
    std::string op_, rows_;
    size_t split_ = 0;
    bool into_rows_ = false;
    bool landscape_ = false;
    double page_w_ = 595, page_h_ = 842, size_ = kBaseSize, title_size_ = 14, row_h_ = 13;
    HPDF_Page page_ = nullptr;
    HPDF_Stream stream_ = nullptr;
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
    // Declared before `doc` so that it is destroyed after it; the library may report into it while
    // being freed.
    HpdfError herr;
    Doc doc(&herr);
    if (!doc.pdf) {
        error = "cannot start the PDF library";
        return 1;
    }
    HPDF_SetCompressionMode(doc.pdf, HPDF_COMP_ALL);
    // Has to come before HPDF_GetFont, which could not find the "UTF-8" encoding otherwise.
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
    TableWriter table(font, bold, def, doc.pdf);
    std::vector<std::string> fields;
    // Read ahead because the layout needs the first record; the loop then draws that same record
    // as the first row.
    bool have = csv.next(fields);
    table.layout(have ? fields : std::vector<std::string>());
    long rows = 0;
    bool warned = false;
    while (have) {
        if (table.page_full()) {
            if (table.page()) {
                table.end_page();
                // Must follow end_page, which closes the text object, and precede begin_page,
                // which clears the rows.
                if (!spill.move_out(table.page(), table.rows(), table.split())) {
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
        // Library calls report failure through the callback, so the recorded code is tested after
        // each row to stop early.
        if (herr.code != 0) break;
        have = csv.next(fields);
    }
    if (!table.page()) table.begin_page();  // no record at all: the labels alone
    table.end_page();
    // After a library error the move is skipped, so the error reported below is the library's and
    // not one about the temporary file.
    if (herr.code == 0 && !spill.move_out(table.page(), table.rows(), table.split())) {
        error = "cannot write a temporary file";
        return 1;
    }
    if (herr.code != 0) {
        error = hpdf_message(herr);
        return 1;
    }

    // Written under a temporary name, renamed into place when complete.
    std::string tmp = path + ".XXXXXX";
    // mkstemp overwrites the X's in place and needs a writable, null-terminated buffer. The name
    // lies in the result's own folder, so the rename normally stays within one file system and
    // replaces an older result in one step.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create " + path;
        return 1;
    }
    // mkstemp creates the file readable by its owner alone; this lets others read the result. The
    // descriptor merely reserved the name, and the library opens the file again by path.
    fchmod(fd, 0644);
    close(fd);
    // The spilled pages are read back during this call, so `spill` must still be alive. On failure
    // the partial file is removed and an existing result stays untouched.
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
    // Filled in on success alone; after an error the caller's outcome is unchanged.
    outcome.rows = rows;
    outcome.pages = table.pages();
    return 0;
}

}  // namespace vexoengine
