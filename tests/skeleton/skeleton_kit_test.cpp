// The skeletal-animation kit on a small two-bone skeleton: reading the
// atlas and the skeleton JSON (and refusing damaged ones), the setup pose's
// world transforms, animations at chosen times, mixing between animations,
// events, skins and attachments, bounds, and the bone transform modes.
#include "skeleton/skeleton_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr const char* kKitAtlas = R"(
hero.png
size: 64,32
format: RGBA8888
filter: Linear,Linear
repeat: none
arm
  rotate: false
  xy: 0, 0
  size: 32, 16
  orig: 32, 16
  offset: 0, 0
  index: -1
arm-red
  rotate: true
  xy: 32, 0
  size: 16, 8
  orig: 16, 8
  offset: 0, 0
  index: -1
)";

// A root and an upper arm 10 to its right; the arm's slot shows a region,
// a second slot a bounding box of 20 x 10 on the arm. "wave" turns the arm
// from 0 to 90 degrees over a second (an event "hit" at 0.5), "lift" moves
// the root up 8 (and turns the arm -30); skin "red" swaps the arm's region.
constexpr const char* kKitSkeleton = R"({
  "skeleton": {"spine": "3.8.99", "width": 40, "height": 20},
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "x": 10, "length": 20}
  ],
  "slots": [
    {"name": "arm", "bone": "arm", "attachment": "arm"},
    {"name": "hitbox", "bone": "arm", "attachment": "box", "color": "ff000080"}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "arm": {"arm": {"x": 16, "width": 32, "height": 16}},
      "hitbox": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, -5, 20, -5, 20, 5, 0, 5]}}
    }},
    {"name": "red", "attachments": {"arm": {"arm": {"path": "arm-red", "x": 8, "width": 16, "height": 8}}}}
  ],
  "events": {"hit": {"int": 3, "string": "ouch"}},
  "animations": {
    "wave": {
      "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
      "events": [{"time": 0.5, "name": "hit", "float": 1.5}]
    },
    "lift": {
      "bones": {"root": {"translate": [{"time": 0, "x": 0, "y": 8}]},
                "arm": {"rotate": [{"time": 0, "angle": -30, "curve": "stepped"}, {"time": 1, "angle": 60}]}},
      "slots": {"arm": {"attachment": [{"time": 0.5, "name": null}]}}
    },
    "eased": {
      "bones": {"arm": {"rotate": [{"time": 0, "angle": 0, "curve": [0.5, 0, 1, 0.5]}, {"time": 1, "angle": 100}]}}
    }
  }
})";

class SkeletonKit : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(SkAtlas_Read(kKitAtlas, std::strlen(kKitAtlas), "dir/", &atlas, &error)) << error;
        ASSERT_TRUE(SkSkeletonJson_Read(kKitSkeleton, std::strlen(kKitSkeleton), &atlas, &data, &error)) << error;
        SkBone_SetYDown(false);
    }
    void TearDown() override { SkBone_SetYDown(false); }

    CSkAtlas atlas;
    CSkSkeletonData data;
};

TEST_F(SkeletonKit, TheAtlasAndTheTwoBoneSkeletonLoad)
{
    ASSERT_EQ(atlas.pages.size(), 1u);
    EXPECT_EQ(atlas.pages[0].name, "hero.png");
    EXPECT_EQ(atlas.pages[0].width, 64);
    const SkAtlasRegion* red = atlas.FindRegion("arm-red");
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(red->rotate);
    // A turned region spans its height across the page: u from 32/64 to 40/64.
    EXPECT_FLOAT_EQ(red->u, 0.5f);
    EXPECT_FLOAT_EQ(red->u2, 40.0f / 64);
    EXPECT_FLOAT_EQ(red->v2, 0.5f);

    ASSERT_EQ(data.bones.size(), 2u);
    EXPECT_EQ(data.bones[1].parent, 0);
    EXPECT_EQ(data.bones[1].length, 20);
    ASSERT_EQ(data.slots.size(), 2u);
    EXPECT_FLOAT_EQ(data.slots[1].colour[3], 128.0f / 255);
    ASSERT_NE(data.defaultSkin, nullptr);
    EXPECT_NE(data.FindSkin("red"), nullptr);
    ASSERT_NE(data.FindAnimation("wave"), nullptr);
    EXPECT_FLOAT_EQ(data.FindAnimation("wave")->duration, 1.0f);
    EXPECT_EQ(data.FindEvent("hit")->stringValue, "ouch");
    const SkAttachment* arm = data.defaultSkin->Get(0, "arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->region, atlas.FindRegion("arm"));
    // The region's corners around (16, 0): bottom-left (0, -8), top-right (32, 8).
    EXPECT_FLOAT_EQ(arm->offset[0], 0);
    EXPECT_FLOAT_EQ(arm->offset[1], -8);
    EXPECT_FLOAT_EQ(arm->offset[4], 32);
    EXPECT_FLOAT_EQ(arm->offset[5], 8);
}

TEST_F(SkeletonKit, DamagedSkeletonsAreRefusedWithAMessage)
{
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {"{\"bones\": [", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"bones": []})", "without bones"},
        {R"({"bones": [{"name": "a"}, {"name": "b", "parent": "c"}]})", "its parent \"c\""},
        {R"({"bones": [{"name": "a"}, {"name": "b"}]})", "only the first bone is the root"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})", "no bone named \"x\""},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": "red"}]})", "rrggbbaa"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"r": {"path": "nowhere"}}}}})", "no region \"nowhere\""},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 1]}}}}})",
         "weighted vertices end early"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 1, "vertices": [1, 7, 0, 0, 1]}}}}})",
         "a weight names no bone"},
        {R"({"bones": [{"name": "a"}], "skins": {"default": {"s": {}}}})", "no slot \"s\""},
        {R"({"bones": [{"name": "a"}], "skins": {"default": {}}, "animations": {"x": {"bones": {"q": {}}}}})",
         "no bone \"q\""},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
         "out of time order"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"events": [{"time": 0, "name": "none"}]}}})",
         "no event \"none\""},
        {R"({"bones": [{"name": "a"}], "skins": {"default": {"s": {"a": {"type": "spline"}}}},
             "slots": [{"name": "s", "bone": "a"}]})", "unknown type"},
    };
    for (const auto& c : cases) {
        CSkSkeletonData d;
        std::string error;
        EXPECT_FALSE(SkSkeletonJson_Read(c.json, std::strlen(c.json), &atlas, &d, &error)) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << "\n" << error;
        EXPECT_TRUE(d.bones.empty()) << c.json;
    }
    CSkAtlas bad;
    std::string error;
    EXPECT_FALSE(SkAtlas_Read("page.png\nsize: big\n", 19, "", &bad, &error));
    EXPECT_NE(error.find("page size"), std::string::npos) << error;
    EXPECT_FALSE(SkAtlas_Read("", 0, "", &bad, &error));
}

TEST_F(SkeletonKit, TheSetupPoseAndAnimationsGiveTheBoneTransformsAtChosenTimes)
{
    CSkSkeleton s(&data);
    s.x = 100;
    s.y = 50;
    s.UpdateWorldTransform();
    EXPECT_FLOAT_EQ(s.bones[1].worldX, 110);
    EXPECT_FLOAT_EQ(s.bones[1].worldY, 50);
    const struct {
        const char* animation;
        float time;
        float rotation;
    } cases[] = {{"wave", 0, 0},    {"wave", 0.5f, 45}, {"wave", 1, 90},   {"wave", 2, 90},
                 {"lift", 0.9f, -30}, {"lift", 1, 60},  {"eased", 0.5f, 15.998f}};
    for (const auto& c : cases) {
        s.SetToSetupPose();
        SkAnimation_Apply(*data.FindAnimation(c.animation), &s, -1, c.time, false, nullptr, 1);
        s.UpdateWorldTransform();
        EXPECT_NEAR(s.bones[1].rotation, c.rotation, 0.01) << c.animation << " at " << c.time;
        EXPECT_NEAR(s.bones[1].WorldRotationX(), c.rotation, 0.01) << c.animation << " at " << c.time;
    }
    // The arm's tip (its length along it) at 90 degrees: straight up from
    // (110, 50) with y up, straight down with y down.
    s.SetToSetupPose();
    SkAnimation_Apply(*data.FindAnimation("wave"), &s, -1, 1, false, nullptr, 1);
    float x, y;
    s.UpdateWorldTransform();
    s.bones[1].LocalToWorld(20, 0, &x, &y);
    EXPECT_NEAR(x, 110, 1e-4);
    EXPECT_NEAR(y, 70, 1e-4);
    SkBone_SetYDown(true);
    s.UpdateWorldTransform();
    s.bones[1].LocalToWorld(20, 0, &x, &y);
    EXPECT_NEAR(x, 110, 1e-4);
    EXPECT_NEAR(y, 30, 1e-4);
    float lx, ly;
    s.bones[1].WorldToLocal(x, y, &lx, &ly);
    EXPECT_NEAR(lx, 20, 1e-4);
    EXPECT_NEAR(ly, 0, 1e-4);
    // "lift" hides the arm's region from 0.5.
    s.SetToSetupPose();
    SkAnimation_Apply(*data.FindAnimation("lift"), &s, -1, 0.75f, false, nullptr, 1);
    EXPECT_EQ(s.slots[0].attachment, nullptr);
    EXPECT_FLOAT_EQ(s.bones[0].y, 8);
}

struct Heard {
    std::vector<std::string> lines;
};

void Listen(CSkAnimationState* state, SkEventKind kind, SkTrackEntry* entry, const SkEvent* event)
{
    auto* heard = static_cast<Heard*>(state->rendererObject);
    std::string line = std::to_string(int(kind)) + " " + entry->animation->name;
    if (event != nullptr)
        line += " " + event->data->name + " " + std::to_string(event->intValue) + " " + event->stringValue + " " +
                std::to_string(event->floatValue);
    heard->lines.push_back(line);
}

TEST_F(SkeletonKit, TracksMixBetweenAnimationsAndTheNewestTellsItsEvents)
{
    CSkSkeleton s(&data);
    CSkAnimationStateData mixes(&data);
    ASSERT_TRUE(mixes.SetMixByName("wave", "lift", 0.4f));
    EXPECT_FALSE(mixes.SetMixByName("wave", "none", 1));
    CSkAnimationState state(&mixes);
    Heard heard;
    state.rendererObject = &heard;
    state.listener = Listen;
    ASSERT_NE(state.SetAnimationByName(0, "wave", true), nullptr);
    state.Update(0.6f);
    state.Apply(&s);
    EXPECT_NEAR(s.bones[1].rotation, 54, 1e-3);
    ASSERT_EQ(heard.lines.size(), 2u);
    EXPECT_EQ(heard.lines[1], "5 wave hit 3 ouch 1.500000");
    state.Apply(&s); // the same time again tells nothing new
    EXPECT_EQ(heard.lines.size(), 2u);

    // A quarter of the way into the mix (0.1 of 0.4 s): the arm from
    // wave's 63 towards lift's -30; the root, keyed only by lift, a quarter
    // up from the setup pose.
    SkTrackEntry* lift = state.SetAnimationByName(0, "lift", false);
    ASSERT_NE(lift->mixingFrom, nullptr);
    state.Update(0.1f);
    state.Apply(&s);
    EXPECT_NEAR(s.bones[1].rotation, 63 * 0.75f + -30 * 0.25f, 1e-3);
    EXPECT_NEAR(s.bones[0].y, 2, 1e-4);
    state.Update(0.3f);
    state.Apply(&s);
    EXPECT_EQ(lift->mixingFrom, nullptr);
    EXPECT_NEAR(s.bones[1].rotation, -30, 1e-3);
    EXPECT_NEAR(s.bones[0].y, 8, 1e-4);

    // Mixing out to the empty animation brings the root back to its setup place.
    state.SetEmptyAnimation(0, 0.5f);
    state.Update(0.25f);
    state.Apply(&s);
    EXPECT_NEAR(s.bones[0].y, 4, 1e-4);
    state.Update(0.25f);
    state.Apply(&s);
    EXPECT_NEAR(s.bones[0].y, 0, 1e-4);

    // Without a mix the new animation shows at once; a higher track lays over track 0.
    state.SetAnimationByName(0, "wave", false);
    state.SetAnimationByName(1, "lift", false);
    state.Update(0.5f);
    state.Apply(&s);
    EXPECT_NEAR(s.bones[1].rotation, -30, 1e-3);
    state.ClearTrack(1);
    state.Apply(&s);
    EXPECT_NEAR(s.bones[1].rotation, 45, 1e-3);
    EXPECT_EQ(state.GetCurrent(1), nullptr);
    EXPECT_FLOAT_EQ(state.GetCurrent(0)->AnimationTime(), 0.5f);
}

TEST_F(SkeletonKit, SkinsSwitchAttachmentsAndBoundsFollowThePose)
{
    CSkSkeleton s(&data);
    EXPECT_EQ(s.slots[0].attachment, data.defaultSkin->Get(0, "arm"));
    ASSERT_TRUE(s.SetSkinByName("red"));
    EXPECT_EQ(s.slots[0].attachment->region, atlas.FindRegion("arm-red"));
    EXPECT_FALSE(s.SetSkinByName("green"));
    EXPECT_TRUE(s.SetAttachment("arm", ""));
    EXPECT_EQ(s.slots[0].attachment, nullptr);
    EXPECT_FALSE(s.SetAttachment("arm", "leg"));
    EXPECT_FALSE(s.SetAttachment("leg", "arm"));
    // The red skin has no "box": the default skin's serves.
    EXPECT_TRUE(s.SetAttachment("hitbox", "box"));

    // The box on the arm, turned 90 degrees: x from 105 to 115, y from 50 to 70.
    s.x = 100;
    s.y = 50;
    SkAnimation_Apply(*data.FindAnimation("wave"), &s, -1, 1, false, nullptr, 1);
    s.UpdateWorldTransform();
    CSkBounds bounds;
    bounds.Update(s, true);
    ASSERT_EQ(bounds.polygons.size(), 1u);
    EXPECT_NEAR(bounds.minX, 105, 1e-4);
    EXPECT_NEAR(bounds.maxX, 115, 1e-4);
    EXPECT_NEAR(bounds.minY, 50, 1e-4);
    EXPECT_NEAR(bounds.maxY, 70, 1e-4);
    EXPECT_NE(bounds.ContainsPoint(110, 60), nullptr);
    EXPECT_EQ(bounds.ContainsPoint(120, 60), nullptr);
    EXPECT_TRUE(bounds.AabbContainsPoint(115, 70));
    EXPECT_NE(bounds.IntersectsSegment(90, 60, 130, 60), nullptr);
    EXPECT_EQ(bounds.IntersectsSegment(90, 80, 130, 80), nullptr);
    // Region corners in the world: the red arm (16 x 8 around (8, 0)) turned up.
    s.SetSkinByName("red");
    s.SetAttachment("arm", "arm");
    float corners[8];
    SkAttachment_ComputeWorldVertices(*s.slots[0].attachment, s.slots[0], corners);
    EXPECT_NEAR(corners[0], 114, 1e-4); // bottom-left: (0, -4) turned to (4, 0)
    EXPECT_NEAR(corners[1], 50, 1e-4);
    EXPECT_NEAR(corners[4], 106, 1e-4); // top-right: (16, 4) turned to (-4, 16)
    EXPECT_NEAR(corners[5], 66, 1e-4);
}

} // namespace

namespace {

// Children of a parent turned by 90 degrees and scaled by 2, and of one
// mirrored in x, each taking what its transform mode lets it inherit.
TEST(SkeletonKitTransformModes, ChildrenInheritOnlyWhatTheirModeAllows)
{
    const char* json = R"({"bones": [{"name": "root"},
        {"name": "big", "parent": "root", "rotation": 90, "scaleX": 2, "scaleY": 2},
        {"name": "normal", "parent": "big", "x": 10, "rotation": 30},
        {"name": "noScale", "parent": "big", "x": 10, "rotation": 30, "transform": "noScale"},
        {"name": "noRotation", "parent": "big", "x": 10, "rotation": 30, "transform": "noRotationOrReflection"},
        {"name": "only", "parent": "big", "x": 10, "rotation": 30, "transform": "onlyTranslation"},
        {"name": "mirror", "parent": "root", "scaleX": -1},
        {"name": "mirrored", "parent": "mirror", "rotation": 30, "transform": "noScale"},
        {"name": "unmirrored", "parent": "mirror", "rotation": 30, "transform": "noScaleOrReflection"}]})";
    CSkAtlas atlas;
    CSkSkeletonData data;
    std::string error;
    ASSERT_TRUE(SkSkeletonJson_Read(json, std::strlen(json), &atlas, &data, &error)) << error;
    SkBone_SetYDown(false);
    CSkSkeleton skeleton(&data);
    skeleton.UpdateWorldTransform();
    const struct {
        const char* bone;
        float worldX, worldY, rotationX, scaleX, scaleY;
    } kCases[] = {
        {"normal", 0, 20, 120, 2, 2},     // turned and scaled with its parent
        {"noScale", 0, 20, 120, 1, 1},    // turned, not scaled
        {"noRotation", 0, 20, 30, 2, 2},  // scaled, not turned
        {"only", 0, 20, 30, 1, 1},        // placed only
        {"mirrored", 0, 0, 150, 1, 1},    // the mirror kept: its x axis points left
        {"unmirrored", 0, 0, -150, 1, 1}, // the mirror dropped: a half turn instead
    };
    for (const auto& c : kCases) {
        const SkBone* b = skeleton.FindBone(c.bone);
        ASSERT_NE(b, nullptr) << c.bone;
        EXPECT_NEAR(b->worldX, c.worldX, 1e-3) << c.bone;
        EXPECT_NEAR(b->worldY, c.worldY, 1e-3) << c.bone;
        EXPECT_NEAR(b->WorldRotationX(), c.rotationX, 1e-3) << c.bone;
        EXPECT_NEAR(b->WorldScaleX(), c.scaleX, 1e-3) << c.bone;
        EXPECT_NEAR(b->WorldScaleY(), c.scaleY, 1e-3) << c.bone;
    }
    // A mirrored child's axes turn the other way round; an unmirrored one's do not.
    const SkBone* mirrored = skeleton.FindBone("mirrored");
    const SkBone* unmirrored = skeleton.FindBone("unmirrored");
    EXPECT_LT(mirrored->a * mirrored->d - mirrored->b * mirrored->c, 0);
    EXPECT_GT(unmirrored->a * unmirrored->d - unmirrored->b * unmirrored->c, 0);
}

} // namespace
