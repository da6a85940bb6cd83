// Hash table, sorted NODE lists and hlist text lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/hash_table.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/sorted_lists.h"

namespace {

// The expected buckets follow from hash = hash * 31 + character, taken modulo 101. "AB" is 65 * 31
// + 66 = 2081, which leaves 61. Bytes from 0x80 up count as negative: "\x80\x80" sums to -4096,
// which as an unsigned 32-bit value leaves 12. Reading bytes as unsigned would move such names to
// other buckets.
TEST(HashTable, Buckets) {
    struct Case {
        std::string name;
        int bucket;
    } cases[] = {{"", 0}, {"A", 65}, {"AB", 61}, {"\xff", static_cast<int>(0xFFFFFFFFu % 101)},
                 {"\x80\x80", static_cast<int>(static_cast<uint32_t>(31 * -128 + -128) % 101)}};
    for (const auto& c : cases) EXPECT_EQ(hash(c.name.c_str()), c.bucket) << c.name;
    // long names wrap in 32 bits and stay in range
    std::string big(1000, '\xe9');
    int b = hash(big.c_str());
    EXPECT_GE(b, 0);
    EXPECT_LT(b, kHashSize);
}

// Names in one bucket: the newest entry is found first; removal uncovers the older.
TEST(HashTable, CollisionsAndDuplicates) {
    // find two different names that share a bucket
    std::string first = "t0", second;
    // Searching for the partner at run time, instead of writing a fixed pair down, keeps the test
    // valid if the bucket formula changes.
    for (int i = 1; second.empty(); ++i) {
        std::string n = "t" + std::to_string(i);
        if (hash(n.c_str()) == hash(first.c_str())) second = n;
    }
    HASHTAB table;
    init_hash(&table);
    enterhash(makenode(first.c_str(), "v1"), &table);
    enterhash(makenode(second.c_str(), "v2"), &table);
    enterhash(makenode(first.c_str(), "v1-new"), &table);
    EXPECT_EQ(lookuphash(&table, first.c_str())->value, "v1-new");
    EXPECT_EQ(lookuphash(&table, second.c_str())->value, "v2");
    EXPECT_EQ(lookuphash(&table, "absent"), nullptr);

    removehash(&table, first.c_str());
    ASSERT_NE(lookuphash(&table, first.c_str()), nullptr);
    EXPECT_EQ(lookuphash(&table, first.c_str())->value, "v1");
    // Removing a name that is not there must leave the table as it was.
    removehash(&table, "absent");
    EXPECT_EQ(lookuphash(&table, second.c_str())->value, "v2");
    // Each call takes out one entry, so a name entered twice needs two removals. The other name
    // shares the bucket and must survive, which means unlinking may not lose the rest of the
    // chain.
    removehash(&table, first.c_str());
    EXPECT_EQ(lookuphash(&table, first.c_str()), nullptr);
    EXPECT_EQ(lookuphash(&table, second.c_str())->value, "v2");

    testing::internal::CaptureStdout();
    dumphash(&table);
    // The number in brackets is the bucket, and empty buckets print nothing, so one remaining
    // entry gives exactly two lines.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "name[" + std::to_string(hash(second.c_str())) + "]=" + second + "\nvalue[" +
                  std::to_string(hash(second.c_str())) + "]=v2\n");

    freehash(&table);
    // The heads must be null after freeing, because the table is freed again and then refilled
    // without another init_hash.
    for (const auto& head : table.buckets) EXPECT_EQ(head, nullptr);
    freehash(&table);  // an empty table is only cleared

    // a long chain frees without deep recursion
    for (int i = 0; i < 200000; ++i) enterhash(makenode("same", nullptr), &table);
    // The entries share one name and therefore one bucket, forming a single chain of 200000.
    // Releasing it by one nested call per link could exhaust the call stack, so the links have to
    // be taken apart in a loop.
    freehash(&table);
}

// Collects the names in list order and, on the way, compares each back link with the node just
// visited. The ordering tests thereby check both directions of the links. A null list gives an
// empty vector.
std::vector<std::string> names(const NODE* list) {
    std::vector<std::string> out;
    const NODE* prev = nullptr;
    for (const NODE* n = list; n; n = n->next.get()) {
        EXPECT_EQ(n->previous, prev);
        prev = n;
        out.push_back(n->name);
    }
    return out;
}

// Direction 1 sorts upward and 2 downward. Kind 2 compares numbers, while 0, 1 and 7 compare text,
// so "100" comes before "9". Kind 3 orders weekdays from Sunday and kind 4 orders months, both
// ignoring case; kinds 5 and 6 put the year before the month. Equal keys keep the order they were
// added in, whichever the direction: "9" stays ahead of "9.0" both ways.
TEST(NodeLists, OrderingByKind) {
    struct Case {
        std::vector<std::string> in;
        int kind;
        int direction;
        std::vector<std::string> out;
    } cases[] = {
        {{"10", "9", "100", "9.0"}, 2, 1, {"9", "9.0", "10", "100"}},
        {{"10", "9", "100", "9.0"}, 2, 2, {"100", "10", "9", "9.0"}},
        {{"10", "9", "100"}, 0, 1, {"10", "100", "9"}},
        {{"10", "9", "100"}, 1, 1, {"10", "100", "9"}},
        {{"10", "9", "100"}, 7, 2, {"9", "100", "10"}},
        {{"abc", "-1", "2"}, 2, 1, {"-1", "abc", "2"}},  // no number reads as 0
        {{"Tuesday", "Sunday", "monday"}, 3, 1, {"Sunday", "monday", "Tuesday"}},
        {{"MAR", "jan", "Feb"}, 4, 2, {"MAR", "Feb", "jan"}},
        {{"JAN 2005", "MAR 2004", "DEC 2004"}, 5, 1, {"MAR 2004", "DEC 2004", "JAN 2005"}},
        {{"01-APR-2004", "15-MAR-2004", "02-JAN-2005"}, 6, 1, {"15-MAR-2004", "01-APR-2004", "02-JAN-2005"}},
    };
    for (const auto& c : cases) {
        RunContext ctx;
        NodeList list;
        // The list is passed by address because a node that sorts first becomes the new head.
        for (const auto& n : c.in) addNODESorted(&ctx, newNODE(&ctx, n.c_str(), nullptr), &list, c.kind, c.direction);
        EXPECT_EQ(names(list.get()), c.out) << "kind " << c.kind << " dir " << c.direction;
        EXPECT_EQ(ctx.error_flag, 0);
        freeNODE(&ctx, &list);
        EXPECT_EQ(list, nullptr);
    }
}

TEST(NodeLists, TailAppendLookupAndDump) {
    RunContext ctx;
    NodeList list;
    addTailNODESorted(&ctx, newNODE(&ctx, "b", "1"), &list, 0, 1);
    // Sorted upward, "a" would go before "b"; the tail variant takes the same kind and direction
    // arguments but still appends.
    addTailNODESorted(&ctx, newNODE(&ctx, "a", nullptr), &list, 0, 1);
    addNODE(&ctx, newNODE(&ctx, "c", "3"), &list);
    EXPECT_EQ(names(list.get()), (std::vector<std::string>{"b", "a", "c"}));
    ASSERT_NE(existsNODE(&ctx, list.get(), "c"), nullptr);
    EXPECT_EQ(existsNODE(&ctx, list.get(), "c")->value, "3");
    EXPECT_EQ(existsNODE(&ctx, list.get(), "z"), nullptr);
    auto probe = newNODE(&ctx, "b", nullptr);
    // The result is the first node that sorts strictly after the probe in the given direction.
    // From "b" in the list b, a, c that is "c" going up and "a" going down; the equal "b" is
    // passed over.
    EXPECT_EQ(getNODE(&ctx, probe.get(), list.get(), 0, 1), list->next->next.get());  // "c"
    EXPECT_EQ(getNODE(&ctx, probe.get(), list.get(), 0, 2), list->next.get());        // "a"
    testing::internal::CaptureStdout();
    dumpNODE(list.get());
    // Node "a" was made with a null value, so it gets no value line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "name=b\nvalue=1\nname=a\nname=c\nvalue=3\n");
}

class HlistTest : public ::testing::Test {
protected:
    // Runs an output function against a temporary file and returns the bytes that reached it, so
    // the tests can compare complete output.
    std::string written(const std::function<void(OutputStream*)>& fn) {
        std::string path = testing::TempDir() + "hlist_test.txt";
        auto out = OutputStream::open(path, "w");
        fn(out.get());
        // The stream has to be closed before the file is read back, since buffered text may not be
        // on disk until then.
        EXPECT_EQ(out->close(), 0);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string text;
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
        return text;
    }
    RunContext ctx_;
};

TEST_F(HlistTest, Output) {
    std::unique_ptr<hlist> empty;
    // Even a null list writes the two leading newlines.
    EXPECT_EQ(written([&](OutputStream* o) { output_hlist(o, empty.get()); }), "\n\n");

    std::unique_ptr<hlist> head = get_hlist(&ctx_, "head");
    // This pointer tracks the tail: insert_hlist takes its address and moves it to the new item,
    // so repeated inserts append.
    hlist* last = head.get();
    // The head's own text is left out of the parameter, so a list with nothing but a head gives an
    // empty value.
    EXPECT_EQ(written([&](OutputStream* o) { output_applet_sel_hlist(&ctx_, o, head.get(), "<", ">"); }),
              "<<param name=sel1 value=\"\">>\n");
    insert_hlist(&ctx_, &last, "a");
    insert_hlist(&ctx_, &last, "\n");
    insert_hlist(&ctx_, &last, "b");
    EXPECT_EQ(last->text, "b");
    // An item that is just a newline is written bare, without the quotes and trailing blank the
    // other items get.
    EXPECT_EQ(written([&](OutputStream* o) { output_hlist(o, head.get()); }), "\n\n\"head\" \"a\" \n\"b\" ");
    free_hlist(&head);
    head = get_hlist(&ctx_, "head");
    // The old tail went away with the freed list, so it must be pointed at the new head before the
    // next insert.
    last = head.get();
    insert_hlist(&ctx_, &last, "a");
    insert_hlist(&ctx_, &last, "b");
    EXPECT_EQ(written([&](OutputStream* o) { output_applet_sel_hlist(&ctx_, o, head.get(), "document.writeln('", "');"); }),
              "document.writeln('<param name=sel1 value=\"a;b\">');\n");
    // the wrappers from the settings: script, signed and plain pages
    struct Mode {
        int sign_applet, rpt_compatibility;
        std::string line;
    } modes[] = {{0, 2, "document.writeln('<param name=sel1 value=\"a;b\">');\n"},
                 {1, 6, "doc.writeln('<param name=sel1 value=\"a;b\">');\n"},
                 {0, 6, "<param name=sel1 value=\"a;b\">\n"}};
    for (const auto& m : modes) {
        ctx_.sign_applet = m.sign_applet;
        ctx_.rpt_compatibility = m.rpt_compatibility;
        // Without explicit wrappers the context decides: compatibility 2 unsigned gives
        // document.writeln, 6 signed gives doc.writeln, and 6 unsigned gives the bare tag.
        EXPECT_EQ(written([&](OutputStream* o) { output_applet_sel_hlist(&ctx_, o, head.get()); }), m.line);
    }
}

}  // namespace
