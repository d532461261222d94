#include "camera_support.h"

#include "core/instance.h"
#include "gfx/render_state.h"

namespace {

std::vector<double> Items(const Arg& array)
{
    std::vector<double> out;
    if (array.Kind() != KIND_ARRAY)
        return out;
    for (int i = 0; i < array.v.arr->length; ++i)
        out.push_back(array.v.arr->items[i].real);
    return out;
}

Arg MatrixArray(std::initializer_list<double> values)
{
    Arg a;
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * values.size(), MEM_HERE, false));
    array->length = int32_t(values.size());
    int i = 0;
    for (double v : values)
        RValue_FromReal(&array->items[i++], v);
    RValue_Set(&a.v, KIND_ARRAY, 0);
    a.v.arr = array;
    return a;
}

} // namespace

TEST_F(CameraTest, RegistrationTakesTheFirst48Ids)
{
    const char* expected[] = {
        "camera_create", "camera_create_view", "camera_destroy", "camera_apply", "camera_copy_transforms",
        "camera_get_active", "camera_get_default", "camera_set_default", "camera_set_view_mat",
        "camera_set_proj_mat", "camera_set_update_script", "camera_set_begin_script", "camera_set_end_script",
        "camera_set_view_pos", "camera_set_view_size", "camera_set_view_speed", "camera_set_view_border",
        "camera_set_view_angle", "camera_set_view_target", "camera_get_view_mat", "camera_get_proj_mat",
        "camera_get_update_script", "camera_get_begin_script", "camera_get_end_script", "camera_get_view_x",
        "camera_get_view_y", "camera_get_view_width", "camera_get_view_height", "camera_get_view_speed_x",
        "camera_get_view_speed_y", "camera_get_view_border_x", "camera_get_view_border_y",
        "camera_get_view_angle", "camera_get_view_target", "view_get_camera", "view_get_visible",
        "view_get_xport", "view_get_yport", "view_get_wport", "view_get_hport", "view_get_surface_id",
        "view_set_camera", "view_set_visible", "view_set_xport", "view_set_yport", "view_set_wport",
        "view_set_hport", "view_set_surface_id",
    };
    const int counts[] = {0, 4, 1, 1, 2, 0, 0, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1,
                          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2};
    ASSERT_EQ(BuiltinFunction_Count(), 48);
    for (int id = 0; id < 48; ++id) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = -9;
        ASSERT_TRUE(BuiltinFunction_GetEntry(id, &entry, &routine, &argc));
        EXPECT_STREQ(entry->name, expected[id]);
        EXPECT_EQ(argc, counts[id]) << expected[id];
    }
}

TEST_F(CameraTest, WrongArgumentCountsRaise)
{
    EXPECT_EQ(Raised("camera_create", {1}), "camera_create() - doesn't take any arguments");
    EXPECT_EQ(Raised("camera_create_view", {0, 0, 10}), "camera_create_view() - must have at least 4 arguments");
    const char* fixed[] = {"camera_destroy", "camera_apply", "camera_copy_transforms", "camera_set_view_mat",
                           "camera_set_proj_mat", "camera_set_update_script", "camera_set_begin_script",
                           "camera_set_end_script", "camera_set_view_pos", "camera_set_view_size",
                           "camera_set_view_speed", "camera_set_view_border", "camera_set_view_angle",
                           "camera_set_view_target", "camera_get_view_mat", "camera_get_proj_mat",
                           "camera_get_update_script", "camera_get_begin_script", "camera_get_end_script",
                           "camera_get_view_x", "camera_get_view_y", "camera_get_view_width",
                           "camera_get_view_height", "camera_get_view_speed_x", "camera_get_view_speed_y",
                           "camera_get_view_border_x", "camera_get_view_border_y", "camera_get_view_angle",
                           "camera_get_view_target"};
    for (const char* name : fixed)
        EXPECT_EQ(Raised(name, {0, 0, 0, 0, 0}), std::string(name) + "() - wrong number of arguments");
    // No checks: these take what they are given.
    EXPECT_EQ(Raised("camera_get_active", {1, 2}), "");
    EXPECT_EQ(Raised("camera_get_default", {1}), "");
    EXPECT_EQ(Raised("camera_set_default", {}), "");
}

TEST_F(CameraTest, CreateGivesDefaults)
{
    const Arg view = Call("camera_create_view", {0, 0, 320, 180});
    EXPECT_EQ(Real("camera_get_view_speed_x", {view}), -1);
    EXPECT_EQ(Real("camera_get_view_speed_y", {view}), -1);
    EXPECT_EQ(Real("camera_get_view_border_x", {view}), 0);
    EXPECT_EQ(Real("camera_get_view_angle", {view}), 0);
    EXPECT_EQ(Real("camera_get_view_target", {view}), -1);
    EXPECT_EQ(Items(Call("camera_get_view_mat", {view}))[12], -160);
    const Arg plain = Call("camera_create");
    EXPECT_NE(plain.Real(), view.Real());
    EXPECT_EQ(Real("camera_get_view_speed_x", {plain}), 0);
    EXPECT_EQ(Real("camera_get_view_border_x", {plain}), 0);

    const Arg full = Call("camera_create_view", {10, 20, 100, 50, 15, 100004, 2, 3, 4, 5});
    const double expected[] = {10, 20, 100, 50, 2, 3, 4, 5, 15};
    const char* getters[] = {"camera_get_view_x", "camera_get_view_y", "camera_get_view_width",
                             "camera_get_view_height", "camera_get_view_speed_x", "camera_get_view_speed_y",
                             "camera_get_view_border_x", "camera_get_view_border_y", "camera_get_view_angle"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Real(getters[i], {full}), expected[i]) << getters[i];
    EXPECT_EQ(Call("camera_get_view_target", {full}).Kind(), KIND_REF);
}

TEST_F(CameraTest, UnknownIdsLeaveMinusOne)
{
    for (const char* name : {"camera_get_view_x", "camera_get_view_angle", "camera_get_view_target",
                             "camera_get_update_script", "camera_apply", "camera_destroy"}) {
        const Arg r = Call(name, {12});
        EXPECT_EQ(r.Kind(), KIND_NUMBER) << name;
        EXPECT_EQ(r.Real(), -1) << name;
    }
    EXPECT_EQ(Real("camera_set_view_pos", {12, 1, 2}), -1);
    EXPECT_EQ(Real("camera_get_active"), -1);
    EXPECT_EQ(Real("camera_get_default"), -1);
    EXPECT_EQ(Call("camera_set_default", {12}).Kind(), KIND_UNDEFINED);
}

TEST_F(CameraTest, SettersMarkTheRectangleForRebuilding)
{
    const Arg c = Call("camera_create_view", {0, 0, 320, 240});
    CCamera* camera = Camera_Find(int32_t(c.Real()));
    Call("camera_set_view_pos", {c, 100, 40});
    EXPECT_TRUE(camera->dirty);
    EXPECT_EQ(Real("camera_get_view_x", {c}), 100); // stored, no rebuild needed
    EXPECT_TRUE(camera->dirty);
    const std::vector<double> view = Items(Call("camera_get_view_mat", {c}));
    EXPECT_EQ(view[12], -260);
    EXPECT_EQ(view[13], -160);
    EXPECT_FALSE(camera->dirty);

    Call("camera_set_view_speed", {c, 3, 4});
    Call("camera_set_view_border", {c, 5, 6});
    EXPECT_FALSE(camera->dirty);
    EXPECT_EQ(Real("camera_get_view_border_y", {c}), 6);
    Call("camera_set_view_size", {c, 64, 32});
    EXPECT_TRUE(camera->dirty);
    Call("camera_apply", {c});
    EXPECT_FALSE(camera->dirty);
    Call("camera_set_view_angle", {c, 90});
    EXPECT_TRUE(camera->dirty);
}

TEST_F(CameraTest, ProjectionGetterFlipsY)
{
    const Arg c = Call("camera_create_view", {0, 0, 200, 100});
    const std::vector<double> p = Items(Call("camera_get_proj_mat", {c}));
    ASSERT_EQ(p.size(), 16u);
    EXPECT_DOUBLE_EQ(p[0], double(2.0f / 200));
    EXPECT_DOUBLE_EQ(p[5], double(-2.0f / 100));
    EXPECT_DOUBLE_EQ(p[15], 1);
}

TEST_F(CameraTest, MatrixSettersCheckTheirArray)
{
    const Arg c = Call("camera_create_view", {0, 0, 200, 100});
    EXPECT_EQ(Raised("camera_set_view_mat", {c, 5}), "camera_set_view_mat() - array invalid (has it been created properly?)");
    EXPECT_EQ(Raised("camera_set_view_mat", {c, MatrixArray({1, 2, 3})}),
              "camera_set_view_mat() - must be 16 entries in array");
    EXPECT_NE(Raised("camera_set_proj_mat", {c, 5}), "");
    EXPECT_NE(Raised("camera_set_proj_mat", {c, MatrixArray({1})}), "");

    const Arg m = MatrixArray({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1});
    Call("camera_set_view_pos", {c, 50, 50}); // rebuilt first, then the view replaced
    Call("camera_set_view_mat", {c, m});
    CCamera* camera = Camera_Find(int32_t(c.Real()));
    EXPECT_FALSE(camera->dirty);
    EXPECT_EQ(camera->viewMat.at(3, 0), 7);
    EXPECT_EQ(camera->invViewMat.at(3, 2), -9);
    EXPECT_EQ(Items(Call("camera_get_view_mat", {c}))[13], 8);
    const Arg p = MatrixArray({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
    Call("camera_set_proj_mat", {c, p});
    EXPECT_TRUE(camera->IsPerspective());
    EXPECT_FALSE(camera->plain);
}

TEST_F(CameraTest, CopyTransforms)
{
    const Arg a = Call("camera_create_view", {1, 2, 30, 40, 5, 100009, 6, 7, 8, 9});
    const Arg b = Call("camera_create");
    EXPECT_EQ(Raised("camera_copy_transforms", {a, a}),
              "camera_copy_transforms() - source and destination cameras are the same");
    EXPECT_EQ(Raised("camera_copy_transforms", {50, 51}), "camera_copy_transforms() - camera to copy to doesn't exist");
    EXPECT_EQ(Raised("camera_copy_transforms", {b, 51}),
              "camera_copy_transforms() - camera to copy from doesn't exist");
    Call("camera_copy_transforms", {b, a});
    const CCamera* from = Camera_Find(int32_t(a.Real()));
    const CCamera* to = Camera_Find(int32_t(b.Real()));
    EXPECT_EQ(to->viewY, 2);
    EXPECT_EQ(to->speedY, 7);
    EXPECT_EQ(to->borderX, 8);
    EXPECT_EQ(to->angle, 5);
    EXPECT_EQ(to->target, -1); // not the target
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(to->viewProjMat.m[i], from->viewProjMat.m[i]);
}

TEST_F(CameraTest, TargetReadsAsAReference)
{
    const Arg c = Call("camera_create");
    Call("camera_set_view_target", {c, 100001});
    const Arg target = Call("camera_get_view_target", {c});
    EXPECT_EQ(target.Kind(), KIND_REF);
    EXPECT_EQ(uint64_t(target.v.i64), 0x7FF8000000000000ull | 100001);
    // An instance value gives its id.
    auto* instance = new CInstance(0, 0, 100042, -1, false);
    RValue held;
    RValue_FromCachedObject(&held, instance);
    Call("camera_set_view_target", {c, Arg(held)});
    EXPECT_EQ(Camera_Find(int32_t(c.Real()))->target, 100042);
    Call("camera_set_view_target", {c, -1});
    const Arg none = Call("camera_get_view_target", {c});
    EXPECT_EQ(none.Kind(), KIND_NUMBER);
    EXPECT_EQ(none.Real(), -1);
}

TEST_F(CameraTest, ScriptSlotsThroughTheBuiltins)
{
    const Arg c = Call("camera_create");
    Call("camera_set_end_script", {c, 12});
    EXPECT_EQ(Real("camera_get_end_script", {c}), 12);
    EXPECT_EQ(Real("camera_get_begin_script", {c}), -1);
    RValue text;
    RValue_CreateString(&text, "x");
    EXPECT_EQ(Raised("camera_set_update_script", {c, Arg(text)}), "camera_set_update_script :: invalid script reference");
    RValue_FreeIfRef(&text);
}

TEST_F(CameraTest, ActiveAndDefault)
{
    const Arg a = Call("camera_create"), b = Call("camera_create");
    Camera_SetActive(int32_t(a.Real()));
    EXPECT_EQ(Real("camera_get_active"), a.Real());
    Call("camera_destroy", {a});
    EXPECT_EQ(Real("camera_get_active"), -1);
    Call("camera_set_default", {b});
    EXPECT_EQ(Real("camera_get_default"), b.Real());
    Call("camera_set_default", {a}); // gone: unchanged
    EXPECT_EQ(Real("camera_get_default"), b.Real());
    Call("camera_destroy", {b});
    EXPECT_EQ(Real("camera_get_default"), -1);
}

// --- views -----------------------------------------------------------------------------------

TEST_F(CameraTest, ViewBuiltinsWithoutARoom)
{
    EXPECT_EQ(Real("view_get_camera", {0}), 0);
    for (const char* name : {"view_get_visible", "view_get_xport", "view_get_yport", "view_get_wport",
                             "view_get_hport", "view_get_surface_id"})
        EXPECT_EQ(Real(name, {0}), -1) << name;
    Call("view_set_visible", {0, 1}); // nothing to store
    g_RenderStateManager.renderDirty = 0;
    g_RenderStateManager.anyDirty = 0;
    Call("view_set_xport", {0, 10});
    EXPECT_NE(g_RenderStateManager.anyDirty, 0u); // the port setters still mark the render state
}

TEST_F(CameraTest, ViewBuiltinsRoundAndFoldTheIndex)
{
    CRoom room;
    Run(room);
    room.views[0].portX = 33;
    EXPECT_EQ(Real("view_get_xport", {9}), 33);
    EXPECT_EQ(Real("view_get_xport", {-1}), 33);
    Call("view_set_visible", {0, 0.5}); // rounds to 0
    EXPECT_FALSE(room.views[0].visible);
    EXPECT_EQ(Real("view_get_visible", {0}), 0);
    Call("view_set_visible", {0, 1.5});
    EXPECT_TRUE(room.views[0].visible);
    Call("view_set_camera", {3, 2.5}); // ties to even
    EXPECT_EQ(room.views[3].camera, 2);
    Call("view_set_camera", {3, 3.5});
    EXPECT_EQ(Real("view_get_camera", {3}), 4);
    Call("view_set_wport", {2, 99.6});
    EXPECT_EQ(room.views[2].portWidth, 100);
    Call("view_set_surface_id", {7, -1.2});
    EXPECT_EQ(Real("view_get_surface_id", {7}), -1);
    // Setting a view's camera leaves the fixed slots as they are.
    EXPECT_EQ(Camera_FixedSlot(4), nullptr);
}

TEST_F(CameraTest, ViewFieldsAsVariablesSee)
{
    CRoom room;
    Run(room);
    View_SetField(VIEW_XVIEW, 1, 10.25);
    EXPECT_EQ(room.views[1].viewX, 10.25f);
    View_SetField(VIEW_ANGLE, 1, 1e-50); // kept as single precision
    EXPECT_EQ(View_GetField(VIEW_ANGLE, 1), 0);
    View_SetField(VIEW_OBJECT, 12, 4.5);
    EXPECT_EQ(room.views[0].objectFollowed, 4);
    g_RunRoom = nullptr;
    EXPECT_EQ(View_GetField(VIEW_HBORDER, 0), -1);
    EXPECT_EQ(View_GetField(VIEW_CAMERA, 0), 0);
}

TEST(ColourHelpers, LerpRoundsEachChannel)
{
    EXPECT_EQ(Colour_Lerp(0x000000, 0xFFFFFF, 0.5f), 0x808080u); // 127.5 ties to even: 128
    EXPECT_EQ(Colour_Lerp(0x0000FF, 0xFF0000, 0.25f), 0x4000BFu);
    EXPECT_EQ(Colour_Lerp(0xFF102030, 0x10203040, 0.0f), 0x102030u); // the top byte is 0
    EXPECT_EQ(Colour_Lerp(0x000010, 0x000020, 2.0f), 0x000030u);
    EXPECT_EQ(Colour_UnitToByte(-1), 0);
    EXPECT_EQ(Colour_UnitToByte(0.5f), 127.5f);
    EXPECT_EQ(Colour_UnitToByte(3), 255);
    EXPECT_EQ(Colour_WithAlpha(0xAA123456, 0x80), 0x80123456u);
    EXPECT_EQ(Colour_MakeWithAlpha(0x123456, 0xFF), 0xFF123456u);
}
