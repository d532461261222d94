// Asynchronous buffer saves and loads. Each call (or each group of calls
// between buffer_async_group_begin and buffer_async_group_end) becomes one
// request record; the files are written or read in the frame's asynchronous
// phase and the result reaches scripts as the Save/Load event (subtype 72)
// with the map {"id", "status", "error"}. Main thread only.
#pragma once

#include "core/async_queue.h"
#include "value/rvalue.h"

#include <string>
#include <vector>

class CInstance;

constexpr int32_t kAsyncSaveLoadEvent = 72;

// One buffer_save_async or buffer_load_async call.
struct BufferAsyncEntry {
    int32_t buffer = -1;       // loads: the destination, its use count raised
    std::string fileName;
    std::vector<uint8_t> data; // saves: the bytes as they were at the call
    int32_t size = 0;          // loads: the bytes asked for, negative for the whole file
    int32_t offset = 0;        // saves: where the bytes came from; loads: the destination offset
};
// In call order; the worker takes the most recent call first.
using BufferAsyncList = std::vector<BufferAsyncEntry>;

struct ASYNC_SAVE_LOAD_REQ_CONTEXT final : HTTP_REQ_CONTEXT {
    // Linked at the head of the request list, with the worker as its per-frame callback.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(bool saving, BufferAsyncList list, const char* group, bool fromGroup);

    BufferAsyncList entries;
    std::string groupName;
    bool save;
    int32_t status = 1; // 0 once a file fails
    int32_t error = 0;
    uint8_t groupFlag;
};

// Makes and queues the request of a list: its id, or -1 when a load group
// mixes files of the game directory with save-area files (reported).
int32_t BufferAsync_RunGroup(bool save, BufferAsyncList list, const char* groupName, bool fromGroup);

// The console save-dialog settings of buffer_async_group_option: stored, never read here.
struct BufferAsyncOptions {
    std::string subtitle, slotTitle;
    std::string ps4TitleId, ps4Fingerprint, ps5TitleId, ps5Fingerprint;
    bool showDialog = false;
    int32_t savePadIndex = 0, saveSlotSize = 0, vitaOutOfSpaceMsg = 0, accountIndex = 0, psCreateBackup = 0;
    bool ps5NoSpaceDialog = false, ps5RetryWhenNoSpace = false;
};
const BufferAsyncOptions& BufferAsync_Options();

// Closes the group and drops the pending lists, giving back the use counts
// their loads raised (a restart, tests).
void BufferAsync_Reset();

void F_BUFFER_Save_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Begin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_End(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Option(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
