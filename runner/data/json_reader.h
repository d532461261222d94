// The JSON reader: a text read whole into one compact tree, in time and
// memory linear in the text, before any runner value is made from it (a text
// that does not parse makes nothing). Its rules are the lenient ones scripts
// have always had:
// - blanks are space, tab, CR and LF; "/* */" and "//" comments stand
//   wherever a blank may;
// - texts and member names in double or single quotes, any byte but the
//   quote raw inside; the escapes \" \\ \/ \b \f \n \r \t \uXXXX; a surrogate
//   pair makes one character, a lone surrogate U+FFFD;
// - true, false, null, NaN and Infinity (also -Infinity) in any letter case;
// - integers as 64-bit (saturating), numbers with a fraction or an exponent
//   as doubles;
// - a comma before a closing bracket is allowed; after a whole top-level
//   value anything may follow;
// - a member named twice keeps its first place and its last value, and a
//   member name ends at its first NUL;
// - values nest at most kJsonMaxDepth levels (the top level is the first).
// One quirk is kept because saved texts may rely on it: a text that ends
// inside a comment right after a value answers that value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Nesting limit of every parse: a text nested deeper does not parse.
constexpr int kJsonMaxDepth = 128;

enum class JsonKind : uint8_t { Null, Bool, Integer, Double, Text, Object, Array };

struct JsonNode {
    JsonKind kind = JsonKind::Null;
    uint32_t count = 0; // a text's bytes, an object's members, an array's elements
    union {
        bool truth;
        int64_t integer;
        double number;
        size_t at = 0; // a text's first byte in the text store, a container's first item
    };
};

class CJsonTree {
public:
    // False when the text does not parse; the tree then holds nothing.
    bool Parse(const char* text);

    const JsonNode& Root() const { return m_nodes[m_root]; }
    // A text's bytes, NUL-terminated (a text may hold NULs of its own: count says how many).
    const char* Text(const JsonNode& text) const { return m_texts.data() + text.at; }
    const JsonNode& Element(const JsonNode& array, uint32_t i) const { return m_nodes[m_items[array.at + i]]; }
    const char* Key(const JsonNode& object, uint32_t i) const { return Text(m_nodes[m_items[object.at + 2 * i]]); }
    const JsonNode& Value(const JsonNode& object, uint32_t i) const
    {
        return m_nodes[m_items[object.at + 2 * i + 1]];
    }

private:
    friend class CJsonParser;
    std::vector<JsonNode> m_nodes;
    std::vector<uint32_t> m_items; // containers' children: elements, or key and value per member
    std::vector<char> m_texts;
    uint32_t m_root = 0;
};
