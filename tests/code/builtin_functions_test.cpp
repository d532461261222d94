#include "code/builtin_functions.h"

#include <gtest/gtest.h>

#include <string>

namespace {
void RoutineA(RValue&, CInstance*, CInstance*, int, RValue*) {}
void RoutineB(RValue&, CInstance*, CInstance*, int, RValue*) {}

struct BuiltinTable : testing::Test {
    void SetUp() override { BuiltinFunction_FreeTable(); }
    void TearDown() override { BuiltinFunction_FreeTable(); }
};
} // namespace

TEST_F(BuiltinTable, GrowthKeepsIds)
{
    for (int i = 0; i < 501; ++i)
        BuiltinFunction_Register(("f" + std::to_string(i)).c_str(), RoutineA, i % 3 - 1);
    EXPECT_EQ(BuiltinFunction_Count(), 501);
    int id = 0;
    EXPECT_TRUE(FunctionId_FindByName("f0", &id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(FunctionId_FindByName("f499", &id));
    EXPECT_EQ(id, 499);
    EXPECT_TRUE(FunctionId_FindByName("f500", &id));
    EXPECT_EQ(id, 500);

    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argc = 99;
    ASSERT_TRUE(BuiltinFunction_GetEntry(4, &entry, &routine, &argc));
    EXPECT_STREQ(entry->name, "f4");
    EXPECT_EQ(routine, &RoutineA);
    EXPECT_EQ(argc, 0);
    EXPECT_EQ(entry->reserved, -1);
}

TEST_F(BuiltinTable, DuplicatesResolveToTheFirst)
{
    BuiltinFunction_Register("twice", RoutineA, 1);
    BuiltinFunction_Register("twice", RoutineA, 2);
    int id = -5;
    EXPECT_TRUE(FunctionId_FindByName("twice", &id));
    EXPECT_EQ(id, 0);

    BuiltinFunction_Replace("twice", RoutineB);
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argc = 0;
    ASSERT_TRUE(BuiltinFunction_GetEntry(0, &entry, &routine, &argc));
    EXPECT_EQ(routine, &RoutineB);
    EXPECT_EQ(argc, 1);
    ASSERT_TRUE(BuiltinFunction_GetEntry(1, &entry, &routine, &argc));
    EXPECT_EQ(routine, &RoutineA);
    BuiltinFunction_Replace("absent", RoutineB); // nothing happens
}

TEST_F(BuiltinTable, MissesLeaveOutputsAlone)
{
    BuiltinFunction_Register("only", RoutineA, 0);
    int id = 7;
    EXPECT_FALSE(FunctionId_FindByName("", &id));
    EXPECT_EQ(id, -1);
    id = 7;
    EXPECT_FALSE(FunctionId_FindByName(nullptr, &id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(FunctionId_FindByName("ONLY", &id)); // case-sensitive

    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argc = 42;
    for (int bad : {-1, 1}) {
        EXPECT_FALSE(BuiltinFunction_GetEntry(bad, &entry, &routine, &argc));
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(routine, nullptr);
        EXPECT_EQ(argc, 42);
    }
}

TEST_F(BuiltinTable, ASixtyFourCharacterNameIsKeptWholeAndAnOverlongOneIsCut)
{
    const std::string sixtyFour(64, 'y'), overlong(80, 'x');
    BuiltinFunction_Register(sixtyFour.c_str(), RoutineA, 0);
    BuiltinFunction_Register(overlong.c_str(), RoutineA, 0);
    BuiltinFunction_Register("after", RoutineA, 0);
    int id = -1;
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine;
    int argc;
    ASSERT_TRUE(BuiltinFunction_GetEntry(0, &entry, &routine, &argc));
    EXPECT_EQ(std::string(entry->name), sixtyFour);
    const size_t field = sizeof entry->name;
    EXPECT_TRUE(FunctionId_FindByName(overlong.substr(0, field - 1).c_str(), &id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(FunctionId_FindByName(overlong.c_str(), &id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(FunctionId_FindByName("after", &id));
    EXPECT_EQ(id, 2);
}
