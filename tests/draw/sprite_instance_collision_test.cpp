// The collision built-ins over sprites read from the game data: precise
// masks decide inside the boxes, box sprites do not, and rotated-rectangle
// sprites are tested by their turned box.
#include "code/builtin_functions.h"
#include "core/collision.h"
#include "core/game_builtins.h"
#include "core/instance_box.h"
#include "core/instance_builtins.h"
#include "core/spatial_index.h"
#include "core/variable_access.h"
#include "draw/sprite.h"
#include "value/convert.h"

#include "core/builtin_call_support.h"
#include "core/instance_support.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using gamedata::SpriteMask_FromRows;
using gamedata::SpriteRecord;

const std::vector<std::string> kRing = {"######", "#....#", "#....#", "#....#", "#....#", "######"};

enum : int32_t { kObjRing, kObjDot, kObjBar };
enum : int32_t { kSprRing, kSprDot, kSprBoxRing, kSprBar };

SpriteRecord Sprite(const std::string& name, const std::vector<std::string>& rows, int32_t kind)
{
    SpriteRecord s;
    s.name = name;
    s.width = int32_t(rows[0].size());
    s.height = int32_t(rows.size());
    s.bboxRight = s.width - 1;
    s.bboxBottom = s.height - 1;
    s.collisionKind = kind;
    s.frames = {0};
    s.masks = {SpriteMask_FromRows(rows)};
    return s;
}

class SpriteInstanceCollisionTest : public InstanceTest {
protected:
    SpriteInstanceCollisionTest()
    {
        LoadObjects({NamedObject("obj_ring"), NamedObject("obj_dot"), NamedObject("obj_bar")});
        gamedata::GameProject p;
        p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>(1);
        SpriteRecord bar = Sprite("spr_bar", std::vector<std::string>(2, std::string(20, '#')), 2);
        bar.xorigin = 10;
        bar.yorigin = 1;
        SpriteRecord boxRing = Sprite("spr_box_ring", kRing, 0);
        boxRing.masks.clear(); // a box sprite: no mask, its box is solid
        p.sprites = {Sprite("spr_ring", kRing, 1), Sprite("spr_dot", {"#"}, 1), boxRing, bar};
        sprites_ = gamedata::GameData_Build(p);
        LoadSprites();
        Sprite_Install();
        RTree_Reset();
        int probe;
        if (!FunctionId_FindByName("move_and_collide", &probe))
            Function_Game_Register();
    }
    ~SpriteInstanceCollisionTest() override
    {
        RTree_Reset();
        CollideAllMode = false;
        g_CollisionHooks = {};
        g_GameLoadHooks.spritesFreeAll = nullptr;
        g_GameLoadHooks.spriteInitTextures = nullptr;
        GameData_SetChunkReader(GameData_Tag("SPRT"), nullptr);
        Sprites_FreeAll();
    }

    CInstance* Place(int32_t object, int32_t sprite, float x, float y, float angle = 0.0f)
    {
        CInstance* i = Make(object, x, y);
        i->SetSprite(sprite);
        i->SetImageAngle(angle);
        i->Compute_BoundingBox(false);
        Activate({i});
        return i;
    }

    // The instance a query answered, or -4 for noone.
    static int32_t Hit(const RValue& v) { return RValue_Kind(&v) == KIND_REF ? InstanceRefId(v) : -4; }
    static bool Yes(const RValue& v) { return RValue_GetReal(&v) != 0.0; }

    // Loads the sprite chunk of the fixture's file (again, where it was).
    void LoadSprites()
    {
        const GameDataImage file{{sprites_.data(), uint32_t(sprites_.size())}};
        GameDataChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk)) {
            if (chunk.tag == GameData_Tag("SPRT")) {
                EXPECT_TRUE(Sprites_Load(chunk.body, file));
            }
        }
    }

    std::vector<uint8_t> sprites_;
};

TEST_F(SpriteInstanceCollisionTest, PlaceQueriesSeeTheRingsHole)
{
    CInstance* ring = Place(kObjRing, kSprRing, 100, 100);
    CInstance* dot = Place(kObjDot, kSprDot, 0, 0);
    EXPECT_NE(ring->flags & INSTANCE_PRECISE, 0u);
    const struct {
        float x, y;
        bool meets;
    } cases[] = {
        {102, 102, false}, {103.4f, 104, false}, // inside the hole, inside the box
        {100, 102, true},  {105, 103, true},     // on the walls
        {106, 102, false}, {99, 99, false},      // just outside
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Yes(CallBuiltin("place_meeting", dot, Nums({c.x, c.y, kObjRing}))), c.meets) << c.x << "," << c.y;
        EXPECT_EQ(Hit(CallBuiltin("instance_place", dot, Nums({c.x, c.y, kObjRing}))), c.meets ? ring->id : -4)
            << c.x << "," << c.y;
    }
    // A ring without precise masks is solid across its box.
    ring->SetSprite(kSprBoxRing);
    ring->Compute_BoundingBox(false);
    EXPECT_EQ(ring->flags & INSTANCE_PRECISE, 0u);
    EXPECT_TRUE(Yes(CallBuiltin("place_meeting", dot, Nums({102, 102, kObjRing}))));
}

TEST_F(SpriteInstanceCollisionTest, ShapeQueriesArePreciseWhenAsked)
{
    CInstance* ring = Place(kObjRing, kSprRing, 100, 100);
    CInstance* dot = Place(kObjDot, kSprDot, 0, 0);
    const struct {
        const char* name;
        std::vector<double> shape;
        bool precise, hits;
    } cases[] = {
        {"collision_point", {102.3, 102.3}, true, false},
        {"collision_point", {102.3, 102.3}, false, true},
        {"collision_point", {100.2, 103}, true, true},
        {"collision_rectangle", {101.5, 101.5, 104, 104}, true, false},
        {"collision_rectangle", {101.5, 101.5, 105, 104}, true, true},
        {"collision_rectangle", {101.5, 101.5, 104, 104}, false, true},
        {"collision_line", {102.4, 101.5, 102.4, 104}, true, false},
        {"collision_line", {102.4, 90, 102.4, 120}, true, true},
        {"collision_line", {101.5, 101.5, 104.5, 104.2}, true, false},
        {"collision_line", {101.5, 101.5, 107, 104.2}, true, true},
        {"collision_ellipse", {101.5, 101.5, 104.5, 104.5}, true, false},
        {"collision_ellipse", {100, 100, 106, 106}, true, true},
    };
    for (const auto& c : cases) {
        std::vector<double> args = c.shape;
        args.insert(args.end(), {double(kObjRing), c.precise ? 1.0 : 0.0, 0.0});
        EXPECT_EQ(Hit(CallBuiltin(c.name, dot, Nums(args))), c.hits ? ring->id : -4)
            << c.name << " " << c.shape[0] << "," << c.shape[1] << (c.precise ? " precise" : "");
    }
}

TEST_F(SpriteInstanceCollisionTest, RotatedRectangleSpritesUseTheirTurnedBox)
{
    CInstance* bar = Place(kObjBar, kSprBar, 200, 200, 45.0f);
    CInstance* dot = Place(kObjDot, kSprDot, 0, 0);
    EXPECT_EQ(bar->flags & INSTANCE_PRECISE, 0u);
    // Up and to the right along the bar is inside; the box's other corner is not.
    EXPECT_EQ(Hit(CallBuiltin("collision_point", dot, Nums({206, 194, kObjBar, 0, 0}))), bar->id);
    EXPECT_EQ(Hit(CallBuiltin("collision_point", dot, Nums({206, 206, kObjBar, 0, 0}))), -4);
    EXPECT_TRUE(Yes(CallBuiltin("place_meeting", dot, Nums({204, 196, kObjBar}))));
    EXPECT_FALSE(Yes(CallBuiltin("place_meeting", dot, Nums({195, 195, kObjBar}))));
}

// Moving a sprite's origin refreshes the boxes of the instances that collide
// with it: those drawing it without a mask and those using it as their mask.
TEST_F(SpriteInstanceCollisionTest, ChangingASpriteRefreshesTheInstancesMaskedByIt)
{
    CInstance* drawn = Place(kObjBar, kSprBar, 300, 200);
    CInstance* masked = Place(kObjRing, kSprDot, 200, 200);
    masked->SetMask(kSprBar);
    masked->Compute_BoundingBox(false);
    CInstance* dot = Place(kObjDot, kSprDot, 0, 0);
    int rows = 0;
    const BuiltinFunctionDef* table = SpriteResourceBuiltins_Table(&rows);
    const BuiltinFunctionDef* setOffset = std::find_if(table, table + rows, [](const BuiltinFunctionDef& d) {
        return std::strcmp(d.name, "sprite_set_offset") == 0;
    });
    ASSERT_NE(setOffset, table + rows);
    std::vector<RValue> args = Nums({kSprBar, 0, 0}); // the bar now starts at its origin
    RValue ignored;
    setOffset->routine(ignored, dot, dot, 3, args.data());
    const struct {
        float x;
        int32_t object, hit;
    } cases[] = {{215, kObjRing, masked->id}, {195, kObjRing, -4}, {315, kObjBar, drawn->id}, {295, kObjBar, -4}};
    for (const auto& c : cases)
        EXPECT_EQ(Hit(CallBuiltin("collision_point", dot, Nums({c.x, 200, double(c.object), 0, 0}))), c.hit) << c.x;
}

TEST_F(SpriteInstanceCollisionTest, ShapesComeFromTheSpriteTable)
{
    SpriteShape s{};
    ASSERT_TRUE(g_InstanceHooks.spriteShape(kSprBar, &s));
    EXPECT_EQ(s.frameCount, 1);
    EXPECT_EQ(s.width, 20);
    EXPECT_EQ(s.xorigin, 10);
    EXPECT_EQ(s.bboxRight, 19.0f);
    EXPECT_FALSE(s.precise);
    EXPECT_FALSE(g_InstanceHooks.spriteShape(99, &s));
    EXPECT_TRUE(g_CollisionHooks.rotatedRectMask(kSprBar));
    EXPECT_FALSE(g_CollisionHooks.rotatedRectMask(kSprRing));
}

// A sprite built-in's routine, run with the arguments given.
RValue SpriteCall(const char* name, std::vector<RValue> args)
{
    for (auto table : {SpriteResourceBuiltins_Table, SpriteRuntimeBuiltins_Table}) {
        int rows = 0;
        const BuiltinFunctionDef* first = table(&rows);
        const BuiltinFunctionDef* d = std::find_if(
            first, first + rows, [name](const BuiltinFunctionDef& row) { return std::strcmp(row.name, name) == 0; });
        if (d != first + rows) {
            RValue result;
            RValue_Set(&result, KIND_UNDEFINED, 0);
            d->routine(result, nullptr, nullptr, int(args.size()), args.data());
            return result;
        }
    }
    ADD_FAILURE() << name << " is no sprite built-in";
    return Num(0);
}

// A place test keeps the shape it asked last: whatever changes a sprite
// (its built-ins, its table, its nine-slice switch, a load) has the next
// test take the shape the sprite has then, field for field.
TEST_F(SpriteInstanceCollisionTest, PlaceTestsTakeTheShapeTheSpriteHasNow)
{
    CInstance* self = Place(kObjDot, kSprBoxRing, 0, 0);
    Place(kObjRing, kSprBoxRing, 100, 100);
    RValue nine = SpriteCall("sprite_nineslice_create", {});
    auto enable = [&nine](bool on) {
        RValue v = Num(on ? 1.0 : 0.0);
        Variable_Write(nine.obj, Variable_SlotForName(nullptr, "enabled"), kNoArrayIndex, &v);
    };
    int32_t copy = -1;
    const struct {
        const char* name;
        std::function<void()> change;
        int32_t sprite = kSprBoxRing; // self's after the change (-2 the copy)
        bool seen = true;             // the change shows in the shape
    } cases[] = {
        {"its origin moved", [] { SpriteCall("sprite_set_offset", Nums({kSprBoxRing, 3, 2})); }},
        {"its box set by hand",
         [] {
             SpriteCall("sprite_set_bbox_mode", Nums({kSprBoxRing, 2}));
             SpriteCall("sprite_set_bbox", Nums({kSprBoxRing, 1, 1, 4, 3}));
         }},
        {"a precise collision mask over a box of its own",
         [] { SpriteCall("sprite_collision_mask", Nums({kSprBoxRing, 0, 2, 0, 0, 2, 5, 0, 0})); }},
        {"nine-slice settings given (switched off)",
         [&] { SpriteCall("sprite_set_nineslice", {Num(kSprBoxRing), nine}); }, kSprBoxRing, false},
        {"their switch on", [&] { enable(true); }},
        {"their switch off", [&] { enable(false); }},
        {"another sprite assigned over it", [] { SpriteCall("sprite_assign", Nums({kSprBoxRing, kSprBar})); }},
        {"a copy taken, then self given the copy",
         [&] {
             const RValue made = SpriteCall("sprite_duplicate", Nums({kSprRing}));
             copy = int32_t(RValue_GetReal(&made));
             self->SetSprite(copy);
         },
         -2},
        {"the copy deleted", [&] { SpriteCall("sprite_delete", Nums({double(copy)})); }, -2},
        {"self's mask another sprite", [&] { self->SetMask(kSprDot); }, kSprDot},
        {"that sprite's origin moved", [] { SpriteCall("sprite_set_offset", Nums({kSprDot, 4, 4})); }, kSprDot},
        {"the sprites loaded again",
         [this] { LoadSprites(); },
         kSprDot},
    };
    // The shape's fields, none for no shape.
    auto fields = [](const SpriteShape* t) {
        if (t == nullptr)
            return std::vector<double>{};
        return std::vector<double>{double(t->frameCount), double(t->width),     double(t->height),
                                   double(t->xorigin),    double(t->yorigin),   t->bboxLeft,
                                   t->bboxTop,            t->bboxRight,         t->bboxBottom,
                                   double(t->precise),    double(t->nineSlice), double(t->skeleton)};
    };
    auto asked = [&fields](int32_t sprite) {
        SpriteShape s{};
        return fields(g_InstanceHooks.spriteShape(sprite, &s) ? &s : nullptr);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance_PlaceMeeting(self, kObjRing, 100, 100);
        const std::vector<double> before = asked(Instance_CollisionIndex(self));
        Instance_PlaceShape(self); // the shape kept before the change (after the hook's own hand-out)
        c.change();
        // The kept shape read first: the sprite part's hand-out to the hook counts as a change.
        const std::vector<double> taken = fields(Instance_PlaceShape(self));
        const std::vector<double> now = asked(c.sprite == -2 ? copy : c.sprite);
        if (c.seen) {
            EXPECT_NE(now, before); // the case changes the shape a test would take
        }
        EXPECT_EQ(taken, now);
        // And the test's answer is the one of the shape asked afresh.
        const bool meets = Instance_PlaceMeeting(self, kObjRing, 100, 100);
        ++g_QueryStateChanges;
        EXPECT_EQ(meets, Instance_PlaceMeeting(self, kObjRing, 100, 100));
    }
    RValue_FreeIfRef(&nine);
}

} // namespace
