// The golden path whole: one run of the game from its boot to act 1, driven
// by one input script made of the pieces' own inputs, each shifted to the
// frame its piece starts at in this run, and checked by the pieces' own
// checks over their stretches of it.
//
// The pieces follow one another as a player plays the opening: the boot,
// the first-start screens, the start screen and the intro into the first
// area; the flash into r_Zeruzadu_C_00 and the walk into r_Zeruzadu_C_01;
// the lift beside the arrival down to the lower floor, its save point and
// its wall, and back up; the steps, the top walk and the drop to the floor;
// the bat, the flower, r_Zeruzadu_C_02's pool, flower and chest,
// r_Zeruzadu_C_03's enemy and r_Zeruzadu_C_03_00's skill; the tutorial boss
// the skill's card calls when it closes (so the lower floor comes before
// the skill); act 1's first room, its first NPC, the tour and the quest.
#include "golden_path.h"

#include "game_cases.h"

#include "game_index.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace golden {

using namespace kit;

using namespace cases;

namespace {

// Where each piece's frame 0 falls in the whole run: the frame that puts
// the piece's first step where the piece before it leaves the game.
//
// The flash into the first area (the opening area's story event 32, at its
// frame 10) comes as the threshold starts it.
constexpr int kOpeningAt = 4673;
// The player walks into r_Zeruzadu_C_01 (the opening area's input let go
// as it does: the room comes at frame 5061, the player at its arrival) ...
constexpr int kIntoTheRoom = 5060;
// ... where the lower floor's piece has its player stand at the arrival.
constexpr int kLowerFloorAt = kIntoTheRoom - 36;
// The opening area's way up r_Zeruzadu_C_01's steps, from the frame its own
// run enters the room, once the lift is back at the arrival ledge, to the
// drop off the top walk's right end (the player falls right, towards the
// moving platform that waits over the floor for a rider): right is let go
// at kDropAt, with the player past the walk's end and still left of the
// platform, so that it drops onto the floor beside it and the platform
// stays where the run onward finds it.
constexpr int kClimbFrom = 472, kDropAt = 735;
constexpr int kClimbAt = kLowerFloorAt + kLowerFloorFrames - kClimbFrom;
// It lands at x 557 with 7 of its 50 stamina left by the climb's strikes,
// which comes back a point every 7 steps or so: it waits there (out of the
// flower's notice, whose vines would reach it at the run onward's start)
// until it is full, then right walks it under the platform to where the run
// onward starts (x 600, left of the bat, out of its reach).
//
// The player starts and stops walking only on every third frame of a room's
// time (from the key's next such frame on); from a stand it steps 1 pixel a
// frame for 5 frames, then 2. A walk from a stand so goes 1 or 4 pixels, or
// 3 short of a multiple of 6 (9, 15, ..., 39, 45): from 557 a single walk
// stands at 596 or 602, never at 600. A short step first (4 pixels, the
// key held 7 frames) and the walk (39 pixels) stand it at 600.
constexpr int kStepFrom = 1020, kStepTo = 1027, kWalkFrom = 1060, kWalkTo = 1084;
// The run onward from the floor: its player comes into the flower's notice
// as it arrives there at its frame 341 and stands until its frame 390. It
// starts a frame later than the walk's end alone would have it, so that its
// keys meet the room's walking frames as the piece's do: from there the
// whole run plays the run onward's rooms as the piece does, to the skill
// taken where the boss's piece puts the player.
constexpr int kOnwardAt = kClimbAt + kWalkFrom - 330 + 1;
// The tutorial boss from the moment the skill's card closes (its frame 200,
// the run onward's frame 2309).
constexpr int kBossAt = kOnwardAt + 2309 - 200;
// Act 1's opening from the act banner's end (its frame 10; the boss's run's
// frame 3125).
constexpr int kActOneAt = kBossAt + 3125 - 10;
constexpr int kFrames = kActOneAt + kActOneFrames;

// The drop from the top walk lands the player on the floor left of the
// moving platform, which stays where it waits; the player steps and walks
// under it once its stamina is full and stands where the run onward starts, the bat
// still asleep.
void CheckTheJoin(const Played& played)
{
    const std::vector<std::string>& trace = played.trace;
    // The player's state in a trace line (" P54 <x>,<y> s<state>"): 3 idle, 5 walking.
    const auto state = [](const std::string& line) {
        const size_t at = line.find(" P54 ");
        if (at == std::string::npos)
            return std::string();
        const size_t from = line.find(' ', at + 5) + 1;
        return line.substr(from, line.find(' ', from) - from);
    };
    int landed = 0;
    for (int f = kClimbAt + kDropAt; f <= kClimbAt + kWalkFrom && landed == 0; ++f)
        landed = state(trace[size_t(f)]) == "si5" || state(trace[size_t(f)]) == "si3" ? f : 0;
    ASSERT_GT(landed, 0) << trace[size_t(kClimbAt + kWalkFrom)];
    const auto [x, y] = PlayerAt(trace[size_t(landed)]);
    EXPECT_LT(x, 570) << trace[size_t(landed)];
    EXPECT_GT(y, 530) << trace[size_t(landed)];
    const std::string& stands = trace[size_t(kOnwardAt + 389)];
    EXPECT_NEAR(PlayerAt(stands).first, 600, 2) << stands;
    EXPECT_NEAR(PlayerAt(stands).second, 540, 2) << stands;
    EXPECT_EQ(state(stands), "si3") << stands;
    EXPECT_NE(stands.find(" bat:5 si24 "), std::string::npos) << stands;
    EXPECT_NE(stands.find(" sta50 "), std::string::npos) << stands;
}

} // namespace

void WholeRun(bool windowed)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    // Headless, the post-processing passes are off, as in the pieces; in a
    // window the pictures keep them.
    if (!windowed)
        h.Probe(1, "post-processing", [] {
            PostProcessingOff();
            return std::string("off");
        });
    for (const std::vector<Input>& input : {
             IntoTheOpeningInput(),
             Shifted(OpeningAreaInput(), kOpeningAt, 0, kIntoTheRoom - kOpeningAt),
             Shifted(LowerFloorInput(), kLowerFloorAt),
             Shifted(OpeningAreaInput(), kClimbAt, kClimbFrom, kDropAt),
             Shifted({{kStepFrom, kStepTo, {kRight}}, {kWalkFrom, kWalkTo, {kRight}}}, kClimbAt),
             Shifted(OpeningAreaOnwardInput(), kOnwardAt, 0, kBossAt + 200 - kOnwardAt),
             Shifted(TutorialBossInput(), kBossAt),
             Shifted(ActOneOpeningInput(), kActOneAt),
         })
        Script(h, input);
    ProbeFirstStartFiles(h);
    h.Probe(kFrames, "item", [] { return Show(OnController(code::ovl_Script_item_get, {81})); });
    const Played played = Play(h, kFrames, windowed, "The whole golden path",
                               {OnwardMarks, LowerFloorMarks, ActOneMarks, ViewMarks});
    std::cout << "Slot files: " << SlotFiles(played.r.saveFolder) << "\n";
    // The rooms in the order they came.
    ASSERT_EQ(played.rooms,
              (std::vector<int>{rm::r_init, rm::r_Intro_00, rm::r_Intro_01, rm::r_Limbo_Intro_00, rm::r_Zeruzadu_C_00,
                                rm::r_Zeruzadu_C_01, rm::r_Zeruzadu_C_02, rm::r_Zeruzadu_C_03, rm::r_Zeruzadu_C_03_00,
                                rm::r_Zeruzadu_HQ_00_00, rm::r_Zeruzadu_HQ_00, rm::r_Zeruzadu_HQ_03,
                                rm::r_Zeruzadu_HQ_00}));
    // Each piece's checks over its stretch.
    CheckIntoTheOpening({played, 0, 0});
    CheckTheFirstArea({played, kOpeningAt, 4});
    CheckTheLowerFloor({played, kLowerFloorAt, 5});
    CheckTheClimb({played, kClimbAt, 5}, kClimbAt + kClimbFrom);
    CheckTheJoin(played);
    CheckOnward({played, kOnwardAt, 5});
    CheckTheTutorialBoss({played, kBossAt, 8});
    CheckActOneOpening({played, kActOneAt, 9});
    // Act 1 reached at the end, with the chest's item and the slot written.
    EXPECT_TRUE(ActOneReached(played.trace[size_t(kFrames)])) << played.trace[size_t(kFrames)];
    EXPECT_NE(played.r.Text("item").find("ID: 81"), std::string::npos) << played.r.Text("item");
}

} // namespace golden
