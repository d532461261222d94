#pragma once
// Room for pixels that only grows and is not filled. A vector's resize
// writes zeros over every pixel it adds, each time a read or widen of
// another size grows it again; each pixel taken here is written before it
// is read.
#include <cstddef>
#include <cstdint>
#include <memory>

struct PixelRoom {
    std::unique_ptr<uint32_t[]> pixels;
    size_t size = 0;
    uint32_t* Take(size_t count)
    {
        if (count > size) {
            pixels = std::make_unique_for_overwrite<uint32_t[]>(count);
            size = count;
        }
        return pixels.get();
    }
};
