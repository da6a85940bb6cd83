// Report scheduling: "sche=" submits a saved definition to run later in the
// batch form (now or once through the at queue, periodically through the
// user's crontab, or as a "cmd=" line for an outside scheduler); "getsche"
// lists the user's jobs and "delsche=" deletes one.
//
// Every outside program (the bin folder's atlist, atlistu and batlist,
// crontab, at) is started with an argument vector and waited for, and its
// exit status is checked before a success is answered. Job scripts and at
// job lines carry every value as one single-quoted shell word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RunContext;

// One "sche=" request.
struct ScheduleRequest {
    std::string hour;         // "Hour=", at most 9 characters
    std::string minute;       // "Min="
    std::string frequency;    // "Freq=": "0" now, "1" once, "2" weekly, else monthly
    std::string unit;         // "Unit=": day of month, or days of the week
    std::string day;          // "Day=", "Month=", "Year=": date of a one-time job
    std::string month;
    std::string year;
    std::string login;        // the connect text of the current connection
    std::string definition;   // "Def=", at most 1023 characters
    std::string output_name;  // "Out=", at most 255 characters
    bool has_mail = false;    // "User=" with a value: the job's mail list
    std::string mail_list;
};

// Parses the request text ("|"-separated tokens), checks the output name and
// the time fields the frequency uses, and submits the job (schedule_report).
// Every answer is printed: "Id=<id>", a "cmd=" line or an error line.
// 0 when the job was submitted, else -1.
int call_scheduler(RunContext* ctx, ScheduleRequest* request, std::string_view text);

// Submits a checked request and prints its answer. 0, or -1 after an error line.
int schedule_report(RunContext* ctx, ScheduleRequest* request);

// "getsche": the current user's crontab and at jobs as
// "id|day|hh:mm|database user|output.rpt;" records, then "\n" (";\n" when
// there is none). 0, or -1 after an error line.
int get_schedule(RunContext* ctx);

// "delsche=": deletes one of the current user's jobs ("C..." or an id with
// "_" names a crontab job, any other an at job) and answers "Deleted!".
// Another user's job is answered like a missing one. 0, or -1.
int del_schedule(RunContext* ctx, std::string_view job_id);

// 1 when `script` is a job script of the current user: it ends with ".qzt",
// its second line is "# VEXOORBEL CRONTAB JOB" and its last line is a job
// line of at least six words whose owner (the user folder of the script
// with a user named by "setuser=", else the database user of its login
// cookie) is the current user. The outputs receive the job line's program,
// home folder, cookie and output name (unquoted) and the job id.
int isMyJob(RunContext* ctx, const std::string& script, std::string* program, std::string* home,
            std::string* cookie, std::string* output_name, std::string* job_id);

// Removes leading blanks and tabs and trailing blanks, tabs and line ends.
std::string& trim_line(std::string& text);

// The words of a trimmed line, cut at runs of blanks and tabs: the number of
// words, the first `n` in `words`. A word beginning with a double quote runs
// to the next double quote; one beginning with a single quote runs over
// single-quoted stretches and "\'" to the next blank outside them. Quotes
// stay in the words (unquote_word removes them).
int countargs(std::string_view line, std::vector<std::string>* words, int n);

// A word of countargs without its shell quoting.
std::string unquote_word(std::string_view word);

// The time text of job ids: the local time in the ctime layout without the
// weekday, blanks and colons ("Jun302149081993"). -1 when there is none.
int make_time_string(std::string* out);
