// A range of byte positions of the data, [start, end): the marked text, the current match, a
// row or line on the screen.
#pragma once
#include <algorithm>
#include <cstdint>

struct ByteRange {
    std::int64_t start = 0, end = 0;

    bool Empty() const { return start >= end; }
    bool Has(std::int64_t p) const { return p >= start && p < end; }
    // The two ranges meet: each starts before the other ends.
    bool Meets(const ByteRange& o) const { return start < o.end && o.start < end; }
    // The part of this range inside `within`, in offsets from within.start; empty when they do not
    // meet.
    ByteRange Within(const ByteRange& within) const {
        if (!Meets(within)) return {};
        return {std::max(start, within.start) - within.start, std::min(end, within.end) - within.start};
    }
    bool operator==(const ByteRange&) const = default;
};
