// A name hashed once for lookups in several maps keyed by name: the load
// resolves each of the game's function names against the scripts, then the
// extension functions, and the text is hashed for the first map only.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>

struct HashedName {
    std::string_view text;
    size_t hash;
    explicit HashedName(std::string_view name) : text(name), hash(std::hash<std::string_view>{}(name)) {}
};

struct NameKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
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
