// The letter substitution of the external data file: the import turns each
// letter of the source alphabet into the letter at the same place of the
// target alphabet; the records encoder (tools/gamerecords) does the reverse.
#pragma once

namespace game {

constexpr char kImportSourceAlphabet[] = "YteaPSRLNCmGzMjrcywfKQdTUFkpOBhlHgqIJXDAZbWsnxviuoVE";
constexpr char kImportTargetAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
static_assert(sizeof kImportSourceAlphabet == 53 && sizeof kImportTargetAlphabet == 53);

// The producer's side: every target letter becomes the source letter at its place.
inline void Import_EncodeLetters(char* text, unsigned long length)
{
    for (unsigned long at = 0; at < length; ++at)
        for (int i = 0; i < 52; ++i)
            if (text[at] == kImportTargetAlphabet[i]) {
                text[at] = kImportSourceAlphabet[i];
                break;
            }
}

} // namespace game
