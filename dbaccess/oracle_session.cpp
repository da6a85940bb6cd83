// The release-7 back end of the connector: connect and close, "exec=" with
// the padded layout, "sexec=" with its row window and the delimited stream.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <span>
#include <strings.h>
#include <vector>

#include "connector_session.h"
#include "reply_stream.h"
#include "row_window.h"
#include "text_basics.h"
#include "trace_file.h"

namespace conn {

namespace {

// Limit on the select list: sdescribe_define sizes both vectors to it and asks for no position
// beyond it, so a query with more columns prints its first 50.
constexpr int kMaxColumns = 50;
constexpr int kNameArea = 1024;
constexpr int kValueArea = 1024;
// One byte less than kValueArea, so a piece never fills the whole value area. fetch_long also
// takes a piece shorter than this as the end of the value.
constexpr int kLongPiece = 1023;
constexpr size_t kStdoutNote = 2048;  // row output between "stdoutsize" notes in the trace

enum Layout { kPadded = 0, kDelimited = 1 };

// Compared with cda->ft, which the parse sets. kFtSelect decides whether exec_db_sql describes and
// fetches; the other codes matter for the choice of the closing message.
enum FunctionCode { kFtInsert = 3, kFtSelect = 4, kFtUpdate = 5, kFtDelete = 9 };

// One select-list item as odescr fills it. The name is read together with name_length, not up to a
// terminator. display_size is adjusted for some types after the describe and then sets the padding
// and the underline of the padded layout.
struct ColumnDesc {
    int32_t display_size = 0;
    int16_t datatype = 0;
    char name[kNameArea] = {};
    int32_t name_length = 0;
    int32_t data_size = 0;
    int16_t precision = 0;
    int16_t scale = 0;
    int16_t nullable = 0;
};

// Output area of one column. odefin hands its addresses to the library, which writes through them
// on later fetches, so the vector holding these must not be resized until the last row is read.
struct ColumnBuffer {
    char value[kValueArea] = {};
    int16_t indicator = 0;
    uint16_t length = 0;
    uint16_t rcode = 0;
};

// A fetch result that still delivers the row: the whole row, a NULL without
// indicator, or a value cut to its buffer.
bool row_delivered(int rc) { return rc == 0 || rc == ora7::kNullNoIndicator || rc == ora7::kTruncated; }

// Writes to the host's buffer and to the trace. Padding after a value and the later pieces of a
// long value go through row_text alone, so the trace holds less than the host receives.
void both(std::string_view text) {
    row_text(text);
    trace_row_text(text);
}

// Shows the statement text without a reason for the failure. With msg_level 0 the caller's -1 is
// all that remains of it.
void report_failed_sql(const ConnectorSession& s, const std::string& sql) {
    if (s.msg_level >= 1) reply("\nsql=" + sql + "\n");
}

}  // namespace

// ------------------------------------------------------------- helpers

int validate_select(const std::string& text) {
    // A test of the first six letters, in upper or lower case. A leading blank would make it fail,
    // which is why sexec_db_sql trims the statement first.
    return text.size() >= 6 && strncasecmp(text.c_str(), "SELECT", 6) == 0 ? 0 : -1;
}

void remove_white(const std::string& source, std::string& destination) {
    // Trims the two ends and leaves blanks inside the statement alone, so string literals keep
    // their spacing.
    destination = std::string(trim_view(source, " \t\n"));
}

// ------------------------------------------------------ connect and close

int connect_user(Lda_Def* lda, unsigned char* hda, const std::string& user, const std::string& password,
                 const std::string& database) {
    // The lengths of -1 tell olog that the strings end with a NUL. Its many return codes are
    // reduced to 0 or 1; the detail stays in the lda.
    return olog(lda, hda, user.c_str(), -1, password.c_str(), -1, database.c_str(), -1, 0) == 0 ? 0 : 1;
}

// The cursor goes before the logoff because it belongs to that logon, and it is left alone when
// the lda holds an error. The logoff is tried in both cases. Failures are printed but not
// returned, so close_db_connection finishes either way.
void do_exit(Lda_Def* lda, Cda_Def* cda) {
    if (lda->rc == 0) {
        if (oclose(cda) != 0) reply("Error: Error closing cursor!\n");
    }
    if (ologof(lda) != 0) reply("Error: Error logging off!\n");
}

int open_db_connection(ConnectorSession& s, const char* text) {
    // A session still open is not logged off here: its areas are cleared
    // below, and the next logon on them releases what they held (its open
    // work is not committed).
    s.connected = 0;
    DBG("open_db_connection", "enter", "NA", kNoCode);

    // Error exit shared by the steps below, so the trace line and the cleared connected flag go
    // together.
    auto fail = [&s]() {
        DBG("open_db_connection", "error_return rc=-1", "NA", -1);
        s.connected = 0;
        return -1;
    };
    ConnectText login;
    if (!read_connect_text(s, text, &login)) return fail();
    // Library setup comes ahead of the logon, and the areas are cleared directly before it because
    // olog expects a host area filled with zeros.
    opinit(1);
    s.backend.clear();

    int logged_on = connect_user(&s.backend.lda, s.backend.hda, login.user, login.password, login.database);
    if (logged_on != 0) {
        reply("Error: Connection Fail.\n");
        return fail();
    }
    reply("Connected.\n");
    if (oopen(&s.backend.cda, &s.backend.lda) != 0) {
        reply("Error: Error opening cursor.\n");
        // The logon has succeeded by now, so it is ended here; fail() only resets the flag and
        // would leave the server session open.
        ologof(&s.backend.lda);
        return fail();
    }
    // Set once both the logon and the cursor are open. The statement methods test this flag alone
    // before they use the two areas.
    s.connected = 1;
    DBG("open_db_connection", "return rc=0", "NA", 0);
    return 0;
}

int close_db_connection(ConnectorSession& s) {
    DBG("close_db_connection", "enter", "NA", kNoCode);
    if (!s.connected) {
        DBG("close_db_connection", "not connected, return rc=-1", "NA", -1);
        return -1;
    }
    // Cleared ahead of the teardown, so the session counts as closed even if oclose or ologof
    // fails, and a second call returns -1.
    s.connected = 0;
    do_exit(&s.backend.lda, &s.backend.cda);
    reply("Connection Closed.\n");
    DBG("close_db_connection", "con close, return rc=0", "NA", 0);
    return 0;
}

int commit(ConnectorSession& s) { return ocom(&s.backend.lda) == 0 ? 0 : -1; }

int rollback(ConnectorSession& s) { return orol(&s.backend.lda) == 0 ? 0 : -1; }

// The block's transaction is the session's own: it opens with the first
// statement.
int block_begin(ConnectorSession&) { return 0; }

// A failed commit is reported but not rolled back here; the -1 leaves that step to the caller.
int block_commit(ConnectorSession& s) {
    if (commit(s) == 0) return 0;
    reply("Error: updins: commit failed\n");
    return -1;
}

void block_rollback(ConnectorSession& s) { rollback(s); }

// ------------------------------------------------- describe, header, rows

// Describes and defines the select list; the number of columns (at most 50),
// or -1 when a describe or define failed.
int sdescribe_define(Lda_Def*, Cda_Def* cda, std::vector<ColumnDesc>& descs, std::vector<ColumnBuffer>& bufs,
                     int) {
    // Both vectors get their full size before the first odefin, as growing them later would move
    // the elements and leave the library with stale addresses.
    descs.assign(kMaxColumns, ColumnDesc{});
    bufs.assign(kMaxColumns, ColumnBuffer{});
    for (int pos = 1; pos <= kMaxColumns; ++pos) {
        ColumnDesc& d = descs[pos - 1];
        ColumnBuffer& b = bufs[pos - 1];
        // In and out value: the size of the name area before odescr, the length of the name after
        // it.
        d.name_length = kNameArea;
        if (odescr(cda, pos, &d.data_size, &d.datatype, d.name, &d.name_length, &d.display_size, &d.precision,
                   &d.scale, &d.nullable) != 0) {
            // Running past the last item is the normal end. With three columns, position 4 gives
            // kNoMoreItems and the result is 3.
            if (cda->rc == ora7::kNoMoreItems) return pos - 1;
            return -1;
        }
        // Keeps the length inside the name area, because print_header builds a view of the name
        // from it without another check.
        d.name_length = std::clamp<int32_t>(d.name_length, 0, kNameArea);
        int rc;
        // A LONG may be far larger than the area, so the fetch brings a first piece of up to 1023
        // bytes, and fetch_long reads on from there.
        if (d.datatype == ora7::kTypeLong) {
            rc = odefin(cda, pos, b.value, kLongPiece, ora7::kExtLong, -1, &b.indicator, nullptr, -1, -1, &b.length,
                        &b.rcode);
        } else {
            // Nine characters hold a date in the DD-MON-YY form.
            if (d.datatype == ora7::kTypeDate) d.display_size = 9;
            if (d.datatype == 11) d.display_size = 18;  // ROWID
            // One byte more than the display size, for the terminator: size 10 asks for 11 bytes.
            // Size 2000 is held to 1024; a longer text then comes back as truncated and print_rows
            // fetches the rest.
            int32_t size = std::clamp<int32_t>(d.display_size + 1, 1, kValueArea);
            rc = odefin(cda, pos, b.value, size, ora7::kExtString, -1, &b.indicator, nullptr, -1, -1, &b.length,
                        &b.rcode);
        }
        if (rc != 0) return -1;
    }
    return kMaxColumns;
}

// Builds the header as one text for the host; the trace gets none of it. In the padded layout a
// name "ID" with display size 5 gives "ID", three blanks and the separating blank, above five
// dashes and a blank. A name longer than its column is printed whole.
void print_header(int count, const std::vector<ColumnDesc>& descs, int layout, const ConnectorSession& s) {
    std::string out;
    if (layout == kPadded) {
        out += '\n';
        for (int i = 0; i < count; ++i) {
            const ColumnDesc& d = descs[i];
            out += one_line(std::string_view(d.name, static_cast<size_t>(d.name_length)));
            if (d.name_length < d.display_size) out.append(static_cast<size_t>(d.display_size - d.name_length), ' ');
            out += ' ';
        }
        out += '\n';
        for (int i = 0; i < count; ++i) {
            out.append(static_cast<size_t>(std::max(descs[i].display_size, 0)), '-');
            out += ' ';
        }
        out += '\n';
    } else {
        for (int i = 0; i < count; ++i) {
            out += one_line(std::string_view(descs[i].name, static_cast<size_t>(descs[i].name_length)));
            out += s.column_delimiter;
        }
        out += s.row_delimiter;
    }
    row_text(out);
}

// Prints the rest of a value after its first piece (a LONG value, or a text
// cut to its buffer), read through oflng in pieces of up to 1023 bytes;
// returns the number of bytes printed.
size_t fetch_long(Lda_Def*, Cda_Def* cda, int pos, const ColumnDesc&, ColumnBuffer& b, int) {
    // Continues where the fetched piece ended: after a first LONG piece of 1023 bytes the next
    // read starts at offset 1023.
    int32_t offset = b.length;
    size_t printed = 0;
    for (;;) {
        std::memset(b.value, 0, sizeof b.value);
        uint32_t piece = 0;
        if (oflng(cda, pos, b.value, kLongPiece, ora7::kExtLong, &piece, offset) != 0) break;
        piece = std::min<uint32_t>(piece, kLongPiece);
        for (uint32_t i = 0; i < piece; ++i)  // a value never ends the reply line
            if (b.value[i] == '\r' || b.value[i] == '\n') b.value[i] = ' ';
        row_text(std::string_view(b.value, piece));
        printed += piece;
        offset += static_cast<int32_t>(piece);
        // A short piece is the last one. A rest of 2500 bytes comes as 1023, 1023 and 454. If the
        // rest is an exact multiple of 1023, one more read ends the loop with an empty piece or an
        // error.
        if (piece < static_cast<uint32_t>(kLongPiece)) break;
        // One value can outlast the waiting time by itself, so the check is made between pieces as
        // well as between rows.
        flush_if_due();
    }
    return printed;
}

// Fetches and prints the rows; `start` rows are skipped first and at most
// `count` printed (0: all). Returns 0, or -1 when a fetch failed: the
// printout then stops, as the same failure would come back on every call.
int print_rows(Lda_Def* lda, Cda_Def* cda, int ncols, const std::vector<ColumnDesc>& descs,
               std::vector<ColumnBuffer>& bufs, int level, int layout, int flush_interval, const ConnectorSession& s,
               int start, int count) {
    trace_row_text("print_rows:");
    size_t since_note = 0;
    int result = 0;
    std::string cell;
    // The counter is the 1-based number of the row to be printed next; skipped rows are not
    // counted. The loop is left by break, never by return, so the trace line after it gets
    // finished.
    for (int counter = 1;; ++counter) {
        // Looked at once per row. The query is cancelled, but the result stays 0, so the callers
        // treat an interrupted printout as a success.
        if (signal_pending()) {
            ocan(cda);
            break;
        }
        // Written before the fetch, so the pass that finds no more data still adds one, and that
        // one ends the line of the last row.
        if (layout == kPadded) {
            both("\n");
            ++since_note;
        }
        // Skips inside the first pass: with start 5, five fetches are thrown away and the sixth
        // row is the first one shown. If the data ends while skipping, nothing is printed and the
        // result is still 0.
        if (counter == 1 && start > 0) {
            bool ended = false;
            for (int i = 0; i < start && !ended; ++i) {
                // The return value of ofetch only says that something happened; cda->rc tells the
                // end of the data from a cut value or a real error.
                int rc = ofetch(cda) == 0 ? 0 : cda->rc;
                if (rc == ora7::kNoData) {
                    ended = true;
                } else if (!row_delivered(rc)) {
                    ocan(cda);
                    result = -1;
                    ended = true;
                }
            }
            if (ended) break;
        }
        // Tested before the fetch: with count 3 the fourth pass cancels the query without reading
        // another row.
        if (count > 0 && counter > count) {
            ocan(cda);
            break;
        }
        int rc = ofetch(cda) == 0 ? 0 : cda->rc;
        if (rc == ora7::kNoData) break;
        if (!row_delivered(rc)) {
            ocan(cda);
            result = -1;
            break;
        }
        // since_note adds up roughly what has been written since the last note; it starts again at
        // zero only when a note was really made.
        if (since_note > kStdoutNote && trace_rows()) {
            trace_row_text("print_rows: stdoutsize=" + std::to_string(since_note) + "\n");
            since_note = 0;
        }
        for (int i = 0; i < ncols; ++i) {
            const ColumnDesc& d = descs[i];
            ColumnBuffer& b = bufs[i];
            bool is_long = d.datatype == ora7::kTypeLong;
            // A negative indicator means NULL. A positive one belongs to a truncated value, which
            // is still printed.
            bool is_null = b.indicator < 0;
            // A value is printed whole: a LONG value and a text cut to its
            // buffer go on after their first piece.
            bool has_rest = !is_null && (is_long || b.rcode == ora7::kTruncated);
            std::string_view value;
            if (!is_null) {
                // The two kinds end differently: a LONG piece has no terminator and needs the
                // returned length, while the other columns were defined as NUL-terminated strings.
                value = is_long ? std::string_view(b.value, std::min<size_t>(b.length, kLongPiece))
                                : std::string_view(b.value, strnlen(b.value, sizeof b.value));
                // A value never ends the reply line: its line ends become blanks.
                for (char& c : std::span<char>(b.value, value.size()))
                    if (c == '\r' || c == '\n') c = ' ';
            }
            if (layout == kPadded) {
                size_t width = static_cast<size_t>(std::max(d.display_size, 0));
                if (is_null) {
                    // A NULL is shown as blanks over the full width, and as one blank where the
                    // width is 0.
                    cell.assign(std::max<size_t>(width, 1), ' ');
                    both(cell);
                } else {
                    both(value);
                    size_t shown = value.size();
                    // The first piece has to be written before this call, because fetch_long reads
                    // the next pieces into the same b.value that `value` points to.
                    if (has_rest) shown += fetch_long(lda, cda, i + 1, d, b, level);
                    // Fills up to the column width, counting the later pieces too: 4 characters
                    // shown in a width of 10 get 6 blanks.
                    if (shown < width) {
                        cell.assign(width - shown, ' ');
                        row_text(cell);
                    }
                    since_note += std::max(shown, width) + 1;
                }
                both(" ");
                if (is_null) since_note += std::max<size_t>(width, 1) + 1;
            } else {
                if (!is_null) {
                    both(value);
                    since_note += value.size();
                    if (has_rest) since_note += fetch_long(lda, cda, i + 1, d, b, level);
                }
                both(s.column_delimiter);
                since_note += s.column_delimiter.size();
            }
        }
        if (layout == kDelimited) {
            both(s.row_delimiter);
            since_note += s.row_delimiter.size();
            // With an interval of 10, rows 10, 20 and so on are followed by a line end and sent at
            // once. An interval of 0 leaves the sending to flush_if_due.
            if (flush_interval > 0 && counter % flush_interval == 0) {
                both("\n");
                ++since_note;
                flush_output();
            }
        }
        flush_if_due();
    }
    trace_row_text("\n");
    trace_row_flush();
    return result;
}

// --------------------------------------------------------------- exec=

int exec_db_sql(ConnectorSession& s, const std::string& text) {
    DBG("exec_db_sql", "enter", "NA", kNoCode);
    if (!s.connected) {
        reply("Error: database is not connected.\n");
        DBG("exec_db_sql", "db not connect, return rc=-1", "NA", -1);
        return -1;
    }
    Lda_Def* lda = &s.backend.lda;
    Cda_Def* cda = &s.backend.cda;
    DBG("exec_db_sql:SQL:", text, "NA", kNoCode);
    // The 0 asks for a parse now instead of a deferred one, so a bad statement fails here and
    // cda->ft can be read on the next line.
    if (oparse(cda, text.c_str(), -1, 0, 1) != 0) {
        report_failed_sql(s, text);
        return -1;
    }
    const bool query = cda->ft == kFtSelect;
    std::vector<ColumnDesc> descs;
    std::vector<ColumnBuffer> bufs;
    int ncols = 0;
    // The output areas must be defined before the first fetch. Other statements skip this and have
    // no columns; a failed describe returns without printing the statement.
    if (query && (ncols = sdescribe_define(lda, cda, descs, bufs, s.msg_level)) < 0) return -1;
    if (oexec(cda) != 0) {
        report_failed_sql(s, text);
        return -1;
    }
    if (query) {
        print_header(ncols, descs, kPadded, s);
        if (print_rows(lda, cda, ncols, descs, bufs, s.msg_level, kPadded, s.flush_interval, s, 0, 0) != 0) {
            report_failed_sql(s, text);
            return -1;
        }
    }
    // Level 2 adds a closing line. A row count of 1 gives "1 row processed.", 0 gives "0 rows
    // processed.", and a statement of another kind, such as CREATE, gets the general text.
    if (s.msg_level == 2) {
        int ft = cda->ft;
        if (ft == kFtInsert || ft == kFtSelect || ft == kFtUpdate || ft == kFtDelete) {
            unsigned long rows = cda->rpc;
            replyf("\n%lu row%s processed.\n", rows, rows == 1 ? "" : "s");
        } else {
            reply("\nStatement processed.\n");
        }
    }
    flush_output();
    DBG("exec_db_sql:OK", text, "NA", 0);
    return 0;
}

// -------------------------------------------------------------- sexec=

int sexec_db_sql(ConnectorSession& s, const std::string& text) {
    DBG("sexec_db_sql", "enter", "NA", kNoCode);
    if (!s.connected) {
        reply("Error: database is not connected.\n");
        return -1;
    }
    int start = 0, count = 0;
    size_t pos = 0;
    std::string refusal;
    // The window is read from the untrimmed text, as `pos` is an index into it. "10;5;select ..."
    // gives start 10, count 5 and pos 5. With a blank ahead of the digits no window is seen, and
    // the SELECT test below refuses the text.
    if (!read_row_window(text, pos, start, count, refusal)) {
        reply(refusal);
        return -1;
    }
    std::string sql;
    remove_white(text.substr(pos), sql);
    // What follows describes and fetches without looking at cda->ft, so a statement that is no
    // query must be stopped here.
    if (validate_select(sql) != 0) {
        reply("Error: This function can only handle SELECT statement\n");
        return -1;
    }
    Lda_Def* lda = &s.backend.lda;
    Cda_Def* cda = &s.backend.cda;
    DBG("sexec_db_sql:SQL", sql, "NA", kNoCode);
    if (oparse(cda, sql.c_str(), -1, 0, 1) != 0) {
        report_failed_sql(s, sql);
        return -1;
    }
    std::vector<ColumnDesc> descs;
    std::vector<ColumnBuffer> bufs;
    int ncols = sdescribe_define(lda, cda, descs, bufs, s.msg_level);
    if (ncols < 0) return -1;
    if (oexec(cda) != 0) {
        report_failed_sql(s, sql);
        return -1;
    }
    if (s.echo == 1) print_header(ncols, descs, kDelimited, s);
    if (print_rows(lda, cda, ncols, descs, bufs, s.msg_level, kDelimited, s.flush_interval, s, start, count) != 0) {
        report_failed_sql(s, sql);
        return -1;
    }
    // Ends the reply line and, through reply, sends the rows still waiting in the buffer.
    reply("\n");
    DBG("sexec_db_sql:OK", sql, "NA", 0);
    return 0;
}

}  // namespace conn
