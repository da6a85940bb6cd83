/*
 * Tells people by mail how a scheduled run ended, through an external mail program. send_mail
 * splits the address list, builds the text once with schedule_notice and passes it to
 * send_sql_mail for the recipients and then for the pagers. send_sql_mail picks the program from
 * ctx->mailer and leaves the start to run_mailer. send_mail drops both results, so a mail that
 * could not be sent does not reach its caller as an error.
 */
#include "render/mail_programs.h"

#include <cstdio>
#include <vector>

#include "core/child_process.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "core/timestamp.h"
#include "render/conditional_format.h"
#include "render/delivery.h"

Mailer configured_mailer(RunContext* ctx) {
    const std::string& m = ctx->mailer;
    if (m.empty() || m == "vexomail") return Mailer::vexomail;
    if (m == "postie") return Mailer::postie;
    std::fputs("Error: VEXO-3920: We don't support other mail program except postie and vexomail.\n", stdout);
    std::fflush(stdout);
    return Mailer::unsupported;
}

int run_mailer(RunContext* ctx, Mailer mailer, std::string_view recipients, std::string_view message,
               std::string_view subject) {
    // Stays -1 unless the child is started, so an unsupported mailer or a refused address list
    // starts nothing.
    int rc = -1;
    if (mailer != Mailer::unsupported && verify_email(recipients)) {
        const std::string sender = ctx->email_id.empty() ? "Zembra" : ctx->email_id;
        ChildProgram p;
        if (mailer == Mailer::postie) {
            p.program = ctx->home + "/bin/postie";
            p.args = {"-host:" + ctx->mail_server, "-from:" + sender, "-to:" + std::string(recipients),
                      "-msg:" + std::string(message), "-s:" + std::string(subject)};
            if (!ctx->email_id.empty()) p.stdout_path = "test.out";
        } else {
            p.program = ctx->home + "/bin/vexomail";
            p.args = {"-h", ctx->mail_server, "-f", sender, "-t", std::string(recipients),
                      "-m", std::string(message), "-s", std::string(subject)};
        }
        rc = run_child(p) < 0 ? -1 : 0;
    }
    std::remove("test.out");
    return rc;
}

int send_sql_mail(RunContext* ctx, std::string_view recipients, std::string_view message,
                  std::string_view subject) {
    Mailer mailer = configured_mailer(ctx);
    if (mailer == Mailer::unsupported) {
        // run_mailer, which otherwise does this removal, is not reached on this path.
        std::remove("test.out");
        return -1;
    }
    return run_mailer(ctx, mailer, recipients, message, subject);
}

std::string schedule_notice(RunContext* ctx, std::string_view timestamp) {
    if (ctx->error_flag) {
        std::string text = std::string(timestamp) + " Schedule job ran unsuccessfully, No Report or Chart generated.";
        if (!ctx->error_text.empty()) text += "\tReason - " + ctx->error_text;
        // Keeps the notice on one line whatever the error text holds.
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        return text;
    }
    std::string file;
    // Delimited text wins over the spreadsheet name; ".xls" also needs command 8 and is dropped
    // when both presentation flags are set.
    if (ctx->repstyle == 1)
        file = ctx->output_name + ".csv";
    else if (ctx->office97 && ctx->command_code == 8 && !(ctx->in_compound && ctx->in_frame))
        file = ctx->output_name + ".xls";
    else
        file = ctx->output_name + ".html";
    std::string prefix;
    mail_cgipath(ctx, prefix);
    return std::string(timestamp) + "\tSchedule job ran successfully.\tReport Generated: " + file + "\t" + prefix;
}

void send_mail(RunContext* ctx, const std::string& mail_list) {
    const std::string subject = ctx->email_header.empty() ? "Message from Zembra Zarv Scheduler" : ctx->email_header;
    if (ctx->mail_server.empty()) return;
    std::string recipients = mail_list, pagers;
    // The search result is the length of the recipients' part: in "r1,r2,PL=p1" it is 5, so the
    // recipients are "r1,r2" and the pagers start at 5 + 4 = 9 with "p1".
    size_t pl = mail_list.find(",PL=");
    if (pl != std::string::npos) {
        recipients = mail_list.substr(0, pl);
        pagers = remove_white(std::string_view(mail_list).substr(pl + 4));
    }
    char stamp[32] = "";
    get_timestamp(stamp);
    const std::string notice = schedule_notice(ctx, stamp);
    send_sql_mail(ctx, recipients, notice, subject);
    send_sql_mail(ctx, pagers, notice, "Message Paging from Zembra Zarv Scheduler");
}
