// The bodies of the debugger's data replies and the link's wiring: they
// read the game's instances, structs, arrays, containers and tables, so
// they live above the modules that own them. Every id and address a
// request names is looked up among live objects before anything is read:
// an address is compared with the collector's table, never followed.
#include "app/app.h"

#include "code/builtin_functions.h"
#include "code/code_entry.h"
#include "code/debugger.h"
#include "core/game_builtins.h"
#include "core/instance.h"
#include "core/message_pump.h"
#include "core/process.h"
#include "core/run_command.h"
#include "core/main_loop.h"
#include "core/game_data.h"
#include "core/objects.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_registry.h"
#include "draw/sprite.h"
#include "gfx/window_geometry.h"
#include "input/io.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/array.h"
#include "value/console.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/variables.h"

#include <algorithm>
#include <string>

namespace {

void WriteStr(CReplyWriter& out, const std::string& text) { out.Text(text.c_str()); }

// Own members in slot order: the variable id, then the value dump.
void MembersById(TBObjectBase* o, CReplyWriter& out)
{
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    if (o != nullptr && o->members != nullptr)
        o->members->ForEach([&](const MemberMap::Entry& e) {
            if (e.value == nullptr || RValue_Kind(e.value) == KIND_UNSET)
                return;
            out.S32(e.key);
            Debugger_WriteValue(e.value, out);
            ++n;
        });
    out.Patch(count, n);
}

// Members by name along the prototype chain, skipping the shared prototypes and methods.
void MembersByName(TBObjectBase* o, CReplyWriter& out)
{
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    int guard = 0;
    for (TBObjectBase* p = o; p != nullptr && guard < 64; p = p->prototype, ++guard) {
        if (p->members == nullptr || p == g_pObjectPrototype || p == g_pFunctionPrototype ||
            (p->className != nullptr && std::string(p->className) == "[[Method]]"))
            continue;
        p->members->ForEach([&](const MemberMap::Entry& e) {
            if (e.value == nullptr || RValue_Kind(e.value) == KIND_UNSET)
                return;
            out.Text(Variable_GetName(e.key));
            Debugger_WriteValue(e.value, out);
            ++n;
        });
    }
    out.Patch(count, n);
}

void InstanceDump(CInstance* i, CReplyWriter& out)
{
    out.U32(uint32_t(i->id));
    out.U32(uint32_t(i->object_index));
    for (float f : {i->x, i->y, i->direction, i->friction, i->gravity, i->gravity_direction, i->hspeed, i->vspeed,
                    i->speed, i->xprevious, i->yprevious})
        out.F32(f);
    out.U32(uint32_t(i->sprite_index));
    out.F32(i->image_alpha);
    out.F32(i->image_angle);
    out.U32(i->image_blend);
    out.F32(i->image_index);
    out.U32(uint32_t(i->GetImageNumber()));
    out.F32(i->image_speed);
    out.F32(i->image_xscale);
    out.F32(i->image_yscale);
    for (int a = 0; a < 12; ++a)
        out.U32(uint32_t(i->GetAlarm(a)));
    const PathTimelineState* p = i->pathState;
    if (p != nullptr) {
        out.U32(uint32_t(p->path_index));
        for (float f : {p->path_position, p->path_positionprevious})
            out.F32(f);
        out.U32(uint32_t(p->path_endaction));
        for (float f : {p->path_scale, p->path_speed, p->path_orientation})
            out.F32(f);
    } else {
        out.Missing();
        out.F32(0), out.F32(0);
        out.U32(0);
        out.F32(0), out.F32(0), out.F32(0);
    }
    out.F32(i->xstart);
    out.F32(i->ystart);
    out.U32((i->flags & INSTANCE_PERSISTENT) ? 1 : 0);
    out.F32(i->depth);
    out.U32((i->flags & INSTANCE_VISIBLE) ? 1 : 0);
    out.S32(i->mask_index);
    out.U32((i->flags & INSTANCE_SOLID) ? 1 : 0);
    if (i->flags & INSTANCE_BBOX_DIRTY)
        i->Compute_BoundingBox(true);
    for (float f : {i->bbox_top, i->bbox_bottom, i->bbox_left, i->bbox_right})
        out.F32(f);
    if (const CSprite* s = Sprite_Exists(i->sprite_index) ? Sprite_Lookup(i->sprite_index) : nullptr) {
        out.F32(float(s->width) * i->image_xscale);
        out.F32(float(s->height) * i->image_yscale);
        out.F32(float(s->xoffset) * i->image_xscale);
        out.F32(float(s->yoffset) * i->image_yscale);
    } else {
        for (int k = 0; k < 4; ++k)
            out.F32(0);
    }
    // No physics body can exist here: the body's 18 fields as zeros.
    for (int k = 0; k < 18; ++k)
        out.U32(0);
    if (p != nullptr) {
        out.U32(uint32_t(p->timeline_index));
        out.U32((i->flags & INSTANCE_TIMELINE_RUNNING) ? 1 : 0);
        out.F32(p->timeline_speed);
        out.F32(p->timeline_position);
    } else {
        out.Missing();
        out.U32(0);
        out.F32(-1);
        out.F32(-1);
    }
    out.U32((i->flags & INSTANCE_TIMELINE_LOOP) ? 1 : 0);
    if (g_GameData.layeredMode)
        out.F32(float(i->layer));
    RValue none;
    RValue_Set(&none, KIND_UNDEFINED, 0);
    Debugger_WriteValue(&none, out); // sequence_instance: no sequences run here
    // Own variables: ids of game variables; -1 and the name for any other.
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    if (i->members != nullptr)
        i->members->ForEach([&](const MemberMap::Entry& e) {
            if (e.value == nullptr || RValue_Kind(e.value) == KIND_UNSET)
                return;
            out.S32(-1);
            out.Text(Variable_GetName(e.key));
            Debugger_WriteValue(e.value, out);
            ++n;
        });
    out.Patch(count, n);
}

// Paging of a container of `total` values from `start`: the number of values that follow.
int32_t Paging(int32_t total, int32_t* start, CReplyWriter& out)
{
    out.U32(uint32_t(total));
    int32_t page;
    if (*start < 0) {
        *start = 0;
        page = total <= 50 ? total : 0;
    } else {
        page = total - *start <= 50 ? total - *start : 50;
    }
    out.U32(uint32_t(page));
    return page;
}

void DataStructure(uint32_t type, uint32_t handle, int32_t start, CReplyWriter& out)
{
    out.U32(type);
    out.U32(handle);
    out.U32(uint32_t(start < 0 ? 0 : start));
    if (type == 0) {
        CDS_List* list = handle < 0x7FFFFFFFu ? DS_List_GetChecked(int32_t(handle)) : nullptr;
        if (list == nullptr) {
            out.Missing();
            return;
        }
        const int32_t page = Paging(list->Size(), &start, out);
        for (int32_t k = 0; k < page; ++k)
            Debugger_WriteValue(list->GetItem(start + k), out);
        return;
    }
    if (type == 1) {
        CDS_Map* map = handle < 0x7FFFFFFFu ? DS_Map_Get(int32_t(handle)) : nullptr;
        if (map == nullptr) {
            out.Missing();
            return;
        }
        const int32_t page = Paging(map->Size(), &start, out);
        int32_t index = 0, written = 0;
        map->ForEach([&](const DS_MapEntry& e) {
            if (index++ < start || written >= page)
                return;
            Debugger_WriteValue(&e.key, out);
            Debugger_WriteValue(&e.value, out);
            ++written;
        });
        for (int32_t k = written; k < page; ++k)
            DebugLogConsole.Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), start, page);
        return;
    }
    // Stacks, queues, priorities and grids are not dumped yet: their request is answered as missing.
    if (type <= 5)
        out.Missing();
}

bool ReadCommand(int32_t sub, CRequestReader& in, CReplyWriter& out)
{
    switch (sub) {
    case 7: { // instances
        const uint32_t count = in.U32();
        out.U32(count);
        for (uint32_t k = 0; k < count && in.Fits(1, 4); ++k) {
            const int32_t id = in.S32();
            out.U32(uint32_t(id));
            CInstance* i = id >= 0 ? Instance_FindById(id) : nullptr;
            if (i == nullptr || i->IsGone()) {
                out.U32(0);
                continue;
            }
            out.U32(1);
            InstanceDump(i, out);
        }
        return true;
    }
    case 8: { // structs, by an address the runner sent: looked up, never followed
        const uint32_t count = in.U32();
        out.U32(count);
        for (uint32_t k = 0; k < count && in.Fits(1, 8); ++k) {
            const uint64_t address = in.U64();
            out.U64(address);
            TBObjectBase* o = GCTable_FindLive(uintptr_t(address));
            if (o == nullptr || o->objectKind == kObjectKindArray) {
                out.U32(0);
                continue;
            }
            out.U32(1);
            MembersByName(o, out);
        }
        return true;
    }
    case 12: { // arrays
        const uint32_t count = in.U32();
        out.U32(count);
        for (uint32_t k = 0; k < count && in.Fits(1, 12); ++k) {
            const uint64_t address = in.U64();
            in.S32();
            out.U64(address);
            TBObjectBase* o = GCTable_FindLive(uintptr_t(address));
            auto* a = o != nullptr && o->objectKind == kObjectKindArray ? static_cast<RefDynamicArrayOfRValue*>(o)
                                                                       : nullptr;
            const int32_t n = a != nullptr && a->items != nullptr ? a->length : 0;
            out.U32(uint32_t(n));
            out.U32(0);
            out.U32(uint32_t(n));
            for (int32_t e = 0; e < n; ++e)
                Debugger_WriteValue(&a->items[e], out);
        }
        return true;
    }
    case 13: { // data structures
        const uint32_t count = in.U32();
        out.U32(count);
        for (uint32_t k = 0; k < count && in.Fits(1, 12); ++k) {
            const uint32_t type = in.U32(), handle = in.U32();
            DataStructure(type, handle, in.S32(), out);
        }
        return true;
    }
    case 11: { // game state while running: globals, data-structure counts, instance list
        const int32_t flags = in.S32();
        out.U32(Debugger_IsPaused() ? 1 : 0);
        if (flags & 8)
            MembersById(g_pGlobalObject, out);
        else
            out.U32(0);
        Debugger_WritePrintBuffer(out);
        const size_t count = out.Placeholder();
        uint32_t n = 0;
        if ((flags & 1) && g_RunRoom != nullptr)
            for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next, ++n) {
                out.U32(uint32_t(i->id));
                out.U32(uint32_t(i->object_index));
            }
        out.Patch(count, n);
        return true;
    }
    default:
        return false;
    }
}

void GameDescription(CReplyWriter& out)
{
    out.U32(0x5645525F); // VER_
    out.U32(17);
    out.U32(0);
    out.U32(0x434F4445); // CODE
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    for (CCode* c = g_pFirstCode; c != nullptr; c = c->next, ++n) {
        out.U32(uint32_t(c->index));
        out.Text(c->name);
    }
    out.Patch(count, n);
    DebugLogConsole.Output("%d code buffers added (%d)\n", int(n), int(out.Size()));
    out.U32(0x4F424A5F); // OBJ_
    out.U32(uint32_t(Object_Count()));
    for (int32_t o = 0; o < Object_Count(); ++o) {
        out.U32(uint32_t(o));
        out.Text(Object_GetName(o));
    }
    out.U32(0x46554E43); // FUNC
    out.U32(uint32_t(BuiltinFunction_Count()));
    for (int32_t f = 0; f < BuiltinFunction_Count(); ++f) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine;
        int argc;
        out.Text(BuiltinFunction_GetEntry(f, &entry, &routine, &argc) && entry != nullptr ? entry->name : nullptr);
    }
}

// The instance under the mouse while the game is held.
int32_t s_picked = -1;
bool s_lastButton = false;
void PickInstance()
{
    const bool down = IO_MouseButtonDown(1, 0);
    if (down == s_lastButton)
        return;
    s_lastButton = down;
    if (!down || g_RunRoom == nullptr)
        return;
    s_picked = -1;
    const float x = Window_GetMouseRoomX(0), y = Window_GetMouseRoomY(0);
    for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next)
        if (i->IsLive() && i->CollisionPoint(x, y, true)) {
            s_picked = i->id;
            return;
        }
}

} // namespace

void App_InstallDebuggerHooks()
{
    DebuggerHooks& h = g_DebuggerHooks;
    h.setRunPaused = [](bool paused) { g_RunState.paused = paused; };
    h.setFramePacing = [](bool on) { g_RunState.framePacing = on; };
    h.bringWindowToFront = [] { Window_BringToFront(); };
    h.pumpMessages = [] { ProcessMessages(); };
    h.quitSeen = [] { return !g_Process.gameRunning; };
    h.pickInstance = PickInstance;
    h.pickedInstance = [] { return s_picked; };
    h.fpsReal = [] { return g_RunClocks.fpsReal; };
    h.fps = [] { return g_RunClocks.fps; };
    h.layered = [] { return g_GameData.layeredMode; };
    h.readCommand = ReadCommand;
    h.gameDescription = GameDescription;
    h.restart = [] { Game_Restart(); };
}
