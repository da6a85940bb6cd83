// Sorted name-value lists and text lists.
#include "core/sorted_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/date_compare.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"

// Move assignment takes `next` out of a node before it deletes that node, so each nested
// destructor finds an empty `next` and returns at once. The default destructor would nest one call
// per node and could exhaust the stack on a long list.
NODE::~NODE() {
    std::unique_ptr<NODE> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

hlist::~hlist() {
    std::unique_ptr<hlist> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

// The element itself is allocated with nothrow and tested for null, while the string copies report
// failure by throwing. On either failed copy the unique_ptr frees the half-filled node before null
// is returned.
std::unique_ptr<NODE> newNODE(RunContext*, const char* name, const char* value) {
    std::unique_ptr<NODE> node(new (std::nothrow) NODE);
    if (!node) {
        std::printf("Error: malloc NODE failed\n");
        std::fflush(stdout);
        return nullptr;
    }
    try {
        if (name) node->name = name;
    } catch (const std::bad_alloc&) {
        std::printf("Error: malloc NODE(name) failed\n");
        std::fflush(stdout);
        return nullptr;
    }
    try {
        if (value) node->value = value;
    } catch (const std::bad_alloc&) {
        std::printf("Error: malloc NODE(value) failed\n");
        std::fflush(stdout);
        return nullptr;
    }
    return node;
}

// A null name is looked up as the empty name, which is how newNODE stores it. The search runs
// through the list without using its order, because the comparison kind is not known here.
NODE* existsNODE(RunContext*, NODE* list, const char* name) {
    std::string_view key = name ? name : "";
    for (NODE* n = list; n; n = n->next.get())
        if (n->name == key) return n;
    return nullptr;
}

int compareNODE(RunContext* ctx, const char* a, const char* b, int kind) {
    switch (kind) {
        // Numeric order puts "9" before "10", where strcmp would put "10" first. A text that
        // starts with no number counts as 0.
        case 2: {
            double x = c_atof(a), y = c_atof(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case 3:
        case 4:
        case 5:
        case 6:
            return timecmp(ctx, a, b, kind);
        default:
            return std::strcmp(a, b);
    }
}

// The comparison is strict, so nodes with an equal key are passed over. Ascending, a new 3 against
// 1, 3, 3, 5 stops at 5 and therefore lands behind both older 3s.
NODE* getNODE(RunContext* ctx, const NODE* node, NODE* start, int kind, int direction) {
    for (NODE* n = start; n; n = n->next.get()) {
        int c = compareNODE(ctx, node->name.c_str(), n->name.c_str(), kind);
        if (direction == kSortDescending ? c > 0 : c < 0) return n;
    }
    return nullptr;
}

NODE* addNODE(RunContext*, std::unique_ptr<NODE> node, NodeList* list) {
    if (!node) return nullptr;
    // The plain pointer is taken first because `node` is null once ownership has moved into the
    // list.
    NODE* raw = node.get();
    if (!*list) {
        node->previous = nullptr;
        *list = std::move(node);
        return raw;
    }
    NODE* tail = list->get();
    while (tail->next) tail = tail->next.get();
    node->previous = tail;
    tail->next = std::move(node);
    return raw;
}

// A null result from getNODE means that the new node sorts before nothing in the list, so it goes
// to the tail.
NODE* addNODESorted(RunContext* ctx, std::unique_ptr<NODE> node, NodeList* list, int kind, int direction) {
    if (!node) return nullptr;
    if (!*list) return addNODE(ctx, std::move(node), list);
    NODE* before = getNODE(ctx, node.get(), list->get(), kind, direction);
    if (!before) return addNODE(ctx, std::move(node), list);
    NODE* raw = node.get();
    // the owning link of `before`: the list head or its predecessor's next
    std::unique_ptr<NODE>& link = before->previous ? before->previous->next : *list;
    // `link` had to be bound before `before->previous` changes, since it is found through that
    // pointer. The new node then takes over `before` and its followers, and last the link takes
    // the new node. Assigning the link first would free `before` and everything behind it. For 3
    // into 1, 5 the link is the `next` of 1.
    node->previous = before->previous;
    before->previous = raw;
    node->next = std::move(link);
    link = std::move(node);
    return raw;
}

// Kind and direction have no effect here: with an empty list there is nothing to compare, and
// otherwise the node goes straight to the end.
NODE* addTailNODESorted(RunContext* ctx, std::unique_ptr<NODE> node, NodeList* list, int kind, int direction) {
    if (!*list) return addNODESorted(ctx, std::move(node), list, kind, direction);
    return addNODE(ctx, std::move(node), list);
}

void freeNODE(RunContext*, NodeList* list) { list->reset(); }

void dumpNODE(const NODE* list) {
    for (const NODE* n = list; n; n = n->next.get()) {
        if (!n->name.empty()) {
            std::printf("name=%s\n", n->name.c_str());
            std::fflush(stdout);
        }
        if (!n->value.empty()) {
            std::printf("value=%s\n", n->value.c_str());
            std::fflush(stdout);
        }
    }
}

// Null is never returned, so insert_hlist can use the result without a test.
std::unique_ptr<hlist> get_hlist(RunContext* ctx, const char* text) {
    std::unique_ptr<hlist> h(new (std::nothrow) hlist);
    if (!h) {
        std::fputs(sqgetmsg(ctx, "SQ0040", 1), stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    try {
        if (text) h->text = text;
    } catch (const std::bad_alloc&) {
        std::fputs(sqgetmsg(ctx, "SQ0041", 1), stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    return h;
}

// `*last` must be the real tail: the assignment to its `next` frees whatever was attached there.
hlist* insert_hlist(RunContext* ctx, hlist** last, const char* text) {
    (*last)->next = get_hlist(ctx, text);
    *last = (*last)->next.get();
    return *last;
}

void output_hlist(OutputStream* out, const hlist* list) {
    out->write("\n\n");
    for (const hlist* h = list; h; h = h->next.get()) {
        if (h->text == "\n") {
            out->write("\n");
        } else {
            out->write("\"");
            out->write(h->text);
            out->write("\" ");
        }
    }
}

int output_applet_sel_hlist(RunContext*, OutputStream* out, const hlist* list, std::string_view prefix,
                            std::string_view suffix) {
    out->write(prefix);
    out->write("<param name=sel1 value=\"");
    bool first_item = true;
    // The first element is skipped and a null list gives an empty value: x, a, b is written as
    // a;b.
    for (const hlist* h = list ? list->next.get() : nullptr; h; h = h->next.get()) {
        if (!first_item) out->write(";");
        out->write(h->text);
        first_item = false;
    }
    out->write("\">");
    out->write(suffix);
    out->write("\n");
    return 0;
}

int output_applet_sel_hlist(RunContext* ctx, OutputStream* out, const hlist* list) {
    std::string_view prefix, suffix;
    // The applet setting is tested first and so wins over the compatibility bit. If neither branch
    // runs, both views stay empty and the line is written unwrapped.
    if (ctx->sign_applet) {
        prefix = "doc.writeln('";
        suffix = "');";
    } else if (!(ctx->rpt_compatibility & 4)) {
        prefix = "document.writeln('";
        suffix = "');";
    }
    return output_applet_sel_hlist(ctx, out, list, prefix, suffix);
}

void free_hlist(std::unique_ptr<hlist>* list) { list->reset(); }
