// The bodies of the debugger's data replies and the link's wiring: they
// read the game's instances, structs, arrays, containers and tables, so
// they live above the modules that own them. Every id and address a
// request names is looked up among live objects before anything is read:
// an address is compared with the collector's table, never followed.
#include "app/app.h"

#include "code/builtin_functions.h"
#include "code/code_entry.h"
#include "code/debugger.h"
#include "code/vm.h"
#include "core/game_builtins.h"
#include "core/instance.h"
#include "core/message_pump.h"
#include "core/process.h"
#include "core/run_command.h"
#include "core/main_loop.h"
#include "core/game_data.h"
#include "core/objects.h"
#include "data/buffer_registry.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queue.h"
#include "data/ds_grid.h"
#include "data/ds_value.h"
#include "value/convert.h"
#include "value/text.h"
#include "data/ds_registry.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "draw/surface.h"
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/window_geometry.h"
#include "input/io.h"
#include "anim/timeline.h"
#include "code/script_table.h"
#include "room/camera.h"
#include "room/layer_proxy.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/array.h"
#include "value/console.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/variables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Instance variables below this id are sent by id (the game description sets it).
int32_t s_variableLimit = 0;

// Own members in slot order: the variable id, then the value dump.
void MembersById(TBObjectBase* o, CReplyWriter& out)
{
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    if (o != nullptr && TBObjectBase_HasMembers(o))
        TBObjectBase_ForEachMember(o, [&](const MemberMap::Entry& e) {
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
        if (!TBObjectBase_HasMembers(p) || p == g_pObjectPrototype || p == g_pFunctionPrototype ||
            (p->className != nullptr && std::string(p->className) == "[[Method]]"))
            continue;
        TBObjectBase_ForEachMember(p, [&](const MemberMap::Entry& e) {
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
    if (TBObjectBase_HasMembers(i))
        TBObjectBase_ForEachMember(i, [&](const MemberMap::Entry& e) {
            if (e.value == nullptr || RValue_Kind(e.value) == KIND_UNSET)
                return;
            if (e.key < s_variableLimit) {
                out.S32(e.key);
            } else {
                out.S32(-1);
                out.Text(Variable_GetName(e.key));
            }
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

// The values of a paged container: `total` values, the k-th at at(k).
template <class At>
void PagedValues(int32_t total, int32_t start, CReplyWriter& out, At&& at)
{
    const int32_t page = Paging(total, &start, out);
    for (int32_t k = 0; k < page; ++k)
        Debugger_WriteValue(at(start + k), out);
}

// A priority as a number; one of another kind (never stored by the built-ins) as 0.
double PriorityNumber(const RValue* v) { return RValue_IsNumericKind(v->kind) ? RValue_GetReal(v) : 0; }

template <class T>
T* Container(const CDS_SlotTable<T>& table, uint32_t handle)
{
    return handle < 0x7FFFFFFFu ? table.Get(int32_t(handle)) : nullptr;
}

// A grid's columns from the start: all of them for a small grid asked from
// -1, else the one column asked for (none past the width).
void GridValues(CDS_Grid* grid, int32_t start, CReplyWriter& out)
{
    out.U32(uint32_t(grid->width));
    out.U32(uint32_t(grid->height));
    int32_t columns;
    if (start < 0) {
        start = 0;
        columns = grid->CellCount() <= 400 ? grid->width : 0;
    } else {
        columns = start < grid->width ? 1 : 0;
    }
    if (grid->CellCount() == 0)
        columns = 0;
    out.U32(uint32_t(columns));
    for (int32_t x = start; x < start + columns; ++x)
        for (int32_t y = 0; y < grid->height; ++y) {
            RValue scratch;
            Debugger_WriteValue(grid->View(grid->Index(x, y), &scratch), out);
        }
}

void DataStructure(uint32_t type, uint32_t handle, int32_t start, CReplyWriter& out)
{
    out.U32(type);
    out.U32(handle);
    out.U32(uint32_t(start < 0 ? 0 : start));
    switch (type) {
    case 0:
        if (CDS_List* list = handle < 0x7FFFFFFFu ? DS_List_GetChecked(int32_t(handle)) : nullptr)
            return PagedValues(list->Size(), start, out, [&](int32_t k) { return list->GetItem(k); });
        break;
    case 1: {
        DsMutexGuard lock;
        CDS_Map* map = handle < 0x7FFFFFFFu ? DS_Map_Get(int32_t(handle)) : nullptr;
        if (map == nullptr)
            break;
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
    case 2:
        if (CDS_Stack* stack = Container(g_DSStacks, handle))
            return PagedValues(stack->Size(), start, out,
                               [&](int32_t k) { return &stack->items[stack->count - 1 - k]; });
        break;
    case 3:
        if (CDS_Queue* queue = Container(g_DSQueues, handle))
            return PagedValues(queue->Size(), start, out, [&](int32_t k) { return &queue->items[queue->head + k]; });
        break;
    case 4:
        if (CDS_Priority* priority = Container(g_DSPriorities, handle)) {
            const int32_t page = Paging(priority->Size(), &start, out);
            for (int32_t k = start; k < start + page; ++k) {
                Debugger_WriteValue(&priority->values[k], out);
                out.F64(PriorityNumber(&priority->priorities[k]));
            }
            return;
        }
        break;
    case 5:
        if (CDS_Grid* grid = Container(g_DSGrids, handle))
            return GridValues(grid, start, out);
        break;
    default:
        return;
    }
    out.Missing();
}

// The slot an element edit writes: null for a missing container or a
// position outside it. `proxy` and `kind` name the container's collector proxy.
RValue* EditSlot(uint32_t type, uint32_t handle, uint32_t position, DS_GCProxy*** proxy, int* kind,
                 void** container)
{
    const int64_t at = int64_t(position);
    auto inside = [&](int64_t size) { return at < size; };
    switch (type) {
    case 0:
        if (CDS_List* list = handle < 0x7FFFFFFFu ? DS_List_GetChecked(int32_t(handle)) : nullptr) {
            *proxy = &list->proxy, *kind = DS_KIND_LIST, *container = list;
            return inside(list->Size()) ? list->GetItem(int32_t(at)) : nullptr;
        }
        return nullptr;
    case 1:
        if (CDS_Map* map = handle < 0x7FFFFFFFu ? DS_Map_Get(int32_t(handle)) : nullptr) {
            *proxy = &map->proxy, *kind = DS_KIND_MAP, *container = map;
            RValue* slot = nullptr;
            int64_t index = 0;
            map->ForEach([&](const DS_MapEntry& e) {
                if (index++ == at)
                    slot = const_cast<RValue*>(&e.value);
            });
            return slot;
        }
        return nullptr;
    case 2:
        if (CDS_Stack* stack = Container(g_DSStacks, handle)) {
            *proxy = &stack->proxy, *kind = DS_KIND_STACK, *container = stack;
            return inside(stack->count) ? &stack->items[stack->count - 1 - at] : nullptr;
        }
        return nullptr;
    case 3:
        if (CDS_Queue* queue = Container(g_DSQueues, handle)) {
            *proxy = &queue->proxy, *kind = DS_KIND_QUEUE, *container = queue;
            return inside(queue->Size()) ? &queue->items[queue->head + at] : nullptr;
        }
        return nullptr;
    case 4:
        if (CDS_Priority* priority = Container(g_DSPriorities, handle)) {
            *proxy = &priority->proxy, *kind = DS_KIND_PRIORITY, *container = priority;
            return inside(priority->count) ? &priority->values[at] : nullptr;
        }
        return nullptr;
    default: // grids keep no value slot per cell: EditElement stores into them
        return nullptr;
    }
}

// Sub-command 17: one element of a container takes a new string or number.
bool EditElement(CRequestReader& in)
{
    const uint32_t type = in.U32(), handle = in.U32(), position = in.U32(), row = in.U32(), valueKind = in.U32();
    RValue value;
    if (valueKind == 1) {
        const std::string text = in.Text();
        RValue_CreateString(&value, text.c_str());
    } else {
        RValue_FromReal(&value, in.F64());
    }
    bool done = false;
    if (!in.Failed()) {
        std::optional<DsMutexGuard> lock;
        if (type == 1)
            lock.emplace();
        DS_GCProxy** proxy = nullptr;
        int kind = 0;
        void* container = nullptr;
        if (type == 5) {
            CDS_Grid* grid = Container(g_DSGrids, handle);
            if (grid != nullptr && grid->CellCount() > 0 && grid->Inside(int64_t(position), int64_t(row))) {
                grid->Put(grid->Index(int64_t(position), int64_t(row)), &value);
                done = true;
            }
        } else if (RValue* slot = EditSlot(type, handle, position, &proxy, &kind, &container)) {
            DS_StoreAssign(proxy, kind, container, slot, &value);
            done = true;
        }
    }
    RValue_FreeIfRef(&value);
    return done;
}

// Sub-command 16: a page of 1,024 bytes of each buffer asked for.
void Buffers(CRequestReader& in, CReplyWriter& out)
{
    const int32_t count = in.S32();
    out.U32(uint32_t(count));
    for (int32_t k = 0; k < count && in.Fits(1, 8); ++k) {
        const int32_t handle = in.S32();
        const uint32_t page = in.U32();
        out.U32(uint32_t(handle));
        const Buffer_Standard* b = Buffer_Get(handle);
        if (b == nullptr || b->data == nullptr || b->size <= 0) {
            out.Missing();
            continue;
        }
        out.U32(uint32_t(b->size));
        out.U32(uint32_t(b->type));
        out.U32(uint32_t(b->alignment));
        out.U32(uint32_t(b->position));
        int64_t offset = int64_t(page) * 1024;
        if (offset >= b->size)
            offset = int64_t((b->size - 1) / 1024) * 1024;
        out.U32(uint32_t(offset));
        const int64_t n = std::clamp<int64_t>(b->size - offset, 0, 1024);
        out.U32(uint32_t(n));
        out.Raw(b->data + offset, size_t(n));
    }
}

// The whole image of a texture in the 8-bit RGBA format, or false.
bool WriteImage(GRTexture* texture, int32_t textureId, int32_t surfaceId, CReplyWriter& out)
{
    if (texture == nullptr || texture->format != GRTexFmt_RGBA8 || texture->width <= 0 || texture->height <= 0)
        return false;
    uint8_t* pixels = GR_Surface_ReadPixels(texture, 0, 0, texture->width, texture->height);
    if (pixels == nullptr)
        return false;
    const size_t bytes = size_t(texture->width) * size_t(texture->height) * 4;
    out.S32(textureId);
    out.S32(surfaceId);
    out.U32(uint32_t(texture->width));
    out.U32(uint32_t(texture->height));
    out.U32(uint32_t(bytes));
    out.Raw(pixels, bytes);
    std::free(pixels);
    return true;
}

// Sub-command 18: texture pages and surfaces read back whole.
void Textures(CRequestReader& in, CReplyWriter& out)
{
    const int32_t count = in.S32();
    out.U32(uint32_t(count));
    for (int32_t k = 0; k < count && in.Fits(1, 8); ++k) {
        const int32_t id = in.S32();
        const bool isTexture = in.U32() != 0;
        bool written = false;
        if (GR_Device != nullptr) {
            if (isTexture) {
                GR_Batch_Flush();
                written = WriteImage(Texture_GetTexture(id), id, -1, out);
            } else if (Surface_Exists(id)) {
                const int32_t texture = Surface_GetTexture(id);
                written = WriteImage(Texture_GetTexture(texture), texture, id, out);
            }
        }
        if (!written)
            out.S32(-1);
    }
}

// The globals: game variables (ids from 100000) that hold plain values.
void Globals(bool wanted, CReplyWriter& out)
{
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    if (wanted && g_pGlobalObject != nullptr && TBObjectBase_HasMembers(g_pGlobalObject))
        TBObjectBase_ForEachMember(g_pGlobalObject, [&](const MemberMap::Entry& e) {
            if (e.value == nullptr || e.key < kVariableIdBase || RValue_Kind(e.value) == KIND_UNSET)
                return;
            if (RValue_Kind(e.value) == KIND_OBJECT && e.value->obj != nullptr &&
                (e.value->obj->objectKind == kObjectKindCallable || e.value->obj->objectKind == kObjectKindContainer))
                return;
            out.S32(e.key - kVariableIdBase);
            Debugger_WriteValue(e.value, out);
            ++n;
        });
    out.Patch(count, n);
}

void ContainerCounts(CReplyWriter& out)
{
    for (int32_t n : {g_DSLists.count, g_DSStacks.count, g_DSMaps.count, g_DSQueues.count, g_DSPriorities.count,
                      g_DSGrids.count})
        out.U32(uint32_t(n));
}

void InstanceList(bool wanted, CReplyWriter& out)
{
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    if (wanted && g_RunRoom != nullptr)
        for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next, ++n) {
            out.U32(uint32_t(i->id));
            out.U32(uint32_t(i->object_index));
        }
    out.Patch(count, n);
}

// Self or other of a paused run: an instance by its id, anything else as an object value.
void WriteScope(TBObjectBase* scope, CReplyWriter& out)
{
    if (scope != nullptr && scope->objectKind == kObjectKindInstance) {
        out.U32(uint32_t(static_cast<CInstance*>(scope)->id));
        return;
    }
    out.Missing();
    RValue v;
    if (scope != nullptr) {
        RValue_Set(&v, KIND_OBJECT, 0);
        v.obj = scope;
    } else {
        RValue_InitUnset(&v);
    }
    Debugger_WriteValue(&v, out);
}

void WriteArguments(const DebuggerFrame& f, CReplyWriter& out)
{
    out.U32(uint32_t(f.argc));
    for (int32_t a = 0; a < f.argc && f.args != nullptr; ++a)
        Debugger_WriteValue(&f.args[a], out);
}

// The paused byte-code position: the current run, its self and, with flag
// bit 6, the call stack (every caller outwards).
void PausedRun(int32_t flags, CReplyWriter& out)
{
    std::vector<DebuggerFrame> frames(kDebuggerFrameLimit);
    const int32_t n = g_DebuggerInterpreterHooks.pausedFrames != nullptr
                          ? g_DebuggerInterpreterHooks.pausedFrames(frames.data(), int32_t(frames.size()))
                          : 0;
    if (n <= 0) {
        out.U64(~uint64_t(0));
        return;
    }
    const DebuggerFrame& current = frames[0];
    out.U64(current.codeAddress);
    out.U32(uint32_t(current.pc));
    WriteScope(current.self, out);
    WriteScope(current.other, out);
    MembersById(flags & 16 ? current.locals : nullptr, out);
    if ((flags & 32) && current.self != nullptr && current.self->objectKind == kObjectKindInstance) {
        out.U32(1);
        InstanceDump(static_cast<CInstance*>(current.self), out);
    } else {
        out.U32(0);
    }
    if (!(flags & 64)) {
        out.Missing();
        return;
    }
    WriteArguments(current, out);
    out.U32(uint32_t(n - 1));
    for (int32_t k = 1; k < n; ++k) {
        const DebuggerFrame& f = frames[size_t(k)];
        out.U64(f.codeAddress);
        out.U32(uint32_t(f.pc));
        WriteScope(f.self, out);
        WriteScope(f.other, out);
        WriteArguments(f, out);
        MembersById(f.locals, out);
    }
}

void SurfaceEntry(const SurfaceRecord& r, void* context)
{
    auto* out = static_cast<CReplyWriter*>(context);
    out->S32(r.id);
    out->S32(r.texture);
}

// The texture pages loaded and the surfaces (flag bit 2).
void TexturesAndSurfaces(bool wanted, CReplyWriter& out)
{
    const size_t pages = out.Placeholder(), surfaces = out.Placeholder();
    if (!wanted)
        return;
    uint32_t n = 0;
    for (int id = 0; id < Texture_Count(); ++id)
        if (const TextureRecord* r = Texture_GetRecord(id); r != nullptr && r->texture != nullptr) {
            out.S32(id);
            ++n;
        }
    out.Patch(pages, n);
    const size_t before = out.Size();
    Surfaces_ForEach(SurfaceEntry, &out);
    out.Patch(surfaces, uint32_t((out.Size() - before) / 8));
}

// Sub-command 11: the whole state, paused or running.
void GameState(CRequestReader& in, CReplyWriter& out)
{
    const int32_t flags = in.S32();
    const bool paused = Debugger_IsPaused();
    out.U32(paused ? 1 : 0);
    if (!paused) {
        Globals(flags & 8, out);
        ContainerCounts(out);
        InstanceList(flags & 1, out);
        return;
    }
    Debugger_WriteMemory(out);
    PausedRun(flags, out);
    Globals(flags & 8, out);
    Debugger_WritePrintBuffer(out);
    ContainerCounts(out);
    InstanceList(flags & 1, out);
    if (flags & 2) {
        uint32_t states[35];
        out.U32(38);
        RenderState_WriteToBuffer(states);
        for (uint32_t w : states)
            out.U32(w);
        out.U32(Draw_GetColour() & 0xFFFFFFu);
        out.U32(uint32_t(std::lround(Draw_GetAlpha() * 255.0f)));
        out.U32(0);
    } else {
        out.U32(0);
    }
    TexturesAndSurfaces(flags & 4, out);
    Debugger_WriteErrorText(out);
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
    case 10:
        Debugger_EvaluateWatches(in, out);
        return true;
    case 11:
        GameState(in, out);
        return true;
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
    case 16:
        Buffers(in, out);
        return true;
    case 17:
        out.U32(EditElement(in) ? 1 : 0);
        return true;
    case 18:
        Textures(in, out);
        return true;
    default:
        return false;
    }
}

// The address a debugger names an entry's code by (0 for an entry without byte code).
uint64_t CodeAddress(const CCode* c)
{
    return c != nullptr && c->byteCode != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(c->byteCode->code)) : 0;
}

// An entry as u32 code index and u64 code address, or missing.
void CodeRef(const CCode* c, CReplyWriter& out)
{
    if (c == nullptr) {
        out.Missing();
        return;
    }
    out.U32(uint32_t(c->index));
    out.U64(CodeAddress(c));
}

void ObjectsSection(CReplyWriter& out)
{
    out.U32(0x4F424A5F); // OBJ_
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    for (int32_t index = 0; index < Object_Count(); ++index) {
        const CObject* o = Object_Lookup(index);
        if (o == nullptr)
            continue;
        ++n;
        out.U32(uint32_t(index));
        out.U32(o->flags);
        out.U32(uint32_t(o->spriteIndex));
        out.U32(uint32_t(o->maskIndex));
        out.U32(uint32_t(o->depth));
        out.U32(uint32_t(o->parentIndex));
        out.Text(o->name);
        // The object's own events by type (inherited ones are its ancestors').
        for (int32_t type = 0; type < 15; ++type) {
            const size_t events = out.Placeholder();
            uint32_t e = 0;
            o->events.ForEach([&](const EventMap::Entry& entry) {
                const uint64_t key = entry.key;
                CEvent* event = entry.value;
                if (int32_t(key >> 32) != type || event == nullptr || event->objectIndex != index)
                    return;
                out.U32(uint32_t(key));
                const CCode* code = Event_Code(event);
                out.U32(code != nullptr ? uint32_t(code->index) : 0xFFFFFFFFu);
                out.U64(CodeAddress(code));
                out.Text(code != nullptr ? code->name : nullptr);
                ++e;
            });
            out.Patch(events, e);
        }
    }
    out.Patch(count, n);
}

void ScriptsSection(CReplyWriter& out)
{
    out.U32(0x53435254); // SCRT
    out.U32(uint32_t(Script_Count()));
    for (int32_t k = 0; k < Script_Count(); ++k) {
        const CScript* script = Script_Get(k);
        const CCode* c = script != nullptr ? Script_GetCode(script) : nullptr;
        if (c == nullptr) {
            out.Missing();
        } else {
            out.U32(uint32_t(c->index) & 0x7FFFFFFFu);
            const uint64_t start = CodeAddress(c);
            out.U64(start);
            out.U64(start + (c->byteCode != nullptr ? uint64_t(c->byteCode->size) : 0));
        }
        out.Text(Script_GetName(k));
    }
}

void FunctionsSection(CReplyWriter& out)
{
    out.U32(0x46554E43); // FUNC
    out.U32(uint32_t(BuiltinFunction_Count()));
    for (int32_t f = 0; f < BuiltinFunction_Count(); ++f) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine;
        int argc;
        out.Text(BuiltinFunction_GetEntry(f, &entry, &routine, &argc) && entry != nullptr ? entry->name : nullptr);
    }
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    for (int32_t v = 0; v < Variable_MemberNameCount(); ++v)
        if (const char* name = Variable_GetName(kVariableIdBase + v); name != nullptr && name != kUnknownVariable) {
            out.S32(kVariableIdBase + v);
            out.Text(name);
            ++n;
        }
    out.Patch(count, n);
    s_variableLimit = kVariableIdBase + Variable_MemberNameCount();
}

// Room creation code and the creation code of the instances placed in rooms.
void RoomCodeSection(CReplyWriter& out)
{
    out.U32(0x43434F44); // CCOD
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    for (int32_t r = 0; r < Room_Count(); ++r) {
        const CRoom* room = Room_Get(r);
        if (room == nullptr)
            continue;
        ++n;
        out.Text(Room_GetName(r));
        CodeRef(room->creationCode >= 0 ? CodeEntry_Get(room->creationCode) : nullptr, out);
        const size_t placed = out.Placeholder();
        uint32_t m = 0;
        for (int32_t k = 0; room->instanceRecords != nullptr && k < room->instanceRecords->count; ++k) {
            const RoomInstanceRecord* i = room->instanceRecords->items[k];
            const CCode* c = i != nullptr && i->id >= 0 && i->creationCode >= 0 ? CodeEntry_Get(i->creationCode)
                                                                                : nullptr;
            if (c == nullptr)
                continue;
            CodeRef(c, out);
            out.Text(nullptr); // no debug file: no instance names
            out.U32(uint32_t(i->id));
            ++m;
        }
        out.Patch(placed, m);
    }
    out.Patch(count, n);
}

// The code of a timeline moment: a game-data event, or a script's code.
const CCode* MomentCode(CTimeLine::MomentCode m)
{
    if (m == 0)
        return nullptr;
    if (m & 1) {
        const CScript* script = Script_Get(int32_t(intptr_t(m) >> 1));
        return script != nullptr ? Script_GetCode(script) : nullptr;
    }
    return Event_Code(reinterpret_cast<CEvent*>(m));
}

void TimelinesSection(CReplyWriter& out)
{
    out.U32(0x544D4C4E); // TMLN
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    for (int32_t t = 0; t < TimeLine_Count(); ++t) {
        const CTimeLine* line = TimeLine_Data(t);
        if (line == nullptr)
            continue;
        ++n;
        out.Text(TimeLine_GetName(t));
        out.U32(uint32_t(line->MomentCount()));
        for (int32_t k = 0; k < line->MomentCount(); ++k) {
            out.U32(uint32_t(line->GetMomentTime(k)));
            const CCode* c = MomentCode(line->GetMomentEvent(k));
            out.U32(c != nullptr ? uint32_t(c->index) : 0xFFFFFFFFu);
            out.U64(CodeAddress(c));
        }
    }
    out.Patch(count, n);
}

void GameDescription(CReplyWriter& out)
{
    out.U32(0x5645525F); // VER_
    out.U32(17);
    out.U32(0);
    out.U32(0x434F4445); // CODE
    const size_t count = out.Placeholder();
    uint32_t n = 0;
    for (CCode* c = CodeList_First(); c != nullptr; c = c->next, ++n) {
        out.U32(uint32_t(c->index));
        out.Text(c->name);
    }
    out.Patch(count, n);
    DebugLogConsole.Output("%d code buffers added (%d)\n", int(n), int(out.Size()));
    ObjectsSection(out);
    ScriptsSection(out);
    FunctionsSection(out);
    RoomCodeSection(out);
    TimelinesSection(out);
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

// The code address of an entry named by the pointer the interpreter reports (entries share
// their name's storage with the game image, so the pointer names the code).
uint64_t CodeAddressOfName(const char* name)
{
    for (const CCode* c = CodeList_First(); c != nullptr; c = c->next)
        if (c->name == name && c->byteCode != nullptr)
            return CodeAddress(c);
    return 0;
}

// The interpreter's held functions, innermost first, as the replies write them.
int32_t PausedFrames(DebuggerFrame* frames, int32_t capacity)
{
    const std::vector<VMDebugFrame> held = VM_DebugFrames();
    const int32_t n = std::min(int32_t(held.size()), capacity);
    for (int32_t k = 0; k < n; ++k) {
        const VMDebugFrame& f = held[size_t(k)];
        frames[k] = DebuggerFrame{CodeAddressOfName(f.name), f.offset, f.self,          f.other,
                                  f.argumentCount,           f.arguments, f.locals};
    }
    return n;
}

// Self and other of a snippet while no byte code runs: one bare instance for the process.
CInstance* s_dummy = nullptr;
CInstance* DummyInstance()
{
    if (s_dummy == nullptr)
        s_dummy = new CInstance(0, 0, Instance_NextId(), 0, false);
    return s_dummy;
}

} // namespace

void App_InstallDebuggerHooks()
{
    DebuggerHooks& h = g_DebuggerHooks;
    h.setRunPaused = [](bool paused) { g_RunState.paused = paused; };
    h.setFramePacing = [](bool on) { g_RunState.framePacing = on; };
    h.bringWindowToFront = [] { Window_BringToFront(); };
    h.pumpMessages = [] { ProcessMessages(); };
    h.quitSeen = [] { return g_Process.quitReceived; }; // the window was closed
    h.pickInstance = PickInstance;
    h.pickedInstance = [] { return s_picked; };
    h.fpsReal = [] { return g_RunClocks.fpsReal; };
    h.fps = [] { return g_RunClocks.fps; };
    h.layered = [] { return g_GameData.layeredMode; };
    h.readCommand = ReadCommand;
    h.gameDescription = GameDescription;
    h.restart = [] { Game_Restart(); };
    h.snippetSelf = [] { return static_cast<TBObjectBase*>(DummyInstance()); };
    g_DebuggerInterpreterHooks.pausedFrames = PausedFrames;
    g_VMDebugHooks.evaluateCondition = Debugger_EvaluateCondition;
    // The runner's own instances that no room list holds: the collector must reach them.
    g_GCHooks.runnerRoots = [](TBObjectBase* roots[3]) {
        int n = 0;
        for (CInstance* i : {Layer_ScriptInstance(), Camera_ScriptInstance(), s_dummy})
            if (i != nullptr)
                roots[n++] = i;
        return n;
    };
}
