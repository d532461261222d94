// The byte-code assembler: two passes, the first places labels, the second
// encodes (branch offsets count words from the branch).
#include "gamedata/assembler.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace gamedata {

namespace {

struct Mnemonic {
    const char* name;
    uint8_t opcode;
};
// Opcodes by mnemonic; the types follow the name, as in "conv.i.v".
constexpr Mnemonic kMnemonics[] = {
    {"popv", 0x05}, {"conv", 0x07},   {"mul", 0x08},     {"div", 0x09},      {"rem", 0x0A},    {"mod", 0x0B},
    {"add", 0x0C},  {"sub", 0x0D},    {"and", 0x0E},     {"or", 0x0F},       {"xor", 0x10},    {"neg", 0x11},
    {"not", 0x12},  {"shl", 0x13},    {"shr", 0x14},     {"set", 0x15},      {"pop", 0x45},    {"pushv", 0x80},
    {"pushi", 0x84}, {"dup", 0x86},   {"ret", 0x9C},     {"exit", 0x9D},     {"popz", 0x9E},   {"b", 0xB6},
    {"bt", 0xB7},   {"bf", 0xB8},     {"pushenv", 0xBA}, {"popenv", 0xBB},   {"push", 0xC0},   {"pushloc", 0xC1},
    {"pushglb", 0xC2}, {"pushbltn", 0xC3},
};

struct BreakOp {
    const char* name;
    int16_t immediate;
};
constexpr BreakOp kBreaks[] = {{"chkindex", -1},   {"pushaf", -2},    {"popaf", -3},     {"pushac", -4},
                               {"setowner", -5},   {"isstaticok", -6}, {"setstatic", -7}, {"savearef", -8},
                               {"restorearef", -9}, {"isnullish", -10}};

struct Scope {
    const char* name;
    int32_t value;
};
constexpr Scope kScopes[] = {{"self", -1},    {"other", -2},    {"all", -3},   {"noone", -4}, {"global", -5},
                             {"builtin", -6}, {"local", -7},    {"member", -8}, {"stacktop", -9}, {"keyed", -10},
                             {"arg", -13},    {"none", -14},    {"args", -15}, {"static", -16}};

const char* const kTypes[16] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u", "", "", "", "", "", "e"};
constexpr int kOperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

[[noreturn]] void Fail(int line, const std::string& why)
{
    throw std::invalid_argument("line " + std::to_string(line) + ": " + why);
}

int64_t Number(int line, const std::string& text)
{
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used, 0);
        if (used != text.size())
            Fail(line, "not a number: " + text);
        return v;
    } catch (const std::logic_error&) {
        Fail(line, "not a number: " + text);
    }
}

uint32_t TypeCode(int line, const std::string& t)
{
    for (uint32_t k = 0; k < 16; ++k)
        if (kTypes[k][0] != 0 && t == kTypes[k])
            return k;
    Fail(line, "unknown type ." + t);
}

// SCOPE.ID, "&" and "[]" as described: the reference word and the immediate;
// a "$name" id is left to the load (named).
void Reference(int line, std::string text, uint32_t* ref, int32_t* immediate, std::string* named)
{
    uint32_t bits = 0x80000000u | 0x20000000u;
    if (!text.empty() && text[0] == '&') {
        bits |= 0x10000000u;
        text.erase(0, 1);
    }
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "[]") == 0) {
        bits &= ~0x80000000u;
        text.resize(text.size() - 2);
    }
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        Fail(line, "a variable is SCOPE.ID: " + text);
    const std::string scope = text.substr(0, dot);
    const std::string idText = text.substr(dot + 1);
    named->clear();
    if (!idText.empty() && idText[0] == '$')
        *named = idText.substr(1);
    const int64_t id = named->empty() ? Number(line, idText) : 0;
    int64_t value = 0;
    bool known = false;
    for (const Scope& s : kScopes)
        if (scope == s.name)
            value = s.value, known = true;
    if (scope == "stack") {
        bits &= ~0x20000000u;
    } else if (!known) {
        value = Number(line, scope);
        if (value >= 100000) {
            bits |= 0x40000000u;
            value -= 100000;
        }
    }
    *ref = bits | (uint32_t(id) & 0x07FFFFFFu);
    *immediate = int32_t(value);
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

struct Line {
    int number;
    std::vector<std::string> words;
    uint32_t at; // word position
};

// The instruction's length in words (for the first pass).
uint32_t LengthOf(const Line& l)
{
    const std::string& m = l.words[0];
    if (m == ".word")
        return 1;
    std::vector<std::string> parts;
    std::stringstream s(m);
    for (std::string p; std::getline(s, p, '.');)
        parts.push_back(p);
    if (parts[0] == "call" && parts.size() > 1 && parts[1] == "i")
        return 2;
    if (parts[0] == "push" && parts.size() > 1) {
        const uint32_t t = TypeCode(l.number, parts[1]);
        return 1 + kOperandSizes[t] / 4;
    }
    if (parts[0] == "pushloc" || parts[0] == "pushglb" || parts[0] == "pushbltn")
        return 2;
    if (parts[0] == "pop" && parts.size() > 1 && parts[1] != "e")
        return 2;
    return 1;
}

} // namespace

AssembledCode Assemble(const std::string& text)
{
    AssembledCode code;
    std::vector<uint32_t>& out = code.words;
    std::string named;
    // A variable operand: the instruction word with its immediate, then the reference. A
    // named variable's reference names the instruction; the load fills the operand after it.
    auto variable = [&](int line, const std::string& text, uint32_t word) {
        uint32_t ref;
        int32_t immediate;
        Reference(line, text, &ref, &immediate, &named);
        out.push_back(word | uint16_t(immediate));
        out.push_back(ref);
        if (!named.empty())
            code.references.push_back({uint32_t(out.size() - 2), named, false, ref & 0xF8000000u});
    };
    std::vector<Line> lines;
    std::map<std::string, uint32_t> labels;
    std::istringstream in(text);
    uint32_t at = 0;
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        raw = raw.substr(0, raw.find(';'));
        std::vector<std::string> words = Words(raw);
        while (!words.empty() && words[0].back() == ':') {
            const std::string name = words[0].substr(0, words[0].size() - 1);
            if (!labels.emplace(name, at).second)
                Fail(number, "label defined twice: " + name);
            words.erase(words.begin());
        }
        if (words.empty())
            continue;
        Line l{number, words, at};
        at += LengthOf(l);
        lines.push_back(std::move(l));
    }

    for (const Line& l : lines) {
        const std::vector<std::string>& w = l.words;
        auto arg = [&](size_t i) -> const std::string& {
            if (i >= w.size())
                Fail(l.number, "missing operand for " + w[0]);
            return w[i];
        };
        // A number, or "@label": the label's byte offset.
        auto value = [&](const std::string& t) -> int64_t {
            if (!t.empty() && t[0] == '@') {
                const auto found = labels.find(t.substr(1));
                if (found == labels.end())
                    Fail(l.number, "unknown label " + t);
                return int64_t(found->second) * 4;
            }
            return Number(l.number, t);
        };
        if (w[0] == ".word") {
            out.push_back(uint32_t(Number(l.number, arg(1))));
            continue;
        }
        std::vector<std::string> parts;
        {
            std::stringstream s(w[0]);
            for (std::string p; std::getline(s, p, '.');)
                parts.push_back(p);
        }
        const std::string& m = parts[0];
        uint32_t t1 = 0xF, t2 = 0;
        if (parts.size() > 1)
            t1 = TypeCode(l.number, parts[1]);
        if (parts.size() > 2)
            t2 = TypeCode(l.number, parts[2]);
        bool done = false;
        for (const BreakOp& b : kBreaks)
            if (m == b.name) {
                out.push_back(0xFF000000u | (0xFu << 16) | uint16_t(b.immediate));
                done = true;
            }
        if (done)
            continue;
        if (m == "break") {
            out.push_back(0xFF000000u | (0xFu << 16) | uint16_t(Number(l.number, arg(1))));
            continue;
        }
        if (m == "call") {
            if (t1 == 2) {
                out.push_back(0xD9000000u | (2u << 16) | uint16_t(Number(l.number, arg(2))));
                if (arg(1)[0] == '$') {
                    code.references.push_back({uint32_t(out.size()), arg(1).substr(1), true, 0});
                    out.push_back(0);
                } else {
                    out.push_back(uint32_t(Number(l.number, arg(1))));
                }
            } else {
                out.push_back(0x99000000u | (5u << 16) | uint16_t(Number(l.number, arg(1))));
            }
            continue;
        }
        uint8_t opcode = 0;
        for (const Mnemonic& mn : kMnemonics)
            if (m == mn.name)
                opcode = mn.opcode;
        if (opcode == 0)
            Fail(l.number, "unknown mnemonic " + w[0]);
        uint32_t word = uint32_t(opcode) << 24;
        if (opcode == 0xBB && parts.size() > 2) { // popenv.d.e: leaves the with-block at once
            out.push_back(word | (t2 & 15) << 20 | (t1 & 15) << 16);
            continue;
        }
        if ((opcode & 0x20) != 0 && (opcode & 0x40) == 0 && opcode < 0xC0) {
            // Branches: a label, or a word offset.
            const std::string& target = arg(1);
            int64_t offset;
            const auto found = labels.find(target);
            if (found != labels.end())
                offset = int64_t(found->second) - int64_t(out.size());
            else
                offset = Number(l.number, target);
            word |= uint32_t(offset) & 0x7FFFFFu;
            if (w.size() > 2 && w[2] == "struct")
                word |= 1u << 23;
            out.push_back(word);
            continue;
        }
        word |= (t2 & 15) << 20 | (t1 & 15) << 16;
        if (opcode == 0x84) { // pushi
            out.push_back(word | (0xFu << 16) | uint16_t(value(arg(1))));
            continue;
        }
        if (opcode == 0xC1 || opcode == 0xC2 || opcode == 0xC3) {
            uint32_t ref = 0xA0000000u | (uint32_t(Number(l.number, arg(1))) & 0x07FFFFFFu);
            static constexpr int16_t kScopeOf[] = {-7, -5, -6}; // local, global, built-in
            out.push_back((word & 0xFF000000u) | (5u << 16) | uint16_t(kScopeOf[opcode - 0xC1]));
            out.push_back(ref);
            continue;
        }
        if (opcode == 0xC0) {
            if (t1 == 5) {
                variable(l.number, arg(1), word);
            } else if (t1 == 15) {
                out.push_back(word | uint16_t(value(arg(1))));
            } else if (t1 == 0) {
                const double d = std::stod(arg(1));
                uint32_t halves[2];
                std::memcpy(halves, &d, 8);
                out.push_back(word);
                out.push_back(halves[0]);
                out.push_back(halves[1]);
            } else if (t1 == 1) {
                const float f = std::stof(arg(1));
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                out.push_back(word);
                out.push_back(bits);
            } else if (t1 == 3) {
                const uint64_t v = uint64_t(Number(l.number, arg(1)));
                out.push_back(word);
                out.push_back(uint32_t(v));
                out.push_back(uint32_t(v >> 32));
            } else {
                out.push_back(word);
                out.push_back(uint32_t(value(arg(1))));
            }
            continue;
        }
        if (opcode == 0x45 && t1 != 15) {
            variable(l.number, arg(1), word);
            continue;
        }
        if (opcode == 0x15) { // set: the comparison kind
            static const char* const kKinds[] = {"", "lt", "le", "eq", "ne", "ge", "gt"};
            int64_t kind = -1;
            for (int k = 1; k < 7; ++k)
                if (arg(1) == kKinds[k])
                    kind = k;
            if (kind < 0)
                kind = Number(l.number, arg(1));
            out.push_back(word | uint32_t(kind & 15) << 8);
            continue;
        }
        // The rest: an optional immediate or sub-kind, "u" for the unsigned shift.
        const bool subKind = (opcode >= 0x07 && opcode <= 0x14);
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "u")
                word |= 0x8000u;
            else if (subKind)
                word |= (uint32_t(Number(l.number, w[i])) & 15) << 8;
            else
                word |= uint16_t(Number(l.number, w[i]));
        }
        out.push_back(word);
    }
    return code;
}

CodeRecord Assemble_Entry(const std::string& name, const std::string& text, uint16_t localCount,
                          uint16_t argumentCount)
{
    AssembledCode code = Assemble(text);
    return CodeRecord{name, std::move(code.words), localCount, argumentCount, std::move(code.references)};
}

} // namespace gamedata
