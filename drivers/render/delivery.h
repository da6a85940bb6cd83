// Delivery of produced files: the "htmlfile=" reply, links to produced files,
// registration records and the geturl= reply.
//
// Links have two forms. A CGI link goes through one of the output CGI programs
// and carries the file's full path hidden in a login cookie; a document link
// names the file through the web server's document tree. `encode_links`
// chooses; spreadsheet output kinds (2, 3, 7) always get CGI links.
// Link operations replace their `link` argument and never fail.
#pragma once

#include <string>
#include <string_view>

struct RunContext;

// The login cookie of `text` (upper-case hexadecimal DES blocks).
std::string path_cookie(RunContext* ctx, std::string_view text);

// The file name that sendfile announces for the current run ("%s.html",
// "%s.csv", "%s.pdf", "%s.xml", "%s.xls" or "%s__page.xls").
std::string delivery_file_name(RunContext* ctx);

// Announces the run's output with "\nhtmlfile=%s\n" on standard output (then
// flushed) and registers it when USE_COMM is on or the repository is open
// and the output is not a tmp output. Call only once the output is complete.
// Returns 0.
int sendfile(RunContext* ctx);

// Registers `file`: a "CEXOSQL>" record on standard output (server form) or
// in a registration file under server/batch (batch form) with USE_COMM on;
// else the repository registration, which needs the repository connection.
// Returns 0; a registration file that cannot be written prints a message.
int insert_file_info_into_rp(RunContext* ctx, const std::string& file);

// The link of a produced file of the current run (folder rule with its
// content-type prefixes for CGI links; HTTP_PATH leads document links).
void encode_cgipath(RunContext* ctx, std::string_view file, std::string& link);

// The link written into pages that point at other pages of the run.
void build_href_path(RunContext* ctx, std::string_view file, std::string& link);

// The spreadsheet CGI link of a page: "%s/vexoxls61?%s.xls".
void office97_cgipath(RunContext* ctx, std::string_view file, std::string& link);

// "%s/%s/" with HTTP_PATH and the web folder name, or "" without HTTP_PATH.
void mail_cgipath(RunContext* ctx, std::string& out);

// The link of one page in a page list, in the html folder of `user_folder`.
// Link type 1: CSV program with ".csv"; 2: CSV program; 3: content program;
// other: HTML program. Returns 0.
int build_link_path(RunContext* ctx, std::string_view file, int link_type,
                    std::string_view user_folder, std::string& link);

// The geturl= reply for `path` (relative to the users' folder), printed as
// "htmlfile=%s\n" on standard output and flushed.
void sendurl(RunContext* ctx, std::string_view path);

// Answers through the content program when a MIME suffix occurs in `path`:
// 0 when it answered, -1 when no suffix matched (nothing printed).
int process_mimetype(RunContext* ctx, std::string_view path);

// Batch SQL mode: copies the run's tmp result page to standard output.
// Returns 0; when the page is missing prints "Error: Could not locate report
// file" and ends the process with status 255.
int send_result(RunContext* ctx);
