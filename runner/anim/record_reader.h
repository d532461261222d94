// Reads the fields of a game-data record one after another; any read
// outside the image fails that read and every later one, so a reader reads
// a whole record and checks `ok` once.
#pragma once

#include "code/game_image.h"

#include <cstdint>
#include <optional>
#include <string>

struct GameRecordReader {
    const GameDataImage& image;
    uint32_t at;
    bool ok = true;

    template <class T>
    T Next()
    {
        T v{};
        if (ok && image.Read(at, &v))
            at += sizeof(T);
        else
            ok = false;
        return v;
    }
    // A string reference: the text it names in the image, null for 0 (and
    // after a failed read).
    const char* Text()
    {
        const uint32_t offset = Next<uint32_t>();
        const char* text = nullptr;
        if (ok && !image.Text(offset, &text))
            ok = false;
        return text;
    }
    // The same as a copy, none for 0.
    std::optional<std::string> Name()
    {
        const char* text = Text();
        return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
    }
    // A count of records of at least `size` bytes each that can still lie in the image.
    bool Fits(uint32_t count, uint32_t size) const { return ok && at <= image.size && count <= (image.size - at) / size; }
};
