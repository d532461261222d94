// Seeded damage to bytes, shared by the mutation runs of every reader of
// outside bytes: bit flips, random bytes, boundary values over sizes and
// counts, cuts, insertions, removals and copied spans.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using MutatedBytes = std::vector<uint8_t>;

// One to four edits of `data`, chosen by `random`.
inline void Mutate(MutatedBytes& data, std::mt19937& random)
{
    auto pick = [&](size_t n) { return n ? size_t(random() % n) : 0; };
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !data.empty(); ++e) {
        switch (random() % 7) {
        case 0: // flip a bit
            data[pick(data.size())] ^= uint8_t(1 << (random() % 8));
            break;
        case 1: // a random byte
            data[pick(data.size())] = uint8_t(random());
            break;
        case 2: { // a boundary value over 1, 2 or 4 bytes (sizes, lengths, counts)
            static const uint8_t kValues[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
            const uint8_t v = kValues[random() % 6];
            const size_t at = pick(data.size()), n = std::min<size_t>(size_t(1) << (random() % 3), data.size() - at);
            std::fill_n(data.begin() + long(at), n, v);
            break;
        }
        case 3: // cut
            data.resize(pick(data.size()));
            break;
        case 4: { // insert random bytes
            const size_t at = pick(data.size() + 1);
            MutatedBytes extra(1 + random() % 8);
            for (auto& b : extra)
                b = uint8_t(random());
            data.insert(data.begin() + long(at), extra.begin(), extra.end());
            break;
        }
        case 5: { // remove a span
            const size_t at = pick(data.size()), n = std::min<size_t>(1 + random() % 16, data.size() - at);
            data.erase(data.begin() + long(at), data.begin() + long(at + n));
            break;
        }
        default: { // copy a span over another place
            const size_t from = pick(data.size()), to = pick(data.size());
            const size_t n = std::min({size_t(1 + random() % 32), data.size() - from, data.size() - to});
            std::copy_n(MutatedBytes(data.begin() + long(from), data.begin() + long(from + n)).begin(), n,
                        data.begin() + long(to));
            break;
        }
        }
    }
}
