// HASHTAB: a 101-bucket table of owned name and value strings.
#pragma once

#include <array>
#include <memory>
#include <string>

constexpr int kHashSize = 101;

struct HashEntry {
    std::string name;
    std::string value;
    std::unique_ptr<HashEntry> next;
};

struct HASHTAB {
    std::array<std::unique_ptr<HashEntry>, kHashSize> buckets;
};
