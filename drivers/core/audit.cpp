/*
 * Builds audit records and writes them into the reply stream on standard output.
 * audit_info_command classifies a command line by the marker words in it and hands the operation
 * to audit_info, which checks level and batch form, has audit_record_text build the text, and then
 * prints and flushes it. The record text depends on the run context at the moment of the call, so
 * user, replay_name and output_name must be set before it. replay_name is the one context field
 * changed here, and only for the length of one call.
 */
#include "core/audit.h"

#include <cstdio>

#include "core/run_context.h"

namespace {

// A field value as one piece of one line: "\" and control characters are
// written as escapes, so no value can end the record or start another one.
std::string field(std::string_view value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // The unsigned copy keeps bytes from 0x80 up, such as those of UTF-8 text, from comparing
        // as negative and being escaped; they pass through unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            // High half first: byte 0x1B gives "\x1B".
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// "%d-%b-%Y %H:%M:%S" with the English month names whatever the locale.
std::string local_time_text() {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d", tm.tm_mday, months[tm.tm_mon % 12],
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Whole seconds of processor time since `start`, written with three decimals.
std::string elapsed_text(std::clock_t start) {
    long long units = static_cast<long long>(std::clock()) - static_cast<long long>(start);
    // POSIX fixes clock() at a million units a second, and the division drops the rest: 2,750,000
    // units give "2.000". Time spent waiting is not counted, since this is processor time.
    long long seconds = units / 1000000;
    return std::to_string(seconds) + ".000";
}

// Lines that carry a login or password are never recorded, whatever they hold.
bool carries_login(std::string_view line) {
    return line.rfind("connect", 0) == 0 || line.rfind("econnect", 0) == 0 || line.rfind("UM", 0) == 0;
}

bool holds_any(std::string_view line, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (line.find(w) != std::string_view::npos) return true;
    return false;
}

}  // namespace

std::string audit_record_text(RunContext* ctx, int operation, long rows, std::clock_t start_clock) {
    const std::string user = field(ctx->user);
    const std::string name = field(ctx->replay_name);
    auto named = [&](const char* head) { return std::string(head) + ",USER=" + user + ",REPORT=" + name; };
    switch (operation) {
        case kAuditLogin:
            return "OPID=1,OPNAME=LOGINUSER,USER=" + user + ",LOGINTIME=" + local_time_text();
        case kAuditLogout:
            return "OPID=2,OPNAME=LOGOUTUSER,USER=" + user + ",LOGOUTTIME=" + local_time_text();
        case kAuditOpen:
            return named("OPID=5,OPNAME=OPEN");
        case kAuditSave:
            return named("OPID=6,OPNAME=SAVE");
        case kAuditDelete:
            return named("OPID=7,OPNAME=DELETE");
        case kAuditSchedule:
            return named("OPID=9,OPNAME=SCHEDULE");
        case kAuditReport: {
            // Style 1 wins over the other settings. Otherwise ".xls" needs office97 equal to 1 and
            // a report outside a compound; every other mix gives ".html".
            const char* suffix = ctx->repstyle == 1                         ? ".csv"
                                 : (ctx->office97 != 1 || ctx->in_compound) ? ".html"
                                                                            : ".xls";
            return "OPID=8,OPNAME=REPORT,USER=" + user + ",OBJECTNAME=" + name +
                   ",OBJECTNAME2=" + field(ctx->output_name) + suffix + ",DB_ROW_ACCESS=" + std::to_string(rows) +
                   ",ELAPSETIME=" + elapsed_text(start_clock);
        }
        case kAuditReportError: {
            // The pending text may end with its line feed; only that one stays.
            std::string_view error = ctx->error_text;
            bool line_end = !error.empty() && error.back() == '\n';
            if (line_end) error.remove_suffix(1);
            return "OPID=20,OPNAME=REPORT_ERROR,USER=" + user + ",ERROR=" + field(error) + (line_end ? "\n" : "");
        }
        default:
            return {};
    }
}

int audit_info(RunContext* ctx, int level, int operation, long rows, std::clock_t start_clock) {
    // A level equal to audit_level is still written, so level 2 records need an audit_level of 2
    // or more.
    if (level > ctx->audit_level || ctx->batch_mode) return 0;
    std::string text = audit_record_text(ctx, operation, rows, start_clock);
    if (text.empty()) return 0;
    std::fputs("\nAEXOSQL>", stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

void audit_info_command(RunContext* ctx, std::string_view line) {
    if (ctx->batch_mode || carries_login(line)) return;
    int operation = 0;
    // The first group that matches decides, so a line holding both "getrpt=" and "del=" is
    // recorded as OPEN.
    if (holds_any(line, {"getpar=", "getrpt=", "getcmr=", "getcmp="})) operation = kAuditOpen;
    else if (holds_any(line, {"del="})) operation = kAuditDelete;
    else if (holds_any(line, {"sche="})) operation = kAuditSchedule;
    else if (holds_any(line, {"paradef=", "repdef=", "comdef=", "chartdef=", "procdef="})) operation = kAuditSave;

    bool named_here = false;
    // A name already in the context is kept. Otherwise the line lends one: "getrpt=sales/q1" and
    // "del=q1" both give "q1".
    if (ctx->replay_name.empty()) {
        size_t cut = line.rfind('/');
        if (cut == std::string_view::npos) cut = line.rfind('=');
        // No record is lost by this return, because each marker word contains "=" and a line
        // without one has no operation.
        if (cut == std::string_view::npos) return;
        ctx->replay_name.assign(line.substr(cut + 1));
        named_here = true;
    }
    if (operation) audit_info(ctx, 2, operation);
    // The borrowed name must go again, or the next command would find replay_name filled and be
    // recorded under this line's name.
    if (named_here) ctx->replay_name.clear();
}
