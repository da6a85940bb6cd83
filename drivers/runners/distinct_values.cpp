/*
 * Tells whether a text has been seen before, by linear probing in a power-of-two table that points
 * into one byte arena. insert() makes room before it probes, so a free slot always ends the
 * search, and the stored hashes let grow() move entries without reading the texts.
 */
#include "runners/distinct_values.h"

#include <cstring>

namespace {

// FNV-1a, 32 bits: spreads short, similar texts well enough for probing.
uint32_t text_hash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

std::string_view DistinctValues::at(uint64_t offset) const {
    uint32_t n;
    // Texts of any length precede this one, so the length may sit at an unaligned address and has
    // to be copied out.
    std::memcpy(&n, arena_.data() + offset, sizeof n);
    return {arena_.data() + offset + sizeof n, n};
}

bool DistinctValues::insert(std::string_view value) {
    // Sixteen slots take 12 values; the 13th gives 52 > 48 and doubles the table. An empty table
    // grows here too, before the mask is computed.
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const uint32_t h = text_hash(value);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0) {
            // The offset is taken before the arena grows, and the added 1 keeps offset 0 distinct
            // from an empty slot.
            slots_[i] = arena_.size() + 1;
            hashes_[i] = h;
            uint32_t n = static_cast<uint32_t>(value.size());
            arena_.append(reinterpret_cast<const char*>(&n), sizeof n);
            arena_.append(value);
            ++count_;
            return true;
        }
        if (hashes_[i] == h && at(slots_[i] - 1) == value) return false;
    }
}

void DistinctValues::grow() {
    std::vector<uint64_t> old_slots(slots_.empty() ? 16 : slots_.size() * 2, 0);
    std::vector<uint32_t> old_hashes(old_slots.size(), 0);
    old_slots.swap(slots_);
    old_hashes.swap(hashes_);
    const size_t mask = slots_.size() - 1;
    for (size_t k = 0; k < old_slots.size(); ++k) {
        if (old_slots[k] == 0) continue;
        // The mask has changed, so each entry is placed anew; no comparison is needed as all held
        // values differ.
        size_t i = old_hashes[k] & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = old_slots[k];
        hashes_[i] = old_hashes[k];
    }
}

void DistinctValues::clear() {
    std::string().swap(arena_);
    std::vector<uint64_t>().swap(slots_);
    std::vector<uint32_t>().swap(hashes_);
    count_ = 0;
}
