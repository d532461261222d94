// Code points by Unicode general category, from a table generated out of the
// Unicode Character Database (tools/unicode_table/gen_unicode_table.py).
#pragma once

#include <cstdint>

struct UnicodeRange {
    uint32_t first;
    uint32_t last; // inclusive
};

// Above U+00A0: the code points of categories Mc, Zs, Zl, Zp, Cc, Cf, Cs and
// Co, as sorted, disjoint inclusive ranges.
extern const UnicodeRange kBlankCodePointRanges[];
extern const int kBlankCodePointRangeCount;
