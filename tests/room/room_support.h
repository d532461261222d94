// Fixtures of the room tests: game-data files made by our writer and loaded
// through the room and background readers, and stand-in instances, sequence
// instances and particle systems behind the layer manager's hooks.
#pragma once

#include "value/object_support.h"

#include "core/game_data.h"
#include "gamedata/writer.h"
#include "room/background.h"
#include "room/layer_proxy.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using gamedata::BackgroundRecord;
using gamedata::GameProject;
using gamedata::RoomLayerRecord;
using gamedata::RoomRecord;

// A stand-in for an instance: what the layer manager reads and writes of one.
struct FakeInstance {
    int32_t id = 0;
    uint32_t flags = 0;
    int32_t layerId = -1;
};

inline FakeInstance* Fake(CInstance* instance) { return reinterpret_cast<FakeInstance*>(instance); }
inline CInstance* AsInstance(FakeInstance* fake) { return reinterpret_cast<CInstance*>(fake); }

class RoomTest : public CollectorTest {
protected:
    RoomTest()
    {
        Rooms_FreeAll();
        Background_DeleteAll();
        g_LayerHooks = {};
        g_RoomHooks = {};
        g_LayerTargetRoom = -1;
        s_Self = this;
        InstallInstanceHooks();
    }
    ~RoomTest() override
    {
        // Rooms hold collector proxies: they go before the collector does.
        Room_Shutdown();
        Background_DeleteAll();
        g_LayerHooks = {};
        g_RoomHooks = {};
        g_GameData = LoadedGameData{};
        s_Self = nullptr;
    }

    // A layered game (major version 2) of header version 15.
    static GameProject Project()
    {
        GameProject p;
        p.header.gameName = "Rooms";
        p.header.lastInstanceId = 100500;
        p.header.lastTileId = 10000700;
        return p;
    }

    // Builds the file and runs the readers the chunk walk calls: the header's
    // counters and room order, BGND and ROOM. The reporter takes its loading
    // path (no exception); its output comes back in `output`.
    bool Load(const GameProject& project, std::string* output = nullptr)
    {
        file_ = gamedata::GameData_Build(project);
        return LoadBytes(output);
    }

    bool LoadBytes(std::string* output = nullptr)
    {
        Rooms_FreeAll();
        Background_DeleteAll();
        image_.reset(new uint8_t[file_.size()]);
        std::memcpy(image_.get(), file_.data(), file_.size());
        const bool throwing = g_VariableNamesReady;
        g_VariableNamesReady = false;
        g_ErrorAborting = false;
        testing::internal::CaptureStdout();
        bool ok = GameData_Prescan(image_.get(), uint32_t(file_.size()));
        GameDataChunkWalk walk(g_GameData.image);
        GameDataChunk chunk;
        while (ok && walk.Next(&chunk)) {
            if (chunk.body.size == 0)
                continue;
            if (chunk.tag == GameData_Tag("GEN8")) {
                uint32_t id = 0;
                chunk.body.Read(12, &id);
                Room_SetLastInstanceId(int32_t(id));
                chunk.body.Read(16, &id);
                Room_SetLastTileId(int32_t(id));
                ok = RoomOrder_Load(chunk.body);
            } else if (chunk.tag == GameData_Tag("BGND")) {
                ok = Background_Load(chunk.body.data, chunk.body.size, g_GameData.image);
            } else if (chunk.tag == GameData_Tag("ROOM")) {
                ok = Rooms_Load(chunk.body.data, chunk.body.size, g_GameData.image);
            }
        }
        const std::string out = testing::internal::GetCapturedStdout();
        if (output != nullptr)
            *output = out;
        g_VariableNamesReady = throwing;
        g_ErrorAborting = false;
        return ok;
    }

    // File offset of the first chunk with `tag`'s data.
    size_t ChunkData(const char* tag) const
    {
        for (size_t at = 8; at + 8 <= file_.size(); at += 8 + U32At(at + 4))
            if (std::memcmp(file_.data() + at, tag, 4) == 0)
                return at + 8;
        ADD_FAILURE() << "no chunk " << tag;
        return 0;
    }
    uint32_t U32At(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, file_.data() + at, 4);
        return v;
    }
    void SetU32(size_t at, uint32_t v) { std::memcpy(file_.data() + at, &v, 4); }

    // --- stand-in instances ---------------------------------------------------------------
    FakeInstance* NewInstance(int32_t id, uint32_t flags = 0)
    {
        instances_[id] = FakeInstance{id, flags, -1};
        return &instances_[id];
    }

    void InstallInstanceHooks()
    {
        g_LayerHooks.instanceFind = [](int32_t id) -> CInstance* {
            auto it = s_Self->instances_.find(id);
            return it != s_Self->instances_.end() ? AsInstance(&it->second) : nullptr;
        };
        g_LayerHooks.instanceFlags = [](const CInstance* i) { return Fake(const_cast<CInstance*>(i))->flags; };
        g_LayerHooks.instanceLayerId = [](const CInstance* i) { return Fake(const_cast<CInstance*>(i))->layerId; };
        g_LayerHooks.instanceSetLayer = [](CInstance* i, int32_t layerId) {
            FakeInstance* f = Fake(i);
            f->layerId = layerId;
            f->flags = layerId >= 0 ? (f->flags | kInstanceOnLayer) : (f->flags & ~kInstanceOnLayer);
        };
        g_LayerHooks.instanceDestroy = [](int32_t id) {
            s_Self->destroyed_.push_back(id);
            if (s_Self->onDestroy_)
                s_Self->onDestroy_(id);
            s_Self->instances_.erase(id);
        };
    }

    // The ids of the elements of a layer, head first.
    static std::vector<int32_t> ElementIds(const CLayer* layer)
    {
        std::vector<int32_t> ids;
        for (const CLayerElementBase* e = layer->first; e != nullptr; e = e->next)
            ids.push_back(e->id);
        return ids;
    }
    static std::vector<int32_t> ElementKinds(const CLayer* layer)
    {
        std::vector<int32_t> kinds;
        for (const CLayerElementBase* e = layer->first; e != nullptr; e = e->next)
            kinds.push_back(e->kind);
        return kinds;
    }
    static std::vector<int32_t> LayerDepths(const CRoom* room)
    {
        std::vector<int32_t> depths;
        for (const CLayer* l = room->layerFirst; l != nullptr; l = l->next)
            depths.push_back(l->depth);
        return depths;
    }

    static inline RoomTest* s_Self = nullptr;
    std::vector<uint8_t> file_;
    std::unique_ptr<uint8_t[]> image_;
    std::map<int32_t, FakeInstance> instances_;
    std::vector<int32_t> destroyed_;
    std::function<void(int32_t)> onDestroy_;
};
