#include "core/base64.h"

#include "value/error.h"

#include <climits>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Character -> 6-bit value, -1 for everything that ends the input ("=" too).
struct DecodeTable {
    int8_t value[256];
    constexpr DecodeTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
};
constexpr DecodeTable kDecode;

// Length of the leading run of alphabet characters.
int64_t ValidPrefix(const char* text)
{
    int64_t n = 0;
    while (kDecode.value[static_cast<unsigned char>(text[n])] >= 0)
        ++n;
    return n;
}

} // namespace

int64_t Base64_EncodedSize(int64_t length)
{
    return length <= 0 ? 1 : 4 * ((length + 2) / 3) + 1;
}

bool base64_encode(const void* data, int length, char* output, int output_size)
{
    const int64_t needed = Base64_EncodedSize(length);
    if (output == nullptr || needed > output_size) {
        Error_Report("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
                     static_cast<int>(needed > INT_MAX ? INT_MAX : needed), output_size);
        if (output != nullptr && output_size > 0)
            output[0] = '\0';
        return false;
    }
    const auto* in = static_cast<const unsigned char*>(data);
    char* out = output;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    if (const int rest = length - i; rest > 0) {
        const uint32_t v = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    return true;
}

int Base64_Decode(const char* text, int output_size, void* output, bool terminate)
{
    if (text == nullptr || output == nullptr || output_size <= 0)
        return 0;
    auto* out = static_cast<unsigned char*>(output);
    const int limit = terminate ? output_size - 1 : output_size;
    int written = 0;
    auto put = [&](uint32_t byte) {
        if (written < limit)
            out[written++] = static_cast<unsigned char>(byte);
    };

    uint32_t group = 0;
    int count = 0;
    for (const char* p = text; written < limit; ++p) {
        const int v = kDecode.value[static_cast<unsigned char>(*p)];
        if (v < 0)
            break;
        group = group << 6 | uint32_t(v);
        if (++count == 4) {
            put(group >> 16);
            put((group >> 8) & 0xFF);
            put(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // A final group of k characters, completed with zero values, gives k - 1 bytes.
    if (count > 1) {
        group <<= 6 * (4 - count);
        put(group >> 16);
        if (count == 3)
            put((group >> 8) & 0xFF);
    }
    if (terminate && written < output_size - 1)
        out[written] = 0;
    return written;
}

int32_t Base64_DecodedLength(const char* text)
{
    if (text == nullptr)
        return -3;
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    const int64_t rounded = (length + 3) / 4 * 4;
    const int64_t from = rounded - 3 > 0 ? rounded - 3 : 0;
    const int64_t stop = ValidPrefix(text);
    const int64_t tail = stop > from ? stop - from : 0;
    const int64_t result = 3 * (rounded - 4) / 4 + tail;
    return static_cast<int32_t>(result > INT32_MAX ? INT32_MAX : result);
}
