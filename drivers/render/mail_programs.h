// The mail programs of the bin folder and the schedule-result notice.
//
// MAILER chooses the program: unset, empty or "vexomail" for vexomail
// ("-h host -f sender -t recipients -m message -s subject"), "postie" for
// postie ("-host:host -from:sender -to:recipients -msg:message -s:subject").
// The program is started with an argument vector and waited for; its own
// failures are not looked at. Nothing is sent without MAIL_SERVER.
#pragma once

#include <string>
#include <string_view>

struct RunContext;

enum class Mailer { vexomail, postie, unsupported };

// The configured program. For any other MAILER value prints "Error:
// VEXO-3920: We don't support other mail program except postie and
// vexomail.\n" and answers `unsupported`.
Mailer configured_mailer(RunContext* ctx);

// Starts `mailer` for one address list when the addresses pass verify_email
// (postie with a configured sender writes its standard output to "test.out"
// in the working folder); "test.out" is removed afterwards in every case.
// 0 when the program ran, -1 when the addresses were refused or the program
// could not be started.
int run_mailer(RunContext* ctx, Mailer mailer, std::string_view recipients, std::string_view message,
               std::string_view subject);

// One message to one address list through the configured program.
// 0 when the program ran, else -1.
int send_sql_mail(RunContext* ctx, std::string_view recipients, std::string_view message,
                  std::string_view subject);

// The notice of a batch run with a mail list: "recipients[,PL=pagers]".
// The recipients get it with EMAIL_HEADER (default "Message from Zembra
// Zarv Scheduler") as subject, the pagers with "Message Paging from Zembra
// Zarv Scheduler". The run failed when ctx->error_flag is set.
void send_mail(RunContext* ctx, const std::string& mail_list);

// The notice text: time stamp, tab, "Schedule job ran successfully.", tab,
// "Report Generated: " and the output file, tab, the web prefix; or time
// stamp, blank and the failure sentence, with tab, "Reason - " and the
// error text (line ends as blanks) when there is one.
std::string schedule_notice(RunContext* ctx, std::string_view timestamp);
