// _ITEMS: the owned-item record and its slots, stats by level and
// experience, kinds, groups, elements and presentation, and the item
// definitions read from the records the import wrote.
#include "state.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace _ITEMS {

using namespace kit;

namespace {

constexpr int32_t kNoone = -4;
constexpr int32_t kItemCount = 242;
constexpr int32_t kFallbackSprite = 110; // the item sheet's "no picture" sprite
constexpr int32_t kFallbackSound = 44;    // the item sound every item without its own plays

struct Slots {
    const Var* array;
    int32_t bound; // the arrays always have these lengths
};
const Slots kInHand{&v_HUD_items, 4}, kEquipment{&v_HUD_equip, 3}, kInventory{&v_INVENTORY_SLOTS, 242};

Value Find(const Slots& s, const Value& id)
{
    const Value slots = global[*s.array].Get();
    for (int32_t i = 0; i < s.bound; ++i)
        if (Equal(slots.At(i).Get(v_ID), id))
            return i;
    return -1;
}

Value GetFrom(const Slots& s, const Value& id)
{
    const Value pos = Find(s, id);
    return Greater(pos, -1) ? global[*s.array].Get().At(pos.Int()) : Value(kNoone);
}

Value Definition(Self self, const Value& id)
{
    return f_ds_list_find_value(self, game::ObjectVar_Get(obj::o_Controller_main, v_items_list), id);
}

Value ItemGet(Self self, const Value& id) { return script::item_get(self, self, id); }

// --- kinds -------------------------------------------------------------------------------------------

struct KindRow {
    const char* text;
    const char* nameKey;
};
// Codes 1 to 12 by position; code 0 for every other text.
const KindRow kKinds[] = {
    {"", "UI_ITEM_KIND_NONE"},
    {"SWORD", "UI_ITEM_KIND_SWORD"},
    {"DAGGER", "UI_ITEM_KIND_DAGGER"},
    {"AXE", "UI_ITEM_KIND_AXE"},
    {"HAMMER", "UI_ITEM_KIND_HAMMER"},
    {"PROJECTILE", "UI_ITEM_KIND_PROJECTILE"},
    {"BOW", "UI_ITEM_KIND_BOW"},
    {"CON-FOOD", "UI_ITEM_KIND_CON_FOOD"},
    {"CON-POTION", "UI_ITEM_KIND_CON_POTION"},
    {"SHIELD", "UI_ITEM_KIND_SHIELD"},
    {"KEY-ITEM", "UI_ITEM_KIND_KEY"},
    {"CLOAK", "UI_ITEM_KIND_CLOAK"},
    {"AMULET", "UI_ITEM_KIND_AMULET"},
};

struct KindGroup {
    int32_t group;
    std::initializer_list<int32_t> kinds;
};
const KindGroup kGroups[] = {
    {13, {0, 1, 2, 3, 4, 6, 9}}, // gear
    {14, {5, 7, 8}},             // consumables
    {15, {10}},                  // key items
    {17, {0, 10, 12}},           // what an amulet slot accepts
    {18, {0, 10, 11}},           // what the cloak slot accepts
};

struct Element {
    const char* type;
    int32_t red, green, blue;
};
const Element kElements[] = {
    {"HOLY", 231, 223, 48},  {"DARK", 111, 3, 168},   {"FIRE", 235, 102, 12},  {"ICE", 0, 255, 255},
    {"AQUA", 95, 205, 228},  {"EARTH", 255, 160, 64}, {"MECHA", 155, 173, 183},
};
const Element kNeutral{"NORMAL", 202, 202, 209};

// --- stats by level ----------------------------------------------------------------------------------

const char* const kScaled[] = {"STR", "DEF", "CON", "LCK", "STA", "SPD"};

double Round(Self self, double v) { return f_round(self, v).Real(); }

// The level-scaled value of one stat; the terms added left to right.
double Scaled(Self self, const std::string& stat, double v, double t, double L)
{
    const bool up = L > 1;
    const double a = std::fabs(v);
    if (stat == "STR")
        return Round(self, v + (up ? std::sqrt(2 * L * t * a) / (6 - t) : 0));
    if (stat == "DEF")
        return Round(self, v + (up ? std::sqrt(a * t / (6 - L)) : 0) + (v != 0 ? t * std::sqrt(L) / a : 0));
    if (stat == "CON")
        return std::ceil(v + (up ? L / (6 - t) : 0) + (up ? std::sqrt(std::fabs(v * t) * 0.25) : 0));
    if (stat == "LCK")
        return Round(self, v + (up ? t * std::sqrt(L) / (6 - t) : 0));
    if (stat == "STA")
        return std::ceil(v * (up ? std::sqrt(L) / L : 1));
    return std::floor(v + (up ? std::sqrt(std::fabs(v / 2) * t * L) / (6 - L) : 0)); // SPD
}

Value Group2(const Var& a, const Value& va, const Var& b, const Value& vb)
{
    return game::Struct_Of({{&a, va}, {&b, vb}});
}

} // namespace

// --- the owned item ------------------------------------------------------------------------------

GAME_SCRIPT(Item)
{
    return game::Struct_Of({{&v_ID, args[0]}, {&v_lvl, Or(args[1], 1)}, {&v_xp, Or(args[2], 0)}});
}

GAME_SCRIPT(item_find_inhand_pos_by_id) { return Find(kInHand, args[0]); }
GAME_SCRIPT(item_find_equipment_pos_by_id) { return Find(kEquipment, args[0]); }
GAME_SCRIPT(item_find_inventory_pos_by_id) { return Find(kInventory, args[0]); }
GAME_SCRIPT(item_get_from_inhand) { return GetFrom(kInHand, args[0]); }
GAME_SCRIPT(item_get_from_equipment) { return GetFrom(kEquipment, args[0]); }
GAME_SCRIPT(item_get_from_inventory) { return GetFrom(kInventory, args[0]); }

// The first holder in the order in-hand, equipment, inventory.
GAME_SCRIPT(item_get)
{
    for (const Slots* s : {&kInHand, &kEquipment, &kInventory}) {
        const Value r = GetFrom(*s, args[0]);
        if (!Equal(r, kNoone))
            return r;
    }
    return kNoone;
}

GAME_SCRIPT(item_get_lvl) { return ItemGet(self, args[0]).Get(v_lvl); }
GAME_SCRIPT(item_get_xp) { return ItemGet(self, args[0]).Get(v_xp); }

// --- stats -------------------------------------------------------------------------------------------

GAME_SCRIPT(item_get_stat)
{
    const Value id = args[0], stat = args[1];
    const Value def = Definition(self, id);
    if (f_is_array(self, stat).Bool()) {
        Value v = f_variable_struct_get(self, def, stat.At(0));
        for (int32_t i = 1; i < stat.Length(); ++i)
            v = f_variable_struct_get(self, v, stat.At(i));
        return v;
    }
    const std::string name = stat.IsString() ? stat.Text() : "";
    if (name == "NAME" || name == "DESC")
        return game::Language_Text(self, f_variable_struct_get(self, def, stat));
    if (name == "SFX")
        return script::item_get_sfx(self, other, id);
    for (const char* scaled : kScaled)
        if (name == scaled || name == std::string(scaled) + "_COST") {
            const Value base = f_variable_struct_get(self, def, scaled);
            return script::item_set_stat_by_lvl(self, other, id, scaled, base, def.Get(v_TIER));
        }
    return f_variable_struct_get(self, def, stat);
}

GAME_SCRIPT(item_get_stats)
{
    const Value stats = args[1];
    Value out = Value::NewArray();
    for (int32_t i = stats.Length() - 1; i >= 0; --i)
        out[i] = script::item_get_stat(self, other, args[0], stats.At(i));
    return out;
}

// The scaled value, a whole number. A copy no slot holds scales as level 1,
// and a missing base value counts as 0.
GAME_SCRIPT(item_set_stat_by_lvl)
{
    const std::string stat = args[1].Text();
    const double t = Or(args[3], 3).Real();
    const Value level = args.Count() > 4 ? args[4] : ItemGet(self, args[0]).Get(v_lvl);
    const double L = std::clamp(RValue_IsNumericKind(level.Kind()) ? level.Real() : 1.0, 1.0, 5.0);
    const Value base = args[2];
    const double v = RValue_IsNumericKind(base.Kind()) ? base.Real() : 0.0;
    for (const char* scaled : kScaled)
        if (stat == scaled)
            return Scaled(self, stat, v, t, L);
    game::Log_Line(code::ovl_Script_log_warning, self,
                   {"Attempt to load an unexistent stat \"" + stat + "\" on item_set_stat_by_lvl()."});
    return 0;
}

GAME_SCRIPT(item_get_xp_next)
{
    const Value tier = script::item_get_stat(self, other, args[0], "TIER");
    return script::item_get_lvl(self, other, args[0]) * (tier * Value(20));
}

// At most one level per call; the experience past the old threshold is
// carried into the new level, kept below the new threshold.
GAME_SCRIPT(item_add_xp)
{
    const Value id = args[0], amount = args[1];
    Value item = ItemGet(self, id);
    if (Equal(item, kNoone))
        return Value();
    const Value lvl = item.Get(v_lvl), xp = item.Get(v_xp);
    if (!Greater(id, 0) || !Less(lvl, 5))
        return Value();
    const Value next = script::item_get_xp_next(self, other, id);
    const Value gained = xp + amount;
    if (Less(gained, next)) {
        item.Set(v_xp, gained);
        return Value();
    }
    const Value newLevel = lvl + Value(1);
    const Value newNext = newLevel * (script::item_get_stat(self, other, id, "TIER") * Value(20));
    Value carried = gained - next;
    if (!Less(carried, newNext))
        carried = std::max(0.0, newNext.Real() - 1);
    item.Set(v_xp, carried);
    item.Set(v_lvl, newLevel);
    const Value player = f_instance_find(self, obj::parent_Player, 0);
    if (TBObjectBase* p = player.Target())
        f_instance_create_depth(self, Ref(p, v_x.Id()).Get(), Ref(p, v_y.Id()).Get(), -25, obj::o_vfx_levelup_item);
    if (!Equal(global[v_room].Get(), 0)) {
        script::HUD_update_items(self, other);
        script::HUD_update_equip(self, other);
        script::player_update_stats(self, other);
    }
    return Value();
}

// --- kinds, elements and presentation ------------------------------------------------------------------

GAME_SCRIPT(item_set_kind)
{
    const Value text = args[0];
    if (text.IsString())
        for (int64_t code = 1; code < int64_t(std::size(kKinds)); ++code)
            if (text.Text() == kKinds[code].text)
                return Value(code);
    return Value(int64_t(0));
}

GAME_SCRIPT(item_get_kind_group)
{
    const Value group = args[0];
    const Value kind = script::item_get_stat(self, other, args[1], "KIND");
    if (Equal(group, 16))
        return script::item_get_kind_group(self, other, 13, args[1]).Bool() ||
               script::item_get_kind_group(self, other, 14, args[1]).Bool();
    for (const KindGroup& g : kGroups)
        if (Equal(group, g.group)) {
            for (const int32_t k : g.kinds)
                if (Equal(kind, k))
                    return true;
            return false;
        }
    return false;
}

GAME_SCRIPT(item_get_kind_name)
{
    const Value kind = Or(args[1], script::item_get_stat(self, other, args[0], "KIND"));
    const char* key = kKinds[0].nameKey;
    for (int32_t code = 1; code < int32_t(std::size(kKinds)); ++code)
        if (Equal(kind, code))
            key = kKinds[code].nameKey;
    return script::common_get(self, other, key, Value());
}

GAME_SCRIPT(item_get_type_colour)
{
    const Value type = Or(args[1], script::item_get_stat(self, other, args[0], "TYPE"));
    const Element* e = &kNeutral;
    for (const Element& row : kElements)
        if (type.IsString() && type.Text() == row.type)
            e = &row;
    return e->red + 256 * e->green + 65536 * e->blue;
}

// A named asset of the kind, else the fallback.
static Value AssetOr(Self self, const Value& name, int32_t type, int32_t fallback)
{
    if (name.IsString() && Equal(f_asset_get_type(self, name), type))
        return f_asset_get_index(self, name);
    return fallback;
}

GAME_SCRIPT(item_get_sprite)
{
    return AssetOr(self, script::item_get_stat(self, other, args[0], "SPRITE"), 1, kFallbackSprite);
}

GAME_SCRIPT(item_get_sfx)
{
    return AssetOr(self, f_variable_struct_get(self, Definition(self, args[0]), Name(v_SFX)), 2, kFallbackSound);
}

GAME_SCRIPT(item_get_projectile_object)
{
    return Equal(args[0], 68) || Equal(args[0], 69) ? obj::o_vfx_attack_dealer_boomerang : obj::o_vfx_attack_dealer;
}

// Icons are 16 x 16 cells of a sheet 20 cells wide, in id order.
GAME_SCRIPT(item_get_origin)
{
    const double id = args[0].Real();
    return game::Arr({16 * std::fmod(id, 20), 16 * double(int64_t(id) / 20)});
}

GAME_SCRIPT(item_shield_get_origin)
{
    return game::Arr({16 * std::fmod(std::floor(args[1].Real()), 3), 16 * double(int64_t(args[0].Real()) / 3)});
}

// --- definitions ---------------------------------------------------------------------------------------

GAME_SCRIPT(item_set_list) { return game::List_Build(self, kItemCount, code::ovl_Script_item_get_struct); }

// A record that is missing or does not parse to an object leaves -4; a
// group the record lacks reads as undefined members.
GAME_SCRIPT(item_get_struct)
{
    Value r;
    if (!game::Record_Read(self, "ITEMS/", args[0], &r))
        return kNoone;
    auto in = [&](const Var& group, const Var& member) { return r.Get(group).Get(member); };
    return game::Struct_Of({
        {&v_NAME, Group2(v_ESP, in(v_NAME, v_ESP), v_ENG, in(v_NAME, v_ENG))},
        {&v_DESC, Group2(v_ESP, in(v_DESC, v_ESP), v_ENG, in(v_DESC, v_ENG))},
        {&v_SPECIAL, r.Get(v_SPECIAL)},
        {&v_TYPE, r.Get(v_TYPE)},
        {&v_KIND, script::item_set_kind(self, other, r.Get(v_KIND))},
        {&v_SFX, r.Get(v_SFX)},
        {&v_TIER, r.Get(v_TIER)},
        {&v_THROW, f_variable_struct_get(self, r, Name(v_THROWABLE))},
        {&v_BUY, f_variable_struct_get(self, r, Name(v_PRICE_BUY))},
        {&v_SELL, f_variable_struct_get(self, r, Name(v_PRICE_SELL))},
        {&v_STR, r.Get(v_STR)},
        {&v_DEF, r.Get(v_DEF)},
        {&v_CON, r.Get(v_CON)},
        {&v_LCK, r.Get(v_LCK)},
        {&v_STA, r.Get(v_STA)},
        {&v_SPD, r.Get(v_SPD)},
        {&v_HEAL, game::Struct_Of({{&v_HP, in(v_HEAL, v_HP)}, {&v_STA, in(v_HEAL, v_STA)},
                                   {&v_STAT, in(v_HEAL, v_STAT)}})},
        {&v_BOOST_STAT, game::Struct_Of({{&v_STR, in(v_BOOST_STAT, v_STR)}, {&v_DEF, in(v_BOOST_STAT, v_DEF)},
                                         {&v_CON, in(v_BOOST_STAT, v_CON)}, {&v_LCK, in(v_BOOST_STAT, v_LCK)}})},
        {&v_BOOST_TIME, game::Struct_Of({{&v_STR, in(v_BOOST_TIME, v_STR)}, {&v_DEF, in(v_BOOST_TIME, v_DEF)},
                                         {&v_CON, in(v_BOOST_TIME, v_CON)}, {&v_LCK, in(v_BOOST_TIME, v_LCK)}})},
    });
}

GAME_SCRIPT(item_get_data) { return Definition(self, args[0]); }

// Steps of recoil after a swing, by kind, at the combo count.
GAME_SCRIPT(item_get_recoil_time)
{
    const Value kind = script::item_get_stat(self, other, args[0], "KIND");
    const double speed = global[v_room_speed].Real(), c = args[1].Real() + 1;
    struct Recoil {
        std::initializer_list<int32_t> kinds;
        double base, share, divisor;
    };
    static const Recoil kRecoils[] = {{{1}, 0.5, 2, 3}, {{3, 4}, 0.85, 2, 2}, {{2}, 0.25, 3, 5}};
    for (const Recoil& r : kRecoils)
        for (const int32_t k : r.kinds)
            if (Equal(kind, k)) {
                const double base = speed * r.base;
                return base - (base / r.share) * (c / r.divisor);
            }
    return speed * 0.1;
}

GAME_GLOBAL_SCRIPT(_ITEMS) {}

} // namespace _ITEMS
