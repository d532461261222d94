// Writes a small Ogg Vorbis file of a sine tone, for the audio tests:
//   mkogg <out.ogg> <rate> <channels> <frames> <tone Hz>
// Channel c carries the tone at amplitude 0.5 / (c + 1).
#include "mkogg/ogg_tone.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: mkogg <out.ogg> <rate> <channels> <frames> <tone Hz>\n");
        return 2;
    }
    const long rate = std::atol(argv[2]), channels = std::atol(argv[3]), frames = std::atol(argv[4]);
    const double tone = std::atof(argv[5]);
    if (rate <= 0 || channels <= 0 || channels > 8 || frames < 0)
        return 2;
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 1;
    const bool ok = OggTone_Write(out, rate, channels, frames, tone);
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
