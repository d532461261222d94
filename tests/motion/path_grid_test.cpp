#include "motion/mp_grid.h"
#include "motion/path.h"

#include "core/game_data.h"
#include "gamedata/writer.h"
#include "value/value_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<float, float>>;

Points ComputedOf(const Path& p)
{
    Points out;
    for (const PathComputedPoint& c : p.Computed())
        out.emplace_back(c.x, c.y);
    return out;
}

Points PointsOf(const Path& p)
{
    Points out;
    for (int32_t i = 0; i < p.GetPointCount(); ++i)
        out.emplace_back(p.GetPoint(i).x, p.GetPoint(i).y);
    return out;
}

class PathTableTest : public ::testing::Test {
protected:
    PathTableTest() { Path_ResetTable(); }
    ~PathTableTest() override { Path_FreeAll(); }
    ReporterState reporter_;
};

TEST(PathTest, StraightLengthsPositionsAndClosing)
{
    Path p;
    EXPECT_EQ(p.GetKind(), 0);
    EXPECT_TRUE(p.IsClosed());
    EXPECT_EQ(p.GetPrecision(), 4);
    const PathPoint empty = p.PositionAt(0.5f);
    EXPECT_EQ(empty.x, 0.0f);
    EXPECT_EQ(empty.speed, 100.0f);

    p.SetClosed(false);
    p.AddPoint(0, 0, 100);
    p.AddPoint(100, 0, 50);
    p.AddPoint(100, 100, 100);
    EXPECT_FLOAT_EQ(p.GetLength(), 200.0f);
    EXPECT_FLOAT_EQ(p.XAt(0.25f), 50.0f);
    EXPECT_FLOAT_EQ(p.YAt(0.25f), 0.0f);
    EXPECT_FLOAT_EQ(p.SpeedAt(0.25f), 75.0f);
    EXPECT_FLOAT_EQ(p.XAt(0.75f), 100.0f);
    EXPECT_FLOAT_EQ(p.YAt(0.75f), 50.0f);
    EXPECT_EQ(p.YAt(7.0f), 100.0f); // clamped to the last point
    EXPECT_EQ(p.XAt(-1.0f), 0.0f);

    p.SetClosed(true);
    EXPECT_EQ(p.Computed().size(), 4u);
    EXPECT_FLOAT_EQ(p.GetLength(), 200.0f + std::sqrt(20000.0f));
    EXPECT_EQ(p.XAt(1.0f), 0.0f); // the end of a closed path is its start
}

TEST(PathTest, SmoothSubdivision)
{
    Path p;
    p.SetClosed(false);
    p.SetKind(1);
    p.SetPrecision(1);
    p.AddPoint(0, 0, 100);
    p.AddPoint(100, 0, 100);
    p.AddPoint(100, 100, 100);
    EXPECT_EQ(ComputedOf(p), (Points{{0, 0}, {87.5f, 12.5f}, {100, 100}}));
    p.SetPrecision(0);
    EXPECT_EQ(ComputedOf(p), (Points{{0, 0}, {100, 100}}));
    // Closed at precision 0 there is no curve point to repeat.
    p.SetClosed(true);
    EXPECT_TRUE(p.Computed().empty());
    EXPECT_EQ(p.GetLength(), 0.0f);
}

TEST(PathTest, SettersClampAndTransformsKeepTheCentre)
{
    Path p;
    const std::pair<int32_t, int32_t> kinds[] = {{5, 0}, {1, 1}, {-1, 0}, {0, 0}};
    for (auto [given, stored] : kinds) {
        p.SetKind(given);
        EXPECT_EQ(p.GetKind(), stored) << given;
    }
    p.SetKind(0);
    p.SetPrecision(12);
    EXPECT_EQ(p.GetPrecision(), 8);
    p.SetPrecision(-3);
    EXPECT_EQ(p.GetPrecision(), 0);

    p.SetClosed(false);
    p.AddPoint(0, 0, 100);
    p.AddPoint(100, 0, 100);
    p.Rotate(90);
    EXPECT_NEAR(p.GetPoint(0).x, 50, 1e-3);
    EXPECT_NEAR(p.GetPoint(0).y, 50, 1e-3);
    EXPECT_NEAR(p.GetPoint(1).x, 50, 1e-3);
    EXPECT_NEAR(p.GetPoint(1).y, -50, 1e-3);
    p.Reverse();
    EXPECT_NEAR(p.GetPoint(0).y, -50, 1e-3);
    EXPECT_EQ(p.GetPoint(5).speed, 1.0f); // outside the list: the constant point
    p.InsertPoint(3, 1, 1, 1);            // past the end: ignored
    EXPECT_EQ(p.GetPointCount(), 2);
}

TEST_F(PathTableTest, IndicesNamesAndAssignment)
{
    const int32_t a = Path_Add();
    const int32_t b = Path_Add();
    EXPECT_EQ(a, 0);
    EXPECT_STREQ(Path_GetName(b), "__newpath1");
    Path_Get(a)->AddPoint(3, 4, 100);
    EXPECT_TRUE(Path_Assign(b, a));
    EXPECT_EQ(Path_Get(b)->GetPointCount(), 1);
    EXPECT_STREQ(Path_GetName(b), "__newpath1"); // the destination keeps its name
    EXPECT_EQ(RaisedMessage([&] { Path_Assign(a, a); }), "ERROR: Can not assign a path to itself!");

    EXPECT_TRUE(Path_Delete(a));
    EXPECT_FALSE(Path_Delete(a));
    EXPECT_EQ(Path_Duplicate(a), -1);
    EXPECT_STREQ(Path_GetName(a), "<undefined>");
    EXPECT_EQ(Path_Add(), 2); // indices are never reused
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_EQ(Path_FindByName("__newpath2"), 2);
    const int32_t c = Path_Duplicate(b);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(Path_Get(c)->GetPoint(0).y, 4.0f);
}

// Loads the PATH chunk of a file made by the writer; the chunk's place in
// the image goes to `at` so that a test can damage it.
bool LoadPaths(std::vector<uint8_t>& image, const std::vector<gamedata::PathRecord>& paths, uint32_t* at = nullptr,
               void (*damage)(std::vector<uint8_t>&, uint32_t) = nullptr)
{
    gamedata::GameProject project;
    project.paths = paths;
    image = gamedata::GameData_Build(project);
    const GameDataImage file{{image.data(), uint32_t(image.size())}};
    GameDataChunkWalk walk(file);
    GameDataChunk chunk;
    while (walk.Next(&chunk)) {
        if (chunk.tag != GameData_Tag("PATH"))
            continue;
        const uint32_t place = uint32_t(chunk.body.data - image.data());
        if (damage != nullptr)
            damage(image, place);
        if (at != nullptr)
            *at = place;
        return Path_LoadChunk(chunk.body.data, chunk.body.size, file);
    }
    ADD_FAILURE() << "no PATH chunk";
    return false;
}

TEST_F(PathTableTest, LoadsThePathChunk)
{
    gamedata::PathRecord smooth{false, "pth_curve", 1, 0, 1, {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}}};
    gamedata::PathRecord loop{false, "pth_loop", 0, 1, 4, {{0, 0, 100}, {10, 0, 100}}};
    gamedata::PathRecord empty;
    empty.emptySlot = true;
    std::vector<uint8_t> image;
    ASSERT_TRUE(LoadPaths(image, {smooth, empty, loop}));
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_FindByName("pth_loop"), 2);
    EXPECT_STREQ(Path_GetName(0), "pth_curve");
    EXPECT_EQ(ComputedOf(*Path_Get(0)), (Points{{0, 0}, {87.5f, 12.5f}, {100, 100}}));
    EXPECT_EQ(Path_Get(0)->GetPoint(1).speed, 50.0f);
    EXPECT_FLOAT_EQ(Path_Get(2)->GetLength(), 20.0f);
    EXPECT_EQ(Path_Add(), 3);

    // A point count that runs past the end of the file is refused.
    const auto hugeCount = [](std::vector<uint8_t>& bytes, uint32_t chunk) {
        uint32_t record;
        std::memcpy(&record, &bytes[chunk + 4], 4);
        const int32_t count = 0x10000000;
        std::memcpy(&bytes[record + 16], &count, 4);
    };
    EXPECT_FALSE(LoadPaths(image, {loop}, nullptr, hugeCount));
}

class GridTest : public ::testing::Test {
protected:
    GridTest() { path_ = Path_Get(Path_Add()); }
    ~GridTest() override
    {
        Grid_FreeAll();
        Path_FreeAll();
    }
    // Every cell of the grid is 0 or -1.
    static void ExpectClean(int32_t g)
    {
        const CGrid* grid = Grid_Get(g);
        for (int32_t c = 0; c < grid->columns; ++c)
            for (int32_t r = 0; r < grid->rows; ++r)
                ASSERT_TRUE(grid->Cell(c, r) == 0 || grid->Cell(c, r) == -1) << c << "," << r;
    }
    ReporterState reporter_;
    Path* path_;
};

TEST_F(GridTest, TableReusesSlotsAndRefusesEmptyCells)
{
    EXPECT_EQ(Grid_Create(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(Grid_Create(0, 0, 2, 2, 8, 8), 1);
    Grid_Destroy(0);
    EXPECT_EQ(Grid_Create(0, 0, 2, 2, 8, 8), 0);
    int32_t highest, length;
    EXPECT_EQ(Grid_CountLive(&highest, &length), 2);
    EXPECT_EQ(highest, 1);
    for (auto size : {std::pair{0, 8}, std::pair{8, 0}, std::pair{-4, 8}}) {
        EXPECT_NE(RaisedMessage([&] { Grid_Create(0, 0, 2, 2, size.first, size.second); }), "");
    }
    EXPECT_NE(RaisedMessage([] { Grid_Create(0, 0, 0, 2, 8, 8); }), "");
    EXPECT_EQ(Grid_GetCell(7, 0, 0), -1); // invalid grid
}

TEST_F(GridTest, CellsAndRectangles)
{
    const int32_t g = Grid_Create(10, 20, 4, 3, 32, 16);
    Grid_BlockCell(g, 1, 2);
    EXPECT_EQ(Grid_GetCell(g, 1, 2), -1);
    EXPECT_EQ(Grid_GetCell(g, 4, 0), -1); // just outside
    EXPECT_EQ(Grid_GetCell(g, 0, 3), -1);
    Grid_BlockCell(g, 4, 0); // ignored
    Grid_ClearCell(g, 1, 2);
    EXPECT_EQ(Grid_GetCell(g, 1, 2), 0);

    // Reverse corners block the same cells; columns (41-10)/32 = 0 to (80-10)/32 = 2.
    Grid_BlockRectangle(g, 80, 40, 41, 20);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 3; ++r)
            EXPECT_EQ(Grid_GetCell(g, c, r), (c <= 2 && r <= 1) ? -1 : 0) << c << "," << r;
    Grid_ClearAll(g);
    // Less than a cell left of the grid still reaches column 0 (truncation toward zero).
    Grid_BlockRectangle(g, 5, 25, 5, 25);
    EXPECT_EQ(Grid_GetCell(g, 0, 0), -1);
    Grid_ClearRectangle(g, -1000, -1000, 1000, 1000);
    EXPECT_EQ(Grid_GetCell(g, 0, 0), 0);
}

TEST_F(GridTest, StraightSearchThroughCellCentres)
{
    const int32_t g = Grid_Create(0, 0, 3, 1, 32, 32);
    EXPECT_TRUE(Grid_Path(g, path_, 5, 5, 80, 20, false));
    EXPECT_EQ(PointsOf(*path_), (Points{{5, 5}, {48, 16}, {80, 20}}));
    EXPECT_FALSE(path_->IsClosed());
    EXPECT_EQ(path_->GetPoint(1).speed, 100.0f);
    // One cell: the two exact points.
    EXPECT_TRUE(Grid_Path(g, path_, 1, 1, 30, 30, true));
    EXPECT_EQ(PointsOf(*path_), (Points{{1, 1}, {30, 30}}));
    ExpectClean(g);
}

TEST_F(GridTest, FailedSearchesLeaveThePath)
{
    const int32_t g = Grid_Create(0, 0, 3, 3, 32, 32);
    Grid_Path(g, path_, 5, 5, 80, 20, false);
    const Points before = PointsOf(*path_);
    Grid_BlockCell(g, 2, 2);
    EXPECT_FALSE(Grid_Path(g, path_, 5, 5, 70, 70, false)); // goal blocked
    EXPECT_FALSE(Grid_Path(g, path_, 5, 5, 96, 5, false));  // x = left + width x columns is outside
    EXPECT_FALSE(Grid_Path(g, path_, -1, 5, 5, 5, false));
    EXPECT_FALSE(Grid_Path(g, nullptr, 5, 5, 40, 5, false));
    Grid_BlockCell(g, 1, 0);
    Grid_BlockCell(g, 1, 1);
    Grid_BlockCell(g, 1, 2);
    EXPECT_FALSE(Grid_Path(g, path_, 5, 5, 70, 5, true)); // walled off
    EXPECT_EQ(PointsOf(*path_), before);
    ExpectClean(g);
}

TEST_F(GridTest, RoutesAroundBlockedCellsAndDiagonalRules)
{
    // . # .
    // . # .
    // . . .
    const int32_t g = Grid_Create(0, 0, 3, 3, 10, 10);
    Grid_BlockCell(g, 1, 0);
    Grid_BlockCell(g, 1, 1);
    ASSERT_TRUE(Grid_Path(g, path_, 5, 5, 25, 5, false));
    EXPECT_EQ(PointsOf(*path_), (Points{{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}, {25, 15}, {25, 5}}));
    // Every diagonal here would cut a corner of a blocked cell: the same route.
    ASSERT_TRUE(Grid_Path(g, path_, 5, 5, 25, 5, true));
    EXPECT_EQ(PointsOf(*path_), (Points{{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}, {25, 15}, {25, 5}}));
    ExpectClean(g);
    // Open, the diagonal goes straight across.
    Grid_ClearAll(g);
    ASSERT_TRUE(Grid_Path(g, path_, 5, 5, 25, 25, true));
    EXPECT_EQ(PointsOf(*path_), (Points{{5, 5}, {15, 15}, {25, 25}}));

    // A diagonal between two blocked cells is not taken.
    const int32_t h = Grid_Create(0, 0, 2, 2, 10, 10);
    Grid_BlockCell(h, 1, 0);
    Grid_BlockCell(h, 0, 1);
    EXPECT_FALSE(Grid_Path(h, path_, 5, 5, 15, 15, true));
}

TEST_F(GridTest, LargeSearchGrowsTheQueue)
{
    // An open field searched from its centre with diagonals: the square
    // frontier at distance 512 holds 4096 cells at once.
    const int32_t g = Grid_Create(0, 0, 1200, 1200, 1, 1);
    ASSERT_TRUE(Grid_Path(g, path_, 600, 600, 0, 0, true));
    EXPECT_GE(Grid_QueueCapacity(), 8192);
    // Still first in, first out: the route is a shortest one, 600 diagonal steps.
    EXPECT_EQ(path_->GetPointCount(), 601);
    EXPECT_NEAR(path_->GetLength(), 600.0f * std::sqrt(2.0f), 0.1f);
    ExpectClean(g);
}

} // namespace
