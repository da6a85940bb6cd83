// What a new user sees: the demo home that scripts/demo.sh makes from
// samples/home-template, with the programs of this build. The script ends
// with status 0 and tells where the report is; the pages' links, navigation
// images and page scripts resolve inside the demo home as the local web
// server serves it; the UTF-8 sample data reach the pages unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/server_driver.h"

using namespace vexotest;
namespace fs = std::filesystem;

namespace {

TEST(Demo, ScriptEndsWellAndThePagesLinkWhatTheHomeShips) {
    TempHome scratch("", false);
    const std::string home = scratch.path() + "/demo/home";
    RunResult r = run_program("/bin/sh", {source_path("scripts/demo_home.sh"), VEXO_BUILD_DIR, home}, "", {},
                              std::chrono::seconds(120));
    ASSERT_TRUE(r.status.exited) << r.out;
    EXPECT_EQ(r.status.code, 0) << r.out;
    EXPECT_NE(r.out.find("The report is in " + home + "/morvelta/user/scott/html/\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    python3 -m http.server 8000 --bind 127.0.0.1 --directory " + scratch.path() +
                         "/demo/web\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    http://127.0.0.1:8000/vexorbl/morvelta/user/scott/html/sales_by_region.html\n"),
              std::string::npos)
        << r.out;
    // The configuration holds the cookie key: readable by its owner only.
    EXPECT_EQ(fs::status(home + "/morvelta/admin/orbelsql.cfg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The web folder's one entry stands for the demo home.
    EXPECT_TRUE(fs::equivalent(scratch.path() + "/demo/web/vexorbl", home));

    // Every link of every page that names the web path (as "/vexorbl/..." or
    // through HTTP_PATH) names a file of the demo home.
    const std::regex link(R"re((?:SRC|src|HREF|href)="(?:http://127\.0\.0\.1:8000)?/vexorbl/([^"]*)")re");
    std::set<std::string> named;
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(home + "/morvelta/user/scott/html")) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("sales_by_region") || name.ends_with(".csv")) continue;
        ++pages;
        const std::string page = scratch.read("demo/home/morvelta/user/scott/html/" + name);
        for (std::sregex_iterator m(page.begin(), page.end(), link), end; m != end; ++m) named.insert((*m)[1]);
        // The sample data are UTF-8 and the pages say so.
        EXPECT_NE(page.find("charset=UTF-8\">"), std::string::npos) << name;
        EXPECT_NE(page.find("D\xC3\xBC" "se"), std::string::npos) << name;
        EXPECT_EQ(page.find("\xC3\x83"), std::string::npos) << name;
    }
    EXPECT_EQ(pages, 7);
    for (const char* shipped : {"images/tb_first.gif", "images/tb_previous.gif", "images/tb_next.gif",
                                "images/tb_last.gif", "scripts/util/Render.js"})
        EXPECT_EQ(named.count(shipped), 1u) << shipped;
    for (const std::string& rel : named) EXPECT_TRUE(fs::is_regular_file(home + "/" + rel)) << rel;
}

}  // namespace
