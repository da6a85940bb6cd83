// The definition readers' keyword table and the rules of the keywords whose
// value is taken in a way of its own.
#include "definitions/keyword_table.h"

#include <new>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/file_checks.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/plsql_block.h"
#include "definitions/reader_frame.h"
#include "definitions/reader_services.h"
#include "definitions/run_parameters.h"
#include "render/number_format.h"

namespace {

using RC = RunContext;

// An empty value gives '\0', which equals none of the digits the rules test for, so an empty value
// takes the same path as any other unlisted first character.
char first_char(const std::string& value) { return value.empty() ? '\0' : value[0]; }

// `readers` is a mask of the kPar ... kRpt bits, so one call can test for several readers at once.
bool is(const ReaderState& s, unsigned readers) { return (reader_bit(s.reader) & readers) != 0; }

// Leaves the catalogue text, ended by a line break, as the pending error and prints nothing
// itself. A rule returns the result directly, so the line ends as failed.
LineStep fail_key(ReaderState& s, const char* key, std::initializer_list<MsgArg> args = {}) {
    set_error(s.ctx, catalogue_text(s.ctx, key, args) + "\n");
    return LineStep::failed;
}

// Rules also return this when they leave every setting as it was: the result means the line was
// accepted, not that something changed.
LineStep stored() { return LineStep::stored; }

// A file name of the installation's folders: one plain component.
LineStep plain_name(ReaderState& s, const std::string& name) {
    // A result of 0 from the check means the name is accepted; anything else makes the whole line
    // fail.
    return check_name_component(s.ctx, name) == 0 ? LineStep::stored : LineStep::failed;
}

// ---- rules

// "template=": the page template; empty or "none.html" takes the configured
// default (not inside a compound page, and not an empty default).
LineStep r_template(ReaderState& s, const std::string& value) {
    RunContext* ctx = s.ctx;
    std::string v = remove_white(value);
    if (v.empty() || v.starts_with("none.html")) {
        // When there is no configured default, or inside a compound page, the template name set
        // earlier stays in force.
        if (!ctx->default_template.empty() && !ctx->in_compound) ctx->template_name = ctx->default_template;
        return stored();
    }
    // The name is checked before it is assigned, so a refused name leaves template_name unchanged.
    if (plain_name(s, v) == LineStep::failed) return LineStep::failed;
    ctx->template_name = v;
    return stored();
}

// "startqry=": the SQL text, built from every line (cht: the last line
// wins); user macros are replaced first. A text past the limit is refused.
LineStep r_startqry(ReaderState& s, const std::string& value) {
    RunContext* ctx = s.ctx;
    // The par, carimg and rpt readers trim each piece, and the pieces are joined with nothing
    // between them; the other readers keep the blanks at the ends of the value.
    std::string v = is(s, kPar | kCarImg | kRpt) ? remove_white(value) : value;
    // Macros are replaced before the length is measured, so the limit applies to the expanded text
    // and not to what the definition holds.
    sub_macro(ctx->user, v);
    // The cht reader replaces the text, so what it held before does not count towards the limit;
    // for the other readers old and new text are added up.
    size_t held = s.reader == Reader::cht ? 0 : ctx->sql.size();
    // A total of exactly kSqlTextMax is still accepted. The test comes before the assignment, so a
    // refused line leaves the earlier SQL text as it was.
    if (held + v.size() > kSqlTextMax)
        return fail_key(s, "SQ0071", {static_cast<long long>(kSqlTextMax)});
    if (s.reader == Reader::cht)
        ctx->sql = std::move(v);
    else
        ctx->sql += v;
    return stored();
}

// With pdf set to 1 the par reader stores 4 whatever the definition says; in other cases the
// number is taken without a range check.
LineStep r_out_type(ReaderState& s, const std::string& value) {
    s.ctx->out_type = s.reader == Reader::par && s.pdf == 1 ? 4 : read_int(value);
    return stored();
}

// The whole value is compared, not its first character: "0" gives 0, while "00" or an empty value
// gives 1. This is why the keyword has a rule instead of the zero_switch form.
LineStep r_usefmt(ReaderState& s, const std::string& value) {
    s.ctx->usefmt = value == "0" ? 0 : 1;
    return stored();
}

// Replaces the command code set by the start marker, so it takes effect only on a line after that
// marker. A value not beginning "1" leaves both settings alone.
LineStep r_drill(ReaderState& s, const std::string& value) {
    if (first_char(value) == '1') {
        s.ctx->repstyle = 5;
        s.ctx->command_code = 51;
    }
    return stored();
}

LineStep r_repstyle(ReaderState& s, const std::string& value) {
    s.ctx->repstyle = read_int(value);
    // Only style 6 touches the command code, and nothing here sets it back: "repstyle=6" followed
    // by "repstyle=2" ends with style 2 and code 52.
    if (s.ctx->repstyle == 6) s.ctx->command_code = 52;
    return stored();
}

// Writes the flag in both directions, unlike one_switch, so a later line can clear what an earlier
// one set.
LineStep r_rep_align(ReaderState& s, const std::string& value) {
    s.ctx->rep_align = first_char(value) == '1' ? 1 : 0;
    return stored();
}

// Only "0" and "2" as first character change the setting; "1" or an empty value keeps the present
// one.
LineStep r_detail(ReaderState& s, const std::string& value) {
    char c = first_char(value);
    if (c == '0') s.ctx->detail = 0;
    if (c == '2') s.ctx->detail = 2;
    return stored();
}

LineStep r_office97(ReaderState& s, const std::string& value) {
    RunContext* ctx = s.ctx;
    // The keyword is listed for all readers so that this branch runs for the chart readers too and
    // forces the flag to 0. For par and rpt outside a compound page, a value not beginning "1"
    // leaves the flag as it is.
    if (!is(s, kPar | kRpt) || ctx->in_compound)
        ctx->office97 = 0;
    else if (first_char(value) == '1')
        ctx->office97 = 1;
    return stored();
}

LineStep r_onepage(ReaderState& s, const std::string& value) {
    int n = read_int(value);
    // Fills the same field as "rowpages=", so the later line wins, but the fallback differs:
    // "onepage=0" gives 25 where "rowpages=0" gives 200. Only this rule also sets
    // rows_per_page_given.
    s.ctx->rows_per_page = n < 1 ? 25 : n;
    s.ctx->rows_per_page_given = 1;
    return stored();
}

LineStep r_row_num(ReaderState& s, const std::string& value) {
    int n = read_int(value);
    // A value without digits reads as 0 and is refused as well. The message key depends on the
    // reader; each row of the key table has one for this case.
    if (n < 1) return fail_key(s, reader_keys(s.reader).row_limit);
    s.ctx->max_rows = n;
    return stored();
}

// Negative numbers become 0 instead of failing. The result also replaces max_rows, so between
// "row_num=" and "fetchmax=" the later line decides, and only this one can set max_rows to 0.
LineStep r_fetchmax(ReaderState& s, const std::string& value) {
    int n = read_int(value);
    if (n < 0) n = 0;
    s.ctx->fetchmax = n;
    s.ctx->max_rows = n;
    return stored();
}

// Other first characters keep the present setting, so this acts as a zero_switch and a one_switch
// in one.
LineStep r_multipage(ReaderState& s, const std::string& value) {
    char c = first_char(value);
    if (c == '0') s.ctx->multipage = 0;
    if (c == '1') s.ctx->multipage = 1;
    return stored();
}

// The sense is inverted: a value beginning "1" turns link encoding off, and anything else, an
// empty value included, turns it on.
LineStep r_decrypt(ReaderState& s, const std::string& value) {
    s.ctx->encode_links = first_char(value) == '1' ? 0 : 1;
    return stored();
}

// "paramval=": the definition's own run parameter list. A list that cannot
// be stored is printed and the reader ends without a run.
LineStep r_paramval(ReaderState& s, const std::string& value) {
    std::string text = value;
    if (save_parameter(s.ctx, text) != 0) {
        out_error_msg(s.ctx);
        // The message has already been printed, so the result is stop and not failed, which would
        // announce an error text still pending.
        return LineStep::stop;
    }
    return stored();
}

// "rdesc" and "rfolderid" match any line beginning so; the value is the
// text after the first "=".
LineStep r_registration(ReaderState& s, const std::string& value, std::string RunContext::*field) {
    // The member pointer picks the field, so both registration keywords share one body and are
    // trimmed alike.
    s.ctx->*field = remove_white(value);
    return stored();
}
LineStep r_rdesc(ReaderState& s, const std::string& value) { return r_registration(s, value, &RC::rdesc); }
LineStep r_rfolderid(ReaderState& s, const std::string& value) { return r_registration(s, value, &RC::rfolderid); }

LineStep r_axis3(ReaderState& s, const std::string& value) {
    s.ctx->axis3 = remove_white(value);
    // Only the image readers keep an axis count. The line raises it to 3 even when its value is
    // empty.
    if (is(s, kCarImg | kImg)) s.axis_count = 3;
    return stored();
}

LineStep r_axis4(ReaderState& s, const std::string& value) {
    s.ctx->axis4 = value;
    // For the img reader a fourth axis switches image generation off. A later "gen_image=1"
    // switches it on again, so the order of the two lines matters.
    if (s.reader == Reader::img) s.ctx->gen_image = 0;
    return stored();
}

// "dimfmt=": up to 8 items "format[|kind]", one per dimension; "0" or a
// missing item gives -1. Formats all 0 but the last switch the formats off.
LineStep r_dimfmt(ReaderState& s, const std::string& value) {
    RunContext* ctx = s.ctx;
    if (value.empty()) return stored();
    std::vector<std::string> items = split_items(value, ';', kDimFormatMax);
    if (items.empty()) items.emplace_back();
    for (int i = 0; i < kDimFormatMax; ++i) {
        const size_t at = static_cast<size_t>(i);
        // Only the exact item "0" is treated as missing; "0|1" goes on below and stores format 0
        // with kind 1. The kind of a skipped dimension is not touched.
        if (at >= items.size() || items[at].empty() || items[at] == "0") {
            ctx->dimfmt_format[at] = -1;
            continue;
        }
        size_t bar = items[at].find('|');
        // Without a "|" the position is npos and substr takes the whole item. Example: "2|2;0;1"
        // gives dimension 0 format 2 and kind 2, dimension 1 format -1, dimension 2 format 1 and
        // kind 1.
        ctx->dimfmt_format[at] = read_int(items[at].substr(0, bar));
        // Kind 2 must be asked for by number; a missing or different kind becomes 1.
        ctx->dimfmt_kind[at] = bar != std::string::npos && read_int(items[at].substr(bar + 1)) == 2 ? 2 : 1;
        ctx->dimfmt_given = 1;
    }
    if (items.size() >= 2) {
        bool all_zero = true;
        // The last item is left out of the test: "0;0;3" stores format 3 for the third dimension
        // but ends with dimfmt_given 0, while "0;2;0" keeps it at 1. A single item is not tested
        // at all, so "3" alone leaves the formats on.
        for (size_t i = 0; i + 1 < items.size(); ++i)
            if (read_int(items[i].substr(0, items[i].find('|'))) != 0) all_zero = false;
        if (all_zero) ctx->dimfmt_given = 0;
    }
    return stored();
}

LineStep r_pmfile(ReaderState& s, const std::string& value) {
    std::string v = remove_white(value);
    // An empty value passes unchecked and clears the setting; any other must be one plain
    // component.
    if (!v.empty() && plain_name(s, v) == LineStep::failed) return LineStep::failed;
    s.ctx->pmfile = v;
    return stored();
}

// "chartemplate=": a chart template of the installation, or "user/" and a
// template of the user's chart folder; the image readers cut it at its
// first ".".
LineStep r_chartemplate(ReaderState& s, const std::string& value) {
    std::string v = remove_white(value);
    // For example "sales.tpl" becomes "sales" and "user/x.y" becomes "user/x"; a value without "."
    // is kept whole because find then returns npos.
    if (is(s, kCarImg | kImg)) v = v.substr(0, v.find('.'));
    // Only the part after "user/" is checked, since the slash of the prefix would not belong to a
    // plain component.
    std::string name = v.starts_with("user/") ? v.substr(5) : v;
    if (!v.empty() && plain_name(s, name) == LineStep::failed) return LineStep::failed;
    // The prefix is stored along with the name because image_chart_template uses it to tell the
    // user's folder from the installation's.
    s.ctx->chartemplate = v;
    return stored();
}

// "temptab=": "<SQL>|~<name>[|~...]". The parameterized readers put the
// argument parameters into the SQL first.
LineStep r_temptab(ReaderState& s, const std::string& value) {
    RunContext* ctx = s.ctx;
    if (value.empty()) return stored();
    // The statement ends at the first "|~"; without that mark the whole value is the statement.
    // The name is taken from the full value separately.
    std::string statement = value.substr(0, value.find("|~"));
    std::string name;
    get_temptab_name(ctx, name, value);
    if (is(s, kPar | kCar | kCarImg)) {
        for (const std::string& item : s.arguments) {
            // An argument that does not split into name and value is passed over. The rest are
            // applied one after another to the same statement, so a later one works on the text
            // the earlier ones left.
            std::string n, v;
            if (get_param_val(item, n, v) != 0) continue;
            if (sub_para_str2(ctx, statement, n, v) != 0) return LineStep::failed;
        }
    }
    // The statement runs while the definition is still being read, so "temptab=" lines take effect
    // in the order in which they stand.
    if (execute_temporary_table(ctx, statement.c_str(), statement.size(), name) != 0) {
        ctx->error_flag = 1;
        return LineStep::failed;
    }
    return stored();
}

// An empty value keeps an earlier block and its flag. A second non-empty line replaces the block
// and does not extend it, so each block must fit on one line.
LineStep r_block(std::string& text, bool& present, const std::string& value) {
    if (value.empty()) return stored();
    text = value;
    present = true;
    return stored();
}
LineStep r_spblk(ReaderState& s, const std::string& value) { return r_block(s.pre_block, s.pre_present, value); }
LineStep r_spblkpost(ReaderState& s, const std::string& value) {
    return r_block(s.post_block, s.post_present, value);
}

// The words are matched as case-sensitive prefixes; any other value leaves the sorting as it was.
LineStep r_sorting(ReaderState& s, const std::string& value) {
    if (value.starts_with("ascending")) s.ctx->sorting = 1;
    if (value.starts_with("descending")) s.ctx->sorting = 2;
    return stored();
}

LineStep r_csvdelimiter(ReaderState& s, const std::string& value) {
    RunContext* ctx = s.ctx;
    ctx->csv_delimiter = ",";
    // The text is cut to one character less than the size constant for this setting.
    ctx->csv_delimiter = value.substr(0, textsize::csv_delimiter - 1);
    // Compares without regard to case for the ASCII letter given: 'b' - 'a' + 'A' is 'B'. The
    // index test keeps short values from being read past their end.
    auto is_at = [&value](size_t i, char lower) {
        return i < value.size() && (value[i] == lower || value[i] == lower - 'a' + 'A');
    };
    // "tab", "TAB" and "Tabs" all give a tab character. The test looks at the uncut value, so it
    // does not depend on the length limit above.
    if (is_at(0, 't') && is_at(1, 'a') && is_at(2, 'b')) ctx->csv_delimiter = "\t";
    return stored();
}

LineStep r_gen_image(ReaderState& s, const std::string& value) {
    // Image generation is on unless the value begins "0"; an empty value also turns it on.
    s.ctx->gen_image = first_char(value) == '0' ? 0 : 1;
    return stored();
}

// The value is not used; the keyword alone is the request. It has no effect after a "nogroup"
// line, but a "nogroup" that follows does not take combo_chart back. The check for code 15 relies
// on the start marker having been read first.
LineStep r_combo_chart(ReaderState& s, const std::string&) {
    RunContext* ctx = s.ctx;
    if (!ctx->group) return stored();
    if (ctx->command_code == 15) return fail_key(s, reader_keys(s.reader).combo_3d);
    ctx->combo_chart = 1;
    return stored();
}

LineStep r_nogroup(ReaderState& s, const std::string&) {
    s.ctx->group = 0;
    return stored();
}

// "format=": the chart's number format; the image readers trim it and the
// y-axis format text of the engine's command line becomes "0".
LineStep r_format(ReaderState& s, const std::string& value) {
    if (is(s, kCarImg | kImg)) {
        s.ctx->format = remove_white(value);
        s.yformat_text = "0";
    } else {
        // The car and cht readers keep the value as written and leave yformat_text alone.
        s.ctx->format = value;
    }
    return stored();
}

LineStep r_mapfile(ReaderState& s, const std::string& value) {
    // All four chart readers refuse the keyword under command code 15, but only car and cht store
    // the file; for the image readers the line otherwise has no effect.
    if (s.ctx->command_code == 15) return fail_key(s, reader_keys(s.reader).map_3d);
    if (is(s, kCar | kCht)) s.ctx->mapfile = value;
    return stored();
}

LineStep r_charttype(ReaderState& s, const std::string& value) {
    std::string v = remove_white(value);
    // The cht reader keeps its chart type once a combo chart is set, so a "charttype=" line counts
    // only before "combo_chart". The other chart readers always take the value, even an empty one.
    if (s.reader == Reader::cht && (s.ctx->combo_chart != 0 || v.empty())) return stored();
    s.ctx->charttype = v;
    return stored();
}

LineStep r_footer(ReaderState& s, const std::string& value) {
    s.ctx->footer = is(s, kCarImg | kImg) ? remove_white(value) : value;
    return stored();
}

LineStep r_cgicallback(ReaderState& s, const std::string& value) {
    // An empty value keeps the callback set before.
    if (!value.empty()) s.ctx->cgicallback = value;
    return stored();
}

// "user_allow_cartesian=": a definition may refuse the cartesian product
// but never allow it once it is refused.
LineStep r_user_allow_cartesian(ReaderState& s, const std::string& value) {
    // The value 2 means refused and is final: "1" then "0" gives 2, and a further "1" leaves it at
    // 2.
    if (s.ctx->user_allow_cartesian != 2) s.ctx->user_allow_cartesian = first_char(value) == '1' ? 1 : 2;
    return stored();
}

// "cartesian=": has no effect, but while the cartesian product is refused a
// definition that asks for it is refused as the interpreter refuses it.
LineStep r_cartesian(ReaderState& s, const std::string& value) {
    // Judged by the state at this line: a "user_allow_cartesian=0" further down does not reach
    // back to it. "cartesian=0" passes in either state.
    if (s.ctx->user_allow_cartesian == 2 && read_int(value) != 0) {
        set_error(s.ctx, "Error: VEXO-4000: User not allowed to execute SQL with Cartesian product\n");
        return LineStep::failed;
    }
    return stored();
}

LineStep r_user_max_rows(ReaderState& s, const std::string& value) {
    int n = read_int(value);
    // The number is compared with the configured limit and not with the present one: with a limit
    // of 100, "10" and then "50" ends at 50, and "200" changes nothing.
    if (n < s.ctx->max_return_rows_config) s.ctx->max_return_rows = n;
    return stored();
}

// ---- the table

constexpr unsigned kAll = kAllReaders;
// The par and rpt readers share the table and report settings; the next mask joins the four chart
// readers.
constexpr unsigned kParRpt = kPar | kRpt;
constexpr unsigned kCharts = kCar | kCarImg | kImg | kCht;

// These builders set only the members their form needs and leave the others at their defaults.
// apply_keyword follows `text`, `number` or `rule` according to the form, so a form must go with
// the builder that fills its pointer.
ReaderKeyword text_entry(std::string_view k, unsigned applies, Form form, std::string RunContext::*field,
                         unsigned ignores = 0, unsigned skip = 0) {
    ReaderKeyword e{k, applies, ignores, form};
    e.text = field;
    e.skip_on_error = skip;
    return e;
}

ReaderKeyword number_entry(std::string_view k, unsigned applies, Form form, int RunContext::*field,
                           unsigned ignores = 0) {
    ReaderKeyword e{k, applies, ignores, form};
    e.number = field;
    return e;
}

// Example: "labelsize=" is built with below 1 and fallback 3, so 0 or a negative number becomes 3
// and 5 stays 5. There is no upper bound.
ReaderKeyword bounded_entry(std::string_view k, unsigned applies, int RunContext::*field, int below, int fallback) {
    ReaderKeyword e{k, applies, 0, Form::number};
    e.number = field;
    e.below = below;
    e.fallback = fallback;
    e.bounded = true;
    return e;
}

// `ignores` lists readers for which the line is accepted but the rule is not run, and `skip` those
// that pass it over once an error is flagged.
ReaderKeyword rule_entry(std::string_view k, unsigned applies, KeywordRule rule, unsigned ignores = 0,
                         unsigned skip = 0) {
    ReaderKeyword e{k, applies, ignores, Form::rule};
    e.rule = rule;
    e.skip_on_error = skip;
    return e;
}

// The form is only a filler: `applies` is 0, so apply_keyword returns before it would use the null
// text pointer.
ReaderKeyword ignored_entry(std::string_view k, unsigned ignores) { return ReaderKeyword{k, 0, ignores, Form::copy}; }

std::vector<ReaderKeyword> build_table() {
    using F = Form;
    // The order matters where a keyword has no "=", as with "load", "rdesc" or "nogroup": it takes
    // every line that begins so. A longer keyword with the same beginning has to stand above it,
    // or readers that accept the short one will not find it. Two keywords may share a setting:
    // "formula=" extends startfun, and "header=" replaces the title that "reptitle=" extends.
    return {
        rule_entry("template=", kAll, r_template),
        rule_entry("startqry=", kAll, r_startqry),
        text_entry("startcol=", kParRpt, F::append, &RC::startcol),
        text_entry("rprefix=", kParRpt, F::copy_no_semicolon, &RC::rprefix),
        text_entry("rsuffix=", kParRpt, F::append_no_semicolon, &RC::rsuffix),
        rule_entry("out_type=", kParRpt, r_out_type),
        text_entry("tbfmt=", kParRpt, F::styles, &RC::tbfmt),
        text_entry("thfmt=", kParRpt, F::styles, &RC::thfmt),
        text_entry("tdfmt=", kParRpt, F::styles, &RC::tdfmt),
        text_entry("shfmt=", kParRpt, F::styles, &RC::shfmt),
        text_entry("sdfmt=", kParRpt, F::styles, &RC::sdfmt),
        rule_entry("usefmt=", kParRpt, r_usefmt),
        text_entry("substyle=", kParRpt, F::copy, &RC::substyle),
        number_entry("ntiers=", kParRpt, F::one_switch, &RC::ntiers),
        text_entry("scolor=", kParRpt, F::copy, &RC::scolor),
        text_entry("hcolor=", kParRpt, F::copy, &RC::hcolor),
        text_entry("allcolor=", kParRpt, F::copy, &RC::allcolor),
        text_entry("mcolor=", kParRpt, F::copy, &RC::mcolor),
        text_entry("altcolor=", kParRpt, F::copy, &RC::altcolor),
        text_entry("tcolor=", kParRpt, F::copy, &RC::tcolor),
        text_entry("appletsize=", kPar | kCar | kImg | kCht | kRpt, F::copy, &RC::appletsize, kCarImg),
        rule_entry("drill=", kParRpt, r_drill),
        number_entry("onebrkline=", kParRpt, F::zero_switch, &RC::onebrkline),
        number_entry("onesumline=", kParRpt, F::zero_switch, &RC::onesumline),
        bounded_entry("labelsize=", kParRpt, &RC::labelsize, 1, 3),
        rule_entry("repstyle=", kParRpt, r_repstyle),
        rule_entry("rep-align=", kParRpt, r_rep_align),
        rule_entry("detail=", kParRpt, r_detail),
        text_entry("bgcond=", kParRpt, F::copy_no_semicolon, &RC::bgcond),
        number_entry("pagenum=", kParRpt, F::zero_switch, &RC::pagenum),
        text_entry("printing_only=", kAll, F::copy, &RC::printing_only),
        number_entry("use_font_point=", kPar | kImg | kRpt, F::number, &RC::use_font_point),
        number_entry("widthadjust=", kRpt, F::zero_switch, &RC::widthadjust),
        number_entry("widthadjust", kPar, F::zero_switch, &RC::widthadjust),
        number_entry("taborder=", kParRpt, F::zero_switch, &RC::taborder),
        rule_entry("office97=", kAll, r_office97),
        number_entry("repdate=", kAll, F::zero_switch, &RC::repdate),
        text_entry("startbrk=", kPar | kCar | kCht | kRpt, F::append, &RC::startbrk),
        text_entry("startfun=", kParRpt, F::append, &RC::startfun),
        text_entry("formula=", kParRpt, F::append, &RC::startfun),
        text_entry("slabel=", kParRpt, F::copy_no_semicolon, &RC::slabel),
        bounded_entry("rowpages=", kParRpt, &RC::rows_per_page, 1, 200),
        rule_entry("onepage=", kParRpt, r_onepage),
        rule_entry("row_num=", kAll, r_row_num),
        rule_entry("fetchmax=", kPar | kCarImg | kImg | kCht | kRpt, r_fetchmax),
        text_entry("numfmt=", kParRpt, F::append, &RC::numfmt),
        text_entry("datefmt=", kAll, F::append, &RC::datefmt),
        text_entry("reptitle=", kAll, F::append, &RC::title),
        text_entry("header=", kCharts, F::copy, &RC::title),
        rule_entry("multipage=", kParRpt, r_multipage, kCharts, kParRpt),
        rule_entry("decrypt=", kParRpt, r_decrypt, 0, kParRpt),
        number_entry("showpar=", kAll, F::one_switch, &RC::showpar),
        number_entry("showtot=", kParRpt, F::zero_switch, &RC::showtot),
        rule_entry("paramval=", kAll, r_paramval),
        number_entry("appletype=", kAll, F::number, &RC::appletype),
        rule_entry("rdesc", kAll, r_rdesc),
        rule_entry("rfolderid", kAll, r_rfolderid),
        text_entry("description=", kAll, F::trimmed, &RC::description),
        number_entry("needesc=", kAll, F::one_switch, &RC::needesc),
        number_entry("needheader=", kParRpt, F::zero_switch, &RC::needheader),
        text_entry("axis1=", kAll, F::trimmed, &RC::axis1),
        text_entry("axis2=", kAll, F::trimmed, &RC::axis2),
        rule_entry("axis3=", kAll, r_axis3),
        rule_entry("axis4=", kCar | kImg | kCht, r_axis4),
        rule_entry("dimfmt=", kParRpt, r_dimfmt, 0, kParRpt),
        text_entry("flabel=", kParRpt, F::copy_no_semicolon, &RC::flabel),
        number_entry("nullzero=", kParRpt, F::one_switch, &RC::nullzero),
        rule_entry("pmfile=", kAll, r_pmfile),
        rule_entry("chartemplate=", kAll, r_chartemplate),
        text_entry("measumm=", kParRpt, F::copy, &RC::meas),
        text_entry("meas=", kCar | kCht, F::copy, &RC::meas, 0, kCar),
        text_entry("dim=", kCar | kCht, F::copy, &RC::dim, 0, kCar),
        text_entry("dimparent=", kCar | kCht, F::copy, &RC::dimparent, 0, kCar),
        text_entry("dimsql=", kCar | kCht, F::copy, &RC::dimsql, 0, kCar | kCht),
        text_entry("hier=", kCar | kCht, F::append, &RC::hier, 0, kCar),
        number_entry("hinside=", kAll, F::one_switch, &RC::hinside),
        number_entry("diszero=", kParRpt, F::one_switch, &RC::show_zero_rows),
        number_entry("yformat=", kAll, F::number, &RC::yformat),
        rule_entry("temptab=", kAll, r_temptab),
        rule_entry("spblk=", kAll, r_spblk),
        rule_entry("spblkpost=", kAll, r_spblkpost),
        rule_entry("sorting=", kAll, r_sorting),
        rule_entry("csvdelimiter=", kAll, r_csvdelimiter),
        number_entry("csv_header=", kAll, F::zero_switch, &RC::csv_header_on),
        number_entry("inline=", kCar | kCht, F::zero_switch, &RC::inline_, kCarImg | kImg),
        rule_entry("gen_image=", kCarImg | kImg, r_gen_image, kPar | kCar | kCht | kRpt),
        rule_entry("combo_chart", kCharts, r_combo_chart),
        rule_entry("nogroup", kCharts, r_nogroup),
        text_entry("tics=", kCar | kCht, F::copy, &RC::tics, kCarImg | kImg),
        text_entry("datarange=", kCar | kCht, F::copy, &RC::datarange, kCarImg | kImg),
        rule_entry("format=", kCharts, r_format),
        rule_entry("mapfile=", kCharts, r_mapfile),
        rule_entry("charttype=", kCharts, r_charttype),
        text_entry("meascht=", kCar | kCht, F::trimmed, &RC::meascht, kCarImg | kImg),
        text_entry("chartcolor=", kCar | kCht, F::trimmed, &RC::chartcolor, kCarImg | kImg),
        rule_entry("footer=", kCharts, r_footer),
        rule_entry("cgicallback=", kCar | kCht, r_cgicallback, kCarImg | kImg),
        rule_entry("user_allow_cartesian=", kRpt, r_user_allow_cartesian),
        rule_entry("user_max_rows=", kRpt, r_user_max_rows),
        // Keywords other tools write: accepted without effect.
        ignored_entry("vsn=", kAll),
        ignored_entry("sqlcol_alias=", kAll),
        ignored_entry("fromtab=", kAll),
        ignored_entry("sel_col=", kAll),
        ignored_entry("metainfo=", kAll),
        ignored_entry("param=", kAll),
        ignored_entry("ord_asc=", kAll),
        ignored_entry("col_alias=", kAll),
        ignored_entry("col_type=", kAll),
        ignored_entry("alljoin=", kAll),
        ignored_entry("allcond=", kAll),
        ignored_entry("ord_col=", kAll),
        ignored_entry("col_format=", kAll),
        ignored_entry("repmaxrow=", kAll),
        ignored_entry("ui_info=", kAll),
        ignored_entry("having=", kAll),
        ignored_entry("groupby=", kAll),
        ignored_entry("column_global_setting=", kAll),
        ignored_entry("allunion=", kAll),
        ignored_entry("repformat=", kPar | kImg | kCht | kRpt),
        ignored_entry("replevel=", kPar | kImg | kCht | kRpt),
        ignored_entry("levelexist=", kPar | kImg | kCht | kRpt),
        ignored_entry("parpos=", kPar | kCar),
        ignored_entry("playout=", kPar | kCar),
        ignored_entry("enpwd=", kPar | kCar),
        ignored_entry("submit=", kPar | kCar),
        ignored_entry("pageSetup=", kParRpt),
        ignored_entry("load", kPar | kCar | kCht | kRpt),
        ignored_entry("jinfo=", kParRpt),
        ignored_entry("rpt_datasource=", kParRpt),
        rule_entry("cartesian=", 0, r_cartesian, kAll),
        ignored_entry("dtemptab=", kAll),
        ignored_entry("nosort=", kAll),
        ignored_entry("Vexo_end", kPar | kCarImg | kImg | kCht | kRpt),
        ignored_entry("codebase=", kCharts),
        ignored_entry("chartaxes=", kCharts),
        ignored_entry("chartmeas=", kCharts),
    };
}

// The SQL text loses its last ";" and everything after it.
void cut_sql(RunContext* ctx) {
    // The search runs from the end, so "select 1; x" becomes "select 1". Text without ";" is left
    // alone.
    size_t semi = ctx->sql.rfind(';');
    if (semi != std::string::npos) ctx->sql.resize(semi);
}

// Order of the tests: the cartesian check, then readers that merely accept the keyword, then
// readers that skip it after an error, and only then is the value copied and stored by its form.
LineStep apply_keyword(ReaderState& s, const ReaderKeyword& k, std::string_view line) {
    RunContext* ctx = s.ctx;
    const unsigned bit = reader_bit(s.reader);
    // "cartesian=" is checked although it has no effect.
    if (k.rule == r_cartesian) return k.rule(s, std::string(value_of(line)));
    // An ignored keyword counts as stored, so the reader goes on to the next line.
    if (!(k.applies & bit)) return stored();
    // With error_flag set, these readers drop the line without a message and keep the present
    // setting.
    if ((k.skip_on_error & bit) && ctx->error_flag) return stored();
    std::string value(value_of(line));
    switch (k.form) {
    case Form::copy: ctx->*k.text = value; break;
    case Form::trimmed: ctx->*k.text = remove_white(value); break;
    case Form::append: (ctx->*k.text) += value; break;
    case Form::styles:
        // Doubling comes first, then the ";" is dropped: "width=50%;" is stored as "width=50%%".
        escape_char(value, '%', '%');
        remove_semicolon(value);
        ctx->*k.text = value;
        break;
    case Form::copy_no_semicolon:
        remove_semicolon(value);
        ctx->*k.text = value;
        break;
    case Form::append_no_semicolon:
        remove_semicolon(value);
        (ctx->*k.text) += value;
        break;
    case Form::number: {
        int n = read_int(value);
        // The bound applies only to entries made by bounded_entry; the other number entries store
        // negative values and 0 as read.
        if (k.bounded && n < k.below) n = k.fallback;
        ctx->*k.number = n;
        break;
    }
    case Form::zero_switch:
        if (first_char(value) == '0') ctx->*k.number = 0;
        break;
    case Form::one_switch:
        if (first_char(value) == '1') ctx->*k.number = 1;
        break;
    case Form::rule: return k.rule(s, value);
    }
    return stored();
}

}  // namespace

// Relies on the Reader enumerators standing in the order of the kPar ... kRpt constants: cht is
// number 4, and 1 << 4 is kCht. A change in one order must be made in the other.
unsigned reader_bit(Reader reader) { return 1u << static_cast<unsigned>(reader); }

const char* reader_name(Reader reader) {
    switch (reader) {
    case Reader::par: return "parse_par";
    case Reader::car: return "parse_car";
    case Reader::carimg: return "parse_car_img";
    case Reader::img: return "parse_img";
    case Reader::cht: return "parse_cht";
    case Reader::rpt: return "parse_rpt";
    }
    // Reached only by a value outside the enumeration; a caller still gets a printable text.
    return "";
}

// Built at the first call and not changed afterwards, so the entry pointers handed out by
// find_reader_keyword stay valid.
const std::vector<ReaderKeyword>& reader_keywords() {
    static const std::vector<ReaderKeyword> table = build_table();
    return table;
}

const ReaderKeyword* find_reader_keyword(Reader reader, std::string_view line) {
    const unsigned bit = reader_bit(reader);
    for (const ReaderKeyword& k : reader_keywords()) {
        // Entries the reader does not accept are passed over before the text is compared. For
        // "widthadjust=0" rpt takes the entry with "=", while par skips that one and finds the
        // entry without it. "fetchmax=" is unknown to the car reader for the same reason.
        if (!((k.applies | k.ignores) & bit)) continue;
        if (line.starts_with(k.keyword)) return &k;
    }
    return nullptr;
}

const std::vector<ReaderMarker>& reader_markers() {
    using R = Reader;
    // The same text may stand for several readers, so each row names its own. End markers leave
    // the command code at 0, which apply_reader_line does not use. "pcube-star" is a prefix and
    // therefore also matches "pcube-start".
    static const std::vector<ReaderMarker> markers = {
        {R::par, "para-start", false, false, 8},
        {R::par, "pcross-start", false, false, 86},
        {R::par, "pquery-start", false, false, 102},
        {R::par, "para-end", false, true},
        {R::car, "pcht-start", false, false, 15},
        {R::car, "pcht2d-start", false, false, 32},
        {R::car, "pcube-star", false, false, 55},
        {R::car, "para-end", false, true},
        {R::carimg, "pcht-start", false, false, 15},
        {R::carimg, "pcht2d-start", false, false, 32},
        {R::carimg, "para-end", false, true},
        {R::img, "chart-start", false, false, 15},
        {R::img, "chart2d-start", false, false, 32},
        {R::img, "chart-end", false, true},
        {R::cht, "chart-start", false, false, 15},
        {R::cht, "chart2d-start", false, false, 32},
        {R::cht, "chart-end", false, true},
        {R::cht, "cube-start", false, false, 27},
        {R::cht, "cube-end", false, true},
        {R::rpt, "query-start", false, false, 2},
        {R::rpt, "query-end", false, true},
        {R::rpt, "csv-start", false, false, 44},
        {R::rpt, "csv-end", false, true},
        {R::rpt, "report-start", false, false, 8},
        {R::rpt, "report-end", false, true},
        {R::rpt, "cross-start", true, false, 81},
        {R::rpt, "cross-end", false, true},
    };
    return markers;
}

const ReaderMarker* find_reader_marker(Reader reader, std::string_view line) {
    for (const ReaderMarker& m : reader_markers()) {
        if (m.reader != reader) continue;
        // Only "cross-start" demands an exact match; the same word with anything after it is no
        // marker and goes on to the keyword search.
        if (m.whole_line ? line == m.text : line.starts_with(m.text)) return &m;
    }
    return nullptr;
}

const ReaderKeys& reader_keys(Reader reader) {
    // One row per reader, in the order of the Reader enumerators, because the row is picked by
    // that number. The combo and map keys are null for par and rpt, which do not accept those
    // keywords, so the rules do not pass a null key on.
    static const ReaderKeys keys[] = {
        {"SQ0242", "SQ0264", "SQ0257", nullptr, nullptr, "SQ0243", "SQ0244"},   // par
        {"SQ0224", "SQ0222", "SQ0227", "SQ0226", "SQ0231", "SQ0225", nullptr},  // car
        {"SQ0515", "SQ0523", "SQ0518", "SQ0517", "SQ0522", "SQ0243", nullptr},  // carimg
        {"SQ0237", "SQ0241", "SQ0238", "SQ0239", "SQ0240", nullptr, nullptr},   // img
        {"SQ0232", "SQ0236", "SQ0233", "SQ0234", "SQ0235", nullptr, nullptr},   // cht
        {"SQ0265", "SQ0283", "SQ0278", nullptr, nullptr, nullptr, "SQ0282"},    // rpt
    };
    return keys[static_cast<unsigned>(reader)];
}

LineStep apply_reader_line(ReaderState& s, std::string_view line) {
    RunContext* ctx = s.ctx;
    LineStep step;
    // Markers are tried before keywords. No reading state is checked here: a keyword line above
    // the start marker is stored too, and rules that look at the command code then see its earlier
    // value.
    if (const ReaderMarker* m = find_reader_marker(s.reader, line)) {
        if (m->end) {
            // The marker's text is kept for the caller, and the return skips the cut of the SQL
            // text below.
            s.end_marker = std::string(m->text);
            return LineStep::end;
        }
        // Later "drill=" or "repstyle=6" lines can replace this code, and a second start marker
        // would replace theirs.
        ctx->command_code = m->command_code;
        // The csv start marker also selects style 1; a "repstyle=" line after it still overrides
        // that.
        if (m->command_code == 44) ctx->repstyle = 1;
        step = LineStep::stored;
    } else if (const ReaderKeyword* k = find_reader_keyword(s.reader, line)) {
        // Copying or joining long values can run out of memory. That becomes an ordinary failed
        // line with its own message, and settings already changed by the line are not rolled back.
        try {
            step = apply_keyword(s, *k, line);
        } catch (const std::bad_alloc&) {
            set_error(ctx, catalogue_text(ctx, "SQ0245") + "\n");
            step = LineStep::failed;
        }
    } else {
        // The rejected line is put into the message, under the reader's own key.
        set_error(ctx, catalogue_text(ctx, reader_keys(s.reader).unknown, {line}) + "\n");
        return LineStep::failed;
    }
    // Runs after every accepted line, not only after "startqry=". The next "startqry=" piece is
    // therefore added to the text already cut: "select a;" followed by " from t" gives "select a
    // from t" for a reader that does not trim. Failed and stop leave the SQL text as it is.
    if (step == LineStep::stored) cut_sql(ctx);
    return step;
}
