/*
 * Turns a schedule request into an at job, a crontab line with its own job script, or a command
 * line for an outside scheduler, and lists and deletes such jobs. call_scheduler reads and checks
 * the request, then schedule_report creates the job. There is no job table: get_schedule and
 * del_schedule dump the crontab and the at queue through batlist and recognise the user's jobs by
 * the words of their job lines. The word order written by schedule_report and read by isMyJob and
 * at_job_records must therefore stay the same. Results and errors go to standard output.
 */
#include "server/report_scheduling.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

#include "core/catalogue_text.h"
#include "core/child_process.h"
#include "core/config_file.h"
#include "core/cookie_cipher.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "definitions/reader_services.h"
#include "render/number_format.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace {

#ifdef VEXO_SYBASE
// The program in the home's bin folder that a job starts, so a job is run by the same database
// build that scheduled it.
constexpr const char* kProgram = "vexosybs";
#else
constexpr const char* kProgram = "vexosql";
#endif
// Nine characters just hold "september". The limit applies to the text as sent, so the unit list
// "1,5,10,15" fits and "1,5,10,15,20" is refused.
constexpr size_t kFieldMax = 9;          // hour, minute, frequency, unit, day, month, year
constexpr size_t kOutputMax = 255;       // output name
constexpr size_t kDefinitionMax = 1023;  // definition
constexpr size_t kTokenMax = 20;         // tokens of a request
// Written as the second line of each job script and compared there exactly by isMyJob. With
// another text here, scripts already on disk would no longer be listed or deleted.
constexpr const char* kJobMarker = "# VEXOORBEL CRONTAB JOB";

void reply(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output to a pipe is buffered, so without the flush the front end could wait for a reply that
    // is still in the buffer.
    std::fflush(stdout);
}

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool begins(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// One single-quoted shell word ("'" written as '\'').
std::string shell_word(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
        // added and the word opened again: it's becomes 'it'\''s'. Line ends pass through
        // unchanged.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Accepts what sh can assign to. The environment may hold other names, such as the functions bash
// exports, and an assignment to one of those would be an error in the job script.
bool shell_name(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Leaves `lines` untouched when the file cannot be opened; an empty file succeeds with no lines. A
// last line without a line end counts too, and a "\r" stays in the line.
bool read_lines(const std::string& path, std::vector<std::string>* lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    lines->clear();
    std::string line;
    while (std::getline(in, line)) lines->push_back(line);
    return true;
}

// Puts ctx->user into the path unchecked, so the public functions call ensure_schedule_folder,
// which checks the name, before they use this path.
std::string schedule_folder(const RunContext* ctx) {
    return doc_root(ctx) + "/morvelta/user/" + ctx->user + "/schedule";
}

// The user's schedule folder, made with the user's folders when missing.
// False after the error was printed.
bool ensure_schedule_folder(RunContext* ctx) {
    if (check_name_component(ctx, ctx->user) < 0) {
        out_error_msg(ctx);
        return false;
    }
    struct stat st{};
    // The usual case ends here; create_dir is reached only when the path is missing or is not a
    // folder.
    if (::stat(schedule_folder(ctx).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    if (create_dir(ctx) < 0) {
        out_error_msg(ctx);
        return false;
    }
    return true;
}

// A dump file made by mkstemp in the schedule folder, removed at the end.
struct DumpFile {
    std::string path;
    DumpFile() = default;
    // Not copyable, because two objects with the same path would both remove the file.
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;
    ~DumpFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
    bool make(const std::string& folder) {
        std::string name = folder + "/.dumpXXXXXX";
        // Creates the file and replaces the six X in `name` with its unique ending. The descriptor
        // is not needed, as batlist is given the path.
        int fd = ::mkstemp(name.data());
        if (fd < 0) return false;
        ::close(fd);
        // Set only after success, so the destructor of a failed make removes nothing.
        path = name;
        return true;
    }
};

// Runs the bin folder's batlist with `args`; true when it succeeded.
bool run_batlist(RunContext* ctx, const std::vector<std::string>& args) {
    ChildProgram p;
    p.program = ctx->home + "/bin/batlist";
    p.args = args;
    return run_child(p) == 0;
}

// Dumps with batlist into a new dump file of the schedule folder and reads
// its lines. False when any step failed.
bool dump_lines(RunContext* ctx, std::vector<std::string> args, std::vector<std::string>* lines) {
    DumpFile dump;
    if (!dump.make(schedule_folder(ctx))) return false;
    // batlist takes the dump file as its last argument: {"atjob", "12"} becomes atjob, 12, path.
    args.push_back(dump.path);
    // The lines are copied out here, before `dump` goes out of scope and removes its file.
    return run_batlist(ctx, args) && read_lines(dump.path, lines);
}

// Installs `text` as the user's crontab (crontab - with the text as its
// standard input). True when crontab succeeded.
bool install_crontab(const std::string& text) {
    // "crontab -" replaces the user's entire table, so the text must hold each old line that is to
    // stay.
    ChildProgram p;
    p.program = "crontab";
    p.search_path = true;
    p.args = {"-"};
    p.feed_stdin = true;
    p.stdin_text = text;
    return run_child(p) == 0;
}

// The database user of a login cookie: the deciphered login up to its
// first "/"; nullopt when the cookie cannot be read.
std::optional<std::string> cookie_user(RunContext* ctx, std::string_view cookie) {
    CookieContext* cc = cookie_of(ctx);
    if (!cc) return std::nullopt;
    std::optional<std::string> login = decode(cc, cookie);
    if (!login) return std::nullopt;
    // "ann/x@db" gives "ann"; a login without "/" is returned whole.
    return login->substr(0, login->find('/'));
}

// The at-job lines of job `id` that name a batch run of the current user,
// as listing records "id|date|time|user|output.rpt;".
std::string at_job_records(RunContext* ctx, const std::string& id, const std::string& date,
                           const std::string& time) {
    std::vector<std::string> lines;
    // A failed dump gives the same empty result as a job of somebody else, and the callers treat
    // both as not the user's.
    if (!dump_lines(ctx, {"atjob", id}, &lines)) return {};
    std::string out;
    for (std::string line : lines) {
        if (begins(line, "#")) continue;
        // A dumped at job also holds shell lines for its environment; only a line that names the
        // document root or the home can be a batch run.
        if (line.find(doc_root(ctx)) == std::string::npos && line.find(ctx->home) == std::string::npos) continue;
        std::vector<std::string> w;
        // The words are program, home, cookie, definition, output name and mode, in the order of
        // the job line in schedule_report.
        if (countargs(trim_line(line), &w, 6) < 6) continue;
        std::optional<std::string> db_user = cookie_user(ctx, unquote_word(w[2]));
        if (!db_user) continue;
        bool mine;
        // With a set user the folder in the definition decides: "img=ann/rpt/x.cht" loses its
        // "img=" and begins with "ann/". The "/" keeps the user "ann" from matching "anna/".
        // Otherwise the database user in the cookie has to be the current user.
        if (ctx->user_set) {
            std::string definition = unquote_word(w[3]);
            if (begins(definition, "img=")) definition.erase(0, 4);
            mine = begins(definition, ctx->user + "/");
        } else {
            mine = *db_user == ctx->user;
        }
        if (mine) out += id + "|" + date + "|" + time + "|" + *db_user + "|" + unquote_word(w[4]) + ".rpt;";
    }
    return out;
}

// The job id, date and time of one atq line: Debian's "N<TAB>Day Mon DD
// HH:MM:SS YYYY q user" or a "user = ..." line. False for a short line.
bool at_queue_line(std::string line, std::string* id, std::string* date, std::string* time) {
    // Only the day of the month is taken as the date, like the day field that get_schedule reports
    // for crontab lines. The time loses its seconds: "10:30:00" becomes "10:30".
    std::vector<std::string> w;
    int n = countargs(trim_line(line), &w, 8);
    if (begins(line, "user =")) {
        if (n < 8) return false;
        *id = w[3], *date = w[6], *time = w[7];
    } else {
        if (n < 5) return false;
        *id = w[0], *date = w[3], *time = w[4];
    }
    size_t colon = time->rfind(':');
    if (colon != std::string::npos) time->erase(colon);
    return true;
}

// The log name of an output name: cut at its first date marker.
std::string log_name(const std::string& output) {
    // The log belongs to the scheduling step, before a run fills in the markers: "sales_$DATE$"
    // gives "sales". A name without a marker is used as it is.
    for (const char* marker : {"_$DATE$", "_$TIME$", "_$DATE_TIME$"}) {
        size_t at = output.find(marker);
        if (at != std::string::npos) return output.substr(0, at);
    }
    return output;
}

// --- field checks

bool digits(std::string_view s) {
    // An empty text is not a number, which is how missing fields and empty list parts get refused.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool number_in(std::string_view s, long lo, long hi) {
    if (!digits(s)) return false;
    // Only digits arrive here, so there is no sign to consider. "08" is read as 8 because the base
    // is fixed, and a number too large for long becomes LONG_MAX and fails the upper limit.
    long v = std::strtol(std::string(s).c_str(), nullptr, 10);
    return v >= lo && v <= hi;
}

// Crontab day numbers: numbers, "a-b" ranges (ascending) and lists of them.
bool day_list(std::string_view s, long lo, long hi) {
    // "1-3,5" is checked as "1-3" and then "5". "1," fails on its empty last part, and "1-2-3"
    // fails because the text after the first "-" is not a number.
    size_t from = 0;
    for (;;) {
        size_t comma = s.find(',', from);
        std::string_view part = s.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        size_t dash = part.find('-');
        if (dash == std::string_view::npos) {
            if (!number_in(part, lo, hi)) return false;
        } else {
            std::string_view a = part.substr(0, dash), b = part.substr(dash + 1);
            // The range checks come first, so stol sees nothing but short numbers and cannot
            // throw.
            if (!number_in(a, lo, hi) || !number_in(b, lo, hi) ||
                std::stol(std::string(a)) > std::stol(std::string(b)))
                return false;
        }
        if (comma == std::string_view::npos) return true;
        from = comma + 1;
    }
}

// Takes 1 to 12, a full English month name or its first three letters in either case: "Sep" and
// "september" pass, "Sept" does not.
bool month_value(std::string_view s) {
    if (digits(s)) return number_in(s, 1, 12);
    static const char* const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    for (const char* name : names) {
        std::string_view full(name);
        if (equal_nocase(s, full) || equal_nocase(s, full.substr(0, 3))) return true;
    }
    return false;
}

// The first field the request's frequency uses that is not acceptable, as
// its token ("Hour=25"); "" when all are.
std::string refused_field(const RunContext* ctx, const ScheduleRequest& r) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"Hour=", &r.hour}, {"Min=", &r.minute}, {"Freq=", &r.frequency}, {"Unit=", &r.unit},
        {"Day=", &r.day},   {"Month=", &r.month}, {"Year=", &r.year}};
    // The length limit holds for all seven fields, even those the frequency does not use.
    for (const auto& [key, value] : fields)
        if (value->size() > kFieldMax) return key + *value;
    if (r.output_name.size() > kOutputMax) return "Out=" + r.output_name;
    if (ctx->use_gsche) return {};  // the outside scheduler gets no time fields
    const char freq = r.frequency.empty() ? '\0' : r.frequency[0];
    // Frequency 0 starts the job at once, so no time field has to be valid.
    if (freq == '0') return {};
    if (!number_in(r.hour, 0, 23)) return "Hour=" + r.hour;
    if (!number_in(r.minute, 0, 59)) return "Min=" + r.minute;
    if (freq == '1') {
        if (!number_in(r.day, 1, 31)) return "Day=" + r.day;
        if (!month_value(r.month)) return "Month=" + r.month;
        if (!digits(r.year)) return "Year=" + r.year;
        return {};
    }
    // A copy is translated, so the refusal shows the unit as it was sent.
    std::string unit = r.unit;
    translate_day(unit);
    // Frequency 2 takes days of the week, 0 to 6. Any other value that gets this far, an empty one
    // included, takes days of the month; schedule_report makes the same split.
    if (freq == '2') {
        trim_line(unit);
        if (!day_list(unit, 0, 6)) return "Unit=" + r.unit;
    } else if (!day_list(unit, 1, 31)) {
        return "Unit=" + r.unit;
    }
    return {};
}

// A ".cmr" definition with run parameters gets the parameter list of the
// presentation's rows.
std::string replaceCMRParamList(RunContext* ctx, const std::string& definition) {
    size_t cmr = definition.find(".cmr");
    // The parameters begin at the first ";" after ".cmr"; without one the definition is returned
    // unchanged.
    size_t semi = cmr == std::string::npos ? std::string::npos : definition.find(';', cmr);
    if (semi == std::string::npos) return definition;
    std::string name = definition.substr(0, semi);
    std::string path;
    // The name is still relative to the user's rpt folder here, as schedule_report adds the
    // "user/rpt/" part later. When it does not resolve, the list is built with an empty path.
    if (!valid_name_component(ctx->user) ||
        !resolve_inside(doc_root(ctx) + "/morvelta/user/" + ctx->user + "/rpt", name, path))
        path.clear();
    std::string list;
    buildCMRParamList(ctx, path, definition.substr(semi + 1), &list);
    return name + ";" + list;
}

// The job script: head, marker, the environment (except LOGNAME and the
// character set), the character set and the job line. 0, or -1.
int write_job_script(RunContext* ctx, const std::string& path, const std::string& job_line) {
    // The script carries the login cookie, so the file is for its owner alone.
    std::unique_ptr<OutputStream> out = OutputStream::open(path, "w", 0, 0700);
    if (!out) return -1;
    out->write("#!/bin/sh\n");
    out->write(kJobMarker);
    out->write("\n");
    // cron starts jobs with a very small environment, so the variables of this server are written
    // into the script.
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = entry.substr(0, eq), value = entry.substr(eq + 1);
        // A value with a line end or a name the shell cannot take is left out.
        if (name == "LOGNAME" || name == "charset" || !shell_name(name) ||
            value.find_first_of("\r\n") != std::string_view::npos)
            continue;
        // Each of these lines begins with a variable name and thus never with "/" or "'/", which
        // is how isMyJob finds the job line after them. A value with a line end would break that
        // rule.
        out->write(std::string(name) + "=" + shell_word(value) + "; export " + std::string(name) + "\n");
    }
    std::string charset = ctx->charset.find_first_of("\r\n") == std::string::npos ? ctx->charset : "";
    out->write("charset=" + shell_word(charset) + "; export charset\n");
    out->write(job_line);
    // Buffered text may reach the disk only at the close, so a full disk can show up here.
    if (out->close() < 0) return -1;
    // The mode given at the open is reduced by the umask and has no effect on an existing file,
    // while cron needs the execute bit.
    return ::chmod(path.c_str(), 0700) == 0 ? 0 : -1;
}

}  // namespace

// Changes the caller's string and returns a reference to it, so it can be nested in a call. Code
// that needs the original line has to trim a copy.
std::string& trim_line(std::string& text) {
    remove_white_in_place(text);
    return text;
}

// Returns the number of all words but stores only the first n, so a test such as "< 6" refuses
// short lines and accepts longer ones. The words keep their quotes; unquote_word takes them off.
int countargs(std::string_view line, std::vector<std::string>* words, int n) {
    std::string text(line);
    trim_line(text);
    words->clear();
    int count = 0;
    size_t i = 0;
    const size_t size = text.size();
    auto blank = [&](size_t at) { return text[at] == ' ' || text[at] == '\t'; };
    while (i < size) {
        while (i < size && blank(i)) ++i;
        if (i >= size) break;
        size_t start = i;
        // A double quote counts only at the start of a word, and the word ends at the closing
        // quote: "a b"c is two words.
        if (text[i] == '"') {
            size_t close = text.find('"', i + 1);
            i = close == std::string::npos ? size : close + 1;
        } else {
            while (i < size && !blank(i)) {
                // Quoted stretches may stand anywhere in a word, so 'it'\''s' is one word made of
                // 'it', \' and 's'. An unclosed quote takes the rest of the line.
                if (text[i] == '\'') {
                    size_t close = text.find('\'', i + 1);
                    i = close == std::string::npos ? size : close + 1;
                } else if (text[i] == '\\' && i + 1 < size) {
                    i += 2;
                } else {
                    ++i;
                }
            }
        }
        if (count < n) words->push_back(text.substr(start, i - start));
        ++count;
    }
    return count;
}

// Reverses shell_word: 'it'\''s' gives it, then the escaped quote, then s, together it's. A word
// in double quotes loses just the outer pair, and any other word that does not begin with "'"
// comes back unchanged, backslashes included.
std::string unquote_word(std::string_view w) {
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return std::string(w.substr(1, w.size() - 2));
    if (w.empty() || w.front() != '\'') return std::string(w);
    std::string out;
    size_t i = 0;
    while (i < w.size()) {
        if (w[i] == '\'') {
            size_t close = w.find('\'', i + 1);
            if (close == std::string_view::npos) {
                // An unclosed quote takes the rest of the word instead of failing.
                out += w.substr(i + 1);
                break;
            }
            out += w.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (w[i] == '\\' && i + 1 < w.size()) {
            out += w[i + 1];
            i += 2;
        } else {
            out += w[i++];
        }
    }
    return out;
}

int make_time_string(std::string* out) {
    out->clear();
    std::time_t now = std::time(nullptr);
    char text[64] = "";
    if (!ctime_r(&now, text)) return -1;
    std::string_view t(text);
    // ctime_r puts the weekday first; it is cut off, and the loop below drops blanks, colons and
    // the line end: "Jan  5 10:30:00" becomes "Jan5103000", followed by the year. The result can
    // be used in a file name.
    size_t blank = t.find(' ');
    if (blank == std::string_view::npos) return -1;
    for (char c : t.substr(blank + 1))
        if (c != ' ' && c != ':' && c != '\n') *out += c;
    return 0;
}

// Returns 1 and fills the five results only when the script is a job of the current user. On 0
// they are left untouched.
int isMyJob(RunContext* ctx, const std::string& script, std::string* program, std::string* home,
            std::string* cookie, std::string* output_name, std::string* job_id) {
    if (!ends(script, ".qzt")) return 0;
    std::vector<std::string> lines;
    if (!read_lines(script, &lines) || lines.size() < 3 || lines[1] != kJobMarker) return 0;
    // "/schedule/" has ten characters and "/user/" six: for ".../user/ann/schedule/C1.qzt" the id
    // is "C1" and the owner "ann".
    size_t sched = script.rfind("/schedule/");
    size_t user = sched == std::string::npos ? std::string::npos : script.rfind("/user/", sched);
    if (user == std::string::npos) return 0;
    std::string id = script.substr(sched + 10);
    id = id.substr(0, id.find('.'));
    for (char& c : id)
        if (c == '/') c = ' ';
    trim_line(id);
    const std::string owner = script.substr(user + 6, sched - user - 6);

    // The job line: the first line after the head that begins with the
    // program's path (bare or single-quoted); it must be the last line.
    size_t at = 2;
    while (at < lines.size() && !begins(lines[at], "/") && !begins(lines[at], "'/")) ++at;
    // Also covers a script without a job line: `at` then equals the number of lines, and adding 1
    // cannot match it.
    if (at + 1 != lines.size()) return 0;
    std::vector<std::string> w;
    if (countargs(lines[at], &w, 6) < 6) return 0;
    const std::string job_cookie = unquote_word(w[2]);
    // With a set user the folder that holds the script decides; otherwise the cookie must decipher
    // to the current user.
    if (ctx->user_set) {
        if (owner != ctx->user) return 0;
    } else {
        std::optional<std::string> db_user = cookie_user(ctx, job_cookie);
        if (!db_user || *db_user != ctx->user) return 0;
    }
    *program = unquote_word(w[0]);
    *home = unquote_word(w[1]);
    *cookie = job_cookie;
    *output_name = unquote_word(w[4]);
    *job_id = id;
    return 1;
}

int call_scheduler(RunContext* ctx, ScheduleRequest* r, std::string_view text) {
    // Only the mail fields are reset. Any other field without a token in the text keeps the value
    // the caller put into the request.
    r->has_mail = false;
    r->mail_list.clear();
    size_t taken = 0;
    // A text of n characters has at most n + 1 items, so this limit cuts nothing off.
    for (const std::string& token : split_items(text, '|', text.size() + 1)) {
        if (token.empty()) continue;
        // Only tokens with text count towards the limit; those after the twentieth are ignored
        // without an error.
        if (++taken > kTokenMax) break;
        std::string_view t = token;
        auto take = [&](std::string_view key, std::string& field) {
            if (!begins(t, key)) return false;
            field = std::string(t.substr(key.size()));
            return true;
        };
        if (take("Hour=", r->hour) || take("Min=", r->minute) || take("Freq=", r->frequency) ||
            take("Unit=", r->unit) || take("Out=", r->output_name) || take("Day=", r->day) ||
            take("Month=", r->month) || take("Year=", r->year))
            continue;
        if (begins(t, "Def=")) {
            std::string value(t.substr(4));
            // The length is measured as sent, before replaceCMRParamList puts in the list of the
            // presentation.
            if (value.size() > kDefinitionMax) {
                reply(catalogue_text(ctx, "SQ0569", {static_cast<long long>(kDefinitionMax + 1)}) + "\n");
                return -1;
            }
            r->definition = replaceCMRParamList(ctx, value);
            remove_semicolon(r->definition);
        } else if (begins(t, "User=") && t.size() > 5) {
            r->has_mail = true;
            r->mail_list = std::string(t.substr(5));
        }
    }
    // The output name becomes part of the log path in schedule_report, so it is checked before
    // that call.
    if (check_file(r->output_name, ctx) < 0) {
        std::string first = ctx->error_text.substr(0, ctx->error_text.find('\n'));
        reply(first + ", Can't schedule report.\n");
        return -1;
    }
    // Tokens may come in any order and the frequency decides which fields count, so the check
    // waits until all are read.
    std::string bad = refused_field(ctx, *r);
    if (!bad.empty()) {
        reply("Error: Invalid schedule field " + bad + ", Can't schedule report.\n");
        return -1;
    }
    return schedule_report(ctx, r);
}

int schedule_report(RunContext* ctx, ScheduleRequest* r) {
    if (!ensure_schedule_folder(ctx)) return -1;
    const std::string folder = schedule_folder(ctx);
    // An old log is removed first: the at branch takes the job id from this file and would
    // otherwise report that of an earlier job.
    const std::string log = folder + "/" + log_name(r->output_name) + ".log";
    ::unlink(log.c_str());
    ::unlink((folder + "/" + log_name(r->output_name) + ".out").c_str());

    std::string cookie;
    CookieContext* cc = cookie_of(ctx);
    // The job gets the login as a cookie, which the batch form in main deciphers, so the plain
    // login does not appear in the script or among the arguments.
    if (!cc || cookie_create(cc, r->login, cookie) < 0) {
        reply("Error: Cannot schedule report\n");
        return -1;
    }
    // "img=" stays in front of the user's folder: "img=x.cht" of user ann becomes
    // "img=ann/rpt/x.cht", the form at_job_records expects.
    std::string definition = begins(r->definition, "img=")
                                 ? "img=" + ctx->user + "/rpt/" + r->definition.substr(4)
                                 : ctx->user + "/rpt/" + r->definition;
    const std::string at_time = r->hour + ":" + r->minute + " " + r->month + " " + r->day + ", " + r->year;

    if (ctx->use_gsche) {
        // Nothing is started here: the line is only printed, with the home and document root left
        // as placeholders for the scheduler that reads it.
        std::string line = "cmd=%VEXOHOME%/bin@~" + std::string(kProgram) + "@~%VEXODOC%@~" + cookie + "@~\"" +
                           definition + "\"@~" + r->output_name + "@~1@~";
        if (r->has_mail) line += "\"" + r->mail_list + "\"@~";
        reply(line + "\n");
        return 0;
    }

    const char freq = r->frequency.empty() ? '\0' : r->frequency[0];
    const std::string bin = ctx->home + "/bin/";
    if (freq == '0' || freq == '1') {
        ChildProgram p;
        // atlistu takes the mail list as one more argument, placed before the time.
        p.program = bin + (r->has_mail ? "atlistu" : "atlist");
        p.args = {bin, kProgram, ctx->home, cookie, definition, r->output_name};
        if (r->has_mail) p.args.push_back(r->mail_list);
        p.args.push_back(freq == '0' ? "now" : at_time);
        p.args.push_back(log);
        const int rc = run_child(p);
        std::vector<std::string> lines;
        // The log is read whatever the result was, so a batch that left no log and one that gave
        // no id are answered differently.
        if (!read_lines(log, &lines)) {
            reply("Error: Can not start a batch!\n");
            return -1;
        }
        for (const std::string& line : lines) {
            std::vector<std::string> w;
            // at reports "job 12 at ...", so the second word is the id. The log is removed once
            // the id is known and stays on disk after a failure.
            if (countargs(line, &w, 2) < 2 || !(begins(w[0], "job") || begins(w[0], "Job"))) continue;
            if (rc != 0) break;
            reply("Id=" + w[1] + "\n");
            ::unlink(log.c_str());
            return 0;
        }
        reply("Error: Schedule id not found, Can't schedule report\n");
        return -1;
    }

    // A periodic job: a job script and a crontab line that runs it.
    std::string unit = r->unit;
    translate_day(unit);
    if (freq == '2') trim_line(unit);
    DumpFile dump;
    std::vector<std::string> old;
    // The new table is built from the old one, so without a readable dump the function stops
    // before it could replace the user's other entries.
    if (!dump.make(folder) || !run_batlist(ctx, {"crontab", dump.path}) || !read_lines(dump.path, &old)) {
        reply("Error: Log file not found\n");
        return -1;
    }
    std::string time_text;
    if (make_time_string(&time_text) < 0) {
        reply("Error: unable to extract time string\n");
        return -1;
    }
    // The leading "C" tells del_schedule to look in the crontab. The process id and the counter
    // keep ids apart when two jobs are made within one second.
    const std::string id = "C" + ctx->user + time_text + std::to_string(::getpid()) +
                           std::to_string(ctx->schedule_counter++);
    const std::string script = folder + "/" + id + ".qzt";
    // cron reads the line's sixth field up to a blank and turns "%" into a line end.
    std::string job_line = shell_word(bin + kProgram) + " " + shell_word(ctx->home) + " " + shell_word(cookie) +
                           " " + shell_word(definition) + " " + shell_word(r->output_name) + " '1'";
    if (r->has_mail) job_line += " " + shell_word(r->mail_list);
    if (script.find_first_of(" \t%") != std::string::npos ||
        write_job_script(ctx, script, job_line + "\n") < 0) {
        ::unlink(script.c_str());
        reply("Error: Cannot schedule report\n");
        return -1;
    }
    // For 10:30 and the unit "1-5", frequency 2 gives "30 10 * * 1-5 script"; otherwise "30 10 1-5
    // * * script" runs on these days of the month.
    const std::string entry = freq == '2' ? r->minute + " " + r->hour + " * * " + unit + " " + script + "\n"
                                          : r->minute + " " + r->hour + " " + unit + " * * " + script + "\n";
    bool installed;
    // The dump then holds the message of crontab instead of a table, and that text must not be
    // installed as an entry.
    if (!old.empty() && begins(old[0], "crontab: can't")) {
        installed = install_crontab(entry);
    } else {
        std::string text;
        for (const std::string& line : old) text += line + "\n";
        installed = install_crontab(text + entry);
    }
    // Without a crontab line nothing would run the script, so it is removed again.
    if (!installed) {
        ::unlink(script.c_str());
        reply("Error: Schedule unsuccesful, please try again\n");
        return -1;
    }
    reply("Id=" + id + "\n");
    return 0;
}

int get_schedule(RunContext* ctx) {
    if (!ensure_schedule_folder(ctx)) return -1;
    std::vector<std::string> crontab, queue;
    if (!dump_lines(ctx, {"crontab"}, &crontab) || !dump_lines(ctx, {"at"}, &queue)) {
        reply("Error: Log file not found\n");
        return -1;
    }
    std::string out;
    for (std::string line : crontab) {
        if (begins(line, "#")) continue;
        std::vector<std::string> w;
        // Five time fields and the script path; comments and shorter lines such as variable
        // settings are passed over.
        if (countargs(trim_line(line), &w, 6) < 6) continue;
        std::string program, home, cookie, output, id;
        if (isMyJob(ctx, w[5], &program, &home, &cookie, &output, &id) != 1) continue;
        std::optional<std::string> db_user = cookie_user(ctx, cookie);
        // The line "30 10 * * 1 script" is listed with the day "*" and the time "10:30". With a
        // set user the cookie may be unreadable, and the database user is then left empty.
        out += id + "|" + w[2] + "|" + w[1] + ":" + w[0] + "|" + db_user.value_or("") + "|" + output + ".rpt;";
    }
    for (const std::string& line : queue) {
        std::string id, date, time;
        if (!at_queue_line(line, &id, &date, &time)) continue;
        // Runs batlist once for each queued job, as the queue line alone does not tell which
        // report it runs; other users' jobs add nothing.
        out += at_job_records(ctx, id, date, time);
    }
    reply(out.empty() ? ";\n" : out + "\n");
    return 0;
}

int del_schedule(RunContext* ctx, std::string_view job_id) {
    const std::string id(job_id);
    // The ids made by schedule_report begin with "C", and one with "_" is looked up in the crontab
    // too. Anything else is taken for an at job number.
    const bool periodic = begins(id, "C") || id.find('_') != std::string::npos;
    if (!ensure_schedule_folder(ctx)) return -1;
    std::vector<std::string> lines;
    if (!dump_lines(ctx, {periodic ? "crontab" : "at"}, &lines)) {
        reply("Error: Sorry, unable to delete the specified job!\n");
        return -1;
    }
    if (periodic) {
        std::string keep;
        bool found = false;
        for (const std::string& line : lines) {
            // The words are taken from a copy, because the lines that stay must go back into the
            // crontab exactly as they were read.
            std::string t = line;
            std::vector<std::string> w;
            std::string program, home, cookie, output, script_id;
            // The "/" before the id makes the entire file name match, so "C1" does not hit
            // "AC1.qzt". isMyJob then keeps the user from removing the job of another user.
            if (!begins(t, "#") && countargs(trim_line(t), &w, 6) >= 6 && ends(w[5], "/" + id + ".qzt") &&
                isMyJob(ctx, w[5], &program, &home, &cookie, &output, &script_id) == 1) {
                found = true;
                continue;
            }
            keep += line + "\n";
        }
        // The crontab is written back only when a line was taken out.
        if (!found) {
            reply("Error: no such job!\n");
            return -1;
        }
        if (!install_crontab(keep)) {
            reply("Error: Sorry, unable to delete the specified job!\n");
            return -1;
        }
        reply("Deleted!\n");
        return 0;
    }
    for (const std::string& line : lines) {
        std::string line_id, date, time;
        if (!at_queue_line(line, &line_id, &date, &time) || line_id != id) continue;
        if (at_job_records(ctx, id, date, time).empty()) break;  // another user's job
        ChildProgram p;
        p.program = "at";
        p.search_path = true;
        p.args = {"-r", id};
        if (run_child(p) != 0) {
            reply("Error: Sorry, unable to delete the specified job!\n");
            return -1;
        }
        reply("Deleted!\n");
        return 0;
    }
    // An unknown number and the job of another user get the same answer.
    reply("Error: couldn't find the specified job!\n");
    return -1;
}
