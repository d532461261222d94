// The face of a binary buffer that the value layer writes to and reads from
// (the binary form of values). The buffer module's buffers derive from it and
// add their own fields and operations; they apply their alignment, growth and
// wrap rules to every typed access.
#pragma once

#include "value/rvalue.h"

enum BufferDataType : int {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11, // zero-terminated
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,   // no terminator
};

class IBuffer {
public:
    virtual ~IBuffer() = default;
    // Writes the value converted by the argument readers' rule of the type:
    // 0 done, -1 an unknown type, -2 no room in a fixed buffer.
    virtual int WriteTyped(int type, RValue* value) = 0;
    // Reads into result (fresh storage): 0 done, -1 past the end (result the number -3) or an unknown type.
    virtual int ReadTyped(int type, RValue* result) = 0;
    virtual int WriteString(const char* text) = 0;
    // The zero-terminated text at the position (valid while the buffer is); null past the end.
    virtual const char* ReadString() = 0;

    RValue scratch{}; // the writer fills it before its typed writes
};
