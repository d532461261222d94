// A growing little-endian byte buffer for replies that go out over the
// debugger link: typed writes packed without padding, texts with their
// length word and terminator, and counts that are only known at the end
// (a placeholder written first, patched when the count is known).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class CReplyWriter {
public:
    template <class T>
    void Put(T value)
    {
        const size_t at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        std::memcpy(bytes_.data() + at, &value, sizeof(T));
    }
    void U16(uint16_t v) { Put(v); }
    void U32(uint32_t v) { Put(v); }
    void S32(int32_t v) { Put(v); }
    void U64(uint64_t v) { Put(v); }
    void F32(float v) { Put(v); }
    void F64(double v) { Put(v); }
    void Missing() { U32(0xFFFFFFFFu); }
    // u32 (length + 1), the text and its zero; a null text is written as "<null>".
    void Text(const char* text)
    {
        if (text == nullptr)
            text = "<null>";
        const size_t n = std::strlen(text);
        U32(uint32_t(n + 1));
        Raw(text, n + 1);
    }
    void Raw(const void* data, size_t n)
    {
        const size_t at = bytes_.size();
        bytes_.resize(at + n);
        if (n > 0)
            std::memcpy(bytes_.data() + at, data, n);
    }
    // A u32 placeholder; its position for Patch.
    size_t Placeholder()
    {
        const size_t at = bytes_.size();
        U32(0);
        return at;
    }
    void Patch(size_t at, uint32_t value) { std::memcpy(bytes_.data() + at, &value, 4); }

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    void Clear() { bytes_.clear(); }

private:
    std::vector<uint8_t> bytes_;
};
