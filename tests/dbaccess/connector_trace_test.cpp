// The connector's trace file: switches, line formats, the masked password,
// the copy of the row output and its "nodata" switch.

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "connector_support.h"

using namespace conntest;

namespace {

// The one trace file in the folder, with the elapsed times replaced by "#";
// empty when there is none (a test failure when there are several).
std::string trace_of(const WorkFolder& folder, std::string* name = nullptr) {
    auto files = folder.files_starting("dbaccess_");
    if (files.empty()) return "";
    // EXPECT is used because the ASSERT macros only work in functions returning void. With several
    // files the test is marked failed, and the first name is still read.
    EXPECT_EQ(files.size(), 1u);
    if (name) *name = files[0];
    // Elapsed times differ between runs, so they become "#" to let whole traces be compared as
    // fixed text. The pattern is static so that it is compiled once.
    static const std::regex tm("END TM [0-9]+ msec");
    return std::regex_replace(folder.read(files[0]), tm, "END TM # msec");
}

// Must run before a connector starts in a folder already used: each run has its own process id in
// the file name, so old traces would pile up and trace_of would see several. unlink removes the
// name only, so the target of a link stays.
void remove_traces(const WorkFolder& folder) {
    for (const auto& f : folder.files_starting("dbaccess_")) unlink((folder.path() + "/" + f).c_str());
}

// Builds one trace line in the form trace_of returns, with "#" for the time, so it never matches
// the raw file. The rc text stays "norc" for steps that have no result yet. Row copies, which
// start with "print_rows:", have another form and are written out by hand.
std::string L(const std::string& func, const std::string& cmd, const std::string& rc = "norc") {
    return "func=" + func + " :cmd=" + cmd + " :rc=" + rc + " :res=>>NA<<<END TM # msec\n";
}

// One session takes each command through success, failure and the unconnected state. The whole
// trace is compared, so a missing, extra or reordered line fails as well as a wrong one.
TEST(ConnectorTrace, LinesOfEveryStep) {
    WorkFolder folder(Backend::sqlite);
    // The std::string around the literal is needed: adding a char to a plain literal would move
    // the pointer instead of appending the separator.
    const std::string ins = std::string("updins=*IT") + kFld + "A;hello";
    const std::string bad_col = std::string("updins=*IT") + kFld + "B;1";
    const std::string input = "connect=scott/tiger@db\n"
                              "exec=CREATE TABLE T (A VARCHAR(5))\n" +
                              ins + "\n" + bad_col + "\nupdins=*IT;1\n" +
                              "sexec=SELECT A FROM T\n"
                              "exec=SELECT A FROM T\n"
                              "close\n"
                              "exec=SELECT 1\n"
                              "updins=\n"
                              "EXIT\n";
    // The switch is set to an empty value on purpose: being present is enough to turn tracing on.
    auto r = run_connector(folder.path(), input, {{"VEXOORBEL_TRACE", ""}});
    ASSERT_TRUE(r.status.exited);

    std::string name;
    std::string trace = trace_of(folder, &name);
    // The name is the process id, then one run of digits. If no trace was found, name is still
    // empty and this check fails too.
    EXPECT_TRUE(std::regex_match(name, std::regex("dbaccess_[0-9]+_[0-9]+\\.log"))) << name;
    struct stat st{};
    ASSERT_EQ(stat((folder.path() + "/" + name).c_str(), &st), 0);
    // The mask drops the file type bits. Only the owner may read or write the trace, which holds
    // statements and row values.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string create = "CREATE TABLE T (A VARCHAR(5))";
    const std::string insert = "INSERT INTO T (A) VALUES ('hello')";
    const std::string failing = "INSERT INTO T (B) VALUES ('1')";
    // Each command opens with its get_command line. A statement that fails has its SQL line
    // followed directly by the FAIL line, with no OK line. The malformed block "*IT;1" stops
    // before any statement is built, so it has no blkupdins line. After "close", the later
    // commands end with -1, and EXIT passes the -1 of its own close attempt on to the last line of
    // main.
    const std::string expected =
        L("main", "enter loop") +
        L("get_command", "connect=scott/********@db") + L("open_db_connection", "enter") +
        L("open_db_connection", "return rc=0", "0") +
        L("get_command", "exec=" + create) + L("exec_db_sql", "enter") + L("exec_db_sql:SQL:", create) +
        L("exec_db_sql:OK", create, "0") +
        L("get_command", ins) + L("block_update_insert", "enter") + L("blkupdins", insert) +
        L("exec_db_sql", "enter") + L("exec_db_sql:SQL:", insert) + L("exec_db_sql:OK", insert, "0") +
        L("get_command", bad_col) + L("block_update_insert", "enter") + L("blkupdins", failing) +
        L("exec_db_sql", "enter") + L("exec_db_sql:SQL:", failing) +
        L("block_update_insert:FAIL", failing, "-1") +
        L("get_command", "updins=*IT;1") + L("block_update_insert", "enter") +
        L("block_update_insert:FAIL", "DATA ERROR", "-1") +
        L("get_command", "sexec=SELECT A FROM T") + L("sexec_db_sql", "enter") +
        L("sexec_db_sql:SQL", "SELECT A FROM T") + "print_rows:hello~|;\n" +
        L("sexec_db_sql:OK", "SELECT A FROM T", "0") +
        L("get_command", "exec=SELECT A FROM T") + L("exec_db_sql", "enter") +
        L("exec_db_sql:SQL:", "SELECT A FROM T") + "print_rows:\nhello \n\n" +
        L("exec_db_sql:OK", "SELECT A FROM T", "0") +
        L("get_command", "close") + L("close_db_connection", "enter") +
        L("close_db_connection", "con close, return rc=0", "0") +
        L("get_command", "exec=SELECT 1") + L("exec_db_sql", "enter") +
        L("exec_db_sql", "db not connect, return rc=-1", "-1") +
        L("get_command", "updins=") + L("block_update_insert", "enter") +
        L("block_update_insert", "db not connect, return rc=-1", "-1") +
        L("get_command", "EXIT") + L("close_db_connection", "enter") +
        L("close_db_connection", "not connected, return rc=-1", "-1") + L("get_command", "return rc=-1", "-1") +
        L("main", "loop finished, return", "-1");
    EXPECT_EQ(trace, expected);
}

// The mask covers the text from the slash after the user name to the next "@" or the end of the
// line. It has a fixed length, so it does not show how long the password is. A line without that
// slash, such as "connect=scott@db", is traced unchanged.
TEST(ConnectorTrace, PasswordIsMasked) {
    WorkFolder folder(Backend::sqlite);
    // Here the reply field holds the command text expected in the trace, not what the program
    // prints.
    const std::vector<LineCase> cases = {
        {"connect=scott/tiger@db", "connect=scott/********@db"},
        {"connect#scott/tiger@db", "connect#scott/********@db"},
        {"connect=scott/tiger", "connect=scott/********"},
        {"connect=scott/ti@ger@db", "connect=scott/********@ger@db"},
        {"connect=scott@db", "connect=scott@db"},
        {"connect/scott/tiger@db", "connect/scott/********@db"},
        // Lines the loop does not take as connects still look like one: masked too.
        {" connect=scott/tiger@db", " connect=scott/********@db"},
        {"CONNECT=scott/tiger@db", "CONNECT=scott/********@db"},
        {"\tConnect=scott/tiger", "\tConnect=scott/********"},
    };
    for (const auto& tc : cases) {
        remove_traces(folder);
        run_connector(folder.path(), tc.line + "\nEXIT\n", {{"DBACCESS_TRACE", ""}});
        std::string trace = trace_of(folder);
        EXPECT_NE(trace.find(L("get_command", tc.reply)), std::string::npos) << tc.line << "\n" << trace;
        // Searches the whole trace, so the password may not turn up in a line of a later step
        // either.
        EXPECT_EQ(trace.find("tiger"), std::string::npos) << tc.line;
        EXPECT_EQ(trace.find("ti@ger"), std::string::npos) << tc.line;
    }
}

TEST(ConnectorTrace, SwitchesAndRowData) {
    WorkFolder folder(Backend::sqlite);
    // The rows, written without tracing.
    auto setup = run_connector(folder.path(), "connect=scott/tiger@db\nexec=CREATE TABLE P (NAME VARCHAR(20))\n"
                                              "exec=INSERT INTO P VALUES ('ROWVALUE')\nupdins=\nEXIT\n");
    // The empty "updins=" block commits the insert, so the row is there for the separate connector
    // processes started below.
    ASSERT_NE(setup.out.find("Connected."), std::string::npos) << setup.out;
    ASSERT_TRUE(folder.files_starting("dbaccess_").empty());

    // file tells whether a trace file is expected, data whether it also holds the copied rows;
    // data has no meaning when file is false.
    struct SwitchCase {
        std::map<std::string, std::string> env;
        bool file;
        bool data;
    };
    // With both variables set, VEXOORBEL_TRACE alone decides: "x" with DBACCESS_TRACE "nodata"
    // keeps the rows, the reverse leaves them out. The word "nodata" counts in any letter case,
    // and any other value, even an empty one, traces rows too.
    const std::vector<SwitchCase> cases = {
        {{}, false, false},
        {{{"VEXOORBEL_TRACE", ""}}, true, true},
        {{{"VEXOORBEL_TRACE", "NoData"}}, true, false},
        {{{"DBACCESS_TRACE", "NODATA"}}, true, false},
        {{{"DBACCESS_TRACE", "yes"}}, true, true},
        {{{"VEXOORBEL_TRACE", "x"}, {"DBACCESS_TRACE", "nodata"}}, true, true},
        {{{"VEXOORBEL_TRACE", "nodata"}, {"DBACCESS_TRACE", "x"}}, true, false},
    };
    for (const auto& tc : cases) {
        remove_traces(folder);
        std::string label;
        for (const auto& [k, v] : tc.env) label += k + "=" + v + " ";
        auto r = run_connector(folder.path(),
                               "connect=scott/tiger@db\nsexec=SELECT NAME FROM P\nexec=SELECT NAME FROM P\nEXIT\n",
                               tc.env);
        // Standard output carries the rows in every case; the switches affect only the copy in the
        // trace.
        EXPECT_NE(r.out.find("ROWVALUE~|;\n"), std::string::npos) << label;
        auto files = folder.files_starting("dbaccess_");
        EXPECT_EQ(files.size(), tc.file ? 1u : 0u) << label;
        if (!tc.file || files.empty()) continue;
        std::string trace = trace_of(folder);
        // "nodata" drops the rows alone; the lines of the statements remain.
        EXPECT_NE(trace.find(L("sexec_db_sql:OK", "SELECT NAME FROM P", "0")), std::string::npos) << label;
        if (tc.data) {
            // The delimited rows of "sexec=" follow the tag on the same line, while the table of
            // "exec=" starts on the next line and pads its values with blanks.
            EXPECT_NE(trace.find("print_rows:ROWVALUE~|;\n"), std::string::npos) << label << trace;
            EXPECT_NE(trace.find("print_rows:\nROWVALUE "), std::string::npos) << label << trace;
        } else {
            // This search is sound because the traced commands never contain the value themselves;
            // it was inserted in the untraced run.
            EXPECT_EQ(trace.find("ROWVALUE"), std::string::npos) << label << trace;
            EXPECT_EQ(trace.find("print_rows"), std::string::npos) << label << trace;
        }
    }
}

TEST(ConnectorTrace, LongOutputNotesItsSize) {
    WorkFolder folder(Backend::sqlite);
    // The recursive query yields 1000 four-digit numbers without a table, so every row has the
    // same length and the places of the notes can be computed.
    const std::string q =
        "SELECT v FROM (WITH RECURSIVE c(v) AS (SELECT 1000 UNION ALL SELECT v + 1 FROM c WHERE v < 1999) "
        "SELECT v FROM c)";
    auto r = run_connector(folder.path(), "connect=scott/tiger@db\nsexec=" + q + "\nEXIT\n", {{"VEXOORBEL_TRACE", ""}});
    std::string stream;
    // The program's own output must hold the rows unbroken, without the size notes.
    for (int v = 1000; v <= 1999; ++v) stream += std::to_string(v) + "~|;";
    EXPECT_NE(r.out.find(stream + "\n"), std::string::npos);

    // Each row writes 7 characters; a note comes at the start of the row
    // after more than 2048 of them (293 rows: 2051), then the count restarts.
    std::string copy;
    for (int v = 1000; v <= 1999; ++v) {
        // The notes come before 1293, 1586 and 1879. The last 121 rows write only 847 characters,
        // so no fourth note follows. The test for 1000 is needed because 0 % 293 is also 0.
        if ((v - 1000) % 293 == 0 && v != 1000) copy += "print_rows: stdoutsize=2051\n";
        copy += std::to_string(v) + "~|;";
    }
    std::string trace = trace_of(folder);
    EXPECT_NE(trace.find("print_rows:" + copy + "\n"), std::string::npos) << trace;
}

// The trace file's name is predictable; a symbolic or hard link planted
// under it must not make the trace write into another file.
TEST(ConnectorTrace, PlantedNamesAreNotFollowed) {
    WorkFolder folder(Backend::sqlite);
    const std::string victim = folder.path() + "/victim.txt";
    for (bool hard : {false, true}) {
        remove_traces(folder);
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before any link is made or the connector starts.
        std::ofstream(victim, std::ios::trunc) << "keep me\n";
        // Cleared in the test process as well, so that the child's switches do not depend on how
        // the test run was started.
        unsetenv("VEXOORBEL_TRACE");
        unsetenv("DBACCESS_TRACE");
        // The shell waits a moment and then becomes the connector: its
        // process id is the connector's, known before the connector starts.
        vexotest::Process p("/bin/sh", {"-c", "sleep 1; exec \"$0\"", vexotest::program_path("qoraconn10s")},
                            {{"VEXOORBEL_TRACE", ""}}, folder.path());
        time_t now = time(nullptr);
        int planted = 0;
        // The name contains the start time in seconds, which is not known exactly, so six seconds
        // around the end of the one-second sleep are covered.
        for (time_t t = now - 1; t <= now + 4; ++t) {
            // Seeding with the same second makes rand() return the same number here as in the
            // connector, which gives the complete file name.
            srand(static_cast<unsigned>(t));
            std::string name = folder.path() + "/dbaccess_" + std::to_string(p.pid()) + "_" +
                               std::to_string(rand()) + std::to_string(static_cast<long long>(t)) + ".log";
            int rc = hard ? link(victim.c_str(), name.c_str()) : symlink(victim.c_str(), name.c_str());
            if (rc == 0) ++planted;
        }
        // Every candidate must exist, since a single missing one could be the name the connector
        // picks, and the test would then prove nothing.
        ASSERT_EQ(planted, 6);
        p.send_line("connect=scott/tiger@db");
        p.send_line("EXIT");
        std::string out = p.read_all();
        // The session runs as usual even though its trace file cannot be opened.
        EXPECT_EQ(out, "SQLEXE>\nConnected.\nSQLEXE>\nSQLEXE>\nConnection Closed.\n") << hard;
        EXPECT_TRUE(p.wait().exited);
        std::ifstream in(victim);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "keep me\n") << (hard ? "hard link" : "symbolic link");
        // Still only the six links: a wrongly predicted name, or a trace written under another
        // one, would show up as a seventh file.
        EXPECT_EQ(folder.files_starting("dbaccess_").size(), 6u);
    }
}

}  // namespace
