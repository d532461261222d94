#include "layer_builtins_support.h"

TEST_F(LayerBuiltinsTest, RegistersTheFamilyInItsOrder)
{
    ASSERT_EQ(BuiltinFunction_Count(), 184);
    const struct {
        int id;
        const char* name;
        int argc;
    } kCases[] = {
        {0, "layer_get_id", 1},           {37, "layer_get_forced_depth", 0},
        {38, "layer_background_get_id", 1}, {53, "layer_background_change", 2},
        {89, "instance_activate_layer", 1}, {91, "layer_tilemap_get_id", 1},
        {100, "tileset_get_texture", 1},   {109, "tilemap_set_width", 1},
        {125, "tile_set_empty", 1},       {135, "layer_tile_exists", 2},
        {156, "layer_instance_get_instance", 1}, {183, "sequence_instance_exists", 1},
    };
    for (const auto& c : kCases) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = -9;
        ASSERT_TRUE(BuiltinFunction_GetEntry(c.id, &entry, &routine, &argc));
        EXPECT_STREQ(entry->name, c.name);
        EXPECT_EQ(argc, c.argc) << c.name;
    }
}

TEST_F(LayerBuiltinsTest, CreateNamesFindsAndOrdersLayers)
{
    const int32_t a = NewLayer(100);
    const int32_t b = NewLayer(100);
    const int32_t c = NewLayer(50, "Front");
    EXPECT_EQ(b, a + 1);
    char name[16];
    snprintf(name, sizeof name, "_layer_%x", unsigned(a));
    EXPECT_EQ(Call("layer_get_name", {a}).Text(), name);
    EXPECT_EQ(Call("layer_get_name", {c}).Text(), "Front");
    EXPECT_EQ(Real("layer_get_id", {"fRONT"}), c);
    EXPECT_EQ(Real("layer_get_id", {"nothing"}), -1);
    EXPECT_EQ(Items(Call("layer_get_all")), (std::vector<double>{double(c), double(a), double(b)}));
    EXPECT_EQ(Items(Call("layer_get_id_at_depth", {100})), (std::vector<double>{double(a), double(b)}));
    EXPECT_EQ(Real("layer_get_depth", {"front"}), 50);
    EXPECT_EQ(Real("layer_exists", {b}), 1);

    Call("layer_destroy", {b});
    EXPECT_EQ(Real("layer_exists", {b}), 0);
    EXPECT_EQ(Real("layer_get_depth", {b}), -1);
    EXPECT_EQ(Console(), "layer_get_depth() - layer not found in current room\n");

    // Layers made on demand are not listed.
    Layer_CreateAtDepth(room_, 300);
    EXPECT_EQ(Items(Call("layer_get_id_at_depth", {300})), std::vector<double>{-1});
}

TEST_F(LayerBuiltinsTest, NumberNameIsLookedUpAsText)
{
    const int32_t id = NewLayer(0, "12");
    EXPECT_EQ(Real("layer_get_id", {12}), id);
}

TEST_F(LayerBuiltinsTest, CountErrorsUseTheirTexts)
{
    const struct {
        const char* name;
        std::initializer_list<Arg> args;
        const char* text;
    } kCases[] = {
        {"layer_get_id_at_depth", {}, "layer_get_id_at_depth() - takes a single argument"},
        {"layer_get_name", {}, "layer_get_name() - takes a layer name or ID"},
        {"layer_create", {}, "layer_create() - must have at least 1 argument"},
        {"layer_get_all", {1}, "layer_get_all() - doesn't take any arguments"},
        {"layer_depth", {1}, "layer_depth() - wrong number of parameters"},
        {"layer_get_all_elements", {}, "layer_get_all_elements() - takes one argument"},
        {"layer_element_move", {1}, "layer_element_move() - takes two parameters"},
        {"layer_force_draw_depth", {1}, "layer_force_draw_depth() - takes two parameters"},
        {"layer_x", {1}, "layer_x() - wrong number of arguments"},
        {"layer_background_get_alpha", {}, "layer_background_get_alpha() - wrong number of arguments"},
    };
    for (const auto& c : kCases)
        EXPECT_NE(Raised(c.name, c.args).find(c.text), std::string::npos) << c.name;
}

TEST_F(LayerBuiltinsTest, DepthMovesBeforeOrAfterEqualLayers)
{
    const int32_t at100 = NewLayer(100);
    const int32_t from50 = NewLayer(50);
    const int32_t from150 = NewLayer(150);
    Call("layer_depth", {from50, 100});
    EXPECT_EQ(Items(Call("layer_get_all")), (std::vector<double>{double(at100), double(from50), double(from150)}));
    Call("layer_depth", {from150, 100});
    EXPECT_EQ(Items(Call("layer_get_all")), (std::vector<double>{double(from150), double(at100), double(from50)}));
    Call("layer_depth", {"none", 1});
    EXPECT_EQ(Console(), "layer_depth() - can't find specified layer\n");
}

TEST_F(LayerBuiltinsTest, DepthCarriesItsInstances)
{
    const int32_t id = NewLayer(10);
    CInstance* i = Bare(10);
    Layer_PlaceInstance(room_, Layer_Find(room_, id), i);
    Call("layer_depth", {id, 40});
    EXPECT_EQ(i->depth, 40.0f);
    ASSERT_EQ(g_PendingInstances.depthChange.count, 1);
    EXPECT_EQ(g_PendingInstances.depthChange[0], i);
    InstanceLists_Init();
}

TEST_F(LayerBuiltinsTest, PropertiesAndTheirDefaults)
{
    const int32_t id = NewLayer(0);
    Call("layer_x", {id, 2.5});
    Call("layer_y", {id, -3});
    Call("layer_hspeed", {id, 1});
    Call("layer_vspeed", {id, 4});
    Call("layer_shader", {id, 7});
    Call("layer_set_visible", {id, 0});
    EXPECT_EQ(Real("layer_get_x", {id}), 2.5);
    EXPECT_EQ(Real("layer_get_y", {id}), -3);
    EXPECT_EQ(Real("layer_get_hspeed", {id}), 1);
    EXPECT_EQ(Real("layer_get_vspeed", {id}), 4);
    EXPECT_EQ(Real("layer_get_shader", {id}), 7);
    EXPECT_EQ(Real("layer_get_visible", {id}), 0);
    EXPECT_EQ(Console(), "");
    // Missing layers.
    EXPECT_EQ(Real("layer_get_x", {999}), 0);
    EXPECT_EQ(Real("layer_get_shader", {999}), -1);
    EXPECT_EQ(Real("layer_get_visible", {999}), 0);
    EXPECT_EQ(Console(), "layer_get_visible() - could not find specified layer in current room\n");
}

TEST_F(LayerBuiltinsTest, ScriptsAreCheckedAndStored)
{
    const int32_t id = NewLayer(0);
    EXPECT_NE(Raised("layer_script_begin", {id, "text"}).find("layer_script_begin :: invalid script reference"),
              std::string::npos);
    Call("layer_script_end", {id, -1});
    EXPECT_EQ(Layer_ScriptInstance(), nullptr);
    EXPECT_EQ(Real("layer_get_script_end", {id}), -1);
    Call("layer_script_begin", {id, 3});
    EXPECT_EQ(Real("layer_get_script_begin", {id}), 3);
    EXPECT_NE(Layer_ScriptInstance(), nullptr);
    Layer_FreeScriptInstance();
}

TEST_F(LayerBuiltinsTest, TargetRoomEditsTheTemplateOnly)
{
    gamedata::GameProject p;
    gamedata::RoomRecord r;
    r.name = "r_a";
    p.rooms.push_back(r);
    ASSERT_TRUE(Load(p));
    EXPECT_EQ(Real("layer_get_target_room"), -1);
    Call("layer_set_target_room", {0});
    const int32_t id = NewLayer(5, "Made");
    EXPECT_EQ(Items(Call("layer_get_all")), std::vector<double>{double(id)});
    Call("layer_reset_target_room");
    EXPECT_EQ(Real("layer_exists", {id}), 0); // the running room has no such layer
    // An index without a room acts on the running room but is kept.
    Call("layer_set_target_room", {42});
    EXPECT_EQ(Real("layer_get_target_room"), 42);
    const int32_t running = NewLayer(1);
    EXPECT_NE(Layer_Find(room_, running), nullptr);
}

TEST_F(LayerBuiltinsTest, ElementQueriesAndMoves)
{
    const int32_t a = NewLayer(0);
    const int32_t b = NewLayer(1);
    EXPECT_EQ(Items(Call("layer_get_all_elements", {a})), std::vector<double>{});
    const int32_t sprite = int32_t(Real("layer_sprite_create", {a, 1, 2, 3}));
    CInstance* i = Bare(0);
    Layer_PlaceInstance(room_, Layer_Find(room_, a), i);
    const int32_t ie = Layer_FindInstanceElement(room_, i->id)->id;
    EXPECT_EQ(Items(Call("layer_get_all_elements", {a})), (std::vector<double>{double(ie), double(sprite)}));
    i->flags |= INSTANCE_DESTROY_PENDING;
    EXPECT_EQ(Items(Call("layer_get_all_elements", {a})), std::vector<double>{double(sprite)});
    i->flags &= ~INSTANCE_DESTROY_PENDING;

    EXPECT_EQ(Real("layer_get_element_type", {sprite}), kLayerElementSprite);
    EXPECT_EQ(Real("layer_get_element_layer", {sprite}), a);
    EXPECT_EQ(Real("layer_get_element_type", {9999}), -1);
    EXPECT_EQ(Console(), "layer_get_element_type() - can't find specified element\n");

    Call("layer_element_move", {ie, b});
    EXPECT_EQ(Real("layer_get_element_layer", {ie}), b);
    EXPECT_EQ(i->layer, b);
    EXPECT_EQ(i->depth, 0.0f); // the depth stays
    Call("layer_element_move", {ie, 12345});
    EXPECT_EQ(Console(), "layer_element_move() - can't find target layer\n");

    Arg ref = Call("layer_instance_get_instance", {ie});
    EXPECT_EQ(ref.Kind(), KIND_REF);
    EXPECT_EQ(ref.v.i64, int64_t(i->id) | 0x7FF8000000000000);
    EXPECT_EQ(Real("layer_instance_get_instance", {sprite}), -4);
}

TEST_F(LayerBuiltinsTest, MissingLayersAndElementsWriteTheirLines)
{
    const struct {
        const char* name;
        std::initializer_list<Arg> args;
        const char* line;
    } kCases[] = {
        {"layer_get_depth", {999}, "layer_get_depth() - layer not found in current room\n"},
        {"layer_destroy", {999}, "layer_destroy() - layer not found in current room\n"},
        {"layer_set_visible", {999, 1}, "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_has_instance", {999, 0}, "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_tilemap_get_id", {999}, "layer_tilemap_get_id() - specified tilemap not found\n"},
        {"layer_get_name", {999}, "layer_get_name() - could not find specified layer in current room\n"},
        {"layer_get_all_elements", {999}, "layer_get_all_elements() - can't find specified layer\n"},
        {"layer_destroy_instances", {999}, "layer_destroy_instances() - can't find specified layer\n"},
        {"layer_get_element_layer", {9999}, "layer_get_element_layer() - can't find specified element\n"},
        {"layer_element_move", {9999, 0}, "layer_element_move() - can't find specified element\n"},
    };
    for (const auto& c : kCases) {
        const double none = std::string(c.name) == "layer_has_instance" ? 0 : -1;
        EXPECT_EQ(Real(c.name, c.args), none) << c.name;
        EXPECT_EQ(Console(), c.line);
    }
    // Without a room the layer built-ins are silent; the element ones say so.
    g_RunRoom = nullptr;
    EXPECT_EQ(Real("layer_get_name", {999}), -1);
    EXPECT_EQ(Real("layer_destroy_instances", {999}), -1);
    EXPECT_EQ(Console(), "");
    EXPECT_EQ(Real("layer_get_element_type", {1}), -1);
    EXPECT_EQ(Real("layer_element_move", {1, 0}), -1);
    EXPECT_EQ(Console(), "layer_get_element_type() - room is invalid\nlayer_element_move() - room is invalid\n");
    g_RunRoom = room_;
}

TEST_F(LayerBuiltinsTest, InstancesOnLayers)
{
    const int32_t a = NewLayer(0);
    const int32_t b = NewLayer(7);
    CInstance* i = Bare(0);
    Call("layer_add_instance", {a, i->id});
    Arg has = Call("layer_has_instance", {a, i->id});
    EXPECT_EQ(has.Kind(), KIND_BOOL);
    EXPECT_EQ(has.Real(), 1);
    EXPECT_EQ(Real("layer_has_instance", {a, object_}), 1);
    EXPECT_EQ(Real("layer_has_instance", {b, object_}), 0);
    Call("layer_add_instance", {b, i->id});
    EXPECT_EQ(i->depth, 7.0f);
    EXPECT_EQ(Real("layer_has_instance", {a, i->id}), 0);
    EXPECT_EQ(Real("layer_has_instance", {b, 199999}), 0);
    EXPECT_EQ(Console(), "layer_has_instance() - could not find specified instance\n");
    EXPECT_NE(Raised("layer_add_instance", {b, 199999}).find("layer_add_instance() - could not find specified instance"),
              std::string::npos);
    EXPECT_NE(Raised("layer_add_instance", {"x", i->id}).find("could not find specified layer in current room"),
              std::string::npos);

    Call("instance_deactivate_layer", {b});
    EXPECT_NE(i->flags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(g_PendingInstances.activation.count, 1);
    Call("instance_activate_layer", {b});
    EXPECT_EQ(i->flags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(g_PendingInstances.activation.count, 2);
    g_PendingInstances.activation.Clear();
}

TEST_F(LayerBuiltinsTest, ForcedDepthIsClamped)
{
    EXPECT_EQ(Real("layer_is_draw_depth_forced"), 0);
    Call("layer_force_draw_depth", {1, 20000});
    EXPECT_EQ(Real("layer_is_draw_depth_forced"), 1);
    EXPECT_EQ(Real("layer_get_forced_depth"), 16000);
    Call("layer_force_draw_depth", {0, -20000});
    EXPECT_EQ(Real("layer_get_forced_depth"), -16000);
}

namespace {
void SeqA(RValue&, CInstance*, CInstance*, int, RValue*) {}
void SeqB(RValue&, CInstance*, CInstance*, int, RValue*) {}
void SeqC(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Sequence tables as the sequence module hands them over: rows named as the
// sequence built-ins' places (the first row of a name gives its routine),
// and a name the layers do not register.
std::vector<BuiltinFunctionDef> g_RowsA, g_RowsB;
const BuiltinFunctionDef* RowsA(int* count)
{
    *count = int(g_RowsA.size());
    return g_RowsA.data();
}
const BuiltinFunctionDef* RowsB(int* count)
{
    *count = int(g_RowsB.size());
    return g_RowsB.data();
}
} // namespace

// The sequence elements' built-ins take the routine the handed-over table's
// first row of their name gives (the plain search of its rows), else the
// placeholder: at each run's registration over the last run's entries, when
// the same table is handed over again, when another one is and when none is.
TEST_F(LayerBuiltinsTest, SequenceBuiltinsTakeTheirTablesRoutines)
{
    // The places bound to the placeholder with no table handed over.
    LayerBuiltins_SetSequenceTable(nullptr);
    BuiltinFunction_FreeTable();
    Layer_RegisterFunctions();
    std::vector<std::string> names;
    for (int id = 0; id < BuiltinFunction_Count(); ++id) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        BuiltinFunction_GetEntry(id, &entry, &routine, &argc);
        if (routine == Builtin_NotAvailableYet)
            names.push_back(entry->name);
    }
    ASSERT_GE(names.size(), 20u);
    // Table A binds every other name, one of them twice (its first row counts);
    // table B binds them all, in the other order, and a name of no place.
    g_RowsA.clear();
    g_RowsB = {{"sequence_of_no_place", SeqC, 1}};
    for (size_t k = 0; k < names.size(); ++k) {
        if (k % 2 == 0)
            g_RowsA.push_back({names[k].c_str(), k % 4 == 0 ? SeqA : SeqB, 1});
        g_RowsB.insert(g_RowsB.begin(), {names[k].c_str(), k % 3 == 0 ? SeqC : SeqA, 1});
    }
    g_RowsA.push_back({names[0].c_str(), SeqC, 1});
    const auto plain = [](const std::vector<BuiltinFunctionDef>* rows, const std::string& name) {
        if (rows != nullptr)
            for (const BuiltinFunctionDef& d : *rows)
                if (name == d.name)
                    return d.routine;
        return TRoutine(Builtin_NotAvailableYet);
    };
    const struct {
        const char* label;
        const BuiltinFunctionDef* (*table)(int*);
        const std::vector<BuiltinFunctionDef>* rows;
        bool freshTable;
    } kRuns[] = {
        {"A", RowsA, &g_RowsA, true},       {"A over A's entries", RowsA, &g_RowsA, false},
        {"B over A's entries", RowsB, &g_RowsB, false}, {"B again", RowsB, &g_RowsB, false},
        {"none over B's entries", nullptr, nullptr, false}, {"A after none", RowsA, &g_RowsA, true},
        {"B", RowsB, &g_RowsB, true},
    };
    for (const auto& run : kRuns) {
        LayerBuiltins_SetSequenceTable(run.table);
        if (run.freshTable)
            BuiltinFunction_FreeTable();
        else
            BuiltinFunction_EndRun();
        Layer_RegisterFunctions();
        ASSERT_EQ(BuiltinFunction_Count(), 184) << run.label;
        for (const std::string& name : names) {
            int id = -1;
            BuiltinFunctionEntry* entry = nullptr;
            TRoutine routine = nullptr;
            int argc = 0;
            ASSERT_TRUE(FunctionId_FindByName(name.c_str(), &id) && BuiltinFunction_GetEntry(id, &entry, &routine, &argc));
            EXPECT_EQ(routine, plain(run.rows, name)) << run.label << ": " << name;
        }
    }
    LayerBuiltins_SetSequenceTable(nullptr);
}
