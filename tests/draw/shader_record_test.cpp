// The SHDR reader on writer-made chunks without a device: records in order
// with empty slots taking no id, lookups, and damaged chunks refused
// without reading outside the file (a seeded mutation run).
#include "code/game_image.h"
#include "core/game_data.h"
#include "draw/shader.h"
#include "gamedata/writer.h"
#include "value/error.h"
#include "value/value_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

gamedata::ShaderResourceRecord Record(const char* name, bool extended = false)
{
    gamedata::ShaderResourceRecord s;
    s.name = name;
    s.vertexSource = "void main() {}";
    s.fragmentSource = "void main() {}";
    s.attributes = {"in_Position", "in_Colour"};
    if (extended)
        s.extendedVersion = 2;
    return s;
}

class ShaderRecordTest : public testing::Test {
protected:
    ShaderRecordTest() : reporter_(false) {}
    ~ShaderRecordTest() override
    {
        Shaders_FreeAll();
        g_ErrorAborting = false;
    }

    // Reads the SHDR chunk of file_; the console output lands in output_.
    bool Load()
    {
        image_ = file_;
        const GameDataImage file{{image_.data(), uint32_t(image_.size())}};
        g_ErrorAborting = false;
        testing::internal::CaptureStdout();
        bool ok = true;
        GameDataChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk))
            if (chunk.tag == GameData_Tag("SHDR"))
                ok = Shaders_Load(chunk.body, file);
        output_ = testing::internal::GetCapturedStdout();
        g_ErrorAborting = false;
        return ok;
    }

    ReporterState reporter_;
    std::vector<uint8_t> file_, image_;
    std::string output_;
};

} // namespace

TEST_F(ShaderRecordTest, RecordsTakeIdsInOrderAndEmptySlotsLeaveNoGap)
{
    gamedata::GameProject p;
    gamedata::ShaderResourceRecord empty;
    empty.emptySlot = true;
    p.shaders = {Record("sh_a"), empty, Record("sh_b", true)};
    file_ = gamedata::GameData_Build(p);
    ASSERT_TRUE(Load()) << output_;
    ASSERT_EQ(Shader_Count(), 2);
    EXPECT_STREQ(Shader_GetName(0), "sh_a");
    EXPECT_STREQ(Shader_GetName(1), "sh_b"); // the record after the empty slot
    EXPECT_STREQ(Shader_GetName(2), "<undefined>");
    EXPECT_EQ(Shader_FindByName("sh_b"), 1);
    EXPECT_EQ(Shader_FindByName("SH_B"), -1);
    EXPECT_EQ(Shader_Lookup(1)->attributes.size(), 2u);
    EXPECT_STREQ(Shader_Lookup(1)->attributes[1], "in_Colour");
    // Without a device nothing compiles: each record keeps why.
    EXPECT_FALSE(Shader_Lookup(0)->errorText.empty());
    EXPECT_EQ(Shader_Lookup(0)->deviceShader, -1);
    EXPECT_EQ(Shader_FindSDF(), nullptr);
}

TEST_F(ShaderRecordTest, DamagedChunksAreRefusedWithoutReadingOutsideTheFile)
{
    gamedata::GameProject p;
    p.shaders = {Record("sh_a"), Record("sh_b", true)};
    const std::vector<uint8_t> clean = gamedata::GameData_Build(p);
    size_t at = 8;
    while (at + 8 <= clean.size() && std::memcmp(clean.data() + at, "SHDR", 4) != 0) {
        uint32_t size;
        std::memcpy(&size, clean.data() + at + 4, 4);
        at += 8 + size;
    }
    ASSERT_LT(at, clean.size());
    uint32_t size;
    std::memcpy(&size, clean.data() + at + 4, 4);
    std::mt19937 random(21);
    int refused = 0;
    for (int run = 0; run < 400; ++run) {
        file_ = clean;
        for (int k = 0; k < 3; ++k) {
            const size_t byte = at + 8 + random() % size;
            file_[byte] = uint8_t(random() % 5 == 0 ? 0xFF : random());
        }
        refused += Load() ? 0 : 1;
        EXPECT_LE(Shader_Count(), 2);
    }
    EXPECT_GT(refused, 0);
}
