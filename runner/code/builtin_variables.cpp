#include "code/builtin_variables.h"

#include "value/console.h"
#include "value/hash_map.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/text.h"
#include "value/variables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

BuiltinVariableHooks g_BuiltinVariableHooks{};

namespace {

BuiltinVariableEntry g_Entries[kBuiltinVariableMax];
bool g_Owned[kBuiltinVariableMax]; // the entry's name is its own copy (an entry added past the order)
int32_t g_Count = 0;
int32_t g_FirstGlobalId = 0;
int32_t g_OrderCount = 0;        // the entries below are the registration order's, copied whole
CHashStringMap<int32_t> g_Names; // the names registered one by one

struct PendingBind {
    const BuiltinVariableRoutines* routines;
    int32_t count;
};
CGrowList<PendingBind> g_Pending;

uint8_t* g_GameVariableFlags = nullptr;
int32_t g_GameVariableFlagCount = 0;

// A variable of the registration order; `settable` marks the starred ones.
struct OrderEntry {
    const char* name;
    bool settable;
};

// The instance group, ids from 0.
constexpr OrderEntry kInstanceGroup[] = {
    {"x", true}, {"y", true}, {"xprevious", true}, {"yprevious", true}, {"xstart", true}, {"ystart", true},
    {"hspeed", true}, {"vspeed", true}, {"direction", true}, {"speed", true}, {"friction", true}, {"gravity", true},
    {"gravity_direction", true}, {"in_collision_tree", false}, {"object_index", false}, {"id", false},
    {"alarm", true}, {"solid", true}, {"visible", true}, {"managed", false}, {"persistent", true}, {"depth", true},
    {"bbox_left", false}, {"bbox_right", false}, {"bbox_top", false}, {"bbox_bottom", false},
    {"sprite_index", true}, {"image_index", true}, {"image_single", true}, {"image_number", false},
    {"sprite_width", false}, {"sprite_height", false}, {"sprite_xoffset", false}, {"sprite_yoffset", false},
    {"image_xscale", true}, {"image_yscale", true}, {"image_angle", true}, {"image_alpha", true},
    {"image_blend", true}, {"image_speed", true}, {"mask_index", true}, {"path_index", false},
    {"path_position", true}, {"path_positionprevious", true}, {"path_speed", true}, {"path_scale", true},
    {"path_orientation", true}, {"path_endaction", true}, {"timeline_index", true}, {"timeline_position", true},
    {"timeline_speed", true}, {"timeline_running", true}, {"timeline_loop", true}, {"async_load", false},
    {"event_data", false}, {"phy_rotation", true}, {"phy_position_x", true}, {"phy_position_y", true},
    {"phy_angular_velocity", true}, {"phy_linear_velocity_x", true}, {"phy_linear_velocity_y", true},
    {"phy_speed_x", true}, {"phy_speed_y", true}, {"phy_angular_damping", true}, {"phy_linear_damping", true},
    {"phy_bullet", true}, {"phy_fixed_rotation", true}, {"phy_active", true}, {"phy_mass", false},
    {"phy_inertia", false}, {"phy_com_x", false}, {"phy_com_y", false}, {"phy_speed", false},
    {"phy_dynamic", false}, {"phy_kinematic", false}, {"phy_sleeping", false}, {"phy_position_xprevious", false},
    {"phy_position_yprevious", false}, {"phy_collision_points", false}, {"phy_collision_x", false},
    {"phy_collision_y", false}, {"phy_col_normal_x", false}, {"phy_col_normal_y", false}, {"display_aa", false},
    {"delta_time", false}, {"webgl_enabled", false}, {"layer", true}, {"in_sequence", false},
    {"sequence_instance", false}, {"drawn_by_sequence", true},
};

// The global group, from the first global id. `background_color` and
// `background_colour` (and the `showcolor` pair) are separate entries that
// their module binds to the same routines.
constexpr OrderEntry kGlobalGroup[] = {
    {"argument_relative", false}, {"argument", true}, {"argument0", true}, {"argument1", true},
    {"argument2", true}, {"argument3", true}, {"argument4", true}, {"argument5", true}, {"argument6", true},
    {"argument7", true}, {"argument8", true}, {"argument9", true}, {"argument10", true}, {"argument11", true},
    {"argument12", true}, {"argument13", true}, {"argument14", true}, {"argument15", true},
    {"argument_count", false}, {"debug_mode", false}, {"pointer_invalid", false}, {"pointer_null", false},
    {"undefined", false}, {"NaN", false}, {"infinity", false}, {"room", true}, {"room_first", false},
    {"room_last", false}, {"transition_kind", true}, {"transition_steps", true}, {"score", true},
    {"lives", true}, {"health", true}, {"game_id", false}, {"game_display_name", false},
    {"game_project_name", false}, {"game_save_id", false}, {"working_directory", false},
    {"temp_directory", false}, {"program_directory", false}, {"instance_count", false}, {"instance_id", false},
    {"room_width", true}, {"room_height", true}, {"room_caption", true}, {"room_speed", true},
    {"room_persistent", true}, {"background_color", true}, {"background_showcolor", true},
    {"background_colour", true}, {"background_showcolour", true}, {"background_visible", true},
    {"background_foreground", true}, {"background_index", true}, {"background_x", true}, {"background_y", true},
    {"background_width", false}, {"background_height", false}, {"background_htiled", true},
    {"background_vtiled", true}, {"background_xscale", true}, {"background_yscale", true},
    {"background_hspeed", true}, {"background_vspeed", true}, {"background_blend", true},
    {"background_alpha", true}, {"view_enabled", true}, {"view_current", false}, {"view_visible", true},
    {"view_xview", true}, {"view_yview", true}, {"view_wview", true}, {"view_hview", true}, {"view_xport", true},
    {"view_yport", true}, {"view_wport", true}, {"view_hport", true}, {"view_angle", true},
    {"view_hborder", true}, {"view_vborder", true}, {"view_hspeed", true}, {"view_vspeed", true},
    {"view_object", true}, {"view_surface_id", true}, {"view_camera", true}, {"mouse_x", false},
    {"mouse_y", false}, {"mouse_button", true}, {"mouse_lastbutton", true}, {"keyboard_key", true},
    {"keyboard_lastkey", true}, {"keyboard_lastchar", true}, {"keyboard_string", true},
    {"cursor_sprite", true}, {"show_score", true}, {"show_lives", true}, {"show_health", true},
    {"caption_score", true}, {"caption_lives", true}, {"caption_health", true}, {"fps", false},
    {"fps_real", false}, {"current_time", false}, {"current_year", false}, {"current_month", false},
    {"current_day", false}, {"current_weekday", false}, {"current_hour", false}, {"current_minute", false},
    {"current_second", false}, {"event_type", false}, {"event_number", false}, {"event_object", false},
    {"event_action", false}, {"error_occurred", true}, {"error_last", true}, {"application_surface", false},
    {"font_texture_page_size", true}, {"audio_bus_main", false},
};

// The read-only variables of the OS, rollback and wallpaper modules, in the
// order those modules register them after the global group.
constexpr OrderEntry kOSGroup[] = {
    {"os_type", false}, {"os_device", false}, {"os_version", false},
    {"os_browser", false}, {"browser_width", false}, {"browser_height", false},
};
constexpr OrderEntry kRollbackGroup[] = {
    {"rollback_current_frame", false}, {"rollback_confirmed_frame", false}, {"rollback_event_id", false},
    {"rollback_event_param", false}, {"rollback_game_running", false}, {"rollback_api_server", false},
};
constexpr OrderEntry kWallpaperGroup[] = {{"wallpaper_config", false}};

// Stand-ins until the owning module binds its routines: reads give
// undefined, writes change nothing.
bool UnboundGet(CInstance*, int32_t, RValue* out)
{
    RValue_Set(out, KIND_UNDEFINED, 0);
    return true;
}
bool UnboundSet(CInstance*, int32_t, const RValue*)
{
    return true;
}

template <int N>
void RegisterOrder(const OrderEntry (&order)[N])
{
    for (const OrderEntry& e : order)
        BuiltinVariable_Add(e.name, UnboundGet, e.settable ? UnboundSet : nullptr, e.settable);
}

// The registration order is the same for every run: its entries (names
// kept as the order's own texts) and its name index are made once a
// process, and each table made after starts as a copy of them. Rebuilding
// them at every run's start was a twentieth of the game's load.
struct FixedOrder {
    BuiltinVariableEntry entries[kBuiltinVariableMax];
    int32_t count = 0;
    int32_t firstGlobalId = 0;
    CHashStringMap<int32_t> names;
};

template <int N>
void AppendOrder(FixedOrder* fixed, const OrderEntry (&order)[N])
{
    // The order's names lie in the program's read-only data, cold at a
    // process's first table, and each is hashed into the index: each is
    // asked for kNameLead entries ahead (a prefetch, which never faults).
    constexpr int kNameLead = 8;
    for (int i = 0; i < N; ++i) {
        if (i + kNameLead < N)
            __builtin_prefetch(order[i + kNameLead].name);
        const OrderEntry& e = order[i];
        BuiltinVariableEntry& entry = fixed->entries[fixed->count];
        entry.name = const_cast<char*>(e.name); // read only
        entry.getter = UnboundGet;
        entry.setter = e.settable ? UnboundSet : nullptr;
        entry.settable = e.settable;
        // A name repeated later in the order would take the later id, as a
        // table registered entry by entry gives it.
        fixed->names.Insert(e.name, fixed->count);
        ++fixed->count;
    }
}

// Made at the first table a process makes and never destroyed: the
// process's later runs use it until it ends. Null while it cannot be made
// (no memory for its index): the table is then registered entry by entry.
const FixedOrder* Fixed()
{
    static FixedOrder* fixed = nullptr;
    if (fixed != nullptr)
        return fixed;
    constexpr size_t kOrderCount = std::size(kInstanceGroup) + std::size(kGlobalGroup) + std::size(kOSGroup) +
                                   std::size(kRollbackGroup) + std::size(kWallpaperGroup);
    static_assert(kOrderCount <= size_t(kBuiltinVariableMax) && kOrderCount < 512 * 6 / 10);
    auto* f = new FixedOrder;
    if (!f->names.Init(512)) { // never grown: under 0.6 of the slots
        delete f;
        return nullptr;
    }
    AppendOrder(f, kInstanceGroup);
    f->firstGlobalId = f->count;
    AppendOrder(f, kGlobalGroup);
    AppendOrder(f, kOSGroup);
    AppendOrder(f, kRollbackGroup);
    AppendOrder(f, kWallpaperGroup);
    fixed = f;
    return fixed;
}

// Frees the names registered one by one and empties the entries (those
// past the count are empty already).
void ClearEntries()
{
    for (int32_t i = 0; i < g_Count; ++i) {
        if (g_Owned[i])
            Memory_Free(g_Entries[i].name);
        g_Entries[i] = BuiltinVariableEntry{};
        g_Owned[i] = false;
    }
    g_Names.Free();
}

void BindAt(int32_t id, const BuiltinVariableRoutines& r)
{
    if (id < 0)
        return;
    BuiltinVariableEntry& e = g_Entries[id];
    if (r.getter != nullptr)
        e.getter = r.getter;
    if (e.settable && r.setter != nullptr)
        e.setter = r.setter;
}

void ApplyBind(const BuiltinVariableRoutines* routines, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        BindAt(BuiltinVariable_Lookup(routines[i].name), routines[i]);
}

// The ids a module's routines found in a table that is the order's copy:
// every run's start binds the same arrays over the same order, so each name
// is looked up once a process. A row whose name is another text than the
// one remembered (another array at the same place) is looked up again.
struct BoundIds {
    const BuiltinVariableRoutines* routines;
    std::vector<std::pair<const char*, int32_t>> ids; // {the name looked up, its id}
};

void ApplyBindOverTheOrder(const BuiltinVariableRoutines* routines, int32_t count)
{
    static std::vector<BoundIds>& memo = *new std::vector<BoundIds>; // never destroyed
    BoundIds* m = nullptr;
    for (BoundIds& b : memo)
        if (b.routines == routines)
            m = &b;
    if (m == nullptr)
        m = &memo.emplace_back(BoundIds{routines, {}});
    if (m->ids.size() < size_t(count))
        m->ids.resize(size_t(count), {nullptr, -1});
    for (int32_t i = 0; i < count; ++i) {
        const BuiltinVariableRoutines& r = routines[i];
        auto& [name, id] = m->ids[size_t(i)];
        if (name != r.name || name == nullptr) {
            name = r.name;
            id = BuiltinVariable_Lookup(r.name);
        }
        BindAt(id, r);
    }
}

int BuiltinIndexHook(const char* name, uint32_t hash)
{
    return BuiltinVariable_LookupHashed(name, hash);
}

const char* BuiltinNameHook(int index)
{
    return index >= 0 && index < g_Count ? g_Entries[index].name : nullptr;
}

} // namespace

void BuiltinVariable_InitTable()
{
    ClearEntries();
    g_Count = g_OrderCount = 0;
    if (const FixedOrder* fixed = Fixed()) {
        std::copy_n(fixed->entries, fixed->count, g_Entries);
        g_Count = g_OrderCount = fixed->count;
        g_FirstGlobalId = fixed->firstGlobalId;
    } else {
        BuiltinVariable_RegisterInstance();
        BuiltinVariable_RegisterGlobals();
    }
    for (int32_t i = 0; i < g_Pending.count; ++i)
        (g_OrderCount == g_Count ? ApplyBindOverTheOrder : ApplyBind)(g_Pending[i].routines, g_Pending[i].count);
    g_VariableHooks.builtinIndex = BuiltinIndexHook;
    g_VariableHooks.builtinName = BuiltinNameHook;
}

void BuiltinVariable_RegisterInstance()
{
    RegisterOrder(kInstanceGroup);
}

void BuiltinVariable_RegisterGlobals()
{
    g_FirstGlobalId = g_Count;
    RegisterOrder(kGlobalGroup);
    RegisterOrder(kOSGroup);       // OSVariables_Register
    RegisterOrder(kRollbackGroup); // Rollback_RegisterVariables
    RegisterOrder(kWallpaperGroup); // Wallpaper_RegisterVariables
}

void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter, bool)
{
    if (g_Count >= kBuiltinVariableMax) {
        if (g_BuiltinVariableHooks.messageBox != nullptr)
            g_BuiltinVariableHooks.messageBox("INTERNAL ERROR: Adding too many variables");
        else
            ErrorConsole.Output("INTERNAL ERROR: Adding too many variables\n");
        return;
    }
    BuiltinVariableEntry& e = g_Entries[g_Count];
    if (g_Owned[g_Count])
        Memory_Free(e.name);
    char* copy = String_Duplicate(name);
    e.name = copy;
    g_Owned[g_Count] = true;
    e.getter = getter;
    e.setter = setter;
    e.settable = setter != nullptr;
    if (g_Names.entries == nullptr)
        g_Names.Init(128);
    g_Names.Insert(copy, g_Count); // keyed by the entry's own copy: the caller's text may go
    ++g_Count;
}

void BuiltinVariable_FreeTable()
{
    ClearEntries();
    g_Count = g_OrderCount = 0;
    g_FirstGlobalId = 0;
    g_Pending.Free();
    g_VariableHooks.builtinIndex = nullptr;
    g_VariableHooks.builtinName = nullptr;
    GameVariable_FreeFlags();
}

int32_t BuiltinVariable_Lookup(const char* name)
{
    return BuiltinVariable_LookupHashed(name, 0);
}

int32_t BuiltinVariable_LookupHashed(const char* name, uint32_t hash)
{
    if (name == nullptr || (g_Names.used == 0 && g_OrderCount == 0))
        return -1;
    // Both maps keep the variable name maps' hash: the name is hashed once.
    if (hash == 0)
        hash = CHashStringMap<int32_t>::StoredHash(name);
    // A name registered after the order's copy wins over the order's entry
    // of that name, as the later registration of a name does.
    if (g_Names.used > 0)
        if (const auto* e = g_Names.FindHashed(name, hash))
            return e->value;
    if (g_OrderCount == 0)
        return -1;
    const auto* e = Fixed()->names.FindHashed(name, hash);
    return e != nullptr ? e->value : -1;
}

const char* BuiltinVariable_GetName(int32_t id)
{
    return id >= 0 && id < g_Count ? g_Entries[id].name : "<unknown built-in variable>";
}

int32_t BuiltinVariable_Count()
{
    return g_Count;
}

int32_t BuiltinVariable_FirstGlobalId()
{
    return g_FirstGlobalId;
}

const BuiltinVariableEntry* BuiltinVariable_Entry(int32_t id)
{
    return id >= 0 && id < g_Count ? &g_Entries[id] : nullptr;
}

bool BuiltinVariable_Read(CInstance* self, int32_t id, int32_t index, RValue* out)
{
    if (uint32_t(id) > uint32_t(kBuiltinVariableIdLimit - 1))
        return false;
    out->kind = KIND_UNSET;
    return g_Entries[id].getter(self, index, out);
}

bool BuiltinVariable_Write(CInstance* self, int32_t id, int32_t index, const RValue* value)
{
    if (uint32_t(id) > uint32_t(kBuiltinVariableIdLimit - 1))
        return false;
    return g_Entries[id].setter(self, index, value);
}

void BuiltinVariable_Bind(const BuiltinVariableRoutines* routines, int32_t count)
{
    g_Pending.Push(PendingBind{routines, count});
    if (g_Count > 0)
        ApplyBind(routines, count);
}

// --- the game variables' flag bytes ---------------------------------------------------------

void GameVariable_InitFlags(int32_t count)
{
    GameVariable_FreeFlags();
    if (count <= 0)
        return;
    g_GameVariableFlags = static_cast<uint8_t*>(Memory_Alloc(size_t(count), MEM_HERE, true));
    g_GameVariableFlagCount = g_GameVariableFlags != nullptr ? count : 0;
}

void GameVariable_FreeFlags()
{
    Memory_Free(g_GameVariableFlags);
    g_GameVariableFlags = nullptr;
    g_GameVariableFlagCount = 0;
}

int32_t GameVariable_FlagCount()
{
    return g_GameVariableFlagCount;
}

uint8_t GameVariable_GetFlags(int32_t id)
{
    const int64_t at = int64_t(id) - kVariableIdBase;
    return at >= 0 && at < g_GameVariableFlagCount ? g_GameVariableFlags[at] : 0;
}

uint8_t* GameVariable_FlagBytes()
{
    return g_GameVariableFlags;
}
