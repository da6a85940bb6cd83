// "updins=" blocks against SQLite and PostgreSQL: inserts, updates, NULLs,
// data errors, the whole block rolled back on a failure, and values and
// names that try to change the statement.

#include "connector_support.h"

using namespace conntest;

namespace {

// Joins fields with the field separator.
std::string F(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? std::string(1, kFld) : "") + fields[i];
    return out;
}
// A record: head fields, ";", values.
std::string record(const std::vector<std::string>& head, const std::vector<std::string>& values) {
    return F(head) + ";" + F(values);
}
// Joins records with the record separator.
std::string block(const std::vector<std::string>& records) {
    std::string out;
    for (size_t i = 0; i < records.size(); ++i) out += (i ? std::string(1, kRec) : "") + records[i];
    return out;
}

class ConnectorUpdins : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::postgresql) {
            ASSERT_TRUE(vexotest::pg_cluster());
        }
        folder_ = std::make_unique<WorkFolder>(GetParam());
        c_ = std::make_unique<Connector>(*folder_);
        EXPECT_EQ(c_->start(), "");
        EXPECT_EQ(c_->cmd("connect=" + folder_->connect_text()), "Connected.\n");
        t_ = folder_->table("people");
        c_->cmd("exec=DROP TABLE IF EXISTS " + t_);
        EXPECT_EQ(c_->cmd("exec=CREATE TABLE " + t_ + " (ID INTEGER, NAME VARCHAR(40), SEQUENCE INTEGER)"), "");
    }
    Connector& c() { return *c_; }
    // The table's rows, ordered by ID, as the delimited stream shows them.
    std::string rows() { return c_->cmd("sexec=SELECT ID, NAME, SEQUENCE FROM " + t_ + " ORDER BY ID"); }

    std::unique_ptr<WorkFolder> folder_;
    std::unique_ptr<Connector> c_;
    std::string t_;
};

TEST_P(ConnectorUpdins, InsertsAndUpdates) {
    // One record, two rows; a trailing separator on values and records is dropped.
    EXPECT_EQ(c().cmd("updins=" + record({"*I" + t_, "ID", "NAME"}, {"1", "Smith", "2", "O'Brien", ""}) + kRec), "");
    EXPECT_EQ(rows(), "1~|Smith~|~|;2~|O'Brien~|~|;\n");

    // The example: key ID, then NAME and SEQUENCE set.
    EXPECT_EQ(c().cmd("updins=" + record({"*U" + t_, "1", "ID", "NAME", "SEQUENCE"}, {"1", "Jones", "3"})), "");
    EXPECT_EQ(rows(), "1~|Jones~|3~|;2~|O'Brien~|~|;\n");

    // The null text gives NULL in every column; a NULL key matches nothing.
    EXPECT_EQ(c().cmd("updins=" + record({"*U" + t_, "1", "ID", "NAME"}, {"2", "~^"}) + kRec +
                      record({"*U" + t_, "1", "ID", "NAME"}, {"~^", "Nobody"})),
              "");
    EXPECT_EQ(rows(), "1~|Jones~|3~|;2~|~|~|;\n");

    // With an empty null text, every empty value is NULL.
    EXPECT_EQ(c().cmd("setnull="), "");
    // (one trailing separator is dropped: a last empty value needs one more)
    EXPECT_EQ(c().cmd("updins=" + record({"*I" + t_, "ID", "NAME", "SEQUENCE"}, {"3", "", ""}) + kFld), "");
    EXPECT_EQ(c().cmd("setnull=~^"), "");

    // Records of other kinds are skipped; at level 2 each statement reports.
    EXPECT_EQ(c().cmd("setmsg=2"), "");
    EXPECT_EQ(c().cmd("updins=" + block({"hello", "*X" + t_ + ";1", record({"*I" + t_, "ID"}, {"4", "5"}),
                                          record({"*U" + t_, "1", "ID", "SEQUENCE"}, {"4", "-7.5e1"})})),
              "\n1 row processed.\n\n1 row processed.\n\n1 row processed.\n");
    EXPECT_EQ(c().cmd("setmsg=1"), "");
    EXPECT_EQ(rows(), "1~|Jones~|3~|;2~|~|~|;3~|~|~|;4~|~|-75~|;5~|~|~|;\n");

    // An owner-qualified table name.
    EXPECT_EQ(c().cmd("updins=" + record({"*I" + folder_->owner() + "." + t_, "ID"}, {"6"})), "");
    EXPECT_EQ(c().cmd("sexec=SELECT COUNT(*) FROM " + t_), "6~|;\n");
    // Nothing at all: an empty record, skipped; the block commits.
    EXPECT_EQ(c().cmd("updins="), "");
}

TEST_P(ConnectorUpdins, DataErrorsAndFailuresRollBackTheBlock) {
    const std::string good = record({"*I" + t_, "ID", "NAME"}, {"1", "kept"});
    ASSERT_EQ(c().cmd("updins=" + good), "");
    const std::string first = record({"*I" + t_, "ID", "NAME"}, {"10", "first"});
    const std::string second = record({"*U" + t_, "1", "ID", "NAME"}, {"1", "changed"});
    const std::string bad_sql = "INSERT INTO " + t_ + " (NOSUCH) VALUES ('1')";

    const std::vector<LineCase> cases = {
        // A failing statement in the third record undoes the first two.
        {block({first, second, record({"*I" + t_, "NOSUCH"}, {"1"})}), "\nsql=" + bad_sql + "\n"},
        // Value counts that do not fill the rows.
        {block({first, record({"*I" + t_, "ID", "NAME"}, {"11", "a", "12"})}), "Error: updins: Data error\n"},
        {block({second, record({"*U" + t_, "1", "ID", "NAME"}, {"1", "a", "2"})}),
         "Error: Data Error: *U" + t_ + "\n"},
        {block({first, record({"*U" + t_, "1", "ID", "NAME"}, {"1"})}), "Error: Data Error: *I" + t_ + "\n"},
        // A head without columns, of either kind; an update without ";".
        {block({first, "*I" + t_ + ";1"}), "Error: updins: Data error\n"},
        {block({first, F({"*U" + t_, "1"}) + ";1"}), "Error: Data Error: *I" + t_ + "\n"},
        {block({first, F({"*U" + t_, "1", "ID"})}), "Error: updins: Data error\n"},
        // Failures without a message of their own: an insert without ";", an
        // update head without a key count.
        {block({first, F({"*I" + t_, "ID", "NAME"})}), ""},
        {block({first, "*U" + t_ + ";1"}), ""},
        // A key count of 0 or of every column leaves no WHERE or no SET list.
        {block({first, record({"*U" + t_, "0", "ID", "NAME"}, {"1", "all"})}),
         "\nsql=UPDATE " + t_ + " SET ID=1,NAME='all' WHERE \n"},
        {block({first, record({"*U" + t_, "2", "ID", "NAME"}, {"1", "x"})}),
         "\nsql=UPDATE " + t_ + " SET  WHERE ID=1 AND NAME='x'\n"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(c().cmd("updins=" + tc.line), tc.reply) << tc.line;
        EXPECT_EQ(rows(), "1~|kept~|~|;\n") << tc.line;
    }

    // The rollback also undoes "exec=" work still open; a commit keeps it.
    EXPECT_EQ(c().cmd("exec=INSERT INTO " + t_ + " (ID) VALUES (20)"), "");
    EXPECT_EQ(c().cmd("updins=" + block({first, "*I" + t_ + ";1"})), "Error: updins: Data error\n");
    EXPECT_EQ(rows(), "1~|kept~|~|;\n");
    EXPECT_EQ(c().cmd("exec=INSERT INTO " + t_ + " (ID) VALUES (21)"), "");
    EXPECT_EQ(c().cmd("updins="), "");
    EXPECT_EQ(c().cmd("updins=" + block({first, "*I" + t_ + ";1"})), "Error: updins: Data error\n");
    EXPECT_EQ(rows(), "1~|kept~|~|;21~|~|~|;\n");
}

TEST_P(ConnectorUpdins, ValuesAndNamesCannotChangeTheStatement) {
    // Quoted values are stored exactly as sent.
    const std::vector<std::string> values = {
        "x'); DROP TABLE " + t_ + "; --",
        "a''b",
        "it's",
        "back\\'slash",
        "';DELETE FROM " + t_ + ";SELECT '",
    };
    std::vector<std::string> rec_values;
    for (size_t i = 0; i < values.size(); ++i) {
        rec_values.push_back(std::to_string(i + 1));
        rec_values.push_back(values[i]);
    }
    ASSERT_EQ(c().cmd("updins=" + record({"*I" + t_, "ID", "NAME"}, rec_values)), "");
    std::string expected;
    for (size_t i = 0; i < values.size(); ++i) expected += std::to_string(i + 1) + "~|" + values[i] + "~|~|;";
    EXPECT_EQ(rows(), expected + "\n");
    ASSERT_EQ(c().cmd("updins=" + record({"*U" + t_, "1", "ID", "NAME"}, {"3", "x' WHERE 1=1; --"})), "");
    EXPECT_NE(rows().find("3~|x' WHERE 1=1; --~|"), std::string::npos);

    // Bare columns take numbers only; names must be identifiers.
    const std::vector<LineCase> refused = {
        {record({"*I" + t_, "ID", "NAME"}, {"1); DROP TABLE " + t_ + "; --", "x"}), "Error: updins: Data error\n"},
        {record({"*I" + t_, "ID"}, {"1,2"}), "Error: updins: Data error\n"},
        {record({"*I" + t_, "ID"}, {"(SELECT 1)"}), "Error: updins: Data error\n"},
        {record({"*I" + t_, "ID"}, {""}), "Error: updins: Data error\n"},
        {record({"*U" + t_, "1", "ID", "NAME"}, {"1 OR 1=1", "all"}), "Error: Data Error: *U" + t_ + "\n"},
        {record({"*U" + t_, "1", "NAME", "SEQUENCE"}, {"x", "0; DELETE FROM " + t_}),
         "Error: Data Error: *U" + t_ + "\n"},
        {record({"*I" + t_ + "; DROP TABLE " + t_ + "; --", "ID"}, {"1"}), "Error: updins: Data error\n"},
        {record({"*I" + t_ + " (ID) SELECT 1; --", "ID"}, {"1"}), "Error: updins: Data error\n"},
        {record({"*I" + t_, "NAME) VALUES ('x'); DROP TABLE " + t_ + "; --"}, {"1"}), "Error: updins: Data error\n"},
        {record({"*U" + t_, "1", "ID", "NAME='x',SEQUENCE"}, {"1", "2"}), "Error: Data Error: *U" + t_ + "\n"},
        {record({"*I" + t_, "\"NAME\""}, {"1"}), "Error: updins: Data error\n"},
        {record({"*Ia.b.c", "ID"}, {"1"}), "Error: updins: Data error\n"},
        {record({"*I", "ID"}, {"1"}), "Error: updins: Data error\n"},
    };
    for (const auto& tc : refused) EXPECT_EQ(c().cmd("updins=" + tc.line), tc.reply) << tc.line;
    EXPECT_EQ(c().cmd("sexec=SELECT COUNT(*) FROM " + t_), "5~|;\n");
}

// Deferred unique constraints: PostgreSQL only.
class ConnectorUpdinsPostgres : public ConnectorUpdins {};

// A block whose statements all ran but whose commit the database refuses
// (a deferred constraint) is reported and leaves nothing behind.
TEST_P(ConnectorUpdinsPostgres, RefusedCommitIsReported) {
    const std::string u = folder_->table("uniq");
    c().cmd("exec=DROP TABLE IF EXISTS " + u);
    ASSERT_EQ(c().cmd("exec=CREATE TABLE " + u + " (ID INTEGER UNIQUE DEFERRABLE INITIALLY DEFERRED)"), "");
    EXPECT_EQ(c().cmd("updins=" + record({"*I" + u, "ID"}, {"1", "1"})), "Error: updins: commit failed\n");
    EXPECT_EQ(c().cmd("sexec=SELECT COUNT(*) FROM " + u), "0~|;\n");
    EXPECT_EQ(c().cmd("updins=" + record({"*I" + u, "ID"}, {"1", "2"})), "");
    EXPECT_EQ(c().cmd("sexec=SELECT COUNT(*) FROM " + u), "2~|;\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, ConnectorUpdins, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return std::string(backend_name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Backends, ConnectorUpdinsPostgres, ::testing::Values(Backend::postgresql),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

}  // namespace
