#include "camera_support.h"

#include "core/instance.h"
#include "core/objects.h"
#include "data/buffer.h"
#include "gfx/frame.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void ExpectMatrix(const Matrix4& actual, std::initializer_list<float> expected, float tolerance = 1e-4f)
{
    int i = 0;
    for (float e : expected) {
        EXPECT_NEAR(actual.m[i], e, tolerance * std::max(1.0f, std::fabs(e))) << "element " << i / 4 << "," << i % 4;
        ++i;
    }
}

CCamera* NewCamera(float x, float y, float w, float h)
{
    CCamera* c = Camera_Create();
    c->viewX = x, c->viewY = y, c->viewWidth = w, c->viewHeight = h;
    c->RebuildMatrices();
    return c;
}

} // namespace

// --- matrices --------------------------------------------------------------------------------

TEST_F(CameraTest, OrthographicBuildLooksDownZAtTheCentre)
{
    CCamera* c = NewCamera(100, 50, 320, 240);
    // Eye (260, 170, -16000): the view only translates.
    ExpectMatrix(c->viewMat, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -260, -170, 16000, 1});
    ExpectMatrix(c->projMat, {2.0f / 320, 0, 0, 0, 0, 2.0f / 240, 0, 0, 0, 0, 1.0f / 32000, 0, 0, 0, 0, 1});
    ExpectMatrix(c->viewProjMat,
                 {2.0f / 320, 0, 0, 0, 0, 2.0f / 240, 0, 0, 0, 0, 1.0f / 32000, 0, -260.0f / 160, -170.0f / 120, 0.5f, 1});
    ExpectMatrix(c->invViewMat, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 260, 170, -16000, 1});
    ExpectMatrix(c->invViewProjMat, {160, 0, 0, 0, 0, 120, 0, 0, 0, 0, 32000, 0, 260, 170, -16000, 1}, 1e-3f);
    EXPECT_TRUE(c->plain);
    EXPECT_FALSE(c->dirty);
    // The room's corners reach the clip rectangle's.
    const Vec3 corner = Matrix_TransformPoint(c->viewProjMat, {420, 290, 0});
    EXPECT_NEAR(corner.x, 1, 1e-5);
    EXPECT_NEAR(corner.y, 1, 1e-5);
}

TEST_F(CameraTest, AngleTurnsTheUpVector)
{
    CCamera* c = Camera_Create();
    c->viewWidth = 320, c->viewHeight = 240, c->angle = 90;
    c->BuildOrthographic(10, 20);
    // Up (-1, 0, 0): x axis (0, 1, 0), y axis (-1, 0, 0).
    ExpectMatrix(c->viewMat, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -20, 10, 16000, 1});
    EXPECT_TRUE(c->plain); // a turn about z keeps the projection plain
}

TEST_F(CameraTest, PerspectiveShowsTheRectangleAtZeroWithYFlipped)
{
    CCamera* c = Camera_Create();
    c->viewWidth = 320, c->viewHeight = 240;
    c->BuildPerspective(160, 120);
    const float f = 32000.0f / 31999.0f;
    ExpectMatrix(c->projMat, {2, 0, 0, 0, 0, -2.0f / 0.75f, 0, 0, 0, 0, f, 1, 0, 0, -f, 0});
    ExpectMatrix(c->viewMat, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -160, -120, 320, 1});
    EXPECT_FALSE(c->plain);
    EXPECT_TRUE(c->IsPerspective());
    // Divided by w, the top-left corner lands at (-1, 1) and the bottom-right at (1, -1).
    auto clip = [&](float x, float y) {
        const Matrix4& m = c->viewProjMat;
        const float w = x * m.at(0, 3) + y * m.at(1, 3) + m.at(3, 3);
        const Vec3 p = Matrix_TransformPoint(m, {x, y, 0});
        return std::pair(p.x / w, p.y / w);
    };
    EXPECT_NEAR(clip(0, 0).first, -1, 1e-5);
    EXPECT_NEAR(clip(0, 0).second, 1, 1e-5);
    EXPECT_NEAR(clip(320, 240).first, 1, 1e-5);
    EXPECT_NEAR(clip(320, 240).second, -1, 1e-5);

    // A rebuild keeps the kind of projection the camera has.
    c->viewX = 40;
    c->dirty = true;
    c->RebuildMatrices();
    EXPECT_TRUE(c->IsPerspective());
    EXPECT_NEAR(c->viewMat.at(3, 0), -200, 1e-3);
    EXPECT_FALSE(c->dirty);
}

TEST_F(CameraTest, PlainFlagFollowsTheMatrices)
{
    CCamera* c = NewCamera(0, 0, 100, 100);
    Matrix4 m = Matrix_Identity();
    m.at(1, 2) = 0.5f; // the view looks along another axis
    c->SetViewMat(m);
    EXPECT_FALSE(c->plain);
    c->SetViewMat(Matrix_Identity());
    EXPECT_TRUE(c->plain);
    // A matrix without an inverse keeps the last inverse.
    const Matrix4 before = c->invViewMat;
    Matrix4 singular = {};
    c->SetViewMat(singular);
    ExpectMatrix(c->invViewMat, {before.m[0], 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

// Setting both matrices at once leaves what setting the view and then the
// projection leaves, bit for bit, whichever of the matrices and their
// products have an inverse (the pair's product without one keeps the
// product of the new view with the old projection's inverse).
TEST_F(CameraTest, BothMatricesAtOnceLeaveWhatOneThenTheOtherLeave)
{
    Matrix4 lookAt, ortho, perspective, tilted = Matrix_Identity();
    Matrix_BuildLookAt(lookAt, {10, 20, -16000}, {10, 20, 0}, {0, 1, 0});
    Matrix_BuildOrtho(ortho, 320, 240, 0, 32000);
    Matrix_BuildPerspective(perspective, 1, -0.75f, 1, 32000);
    tilted.at(1, 2) = 0.5f;
    const Matrix4 singular = {};
    Matrix4 flat = Matrix_Identity(); // no inverse, but a product with some other matrix has none either
    flat.at(2, 2) = 0;
    const struct {
        const char* label;
        Matrix4 startView, startProjection, view, projection;
    } cases[] = {
        {"a plain build", Matrix_Identity(), Matrix_Identity(), lookAt, ortho},
        {"perspective over orthographic", lookAt, ortho, lookAt, perspective},
        {"a tilted view", lookAt, ortho, tilted, ortho},
        {"a singular projection", lookAt, ortho, lookAt, singular},
        {"a singular view", lookAt, ortho, singular, ortho},
        {"both singular", lookAt, perspective, singular, singular},
        {"a flat projection over an invertible one", tilted, perspective, lookAt, flat},
        {"a flat projection over a flat one", lookAt, flat, lookAt, flat},
    };
    const auto state = [](const CCamera* c) {
        std::vector<float> all;
        for (const Matrix4* m : {&c->viewMat, &c->projMat, &c->viewProjMat, &c->invViewMat, &c->invProjMat, &c->invViewProjMat})
            all.insert(all.end(), m->m, m->m + 16);
        all.push_back(c->plain ? 1.0f : 0.0f);
        return all;
    };
    for (const auto& k : cases) {
        CCamera* apart = NewCamera(0, 0, 100, 100);
        CCamera* together = NewCamera(0, 0, 100, 100);
        for (CCamera* c : {apart, together}) {
            c->SetViewMat(k.startView);
            c->SetProjMat(k.startProjection);
        }
        apart->SetViewMat(k.view);
        apart->SetProjMat(k.projection);
        together->SetMatrices(k.view, k.projection);
        const std::vector<float> a = state(apart), t = state(together);
        EXPECT_EQ(std::memcmp(a.data(), t.data(), a.size() * sizeof(float)), 0) << k.label;
    }
}

TEST_F(CameraTest, UpdatePublishesTheVisibleArea)
{
    CCamera* c = NewCamera(100, 50, 320, 240);
    c->viewX = 120; // rebuilt by the update
    c->dirty = true;
    c->Update();
    EXPECT_FALSE(c->dirty);
    GRCullRect r = Graphics_GetCullRect();
    EXPECT_NEAR(r.left, 120 - 0.999f, 1e-3);
    EXPECT_NEAR(r.top, 50 - 0.999f, 1e-3);
    EXPECT_NEAR(r.right, 440 + 0.999f, 1e-3);
    EXPECT_NEAR(r.bottom, 290 + 0.999f, 1e-3);

    // Turned a quarter: the box of the turned rectangle about its centre (280, 170).
    c->angle = 90;
    c->dirty = true;
    c->Update();
    r = Graphics_GetCullRect();
    EXPECT_NEAR(r.left, 280 - 120, 1e-2);
    EXPECT_NEAR(r.right, 280 + 120, 1e-2);
    EXPECT_NEAR(r.top, 170 - 160, 1e-2);
    EXPECT_NEAR(r.bottom, 170 + 160, 1e-2);

    // A perspective camera shows the whole room.
    c->BuildPerspective(0, 0);
    CRoom room;
    room.width = 1000, room.height = 700;
    Run(room);
    c->Update();
    r = Graphics_GetCullRect();
    EXPECT_NEAR(r.left, -0.999f, 1e-3);
    EXPECT_NEAR(r.right, 1000.999f, 1e-3);
    EXPECT_NEAR(r.bottom, 700.999f, 1e-3);
}

// --- following ---------------------------------------------------------------------------------

TEST_F(CameraTest, FollowingKeepsTheBorders)
{
    struct Case {
        float view, size, border, speed, target;
        int32_t room; // 0: no running room
        float expected;
    } cases[] = {
        {0, 320, 32, -1, 500, 0, 212},   // the right border pulls the view
        {0, 320, 32, 4, 500, 0, 4},      // at most 4 a step
        {0, 64, 32, -1, 500, 0, 468},    // too small for both borders: centred
        {300, 320, 32, -1, 310, 0, 278}, // the left border pulls it back
        {100, 320, 32, -1, 200, 0, 100}, // inside the borders: stays
        {0, 320, 32, -1, 10, 0, 0},      // never left of the room
        {0, 320, 32, -1, 100, 200, -120}, // wider than the room: the right edge wins
        {0, 400, 32, -1, 1190, 1200, 800}, // clamped to room width - view width
        {500, 400, 32, -1, 1000.7f, 1200, 632}, // the target is floored
        {500, 400, 32, 50, 100, 1200, 450},      // the limit holds both ways
    };
    for (const Case& k : cases) {
        CRoom room;
        room.width = room.height = k.room;
        g_RunRoom = k.room != 0 ? &room : nullptr;
        CCamera* x = NewCamera(k.view, 0, k.size, 100);
        x->borderX = k.border, x->speedX = k.speed;
        x->borderY = 0, x->speedY = -1;
        x->FollowPoint(k.target, 0);
        EXPECT_FLOAT_EQ(x->viewX, k.expected) << k.view << " " << k.size << " " << k.target;
        // The vertical axis follows the same rule.
        CCamera* y = NewCamera(0, k.view, 100, k.size);
        y->borderY = k.border, y->speedY = k.speed;
        y->FollowPoint(0, k.target);
        EXPECT_FLOAT_EQ(y->viewY, k.expected);
        EXPECT_NEAR(y->viewMat.at(3, 1), -(k.expected + k.size / 2), 1e-3); // rebuilt at the new centre
        g_RunRoom = nullptr;
    }
}

namespace {
int g_ScriptCalls = 0;
void CountCall(RValue&, TBObjectBase*, TBObjectBase*, int, RValue*)
{
    ++g_ScriptCalls;
}
RValue NewMethod()
{
    RValue v;
    RValue_FromCachedObject(&v, Function_CreateNative(CountCall, 0, false));
    return v;
}
} // namespace

TEST_F(CameraTest, UpdateScriptReplacesFollowing)
{
    CCamera* c = NewCamera(0, 0, 320, 240);
    c->target = 5;
    RValue method = NewMethod();
    g_ScriptCalls = 0;
    c->SetUpdateScript(&method);
    EXPECT_NE(c->proxy, nullptr);
    c->viewX = 30; // dirty alone: the script ran, nothing else is done
    c->dirty = true;
    c->UpdateFollow();
    EXPECT_EQ(g_ScriptCalls, 1);
    EXPECT_TRUE(c->dirty);
    EXPECT_TRUE(c->RunBeginScript() == false); // the begin slot holds -1

    // Back to -1: no script runs, and an unfollowed dirty camera is rebuilt.
    Arg none(-1);
    c->SetUpdateScript(&none.v);
    c->UpdateFollow();
    EXPECT_EQ(g_ScriptCalls, 1);
    EXPECT_FALSE(c->dirty);
    EXPECT_NEAR(c->viewMat.at(3, 0), -190, 1e-3);
}

TEST_F(CameraTest, TargetsNameAnObjectOrAnInstance)
{
    Objects_FreeAll();
    const int32_t object = Object_AddNew();
    auto* first = new CInstance(500, 0, 100001, object, true);
    auto* gone = new CInstance(900, 0, 100002, object, true); // the list's head: newest first
    gone->flags |= INSTANCE_DESTROY_PENDING;
    auto* alone = new CInstance(700, 0, 100005, -1, false);
    for (CInstance* i : {first, gone, alone}) {
        GC_AddRootObject(i);
        Instance_AddToIdMap(i);
    }
    CCamera* c = NewCamera(0, 0, 320, 240);
    c->borderX = 32, c->speedX = -1;
    c->target = object; // the first live instance of the object
    c->UpdateFollow();
    EXPECT_EQ(c->viewX, 212);
    c->target = 100005; // that instance only
    c->UpdateFollow();
    EXPECT_EQ(c->viewX, 412);
    for (int32_t nothing : {100002, object + 1, 100077}) { // pending destruction, no object, no instance
        c->target = nothing;
        c->UpdateFollow();
        EXPECT_EQ(c->viewX, 412);
    }
    Objects_FreeAll();
}

TEST_F(CameraTest, ScriptSettersRefuseOtherValues)
{
    CCamera* c = Camera_Create();
    RValue text;
    RValue_CreateString(&text, "scr_camera");
    EXPECT_EQ(RaisedMessage([&] { c->SetEndScript(&text); }), "camera_set_end_script :: invalid script reference");
    RValue_FreeIfRef(&text);
    EXPECT_EQ(RValue_Kind(&c->endScript), KIND_NUMBER);
    Arg index(3);
    c->SetBeginScript(&index.v);
    EXPECT_EQ(c->beginScript.real, 3);
    EXPECT_EQ(c->proxy, nullptr); // only a method needs the collector's view
}

TEST_F(CameraTest, MethodsHeldOnlyByACameraStayAlive)
{
    CCamera* c = Camera_Create();
    RValue method = NewMethod();
    CWeakRef* probe = Watch(method.obj);
    c->SetBeginScript(&method);
    for (int generation : {0, 4})
        GC_Step(generation);
    EXPECT_TRUE(Alive(probe));
    Camera_Destroy(c->id); // the proxy leaves the roots
    GC_Step(4);
    EXPECT_FALSE(Alive(probe));
}

// --- the table -------------------------------------------------------------------------------

TEST_F(CameraTest, SlotsAreReusedLowestFirst)
{
    EXPECT_EQ(Camera_Capacity(), 1);
    const int32_t a = Camera_Create()->id, b = Camera_Create()->id, c = Camera_Create()->id;
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(Camera_Capacity(), 4); // doubled twice
    Camera_Destroy(b);
    Camera_Destroy(a);
    EXPECT_EQ(Camera_Find(a), nullptr);
    EXPECT_EQ(Camera_Create()->id, a);
    EXPECT_EQ(Camera_Create()->id, b);
    EXPECT_EQ(Camera_Find(c)->id, c);
    Camera_Destroy(-1);
    Camera_Destroy(99); // unknown ids change nothing
    EXPECT_EQ(Camera_Find(-1), nullptr);
}

TEST_F(CameraTest, SearchStartKeepsRoomCamerasBelowIt)
{
    RoomView view;
    const int32_t first = Camera_CreateFromRoomView(view);
    const int32_t last = Camera_CreateFromRoomView(view);
    Camera_SetSearchStartAfterLast();
    Camera_Destroy(first);
    EXPECT_EQ(Camera_Create()->id, last + 1); // the freed slot below stays free
}

TEST_F(CameraTest, RoomViewCameraTakesTheViewRecord)
{
    RoomView view;
    view.viewX = 10, view.viewY = 20, view.viewWidth = 200, view.viewHeight = 100;
    view.speedH = 3, view.speedV = -1, view.borderH = 40, view.borderV = 8, view.objectFollowed = 7;
    view.angle = 45; // not taken: a room view's camera starts unturned
    CCamera* c = Camera_Find(Camera_CreateFromRoomView(view));
    EXPECT_EQ(c->speedX, 3);
    EXPECT_EQ(c->speedY, -1);
    EXPECT_EQ(c->borderX, 40);
    EXPECT_EQ(c->borderY, 8);
    EXPECT_EQ(c->target, 7);
    EXPECT_EQ(c->angle, 0);
    EXPECT_FALSE(c->madeForRoomView);
    ExpectMatrix(c->viewMat, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -110, -70, 16000, 1});
}

// A run of views with one rectangle shares one build: each view's camera
// holds, bit for bit, what a fresh camera built for its rectangle holds,
// whatever came before it (including a rectangle whose projection has no
// inverse).
TEST_F(CameraTest, RoomViewCamerasHoldTheirRectanglesBuild)
{
    const float kViews[][4] = {{0, 0, 640, 480}, {0, 0, 640, 480},  {0, 0, 640, 480}, {10, 0, 640, 480},
                               {0, 0, 640, 480}, {0, 0, 0, 0},      {0, 0, 0, 0},     {0, 0, 640, 480},
                               {0, 10, 640, 460}, {-5, 7, 33, 21},  {-5, 7, 33, 21},  {0, 0, 480, 640},
                               {0, 0, 480, 640}};
    for (const auto& v : kViews) {
        RoomView view;
        view.viewX = v[0], view.viewY = v[1], view.viewWidth = v[2], view.viewHeight = v[3];
        const CCamera* made = Camera_Find(Camera_CreateFromRoomView(view));
        CCamera plain;
        plain.viewX = v[0], plain.viewY = v[1], plain.viewWidth = v[2], plain.viewHeight = v[3];
        plain.BuildOrthographic(v[0] + v[2] * 0.5f, v[1] + v[3] * 0.5f);
        const std::string at = std::to_string(v[0]) + "," + std::to_string(v[1]) + " " + std::to_string(v[2]) + "x" +
                               std::to_string(v[3]);
        const auto same = [](const Matrix4& a, const Matrix4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; };
        EXPECT_TRUE(same(made->projMat, plain.projMat)) << at;
        EXPECT_TRUE(same(made->viewMat, plain.viewMat)) << at;
        EXPECT_TRUE(same(made->viewProjMat, plain.viewProjMat)) << at;
        EXPECT_TRUE(same(made->invProjMat, plain.invProjMat)) << at;
        EXPECT_TRUE(same(made->invViewMat, plain.invViewMat)) << at;
        EXPECT_TRUE(same(made->invViewProjMat, plain.invViewProjMat)) << at;
        EXPECT_EQ(made->plain, plain.plain) << at;
        EXPECT_FALSE(made->dirty) << at;
    }
}

TEST_F(CameraTest, CloneCopiesAndMarksForTheRoom)
{
    CCamera* source = NewCamera(1, 2, 30, 40);
    source->speedX = 5, source->borderY = 6, source->angle = 7, source->target = 100003, source->keep = true;
    Arg script(4);
    source->SetEndScript(&script.v);
    source->BuildPerspective(16, 22);
    CCamera* clone = Camera_Find(Camera_Clone(source->id));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->id, source->id);
    EXPECT_EQ(clone->viewWidth, 30);
    EXPECT_EQ(clone->speedX, 5);
    EXPECT_EQ(clone->borderY, 6);
    EXPECT_EQ(clone->angle, 7);
    EXPECT_EQ(clone->target, 100003);
    EXPECT_EQ(clone->endScript.real, 4);
    EXPECT_TRUE(clone->madeForRoomView);
    EXPECT_TRUE(clone->keep);
    EXPECT_FALSE(clone->plain);
    ExpectMatrix(clone->invViewProjMat, {source->invViewProjMat.m[0], source->invViewProjMat.m[1],
                                         source->invViewProjMat.m[2], source->invViewProjMat.m[3],
                                         source->invViewProjMat.m[4], source->invViewProjMat.m[5],
                                         source->invViewProjMat.m[6], source->invViewProjMat.m[7],
                                         source->invViewProjMat.m[8], source->invViewProjMat.m[9],
                                         source->invViewProjMat.m[10], source->invViewProjMat.m[11],
                                         source->invViewProjMat.m[12], source->invViewProjMat.m[13],
                                         source->invViewProjMat.m[14], source->invViewProjMat.m[15]});
    EXPECT_EQ(Camera_Clone(99), -1);
}

TEST_F(CameraTest, RoomStartAndEnd)
{
    const int32_t scriptMade = Camera_Create()->id;
    Camera_CreateDefault();
    CRoom room;
    CCamera* kept = Camera_Find(Camera_Clone(scriptMade));
    CCamera* dropped = Camera_Find(Camera_Clone(scriptMade));
    kept->keep = true;
    room.views[0].camera = dropped->id;
    room.views[3].camera = kept->id;
    room.views[5].camera = 77; // names no camera
    Run(room);
    Camera_StartRoom();
    EXPECT_EQ(Camera_FixedSlot(0)->id, Camera_GetDefaultId());
    EXPECT_EQ(Camera_FixedSlot(1), dropped);
    EXPECT_EQ(Camera_FixedSlot(4), kept);
    EXPECT_EQ(Camera_FixedSlot(6), nullptr);

    // Destroying a view's camera refreshes the fixed slots.
    Camera_SetActive(dropped->id);
    const int32_t droppedId = dropped->id;
    Camera_Destroy(droppedId);
    EXPECT_EQ(Camera_FixedSlot(1), nullptr);
    EXPECT_EQ(Camera_GetActive(), nullptr);

    const int32_t again = Camera_Clone(scriptMade);
    Camera_EndRoom();
    EXPECT_EQ(Camera_Find(again), nullptr); // made for the room, not kept
    EXPECT_EQ(Camera_Find(kept->id), kept);
    EXPECT_NE(Camera_Find(scriptMade), nullptr); // a script's camera survives the room
    EXPECT_NE(Camera_Find(Camera_GetDefaultId()), nullptr);
    for (int slot = 0; slot < 9; ++slot)
        EXPECT_EQ(Camera_FixedSlot(slot), nullptr);
}

TEST_F(CameraTest, FreeAllEmptiesEverySlot)
{
    Camera_Create();
    Camera_SetActive(Camera_Create()->id);
    const int32_t capacity = Camera_Capacity();
    Camera_FreeAll();
    EXPECT_EQ(Camera_GetActive(), nullptr);
    EXPECT_EQ(Camera_Find(0), nullptr);
    EXPECT_EQ(Camera_Find(1), nullptr);
    EXPECT_EQ(Camera_Capacity(), capacity);
}

// --- saved games ----------------------------------------------------------------------------------

TEST_F(CameraTest, SavedSectionRoundTrips)
{
    CCamera* a = NewCamera(1.5f, 2, 320, 180);
    a->speedX = -1, a->speedY = 2, a->borderX = 3, a->borderY = 4, a->angle = 30, a->target = 100001;
    Arg script(6);
    a->SetUpdateScript(&script.v);
    RValue method = NewMethod();
    a->SetBeginScript(&method);
    a->BuildPerspective(100, 100);
    a->dirty = true;
    const int32_t gap = Camera_Create()->id;
    CCamera* b = NewCamera(0, 0, 64, 64);
    Camera_Destroy(gap);
    const Matrix4 savedInverse = a->invViewProjMat;

    Buffer_Standard buffer(16, 1, 1);
    Camera_WriteAllToBuffer(&buffer);
    const int32_t bId = b->id;
    // A camera made after the save is gone after the load.
    Camera_Create();
    buffer.Seek(0, 0);
    EXPECT_TRUE(Camera_ReadAllFromBuffer(&buffer));

    CCamera* ra = Camera_Find(0);
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(Camera_Find(gap), nullptr);
    ASSERT_NE(Camera_Find(bId), nullptr);
    EXPECT_EQ(Camera_Find(bId)->viewWidth, 64);
    EXPECT_EQ(ra->viewX, 1.5f);
    EXPECT_EQ(ra->speedX, -1);
    EXPECT_EQ(ra->speedY, 2);
    EXPECT_EQ(ra->borderY, 4);
    EXPECT_EQ(ra->angle, 30);
    EXPECT_EQ(ra->target, 100001);
    EXPECT_EQ(RValue_Kind(&ra->updateScript), KIND_NUMBER);
    EXPECT_EQ(ra->updateScript.real, 6);
    EXPECT_EQ(ra->beginScript.real, -1); // a method is not saved
    EXPECT_EQ(ra->endScript.real, -1);
    EXPECT_FALSE(ra->plain);
    EXPECT_TRUE(ra->dirty);
    EXPECT_EQ(ra->proxy, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ra->invViewProjMat.m[i], savedInverse.m[i]);
    EXPECT_EQ(Camera_Capacity(), 4);
}

TEST_F(CameraTest, ShortSectionEndsTheRead)
{
    NewCamera(0, 0, 10, 10);
    NewCamera(0, 0, 20, 20);
    Buffer_Standard buffer(16, 1, 1);
    Camera_WriteAllToBuffer(&buffer);
    const int whole = buffer.Seek(1, 0);
    // Cut inside the second camera: the first comes back, the second is dropped.
    buffer.Resize(whole - 8);
    buffer.Seek(0, 0);
    EXPECT_TRUE(Camera_ReadAllFromBuffer(&buffer));
    EXPECT_NE(Camera_Find(0), nullptr);
    EXPECT_EQ(Camera_Find(1), nullptr);

    // A count far beyond the section makes nothing more of it.
    Buffer_Standard huge(16, 1, 1);
    RValue v;
    RValue_FromReal(&v, 2147483647.0);
    huge.WriteTyped(BUFFER_S32, &v);
    RValue_FromReal(&v, 0);
    huge.WriteTyped(BUFFER_S32, &v);
    huge.Seek(0, 0);
    EXPECT_TRUE(Camera_ReadAllFromBuffer(&huge));
    EXPECT_EQ(Camera_Find(0), nullptr);
    EXPECT_LE(Camera_Capacity(), 4);
}
