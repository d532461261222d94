// mp_grid_draw on the recording device: one filled rectangle per cell,
// columns outside and rows inside, red where blocked and green where free,
// with the current drawing alpha.
#include "draw/draw_support.h"

#include "motion/mp_grid.h"

namespace {

class GridDraw : public RecordedDrawTest {};

} // namespace

TEST_F(GridDraw, EveryCellIsARectangleInItsColour)
{
    const int32_t grid = Grid_Create(5, 7, 2, 3, 10, 4);
    ASSERT_GE(grid, 0);
    Grid_BlockCell(grid, 1, 0);
    Grid_BlockCell(grid, 0, 2);
    Draw_SetAlpha(0.5f);
    Grid_Draw(grid);
    const std::vector<Drawn> draws = Flushed();
    std::vector<Vtx> v;
    for (const Drawn& d : draws)
        v.insert(v.end(), d.v.begin(), d.v.end());
    // One rectangle a cell, each of the same number of vertices.
    ASSERT_EQ(v.size() % 6, 0u);
    const size_t per = v.size() / 6;
    ASSERT_GE(per, 4u);
    const uint32_t alpha = uint32_t(Draw_GetAlphaByte()) << 24;
    const uint32_t red = alpha | 0x0000FF, green = alpha | 0x008000;
    const struct {
        int32_t c, r;
        uint32_t colour;
    } cells[] = {{0, 0, green}, {0, 1, green}, {0, 2, red}, {1, 0, red}, {1, 1, green}, {1, 2, green}};
    for (size_t i = 0; i < 6; ++i) {
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (size_t k = 0; k < per; ++k) {
            const Vtx& p = v[per * i + k];
            EXPECT_EQ(p.colour, cells[i].colour) << "cell " << i;
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        // The rectangle primitive covers its far edge's pixels too.
        EXPECT_NEAR(minX, float(5 + 10 * cells[i].c), 0.05f) << "cell " << i;
        EXPECT_NEAR(maxX, float(5 + 10 * (cells[i].c + 1) + 1), 0.05f) << "cell " << i;
        EXPECT_NEAR(minY, float(7 + 4 * cells[i].r), 0.05f) << "cell " << i;
        EXPECT_NEAR(maxY, float(7 + 4 * (cells[i].r + 1) + 1), 0.05f) << "cell " << i;
    }
    Grid_Destroy(grid);
}
