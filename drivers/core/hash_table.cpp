// The report server's small string table.
#include "core/hash_table.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>

// Each move detaches the following entry before the current one is deleted, so every nested
// destructor finds `next` empty. The depth stays constant however long the chain is.
HashEntry::~HashEntry() {
    std::unique_ptr<HashEntry> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

int hash(const char* name) {
    uint32_t h = 0;
    // For "ab": 97, then 31 * 97 + 98 = 3105, and 3105 % 101 = 75.
    if (name)
        for (const char* p = name; *p; ++p)
            h = 31u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return static_cast<int>(h % kHashSize);
}

HASHTAB* init_hash(HASHTAB* table) {
    for (auto& head : table->buckets) head.reset();
    return table;
}

std::unique_ptr<HashEntry> makenode(const char* name, const char* value) {
    // nothrow covers the entry alone. Copying the strings can still throw, hence the two try
    // blocks; the unique_ptr frees the entry on those returns.
    std::unique_ptr<HashEntry> entry(new (std::nothrow) HashEntry);
    if (!entry) {
        std::printf("Error: malloc HASHTAB failed\n");
        std::fflush(stdout);
        return nullptr;
    }
    try {
        if (name) entry->name = name;
    } catch (const std::bad_alloc&) {
        std::printf("Error: malloc HASHTAB(name) failed\n");
        std::fflush(stdout);
        return nullptr;
    }
    try {
        if (value) entry->value = value;
    } catch (const std::bad_alloc&) {
        std::printf("Error: malloc HASHTAB(value) failed\n");
        std::fflush(stdout);
        return nullptr;
    }
    return entry;
}

HashEntry* enterhash(std::unique_ptr<HashEntry> entry, HASHTAB* table) {
    if (!entry) return nullptr;
    auto& head = table->buckets[hash(entry->name.c_str())];
    // The old chain must move into the new entry before the head is overwritten, or the assignment
    // would free it.
    entry->next = std::move(head);
    head = std::move(entry);
    return head.get();
}

HashEntry* lookuphash(HASHTAB* table, const char* name) {
    // A null name is looked up as the empty name, matching what makenode stores for it.
    const std::string_view key = name ? name : "";
    for (HashEntry* e = table->buckets[hash(name)].get(); e; e = e->next.get())
        if (e->name == key) return e;
    return nullptr;
}

void removehash(HASHTAB* table, const char* name) {
    const std::string_view key = name ? name : "";
    // `link` points at the owning pointer itself, so the head and a middle entry are unlinked by
    // the same code.
    std::unique_ptr<HashEntry>* link = &table->buckets[hash(name)];
    while (*link) {
        if ((*link)->name == key) {
            // The rest of the chain is moved out of `gone` before it is destroyed; otherwise its
            // destructor would free every entry behind it.
            std::unique_ptr<HashEntry> gone = std::move(*link);
            *link = std::move(gone->next);
            return;
        }
        link = &(*link)->next;
    }
}

void freehash(HASHTAB* table) { init_hash(table); }

void dumphash(HASHTAB* table) {
    for (int i = 0; i < kHashSize; ++i) {
        for (HashEntry* e = table->buckets[i].get(); e; e = e->next.get()) {
            // Empty names and values print nothing, so an entry with both empty leaves no trace in
            // the listing.
            if (!e->name.empty()) {
                std::printf("name[%d]=%s\n", i, e->name.c_str());
                std::fflush(stdout);
            }
            if (!e->value.empty()) {
                std::printf("value[%d]=%s\n", i, e->value.c_str());
                std::fflush(stdout);
            }
        }
    }
}
