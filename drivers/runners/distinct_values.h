// A set of distinct texts kept compactly for an exact distinct count: the
// bytes of every value once, one after another in a single arena, and an
// open-addressing table of their offsets and hashes (at most three quarters
// full). 16 to 36 bytes per value beside its own bytes, against a tree node
// and a string (often with a heap block of its own) per value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DistinctValues {
public:
    // Adds `value` unless it is already held. True when it was new.
    bool insert(std::string_view value);
    size_t size() const { return count_; }
    // Forgets every value and gives the memory back.
    void clear();

private:
    void grow();
    std::string_view at(uint64_t offset) const;

    std::string arena_;            // per value: 4-byte length, then the bytes
    std::vector<uint64_t> slots_;  // arena offset + 1; 0 is an empty slot
    std::vector<uint32_t> hashes_; // the hash of the value in the same slot
    size_t count_ = 0;
};
