#include "render/hie_builder.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/output_stream.h"

namespace {

constexpr size_t kLinePiece = 5119;  // characters of one read

// One tree node; links are node indexes, -1 for none.
struct ParseNode {
    int32_t name = -1;  // index of the interned name
    int32_t parent = -1;
    int32_t first_child = -1;
    int32_t last_child = -1;
    int32_t right_sibling = -1;  // next child of the same parent
    int32_t child_count = 0;
};

struct HieInfo {
    std::vector<ParseNode> nodes;
    std::vector<std::string> names;                      // interned member names
    std::unordered_map<std::string, int32_t> name_index;  // name -> index in `names`
    std::unordered_map<uint64_t, int32_t> child_of;       // (parent, name) -> child
    int32_t root = -1;
    int levels = 1;

    int32_t intern(std::string_view text) {
        auto [it, added] = name_index.try_emplace(std::string(text), static_cast<int32_t>(names.size()));
        if (added) names.emplace_back(text);
        return it->second;
    }
    static uint64_t key(int32_t parent, int32_t name) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(parent)) << 32) | static_cast<uint32_t>(name);
    }
    int32_t create_node(int32_t name) {
        nodes.push_back(ParseNode{});
        nodes.back().name = name;
        return static_cast<int32_t>(nodes.size() - 1);
    }
    // The child of `parent` named `text`, created as its last child when new.
    int32_t add_node(int32_t parent, std::string_view text) {
        const int32_t name = intern(text);
        const int32_t last = nodes[parent].last_child;
        if (last >= 0 && nodes[last].name == name) return last;
        if (last >= 0) {
            auto found = child_of.find(key(parent, name));
            if (found != child_of.end()) return found->second;
        }
        const int32_t child = create_node(name);
        ParseNode& p = nodes[parent];
        nodes[child].parent = parent;
        if (p.last_child >= 0)
            nodes[p.last_child].right_sibling = child;
        else
            p.first_child = child;
        p.last_child = child;
        ++p.child_count;
        child_of.emplace(key(parent, name), child);
        return child;
    }
};

// Adds the path of one piece of input. False when the piece is short (the
// build ends there).
bool add_line(HieInfo& info, std::string_view piece, bool has_newline) {
    int32_t node = info.root;
    std::string_view rest = piece;
    for (int level = 0; level < info.levels; ++level) {
        size_t cut = rest.find(';');
        if (cut == std::string_view::npos) cut = rest.find('\r');
        if (cut == std::string_view::npos) {
            if (!has_newline) return false;  // no separator left: a short line
            has_newline = false;             // the line end ends this field
            cut = rest.size();
        }
        node = info.add_node(node, rest.substr(0, cut));
        rest = cut < rest.size() ? rest.substr(cut + 1) : std::string_view();
    }
    return true;
}

void build_tree(HieInfo& info, std::istream& input, std::string_view top) {
    info.root = info.create_node(info.intern(top));
    std::string line;
    bool first = true;
    while (std::getline(input, line)) {
        const bool newline = !input.eof();
        if (first) {
            info.levels = 1;
            for (char c : line.substr(0, kLinePiece))
                if (c == ';') ++info.levels;
            first = false;
        }
        for (size_t at = 0; at == 0 || at < line.size(); at += kLinePiece) {
            const bool last_piece = at + kLinePiece >= line.size();
            if (!add_line(info, std::string_view(line).substr(at, kLinePiece), last_piece && newline)) return;
            if (last_piece) break;
        }
    }
}

// The node's path: its name and its ancestors' names (nearest first, the
// root left out) joined by ':'.
std::string node_path(const HieInfo& info, int32_t node) {
    std::string path = info.names[info.nodes[node].name];
    for (int32_t up = info.nodes[node].parent; up >= 0 && up != info.root; up = info.nodes[up].parent) {
        path += ':';
        path += info.names[info.nodes[up].name];
    }
    return path;
}

void print_tree(const HieInfo& info, OutputStream* out, char sep) {
    out->put('\n');
    std::vector<int32_t> level{info.root}, next;
    std::string line;
    for (int depth = 1; depth <= info.levels + 1; ++depth) {
        next.clear();
        for (int32_t node : level) {
            const std::string path = node_path(info, node);
            line = '"' + path;
            if (depth >= 3) {
                line += sep;
                line += info.names[info.nodes[node].name];
            }
            line += "\" ";
            for (int32_t c = info.nodes[node].first_child; c >= 0; c = info.nodes[c].right_sibling) {
                line += '"';
                line += info.names[info.nodes[c].name];
                if (depth >= 2) {
                    line += ':';
                    line += path;
                }
                line += "\" ";
                next.push_back(c);
            }
            line += '\n';
            out->write(line);
        }
        out->put('\n');
        level.swap(next);
    }
}

void debug_print(const HieInfo& info) {
    std::vector<int32_t> level{info.root}, next;
    while (!level.empty()) {
        next.clear();
        for (int32_t node : level) {
            const ParseNode& n = info.nodes[node];
            std::cerr << '"';
            if (n.parent >= 0) std::cerr << info.names[info.nodes[n.parent].name] << ':';
            std::cerr << info.names[n.name] << "\" ";
            for (int32_t c = n.first_child; c >= 0; c = info.nodes[c].right_sibling) next.push_back(c);
        }
        std::cerr << '\n';
        level.swap(next);
    }
}

}  // namespace

int genHieFile(std::istream& input, OutputStream* out, std::string_view top, int debug, char sep) {
    try {
        HieInfo info;
        info.nodes.reserve(10240);
        build_tree(info, input, top);
        if (debug) debug_print(info);
        print_tree(info, out, sep);
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
