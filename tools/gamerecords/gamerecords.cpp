// gamerecords: encodes the game's records (game/data/*.json) into the
// external data file the game imports at start: one line, the data object's
// JSON text in base64 with the import's letter substitution reversed. The
// object carries a SHA-256 of its content, so the import rebuilds the DATA
// folder exactly when the records change.
//
// Usage: gamerecords <records folder> <output file>
#include "import_alphabets.h"

#include <json-c/json.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// --- SHA-256 ---------------------------------------------------------------------------------------

constexpr uint32_t kRounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::string Sha256(const std::string& text)
{
    std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<uint8_t> data(text.begin(), text.end());
    const uint64_t bits = uint64_t(text.size()) * 8;
    data.push_back(0x80);
    while (data.size() % 64 != 56)
        data.push_back(0);
    for (int i = 7; i >= 0; --i)
        data.push_back(uint8_t(bits >> (i * 8)));
    for (size_t block = 0; block < data.size(); block += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(data[block + 4 * i]) << 24 | uint32_t(data[block + 4 * i + 1]) << 16 |
                   uint32_t(data[block + 4 * i + 2]) << 8 | data[block + 4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::array<uint32_t, 8> v = h;
        for (int i = 0; i < 64; ++i) {
            const uint32_t s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
            const uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const uint32_t t1 = v[7] + s1 + ch + kRounds[i] + w[i];
            const uint32_t s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
            const uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            const uint32_t t2 = s0 + maj;
            v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
        }
        for (int i = 0; i < 8; ++i)
            h[i] += v[i];
    }
    std::string out;
    char hex[9];
    for (const uint32_t x : h) {
        std::snprintf(hex, sizeof hex, "%08x", x);
        out += hex;
    }
    return out;
}

// --- encoding ----------------------------------------------------------------------------------------

std::string Base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 |
                           (i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t(uint8_t(bytes[i + 2])) : 0);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// The reverse of the import's substitution: target letters become source letters.
std::string Substitute(std::string text)
{
    game::Import_EncodeLetters(text.data(), text.size());
    return text;
}

// --- the records -------------------------------------------------------------------------------------

// Each data member and the record file and key it comes from.
struct Member {
    const char* name;
    const char* file;
    const char* key;
};
const Member kMembers[] = {
    {"data_text", "dialogues.json", "texts"},         {"data_choices", "dialogues.json", "choices"},
    {"data_enemies", "enemies.json", "enemies"},      {"data_items", "items.json", "items"},
    {"data_artifacts", "artifacts.json", "artifacts"}, {"data_skills", "skills.json", "skills"},
    {"data_quests", "quests.json", "quests"},         {"data_common_text", "common_text.json", "common_text"},
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "gamerecords: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Fail("usage: gamerecords <records folder> <output file>");
    const std::string folder = argv[1];
    json_object* data = json_object_new_object();
    for (const Member& m : kMembers) {
        json_object* file = json_object_from_file((folder + "/" + m.file).c_str());
        json_object* value = nullptr;
        if (file == nullptr || !json_object_object_get_ex(file, m.key, &value))
            return Fail(folder + "/" + m.file + ": no \"" + m.key + "\" member");
        json_object_object_add(data, m.name, json_object_get(value));
        json_object_put(file);
    }
    const std::string content = json_object_to_json_string_ext(data, JSON_C_TO_STRING_PLAIN);
    json_object_object_add(data, "sha256_hash", json_object_new_string(Sha256(content).c_str()));
    const std::string text = json_object_to_json_string_ext(data, JSON_C_TO_STRING_PLAIN);
    json_object_put(data);
    std::ofstream out(argv[2], std::ios::binary);
    out << Substitute(Base64(text)) << "\n";
    return out.good() ? 0 : Fail(std::string("cannot write ") + argv[2]);
}
