// The step's image advance remembers the frame count of the last sprite it
// asked; each case of the table runs the same frames twice, once remembering
// and once asking every instance's sprite, and the two must leave the same
// trace: every instance's image index after each frame, and the Animation End
// events in the order they ran.
#include "frame_support.h"

#include "core/instance_builtins.h"
#include "room/room_switch.h"
#include "room/running_room.h"

#include <sstream>

// The file's helpers and tests keep to a namespace of their own, so a unity
// batch's other files (the motion phase's have namesakes) see none of them.
namespace image_advance_test {

using namespace frame;

namespace {

// Sprites 0 and 1 plain, 2 a skeleton sprite, any other missing; a case
// sets and changes the frame counts.
int32_t g_Frames[3];

bool Shape(int32_t sprite, SpriteShape* out)
{
    if (sprite < 0 || sprite > 2)
        return false;
    *out = SpriteShape{g_Frames[sprite], 16, 16, 0, 0, 0.0f, 0.0f, 15.0f, 15.0f, false, false, sprite == 2};
    return true;
}

// A skeleton state stands for itself (never read); its animation has 3 frames.
unsigned char g_SkeletonState;
CSkeletonAnimInstance* NewSkeleton(int32_t)
{
    return reinterpret_cast<CSkeletonAnimInstance*>(&g_SkeletonState);
}
void FreeNothing(CSkeletonAnimInstance*) {}
int32_t SkeletonFrames(const CSkeletonAnimInstance*, int32_t)
{
    return 3;
}

// The game of the frame tests with four more instances in r_first: o_a
// (Animation End), o_p (none), o_a, o_p, o_a, o_a in list order.
gamedata::GameProject ImageGame()
{
    gamedata::GameProject p = Game();
    gamedata::RoomRecord& first = p.rooms[R_FIRST];
    for (int32_t id : {100005, 100006, 100007, 100008}) {
        first.instances.push_back(Placed(id == 100006 ? O_P : O_A, id));
        first.layers[0].instances.push_back(id);
    }
    return p;
}

std::vector<CInstance*> Instances()
{
    std::vector<CInstance*> out;
    for (CInstance* i = g_RunRoom != nullptr ? g_RunRoom->active.first : nullptr; i != nullptr; i = i->next)
        out.push_back(i);
    return out;
}

// Each instance in list order takes the sprite, with speed 1 and its index
// from 0 up by the step.
void Sprites(std::initializer_list<int32_t> sprites, float step = 0.0f)
{
    std::vector<CInstance*> all = Instances();
    size_t k = 0;
    for (int32_t sprite : sprites) {
        all[k]->SetSprite(sprite);
        all[k]->image_speed = 1.0f;
        all[k]->image_index = step * float(k);
        ++k;
    }
}

std::string Trace()
{
    std::ostringstream out;
    for (CInstance* i : Instances())
        out << i->id << " " << i->image_index << " " << i->xprevious << (i->skeleton != nullptr ? " skeleton" : "")
            << "\n";
    for (const CodeCall& c : Calls())
        if (c.label == kLabels[A_ANIMEND])
            out << c.label << " " << c.self << "\n";
    Calls().clear();
    return out.str();
}

struct ImageCase {
    const char* what;
    void (*setUp)();
};

const ImageCase kCases[] = {
    {"two sprites of different counts, interleaved",
     [] {
         g_Frames[0] = 4;
         g_Frames[1] = 3;
         Sprites({0, 1, 0, 1, 1, 0});
     }},
    {"a missing sprite among them (no frames: wraps by 0 every step)",
     [] {
         g_Frames[0] = 3;
         Sprites({0, 7, 0, 7, 0, 0}, 1.0f);
     }},
    // Animation End of the instances of o_a changes the count of the sprite
    // that the instances after them show, in the same walk.
    {"Animation End changes the count of the sprite the next instances show",
     [] {
         g_Frames[0] = 4;
         Sprites({0, 0, 0, 0, 0, 0}, 1.0f);
         Actions()[A_ANIMEND] = [](CInstance*) { g_Frames[0] = g_Frames[0] == 4 ? 2 : 4; };
     }},
    // The skeleton states count their animation's 3 frames, the others of the
    // same sprite its 5.
    {"skeleton states and plain instances of one sprite",
     [] {
         g_Frames[2] = 5;
         std::vector<CInstance*> all = Instances();
         for (size_t k : {0, 2, 5}) {
             g_InstanceHooks.skeletonCreate = NewSkeleton;
             all[k]->SetSprite(2);
         }
         g_InstanceHooks.skeletonCreate = nullptr;
         for (size_t k : {1, 3, 4})
             all[k]->SetSprite(2);
         for (CInstance* i : all)
             i->image_speed = 1.0f;
     }},
};

// Cases whose room lists change between the step's walks and within them:
// the walk of the list's order kept as an array must meet the instances
// that the walk of the links meets, in its order.
struct ListCase {
    const char* what;
    void (*setUp)();
    void (*beforeFrame)(int frame);
};

CInstance* Id(int32_t id)
{
    return Instance_FindById(id);
}

// The instances move a step each frame: their previous places tell each
// instance's visit apart.
void Moving()
{
    g_Frames[0] = 2;
    Sprites({0, 0, 0, 0, 0, 0});
    float dx = 1.0f;
    for (CInstance* i : Instances())
        i->SetHSpeed(dx++);
}

const ListCase kListCases[] = {
    // Past the walk's asking ahead: the array is walked in two runs, and
    // events change the list in either.
    {"a list longer than the walk asks ahead, changed along it",
     [] {
         for (int k = 0; k < 40; ++k)
             CRoom_CreateInstance(g_RunRoom, float(k), 3.0f, O_A)->SetSprite(0);
         Moving();
         Actions()[A_ANIMEND] = [](CInstance* i) {
             if (i->id % 9 == 0 && i->next != nullptr && i->next->IsLive())
                 Instance_Destroy(i->next, true);
             if (i->id % 11 == 0 && g_RunRoom->active.count < 60)
                 CRoom_CreateInstance(g_RunRoom, i->x + 1.0f, 3.0f, O_A)->SetSprite(0);
         };
     },
     [](int) {}},
    {"Animation End destroys the instance after it",
     [] {
         Moving();
         Actions()[A_ANIMEND] = [](CInstance* i) {
             if (i->next != nullptr && i->next->IsLive())
                 Instance_Destroy(i->next, true);
         };
     },
     [](int) {}},
    {"Animation End makes instances that the same walk meets",
     [] {
         Moving();
         Actions()[A_ANIMEND] = [](CInstance* i) {
             if (g_RunRoom->active.count < 12)
                 CRoom_CreateInstance(g_RunRoom, i->x + 1.0f, 3.0f, O_A)->SetSprite(0);
         };
     },
     [](int) {}},
    {"Animation End deactivates the instance after it",
     [] {
         Moving();
         Actions()[A_ANIMEND] = [](CInstance* i) {
             if (i->next != nullptr)
                 i->next->Deactivate();
         };
     },
     [](int frame) {
         if (frame % 3 == 2)
             for (CInstance* d = g_RunRoom->deactivated.first; d != nullptr; d = d->next)
                 d->Activate();
     }},
    {"made, destroyed and deactivated between the walks",
     Moving,
     [](int frame) {
         if (frame == 1)
             CRoom_CreateInstance(g_RunRoom, 5.0f, 5.0f, O_P)->SetSprite(0);
         if (frame == 3)
             Instance_Destroy(Id(100007), true);
         if (frame == 5)
             Id(100005)->Deactivate();
         if (frame == 6)
             Id(100005)->Activate();
     }},
    {"a persistent room left and entered again",
     Moving,
     [](int frame) {
         if (frame == 2)
             SwitchRoom(R_PERSIST);
         if (frame == 4)
             SwitchRoom(R_SECOND);
         if (frame == 6)
             SwitchRoom(R_PERSIST);
     }},
};

} // namespace

class ImageAdvanceTest : public FrameTest {
protected:
    // The trace of a case's frames, remembering the frame count or asking every sprite.
    std::string Run(const ImageCase& c, bool askEvery)
    {
        SetUp();
        const InstanceHooks keptInstanceHooks = g_InstanceHooks;
        const UpdatePhaseHooks keptPhaseHooks = g_UpdatePhaseHooks;
        g_UpdatePhaseHooks.spriteSequenceAdvance = nullptr;
        g_UpdatePhaseHooks.spritePlayback = nullptr;
        g_InstanceHooks.skeletonCreate = nullptr;
        g_InstanceHooks.skeletonFree = FreeNothing;
        g_InstanceHooks.skeletonFrames = SkeletonFrames;
        g_ImageAdvanceAsksEverySprite = askEvery;
        Start(ImageGame());
        g_InstanceHooks.spriteShape = Shape;
        c.setUp();
        Calls().clear();
        std::string trace;
        for (int frame = 0; frame < 8; ++frame) {
            ConsoleCapture quiet;
            DoAStep();
            trace += "frame " + std::to_string(frame) + "\n" + Trace();
        }
        g_ImageAdvanceAsksEverySprite = false;
        TearDown();
        g_InstanceHooks = keptInstanceHooks;
        g_UpdatePhaseHooks = keptPhaseHooks;
        return trace;
    }
};

TEST_F(ImageAdvanceTest, TheKeptOrderWalksAsTheLinks)
{
    TearDown(); // each run sets the game up afresh
    for (const ListCase& c : kListCases) {
        std::string traces[2];
        for (bool links : {true, false}) {
            SetUp();
            const InstanceHooks keptInstanceHooks = g_InstanceHooks;
            g_InstanceHooks.skeletonCreate = nullptr;
            g_BeginStepFollowsLinks = links;
            Start(ImageGame());
            g_InstanceHooks.spriteShape = Shape;
            DoAStep(); // the first walk takes the list's order
            c.setUp();
            Calls().clear();
            for (int frame = 0; frame < 8; ++frame) {
                c.beforeFrame(frame);
                ConsoleCapture quiet;
                DoAStep();
                Run_HandleRoomChange();
                traces[links] += "frame " + std::to_string(frame) + "\n" + Trace();
            }
            g_BeginStepFollowsLinks = false;
            TearDown();
            g_InstanceHooks = keptInstanceHooks;
        }
        EXPECT_EQ(traces[false], traces[true]) << c.what;
        EXPECT_NE(traces[true].find("A.AnimationEnd"), std::string::npos) << c.what;
    }
    SetUp();
}

TEST_F(ImageAdvanceTest, RememberingTheFrameCountAdvancesAsAskingEverySprite)
{
    TearDown(); // each run sets the game up afresh
    for (const ImageCase& c : kCases) {
        const std::string every = Run(c, true);
        const std::string remembered = Run(c, false);
        EXPECT_EQ(remembered, every) << c.what;
        // Each case wraps some image: the traces hold Animation End events.
        EXPECT_NE(every.find("A.AnimationEnd"), std::string::npos) << c.what;
    }
    SetUp();
}

// In layered mode a sprite's own speed comes from the playback hook (frames
// a game frame, or frames a second over the game speed) and a sprite that
// plays a sequence is moved by the sequence hook alone; the walk reads the
// hooks once, and each instance must still get its own sprite's answer.
TEST_F(ImageAdvanceTest, LayeredModeTakesEachSpritesPlaybackOrSequence)
{
    const UpdatePhaseHooks kept = g_UpdatePhaseHooks;
    const bool keptMode = g_GameData.layeredMode;
    g_UpdatePhaseHooks.spritePlayback = [](int32_t sprite, float* speed, bool* perGameFrame) {
        *speed = sprite == 0 ? 2.0f : 30.0f;
        *perGameFrame = sprite == 0;
        return sprite == 0 || sprite == 1;
    };
    // Sprite 2 plays a sequence: its head moves, the image index stays.
    g_UpdatePhaseHooks.spriteSequenceAdvance = [](CInstance* i) { return i->sprite_index == 2; };
    g_GameData.layeredMode = true;
    Start(ImageGame());
    g_InstanceHooks.spriteShape = Shape;
    g_Frames[0] = g_Frames[1] = g_Frames[2] = 100;
    Sprites({0, 1, 2, 0, 7, 1});
    for (CInstance* i : Instances())
        i->image_speed = 0.5f;
    // The first step's walk takes the list's order by its links, the second reads that order.
    std::vector<float> got;
    for (float steps : {1.0f, 2.0f}) {
        SCOPED_TRACE(steps);
        DoAStep();
        const double gameSpeed = FrameTimer_GetFPS(&g_GameSpeedTimer);
        ASSERT_NE(gameSpeed, 0.0);
        const float perSecond = steps * (float(30.0 / gameSpeed) * 0.5f);
        got.clear();
        for (CInstance* i : Instances())
            got.push_back(i->image_index);
        got.resize(6);
        // Sprite 7 has no playback of its own: the image speed alone (no frames to wrap by).
        EXPECT_EQ(got, (std::vector<float>{steps, perSecond, 0.0f, steps, steps * 0.5f, perSecond}));
    }
    // Outside layered mode neither hook is asked: the image speed alone.
    g_GameData.layeredMode = false;
    Sprites({0, 1, 2, 0, 0, 1});
    for (CInstance* i : Instances())
        i->image_speed = 0.5f;
    DoAStep();
    got.clear();
    for (CInstance* i : Instances())
        got.push_back(i->image_index);
    got.resize(6);
    EXPECT_EQ(got, (std::vector<float>(6, 0.5f)));
    g_GameData.layeredMode = keptMode;
    g_UpdatePhaseHooks = kept;
}

} // namespace image_advance_test
