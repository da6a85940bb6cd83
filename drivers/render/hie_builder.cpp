#include "render/hie_builder.h"

#include <algorithm>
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
    bool indexed = false;  // its children are in HieInfo::child_of
};

// Interned names live in chunks that never move, so views of them stay valid.
class NamePool {
public:
    std::string_view add(std::string_view text) {
        if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < text.size()) {
            chunks_.emplace_back();
            chunks_.back().reserve(std::max(kChunk, text.size()));
        }
        std::string& chunk = chunks_.back();
        const size_t at = chunk.size();
        chunk.append(text);
        return std::string_view(chunk).substr(at, text.size());
    }

private:
    static constexpr size_t kChunk = size_t{1} << 20;
    std::vector<std::string> chunks_;
};

// Member names, each kept once: an open-addressing table of name indexes
// with their hashes, doubled when half full.
class NameTable {
public:
    // The index of `text`; `added` tells whether it is new.
    int32_t intern(std::string_view text, bool& added) {
        added = false;
        if ((names.size() + 1) * 2 > slots_.size()) grow();
        const uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>{}(text));
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.index < 0) {
                slot = Slot{static_cast<int32_t>(names.size()), hash};
                names.push_back(pool_.add(text));
                added = true;
                return slot.index;
            }
            if (slot.hash == hash && names[slot.index] == text) return slot.index;
        }
    }
    std::vector<std::string_view> names;  // by index

private:
    struct Slot {
        int32_t index = -1;
        uint32_t hash = 0;
    };
    void grow() {
        std::vector<Slot> old(std::max<size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.index < 0) continue;
            size_t i = slot.hash & mask;
            while (slots_[i].index >= 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }
    std::vector<Slot> slots_;
    NamePool pool_;
};

struct HieInfo {
    std::vector<ParseNode> nodes;
    NameTable table;
    const std::vector<std::string_view>& names = table.names;  // interned member names
    // (parent, name) -> child, kept only for parents whose children were
    // once looked up out of order (sorted input never needs it).
    std::unordered_map<uint64_t, int32_t> child_of;
    int32_t root = -1;
    int levels = 1;

    int32_t intern(std::string_view text) {
        bool added;
        return table.intern(text, added);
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
        const int32_t last = nodes[parent].last_child;
        // Sorted input: the same member as on the line before.
        if (last >= 0 && names[nodes[last].name] == text) return last;
        bool added;
        const int32_t name = table.intern(text, added);
        // A name never seen before is no child of anyone yet.
        if (last >= 0 && !added) {
            if (!nodes[parent].indexed) {
                nodes[parent].indexed = true;
                for (int32_t c = nodes[parent].first_child; c >= 0; c = nodes[c].right_sibling)
                    child_of.emplace(key(parent, nodes[c].name), c);
            }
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
        if (p.indexed) child_of.emplace(key(parent, name), child);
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
    std::string path(info.names[info.nodes[node].name]);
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
