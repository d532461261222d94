// Shared fixtures of the buffer and sandbox tests.
#pragma once

#include "data/buffer.h"
#include "value/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Collects every line the consoles print while it lives.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        text_().clear();
        previous_ = g_ConsoleSettings.debuggerOutput;
        g_ConsoleSettings.debuggerOutput = [](const char* line) { text_() += line; };
    }
    ~ConsoleCapture() { g_ConsoleSettings.debuggerOutput = previous_; }
    const std::string& Text() const { return text_(); }

private:
    static std::string& text_()
    {
        static std::string text;
        return text;
    }
    void (*previous_)(const char*);
};

inline RValue Real(double d)
{
    RValue v;
    RValue_FromReal(&v, d);
    return v;
}

// The bytes of the buffer's block.
inline std::vector<uint8_t> Bytes(const Buffer_Standard& b)
{
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

inline void SetBytes(Buffer_Standard* b, const std::vector<uint8_t>& bytes)
{
    std::memcpy(b->data, bytes.data(), std::min<size_t>(bytes.size(), size_t(b->size)));
}
