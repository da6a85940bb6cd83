/*
 * Checks the escapers for HTML text, unquoted HTML attributes, JavaScript strings and CSV fields
 * against tables of input and exact output bytes. For HTML cell text and CSV fields, one table
 * drives both a form that returns or joins strings and a form that writes into a caller's buffer,
 * so the two must agree. Buffers are filled with '#' and sized one byte above the worst case,
 * which makes a write into that last byte visible.
 */
#include <gtest/gtest.h>

#include "core/escape.h"
#include "render/html_writer.h"

namespace {

// Both sides are std::string, not char pointers, so that a case can hold a NUL byte; those cases
// pass an explicit length to the constructor.
struct Case {
    std::string in, out;
};

TEST(Escape, HtmlText) {
    const Case cases[] = {
        {"", ""},
        {"plain 12.5", "plain 12.5"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"&lt;", "&amp;lt;"},  // an entity in the data is shown, not decoded
        {"say \"hi\" 'x'", "say &quot;hi&quot; &#39;x&#39;"},
        {"50% ;semi", "50% ;semi"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html_escape_text(c.in), c.out) << c.in;
        // The scratch string starts with old content to show that a reused buffer does not leak
        // into the next result.
        std::string scratch = "left from an earlier cell";
        EXPECT_EQ(html_escaped_view(c.in, scratch), c.out) << c.in;
    }
}

// The one-pass cell text gives the bytes of the two-step form: "&semi"
// shown as ';' left to right, then escaped. Pieces are joined to compare.
TEST(Escape, HtmlCellTextInOnePass) {
    // Matching of "&semi" is case-sensitive and goes left to right. In "&&semi" the first & is not
    // followed by "semi", so it becomes &amp; and the second starts the match, giving "&amp;;". A
    // cut-off "&sem" at the end is ordinary text with its & escaped.
    const Case cases[] = {
        {"", ""},
        {"plain note 12", "plain note 12"},
        {"&semi", ";"},
        {"a&semib&semi", "a;b;"},
        {"&&semi", "&amp;;"},
        {"&semi&semi;", ";;;"},
        {"&sem", "&amp;sem"},
        {"&Semi", "&amp;Semi"},
        {"&amp;semi", "&amp;amp;semi"},
        {"x&", "x&amp;"},
        {"a, \"quoted\" <&> \n na\xC3\xAFve \xE2\x9C\x93", "a, &quot;quoted&quot; &lt;&amp;&gt; \n na\xC3\xAFve \xE2\x9C\x93"},
        {"it's", "it&#39;s"},
        {"\"\"<>''&&", "&quot;&quot;&lt;&gt;&#39;&#39;&amp;&amp;"},
        {"tail&sem", "tail&amp;sem"},
        // Specials at each place of a run of plain bytes taken four at a time.
        {"abcd&semiefgh", "abcd;efgh"},
        {"abcdefg<", "abcdefg&lt;"},
        {"abc'defgh&semi", "abc&#39;defgh;"},
        {"abcdefgh&sem", "abcdefgh&amp;sem"},
        {"ab\"cdefghij>k", "ab&quot;cdefghij&gt;k"},
        {std::string("nul\0&semi", 9), std::string("nul\0;", 5)},
    };
    for (const Case& c : cases) {
        std::string joined;
        html_cell_text_pieces(c.in, [&joined](std::string_view piece) { joined += piece; });
        EXPECT_EQ(joined, c.out) << c.in;
        // The order inside the two-step form matters: escaping first would turn "&semi" into
        // "&amp;semi", and the marker would no longer be found.
        EXPECT_EQ(joined, html_escape_text(show_semicolons(c.in))) << c.in;
        // Written into a buffer of the documented room, nothing past the result.
        std::string buf(6 * c.in.size() + 1, '#');
        // The room is six bytes per input byte because the longest replacement, &quot;, is six
        // bytes for one. The return value is the length written, and the text is cut to it before
        // comparing.
        size_t n = html_cell_text_into(buf.data(), c.in);
        EXPECT_EQ(buf.substr(0, n), c.out) << c.in;
        // This byte lies just beyond the allowed room. For the empty input it is the whole buffer,
        // so even one stray byte would show.
        EXPECT_EQ(buf.back(), '#') << c.in;
    }
}

TEST(Escape, HtmlUnquotedAttribute) {
    // Without surrounding quotes, white space or > ends the value, so these are escaped along with
    // = and the backtick. The numbers are decimal character codes: space is 32, tab 9, line feed
    // 10.
    const Case cases[] = {
        {"red", "red"},
        {"#FF0000", "#FF0000"},
        {"red onmouseover=alert(1)", "red&#32;onmouseover&#61;alert(1)"},
        {"x>y", "x&gt;y"},
        {"a\tb\nc", "a&#9;b&#10;c"},
        {"`q'", "&#96;q&#39;"},
    };
    for (const Case& c : cases) EXPECT_EQ(html_escape_attr(c.in), c.out) << c.in;
}

TEST(Escape, JavaScriptString) {
    // An HTML parser looks for the closing script tag before any JavaScript is read, so < and >
    // must not appear literally even inside a string; they become \x3C and \x3E. Other control
    // bytes take two uppercase hex digits, while line feed and carriage return use their short
    // forms.
    const Case cases[] = {
        {"abc", "abc"},
        {"it's", "it\\'s"},
        {"say \"x\"", "say \\\"x\\\""},
        {"back\\slash", "back\\\\slash"},
        {"line1\nline2\r", "line1\\nline2\\r"},
        {"</SCRIPT><script>", "\\x3C/SCRIPT\\x3E\\x3Cscript\\x3E"},
        {"a&b", "a\\x26b"},
        {std::string("\x01\x1f\x7f", 3), "\\x01\\x1F\\x7F"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},  // multibyte text passes unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(js_string_escape(c.in), c.out) << c.in;
}

TEST(Escape, CsvFieldHostileValues) {
    struct CsvCase {
        std::string field, delimiter;
        bool quote_all;
        std::string out;
    };
    // An empty delimiter turns quoting off unless quote_all is set: x"y then stays bare, and with
    // quote_all its quote is doubled as usual. An empty field is written as nothing, or as ""
    // under quote_all. The \xE2 delimiter is negative where char is signed, so a lookup by byte
    // value has to treat it as unsigned.
    const CsvCase cases[] = {
        {"a", ",", false, "a"},
        {"a", ",", true, "\"a\""},
        {"b,c", ",", false, "\"b,c\""},
        {"x\"y", ",", false, "\"x\"\"y\""},
        {"\"", ",", false, "\"\"\"\""},
        {"line\nbreak", ",", false, "\"line\nbreak\""},
        {"carriage\rreturn", ",", false, "\"carriage\rreturn\""},  // RFC 4180: CR ends a record too
        {"b,c", ";", false, "b,c"},
        {"b;c", ";", false, "\"b;c\""},
        {"tab\there", "\t", false, "\"tab\there\""},
        {"a::b", "::", false, "\"a::b\""},
        {"a:b", "::", false, "a:b"},
        {"", ",", false, ""},
        {"", ",", true, "\"\""},
        {"x\"y", "", false, "x\"y"},  // no delimiter: nothing to keep apart
        {"x\"y", "", true, "\"x\"\"y\""},
        {"=cmd|' /C calc'!A0", ",", false, "=cmd|' /C calc'!A0"},
        {"\"a\",\"b\"\n", ",", true, "\"\"\"a\"\",\"\"b\"\"\n\""},
        {"plain note 12", ",", false, "plain note 12"},
        {"\"lead", ",", false, "\"\"\"lead\""},
        {"trail,", ",", false, "\"trail,\""},
        {"a, \"quoted\" <&> \n na\xC3\xAFve \xE2\x9C\x93", ",", false,
         "\"a, \"\"quoted\"\" <&> \n na\xC3\xAFve \xE2\x9C\x93\""},
        {"\xE2\x9C\x93;", "\xE2", false, "\"\xE2\x9C\x93;\""},  // a delimiter byte above 127
    };
    for (const CsvCase& c : cases) {
        EXPECT_EQ(csv_escape_field(c.field, c.delimiter, c.quote_all), c.out) << c.field;
        // CsvSpecials takes a single delimiter byte. Passing the first byte of "::" would make a:b
        // look as if it held the delimiter and quote it, against the table.
        if (c.delimiter.size() != 1) continue;
        // The one-pass writer gives the same bytes, writing nothing past them.
        std::string buf(2 * c.field.size() + 2 + 1, '#');
        // The worst case is a field made of quotes: each is doubled and two more enclose the
        // field, so one quote gives 4 bytes, exactly 2 * 1 + 2.
        size_t n = csv_field_into(buf.data(), c.field, CsvSpecials(c.delimiter[0]), c.quote_all);
        EXPECT_EQ(buf.substr(0, n), c.out) << c.field;
        EXPECT_EQ(buf.back(), '#') << c.field;
    }
}

}  // namespace
