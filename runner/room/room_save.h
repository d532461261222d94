// The typed values of saved games. Every value goes through the buffer's
// typed writes and reads (each aligned to the buffer's alignment): s32, u32,
// f32, f64 and zero-terminated texts; a flag is an s32 0 or 1.
//
// Reading never trusts the data: the first read that fails (the data ended
// or a value was refused) makes the reader fail for good, every later read
// answers 0 or an empty text, and a saved count only bounds a loop: what is
// made for the items grows with the items actually read.
#pragma once

#include "value/ibuffer.h"

#include <cstdint>

// Writes one number with the type's conversion.
void SavedState_Put(IBuffer* buffer, int type, double value);
inline void SavedState_PutS32(IBuffer* buffer, int32_t value) { SavedState_Put(buffer, BUFFER_S32, value); }
inline void SavedState_PutU32(IBuffer* buffer, uint32_t value) { SavedState_Put(buffer, BUFFER_U32, value); }
inline void SavedState_PutF32(IBuffer* buffer, float value) { SavedState_Put(buffer, BUFFER_F32, value); }
inline void SavedState_PutFlag(IBuffer* buffer, bool value) { SavedState_Put(buffer, BUFFER_S32, value ? 1 : 0); }
// A missing text is written as the one-character text 0x04.
void SavedState_PutText(IBuffer* buffer, const char* text);

class SavedStateReader {
public:
    explicit SavedStateReader(IBuffer* buffer) : buffer_(buffer) {}

    int32_t S16();
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    bool Flag() { return S32() != 0; }
    // The text read, valid until the buffer's next string operation; "" once failed.
    const char* Text();
    // A count of items; false (and failed) for a negative count or more than `limit`.
    bool Count(int32_t* count, int32_t limit = 0x7FFFFFFF);

    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    IBuffer* Buffer() const { return buffer_; }

private:
    double Number(int type);

    IBuffer* buffer_;
    bool ok_ = true;
};

// Element names of saved layers: one process-wide copy of each text, so
// that the elements that point at them never outlive them.
const char* SavedState_InternName(const char* text);

class CRoom;

// A room read from a saved game holds bare instances (CRoom::ReadFromBuffer).
// Adopting makes them collector roots; for the current room they also join
// their objects' lists (active ones) and the id map, the room's elements are
// realised and the instances put on their layers. Discarding detaches them
// all and empties the lists (the collector frees them), for a room whose
// load is abandoned.
void CRoom_AdoptSavedInstances(CRoom* room, bool current);
void CRoom_DiscardSavedInstances(CRoom* room);
