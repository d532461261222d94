// The ds_* built-ins: registration, ids and their reuse, messages for bad
// ids, and each family's results.
#include "ds_support.h"

#include "data/ds_csv.h"

#include <string>
#include <vector>

using DsBuiltins = DsTest;

TEST_F(DsBuiltins, RegisteredInOrderWithTheirArgumentCounts)
{
    struct Row {
        int id;
        const char* name;
        int argc;
    };
    // Each family's first and last entries and a few between fix the order.
    const Row rows[] = {
        {0, "ds_set_precision", 1},        {1, "ds_exists", 2},
        {2, "ds_stack_create", 0},         {8, "ds_stack_push", -1},
        {12, "ds_stack_read", 2},          {13, "ds_queue_create", 0},
        {19, "ds_queue_enqueue", -1},      {24, "ds_queue_read", 2},
        {25, "ds_list_create", 0},         {31, "ds_list_add", -1},
        {37, "ds_list_is_map", 2},         {38, "ds_list_is_list", 2},
        {47, "ds_list_set_pre", 3},        {48, "ds_map_create", 0},
        {65, "ds_map_keys_to_array", -1},  {70, "ds_map_find_previous", 2},
        {79, "ds_map_secure_save_buffer", 2}, {80, "ds_priority_create", 0},
        {95, "ds_priority_read", 2},       {96, "ds_grid_create", 2},
        {114, "ds_grid_set_grid_region", 8}, {117, "ds_grid_get", 3},
        {135, "ds_grid_sort", 3},
    };
    EXPECT_EQ(BuiltinFunction_Count(), 136);
    for (const Row& r : rows) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        ASSERT_TRUE(BuiltinFunction_GetEntry(r.id, &entry, &routine, &argc)) << r.id;
        EXPECT_STREQ(entry->name, r.name) << r.id;
        EXPECT_EQ(argc, r.argc) << r.name;
    }
}

TEST_F(DsBuiltins, IdsAreReusedLowestFirstPerKind)
{
    EXPECT_EQ(Call("ds_map_create").Real(), 0);
    EXPECT_EQ(Call("ds_list_create").Real(), 0);
    EXPECT_EQ(Call("ds_list_create").Real(), 1);
    EXPECT_EQ(Call("ds_list_create").Real(), 2);
    Call("ds_list_destroy", {1});
    EXPECT_EQ(Call("ds_list_create").Real(), 1);
    EXPECT_EQ(Call("ds_list_create").Real(), 3);

    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(Call("ds_grid_create", {2, 2}).Real(), i);
    int32_t highest = 0, count = 0;
    EXPECT_EQ(DS_Grid_CountUsed(&highest, &count), 17);
    EXPECT_EQ(highest, 16);
    EXPECT_EQ(count, 17);
    EXPECT_EQ(g_DSGrids.capacity, 32);
    int32_t gridCount = 0;
    EXPECT_EQ(DS_Grid_GetArray(&gridCount), g_DSGrids.slots);
    EXPECT_EQ(gridCount, 17);
}

TEST_F(DsBuiltins, BadIdsAndTheirMessages)
{
    const std::string none = "Data structure with index does not exist.";
    Call("ds_list_create");
    Call("ds_list_create");
    Call("ds_list_create");
    Call("ds_list_destroy", {2});
    Call("ds_stack_create");
    Call("ds_stack_destroy", {0});
    Call("ds_grid_create", {1, 1});
    Call("ds_grid_destroy", {0});
    struct Case {
        const char* name;
        std::vector<DsValue> args;
        std::string message;
    };
    const Case cases[] = {
        {"ds_list_destroy", {2}, ""},    // a freed list: silent
        {"ds_list_destroy", {5}, none},  // outside the table
        {"ds_map_destroy", {-1}, none},
        {"ds_stack_destroy", {0}, none}, // freed stacks and grids are reported
        {"ds_grid_destroy", {0}, none},
        {"ds_list_add", {0}, none},      // the list alone, although it exists
        {"ds_stack_push", {0}, none},
        {"ds_queue_enqueue", {7}, ""},   // the queue alone: nothing, not even for a bad id
        {"ds_list_size", {9}, none},
        {"ds_grid_width", {0}, none},    // list 0 lives, grid 0 does not
        {"ds_map_copy", {0, 0}, none},
        {"ds_exists", {-1, 2}, ""},
        {"ds_list_size", {"x"}, "ds_list_size argument 1 incorrect type (string) expecting a Number (TBGI32)"},
    };
    for (const Case& c : cases) {
        std::string got;
        switch (c.args.size()) {
        case 1:
            got = Raised(c.name, {c.args[0]});
            break;
        default:
            got = Raised(c.name, {c.args[0], c.args[1]});
            break;
        }
        EXPECT_EQ(got, c.message) << c.name;
    }
    // While errors are suppressed the built-ins end with their default results.
    g_ErrorSuppress = true;
    DsValue size = Call("ds_list_size", {9});
    g_ErrorSuppress = false;
    EXPECT_EQ(size.Kind(), KIND_NUMBER);
    EXPECT_EQ(size.Real(), 0);
}

TEST_F(DsBuiltins, ExistsAndPrecision)
{
    Call("ds_list_create");
    Call("ds_list_create");
    Call("ds_list_destroy", {1});
    EXPECT_EQ(Call("ds_exists", {0, 2}).Real(), 1);
    EXPECT_EQ(Call("ds_exists", {1, 2}).Real(), 0);
    EXPECT_EQ(Call("ds_exists", {0, 7}).Real(), 0);
    EXPECT_EQ(Call("ds_exists", {0, 1}).Real(), 0);
    EXPECT_TRUE(Call("ds_set_precision", {-0.5}).IsUndefined());
    EXPECT_EQ(g_DSPrecision, 0.5);
}

TEST_F(DsBuiltins, ListResults)
{
    ConsoleCapture lines;
    DsValue l = Call("ds_list_create");
    Call("ds_list_add", {l, 10, "b", 30});
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 3);
    EXPECT_EQ(Call("ds_list_find_index", {l, "b"}).Real(), 1);
    EXPECT_EQ(Call("ds_list_find_index", {l, "zz"}).Real(), -1);
    EXPECT_TRUE(Call("ds_list_find_value", {l, 3}).IsUndefined());
    EXPECT_TRUE(Call("ds_list_is_list", {l, -1}).IsUndefined());
    EXPECT_EQ(Call("ds_list_mark_as_list", {l, 7}).Real(), -1);

    // Both marks: both answers true, the handed-out copies carry none.
    DsValue copy = Call("ds_list_mark_as_map", {l, 0});
    Call("ds_list_mark_as_list", {l, 0});
    EXPECT_EQ(copy.v.kind, KIND_NUMBER);
    EXPECT_EQ(Call("ds_list_is_list", {l, 0}).Kind(), KIND_BOOL);
    EXPECT_EQ(Call("ds_list_is_list", {l, 0}).Real(), 1);
    EXPECT_EQ(Call("ds_list_is_map", {l, 0}).Real(), 1);
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).v.kind, KIND_NUMBER);
    g_DSLists.Get(0)->items[0].kind = KIND_NUMBER; // 10 names no container to destroy

    Call("ds_list_set", {l, -2, 5});
    EXPECT_EQ(lines.Text(), "LIST 0 index is negative (-2)\n");
    EXPECT_EQ(Raised("ds_list_set_post", {l, -1, 5}), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(Call("ds_list_set_post", {l, 1, "c"}).Text(), "b");
    EXPECT_TRUE(Call("ds_list_set_post", {l, 5, 1}).IsUndefined()); // past the end: nothing was there
    EXPECT_EQ(Call("ds_list_set_pre", {l, 6, "w"}).Text(), "w");
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 7);
    Call("ds_list_insert", {l, 0, "first"});
    Call("ds_list_delete", {l, 7});
    Call("ds_list_replace", {l, 1, 11});
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).Text(), "first");
    EXPECT_EQ(Call("ds_list_find_value", {l, 1}).Real(), 11);
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 7);

    DsValue text = Call("ds_list_write", {l});
    DsValue other = Call("ds_list_create");
    Call("ds_list_read", {other, text});
    EXPECT_EQ(Call("ds_list_size", {other}).Real(), 7);
    Call("ds_list_clear", {l});
    EXPECT_EQ(Call("ds_list_empty", {l}).Real(), 1);
    Call("ds_list_copy", {l, other});
    EXPECT_EQ(Call("ds_list_find_value", {l, 2}).Text(), "c");
    Call("ds_list_sort", {l, Bool(true)});
    Call("ds_list_shuffle", {l});
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 7);
}

TEST_F(DsBuiltins, MapResults)
{
    DsValue m = Call("ds_map_create");
    EXPECT_EQ(g_DSMaps.Get(0)->hash.mask, 255);
    DsValue sized = Call("ds_map_create", {64});
    EXPECT_EQ(g_DSMaps.Get(1)->hash.mask, 63);
    Call("ds_map_create", {-4});
    EXPECT_EQ(g_DSMaps.Get(2)->hash.mask, 255);

    EXPECT_EQ(Call("ds_map_add", {m, "k", 1}).Real(), 1);
    EXPECT_EQ(Call("ds_map_add", {m, "k", 2}).Real(), 0);
    EXPECT_EQ(Call("ds_map_replace", {m, "new", 3}).Real(), 0);
    EXPECT_EQ(Call("ds_map_replace", {m, "new", 4}).Real(), 1);
    EXPECT_EQ(Call("ds_map_set_post", {m, "absent", 5}).Real(), 5);
    EXPECT_EQ(Call("ds_map_set_post", {m, "absent", 6}).Real(), 5);
    EXPECT_EQ(Call("ds_map_set_pre", {m, "absent", 7}).Real(), 7);
    DsValue vec;
    RValue_Set(&vec.v, KIND_VEC3, 0);
    EXPECT_EQ(Raised("ds_map_set", {m, vec, 1}), "Illegal key type for ds_map");
    EXPECT_EQ(Call("ds_map_find_value", {m, "absent"}).Real(), 7);
    EXPECT_TRUE(Call("ds_map_find_value", {m, "zz"}).IsUndefined());
    EXPECT_TRUE(Call("ds_map_is_list", {m, "zz"}).IsUndefined());
    EXPECT_EQ(Call("ds_map_exists", {m, "k"}).Real(), 1);
    EXPECT_EQ(Call("ds_map_size", {m}).Real(), 3);

    // Nesting: add_list takes a plain number only, replace_list any integer.
    DsValue l = Call("ds_list_create");
    EXPECT_EQ(Raised("ds_map_add_list", {m, "l", Int32(0)}), "Invalid list index for value");
    EXPECT_EQ(Raised("ds_map_add_list", {m, "l", 3}), "Invalid list index for value");
    EXPECT_EQ(Call("ds_map_add_list", {m, "l", l}).Real(), 1);
    EXPECT_EQ(Call("ds_map_is_list", {m, "l"}).Real(), 1);
    EXPECT_EQ(Call("ds_map_is_map", {m, "l"}).Real(), 0);
    EXPECT_EQ(Call("ds_map_find_value", {m, "l"}).v.kind, KIND_NUMBER);
    EXPECT_EQ(Call("ds_map_replace_list", {m, "l2", Int32(0)}).Real(), 0);
    EXPECT_EQ(g_DSMaps.Get(0)->Find(DsValue("l2").Ptr())->value.kind, KIND_INT32 | DS_MARK_LIST);
    g_DSMaps.Get(0)->Delete(DsValue("l2").Ptr());
    EXPECT_EQ(Raised("ds_map_replace_map", {m, "self", m}), "Unable to use same map for replace");
    EXPECT_EQ(Raised("ds_map_replace_map", {m, "x", 9}), "Invalid map index for value");
    EXPECT_EQ(Call("ds_map_add_map", {m, "m", sized}).Real(), 1);

    // Keys into arrays: undefined for an empty map, after the end of a given array.
    DsValue empty = Call("ds_map_create");
    EXPECT_TRUE(Call("ds_map_keys_to_array", {empty}).IsUndefined());
    DsValue keys = Call("ds_map_keys_to_array", {m});
    ASSERT_EQ(keys.Kind(), KIND_ARRAY);
    EXPECT_EQ(keys.v.arr->length, 5);
    DsValue three;
    RValue_Set(&three.v, KIND_ARRAY, 0);
    three.v.arr = RefArray_Create();
    three.v.arr->items = static_cast<RValue*>(Memory_Alloc(3 * sizeof(RValue), MEM_HERE, true));
    three.v.arr->length = 3;
    DsValue values = Call("ds_map_values_to_array", {empty, three});
    EXPECT_EQ(values.v.arr, three.v.arr);
    keys = Call("ds_map_keys_to_array", {m, three});
    EXPECT_EQ(keys.v.arr, three.v.arr); // that same array, the keys after its three elements
    ASSERT_EQ(three.v.arr->length, 8);
    EXPECT_EQ(three.v.arr->items[2].real, 0);
    EXPECT_EQ(RValue_Kind(&three.v.arr->items[3]), KIND_STRING);
    EXPECT_EQ(Raised("ds_map_keys_to_array", {m, 4}), "expected array got number\n");

    // Destroying the map destroys the nested map and list; a deleted key's does not.
    DsValue kept = Call("ds_list_create");
    Call("ds_map_add_list", {m, "gone", kept});
    Call("ds_map_delete", {m, "gone"});
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Call("ds_exists", {sized, 1}).Real(), 0);
    EXPECT_EQ(Call("ds_exists", {l, 2}).Real(), 0);
    EXPECT_EQ(Call("ds_exists", {kept, 2}).Real(), 1);
    EXPECT_EQ(Raised("ds_map_size", {m}), "Data structure with index does not exist.");
    EXPECT_EQ(Raised("ds_map_destroy", {m}), "");

    // A map that names itself is destroyed once.
    DsValue own = Call("ds_map_create");
    Call("ds_map_add_map", {own, "me", own});
    Call("ds_map_clear", {own});
    EXPECT_EQ(Call("ds_exists", {own, 1}).Real(), 1);
    Call("ds_map_add_map", {own, "me", own});
    Call("ds_map_destroy", {own});
    EXPECT_EQ(Call("ds_exists", {own, 1}).Real(), 0);
}

TEST_F(DsBuiltins, MapWalk)
{
    DsValue m = Call("ds_map_create");
    for (const char* k : {"c", "a", "b"})
        Call("ds_map_add", {m, k, 1});
    std::vector<std::string> order;
    for (DsValue k = Call("ds_map_find_first", {m}); !k.IsUndefined(); k = Call("ds_map_find_next", {m, k}))
        order.push_back(k.Text());
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(Call("ds_map_find_last", {m}).Text(), "a");
    EXPECT_EQ(Call("ds_map_find_previous", {m, "c"}).Text(), "b");
    EXPECT_TRUE(Call("ds_map_find_previous", {m, "b"}).IsUndefined());
    DsValue text = Call("ds_map_write", {m});
    DsValue copy = Call("ds_map_create");
    Call("ds_map_read", {copy, text, 1});
    EXPECT_EQ(Call("ds_map_size", {copy}).Real(), 3);
}

TEST_F(DsBuiltins, StackQueueAndPriority)
{
    DsValue s = Call("ds_stack_create");
    Call("ds_stack_push", {s, 1, 2, 3});
    EXPECT_EQ(Call("ds_stack_top", {s}).Real(), 3);
    for (int want : {3, 2, 1})
        EXPECT_EQ(Call("ds_stack_pop", {s}).Real(), want);
    EXPECT_TRUE(Call("ds_stack_pop", {s}).IsUndefined());

    DsValue q = Call("ds_queue_create");
    for (int i = 1; i <= 20; ++i)
        Call("ds_queue_enqueue", {q, i});
    for (int i = 0; i < 18; ++i)
        Call("ds_queue_dequeue", {q});
    EXPECT_EQ(Call("ds_queue_size", {q}).Real(), 2);
    EXPECT_EQ(Call("ds_queue_head", {q}).Real(), 19);
    EXPECT_EQ(Call("ds_queue_tail", {q}).Real(), 20);
    DsValue text = Call("ds_queue_write", {q});
    DsValue q2 = Call("ds_queue_create");
    Call("ds_queue_read", {q2, text});
    EXPECT_EQ(Call("ds_queue_dequeue", {q2}).Real(), 19);

    // A popped string outlives its stack.
    Call("ds_stack_push", {s, "held"});
    DsValue held = Call("ds_stack_pop", {s});
    Call("ds_stack_destroy", {s});
    EXPECT_EQ(held.Text(), "held");
    EXPECT_EQ(held.v.str->count, 1);

    DsValue p = Call("ds_priority_create");
    EXPECT_EQ(Call("ds_priority_delete_max", {p}).Kind(), KIND_NUMBER);
    EXPECT_EQ(Call("ds_priority_delete_max", {p}).Real(), 0);
    EXPECT_TRUE(Call("ds_priority_find_max", {p}).IsUndefined());
    Call("ds_priority_add", {p, "low", 1});
    Call("ds_priority_add", {p, "high", 9});
    Call("ds_priority_change_priority", {p, "low", 10});
    EXPECT_EQ(Call("ds_priority_find_priority", {p, "low"}).Real(), 10);
    EXPECT_TRUE(Call("ds_priority_find_priority", {p, "none"}).IsUndefined());
    EXPECT_EQ(Call("ds_priority_find_min", {p}).Text(), "high");
    DsValue ptext = Call("ds_priority_write", {p});
    EXPECT_EQ(Call("ds_priority_delete_max", {p}).Text(), "low");
    Call("ds_priority_delete_value", {p, "high"});
    EXPECT_EQ(Call("ds_priority_empty", {p}).Real(), 1);
    Call("ds_priority_read", {p, ptext, Bool(false)});
    EXPECT_EQ(Call("ds_priority_size", {p}).Real(), 2);
}

TEST_F(DsBuiltins, GridAccessAndAreas)
{
    for (int i = 0; i < 4; ++i)
        Call("ds_grid_create", {1, 1});
    DsValue g = 3;
    Call("ds_grid_resize", {g, 10, 5});
    EXPECT_EQ(Call("ds_grid_width", {g}).Real(), 10);
    {
        ConsoleCapture lines;
        EXPECT_TRUE(Call("ds_grid_get", {g, 10, 0}).IsUndefined());
        EXPECT_EQ(lines.Text(), "Grid 3, index out of bounds reading [10,0] - size is [10,5]\n");
    }
    {
        ConsoleCapture lines;
        Call("ds_grid_set", {g, -1, 2, 7});
        Call("ds_grid_add", {g, 10, 2, 7});
        EXPECT_EQ(lines.Text(), "Grid 3, index out of bounds writing [-1,2] - size is [10,5]\n"
                                "Grid 3, index out of bounds writing [10,2] - size is [10,5]\n");
    }
    {
        ConsoleCapture lines;
        DsValue out;
        EXPECT_TRUE(DS_Grid_GetChecked(&out.v, 3, -1, 0)->kind == KIND_UNDEFINED);
        EXPECT_EQ(lines.Text(), "Grid 3, index out of bounds reading [-1,0] - size is [10,5]\n");
    }
    EXPECT_EQ(RaisedMessage([] { DsValue r; DS_Grid_GetChecked(&r.v, 9, 0, 0); }), "Data structure with index does not exist.");

    Call("ds_grid_set", {g, 1, 1, "s"});
    EXPECT_EQ(Call("ds_grid_set_post", {g, 1, 1, "t"}).Text(), "s");
    EXPECT_EQ(Call("ds_grid_set_pre", {g, 1, 1, "u"}).Text(), "u");
    Call("ds_grid_add", {g, 1, 1, "v"});
    EXPECT_EQ(Call("ds_grid_get", {g, 1, 1}).Text(), "uv");
    Call("ds_grid_multiply", {g, 1, 1, 3});
    EXPECT_EQ(Call("ds_grid_get", {g, 1, 1}).Text(), "uv");
    Call("ds_grid_add", {g, 1, 1, 2});
    EXPECT_EQ(Call("ds_grid_get", {g, 1, 1}).Real(), 2);

    // Release mode: ds_grid_get and ds_grid_set stop reporting, set_post still checks.
    DS_SetReleaseMode(1);
    {
        ConsoleCapture lines;
        EXPECT_TRUE(Call("ds_grid_get", {g, 99, 0}).IsUndefined());
        EXPECT_EQ(Raised("ds_grid_get", {9, 0, 0}), "");
        Call("ds_grid_set", {g, 99, 0, 1});
        DS_Grid_SetChecked(9, 0, 0, DsValue(1).Ptr());
        EXPECT_EQ(lines.Text(), "");
        Call("ds_grid_set_post", {g, 99, 0, 1});
        EXPECT_NE(lines.Text(), "");
    }
    DS_SetReleaseMode(0);
    EXPECT_EQ(Raised("ds_grid_get", {9, 0, 0}), "Data structure with index does not exist.");

    Call("ds_grid_clear", {g, 0});
    Call("ds_grid_set_region", {g, 5, 4, 2, 2, 1});
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 9, 4}).Real(), 12);
    Call("ds_grid_add_disk", {g, 3.0, 3.0, 1.0, 1});
    EXPECT_EQ(Call("ds_grid_get_disk_sum", {g, 3.0, 3.0, 1.0}).Real(), 10);
    EXPECT_EQ(Call("ds_grid_get_max", {g, 0, 0, 9, 4}).Real(), 2);
    EXPECT_EQ(Call("ds_grid_value_x", {g, 0, 0, 9, 4, 2}).Real(), 2);
    EXPECT_EQ(Call("ds_grid_value_y", {g, 0, 0, 9, 4, 2}).Real(), 3);
    EXPECT_EQ(Call("ds_grid_value_disk_exists", {g, 8.0, 0.0, 1.0, 2}).Real(), 0);
    DsValue other = Call("ds_grid_create", {3, 3});
    Call("ds_grid_set_grid_region", {other, g, 2, 2, 4, 4, 0, 0});
    EXPECT_EQ(Call("ds_grid_get_mean", {other, 0, 0, 2, 2}).Real(), 14.0 / 9);

    // Writing an array creates the grid's proxy; numbers and strings never do.
    EXPECT_EQ(g_DSGrids.Get(3)->proxy, nullptr);
    DsValue array;
    RValue_Set(&array.v, KIND_ARRAY, 0);
    array.v.arr = RefArray_Create();
    Call("ds_grid_set", {g, 0, 0, array});
    EXPECT_NE(g_DSGrids.Get(3)->proxy, nullptr);

    DsValue text = Call("ds_grid_write", {g});
    Call("ds_grid_read", {other, text});
    EXPECT_EQ(Call("ds_grid_height", {other}).Real(), 5);
    EXPECT_EQ(Raised("ds_grid_destroy", {7}), "Data structure with index does not exist.");
}

TEST_F(DsBuiltins, NativeOperations)
{
    int map = DS_Map_CreateWithPairs(3, "status", 200.0, nullptr, "url", 0.0, "http://x", "status", 1.0, nullptr);
    EXPECT_EQ(map, 0);
    EXPECT_EQ(Call("ds_map_find_value", {map, "status"}).Real(), 200); // the first wins
    EXPECT_EQ(Call("ds_map_find_value", {map, "url"}).Text(), "http://x");
    EXPECT_TRUE(DS_Map_AddBool(map, "ok", true));
    EXPECT_EQ(Call("ds_map_find_value", {map, "ok"}).Kind(), KIND_BOOL);
    EXPECT_FALSE(DS_Map_AddReal(5, "x", 1));
    EXPECT_FALSE(DS_Map_AddReal(map, nullptr, 1));
    EXPECT_TRUE(DS_Map_AddInt64Locked(map, "big", 1LL << 40));
    EXPECT_FALSE(DS_Map_AddStringLocked(map, "url", "other"));

    int list = DS_List_CreateIndex();
    DS_List_AddMapLocked(list, map);
    DS_List_AddInt64(list, 7);
    EXPECT_EQ(Call("ds_list_is_map", {list, 0}).Real(), 1);
    EXPECT_EQ(Call("ds_list_find_value", {list, 1}).Kind(), KIND_INT64);
    EXPECT_EQ(RaisedMessage([] { DS_Map_AddListLocked(0, "l", 9); }), "Invalid list index for value");
    EXPECT_EQ(RaisedMessage([] { DS_List_ClearLocked(4); }), "Data structure with index does not exist.");
    EXPECT_EQ(DS_List_GetChecked(list), g_DSLists.Get(list));
    DS_List_ClearLocked(list); // the map it named goes too
    EXPECT_EQ(DS_Map_Get(map), nullptr);

    g_AsyncLoadMap = 3;
    DS_DestroyAll();
    EXPECT_EQ(g_AsyncLoadMap, -1);
    int32_t highest = 0, count = 0;
    EXPECT_EQ(DS_List_CountUsed(&highest, &count), 0);
    EXPECT_EQ(highest, -1);
    EXPECT_EQ(count, 1);
}

TEST_F(DsBuiltins, CsvTextBecomesAGridOfStrings)
{
    EXPECT_EQ(Csv_GridFromText(""), -1);
    EXPECT_EQ(Csv_GridFromText("\r\n\n"), -1);
    int id = Csv_GridFromText("name,\"a, \"\"quoted\"\" b\",3\r\nshort\nx,y,z,dropped\n");
    ASSERT_EQ(id, 0);
    EXPECT_EQ(Call("ds_grid_width", {id}).Real(), 3);
    EXPECT_EQ(Call("ds_grid_height", {id}).Real(), 3);
    EXPECT_EQ(Call("ds_grid_get", {id, 1, 0}).Text(), "a, \"quoted\" b");
    EXPECT_EQ(Call("ds_grid_get", {id, 2, 0}).Text(), "3"); // a string, as every field
    EXPECT_EQ(Call("ds_grid_get", {id, 1, 1}).Real(), 0);    // missing in a short line
    EXPECT_EQ(Call("ds_grid_get", {id, 2, 2}).Text(), "z");
}
