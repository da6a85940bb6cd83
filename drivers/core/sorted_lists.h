// NODE lists: doubly linked name-value lists kept in order by a comparison
// kind; hlist: singly linked text lists appended at the tail.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct RunContext;
class OutputStream;

// One list element. The list owns its nodes through `next`; a list is the
// address of its first node (null: empty).
struct NODE {
    std::string name;  // the sort key (absent: empty)
    std::string value;
    std::unique_ptr<NODE> next;
    NODE* previous = nullptr;
    ~NODE();  // frees the rest of the list without deep recursion
};
using NodeList = std::unique_ptr<NODE>;

// Comparison kinds: 2 numbers (atof), 3 weekday, 4 month, 5 month and year,
// 6 day-month-year (date kinds read as the connected database prints them),
// any other byte-wise text. Direction 2 is descending, any other ascending.
constexpr int kSortDescending = 2;

// A new node with copies of name and value (null stays empty); null, with a
// message on standard output, when memory runs out.
std::unique_ptr<NODE> newNODE(RunContext* ctx, const char* name, const char* value);
// The first node named `name`, or null.
NODE* existsNODE(RunContext* ctx, NODE* list, const char* name);
// Negative, 0 or positive as `a` sorts before, with or after `b`.
int compareNODE(RunContext* ctx, const char* a, const char* b, int kind);
// Inserts in front of the first node the new one sorts before; equal names
// keep insertion order in both directions. Returns the inserted node.
NODE* addNODESorted(RunContext* ctx, std::unique_ptr<NODE> node, NodeList* list, int kind, int direction);
// The first node from `start` on that `node` sorts before, or null.
NODE* getNODE(RunContext* ctx, const NODE* node, NODE* start, int kind, int direction);
// Appends at the tail (an empty list goes through addNODESorted).
NODE* addTailNODESorted(RunContext* ctx, std::unique_ptr<NODE> node, NodeList* list, int kind, int direction);
// Appends at the tail without comparing.
NODE* addNODE(RunContext* ctx, std::unique_ptr<NODE> node, NodeList* list);
// Frees the whole list and empties `list`.
void freeNODE(RunContext* ctx, NodeList* list);
// Diagnostic listing on standard output ("name=%s\n", "value=%s\n").
void dumpNODE(const NODE* list);

// One element of a text list; the first element owns the rest.
struct hlist {
    std::unique_ptr<hlist> next;
    std::string text;
    ~hlist();
};

// A new element holding a copy of `text`. On memory failure prints SQ0040
// or SQ0041 and ends the process with status 1.
std::unique_ptr<hlist> get_hlist(RunContext* ctx, const char* text);
// Appends a new element behind `*last` and makes it the last. The list must
// not be empty.
hlist* insert_hlist(RunContext* ctx, hlist** last, const char* text);
// Writes "\n\n", then each element: "\n" for an element that is exactly
// "\n", else the text in double quotes and a blank.
void output_hlist(OutputStream* out, const hlist* list);
// Writes the "sel1" applet parameter line: prefix, <param name=sel1 value="
// the texts of every element but the first joined by ';', "">, suffix, "\n".
// The first form takes the page's applet-line wrappers from the settings:
// "doc.writeln('" and "');" with SIGN_APPLET, none when RPT_COMPATIBILITY
// has bit value 4, else "document.writeln('" and "');". Returns 0.
int output_applet_sel_hlist(RunContext* ctx, OutputStream* out, const hlist* list);
int output_applet_sel_hlist(RunContext* ctx, OutputStream* out, const hlist* list, std::string_view prefix,
                            std::string_view suffix);
// Frees the whole list.
void free_hlist(std::unique_ptr<hlist>* list);
