/*
 * Copies HTML template files into output streams line by line. get_templatefile and get_footer
 * read the same file in two separate passes, each scanning for the marker from the start, so no
 * position is kept between the head and the tail of a page. get_frame_template works on another
 * folder and writes to the run's own stream instead of one passed in.
 */
#include "render/page_template.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"

namespace {

// Head and frame template lines are read in pieces of at most 98303
// characters, tail lines one shorter; a longer line is handled piece by piece.
constexpr int kHeadPiece = 98304;
constexpr int kTailPiece = 98303;

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a template of `folder` by a name that must be one path component.
InFile open_template(const RunContext* ctx, const char* folder, const std::string& name) {
    // Checked before the path is built, so a refused name never reaches fopen; callers see the
    // same null as for a missing file.
    if (!valid_name_component(name)) return nullptr;
    std::string path = ctx->home + "/morvelta/" + folder + "/" + name;
    return InFile(std::fopen(path.c_str(), "r"));
}

int stream_result(OutputStream* out) { return out->ok() ? 0 : -1; }

}  // namespace

int get_templatefile(RunContext* ctx, OutputStream* out) {
    InFile in = open_template(ctx, "templates", ctx->template_name);
    if (!in) return 0;
    std::vector<char> line(kHeadPiece);
    while (std::fgets(line.data(), kHeadPiece, in.get())) {
        if (std::strstr(line.data(), kTemplateMarker)) break;
        out->write(line.data());
    }
    out->write("<BR>\n");
    return stream_result(out);
}

int get_footer(RunContext* ctx, OutputStream* out) {
    InFile in = open_template(ctx, "templates", ctx->template_name);
    if (!in) return 0;
    std::vector<char> line(kTailPiece);
    bool after_marker = false;
    while (std::fgets(line.data(), kTailPiece, in.get())) {
        if (!after_marker) {
            // The marker line itself is skipped by the `continue`, and without a marker nothing is
            // written.
            after_marker = std::strstr(line.data(), kTemplateMarker) != nullptr;
            continue;
        }
        out->write(line.data());
        out->write("\n");
    }
    return stream_result(out);
}

int get_frame_template(RunContext* ctx) {
    static constexpr const char* kPlaceholder = "%Template MSG1001%";
    OutputStream* out = ctx->out_file.get();
    if (!out) return 0;
    InFile in = open_template(ctx, "frame_template", ctx->ftemplate);
    if (!in) return 0;
    std::vector<char> line(kHeadPiece);
    while (std::fgets(line.data(), kHeadPiece, in.get())) {
        const char* at = std::strstr(line.data(), kPlaceholder);
        if (!at) {
            out->write(line.data());
            continue;
        }
        // A line "a %Template MSG1001% b" becomes "a " and the message on one line, then " b" on
        // the next.
        out->write(std::string_view(line.data(), at - line.data()));
        out->write(sqgetmsg(ctx, "SQ2000"));
        out->write("\n");
        out->write(at + std::strlen(kPlaceholder));
    }
    return 0;
}
