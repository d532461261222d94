#include "data/buffer_async.h"

#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "data/sandbox.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The open group and what waits in it. Outside a group a pending list holds
// at most the call being made.
struct AsyncGroup {
    bool open = false;
    std::string name;
    BufferAsyncList saves, loads;
    BufferAsyncOptions options;
} g_Group;

// Gives back the use count a pending load took.
void ReleaseUse(int32_t id)
{
    Buffer_Standard* buffer = Buffer_Get(id);
    if (buffer == nullptr) {
        int highest, capacity;
        Buffer_CountUsed(&highest, &capacity);
        if (id < 0 || id >= capacity)
            DebugLogConsole.Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", id);
        else
            DebugLogConsole.Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", id);
        return;
    }
    if (--buffer->useCount < 0) {
        DebugLogConsole.Output("Decrementing buffer ref count to less than zero\n");
        buffer->useCount = 0;
    }
}

void ReleaseUses(const BufferAsyncList& loads)
{
    for (const BufferAsyncEntry& entry : loads)
        ReleaseUse(entry.buffer);
}

// A group's loads come all from the game directory or all from the save area.
bool LoadsFromOnePlace(const BufferAsyncList& loads)
{
    int inBundle = 0;
    for (auto entry = loads.rbegin(); entry != loads.rend(); ++entry) {
        DebugLogConsole.Output("LOAD: checking file %s\n", entry->fileName.c_str());
        inBundle += LoadSave_BundleFileExists(entry->fileName.c_str()) ? 1 : 0;
    }
    const int count = static_cast<int>(loads.size());
    DebugLogConsole.Output("LOAD: numFiles %d, numBundleFiles %d\n", count, inBundle);
    return inBundle == 0 || inBundle == count;
}

// The folder, "/" and the file; the file alone without a folder or when it
// carries the extended-length prefix.
std::string EntryPath(const std::string& folder, const std::string& file)
{
    static constexpr char kLongPathPrefix[] = "\\\\?\\";
    if (folder.empty() || file.rfind(kLongPathPrefix, 0) == 0)
        return file;
    return folder + "/" + file;
}

bool SaveEntry(const std::string& path, const BufferAsyncEntry& entry)
{
    return LoadSave_WriteSaveFile(path.c_str(), entry.data.data(), static_cast<int>(entry.data.size()));
}

// The file of the path, else of the file name alone; each from the save area
// when it is there, else from the game directory.
bool LoadEntry(const std::string& path, const BufferAsyncEntry& entry)
{
    int length = 0;
    uint8_t* file = LoadSave_ReadSaveOrBundleFile(path.c_str(), &length);
    if (file == nullptr && path != entry.fileName)
        file = LoadSave_ReadSaveOrBundleFile(entry.fileName.c_str(), &length);
    if (file == nullptr)
        return false;
    Buffer_Standard* buffer = Buffer_Get(entry.buffer);
    if (buffer != nullptr)
        Buffer_WriteRegion(buffer, file, length, 0, entry.size, entry.offset, buffer->type == BUFFER_GROW, false,
                           false);
    Memory_Free(file);
    return buffer != nullptr;
}

// The per-frame callback: every file in one pass, then finished.
void Worker(HTTP_REQ_CONTEXT* record)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    if (request->state == ASYNC_STATE_FINISHED)
        return;
    const std::string folder = request->save ? LoadSave_SavePath(request->groupName.c_str()) : request->groupName;
    for (auto entry = request->entries.rbegin(); entry != request->entries.rend(); ++entry) {
        const std::string path = EntryPath(folder, entry->fileName);
        if (!(request->save ? SaveEntry(path, *entry) : LoadEntry(path, *entry)))
            request->status = 0;
    }
    request->state = ASYNC_STATE_FINISHED;
}

int32_t Complete(HTTP_REQ_CONTEXT* record, void*, int32_t* asyncLoad)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    if (!request->save)
        ReleaseUses(request->entries);
    *asyncLoad = DS_Map_CreateWithPairs(3, "id", double(request->id), nullptr, "status", double(request->status),
                                        nullptr, "error", double(request->error), nullptr);
    return kAsyncSaveLoadEvent;
}

// Adds the call to its pending list; outside a group it is started at once.
void AddEntry(bool save, BufferAsyncEntry entry, RValue& result)
{
    BufferAsyncList& pending = save ? g_Group.saves : g_Group.loads;
    pending.push_back(std::move(entry));
    if (!g_Group.open)
        RValue_AssignReal(&result, BufferAsync_RunGroup(save, std::move(pending), "default", false));
}

// The checks both calls share: no mixing in one group, a live buffer.
Buffer_Standard* EntryBuffer(bool save, RValue* args)
{
    if (!(save ? g_Group.loads : g_Group.saves).empty()) {
        Error_Report("mixing async save and loads in the same group");
        return nullptr;
    }
    const int32_t id = RValue_GetInt32Arg(args, 0);
    Buffer_Standard* buffer = Buffer_Get(id);
    if (buffer == nullptr)
        Error_Report("Illegal Buffer Index %d", id);
    return buffer;
}

std::string OwnedTextArg(RValue* args, int index)
{
    const char* text = RValue_GetStringArg(args, index);
    return text != nullptr ? text : "";
}

// --- options -----------------------------------------------------------------------------------

enum class OptionKind { Text, Bool, Number, NumberFlag, WriteDirectory };

struct OptionDef {
    const char* name;
    OptionKind kind;
    std::string BufferAsyncOptions::*text = nullptr;
    bool BufferAsyncOptions::*flag = nullptr;
    int32_t BufferAsyncOptions::*number = nullptr;
};

using O = BufferAsyncOptions;
const OptionDef kOptions[] = {
    {"subtitle", OptionKind::Text, &O::subtitle},
    {"slottitle", OptionKind::Text, &O::slotTitle},
    // An empty value stores nothing, which clears the stored one.
    {"ps4_titleid", OptionKind::Text, &O::ps4TitleId},
    {"ps4_fingerprint", OptionKind::Text, &O::ps4Fingerprint},
    {"ps5_titleid", OptionKind::Text, &O::ps5TitleId},
    {"ps5_fingerprint", OptionKind::Text, &O::ps5Fingerprint},
    {"showdialog", OptionKind::Bool, nullptr, &O::showDialog},
    {"temprloc", OptionKind::WriteDirectory},
    {"savepadindex", OptionKind::Number, nullptr, nullptr, &O::savePadIndex},
    {"saveslotsize", OptionKind::Number, nullptr, nullptr, &O::saveSlotSize},
    {"vita_outofspace_msg", OptionKind::Number, nullptr, nullptr, &O::vitaOutOfSpaceMsg},
    {"accountindex", OptionKind::Number, nullptr, nullptr, &O::accountIndex},
    {"ps_create_backup", OptionKind::Number, nullptr, nullptr, &O::psCreateBackup},
    {"ps5_nospace_dialog", OptionKind::NumberFlag, nullptr, &O::ps5NoSpaceDialog},
    {"ps5_retrysavewhennospace", OptionKind::NumberFlag, nullptr, &O::ps5RetryWhenNoSpace},
};

} // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(bool saving, BufferAsyncList list, const char* group,
                                                         bool fromGroup)
    : HTTP_REQ_CONTEXT(nullptr, 0, Complete, nullptr, nullptr, false), entries(std::move(list)), groupName(group),
      save(saving), groupFlag(fromGroup ? 1 : 0)
{
    perPass = Worker;
}

int32_t BufferAsync_RunGroup(bool save, BufferAsyncList list, const char* groupName, bool fromGroup)
{
    g_Group.saves.clear();
    g_Group.loads.clear();
    if (!save && list.size() > 1 && !LoadsFromOnePlace(list)) {
        ReleaseUses(list); // nothing will load into them
        Error_Report("Do not mix buffer loads from bundle and savedata in one group.");
        return -1;
    }
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(save, std::move(list), groupName, fromGroup))->id;
}

const BufferAsyncOptions& BufferAsync_Options() { return g_Group.options; }

void BufferAsync_Reset()
{
    ReleaseUses(g_Group.loads);
    g_Group = AsyncGroup{};
}

void F_BUFFER_Save_Async(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_AssignReal(&result, -1);
    const Buffer_Standard* buffer = EntryBuffer(true, args);
    if (buffer == nullptr)
        return;
    BufferAsyncEntry entry;
    entry.fileName = OwnedTextArg(args, 1);
    const int used = buffer->usedSize;
    entry.offset = std::clamp(RValue_GetInt32Arg(args, 2), 0, used);
    entry.size = RValue_GetInt32Arg(args, 3);
    if (entry.size < 0 || entry.size > used - entry.offset)
        entry.size = used - entry.offset;
    if (entry.size > 0)
        entry.data.assign(buffer->data + entry.offset, buffer->data + entry.offset + entry.size);
    AddEntry(true, std::move(entry), result);
}

void F_BUFFER_Load_Async(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_AssignReal(&result, -1);
    Buffer_Standard* buffer = EntryBuffer(false, args);
    if (buffer == nullptr)
        return;
    BufferAsyncEntry entry;
    entry.buffer = RValue_GetInt32Arg(args, 0);
    entry.fileName = OwnedTextArg(args, 1);
    entry.offset = RValue_GetInt32Arg(args, 2);
    entry.size = RValue_GetInt32Arg(args, 3);
    ++buffer->useCount; // the buffer cannot be deleted until the event
    AddEntry(false, std::move(entry), result);
}

void F_BUFFER_Async_Group_Begin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (g_Group.open) {
        Error_Report("only one buffer group at a time");
        return;
    }
    std::string name = OwnedTextArg(args, 0);
    // The name becomes a folder of the save area.
    if (name.find_first_of(" \t\r\n\\/") != std::string::npos) {
        Error_Report("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_Group.open = true;
    g_Group.name = std::move(name);
}

void F_BUFFER_Async_Group_End(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, -1);
    if (!g_Group.open) {
        Error_Report("no matching buffer_group_begin");
        return;
    }
    const bool save = g_Group.loads.empty();
    BufferAsyncList& pending = save ? g_Group.saves : g_Group.loads;
    if (pending.empty()) {
        Error_Report("no content in group to save");
        return;
    }
    const int32_t id = BufferAsync_RunGroup(save, std::move(pending), g_Group.name.c_str(), true);
    RValue_AssignReal(&result, id);
    if (id < 0)
        return; // refused: the group stays open
    g_Group.open = false;
    g_Group.name.clear();
    g_Group.options.accountIndex = -1;
}

void F_BUFFER_Async_Group_Option(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_AssignReal(&result, 0);
    const std::string option = OwnedTextArg(args, 0);
    const auto def = std::find_if(std::begin(kOptions), std::end(kOptions),
                                  [&option](const OptionDef& d) { return option == d.name; });
    if (def == std::end(kOptions)) {
        DebugLogConsole.Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
        return;
    }
    BufferAsyncOptions& options = g_Group.options;
    switch (def->kind) {
    case OptionKind::Text:
        options.*def->text = OwnedTextArg(args, 1);
        RValue_AssignReal(&result, 1);
        break;
    case OptionKind::Bool:
        options.*def->flag = RValue_GetBoolArg(args, 1);
        RValue_AssignReal(&result, 1);
        break;
    case OptionKind::Number: options.*def->number = RValue_GetInt32Arg(args, 1); break;
    case OptionKind::NumberFlag: options.*def->flag = RValue_GetDoubleArg(args, 1) != 0; break;
    case OptionKind::WriteDirectory:
        LoadSave_AddWhitelistEntry(WHITELIST_WRITE, OwnedTextArg(args, 1).c_str(), WHITELIST_DIRECTORY);
        break;
    }
}
