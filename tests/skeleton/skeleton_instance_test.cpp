// Skeleton sprites on instances in a writer-made game, through the runner's
// start-up: the image index turns into animation time (forwards,
// backwards, across the loop), mixing blends two animations, animation
// events reach the instance with event_data, the drawn region is read back
// (also turned by the instance's angle), bounding boxes answer the
// collision tests, and skins, attachments, slots and bones switch through
// the built-ins.
#include "core/game_run_support.h"

#include "core/instance.h"
#include "core/instance_variables.h"
#include "draw/graphics_builtins.h"
#include "draw/skeleton_instance.h"
#include "value/exception.h"
#include "gamedata/sprite_records.h"
#include "gamedata/vector_records.h"

namespace {

// One 16 x 16 red page; the arm's region covers it whole.
constexpr const char* kInstanceAtlas = "\nhero.png\nsize: 16,16\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
                               "arm\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n"
                               "  offset: 0, 0\n  index: -1\n";

// The arm bone sits 10 to the right of the root; its slot shows a 32 x 16
// region centred on it, the hit slot a 10 x 10 bounding box around it.
// "wave" turns the arm from 0 to 90 degrees in one second and fires "step"
// half way; "slide" moves it 30 to the right in one second.
constexpr const char* kInstanceSkeleton = R"({"skeleton": {"spine": "3.8.99"},
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "length": 20}],
 "slots": [{"name": "arm", "bone": "arm", "attachment": "arm"},
           {"name": "hit", "bone": "arm", "attachment": "hitbox"},
           {"name": "cover", "bone": "arm", "attachment": "arm"}],
 "skins": [{"name": "default", "attachments": {
             "arm": {"arm": {"width": 32, "height": 16}, "small": {"name": "arm", "width": 8, "height": 8}},
             "hit": {"hitbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}},
             "cover": {"arm": {"width": 4, "height": 4}}}},
           {"name": "alt", "attachments": {"arm": {"arm": {"width": 4, "height": 4}}}}],
 "events": {"step": {"int": 7, "string": "left"}},
 "animations": {
   "wave": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
            "events": [{"time": 0.5, "name": "step"}]},
   "slide": {"bones": {"arm": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 30}]}}}}})";

gamedata::GameProject SkeletonGame(const std::string& json = kInstanceSkeleton)
{
    gamedata::GameProject p = Game_OneDrawer("Skeletons", 64, 64);
    p.header.gameSpeed = 30;
    const std::vector<uint8_t> page = RawPage(16, 16, std::vector<uint32_t>(16 * 16, 0xFF0000FF));
    p.code.texturePages = {{0, 0, 16, 16, 0, page, uint32_t(page.size())}};
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16};
    p.code.texturePageEntries = std::vector<gamedata::TexturePageEntry>{e};
    gamedata::SpriteRecord s;
    s.name = "spr_hero";
    s.kind = 2;
    s.frames = {0};
    s.payload = gamedata::SkeletonPayload_Make(json, kInstanceAtlas, {{16, 16}});
    p.sprites = {s};
    gamedata::ObjectRecord& o = p.objects[0];
    o.sprite = 0;
    o.events.resize(9);
    o.events[7] = {gamedata::ObjectEventEntry{59, 1}};
    p.rooms[0].instances[0].x = 16;
    p.rooms[0].instances[0].y = 32;
    return p;
}

CInstance* Hero() { return Instance_FindById(100001); }
TBObjectBase* Self() { return reinterpret_cast<TBObjectBase*>(Hero()); }
RValue Call(const char* name, std::initializer_list<CallArg> args) { return Builtin(name, args, Self()); }

void DrawHero(TBObjectBase* self, TBObjectBase*) { Instance_DrawSelf(reinterpret_cast<CInstance*>(self)); }

void PrintEvent(TBObjectBase*, TBObjectBase*)
{
    auto get = [](const char* key) { return Builtin("ds_map_find_value", {N(g_EventDataMap), S(key)}); };
    const std::string name = Str(get("name")), text = Str(get("string"));
    std::printf("event %s track %g integer %g string %s\n", name.c_str(), Num(get("track")), Num(get("integer")),
                text.c_str());
}

// The arm bone's local rotation and x, its world position, through skeleton_bone_state_get.
std::string Arm()
{
    const RValue map = Builtin("ds_map_create", {});
    Call("skeleton_bone_state_get", {S("arm"), map});
    auto get = [&](const char* key) { return Num(Builtin("ds_map_find_value", {map, S(key)})); };
    char line[128];
    std::snprintf(line, sizeof line, "angle %.2f x %.2f world %.1f,%.1f", get("angle"), get("x"), get("worldX"),
                  get("worldY"));
    Builtin("ds_map_destroy", {map});
    return line;
}

const std::vector<GameCode> kCode = {{"draw", DrawHero}, {"event", PrintEvent}};

bool Has(const GameFrame& f, const std::string& line) { return f.output.find(line) != std::string::npos; }

TEST(SkeletonInstance, TheImageIndexDrivesTheAnimationForwardsBackwardsAndAcrossTheLoop)
{
    // The frame drawn in frame n is the n-th of the list; each line shows the pose after it.
    static const float kFrames[] = {0, 5, 6, 7, 6, 5, 29, 0, 14, 16};
    const GameFrame f = Game_Run(SkeletonGame(), kCode, int(std::size(kFrames)), [](int frame) {
        if (frame == 1)
            std::printf("frames %g duration %g\n", Num(Call("skeleton_animation_get_frames", {S("wave")})),
                        Num(Call("skeleton_animation_get_duration", {S("wave")})));
        std::printf("shown %g: %s track frame %g\n", kFrames[frame - 1], Arm().c_str(),
                    Num(Call("skeleton_animation_get_frame", {N(0)})));
        Hero()->image_speed = 0;
        if (size_t(frame) < std::size(kFrames))
            Hero()->image_index = kFrames[frame];
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (const char* line : {
             "frames 30 duration 1\n",
             "shown 5: angle 15.00 x 10.00 world 26.0,32.0 track frame 5\n",
             "shown 6: angle 18.00", "shown 7: angle 21.00",
             // Back to 6 after going forwards: 29 frames on, which the loop shows as 6.
             "shown 6: angle 18.00 x 10.00 world 26.0,32.0 track frame 6\n",
             // Then back by one frame's time.
             "shown 5: angle 15.00 x 10.00 world 26.0,32.0 track frame 5\n",
             // 29 to 0 is one frame forwards, not 29 back.
             "shown 0: angle 0.00 x 10.00 world 26.0,32.0 track frame 0\n",
             // Frame 15 is passed twice: on the way round from 7 to 6, and from 14 to 16.
             "track frame 7\nevent step track 0 integer 7 string left\nshown 6",
             "track frame 14\nevent step track 0 integer 7 string left\nshown 16"})
        EXPECT_TRUE(Has(f, line)) << line << "\n" << f.output;
    EXPECT_EQ(f.output.find("event step"), f.output.rfind("event step", f.output.find("shown 14"))) << f.output;
}

std::string Texts(const RValue& list)
{
    std::string out;
    for (double i = 0; i < Num(Builtin("ds_list_size", {list})); ++i) {
        RValue item = Builtin("ds_list_find_value", {list, N(i)});
        out += (RValue_Kind(&item) == KIND_STRING ? Str(std::move(item)) : std::to_string(int(Num(item)))) + " ";
    }
    return out;
}

std::string Reals(const RValue& array)
{
    std::string out;
    for (double i = 0; i < Num(Builtin("array_length", {array})); ++i) {
        const RValue item = Builtin("array_get", {array, N(i)});
        char text[32];
        if (RValue_Kind(&item) == KIND_STRING)
            std::snprintf(text, sizeof text, "%s ", RValue_GetStringArg(&item, 0));
        else
            std::snprintf(text, sizeof text, "%g ", Num(item));
        out += text;
    }
    return out;
}

double Hit(const char* name, std::initializer_list<RValue> shape)
{
    std::vector<RValue> args(shape);
    for (double v : {0.0, 1.0, 0.0}) // the object, precise, not self-excluding
        args.push_back(N(v));
    int id = -1;
    BuiltinFunctionEntry* entry;
    TRoutine routine;
    int argc;
    RValue result = N(0);
    if (FunctionId_FindByName(name, &id) && BuiltinFunction_GetEntry(id, &entry, &routine, &argc))
        routine(result, nullptr, nullptr, int(args.size()), args.data());
    return Num(result);
}

// The frame drawn at frame 0 of "wave", then turned by 90 degrees.
TEST(SkeletonInstance, TheRegionIsDrawnAndTheBoundingBoxAnswersCollisionsTurnedWithTheInstance)
{
    const GameFrame straight = Game_Run(SkeletonGame(), kCode, 2, [](int frame) {
        Hero()->image_speed = 0;
        Hero()->image_index = 0;
        if (frame != 2)
            return;
        std::printf("box %s bounds %g polygon %s\n", Reals(Call("skeleton_get_minmax", {})).c_str(),
                    Num(Call("skeleton_get_num_bounds", {})), Reals(Call("skeleton_get_bounds", {N(0)})).c_str());
        std::printf("none %s\n", Reals(Call("skeleton_get_bounds", {N(1)})).c_str());
        std::printf("point in %g out %g line %g rectangle apart %g across %g ellipse %g\n",
                    Hit("collision_point", {N(26), N(32)}), Hit("collision_point", {N(40), N(32)}),
                    Hit("collision_line", {N(0), N(30), N(60), N(30)}),
                    Hit("collision_rectangle", {N(0), N(0), N(10), N(10)}),
                    Hit("collision_rectangle", {N(0), N(26), N(60), N(28)}),
                    Hit("collision_ellipse", {N(20), N(26), N(32), N(38)}));
        const RValue list = Builtin("ds_list_create", {});
        Call("skeleton_find_slot", {N(26), N(32), list});
        std::printf("slots at the bone %s", Texts(list).c_str());
        Call("skeleton_find_slot", {N(40), N(32), list});
        std::printf("at the arm's end %s\n", Texts(list).c_str());
    });
    ASSERT_EQ(straight.exitCode, 0) << straight.output;
    EXPECT_EQ(straight.At(12, 32), 0xFF0000FFu);
    EXPECT_EQ(straight.At(40, 25), 0xFF0000FFu);
    EXPECT_EQ(straight.At(8, 32), 0xFF000000u);
    EXPECT_EQ(straight.At(26, 42), 0xFF000000u);
    for (const char* line : {"box 21 27 31 37  bounds 1 polygon 4 hitbox 21 37 31 37 31 27 21 27 \n",
                             "none 0  \n", "point in 100001 out -4 line 100001 rectangle apart -4 across 100001 "
                             "ellipse 100001\n", "slots at the bone cover hit arm at the arm's end arm \n"})
        EXPECT_TRUE(Has(straight, line)) << line << "\n" << straight.output;

    const GameFrame turned = Game_Run(SkeletonGame(), kCode, 2, [](int frame) {
        Hero()->image_speed = 0;
        Hero()->image_index = 0;
        Hero()->image_angle = 90;
        if (frame == 2)
            std::printf("box %s point %g\n", Reals(Call("skeleton_get_minmax", {})).c_str(),
                        Hit("collision_point", {N(16), N(22)}));
    });
    ASSERT_EQ(turned.exitCode, 0) << turned.output;
    // The arm now points up from (16, 32): 16 wide and 32 tall about (16, 22).
    EXPECT_EQ(turned.At(16, 8), 0xFF0000FFu);
    EXPECT_EQ(turned.At(22, 36), 0xFF0000FFu);
    EXPECT_EQ(turned.At(40, 32), 0xFF000000u);
    EXPECT_TRUE(Has(turned, "box 11 17 21 27  point 100001\n")) << turned.output;
}

TEST(SkeletonInstance, SkinsAttachmentsSlotsAndBonesSwitchThroughTheBuiltIns)
{
    const GameFrame f = Game_Run(SkeletonGame(), kCode, 3, [](int frame) {
        Hero()->image_speed = 0;
        Hero()->image_index = 0;
        if (frame == 1) {
            auto text = [](RValue made) { return Str(std::move(made)); };
            std::printf("skin %s", text(Call("skeleton_skin_get", {})).c_str());
            Call("skeleton_skin_set", {S("alt")});
            std::printf(" then %s shows %s", text(Call("skeleton_skin_get", {})).c_str(),
                        text(Call("skeleton_attachment_get", {S("arm")})).c_str());
            Call("skeleton_attachment_set", {S("cover"), N(-1)});
            std::printf(" cover %s.\n", text(Call("skeleton_attachment_get", {S("cover")})).c_str());
            Call("skeleton_slot_colour_set", {S("arm"), N(0xFF0000), N(0.5)});
            std::printf("colour %.0f alpha %g missing %.0f\n", Num(Call("skeleton_slot_colour_get", {S("arm")})),
                        Num(Call("skeleton_slot_alpha_get", {S("arm")})),
                        Num(Call("skeleton_slot_colour_get", {S("leg")})));
            const RValue map = Builtin("ds_map_create", {});
            Call("skeleton_bone_data_get", {S("arm"), map});
            const std::string parent = Str(Builtin("ds_map_find_value", {map, S("parent")}));
            std::printf("arm length %g of %s", Num(Builtin("ds_map_find_value", {map, S("length")})), parent.c_str());
            Builtin("ds_map_clear", {map});
            Builtin("ds_map_add", {map, S("angle"), N(30)});
            std::printf(" set %g missing %g\n", Num(Call("skeleton_bone_state_set", {S("arm"), map})),
                        Num(Call("skeleton_bone_state_set", {S("leg"), map})));
            const RValue list = Builtin("ds_list_create", {});
            std::printf("animations %g:", Num(Call("skeleton_animation_list", {N(0), list})));
            std::printf(" %s", Texts(list).c_str());
            Builtin("ds_list_clear", {list});
            Call("skeleton_slot_list", {N(0), list});
            std::printf("slots %s", Texts(list).c_str());
            Builtin("ds_list_clear", {list});
            Call("skeleton_slot_data_instance", {list});
            const RValue first = Builtin("ds_list_find_value", {list, N(0)});
            const RValue shown = Builtin("ds_map_find_value", {first, S("attachment")});
            const RValue third = Builtin("ds_list_find_value", {list, N(2)});
            const RValue none = Builtin("ds_map_find_value", {third, S("attachment")});
            std::printf("slot maps %s %s\n", RValue_GetStringArg(&shown, 0), RValue_GetStringArg(&none, 0));
        }
        if (frame == 2) {
            const std::string step = Reals(Call("skeleton_animation_get_event_frames", {S("wave"), S("step")}));
            const std::string jump = Reals(Call("skeleton_animation_get_event_frames", {S("wave"), S("jump")}));
            std::printf("event frames %snone %s\n", step.c_str(), jump.c_str());
            for (double position : {1.25, -0.25, 1.0}) {
                Call("skeleton_animation_set_position", {N(0), N(position)});
                std::printf("position %g: frame %g at %.4f\n", position,
                            Num(Call("skeleton_animation_get_frame", {N(0)})),
                            Num(Call("skeleton_animation_get_position", {N(0)})));
            }
            std::printf("looping %g finished %g track 1 %g\n", Num(Call("skeleton_animation_is_looping", {N(0)})),
                        Num(Call("skeleton_animation_is_finished", {N(0)})),
                        Num(Call("skeleton_animation_is_looping", {N(1)})));
            Call("skeleton_animation_set_ext", {S("slide"), N(1), N(0)});
            const std::string name = Str(Call("skeleton_animation_get_ext", {N(1)}));
            std::printf("track 1 %s looping %g\n", name.c_str(),
                        Num(Call("skeleton_animation_is_looping", {N(1)})));
        }
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // The alt skin's 4 x 4 arm and no cover leave the arm's far end unpainted.
    EXPECT_EQ(f.At(40, 25), 0xFF000000u);
    EXPECT_NE(f.At(26, 32), 0xFF000000u);
    for (const char* line : {"skin default then alt shows arm cover .\n",
                             "colour 4294901760 alpha 0.5 missing 4294967295\n",
                             "arm length 20 of root set 1 missing 0\n",
                             "animations -1: wave slide slots arm hit cover slot maps arm (none)\n",
                             "event frames 15 none -1 \n",
                             "position 1.25: frame 7 at 0.2333\n", "position -0.25: frame 22 at 0.7333\n",
                             "position 1: frame 0 at 0.0000\n", "looping 1 finished 0 track 1 0\n",
                             "track 1 slide looping 0\n",
                             "WARNING: Could not find event with name \"jump\" in animation \"wave\"\n"})
        EXPECT_TRUE(Has(f, line)) << line << "\n" << f.output;
}

// Sprite 1, "spr_gem": 8 x 8 white with its origin at its centre.
void AddGem(gamedata::GameProject* p)
{
    const std::vector<uint8_t> page = RawPage(8, 8, std::vector<uint32_t>(8 * 8, 0xFFFFFFFF));
    p->code.texturePages->push_back({0, 0, 8, 8, 0, page, uint32_t(page.size())});
    gamedata::TexturePageEntry e;
    e.fields = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8};
    e.page = 1;
    p->code.texturePageEntries->push_back(e);
    gamedata::SpriteRecord s;
    s.name = "spr_gem";
    s.width = s.height = 8;
    s.xorigin = s.yorigin = 4;
    s.frames = {1};
    p->sprites.push_back(s);
}

TEST(SkeletonInstance, AttachmentsMadeFromSpriteFramesShowReplaceAndGo)
{
    gamedata::GameProject p = SkeletonGame();
    AddGem(&p);
    const GameFrame f = Game_Run(p, kCode, 2, [](int frame) {
        Hero()->image_speed = 0;
        Hero()->image_index = 0;
        if (frame != 1)
            return;
        Call("skeleton_attachment_create", {S("wide"), N(1), N(0), N(0), N(0), N(4), N(1), N(0)});
        Call("skeleton_attachment_set", {S("arm"), S("wide")});
        // The arm's slot keeps showing it, now 32 x 16 and green.
        Call("skeleton_attachment_replace_colour",
             {S("wide"), N(1), N(0), N(0), N(0), N(4), N(2), N(0), N(0x00FF00), N(1)});
        Call("skeleton_attachment_create_colour",
             {S("dot"), N(1), N(0), N(0), N(0), N(1), N(1), N(0), N(0xFF0000), N(1)});
        Call("skeleton_attachment_set", {S("cover"), S("dot")});
        Call("skeleton_attachment_create", {S("gone"), N(1), N(0), N(0), N(0), N(1), N(1), N(0)});
        const std::string arm = Str(Call("skeleton_attachment_get", {S("arm")}));
        std::printf("arm shows %s; gone exists %g", arm.c_str(),
                    Num(Call("skeleton_attachment_exists", {S("gone")})));
        Call("skeleton_attachment_destroy", {S("gone")});
        std::printf(" then %g\n", Num(Call("skeleton_attachment_exists", {S("gone")})));
        Call("skeleton_attachment_destroy", {S("gone")});
        std::printf("negative frame %g\n",
                    Num(Call("skeleton_attachment_create", {S("bad"), N(1), N(-1), N(0), N(0), N(1), N(1), N(0)})));
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.At(12, 32), 0xFF00FF00u);
    EXPECT_EQ(f.At(40, 25), 0xFF00FF00u);
    EXPECT_EQ(f.At(26, 32), 0xFFFF0000u);
    EXPECT_EQ(f.At(26, 42), 0xFF000000u);
    for (const char* line : {"arm shows wide; gone exists 1 then 0\n",
                             "skeleton_attachment_destroy: Attempted to destroy non-existant attachment 'gone'\n",
                             "negative frame -1\n"})
        EXPECT_TRUE(Has(f, line)) << line << "\n" << f.output;
}

// A script error's message, or "none".
std::string Refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TBOVLException& e) {
        return e.message;
    }
    return "none";
}

TEST(SkeletonInstance, CustomSkinsShowTheirSkinsAttachmentsAndAreHeldWhileShown)
{
    const GameFrame f = Game_Run(SkeletonGame(), kCode, 2, [](int frame) {
        Hero()->image_speed = 0;
        Hero()->image_index = 0;
        if (frame != 1)
            return;
        RValue names = Builtin("array_create", {N(0)});
        Builtin("array_push", {names, S("alt")});
        Builtin("array_push", {names, S("missing")});
        const RValue skin = Call("skeleton_skin_create", {S("mix"), names});
        Call("skeleton_skin_set", {skin});
        Call("skeleton_skin_set", {skin});
        const CSkeletonSkin* held = Hero()->skeleton->customSkin;
        const std::string name = Str(Call("skeleton_skin_get", {}));
        std::printf("custom %s held %d", name.c_str(), held != nullptr ? held->references : -1);
        Call("skeleton_skin_set", {S("default")});
        std::printf(" by name %d %s\n", held->references, Hero()->skeleton->customSkin == nullptr ? "dropped" : "kept");
        Call("skeleton_skin_set", {skin});
        std::printf("not an array: %s\n", Refusal([] { Call("skeleton_skin_create", {S("bad"), S("alt")}); }).c_str());
        Builtin("array_set", {names, N(1), N(3)});
        std::printf("element: %s\n", Refusal([&] { Call("skeleton_skin_create", {S("bad"), names}); }).c_str());
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // The alt skin's 4 x 4 arm (the cover is alt's too, through the default skin's setup).
    EXPECT_EQ(f.At(40, 25), 0xFF000000u);
    EXPECT_EQ(f.At(26, 32), 0xFF0000FFu);
    for (const char* line : {"Skin missing not found in skeleton\n", "custom mix held 1 by name 0 dropped\n",
                             "not an array: skeleton_skin_create argument 2 incorrect type (string) expecting an Array",
                             "element: skeleton_skin_create argument 2 [array element 1] incorrect type (number) "
                             "expecting a String"})
        EXPECT_TRUE(Has(f, line)) << line << "\n" << f.output;
}

TEST(SkeletonInstance, AClippingAttachmentCutsTheSlotsUpToItsEndSlot)
{
    // A window over the arm bone's left half, clipping the arm's slot only.
    std::string json = kInstanceSkeleton;
    json.replace(json.find("\"slots\": ["), 10,
                 "\"slots\": [{\"name\": \"clip\", \"bone\": \"arm\", \"attachment\": \"window\"}, ");
    json.replace(json.find("\"attachments\": {") + 16, 0,
                 "\"clip\": {\"window\": {\"type\": \"clipping\", \"end\": \"arm\", \"vertexCount\": 4, "
                 "\"vertices\": [-16, -8, 0, -8, 0, 8, -16, 8]}}, ");
    const GameFrame f = Game_Run(SkeletonGame(json), kCode, 2, [](int) {
        Hero()->image_speed = 0;
        Hero()->image_index = 0;
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.At(12, 32), 0xFF0000FFu); // the arm's left half
    EXPECT_EQ(f.At(24, 38), 0xFF0000FFu);
    EXPECT_EQ(f.At(35, 32), 0xFF000000u); // its right half is cut away
    EXPECT_EQ(f.At(40, 25), 0xFF000000u);
    EXPECT_EQ(f.At(27, 32), 0xFF0000FFu); // the cover slot after the end slot is whole
}

// The draw built-ins pose a skeleton of their own at an animation, time or
// frame, or copy an instance's; a half-transparent slot draws at alpha 127.
void DrawByBuiltIns(TBObjectBase* self, TBObjectBase*)
{
    auto draw = [&](const char* name, const char* animation, double at, double x, double y) {
        Builtin(name, {N(0), S(animation), S(""), N(at), N(x), N(y), N(1), N(1), N(0), N(0xFFFFFF), N(1)}, self);
    };
    draw("draw_skeleton", "wave", 0, 16, 10);      // the arm across y 2..18
    draw("draw_skeleton_time", "wave", 0.5, 16, 54); // turned 45 degrees: up and right of (26, 54)
    Builtin("draw_skeleton_instance",
            {N(100001), S("wave"), S(""), N(0), N(-4), N(32), N(1), N(1), N(0), N(0xFFFFFF), N(1)}, self);
    // The instance itself without its arm and with its cover at half alpha, then as before.
    Builtin("skeleton_attachment_set", {S("arm"), N(-1)}, self);
    Builtin("skeleton_slot_colour_set", {S("cover"), N(0xFFFFFF), N(0.5)}, self);
    Instance_DrawSelf(reinterpret_cast<CInstance*>(self));
    Builtin("skeleton_attachment_set", {S("arm"), S("arm")}, self);
    Builtin("skeleton_slot_colour_set", {S("cover"), N(0xFFFFFF), N(1)}, self);
    Builtin("draw_skeleton_collision", {N(0), S("wave"), N(0), N(16), N(32), N(1), N(1), N(0), N(0xFFFFFF)}, self);
    std::printf("bitmap %g\n", Num(Builtin("draw_skeleton", {N(1), S(""), S(""), N(0), N(0), N(0), N(1), N(1), N(0),
                                                             N(0xFFFFFF), N(1)}, self)));
}

TEST(SkeletonInstance, TheDrawBuiltInsPoseTheirOwnSkeletonsOrCopyAnInstances)
{
    gamedata::GameProject p = SkeletonGame();
    AddGem(&p);
    const GameFrame f = Game_Run(p, {{"draw", DrawByBuiltIns}, {"event", PrintEvent}}, 2);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.At(12, 10), 0xFF0000FFu);
    EXPECT_EQ(f.At(12, 20), 0xFF000000u);
    // At half a second the arm points up and to the right (y grows downwards).
    EXPECT_EQ(f.At(34, 46), 0xFF0000FFu);
    EXPECT_EQ(f.At(12, 54), 0xFF000000u);
    // The copy of the instance's skeleton drawn 20 to the left.
    EXPECT_EQ(f.At(2, 32), 0xFF0000FFu);
    // The cover at half alpha: 255 x 0.5, truncated, is 127.
    EXPECT_EQ(f.At(26, 32) & 0xFFFFFF, 127u);
    EXPECT_EQ(f.At(35, 32), 0xFF000000u);
    EXPECT_TRUE(Has(f, "bitmap -1\n")) << f.output;
}

// Blend modes and tint black: the rectangle under the skeletons is blue.
void DrawBlendAndTint(TBObjectBase* self, TBObjectBase*)
{
    auto skeleton = [self](double y, double colour) {
        Builtin("draw_skeleton", {N(0), S("wave"), S(""), N(0), N(16), N(y), N(1), N(1), N(0), N(colour), N(1)},
                self);
    };
    auto states = [](const char* when) {
        std::printf("%s src %g dest %g\n", when, Num(Builtin("gpu_get_blendmode_src", {})),
                    Num(Builtin("gpu_get_blendmode_dest", {})));
    };
    Builtin("draw_set_colour", {N(0xFF0000)});
    Builtin("draw_rectangle", {N(0), N(0), N(63), N(119), N(0)});
    // One, inverse source alpha: an opaque slot drawn with them covers what is under it.
    Builtin("gpu_set_blendmode_ext", {N(2), N(6)});
    Builtin("draw_enable_skeleton_blendmodes", {N(1)});
    Instance_DrawSelf(reinterpret_cast<CInstance*>(self));
    states("on");
    Builtin("draw_enable_skeleton_blendmodes", {N(0)});
    skeleton(52, 0xFFFFFF);
    states("off");
    Builtin("gpu_set_blendmode", {N(0)});
    // The shader shows the tint-black colour: the slot's dark green times the draw colour.
    Builtin("shader_set", {N(0)});
    skeleton(70, 0xFFFFFF);
    skeleton(88, 0x808080);
    // Another shader gets the tint too, though its value did not change.
    Builtin("shader_set", {N(1)});
    skeleton(106, 0x808080);
    Builtin("shader_reset", {});
    std::printf("vector attachment %g\n",
                Num(Builtin("skeleton_attachment_create", {S("gem"), N(1), N(0), N(0), N(0), N(1), N(1), N(0)}, self)));
}

TEST(SkeletonInstance, SlotBlendModesFollowTheSwitchAndTheTintBlackColourReachesTheShader)
{
    std::string json = kInstanceSkeleton;
    const std::string arm = R"({"name": "arm", "bone": "arm", "attachment": "arm"})";
    json.replace(json.find(arm), arm.size(),
                 R"({"name": "arm", "bone": "arm", "attachment": "arm", "blend": "additive"})");
    // Every slot's dark colour is green: each skeleton sends one tint value.
    const std::string dark = "\"dark\": \"00ff00\", ";
    for (size_t at = json.find("\"bone\": \"arm\""); at != std::string::npos;
         at = json.find("\"bone\": \"arm\"", at + dark.size() + 1))
        json.insert(at, dark);
    gamedata::GameProject p = SkeletonGame(json);
    p.header.windowHeight = 120;
    p.rooms[0].height = 120;
    gamedata::SpriteRecord vector;
    vector.name = "spr_vec";
    vector.kind = 1;
    gamedata::VectorArt art;
    art.version = 8;
    art.frames.resize(1);
    vector.payload = gamedata::VectorArt_SpritePayload(art);
    p.sprites.push_back(vector);
    // Two programs (the second's text differs) showing the tint-black colour.
    const std::string tint = "uniform vec4 ov_SpineTintBlackColour;\n"
                             "void main() { gl_FragColor = vec4(ov_SpineTintBlackColour.rgb, 1.0); }\n";
    const std::string tintToo = tint + "// too\n";
    p.shaders = {Game_Shader("sh_tint", tint.c_str()), Game_Shader("sh_tint_too", tintToo.c_str())};
    const GameFrame f = Game_Run(p, {{"draw", DrawBlendAndTint}, {"event", PrintEvent}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // Switch on: the additive arm adds its red to the blue; the states in force come back after it.
    EXPECT_EQ(f.At(14, 32), 0xFFFF00FFu) << std::hex << f.At(14, 32);
    // Switch off: the arm draws with the states in force, which are left alone.
    EXPECT_EQ(f.At(14, 52), 0xFF0000FFu) << std::hex << f.At(14, 52);
    EXPECT_TRUE(Has(f, "on src 2 dest 6\noff src 2 dest 6\n")) << f.output;
    EXPECT_EQ(f.At(14, 70), 0xFF00FF00u) << std::hex << f.At(14, 70);
    EXPECT_EQ(f.At(14, 88), 0xFF008000u) << std::hex << f.At(14, 88);
    EXPECT_EQ(f.At(14, 106), 0xFF008000u) << std::hex << f.At(14, 106);
    EXPECT_TRUE(Has(f, "ERROR: Sprite 'spr_vec' is not valid for use as an attachment (must be a bitmap)\n"
                       "vector attachment -1\n"))
        << f.output;
}

} // namespace
