// The buffer registry: every buffer made for scripts (and those that saved
// games and other modules make through it) by integer id. An id is a slot
// of the table; a new buffer takes the lowest empty slot, so ids of
// destroyed buffers are handed out again. Main thread, except the slot search.
#pragma once

#include "data/buffer.h"
#include "value/named_lock.h"

// The runner's frame lock: the main loop holds it around each frame's step;
// the extension accessors take it.
extern NamedLock g_pBufferMutex;

// Creates the locks, installs the save area's writers and registers the
// buffer built-ins (the "Buffers.." group).
void Buffer_Init();
void Buffer_RegisterFunctions();

// Reserves the lowest empty slot (the table doubles, from 32, when full).
int Buffer_FindFreeSlot();
// A new buffer in a free slot: its id, or -1 after reporting an unknown type.
int Buffer_Create(int size, int type, int alignment);
// Type 3: a Buffer_Fast holding a copy of the bytes (an owned block is then
// freed); other types: a Buffer_Standard over the block itself. The used
// size is the length.
int Buffer_CreateFromData(void* block, int length, bool owns, int type, int alignment);
// Stores a buffer made elsewhere in a free slot; answers its id.
int Buffer_Add(Buffer_Standard* buffer);
// Null for an id out of range or an empty slot.
Buffer_Standard* Buffer_Get(int id);
// Destroys the buffer whatever its use count and empties the slot.
void Buffer_Delete(int id);
void Buffer_DeleteAll();
// Live buffers; the highest live id (-1 for none) and the capacity.
int Buffer_CountUsed(int* highest, int* capacity);
// The typed write by id: its status, or -1 after "Illegal Buffer Index %d".
int Buffer_WriteByIndex(int id, int type, RValue* value);
int Buffer_WriteBytesByIndex(int id, const void* source, int count);

// The extension interface's accessors, under the frame lock: a new block
// (memory manager) holding a copy of the used bytes (none when there are
// none), false for an invalid id; and a block written at an offset, answering
// the end offset or -1.
bool Buffer_GetContent(int id, void** data, int* size);
int Buffer_SetContent(int id, const void* data, int size, int offset, bool mayGrow, bool wraps);
