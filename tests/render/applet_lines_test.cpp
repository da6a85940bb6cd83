// Page modes, line wrappers, parameter values and the code base of applet pages.
#include <gtest/gtest.h>

#include <string>

#include "core/run_context.h"
#include "render/applet_lines.h"
#include "render/render_fixture.h"

namespace {

// sign_applet is looked at first and wins over rpt_compatibility. Without signing, the values 0
// and 2 write through script lines and 4 and 6 write plain HTML.
TEST(AppletLines, PageModeWrappers) {
    struct Case {
        int sign_applet, rpt_compatibility;
        AppletPageMode mode;
        const char *sign_prefix, *prefix, *suffix;
    } cases[] = {
        {1, 2, AppletPageMode::signed_applet, "doc.writeln('", "doc.writeln('", "');"},
        {1, 6, AppletPageMode::signed_applet, "doc.writeln('", "doc.writeln('", "');"},
        {0, 2, AppletPageMode::script, "", "document.writeln('", "');"},
        {0, 0, AppletPageMode::script, "", "document.writeln('", "');"},
        {0, 4, AppletPageMode::plain, "", "", ""},
        {0, 6, AppletPageMode::plain, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sign_applet) + "/" + std::to_string(c.rpt_compatibility));
        RunContext ctx;
        ctx.sign_applet = c.sign_applet;
        ctx.rpt_compatibility = c.rpt_compatibility;
        EXPECT_EQ(applet_page_mode(&ctx), c.mode);
        // Both strings start with old text, so a mode without wrappers has to empty them and not
        // just leave them alone.
        std::string prefix = "stale", suffix = "stale";
        getSignAppletPrefixSuffix(&ctx, prefix, suffix);
        // This function knows the signed mode only and gives an empty prefix for script pages;
        // applet_line_wrappers below covers all three modes.
        EXPECT_EQ(prefix, c.sign_prefix);
        applet_line_wrappers(&ctx, prefix, suffix);
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(suffix, c.suffix);
    }
}

TEST(AppletLines, ValuesEscapedForTheirPlace) {
    struct Case {
        const char* value;
        bool quoted;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"plain/path.csv", true, "", "plain/path.csv"},
        {"a\"b<c>&'d", true, "", "a&quot;b&lt;c&gt;&amp;&#39;d"},
        {"a b=c", false, "", "a&#32;b&#61;c"},
        // On a wrapped line the text is inside a '...' script string.
        {"x');alert(1);//", true, "doc.writeln('", "x\\x26#39;);alert(1);//"},
        {"a\\b\nc", true, "document.writeln('", "a\\\\b\\nc"},
    };
    // A value without quotes around it also has its blanks and equals signs written as entities,
    // since they would end or split it. On a wrapped line a second step follows for the script
    // string: a single quote first becomes "&#39;", then its "&" becomes "\x26"; backslashes are
    // doubled.
    for (const Case& c : cases) EXPECT_EQ(applet_param_value(c.value, c.quoted, c.prefix), c.expected) << c.value;
}

TEST(AppletLines, CodeBase) {
    struct Case {
        const char *codebase, *http_path;
        int url_codebase;
        const char* expected;
    } cases[] = {
        {"", "", 0, "/vexorbl/packages/"},
        {"", "http://h", 0, "/vexorbl/packages/"},
        {"", "http://h", 1, "http://h/vexorbl/packages/"},
        {"", "", 1, "/vexorbl/packages/"},
        {"/cb/", "http://h", 0, "/cb/"},
        {"/cb/", "http://h", 1, "http://h/cb/"},
    };
    for (const Case& c : cases) {
        RunContext ctx;
        ctx.codebase = c.codebase;
        ctx.http_path = c.http_path;
        ctx.url_codebase = c.url_codebase;
        // The default folder stands in for an empty codebase. http_path goes in front only when
        // url_codebase is 1, and an empty one adds nothing.
        EXPECT_EQ(applet_codebase(&ctx), c.expected) << c.codebase << " " << c.http_path << " " << c.url_codebase;
    }
}

TEST(AppletLines, ScriptPiecesOnlyInTheSignedMode) {
    for (int signed_mode : {0, 1}) {
        RunContext ctx;
        ctx.sign_applet = signed_mode;
        Capture out;
        // Header, content and tailer must be called in this order, since each one continues the
        // script text the one before left open.
        set_javascript_chart_header(&ctx, out.get(), "chart-pa.js");
        set_javascript_chart_content(&ctx, out.get(), "code=A width=1 height=2");
        set_javascript_chart_tailer(&ctx, out.get());
        std::string text = out.text();
        if (!signed_mode) {
            EXPECT_EQ(text, "");
            continue;
        }
        // The head loads the named script, the writer carries the applet
        // code, and the parameter function opened by the content is closed
        // by the tail.
        EXPECT_EQ(text.find("<SCRIPT LANGUAGE='JavaScript'>\n<!--\n"), 0u);
        EXPECT_NE(text.find("urlServer + \"/vexorbl/chart-pa.js\";\n"), std::string::npos);
        EXPECT_NE(text.find("archive=\"' + urlJAR + '\" code=A width=1 height=2>');\n"), std::string::npos);
        EXPECT_NE(text.find("function writeParams(doc)\n{\n}\n// -->\n</SCRIPT>\n"), std::string::npos);
        // The expected ending is exactly 20 characters long, line breaks included.
        EXPECT_EQ(text.substr(text.size() - 20), "</NOSCRIPT>\n</BODY>\n");
    }
}

}  // namespace
