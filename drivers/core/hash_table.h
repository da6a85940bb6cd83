// HASHTAB: a fixed table of 101 chained buckets mapping a name to a value.
//
// Names are not unique: entering a name twice keeps both entries and lookups
// find the newer one. The table never grows. An absent name or value is held
// as the empty text.
#pragma once

#include <array>
#include <memory>
#include <string>

constexpr int kHashSize = 101;

struct HashEntry {
    std::string name;
    std::string value;
    std::unique_ptr<HashEntry> next;
    ~HashEntry();  // frees the rest of the chain without deep recursion
};

struct HASHTAB {
    std::array<std::unique_ptr<HashEntry>, kHashSize> buckets;
};

// Bucket of a name: h = 31 * h + byte (bytes taken as signed 8-bit values,
// 32-bit wrap-around), then h as unsigned modulo 101. The empty name gives 0.
int hash(const char* name);

// Empties all buckets. Returns the table.
HASHTAB* init_hash(HASHTAB* table);

// A new entry with copies of name and value (null stays empty), in no table.
// Null, with a message on standard output, when memory runs out.
std::unique_ptr<HashEntry> makenode(const char* name, const char* value);

// Puts the entry at the head of its name's bucket (no test for equal names);
// the table takes ownership. Returns the entry.
HashEntry* enterhash(std::unique_ptr<HashEntry> entry, HASHTAB* table);

// The newest entry whose name equals `name` exactly, or null.
HashEntry* lookuphash(HASHTAB* table, const char* name);

// Unlinks and frees the newest entry named `name`; nothing when there is none.
void removehash(HASHTAB* table, const char* name);

// Frees every entry and empties all buckets.
void freehash(HASHTAB* table);

// Diagnostic listing on standard output: "name[%d]=%s\n" and "value[%d]=%s\n"
// for non-empty names and values, bucket by bucket, head to tail.
void dumphash(HASHTAB* table);
