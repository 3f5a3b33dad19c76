#pragma once
// Open addressing over row numbers: a slot holds a key's hash and its row,
// the key itself stays in the row and the caller's test compares it. A row
// costs one slot of two words and no node or copy of its key, so an index
// of a large table stays in the caches.
#include <cstdint>
#include <vector>

namespace rt {

class RowHash {
public:
    void clear() {
        slots_.clear();
        used_ = 0;
    }
    void reserve(size_t n) {
        if (n * 2 > slots_.size()) grow(n * 2);
    }
    // The row whose key has hash h and passes same(row); -1 when none.
    template <class Same>
    int find(uint32_t h, Same same) const {
        if (slots_.empty()) return -1;
        return slots_[slotOf(h, same)].row;
    }
    // Indexes row; the row of an equal key indexed before is replaced by it.
    template <class Same>
    void insert(uint32_t h, int row, Same same) {
        if ((used_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 16 : slots_.size() * 2);
        Slot& s = slots_[slotOf(h, same)];
        if (s.row < 0) ++used_;
        s = Slot{h, row};
    }
    template <class Same>
    void remove(uint32_t h, Same same) {
        if (slots_.empty()) return;
        const size_t mask = slots_.size() - 1;
        size_t i = slotOf(h, same);
        if (slots_[i].row < 0) return;
        // Backward shift: later entries of the probe move up so that no probe
        // stops early at the freed slot.
        for (size_t j = (i + 1) & mask; slots_[j].row >= 0; j = (j + 1) & mask) {
            const size_t home = slots_[j].hash & mask;
            const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (between) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = Slot{};
        --used_;
    }

private:
    struct Slot {
        uint32_t hash = 0;
        int32_t row = -1;
    };
    // The key's slot, or the free one that ends its probe.
    template <class Same>
    size_t slotOf(uint32_t h, Same same) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.row < 0 || (s.hash == h && same(s.row))) return i;
        }
    }
    void grow(size_t want) {
        size_t n = 16;
        while (n < want) n *= 2;
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(n, Slot{});
        const size_t mask = n - 1;
        for (const Slot& s : old) {
            if (s.row < 0) continue;
            size_t i = s.hash & mask;
            while (slots_[i].row >= 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_; // a power of two, at most half used
    size_t used_ = 0;
};

} // namespace rt
