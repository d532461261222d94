// A name hashed once for lookups in several maps keyed by name: the load
// resolves each of the game's function names against the scripts, the
// extension functions and the built-ins, and the text is hashed once for all.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_map>

// A name's hash, eight bytes at a time (the last word padded with zeros):
// the load hashes thousands of names, and a byte at a time was most of the
// cost. The same at compile time, for tables of names hashed there.
constexpr uint64_t kNameHashMultiplier = 0x9E3779B97F4A7C15ull;
static_assert(std::endian::native == std::endian::little, "Name_Hash reads words in memory order");

constexpr uint64_t Name_LittleEndianWord(const char* s, size_t n)
{
    uint64_t w = 0;
    for (size_t b = 0; b < n; ++b)
        w |= uint64_t(uint8_t(s[b])) << (8 * b);
    return w;
}

constexpr uint32_t Name_Hash(const char* s, size_t n)
{
    uint64_t h = n * kNameHashMultiplier;
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t w = 0;
        if (std::is_constant_evaluated())
            w = Name_LittleEndianWord(s + k, 8);
        else
            std::memcpy(&w, s + k, 8); // the words' bytes in memory order: a little-endian machine's word
        h = (h ^ w) * kNameHashMultiplier;
    }
    uint64_t last = 0;
    if (std::is_constant_evaluated() || n < 8) {
        last = Name_LittleEndianWord(s + k, n - k);
    } else if (n > k) {
        // The last eight bytes in one read, which end where the name does:
        // the bytes before the tail shift out, as if read one by one.
        std::memcpy(&last, s + n - 8, 8);
        last >>= 8 * (8 - (n - k));
    }
    h = (h ^ last) * kNameHashMultiplier;
    h ^= h >> 32;
    h *= kNameHashMultiplier;
    return uint32_t(h >> 32);
}

// Whether a name may be among a set's names, asked by its Name_Hash: one bit
// of 4,096 for the names added. A clear bit answers that the name is not
// there without a look at the set's own table: the load asks the scripts and
// the extension functions for each of hundreds of names that neither holds,
// and each such look read a line of a table that was not in the cache. A set
// bit says only that the table must be asked.
class NamePresence {
public:
    void Clear() { std::memset(bits_, 0, sizeof bits_); }
    void Add(uint32_t hash) { bits_[Bit(hash) / 64] |= uint64_t(1) << (Bit(hash) % 64); }
    bool MayHold(uint32_t hash) const { return (bits_[Bit(hash) / 64] >> (Bit(hash) % 64) & 1) != 0; }

private:
    // The hash's top bits: the tables place a name by its low bits.
    static uint32_t Bit(uint32_t hash) { return hash >> 20; }
    uint64_t bits_[4096 / 64] = {};
};

struct HashedName {
    std::string_view text;
    size_t hash; // Name_Hash of the text
    explicit HashedName(std::string_view name) : text(name), hash(Name_Hash(name.data(), name.size())) {}
};

struct NameKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return Name_Hash(name.data(), name.size()); }
    size_t operator()(const HashedName& name) const { return name.hash; }
};

struct NameKeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    bool operator()(const HashedName& a, std::string_view b) const { return a.text == b; }
    bool operator()(std::string_view a, const HashedName& b) const { return a == b.text; }
};

// Names (not owned) to values, found by a plain text or a HashedName.
template <class Value>
using NameMap = std::unordered_map<std::string_view, Value, NameKeyHash, NameKeyEqual>;
