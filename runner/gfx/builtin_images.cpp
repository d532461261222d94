#include "gfx/builtin_images.h"

#include "gfx/gr_texture.h"

#include <cstring>

namespace {

const unsigned char* g_Table = nullptr;
uint32_t g_Count = 0;
uint64_t g_SumOfSizes = 0;

uint32_t Word(const unsigned char* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

} // namespace

void BuiltinImages_Register(const unsigned char* table, uint32_t tableSize)
{
    g_Table = nullptr;
    g_Count = 0;
    g_SumOfSizes = 0;
    if (table == nullptr || tableSize < 4)
        return;
    const uint32_t count = Word(table);
    if (count > (tableSize - 4) / 8)
        return;
    uint64_t sum = 0;
    for (uint32_t n = 0; n < count; ++n) {
        const uint64_t size = Word(table + 4 + 8 * n), offset = Word(table + 8 + 8 * n);
        if (offset > tableSize || size > tableSize - offset)
            return;
        sum += size;
    }
    g_Table = table;
    g_Count = count;
    g_SumOfSizes = sum;
}

GRTexture* BuiltinImage_Load(int32_t n)
{
    if (g_Table == nullptr || n < 0 || uint32_t(n) >= g_Count)
        return GR_Texture_CreateFromData(nullptr, 0, nullptr, 6, false, GRData_Borrow);
    const uint32_t size = Word(g_Table + 4 + 8 * uint32_t(n)), offset = Word(g_Table + 8 + 8 * uint32_t(n));
    return GR_Texture_CreateFromData(g_Table + offset, size, nullptr, 6, false, GRData_Borrow);
}

bool BuiltinImages_Contains(const void* address)
{
    const auto* p = static_cast<const unsigned char*>(address);
    return g_Table != nullptr && p >= g_Table && uint64_t(p - g_Table) < g_SumOfSizes;
}

int32_t BuiltinImages_Count()
{
    return int32_t(g_Count);
}
