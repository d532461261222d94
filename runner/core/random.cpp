#include "core/random.h"

namespace {

constexpr RandomState SeededState(uint32_t seed)
{
    RandomState s{};
    uint32_t x = seed;
    for (uint32_t& word : s.state) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    return s;
}

// At start the state is that of seed 0, and the remembered seed is 0 too.
RandomState g_random = SeededState(0);

} // namespace

bool g_RandomSeedReadOnly = false;

uint32_t Random_SetSeed(uint32_t seed)
{
    g_random = SeededState(seed);
    g_random.seed = seed;
    return seed;
}

uint32_t Random_GetSeed()
{
    return g_random.seed;
}

uint32_t Random_Next()
{
    uint32_t* s = g_random.state;
    const uint32_t i = g_random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    const uint32_t j = (i + 15) & 15;
    g_random.index = j;
    a = s[j];
    s[j] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return s[j];
}

double Random_Real(double x)
{
    const double unit = Random_Next() * 2.3283064365386963e-10; // 2^-32
    return x == 1.0 ? unit : unit * x;
}

uint32_t Random_IRandom(int32_t n)
{
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    if (magnitude == 0)
        return 0;
    return Random_Next() % magnitude;
}

void Random_SaveState(RandomState* out)
{
    *out = g_random;
}

void Random_RestoreState(const RandomState* in)
{
    g_random = *in;
    g_random.index &= 15; // the record may come from a saved file
}
