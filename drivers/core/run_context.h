// The report server's run context: every piece of state of one process.
//
// One instance lives in main()'s frame for the whole process; `inputptr`
// points at it. Nearly every operation takes it as its first argument.
// Fields keep the order and the names of the design; "Text(N)" buffers are
// std::string here, with their observable size N kept as a constant beside
// the field (a value holds at most N-1 characters unless a keyword grows it).
//
// Reset rules (see init_command): *command* fields are reset before every
// command, *call* fields by the command interpreter at each call, *start*
// fields once at start-up, *set* fields only by the operations that own them.
#pragma once

#include <array>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "core/hash_table.h"
#include "core/output_stream.h"

struct MSGCTX;
struct CookieContext;
struct ReportConnection;
struct RepositoryConnection;
struct ParamFormRuntime;
struct extra_format;
struct summary_format;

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

struct MimeEntry {
    std::string suffix;
    std::string type;
};

struct RunContext {
    RunContext();
    ~RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // --- title and command state
    int title_br_count_2 = 2;
    int title_br_count_1 = 2;
    int command_code = 0;
    int origin_command_code = 0;
    int tmp_output = 0;
    int repstyle = 0;
    int substyle_kind = 0;
    int show_zero_rows = 0;
    int rows_per_page = 200;
    int in_compound = 0;
    int connected = 0;
    int user_set = 0;
    int seterr = 0;
    int setjs = 1;
    int batch_mode = 0;
    int rows_per_page_given = 0;
    int pagenum = 1;
    int repdate = 1;
    int in_frame = 0;
    int taborder = 1;
    int title_style = 0;
    int fborder = 1;
    int max_return_rows = 1000;
    int onebrkline = 1;
    int onesumline = 1;
#ifdef VEXO_SYBASE
    int db_type_code = 4;
#else
    int db_type_code = 1;
#endif
    int rep_align = 0;
    int detail = 1;
    int hinside = 0;
    int long_data_size = 1024;
    int buffer_cache_size = 65536;
    int inline_ = 1;  // "inline=" (the design's `inline`, a C++ keyword)
    int ntiers = 0;
    int combo_chart = 0;
    int group = 1;
    int yformat = 0;
    int labelsize = 3;
    int default_float_scale = 2;
    int needheader = 1;
    int needesc = 0;
    int error_flag = 0;
    int encode_links = 0;
    int record_batch_files = 0;
    int show_description = 0;
    int use_comm = 0;
    int use_gsche = 0;
    int set_drill_path = 0;
    int out_type = 0;
    int multipage = 1;
    std::string xls_path;
    int iptunnel = 0;
    std::vector<std::string> iptunnel_parms;  // IPTUNNELPARM values in file order
    int audit_level = 0;
    int widthadjust = 1;
    int showpar = 0;
    int table_lookup = 0;
    int csv_header_on = 1;
    std::array<int, kLookupTypeMax> lookup_table_types{};
    int lookup_table_count = 0;
    int column_lookup = 0;
    std::array<int, kLookupTypeMax> lookup_column_types{};
    int lookup_column_count = 0;
    int mime_count = 0;
    int dochome_given = 0;
    int office97 = 0;
    int framesize = 20;
    int chart_cab_zip = 0;
    int showtot = 1;
    int appletype = 0;
    int schedule_counter = 0;
    int gen_image = 0;
    std::unique_ptr<OutputStream> image_script;
    std::unique_ptr<OutputStream> ntier_list_file;
    std::string ntier_name;
    std::string java_cp_option;
    int max_rows = 0;
    int fetchmax = 0;
    std::unique_ptr<OutputStream> out_file;
    std::string cgicallback;  // empty: none
    std::unique_ptr<OutputStream> csv_file;
    std::string def_path;
    std::string home;
    std::string dochome;
    std::string pdochome;
    std::string olaphome;
    std::string codebase;
    std::string replay_name;
    std::string javapath;
    std::string classpath;
    std::string template_name;  // "template=" (the design's `template`, a C++ keyword)
    std::string ftemplate;
    std::string cgipath;
    std::string http_path;
    std::string db_type_name;
    std::string default_template;
    std::string user;
    std::string file_owner;
    std::string encoded_password;
    std::string encoded_login;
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
    extra_format* extra_formats = nullptr;  // the current runner's table (not owned)
    std::vector<summary_format> summary_formats;  // kSummaryFormatCount records
    int usefmt = 1;
    int* column_widths = nullptr;         // the current runner's table (not owned)
    std::string* column_fonts = nullptr;  // the current runner's table (not owned)
    std::string bgcond;
    std::vector<std::string> column_labels;  // the run's startcol= labels, for alert tags (set by the runner)
    std::string title;
    std::string hcolor;
    std::string allcolor;
    std::string mcolor;
    std::string altcolor;
    std::string tcolor;
    std::string scolor;
    std::string axis1, axis2, axis3;
    std::string axis4;
    std::unique_ptr<ReportConnection, ReportConnectionDelete> report_connection;
    std::string error_text;
    std::string db_user;
    std::string output_name;
    std::string appletsize;
    std::string mapfile;
    std::string meascht;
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
    std::string framelist;
    std::string run_parameters;
    std::string mail_server;
    std::string mailer;
    std::string email_id;
    std::string email_header;
    std::string flabel;
    std::array<std::string, kXtabFormulaMax> xtab_formulas;
    int xtab_formula_count = 0;
    int nullzero = 0;
    int set_null_zero = 0;
    std::array<MimeEntry, kMimeTableMax> mime_table;
    std::string dim;
    std::string dimsql;
    std::string dimparent;
    std::string meas;
    std::string hier;
    int dimfmt_given = 0;
    std::array<int, kDimFormatMax> dimfmt_format{};
    std::array<int, kDimFormatMax> dimfmt_kind{};
    int ptype = 1;
    std::string invar;
    std::string submit;
    std::string poplist;
    std::string collen;
    std::string instruc;
    std::string csv_delimiter = ",";
    std::string language_lines;
    std::string web_word = "vexorbl";
    std::string doc_web_word = "vexorbl";
    std::string login;
    std::unique_ptr<CookieContext> cookie;
    int use_font_point = 0;
    int only_select = 1;
    std::string page_base_name;
    int url_codebase = 0;
    std::string asurl;
    int form_page_mode = -1;
    std::unique_ptr<ParamFormRuntime> hrunp;
    int blkcmd_mode = 0;
    int vexopswd = 0;
    int language_kind = 0;
    std::string charset;
    std::string locale_language;
    std::unique_ptr<MSGCTX> msgctx;
    std::array<std::string, kChartTextCount> chart_texts;
    int oci_sort_flags = 0;
    int repository_connected = 0;
    std::unique_ptr<RepositoryConnection, RepositoryConnectionDelete> repository_connection;
    std::vector<std::string> temptab_statements;
    // "&name=value" items of the pending pre-run and post-run blocks (separateParameters).
    std::string spblk_parameters;
    std::string spblkpost_parameters;
    int java_report_page = 0;
    std::string javareport_code;
    std::string page_setup;
    int recording = 0;
    std::vector<std::string> recorded_lines;
    std::string replay_path;
    HASHTAB ntier_names;
    HASHTAB temp_tables;
    int sql_in_mat_file = 0;
    int user_allow_cartesian = 0;
    int user_max_rows = 0;
    int max_return_rows_config = 1000;
    int oracle_synonym = 0;
    int db2_skip_synonym = 0;
    int sorting = 0;
    int rpt_compatibility = 2;
    std::string class_rptfilegen = "zembra.quorvantle.OutputMgr";
    int table_default_layout = 1;
    int sign_applet = 0;
    int sign_applet_printing = 0;
    std::string chart_link_text;
    std::string image_link;  // image-chart mode: the GIF link the chart runner keeps for sendfile
    int double_quote_csv = 0;
    std::string csv_page_path;
    char cube_data_separator = '@';

    // Installation settings that are not in the original record.
    std::string cookie_key;  // COOKIE_KEY: 16 hexadecimal digits, the login cookie's DES key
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

// Resets the per-command run settings (Reset "command") and the locale. Returns 0.
int init_command(RunContext* ctx);

// Releases what the record owns; the record stays usable (empty). Returns ctx.
RunContext* free_space(RunContext* ctx);

// Releases the record, prints the prompt line and ends the process with status 1.
[[noreturn]] void exit_free_partial(RunContext* ctx);

// Signal handler for 13, 1, 2, 15 and 6: records the signal only.
extern "C" void sigcatch(int signo);

// Error convention: store `text` as the pending error, set the flag, return -1.
int set_error(RunContext* ctx, std::string_view text);

// A service this build does not contain: stores "Error: VEXO-9000: <service>
// is not available in this build" (with a line feed) as the pending error,
// sets error_flag and returns -1, so that no caller reports a success.
int not_built(RunContext* ctx, std::string_view service);
