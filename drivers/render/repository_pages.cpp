/*
 * Builds listing pages out of repository query results. UM_access_page checks its argument, looks
 * up the id and composes the statement; html_link_path fetches the rows and writes an entry for
 * each, and close_listing_page finishes and delivers the file. The running count links these
 * steps: entries written before the query advance it, so the numbering continues across both
 * sources.
 */
#include "render/repository_pages.h"

#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/delivery.h"
#include "db/repository_connection.h"
#include "render/multipage.h"

namespace {

constexpr int kBatch = 50;

// A LIKE pattern matching texts that end with `suffix`; "%", "_" and "\"
// in the suffix stand for themselves (escape character "\").
std::string ends_with_pattern(std::string_view suffix) {
    // The suffix "a_b" gives "%a\_b". The statement using it must name "\" in its ESCAPE clause,
    // as UM_access_page does.
    std::string out = "%";
    for (char c : suffix) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

int write_listing_entry(RunContext* ctx, const UMPageEntry& e) {
    return one_page_html(ctx, e.name, e.time, e.owner, e.description, e.kind, e.number);
}

int close_listing_page(RunContext* ctx) {
    if (!ctx->out_file) return set_error(ctx, catalogue_text(ctx, "SQ0781") + "\n");
    ctx->out_file->write("</PRE><HR>\n</HTML>\n");
    // The file is closed before it is announced, so that buffered text is written out and a failed
    // close stops the delivery.
    if (close_file(ctx, &ctx->out_file) != 0) return -1;
    sendfile(ctx);
    return 0;
}

int html_link_path(RunContext* ctx, const UMStatement& st, int form, int* count) {
    UMQuery q(ctx);
    if (q.open(st, 3, kBatch) != 0) {
        um_print_db_error(ctx);
        return -1;
    }
    int rows = 0;
    for (;;) {
        int n = q.fetch();
        if (n < 0) {
            um_print_db_error(ctx);
            return -1;
        }
        for (int row = 0; row < n; ++row) {
            UMPageEntry e;
            get_user_file(ctx, q.value(row, 0), e.owner, e.name, e.kind);
            e.time = q.value(row, 1);
            if (form == 3) e.description = q.value(row, 2);
            e.number = ++*count;
            write_listing_entry(ctx, e);
        }
        rows += n;
        // A batch that is not full marks the end: 120 rows arrive as 50, 50 and 20. With exactly
        // 100 rows a third fetch returns 0 and ends the loop.
        if (n < kBatch) break;
    }
    // The first entry creates the page, so without this one an empty result could leave
    // close_listing_page with no stream to close.
    if (rows == 0) {
        UMPageEntry empty;
        empty.owner = ctx->user;
        empty.number = *count;
        write_listing_entry(ctx, empty);
    }
    if (close_listing_page(ctx) != 0) {
        um_print(ctx->error_text);
        return -1;
    }
    return 0;
}

int UM_access_page(RunContext* ctx, std::string_view arg, int group) {
    const char* cmd = group ? "UMlgfp" : "UMlufp";
    std::vector<std::string> items = um_split(arg, ';', 3);
    if (items.size() < 3) {
        um_print(std::string("Error: ") + cmd + " command error, missing values\n");
        return -1;
    }
    int count = 0;
    if (!group) {
        ctx->command_code = 93;
        if (ctx->repository_connected) {
            int n = get_UMfiles(ctx, write_listing_entry);
            // A negative result is ignored and numbering then starts from 0.
            if (n > 0) count = n;
        }
    }
    std::string id;
    if (um_lookup_id(ctx, group ? "KVRPGROUPS" : "KVRPUSERS", items[0], id) != 0) {
        um_print("Error: UMlufp command error, user undefined\n");
        return -1;
    }
    // The LEFT JOIN keeps permitted object ids that have no KVRPFILES row; their date and
    // description are NULL. The argument values go in through bind instead of being pasted into
    // the SQL text.
    UMStatement st(
        "SELECT p.UMOBJECTID, f.DATEMODIFIED, f.DESCRIPTION FROM KVRPOBJSBYPRIV p LEFT JOIN KVRPFILES f ON "
        "f.NAME = p.UMOBJECTID WHERE p.UMUSERID = ");
    st.text += st.bind(id) + " AND p.ALLOWED = " + st.bind(items[1]) + " AND p.UMOBJECTID LIKE " +
               st.bind(ends_with_pattern(items[2])) + " ESCAPE '\\' ORDER BY p.UMOBJECTID";
    return html_link_path(ctx, st, 3, &count);
}
