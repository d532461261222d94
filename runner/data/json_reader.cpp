#include "data/json_reader.h"

#include "value/text.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c; }

// By the low 16 bits, as JSON texts have always been read: a pair that makes
// a character whose low bits look like a surrogate half is taken for one.
bool IsHighSurrogate(uint32_t u) { return (u & 0xFC00) == 0xD800; }
bool IsLowSurrogate(uint32_t u) { return (u & 0xFC00) == 0xDC00; }

constexpr uint32_t kReplacement = 0xFFFD;

// The one-letter escapes and what they stand for.
constexpr struct {
    char letter;
    char value;
} kEscapes[] = {{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};

// How a step ended. Cut: the text ended inside a comment right after a
// value, which then answers for the whole text.
enum class Step { Done, Failed, Cut };

} // namespace

class CJsonParser {
public:
    CJsonParser(CJsonTree& tree, const char* text) : m_tree(tree), m_p(text) {}

    bool Run()
    {
        if (Blanks(false) != Step::Done)
            return false;
        uint32_t node = 0;
        const Step s = Value(0, &node);
        if (s == Step::Failed)
            return false;
        m_tree.m_root = s == Step::Cut ? m_cut : node;
        return true;
    }

private:
    CJsonTree& m_tree;
    const char* m_p;
    std::vector<uint32_t> m_pending; // children of the containers still open, innermost last
    std::string m_number;
    uint32_t m_cut = 0;
    uint32_t m_high = 0; // a high surrogate waiting for its low half

    // Member names of the object being closed, by hash: a slot is in use when
    // it carries the current stamp, so the table is never cleared between objects.
    struct Slot {
        uint32_t stamp;
        size_t item;
    };
    std::vector<Slot> m_slots;
    uint32_t m_stamp = 0;

    uint32_t Add(const JsonNode& node)
    {
        m_tree.m_nodes.push_back(node);
        return uint32_t(m_tree.m_nodes.size() - 1);
    }

    // Blanks and comments. A text ending inside a comment fails, unless the
    // comment follows a value.
    Step Blanks(bool afterValue)
    {
        const Step end = afterValue ? Step::Cut : Step::Failed;
        for (;;) {
            while (IsBlank(*m_p))
                ++m_p;
            if (*m_p != '/')
                return Step::Done;
            ++m_p;
            if (*m_p == '*') {
                ++m_p;
                for (;;) { // a '*' that is not followed by '/' takes the next character with it
                    while (*m_p != '*') {
                        if (*m_p == 0)
                            return end;
                        ++m_p;
                    }
                    ++m_p;
                    if (*m_p == '/')
                        break;
                    if (*m_p == 0)
                        return end;
                    ++m_p;
                }
                ++m_p;
            } else if (*m_p == '/') {
                while (*m_p != '\n') {
                    if (*m_p == 0)
                        return end;
                    ++m_p;
                }
            } else {
                return Step::Failed;
            }
        }
    }

    // One value at the given depth and the blanks after it.
    Step Value(int depth, uint32_t* node)
    {
        Step s = Step::Done;
        switch (*m_p) {
        case '{':
        case '[':
            s = Container(depth, *m_p == '{', node);
            break;
        case '"':
        case '\'':
            s = Text(false, node) ? Step::Done : Step::Failed;
            break;
        case 't':
        case 'T':
        case 'f':
        case 'F': {
            JsonNode n;
            n.kind = JsonKind::Bool;
            n.truth = Lower(*m_p) == 't';
            s = Word(n.truth ? "true" : "false") ? Step::Done : Step::Failed;
            *node = Add(n);
            break;
        }
        case 'n':
        case 'N': {
            const bool null = Lower(m_p[1]) == 'u';
            JsonNode n;
            if (!null) {
                n.kind = JsonKind::Double;
                n.number = std::numeric_limits<double>::quiet_NaN();
            }
            s = Word(null ? "null" : "nan") ? Step::Done : Step::Failed;
            *node = Add(n);
            break;
        }
        case 'i':
        case 'I':
            s = Infinity(false, node) ? Step::Done : Step::Failed;
            break;
        default:
            if ((*m_p >= '0' && *m_p <= '9') || *m_p == '-')
                s = Number(depth, node) ? Step::Done : Step::Failed;
            else
                s = Step::Failed;
            break;
        }
        if (s != Step::Done)
            return s;
        s = Blanks(true);
        if (s == Step::Cut)
            m_cut = *node;
        return s;
    }

    // A word in any letter case; `word` is in lower case.
    bool Word(const char* word)
    {
        for (; *word != 0; ++word, ++m_p)
            if (Lower(*m_p) != *word)
                return false;
        return true;
    }

    bool Infinity(bool negative, uint32_t* node)
    {
        JsonNode n;
        n.kind = JsonKind::Double;
        n.number = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        *node = Add(n);
        return Word("infinity");
    }

    // Digits, signs, a point and an exponent as far as they may stand, then
    // read as a 64-bit integer (saturating) or, with a point or an exponent,
    // as a double that must take every character kept.
    bool Number(int depth, uint32_t* node)
    {
        const char* start = m_p;
        bool isDouble = false, isExponent = false, minusOk = true, plusOk = false;
        for (;; ++m_p) {
            const char c = *m_p;
            if (!((c >= '0' && c <= '9') || (!isExponent && (c == 'e' || c == 'E')) || (minusOk && c == '-') ||
                  (plusOk && c == '+') || (!isDouble && c == '.')))
                break;
            minusOk = plusOk = false;
            if (c == '.' || c == 'e' || c == 'E') {
                isDouble = true;
                isExponent = isExponent || c != '.';
                minusOk = plusOk = true;
            }
        }
        const char next = *m_p;
        // Inside a container a number ends only where something may follow it.
        if (depth > 0 && next != ',' && next != ']' && next != '}' && next != '/' && Lower(next) != 'i' &&
            !IsBlank(next))
            return false;
        size_t length = size_t(m_p - start);
        if (*start == '-' && length == 1 && Lower(next) == 'i')
            return Infinity(true, node);
        // An exponent or a sign left unfinished at the end is dropped ("1e+" reads as 1.0).
        while (length > 1 && std::strchr("eE+-", start[length - 1]) != nullptr)
            --length;
        m_number.assign(start, length);
        const char* text = m_number.c_str();
        char* end = nullptr;
        JsonNode n;
        if (isDouble) {
            n.kind = JsonKind::Double;
            n.number = std::strtod(text, &end);
            if (end != text + length)
                return false;
        } else if (*start == '-') {
            n.kind = JsonKind::Integer;
            n.integer = std::strtoll(text, &end, 10);
            if (end == text)
                return false;
        } else {
            n.kind = JsonKind::Integer;
            const unsigned long long u = std::strtoull(text, &end, 10);
            n.integer = u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
        }
        *node = Add(n);
        return true;
    }

    void Append(char c) { m_tree.m_texts.push_back(c); }

    void AppendUtf8(uint32_t u)
    {
        if (u < 0x80) {
            Append(char(u));
        } else if (u < 0x800) {
            Append(char(0xC0 | (u >> 6)));
            Append(char(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            Append(char(0xE0 | (u >> 12)));
            Append(char(0x80 | ((u >> 6) & 0x3F)));
            Append(char(0x80 | (u & 0x3F)));
        } else {
            Append(char(0xF0 | (u >> 18)));
            Append(char(0x80 | ((u >> 12) & 0x3F)));
            Append(char(0x80 | ((u >> 6) & 0x3F)));
            Append(char(0x80 | (u & 0x3F)));
        }
    }

    // The escape after a backslash. A high surrogate takes the \u escape right
    // after it as its low half; missing that, it stands as U+FFFD and what
    // follows is read as it stands.
    bool Escape()
    {
        for (;;) {
            const char c = *m_p;
            for (const auto& e : kEscapes)
                if (c == e.letter) {
                    Append(e.value);
                    ++m_p;
                    return true;
                }
            if (c != 'u')
                return false;
            ++m_p;
            uint32_t u = 0;
            for (int i = 0; i < 4; ++i, ++m_p) {
                const int digit = Text_HexDigit(*m_p);
                if (digit < 0)
                    return false;
                u = u << 4 | uint32_t(digit);
            }
            if (m_high != 0) {
                if (IsLowSurrogate(u))
                    u = (((m_high & 0x3FF) << 10) | (u & 0x3FF)) + 0x10000;
                else
                    AppendUtf8(kReplacement);
                m_high = 0;
            }
            if (!IsHighSurrogate(u)) {
                AppendUtf8(IsLowSurrogate(u) ? kReplacement : u);
                return true;
            }
            m_high = u;
            if (m_p[0] == '\\' && m_p[1] == 'u') {
                m_p += 2 - 1; // read on from the 'u'
                continue;
            }
            AppendUtf8(kReplacement);
            m_high = 0;
            if (*m_p != '\\')
                return true;
            ++m_p; // another escape: read as one
        }
    }

    // A text or a member name in the quotes it starts with.
    bool Text(bool name, uint32_t* node)
    {
        const char quote = *m_p++;
        std::vector<char>& texts = m_tree.m_texts;
        JsonNode n;
        n.kind = JsonKind::Text;
        n.at = texts.size();
        for (;;) {
            const char* run = m_p;
            while (*m_p != quote && *m_p != '\\' && *m_p != 0)
                ++m_p;
            texts.insert(texts.end(), run, m_p);
            if (*m_p == quote)
                break;
            if (*m_p == 0)
                return false;
            ++m_p;
            if (!Escape())
                return false;
        }
        ++m_p;
        n.count = uint32_t(texts.size() - n.at);
        Append(0);
        if (name)
            n.count = uint32_t(std::strlen(texts.data() + n.at));
        *node = Add(n);
        return true;
    }

    // An array, or an object (its members' names and values side by side).
    Step Container(int depth, bool object, uint32_t* node)
    {
        const char close = object ? '}' : ']';
        ++m_p;
        const size_t base = m_pending.size();
        Step s = Blanks(false);
        while (s == Step::Done && *m_p != close) {
            if (object) {
                uint32_t key = 0;
                if ((*m_p != '"' && *m_p != '\'') || !Text(true, &key))
                    return Step::Failed;
                if (Blanks(false) != Step::Done || *m_p++ != ':' || Blanks(false) != Step::Done)
                    return Step::Failed;
                m_pending.push_back(key);
            }
            if (depth >= kJsonMaxDepth - 1)
                return Step::Failed;
            uint32_t value = 0;
            s = Value(depth + 1, &value);
            if (s != Step::Done)
                return s;
            m_pending.push_back(value);
            if (*m_p == close)
                break;
            if (*m_p != ',')
                return Step::Failed;
            ++m_p;
            s = Blanks(false);
        }
        if (s != Step::Done)
            return s;
        ++m_p;
        JsonNode n;
        n.kind = object ? JsonKind::Object : JsonKind::Array;
        n.at = m_tree.m_items.size();
        if (object)
            Members(base);
        else
            m_tree.m_items.insert(m_tree.m_items.end(), m_pending.begin() + std::ptrdiff_t(base), m_pending.end());
        n.count = uint32_t((m_tree.m_items.size() - n.at) / (object ? 2 : 1));
        m_pending.resize(base);
        *node = Add(n);
        return Step::Done;
    }

    // The pending members from base into the items, a name met again giving
    // its value to the member that has it.
    void Members(size_t base)
    {
        std::vector<uint32_t>& items = m_tree.m_items;
        const size_t pairs = (m_pending.size() - base) / 2;
        if (pairs < 2) {
            items.insert(items.end(), m_pending.begin() + std::ptrdiff_t(base), m_pending.end());
            return;
        }
        size_t size = 16;
        while (size < 2 * pairs)
            size *= 2;
        if (m_slots.size() < size)
            m_slots.assign(size, Slot{0, 0});
        if (++m_stamp == 0) { // wrapped: no slot may look current
            std::fill(m_slots.begin(), m_slots.end(), Slot{0, 0});
            m_stamp = 1;
        }
        const size_t mask = m_slots.size() - 1;
        for (size_t i = base; i < m_pending.size(); i += 2) {
            const JsonNode& key = m_tree.m_nodes[m_pending[i]];
            const char* name = m_tree.Text(key);
            uint64_t hash = 1469598103934665603ull;
            for (uint32_t c = 0; c < key.count; ++c)
                hash = (hash ^ uint8_t(name[c])) * 1099511628211ull;
            size_t at = size_t(hash) & mask;
            for (; m_slots[at].stamp == m_stamp; at = (at + 1) & mask) {
                const JsonNode& other = m_tree.m_nodes[items[m_slots[at].item]];
                if (other.count == key.count && std::memcmp(m_tree.Text(other), name, key.count) == 0)
                    break;
            }
            if (m_slots[at].stamp == m_stamp) {
                items[m_slots[at].item + 1] = m_pending[i + 1];
                continue;
            }
            m_slots[at] = Slot{m_stamp, items.size()};
            items.push_back(m_pending[i]);
            items.push_back(m_pending[i + 1]);
        }
    }
};

bool CJsonTree::Parse(const char* text)
{
    m_nodes.clear();
    m_items.clear();
    m_texts.clear();
    m_root = 0;
    if (text == nullptr || std::strlen(text) > size_t(INT32_MAX))
        return false;
    CJsonParser parser(*this, text);
    if (parser.Run())
        return true;
    m_nodes.clear();
    m_items.clear();
    m_texts.clear();
    return false;
}
