// The parameter list of a scheduled presentation, rebuilt from its rows.
#include <gtest/gtest.h>

#include <string>

#include "core/run_context.h"
#include "definitions/reader_services.h"
#include "support/server_driver.h"

namespace {

TEST(BuildCMRParamList, RowsJoinTheirItems) {
    vexotest::TempHome home;
    home.write("c.cmr", "cmr-start\nhorizontal=a.par;b.rpt;x.par\n  horizontal=c.par  \nhorizontal=d.car\ncmr-end\n");
    home.write("f.cmr", "framepar-start\nhorizontal=a.par\ncmr-end\n");
    struct Case {
        const char* file;
        std::string parameters;
        std::string expected;
        bool error;
    } cases[] = {
        // Items of one row joined by "; ", rows by " | ".
        {"c.cmr", "a.par &X=1;x.par &Z=3;c.par &Y=2", "a.par &X=1; x.par &Z=3 | c.par &Y=2", false},
        // An item no row names holds back the items after it.
        {"c.cmr", "a.par &X=1;q.par &Q=1;d.car &D=4", "a.par &X=1", false},
        {"c.cmr", "a.par &X=1", "a.par &X=1", false},            // one item: unchanged
        {"f.cmr", "a.par &X=1;b.par &B=2", "a.par &X=1;b.par &B=2", false},  // frames keep their list
        {"none.cmr", "a.par &X=1;c.par &Y=2", "a.par &X=1;c.par &Y=2", false},
        {"c.cmr", "a.par;c.par &Y=2", "", true},                  // an item without a blank
    };
    for (const Case& c : cases) {
        RunContext ctx;
        std::string out = "stale";
        buildCMRParamList(&ctx, home.file(c.file), c.parameters, &out);
        EXPECT_EQ(out, c.expected) << c.file << " " << c.parameters;
        EXPECT_EQ(ctx.error_flag, c.error ? 1 : 0) << c.parameters;
        if (c.error) {
            EXPECT_EQ(ctx.error_text, "Error: VEXO-0297: Invalid parameter list\n");
        }
    }
}

}  // namespace
