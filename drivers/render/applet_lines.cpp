/*
 * Produces the lines of an applet page, either as bare HTML or as script statements that write
 * that HTML. The page mode, worked out anew from ctx at each call, decides the prefix and suffix
 * that callers pass on to applet_param_value and write_applet_line. In signed mode the header,
 * content and tailer pieces form one script and must be written in that order, because each leaves
 * a block or function open that the next one closes. ctx->sign_applet therefore has to keep its
 * value from the first piece to the last.
 */
#include "render/applet_lines.h"

#include "core/escape.h"
#include "core/output_stream.h"
#include "core/run_context.h"

namespace {

// The signed prefix writes to `doc`, the parameter of the generated writeParams function, so such
// lines work only inside that function. The script prefix writes to the page's own document.
constexpr std::string_view kSignedPrefix = "doc.writeln('";
constexpr std::string_view kScriptPrefix = "document.writeln('";
constexpr std::string_view kLineSuffix = "');";

int stream_result(OutputStream* out) { return out->ok() ? 0 : -1; }

}  // namespace

AppletPageMode applet_page_mode(const RunContext* ctx) {
    // Signing is tested first and wins over the compatibility bit. Without it, a setting of 6 has
    // bit value 4 and gives plain, while 3 lacks it and gives script.
    if (ctx->sign_applet) return AppletPageMode::signed_applet;
    return (ctx->rpt_compatibility & 4) ? AppletPageMode::plain : AppletPageMode::script;
}

void getSignAppletPrefixSuffix(const RunContext* ctx, std::string& prefix, std::string& suffix) {
    prefix.clear();
    suffix.clear();
    if (applet_page_mode(ctx) == AppletPageMode::signed_applet) {
        prefix = kSignedPrefix;
        suffix = kLineSuffix;
    }
}

void getClickScriptPrefixSuffix(const RunContext* ctx, std::string& prefix, std::string& suffix) {
    // Returning without clearing keeps the signed pair that the call before this one may have set.
    if (applet_page_mode(ctx) != AppletPageMode::script) return;
    prefix = kScriptPrefix;
    suffix = kLineSuffix;
}

void applet_line_wrappers(const RunContext* ctx, std::string& prefix, std::string& suffix) {
    // This call has to come first because it empties both texts; in the other order it would wipe
    // out the script pair.
    getSignAppletPrefixSuffix(ctx, prefix, suffix);
    getClickScriptPrefixSuffix(ctx, prefix, suffix);
}

std::string applet_param_value(std::string_view value, bool quoted, std::string_view prefix) {
    // HTML escaping comes first because the browser undoes the layers from the outside in: it
    // reads the script string, then parses the HTML that string writes.
    std::string html = quoted ? html_escape_text(value) : html_escape_attr(value);
    // A wrapped line is the inside of a '...' script string.
    return prefix.empty() ? html : js_string_escape(html);
}

int write_applet_line(OutputStream* out, std::string_view prefix, std::string_view tag,
                      std::string_view suffix) {
    // With a wrapper, `tag` must not hold a raw line break, since a quoted JavaScript string
    // cannot run over a line end. The newline written here stands behind the suffix, outside the
    // string.
    out->write(prefix);
    out->write(tag);
    out->write(suffix);
    out->put('\n');
    return stream_result(out);
}

std::string applet_codebase(const RunContext* ctx) {
    bool lead = ctx->url_codebase && !ctx->http_path.empty();
    // The two parts are joined without a slash between them, so CODEBASE has to bring its own:
    // "/x" and "/c/" give "/x/c/".
    if (!ctx->codebase.empty()) return lead ? ctx->http_path + ctx->codebase : ctx->codebase;
    if (lead) return ctx->http_path + "/" + ctx->web_word + "/packages/";
    return "/" + ctx->web_word + "/packages/";
}

int set_javascript_chart_header(RunContext* ctx, OutputStream* out, std::string_view script_name) {
    if (!ctx->sign_applet) return 0;
    std::string text =
        "<SCRIPT LANGUAGE='JavaScript'>\n"
        "<!--\n"
        "var urlProtocol = document.URL.substring(0, document.URL.indexOf(\"//\"));\n"
        "var urlAfterProtocol = document.URL.substring(document.URL.indexOf(\"//\") + 2);\n"
        "var urlServer = urlAfterProtocol.substring(0, urlAfterProtocol.indexOf(\"/\"));\n";
    text += "var urlScript = urlProtocol + \"//\" + urlServer + \"/" + ctx->web_word + "/";
    text += script_name;
    text += "\";\n";
    // urlBase is the code base that the applet tag written by setApplet uses, built from the
    // protocol and server of the page's own address.
    text += "var urlBase = urlProtocol + \"//\" + urlServer + \"/" + ctx->web_word + "/packages/\";\n";
    // The brace opened here stays open for the applet lines of the first branch;
    // set_javascript_chart_content closes it and adds the else branch.
    text +=
        "if (((navigator.appName != \"Netscape\") && (navigator.appName.indexOf(\"Microsoft\") == -1)) || "
        "(parseInt(navigator.appVersion) < 4))\n"
        "{\n"
        " document.writeln('<BODY>\\n<CENTER>\\n');\n"
        " // Modify next line to put in applet width and height\n";
    out->write(text);
    return 0;
}

int setApplet(RunContext* ctx, OutputStream* out, std::string_view applet_code) {
    if (!ctx->sign_applet) return 0;
    std::string text =
        "function writeApplet(doc)\n"
        "{\n"
        " doc.writeln('<BR>\\n<BR>\\n<CENTER>\\n');\n"
        " // Modify next line to put in applet width and height\n"
        " doc.writeln('<applet codebase=\"' + urlBase + '\" archive=\"' + urlJAR + '\" ";
    // The applet code lands inside an open single-quoted script string, within the applet tag, so
    // it has to be fit for both.
    text += applet_code;
    text +=
        ">');\n"
        " doc.writeln('<param name=useslibrary value=\"' + productName + '\">');\n"
        " doc.writeln('<param name=useslibrarycodebase value=\"' + urlCAB + '\">');\n"
        " doc.writeln('<param name=useslibraryversion value=\"' + verMajor + ',' + verMinor + ',' + verRevis + "
        "',' + verBuild + '\">');\n"
        " writeParams(doc);\n"
        " doc.writeln('</applet>\\n</center>\\n');\n"
        "}\n\n";
    out->write(text);
    return 0;
}

int setAppletParamsBegin(RunContext* ctx, OutputStream* out) {
    if (!ctx->sign_applet) return 0;
    out->write("function writeParams(doc)\n{\n");
    return 0;
}

int setAppletParamsEnd(RunContext* ctx, OutputStream* out) {
    if (!ctx->sign_applet) return 0;
    out->write("}\n");
    return 0;
}

int set_javascript_chart_content(RunContext* ctx, OutputStream* out, std::string_view applet_code) {
    if (!ctx->sign_applet) return 0;
    // writeParams is called here with the page's document, and in writeApplet with the `doc`
    // handed in, which is why it takes its target as a parameter. It may be called above its
    // definition because JavaScript hoists function declarations.
    out->write(
        " writeParams(document);\n"
        " document.writeln('</APPLET>\\n</CENTER>\\n</BODY>');\n"
        "}\n"
        "else\n"
        " document.writeln('<SCRIPT LANGUAGE=\"JavaScript1.2\" src=\"' + urlScript + '\" "
        "type=\"text/javascript\"></script>');\n"
        "document.close();\n\n");
    setApplet(ctx, out, applet_code);
    // Comes last because it leaves writeParams open: the parameter lines that follow become its
    // body until the tailer closes it.
    setAppletParamsBegin(ctx, out);
    return 0;
}

int set_javascript_chart_tailer(RunContext* ctx, OutputStream* out) {
    if (!ctx->sign_applet) return 0;
    // The function has to end before the script does. The "//" in the next piece hides the end of
    // the HTML comment from the script engine.
    setAppletParamsEnd(ctx, out);
    out->write(
        "// -->\n"
        "</SCRIPT>\n"
        "<BODY>\n"
        "<NOSCRIPT>\n"
        "<CENTER>\n"
        "<FORM>\n"
        "<input type=text value=\"Error: web browser does not support JavaScript\" size=60>\n"
        "</FORM>\n"
        "</CENTER>\n"
        "</NOSCRIPT>\n"
        "</BODY>\n");
    return 0;
}
