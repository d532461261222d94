// Fixtures of the running-room and layer-depth tests: a layered game with
// real instances and objects, the running room's hooks installed, and a
// running room to put instances in.
#pragma once

#include "value/object_support.h"

#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/objects.h"
#include "gamedata/writer.h"
#include "room/camera.h"
#include "room/layer_depth.h"
#include "room/layer_proxy.h"
#include "core/run_command.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class RunningRoomTest : public CollectorTest {
protected:
    RunningRoomTest()
    {
        g_GameData.layeredMode = true;
        Camera_Shutdown();
        Objects_FreeAll();
        g_InstanceHooks = {};
        g_LayerHooks = {};
        RunningRoom_InstallHooks();
        LayerManager_InitPools();
        Instance_SetLastId(100000);
        room_ = new CRoom();
        g_RunRoom = room_;
        object_ = Object_AddNew();
    }
    ~RunningRoomTest() override
    {
        g_RunRoom = nullptr;
        delete room_;
        Room_Shutdown();
        Camera_Shutdown();
        g_CarriedInstances = {};
        Objects_FreeAll();
        GC_DestroyAll(); // the instances
        g_InstanceHooks = {};
        g_LayerHooks = {};
        g_GameData = LoadedGameData{};
    }

    // Builds the file and reads its objects and rooms as the chunk walk does.
    bool Load(const gamedata::GameProject& project)
    {
        file_ = gamedata::GameData_Build(project);
        bool ok = GameData_Prescan(file_.data(), uint32_t(file_.size()));
        GameDataChunkWalk walk(g_GameData.image);
        GameDataChunk chunk;
        while (ok && walk.Next(&chunk)) {
            if (chunk.tag == GameData_Tag("OBJT"))
                ok = Objects_Load(chunk.body.data, chunk.body.size, g_GameData.image);
            else if (chunk.tag == GameData_Tag("ROOM"))
                ok = Rooms_Load(chunk.body.data, chunk.body.size, g_GameData.image);
        }
        return ok;
    }

    // A bare instance of the test object at a depth, in the id map, on no layer yet.
    CInstance* Bare(float depth, int32_t id = 0)
    {
        auto* i = new CInstance(0, 0, id != 0 ? id : Instance_NextId(), object_, true);
        i->depth = depth;
        GC_AddRootObject(i);
        Instance_AddToIdMap(i);
        return i;
    }
    // A deactivated instance held in the room's deactivated list.
    CInstance* BareDeactivated(float depth)
    {
        CInstance* i = Bare(depth);
        i->flags |= INSTANCE_DEACTIVATED | INSTANCE_ON_DEACTIVATED_LIST;
        return i;
    }

    // The depths of the room's layers, head first; on-demand layers marked with "*".
    std::string Depths() const
    {
        std::string out;
        for (const CLayer* l = room_->layerFirst; l != nullptr; l = l->next)
            out += (out.empty() ? "" : " ") + std::to_string(l->depth) + (l->createdOnDemand ? "*" : "");
        return out;
    }
    int32_t LayerCount() const
    {
        int32_t n = 0;
        for (const CLayer* l = room_->layerFirst; l != nullptr; l = l->next)
            ++n;
        return n;
    }

    ReporterState reporter_;
    std::vector<uint8_t> file_;
    CRoom* room_ = nullptr;
    int32_t object_ = -1;
};
