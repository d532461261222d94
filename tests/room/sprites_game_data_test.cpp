// The game's own data file read with its sprites built at load and on first
// use: the same table, slot by slot. Here because this test program has the
// generated data file.
#include "draw/sprite_support.h"

#include <fstream>
#include <iterator>

namespace sprites_game_data_test {

TEST_F(SpritesOnFirstUseTest, TheGamesSpritesBuiltLateEqualBuiltAtLoad)
{
    std::ifstream in(GAME_DATA_FILE, std::ios::binary);
    const std::vector<uint8_t> game{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(game.size(), 16u);
    const std::string atLoad = LoadAndDump(game, false);
    EXPECT_EQ(atLoad.rfind("loaded 1\n", 0), 0u) << atLoad;
    EXPECT_GT(Sprite_CountUsed(), 100); // the game's sprites, not an empty table
    EXPECT_EQ(LoadAndDump(game, true), atLoad);
}

} // namespace sprites_game_data_test
