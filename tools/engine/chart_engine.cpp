/*
 * Turns a chart command line into a GIF and a PNG drawn with gd. chart_engine_main hands one
 * ChartData first to read_chart_command, which fills it from the arguments and the "@" files
 * through one of three readers, and then to draw_chart, which paints it on a Canvas and writes
 * both files. The readers must set the categories before init_series sizes the value and presence
 * tables, because the drawing code indexes both as [series][category] without further checks.
 * Failures travel up as false with a text in `error`, and the entry function alone prints it.
 */
#include "chart_engine.h"

#include <gd.h>
#include <gdfonts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/text_utils.h"

namespace vexoengine {

namespace {

constexpr int kMaxSize = 9999;

// `ok` tells only whether the file could be opened, so an empty file gives true and an empty text.
// Callers have to judge the content themselves.
std::string read_whole(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The ';' items of a text; a trailing ';' ends the last item.
std::vector<std::string> items_of(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t semi = text.find(';', start);
        if (semi == std::string::npos) {
            // "a;b;" gives two items because nothing follows the last ';', while "a;;b" gives
            // three with an empty one in the middle. Empty items must stay, since an item's
            // position decides which cell or name it is.
            if (start < text.size()) items.push_back(text.substr(start));
            break;
        }
        items.push_back(text.substr(start, semi - start));
        start = semi + 1;
    }
    // This runs after the split, so a change to an item's text cannot move the item boundaries.
    for (auto& item : items) {
        replacesemibyfix(item);
        while (!item.empty() && (item.back() == '\n' || item.back() == '\r')) item.pop_back();
    }
    return items;
}

bool starts_with(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// Accepts a whole decimal number from 1 to kMaxSize and leaves `out` alone otherwise. "620px"
// fails because strtol stops before the end, and a number too big for long fails the range check
// because strtol returns the largest long.
bool read_size(const std::string& text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 1 || v > kMaxSize) return false;
    out = static_cast<int>(v);
    return true;
}

// One value text: a number, or missing ("NULL", empty).
bool read_value(const std::string& text, double& value) {
    // "NULL" counts anywhere in the text, so blanks around it do no harm. On false `value` is
    // untouched, and callers leave the cell marked as missing.
    if (text.empty() || text.find("NULL") != std::string::npos) return false;
    value = read_double(text);
    return true;
}

// An "@file" argument: the file's items. The first item is the axis name.
bool read_axis_file(const std::string& argument, std::vector<std::string>& items, std::string& error) {
    bool ok = false;
    std::string text = read_whole(argument.substr(1), ok);
    if (!ok) {
        error = "cannot read axis file " + argument.substr(1);
        return false;
    }
    items = items_of(text);
    // Callers read items[0] as the axis name without looking at the size, so at least one item has
    // to be there on success.
    if (items.empty()) {
        error = "empty axis file " + argument.substr(1);
        return false;
    }
    return true;
}

// Gives both tables one row per series and one column per category, with every cell missing until
// a reader sets it. Call it after chart.categories is final.
void init_series(ChartData& chart, size_t series) {
    chart.values.assign(series, std::vector<double>(chart.categories.size(), 0.0));
    chart.present.assign(series, std::vector<char>(chart.categories.size(), 0));
}

// Reads the grouped form, where one flat values file covers the full cross product of the axes.
// The first dimension becomes the categories, and each combination of the remaining dimensions and
// measures becomes a series.
bool read_grouped(const std::vector<std::string>& axis_args, const std::string& values_arg, ChartData& chart,
                  std::string& error) {
    // Measures first, then the dimensions from the last to the first.
    std::vector<std::vector<std::string>> axes(axis_args.size());
    for (size_t i = 0; i < axis_args.size(); ++i)
        if (!read_axis_file(axis_args[i], axes[i], error)) return false;
    if (axes.size() < 2) {
        error = "a chart needs a measure axis and a dimension";
        return false;
    }
    std::reverse(axes.begin(), axes.end());  // dimensions first, measures last
    // n is both the number of dimensions and the index of the measure axis.
    const size_t n = axes.size() - 1;
    const std::vector<std::string>& measures = axes[n];
    // Item 0 is the axis label, so an axis needs two items to hold one measure. This also keeps
    // the divisor measures.size() - 1 below from being zero.
    if (measures.size() < 2) {
        error = "no measure on the measure axis";
        return false;
    }
    chart.value_label = measures[0];
    chart.category_label = axes[0][0];
    chart.categories.assign(axes[0].begin() + 1, axes[0].end());
    // Multiplies the entry counts without the labels: 3 categories, 2 regions and 2 measures give
    // 12 cells. A dimension that has just its name makes the product 0.
    size_t cells = 1;
    for (const auto& axis : axes) cells *= axis.size() - 1;
    bool ok = false;
    std::vector<std::string> values = items_of(read_whole(values_arg.substr(1), ok));
    if (!ok) {
        error = "cannot read values file " + values_arg.substr(1);
        return false;
    }
    // Cells carry no key, just their position, so a count that is off by one would put values
    // under wrong names. Hence the exact match.
    if (values.size() != cells) {
        error = "values file holds " + std::to_string(values.size()) + " cells, the axes give " + std::to_string(cells);
        return false;
    }
    // Every combination of the other dimensions and the measures is a series.
    const size_t per_category = cells / std::max<size_t>(chart.categories.size(), 1);
    chart.series.clear();
    // Takes the series number apart like a number with mixed digits, the measure being the fastest
    // and the last dimension the next. With 2 regions and 2 measures, s = 2 gives measure 2 % 2 =
    // 0 and rest 1, so the name is the second region with the first measure. If a further
    // dimension is empty, per_category is 0 and the loop never divides by its count.
    for (size_t s = 0; s < per_category; ++s) {
        std::string name;
        size_t rest = s;
        std::vector<std::string> parts;
        const size_t measure = rest % (measures.size() - 1);
        rest /= measures.size() - 1;
        // Stops before axes[0], which supplies the categories. Inserting at the front puts the
        // names back into dimension order although the digits come out last dimension first.
        for (size_t d = n - 1; d >= 1; --d) {
            const size_t count = axes[d].size() - 1;
            parts.insert(parts.begin(), axes[d][1 + rest % count]);
            rest /= count;
        }
        // A lone measure would repeat the same word in each series name, so it is left out unless
        // there is no other part to name the series by.
        if (measures.size() - 1 > 1 || parts.empty()) parts.push_back(measures[1 + measure]);
        for (size_t p = 0; p < parts.size(); ++p) name += (p ? " " : "") + parts[p];
        chart.series.push_back(name);
    }
    init_series(chart, chart.series.size());
    for (size_t c = 0; c < cells; ++c) {
        // Uses the same order as the names above: with 4 series per category, cell 7 is category
        // 1, series 3.
        const size_t category = c / per_category, s = c % per_category;
        double v = 0;
        if (read_value(values[c], v)) {
            chart.values[s][category] = v;
            chart.present[s][category] = 1;
        }
    }
    return true;
}

// Reads the combo form, one values file per sub-chart over a shared category axis. `at` is the
// index of the text that holds the value label and the series names. Width and height keep the
// defaults of ChartData, as this form has no size arguments.
bool read_combo(const std::vector<std::string>& args, size_t at, const std::string& category_arg, ChartData& chart,
                std::string& error) {
    std::vector<std::string> categories;
    if (!read_axis_file(category_arg, categories, error)) return false;
    chart.category_label = categories[0];
    chart.categories.assign(categories.begin() + 1, categories.end());
    if (at + 1 >= args.size()) {
        error = "combo chart without sub-charts";
        return false;
    }
    std::vector<std::string> axis2 = items_of(args[at]);
    chart.value_label = axis2.empty() ? "" : axis2[0];
    // "2,S,1" then ".." S times, the numbers 0..S-1 and S.
    const std::string& shape = args[at + 1];
    // For "2,3,1" the text after the first comma is "3,1", and atoi stops at the next comma and
    // gives 3. Without a comma find returns npos, npos + 1 wraps to 0, and the whole text is read.
    int subcharts = std::atoi(shape.substr(shape.find(',') + 1).c_str());
    if (subcharts < 1 || subcharts > 15) {
        error = "bad sub-chart count " + shape;
        return false;
    }
    // Skips the axis text and the shape (2), the ".." and the numbers (S each) and the final S
    // (1). With S = 3 the first file is at + 9.
    size_t i = at + 2 + 2 * static_cast<size_t>(subcharts) + 1;
    chart.series.clear();
    init_series(chart, static_cast<size_t>(subcharts));
    for (int s = 0; s < subcharts; ++s, ++i) {
        if (i >= args.size() || !starts_with(args[i], "@")) {
            error = "missing sub-chart file";
            return false;
        }
        bool ok = false;
        std::vector<std::string> values = items_of(read_whole(args[i].substr(1), ok));
        if (!ok) {
            error = "cannot read sub-chart file " + args[i].substr(1);
            return false;
        }
        chart.series.push_back(static_cast<size_t>(s + 1) < axis2.size() ? axis2[s + 1] : "");
        // Unlike the grouped form, the count need not match: a short file leaves its last
        // categories missing and surplus cells are ignored.
        for (size_t c = 0; c < chart.categories.size() && c < values.size(); ++c) {
            double v = 0;
            if (read_value(values[c], v)) {
                chart.values[s][c] = v;
                chart.present[s][c] = 1;
            }
        }
    }
    return true;
}

// Reads the form with the values in the arguments themselves, as a single series named VALUE. The
// values stand four places after the axis text. The chart keeps its default size.
bool read_nogroup(const std::vector<std::string>& args, size_t at, ChartData& chart, std::string& error) {
    if (at + 4 >= args.size() || args[at + 1] != "None;VALUE") {
        error = "bad single-row chart arguments";
        return false;
    }
    std::vector<std::string> axis = items_of(args[at]);
    chart.value_label = axis.empty() ? "" : axis[0];
    if (axis.size() > 1) chart.categories.assign(axis.begin() + 1, axis.end());
    std::vector<std::string> values = items_of(args[at + 4]);
    // Without names on the axis, the values are numbered from "1", so that each one still has a
    // category to be stored under.
    if (chart.categories.empty())
        for (size_t i = 0; i < values.size(); ++i) chart.categories.push_back(std::to_string(i + 1));
    chart.series = {"VALUE"};
    init_series(chart, 1);
    for (size_t c = 0; c < chart.categories.size() && c < values.size(); ++c) {
        double v = 0;
        if (read_value(values[c], v)) {
            chart.values[0][c] = v;
            chart.present[0][c] = 1;
        }
    }
    return true;
}

}  // namespace

bool read_chart_command(const std::vector<std::string>& args, ChartData& chart, std::string& error) {
    // Seven arguments guarantee that args[5] and args[6] exist, so the optional template can be
    // skipped below without another size check.
    if (args.size() < 7 || args[4] != "--") {
        error = "expected descriptor folder, descriptor, output base, title, -- and the axes";
        return false;
    }
    const std::string& descriptor = args[1];
    // "pie" is tested first, so a descriptor name holding both words gives a pie.
    chart.kind = descriptor.find("pie") != std::string::npos    ? ChartKind::pie
                 : descriptor.find("line") != std::string::npos ? ChartKind::line
                                                                : ChartKind::bar;
    chart.output_base = args[2];
    if (chart.output_base.empty()) {
        error = "no output base";
        return false;
    }
    // Keeps the text before the first marker. Without one, find returns npos and the whole title
    // stays.
    chart.title = args[3].substr(0, args[3].find("#+#+"));
    size_t at = 5;
    if (!starts_with(args[at], ";")) ++at;  // the parameter template
    if (at >= args.size() || !starts_with(args[at], ";")) {
        error = "no axis specification";
        return false;
    }
    ++at;
    std::vector<std::string> files;
    while (at < args.size() && starts_with(args[at], "@")) files.push_back(args[at++]);
    // Gives an empty text past the end, so the form tests below simply fail on a short command
    // line. The string is static because a reference to it is returned.
    auto arg = [&](size_t i) -> const std::string& {
        static const std::string none;
        return i < args.size() ? args[i] : none;
    };
    if (files.empty()) return read_nogroup(args, at, chart, error);
    size_t tail = 0;  // index of the order word
    std::string values;
    // Tells the forms apart by what follows the run of "@" files. After "-" "-" the values file
    // comes separately.
    if (arg(at) == "-" && arg(at + 1) == "-" && starts_with(arg(at + 2), "@")) {
        values = arg(at + 2);
        tail = at + 3;
    } else if (arg(at) == "3,1,2" || arg(at) == "2,1") {
        // Without the dashes the values file directly follows the axis files and was collected
        // with them, so the last entry is taken back out.
        values = files.back();
        files.pop_back();
        tail = at;
    } else {
        // Combo has exactly one "@" file before its axis text, the categories.
        if (files.size() != 1) {
            error = "unexpected argument " + arg(at);
            return false;
        }
        return read_combo(args, at, files[0], chart, error);
    }
    // Matters for the form with dashes; the other one was recognised by this very word.
    if (arg(tail) != "3,1,2" && arg(tail) != "2,1") {
        error = "bad axis order " + arg(tail);
        return false;
    }
    // The two arguments after the order word are passed over unread, so width and height sit at
    // tail + 3 and tail + 4.
    if (!read_size(arg(tail + 3), chart.width) || !read_size(arg(tail + 4), chart.height)) {
        error = "bad chart size " + arg(tail + 3) + " by " + arg(tail + 4);
        return false;
    }
    return read_grouped(files, values, chart, error);
}

namespace {

// Red, green and blue per row. Canvas has the row count 12 written into its array, its loop and
// its modulo, so a change here must be made there too.
constexpr int kPalette[][3] = {{70, 110, 170}, {200, 60, 50},  {80, 160, 80},  {230, 170, 40},
                               {140, 90, 160}, {60, 170, 180}, {160, 110, 70}, {220, 110, 160},
                               {120, 120, 120}, {180, 200, 60}, {240, 130, 50}, {90, 90, 200}};

// Owns the gd image and destroys it at the end of its life, so the drawing functions take it by
// reference and never by copy. `image` is null when gd could not create it, and must be checked
// before drawing.
struct Canvas {
    gdImagePtr image = nullptr;
    int background = 0, ink = 0, grid = 0;
    int colours[12] = {};
    explicit Canvas(int w, int h) : image(gdImageCreate(w, h)) {
        if (!image) return;
        // In a palette image gd uses the first allocated colour as the background, so white has to
        // come before the others.
        background = gdImageColorAllocate(image, 255, 255, 255);
        ink = gdImageColorAllocate(image, 0, 0, 0);
        grid = gdImageColorAllocate(image, 210, 210, 210);
        for (int i = 0; i < 12; ++i) colours[i] = gdImageColorAllocate(image, kPalette[i][0], kPalette[i][1], kPalette[i][2]);
    }
    ~Canvas() {
        if (image) gdImageDestroy(image);
    }
    // Colours repeat after twelve: index 12 gets the same one as index 0.
    int colour(size_t i) const { return colours[i % 12]; }
    // Cuts the text to the whole characters that fit: 40 pixels at a 6 pixel font hold 6. A width
    // of zero or less draws nothing, which lets callers pass differences unchecked.
    void text(int x, int y, const std::string& s, int max_width, int colour) const {
        gdFontPtr font = gdFontGetSmall();
        size_t fit = max_width > 0 ? static_cast<size_t>(max_width / font->w) : 0;
        std::string shown = s.size() > fit ? s.substr(0, fit) : s;
        if (shown.empty()) return;
        // gdImageString wants a writable, zero-terminated array of unsigned char, hence the copy.
        std::vector<unsigned char> bytes(shown.begin(), shown.end());
        bytes.push_back(0);
        gdImageString(image, font, x, y, bytes.data(), colour);
    }
};

std::string number_text(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

void draw_legend(const Canvas& canvas, const std::vector<std::string>& names, int x, int y, int width, int bottom) {
    const int step = gdFontGetSmall()->h + 4;
    // Rows that would cross `bottom` are dropped. Row i uses colour i, the index that the bars,
    // lines and slices use as well.
    for (size_t i = 0; i < names.size() && y + step <= bottom; ++i, y += step) {
        gdImageFilledRectangle(canvas.image, x, y + 2, x + 8, y + 10, canvas.colour(i));
        canvas.text(x + 12, y, names[i], width - 14, canvas.ink);
    }
}

// Draws the first series; missing, zero and negative values get no slice and do not count in the
// total.
void draw_pie(const ChartData& chart, const Canvas& canvas, int left, int top, int right, int bottom) {
    double total = 0;
    for (size_t c = 0; c < chart.categories.size(); ++c)
        if (chart.present[0][c] && chart.values[0][c] > 0) total += chart.values[0][c];
    const int size = std::min(right - left, bottom - top);
    if (size < 4 || total <= 0) return;
    const int cx = left + size / 2, cy = top + size / 2;
    double angle = 0;
    for (size_t c = 0; c < chart.categories.size(); ++c) {
        // Skipping a value leaves c running, so the slices after it keep the colours of their
        // legend rows.
        if (!chart.present[0][c] || chart.values[0][c] <= 0) continue;
        double sweep = 360.0 * chart.values[0][c] / total;
        // The angle is summed unrounded and rounded only for drawing, so each slice starts where
        // the last one ended: seven equal values give 0-51, 51-103, 103-154 and so on.
        int from = static_cast<int>(std::lround(angle)), to = static_cast<int>(std::lround(angle + sweep));
        // A slice that rounds to no degrees is left out, because gd takes equal start and end
        // angles for a full circle.
        if (to > from) gdImageFilledArc(canvas.image, cx, cy, size, size, from, to, canvas.colour(c), gdPie);
        angle += sweep;
    }
    gdImageArc(canvas.image, cx, cy, size, size, 0, 360, canvas.ink);
}

void draw_axes_chart(const ChartData& chart, const Canvas& canvas, int left, int top, int right, int bottom) {
    if (right - left < 4 || bottom - top < 4 || chart.categories.empty()) return;
    // Starting at 0 keeps zero on the scale, where the bars have their base, even if all values
    // are positive or all negative.
    double low = 0, high = 0;
    for (size_t s = 0; s < chart.values.size(); ++s)
        for (size_t c = 0; c < chart.categories.size(); ++c)
            if (chart.present[s][c]) {
                low = std::min(low, chart.values[s][c]);
                high = std::max(high, chart.values[s][c]);
            }
    // With nothing but zeros or missing values the range would be 0 and y_of would divide by it.
    if (high <= low) high = low + 1;
    // Pixel rows grow downwards, so low lands on bottom and high on top. From 0 to 200 with bottom
    // 360 and top 40, the value 50 gives 360 - 80 = 280.
    auto y_of = [&](double v) {
        return bottom - static_cast<int>(std::lround((v - low) / (high - low) * (bottom - top)));
    };
    for (int t = 0; t <= 4; ++t) {
        double v = low + (high - low) * t / 4;
        int y = y_of(v);
        gdImageLine(canvas.image, left, y, right, y, canvas.grid);
        canvas.text(2, y - gdFontGetSmall()->h / 2, number_text(v), left - 4, canvas.ink);
    }
    gdImageLine(canvas.image, left, top, left, bottom, canvas.ink);
    gdImageLine(canvas.image, left, y_of(0), right, y_of(0), canvas.ink);
    const size_t categories = chart.categories.size();
    const double group = static_cast<double>(right - left) / static_cast<double>(categories);
    const size_t series = std::max<size_t>(chart.series.size(), 1);
    for (size_t c = 0; c < categories; ++c) {
        const int x0 = left + static_cast<int>(group * c);
        canvas.text(x0 + 2, bottom + 3, chart.categories[c], static_cast<int>(group) - 2, canvas.ink);
        if (chart.kind == ChartKind::line) continue;
        // Bars share 80 percent of the group, with 10 percent free on each side. A group of 100
        // pixels with 2 series has bars 40 apart, starting at 10 and 50.
        const double bar = group * 0.8 / static_cast<double>(series);
        for (size_t s = 0; s < chart.values.size(); ++s) {
            if (!chart.present[s][c]) continue;
            int bx = x0 + static_cast<int>(group * 0.1 + bar * s);
            int bw = std::max(1, static_cast<int>(bar) - 1);
            int y = y_of(chart.values[s][c]), base = y_of(0);
            // A negative value lies below the base line, so the corners are put in order first.
            gdImageFilledRectangle(canvas.image, bx, std::min(y, base), bx + bw - 1, std::max(y, base), canvas.colour(s));
        }
    }
    if (chart.kind != ChartKind::line) return;
    for (size_t s = 0; s < chart.values.size(); ++s) {
        // px = -1 means there is no point to connect from. A missing value sets it again, which
        // leaves a gap in the line instead of bridging it.
        int px = -1, py = -1;
        for (size_t c = 0; c < categories; ++c) {
            if (!chart.present[s][c]) {
                px = -1;
                continue;
            }
            int x = left + static_cast<int>(group * (c + 0.5)), y = y_of(chart.values[s][c]);
            if (px >= 0) gdImageLine(canvas.image, px, py, x, y, canvas.colour(s));
            // The small square keeps a point visible when both neighbours are missing.
            gdImageFilledRectangle(canvas.image, x - 1, y - 1, x + 1, y + 1, canvas.colour(s));
            px = x;
            py = y;
        }
    }
}

bool write_image(gdImagePtr image, const std::string& path, bool gif, std::string& error) {
    int size = 0;
    void* bytes = gif ? gdImageGifPtr(image, &size) : gdImagePngPtr(image, &size);
    if (!bytes) {
        error = "cannot encode " + path;
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(bytes, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    // Buffered bytes may be written only at the close, so a full disk can show up here first and
    // has to count as a failure.
    if (file && std::fclose(file) != 0) ok = false;
    // The buffer came from gd and goes back through gdFree, on success and failure alike.
    gdFree(bytes);
    if (!ok) error = "cannot write " + path;
    return ok;
}

}  // namespace

bool draw_chart(const ChartData& chart, std::string& error) {
    Canvas canvas(chart.width, chart.height);
    if (!canvas.image) {
        error = "cannot make an image of " + std::to_string(chart.width) + " by " + std::to_string(chart.height);
        return false;
    }
    gdFontPtr font = gdFontGetSmall();
    const int w = chart.width, h = chart.height;
    canvas.text(std::max(2, w / 2 - static_cast<int>(chart.title.size()) * font->w / 2), 2, chart.title, w - 4,
                canvas.ink);
    // Each margin has a fixed limit and a share of the size, so small images keep room for the
    // plot. At 620 wide the legend takes 140, at 100 wide 25.
    const int legend = std::min(140, w / 4);
    const int left = std::min(60, w / 6), top = std::min(2 * font->h + 8, h / 6);
    const int right = w - legend - 8, bottom = h - std::min(36, h / 6);
    // A pie colours its categories, the other kinds their series, and the legend has to list the
    // same things.
    const std::vector<std::string>& names = chart.kind == ChartKind::pie ? chart.categories : chart.series;
    draw_legend(canvas, names, right + 6, top, legend, h - 2);
    if (chart.kind == ChartKind::pie) {
        draw_pie(chart, canvas, left, top, right, bottom);
    } else {
        draw_axes_chart(chart, canvas, left, top, right, bottom);
        canvas.text(left, h - font->h - 2, chart.category_label, right - left, canvas.ink);
        canvas.text(2, font->h + 4, chart.value_label, right - 2, canvas.ink);
    }
    // The PNG is tried only after the GIF was written; if the PNG then fails, the GIF stays on
    // disk.
    return write_image(canvas.image, chart.output_base + ".gif", true, error) &&
           write_image(canvas.image, chart.output_base + ".png", false, error);
}

int chart_engine_main(const std::vector<std::string>& args) {
    ChartData chart;
    std::string error;
    // The short circuit keeps draw_chart away from a half-filled chart when reading failed.
    if (!read_chart_command(args, chart, error) || !draw_chart(chart, error)) {
        std::printf("error: %s\n", error.c_str());
        std::fflush(stdout);
        return 1;
    }
    return 0;
}

}  // namespace vexoengine
