// The FEDS reader on writer-made chunks: definitions whose counts are out
// of all proportion, text that is no JSON, and damaged chunks refused
// without reading outside the file (a seeded mutation run).
#include "code/game_image.h"
#include "core/game_data.h"
#include "gamedata/writer.h"
#include "room/layer_effects.h"
#include "value/error.h"
#include "value/value_support.h"

#include "mutate.h"

#include <gtest/gtest.h>

namespace {

class EffectRecordTest : public testing::Test {
protected:
    EffectRecordTest() : reporter_(false) {}
    ~EffectRecordTest() override { g_ErrorAborting = false; }

    // Reads the FEDS chunk of `file`; the console output lands in output_.
    bool Load(const std::vector<uint8_t>& file)
    {
        image_ = file;
        const GameDataImage image{{image_.data(), uint32_t(image_.size())}};
        g_ErrorAborting = false;
        testing::internal::CaptureStdout();
        bool ok = true;
        GameDataChunkWalk walk(image);
        GameDataChunk chunk;
        while (walk.Next(&chunk))
            if (chunk.tag == GameData_Tag("FEDS"))
                ok = FilterEffectDefs_Load(chunk.body, image);
        output_ = testing::internal::GetCapturedStdout();
        g_ErrorAborting = false;
        return ok;
    }

    ReporterState reporter_;
    std::vector<uint8_t> image_;
    std::string output_;
};

std::vector<uint8_t> Feds(std::vector<gamedata::EffectDefinitionRecord> effects)
{
    gamedata::GameProject p;
    p.effects = std::move(effects);
    return gamedata::GameData_Build(p);
}

const char* const kTint = R"({"name": "_filter_tint", "type": "filter", "parameters": [
    {"name": "g_TintCol", "type": "float", "elements": 4, "defaults": [1, 0, 0, 1]},
    {"name": "g_Image", "type": "sampler", "default": "spr_noise", "options": "repeat|filter"}]})";

} // namespace

TEST_F(EffectRecordTest, OutsizedCountsAndTextThatIsNoJsonLoadWithoutHarm)
{
    ASSERT_TRUE(Load(Feds({{"_filter_tint", kTint},
                           {"_filter_huge", R"({"name": "_filter_huge", "type": "filter", "parameters": [
                                {"name": "a", "type": "float", "elements": 2147483647, "arraysize": 2147483647,
                                 "defaults": [1, 2]},
                                {"name": "b", "type": "int", "elements": -5, "arraysize": 9}, 7]})"},
                           {"_filter_broken", "{\"name\": "}})))
        << output_;
    const EffectDefinition* tint = FX_FindDefinition("_filter_tint");
    EXPECT_EQ(FX_FindDefinition("_filter_tint"), tint) << "read once, found again";
    EXPECT_NE(output_.find("Malformed parameter in filter/effect _filter_huge"), std::string::npos) << output_;
}

// A definition's text parsed at an earlier load is not parsed again: each
// load's definition is the one a parse of its text makes, and a text that
// drew a message draws it at every load.
TEST_F(EffectRecordTest, ALaterLoadTakesTheDefinitionsItsTextsMade)
{
    std::vector<gamedata::EffectDefinitionRecord> records = {
        {"_filter_tint", kTint},
        {"effect_glow", R"({"name": "effect_glow", "displayname": "Glow", "type": "effect", "parameters": [
            {"name": "n", "type": "int", "elements": 1, "default": 3},
            {"name": "on", "type": "bool", "elements": 2, "arraysize": 2, "defaults": [true, false, true]}]})"},
        {"_filter_short", R"({"name": "_filter_short", "type": "filter", "parameters": [
            {"name": "v", "type": "float", "elements": 3, "defaults": [0.5]},
            {"name": "s", "type": "sampler", "elements": 1, "arraysize": 2, "defaults": ["a"], "options": "filter"}]})"},
        {"_filter_plain", R"({"type": "filter"})"},
        {"_filter_odd", R"({"name": 7, "type": "neither", "parameters": {"a": 1}})"},
        {"_filter_malformed", R"({"name": "_filter_malformed", "type": "filter", "parameters": [7,
            {"name": "x", "type": "float", "elements": 1, "default": 2}]})"},
        {"_filter_list", "[1, 2]"},
        {"_filter_broken", "{\"name\": "},
    };
    // The same texts under other names: the kept answers serve other records too.
    auto renamed = records;
    for (auto& r : renamed)
        r.typeName += "_again";
    for (const auto* set : {&records, &records, &renamed}) {
        ASSERT_TRUE(Load(Feds(*set))) << output_;
        EXPECT_NE(output_.find("Malformed parameter in filter/effect _filter_malformed"), std::string::npos)
            << output_;
        for (const gamedata::EffectDefinitionRecord& r : *set) {
            SCOPED_TRACE(r.typeName);
            EffectDefinition parsed;
            FX_ParseDefinition(r.definition.c_str(), &parsed);
            const EffectDefinition* loaded = FX_FindDefinition(r.typeName.c_str());
            ASSERT_NE(loaded, nullptr);
            EXPECT_TRUE(*loaded == parsed) << loaded->name << " with " << loaded->parameters.size() << " parameters";
        }
    }
}

TEST_F(EffectRecordTest, DamagedChunksAreRefusedWithoutReadingOutsideTheFile)
{
    const std::vector<uint8_t> clean = Feds({{"_filter_tint", kTint}, {"_filter_plain", R"({"type": "filter"})"}});
    std::mt19937 random(107);
    int refused = 0;
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> file = clean;
        Mutate(file, random);
        refused += Load(file) ? 0 : 1;
    }
    EXPECT_GT(refused, 0);
}
