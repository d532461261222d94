// Sprites read from SPRT chunks made by the game-data writer, and sprites
// built from frame bitmaps in code.
#pragma once

#include "code/game_image.h"
#include "core/game_data.h"
#include "draw/sprite.h"
#include "gamedata/writer.h"
#include "value/error.h"
#include "value/value_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using gamedata::GameProject;
using gamedata::SpriteMask_FromRows;
using gamedata::SpriteRecord;

class SpriteDataTest : public ::testing::Test {
protected:
    SpriteDataTest() : reporter_(false) { Sprites_FreeAll(); }
    ~SpriteDataTest() override
    {
        Sprites_FreeAll();
        // The nine-slice settings' class was made in this test's collector,
        // which a later test's reset frees.
        NineSlice_ForgetClass();
        g_GameData = LoadedGameData{};
    }

    // A layered game (major 2) with `entries` texture-page entries.
    static GameProject Project(int entries = 4)
    {
        GameProject p;
        p.code.texturePageEntries.emplace();
        for (int i = 0; i < entries; ++i) {
            gamedata::TexturePageEntry e;
            e.fields = {uint16_t(i * 16), 0, 16, 16, 0, 0, 16, 16, 16, 16};
            p.code.texturePageEntries->push_back(e);
        }
        return p;
    }

    // A sprite record of a square image with `frames` frames and `masks` masks
    // given as rows of text.
    static SpriteRecord Record(const std::string& name, std::vector<std::string> mask, int32_t frames = 1,
                               int32_t masks = 1)
    {
        SpriteRecord s;
        s.name = name;
        s.width = int32_t(mask[0].size());
        s.height = int32_t(mask.size());
        s.bboxRight = s.width - 1;
        s.bboxBottom = s.height - 1;
        for (int32_t f = 0; f < frames; ++f)
            s.frames.push_back(uint32_t(f));
        for (int32_t m = 0; m < masks; ++m)
            s.masks.push_back(SpriteMask_FromRows(mask));
        return s;
    }

    bool Load(const GameProject& project)
    {
        file_ = gamedata::GameData_Build(project);
        layered_ = project.header.major >= 2;
        return LoadBytes();
    }

    // Reads the SPRT chunk of file_ (which a test may have damaged); the
    // reporter's output comes back in output_.
    bool LoadBytes()
    {
        Sprites_FreeAll();
        image_ = file_;
        const GameDataImage file{{image_.data(), uint32_t(image_.size())}};
        g_GameData.image = file;
        g_GameData.layeredMode = layered_;
        g_ErrorAborting = false;
        testing::internal::CaptureStdout();
        bool ok = true;
        GameDataChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk))
            if (chunk.tag == GameData_Tag("SPRT"))
                ok = Sprites_Load(chunk.body, file);
        output_ = testing::internal::GetCapturedStdout();
        g_ErrorAborting = false;
        return ok;
    }

    // File offset of the SPRT chunk's data and of record n.
    size_t ChunkData() const
    {
        for (size_t at = 8; at + 8 <= file_.size(); at += 8 + U32At(at + 4))
            if (std::memcmp(file_.data() + at, "SPRT", 4) == 0)
                return at + 8;
        ADD_FAILURE() << "no SPRT chunk";
        return 0;
    }
    size_t RecordAt(uint32_t n) const { return U32At(ChunkData() + 4 + 4 * n); }
    uint32_t U32At(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, file_.data() + at, 4);
        return v;
    }
    void SetU32(size_t at, uint32_t v) { std::memcpy(file_.data() + at, &v, 4); }

    ReporterState reporter_;
    std::vector<uint8_t> file_;
    std::vector<uint8_t> image_;
    bool layered_ = true;
    std::string output_;
};

// A frame bitmap from rows of text: '#' opaque, digits 1 to 9 alpha n x 28,
// anything else clear.
inline CBitmap32* FrameFromRows(const std::vector<std::string>& rows)
{
    CBitmap32* b = CBitmap32::CBitmap32Sized(int(rows[0].size()), int(rows.size()), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            const uint32_t alpha = c == '#' ? 255u : c >= '1' && c <= '9' ? uint32_t(c - '0') * 28u : 0u;
            b->Pixels()[y * rows[0].size() + x] = alpha << 24 | 0xFFFFFFu;
        }
    return b;
}

// A run-time sprite of the frames, with owned entries, its box and precise masks.
inline CSprite* SpriteFromFrames(std::initializer_list<std::vector<std::string>> frames)
{
    auto* s = new CSprite;
    for (const auto& f : frames)
        s->AddFrameBitmap(FrameFromRows(f));
    s->CreateTextures();
    s->RebuildOwnedEntries();
    s->ComputeBBox();
    s->GenerateMasks();
    return s;
}

// The mask's bits as rows of text.
inline std::vector<std::string> MaskRows(const CSprite& s, const uint8_t* mask)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < s.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < s.width; ++x)
            row += s.MaskBit(x, y, mask) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Everything a reader of one slot sees: the table's answers, then the
// sprite's fields, its frames and masks as offsets into the image.
inline std::string DumpSlot(int32_t i, const uint8_t* image)
{
    std::ostringstream o;
    const auto at = [&](const void* p) {
        return p == nullptr ? std::string("-") : std::to_string(static_cast<const uint8_t*>(p) - image);
    };
    o << i << ": exists " << Sprite_Exists(i) << " name '" << Sprite_GetName(i) << "'";
    if (Sprite_Exists(i))
        o << " found at " << Sprite_FindByName(Sprite_GetName(i));
    const CSprite* s = Sprite_Lookup(i);
    if (s == nullptr)
        return o.str() + " none\n";
    o << " index " << s->index << " own name " << (s->name == Sprite_GetName(i)) << " type " << s->type << " size "
      << s->width << "x" << s->height << " origin " << s->xoffset << "," << s->yoffset << " box " << s->bbox_left
      << "," << s->bbox_top << "," << s->bbox_right << "," << s->bbox_bottom << " mode " << s->bboxMode
      << " radius " << s->maxRadius << " speed " << s->playbackSpeed << "/" << s->playbackSpeedType << " flags "
      << s->vectorFromData << s->use_mask << s->rotated_bounds << s->transparent << s->smooth << s->preload
      << s->masksPerFrame << s->OwnsEntries() << s->MasksBuilt() << s->HasVectorData() << (s->skeleton != nullptr)
      << " frames " << s->FrameCount() << " bitmaps " << s->BitmapCount() << " textures "
      << s->frameTextures.size() << " sequence " << at(s->sequenceData) << " entries";
    for (const TexturePageEntry* e : s->frameEntries)
        o << " " << at(e);
    o << " masks " << s->StoredMaskCount() << ":";
    const int32_t frames = s->type == SPRITE_BITMAP ? s->FrameCount() : 0;
    for (int32_t f = 0; f <= frames; ++f)
        o << " " << at(s->GetMask(f));
    if (const CNineSliceData* n = s->nineslice) {
        o << " nine-slice " << n->left << "," << n->top << "," << n->right << "," << n->bottom << " " << n->enabled;
        for (int32_t m : n->tilemode)
            o << " " << m;
    }
    return o.str() + "\n";
}

class SpritesOnFirstUseTest : public SpriteDataTest {
protected:
    ~SpritesOnFirstUseTest() override { Sprite_SetBuildOnFirstUse(true); }

    // The file's sprites loaded with every sprite built at load or on first
    // use: the load's answer and output, the table's counts, and every slot
    // (read last slot first: the order of first use must not matter).
    std::string LoadAndDump(const std::vector<uint8_t>& file, bool onFirstUse)
    {
        Sprite_SetBuildOnFirstUse(onFirstUse);
        file_ = file;
        std::ostringstream o;
        const bool ok = LoadBytes();
        o << "loaded " << ok << "\n" << output_;
        o << "count " << Sprite_Count() << " used " << Sprite_CountUsed() << "\n";
        std::vector<std::string> slots(size_t(std::max(Sprite_Count(), 0)));
        for (int32_t i = Sprite_Count() - 1; i >= 0; --i)
            slots[size_t(i)] = DumpSlot(i, image_.data());
        for (const std::string& s : slots)
            o << s;
        return o.str();
    }
};
