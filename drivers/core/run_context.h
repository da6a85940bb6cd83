// The report server's run context: every piece of state of one process.
//
// One instance lives in main()'s frame for the whole process; `inputptr`
// points at it. Nearly every operation takes it as its first argument.
// "Text(N)" buffers are
// std::string here, with their observable size N kept as a constant beside
// the field (a value holds at most N-1 characters unless a keyword grows it).
//
// The fields are grouped into records by lifetime: InstallSettings (the
// configuration), SessionState (kept until an operation changes it),
// CallSettings (reset at every interpreter call), CommandSettings and
// RunState (reset before every command by init_command). Each field's
// default is its member initialiser; a reset assigns a fresh record.
#pragma once

#include <array>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "core/cell_formats.h"
#include "core/hash_table.h"
#include "core/output_stream.h"
#include "core/param_form.h"

struct MSGCTX;
struct CookieContext;
struct ReportConnection;
struct RepositoryConnection;

// Sizes of the fixed text buffers (bytes, terminator included).
namespace textsize {
constexpr size_t def_path = 1024, ntier_name = 1024, template_name = 256, ftemplate = 256,
                 startcol = 8192, sql = 98304, startfun = 1024, startbrk = 1024, substyle = 256,
                 numfmt = 512, datefmt = 512, slabel = 2048, rsuffix = 2048, rprefix = 2048,
                 style = 2048, bgcond = 2048, title = 2048, axis = 2048, user = 128,
                 file_owner = 128, db_user = 128, output_name = 128, color = 40,
                 framelist = 2048, dim = 1024, dimparent = 1024, meas = 1024, hier = 1024,
                 appletsize = 40, tics = 40, datarange = 40, charttype = 40, format = 20,
                 chartcolor = 40, mapfile = 128, chartemplate = 128, pmfile = 128,
                 printing_only = 32, footer = 2048, meascht = 2048, rdesc = 2048,
                 rfolderid = 2048, description = 2048, invar = 2048, submit = 512,
                 poplist = 2048, collen = 1024, instruc = 1024, error_text = 1024,
                 replay_path = 1024, csv_delimiter = 8, language_lines = 256, web_word = 9,
                 login = 256, charset = 80, locale_language = 4, class_rptfilegen = 768;
}  // namespace textsize

constexpr int kSummaryFormatCount = 256;
constexpr int kLookupTypeMax = 20;
constexpr int kMimeTableMax = 20;
constexpr int kXtabFormulaMax = 17;
constexpr int kDimFormatMax = 8;
constexpr int kChartTextCount = 12;

// The database layer's connection records, owned by the context. Their
// deleters are defined beside the records (db/), so that the context needs
// only their names.
struct ReportConnectionDelete {
    ReportConnectionDelete() = default;
    ReportConnectionDelete(std::default_delete<ReportConnection>) {}
    void operator()(ReportConnection* connection) const;
};
struct RepositoryConnectionDelete {
    RepositoryConnectionDelete() = default;
    RepositoryConnectionDelete(std::default_delete<RepositoryConnection>) {}
    void operator()(RepositoryConnection* connection) const;
};

// An array with every element `value` (for member initialisers).
template <size_t N>
constexpr std::array<int, N> filled(int value) {
    std::array<int, N> a{};
    a.fill(value);
    return a;
}

struct MimeEntry {
    std::string suffix;
    std::string type;
};

// Settings of the installation: the configuration file's values (and the
// start values of keys it leaves out). Read once at start-up; a few session
// commands ("auditlevel=", "decrypt=", "charset=") change one for the rest of
// the process.
struct InstallSettings {
    int title_br_count_2 = 2;
    int title_br_count_1 = 2;
    int title_style = 0;
    int max_return_rows = 1000;
    int max_return_rows_config = 1000;  // max_return_rows as the file gave it
    int long_data_size = 1024;
    int buffer_cache_size = 65536;
    int default_float_scale = 2;
    int encode_links = 0;
    int record_batch_files = 0;
    int show_description = 0;
    int use_comm = 0;
    int use_gsche = 0;
    int set_drill_path = 0;
    int iptunnel = 0;
    std::vector<std::string> iptunnel_parms;  // IPTUNNELPARM values in file order
    int audit_level = 0;
    std::array<int, kLookupTypeMax> lookup_table_types{};
    int lookup_table_count = 0;
    std::array<int, kLookupTypeMax> lookup_column_types{};
    int lookup_column_count = 0;
    int mime_count = 0;
    std::array<MimeEntry, kMimeTableMax> mime_table;
    int dochome_given = 0;
    int chart_cab_zip = 0;
    std::string java_cp_option;
    std::string dochome;
    std::string pdochome;
    std::string olaphome;
    std::string codebase;
    std::string javapath;
    std::string classpath;
    std::string cgipath;
    std::string http_path;
#ifdef VEXO_SYBASE
    std::string db_type_name = "SYBASE";
#else
    std::string db_type_name = "ORACLE";
#endif
    std::string default_template;
    std::string mail_server;
    std::string mailer;
    std::string email_id;
    std::string email_header;
    int set_null_zero = 0;
    std::string web_word = "vexorbl";
    std::string doc_web_word = "vexorbl";
    int only_select = 1;
    int url_codebase = 0;
    std::string asurl;
    int vexopswd = 0;
    std::string charset;
    std::string locale_language;
    int oci_sort_flags = 0;
    int java_report_page = 0;
    std::string javareport_code;
    int sql_in_mat_file = 0;
    int oracle_synonym = 0;
    int db2_skip_synonym = 0;
    int rpt_compatibility = 2;
    std::string class_rptfilegen = "zembra.quorvantle.OutputMgr";
    int table_default_layout = 1;
    int sign_applet = 0;
    int sign_applet_printing = 0;
    int double_quote_csv = 0;
    char cube_data_separator = '@';
    std::string cookie_key;  // COOKIE_KEY: 16 hexadecimal digits, the login cookie's DES key
    // UM_ADMIN_ONLY: repository commands that change rows or answer stored
    // passwords need a "UMver="/"UMver1=" check that found an administrator.
    int um_admin_only = 0;
};

// State of the session: the connections, the user, the files and lists that
// operations set and that stay until an operation changes them.
struct SessionState {
    int connected = 0;
    int user_set = 0;
    int seterr = 0;
    int batch_mode = 0;
#ifdef VEXO_SYBASE
    int db_type_code = 4;
#else
    int db_type_code = 1;
#endif
    int table_lookup = 0;   // set at connect from lookup_table_types
    int column_lookup = 0;  // set at connect from lookup_column_types
    int schedule_counter = 0;
    std::unique_ptr<OutputStream> image_script;
    std::unique_ptr<OutputStream> out_file;  // closed at every server-form call
    // Advisory locks of the outputs this call writes (path of the lock file,
    // descriptor); released at the end of the call.
    std::vector<std::pair<std::string, int>> output_locks;
    std::string def_path;
    std::string home;
    std::string user;
    std::string file_owner;
    std::string encoded_password;
    std::string encoded_login;
    std::unique_ptr<ReportConnection, ReportConnectionDelete> report_connection;
    std::string db_user;
    std::string output_name;  // emptied at every server-form call
    std::string meascht;
    std::string login;
    std::unique_ptr<CookieContext> cookie;
    std::string page_base_name;
    int language_kind = 0;
    std::unique_ptr<MSGCTX> msgctx;
    std::array<std::string, kChartTextCount> chart_texts;
    int repository_connected = 0;
    std::unique_ptr<RepositoryConnection, RepositoryConnectionDelete> repository_connection;
    std::vector<std::string> temptab_statements;
    std::string page_setup;
    std::vector<std::string> recorded_lines;  // emptied at every call
    std::string replay_path;                  // set at every call
    HASHTAB temp_tables;
    int user_allow_cartesian = 0;
    int user_max_rows = 0;
    std::string image_link;  // image-chart mode: the GIF link the chart runner keeps for sendfile
    std::string csv_page_path;
};

// Settings of one call of the command interpreter, reset as the call starts.
struct CallSettings {
    int in_compound = 0;
    int setjs = 1;
    int in_frame = 0;
    int fborder = 1;
    int error_flag = 0;
    std::string xls_path;
    int framesize = 20;
    std::string error_text;
    std::string framelist;
    int blkcmd_mode = 0;
    int recording = 0;
};

// Settings of one command: what a block's setting lines fill. Reset before
// every command (init_command), except what command_reset_keeps names.
struct CommandSettings {
    int command_code = 0;
    int origin_command_code = 0;
    int tmp_output = 0;
    int repstyle = 0;
    int substyle_kind = 0;
    int show_zero_rows = 0;
    int rows_per_page = 200;
    int rows_per_page_given = 0;
    int pagenum = 1;
    int repdate = 1;
    int taborder = 1;
    int onebrkline = 1;
    int onesumline = 1;
    int rep_align = 0;
    int detail = 1;
    int hinside = 0;
    int inline_ = 1;  // "inline=" (`inline` is a C++ keyword)
    int ntiers = 0;
    int combo_chart = 0;
    int group = 1;
    int yformat = 0;
    int labelsize = 3;
    int needheader = 1;
    int needesc = 0;
    int out_type = 0;
    int multipage = 1;
    int widthadjust = 1;
    int showpar = 0;
    int csv_header_on = 1;
    int office97 = 0;
    int showtot = 1;
    int appletype = 0;
    int gen_image = 0;
    int max_rows = 0;
    int fetchmax = 0;
    std::string cgicallback;  // empty: none
    std::string replay_name;
    std::string template_name;  // "template=" (`template` is a C++ keyword)
    std::string ftemplate;
    std::string sql;
    std::string startcol;
    std::string startfun;
    std::string startbrk;
    std::string substyle;
    std::string numfmt;
    std::string datefmt;
    std::string slabel;
    std::string rprefix;
    std::string rsuffix;
    std::string tbfmt, thfmt, tdfmt, shfmt, sdfmt;
    int usefmt = 1;
    std::string bgcond;
    std::string title;
    std::string hcolor = "cccccc";  // COL_NAME_BG or an "hcolor=" value stays
    std::string allcolor;
    std::string mcolor = "cccccc";
    std::string altcolor;
    std::string tcolor;
    std::string scolor = "cccccc";
    std::string axis1, axis2, axis3;
    std::string axis4;
    std::string appletsize;
    std::string mapfile;
    std::string chartemplate;
    std::string charttype;
    std::string chartcolor;
    std::string datarange;
    std::string tics;
    std::string format;
    std::string footer;
    std::string pmfile;
    std::string printing_only;
    std::string description;
    std::string rdesc;
    std::string rfolderid;
    std::string run_parameters;
    // "&name=value;" items the pre-run and post-run blocks name (separateParameters).
    std::string spblk_parameters;
    std::string spblkpost_parameters;
    std::string flabel;
    int nullzero = 0;
    std::string dim;
    std::string dimsql;
    std::string dimparent;
    std::string meas;
    std::string hier;
    int dimfmt_given = 0;
    std::array<int, kDimFormatMax> dimfmt_format = filled<kDimFormatMax>(-1);
    std::array<int, kDimFormatMax> dimfmt_kind = filled<kDimFormatMax>(1);
    int ptype = 1;
    std::string invar;
    std::string submit;
    std::string poplist;
    std::string collen;
    std::string instruc;
    std::string csv_delimiter = ",";
    // The configuration's language lines, read once by the catalogue set-up;
    // the first command reset empties them.
    std::string language_lines;
    int use_font_point = 0;
    int sorting = 0;
};

// State of one run: what the runner and the form builders build while a
// command runs. Reset with the command settings.
struct RunState {
    std::unique_ptr<OutputStream> ntier_list_file;
    std::string ntier_name;
    std::unique_ptr<OutputStream> csv_file;
    extra_format* extra_formats = nullptr;  // the current runner's table (not owned)
    std::vector<summary_format> summary_formats = std::vector<summary_format>(kSummaryFormatCount);
    int* column_widths = nullptr;         // the current runner's table (not owned)
    std::string* column_fonts = nullptr;  // the current runner's table (not owned)
    std::vector<std::string> column_labels;  // the run's startcol= labels, for alert tags (set by the runner)
    std::array<std::string, kXtabFormulaMax> xtab_formulas;  // filled by the crosstab engine
    int xtab_formula_count = 0;
    int form_page_mode = -1;
    std::unique_ptr<ParamFormRuntime> hrunp;
    std::string chart_link_text;
    HASHTAB ntier_names;
};

// The whole context: one record per lifetime. Field names are those used
// everywhere (`ctx->field`); a reset assigns a fresh record of its lifetime.
struct RunContext : InstallSettings, SessionState, CallSettings, CommandSettings, RunState {
    RunContext();
    ~RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;
};

// The process's one run context, reached by the signal handling path.
extern RunContext* inputptr;

// Set by sigcatch; the command reader checks it and takes the disconnect
// step on the main path (a handler may only do async-signal-safe work).
extern volatile sig_atomic_t g_signal_caught;

// Takes the home directory from the command line and prepares the record.
// Returns the argument count. On a wrong argument count prints SQ0000
// between prompt lines and ends the process with status 1.
int alloc_space(int argc, char** argv, RunContext* ctx);

// Resets the command settings and the run state (reset_command) and the
// locale. Returns 0.
int init_command(RunContext* ctx);

// Fresh CommandSettings and RunState; tmp_output stays while in_compound,
// in_frame or batch_mode is set, and a non-empty hcolor stays.
void reset_command(RunContext* ctx);

// Fresh CallSettings (the start of an interpreter call).
void reset_call(RunContext* ctx);

// Releases what the record owns; the record stays usable (empty). Returns ctx.
RunContext* free_space(RunContext* ctx);

// Releases the record, prints the prompt line and ends the process with status 1.
[[noreturn]] void exit_free_partial(RunContext* ctx);

// Signal handler for 13, 1, 2, 15 and 6: records the signal, interrupts the
// statements running on the open connections, and writes a
// byte to the wake pipe, so that a reader waiting in poll() on
// signal_wake_fd() never misses a signal that came just before its wait.
extern "C" void sigcatch(int signo);
// Thrown by stop_if_signalled when a handled signal was caught: the run in
// progress unwinds (its pages and files closed, nothing announced) to the
// command reader, which takes the disconnect step and ends the program.
struct SignalStop {};
// Long loops (fetching rows, writing pages) and failed statements call this.
void stop_if_signalled();
// Makes the wake pipe (once; before the handlers are installed). The read
// end, or -1 when it could not be made.
int open_signal_wake();
int signal_wake_fd();

// Error convention: store `text` as the pending error, set the flag, return -1.
int set_error(RunContext* ctx, std::string_view text);

// A service this build does not contain: stores "Error: VEXO-9000: <service>
// is not available in this build" (with a line feed) as the pending error,
// sets error_flag and returns -1, so that no caller reports a success.
int not_built(RunContext* ctx, std::string_view service);
