// Fixtures of the object and instance tests: a fresh collector with the
// global object, objects loaded from an OBJT chunk made by the game-data
// writer, instances with ids from the counter, a running room's active list
// and sprites served through the instance hooks.
#pragma once

#include "core/game_data.h"
#include "core/instance.h"
#include "core/objects.h"
#include "data/ds_registry.h"
#include "gamedata/writer.h"
#include "core/object_events.h"
#include "value/value_support.h"

#include "code/code_entry.h"
#include "value/code_hooks.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using gamedata::ObjectEventEntry;
using gamedata::ObjectRecord;

// An object record with a name and, optionally, a parent.
inline ObjectRecord NamedObject(const std::string& name, int32_t parent = -1)
{
    ObjectRecord o;
    o.name = name;
    o.parent = parent;
    return o;
}

// The load's refusal ends the process through this hook: here it throws.
struct LoadRefused : std::runtime_error {
    LoadRefused() : std::runtime_error("refused") {}
};

class InstanceTest : public ::testing::Test {
protected:
    InstanceTest()
    {
        Variable_InitNameTables(0, 0, 0);
        GC_DestroyAll();
        GC_SetNewObjectGeneration(4);
        GC_CreateGlobalObject(0);
        GC_SetNewObjectGeneration(0);
        g_InstanceHooks = {};
        g_InstanceHooks.spriteShape = SpriteShapeHook;
        g_InstanceHooks.activeFirst = [] { return s_active; };
        g_InstanceHooks.deactivatedFirst = [] { return s_deactivated; };
        g_InstanceHooks.currentRoom = &s_tokenRoom;
        g_InstanceHooks.roomPersistent = [](const CRoom*) { return false; };
        DS_InstallHooks(); // the list forms fill the containers' real lists
        s_active = s_deactivated = nullptr;
        s_sprites.clear();
        ++g_QueryStateChanges;
        ClearPending();
        g_GameData.header.version = 15;
        g_GameData.layeredMode = true;
        g_VariableNewCodeFormat = true; // as that version's header sets it (an older game's load may have run)
        g_ValueCodeHooks.endProcess = [](int) { throw LoadRefused(); };
        g_Headless = true;
        // Ids follow the game's last one as a loaded header sets it: past every object index, so an
        // id never reads as an object whatever ran before in this process. They only rise: a room
        // of an earlier test may still name the ids it handed out.
        if (Instance_LastId() < 100000)
            Instance_SetLastId(100000);
    }
    ~InstanceTest() override
    {
        ClearPending();
        Objects_FreeAll();
        GC_DestroyAll(); // deletes every instance: each leaves the id map and its lists
        Variable_FreeNameTables();
        g_InstanceHooks = {};
        g_ValueCodeHooks.endProcess = nullptr;
        g_Headless = false;
        g_ErrorAborting = false;
    }

    static void ClearPending()
    {
        g_PendingInstances.activation.Clear();
        g_PendingInstances.objectChange.Clear();
        g_PendingInstances.depthChange.Clear();
    }

    // Loads the objects through the OBJT chunk of a file written for that format version.
    void LoadObjects(const std::vector<ObjectRecord>& objects, uint8_t version = 15)
    {
        gamedata::GameProject p;
        p.header.version = version;
        p.objects = objects;
        image_ = gamedata::GameData_Build(p);
        g_GameData.header.version = version;
        LoadImage();
    }

    // Loads the OBJT chunk of image_ (which a test may have damaged).
    void LoadImage()
    {
        const GameDataImage file{{image_.data(), uint32_t(image_.size())}};
        GameDataChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk))
            if (chunk.tag == GameData_Tag("OBJT")) {
                Objects_Load(chunk.body.data, chunk.body.size, file);
                return;
            }
        FAIL() << "no OBJT chunk";
    }

    // The message of the load's refusal, or "" when the load went through.
    std::string RefusalOf(const std::vector<uint8_t>& image)
    {
        image_ = image;
        g_ErrorAborting = false;
        RValue_SetString(&g_ErrorLast, "");
        try {
            LoadImage();
        } catch (const LoadRefused&) {
            return RValue_StringText(&g_ErrorLast);
        }
        return "";
    }

    // A new instance with the next id, in the id map, its object's lists and the root container.
    CInstance* Make(int32_t objectIndex, float x = 0.0f, float y = 0.0f)
    {
        auto* i = new CInstance(x, y, Instance_NextId(), objectIndex, true);
        Instance_AddToIdMap(i);
        GC_AddRootObject(i);
        return i;
    }

    // Appends instances to the running room's active list.
    static void Activate(std::initializer_list<CInstance*> instances)
    {
        for (CInstance* i : instances) {
            CInstance** link = &s_active;
            while (*link != nullptr)
                link = &(*link)->next;
            *link = i;
        }
    }

    // The fake sprite part counts its changes as the real one does.
    static void AddSprite(int32_t index, SpriteShape shape)
    {
        s_sprites[index] = shape;
        ++g_QueryStateChanges;
    }
    static SpriteShape Square(int32_t frames, int32_t size = 16, int32_t origin = 8)
    {
        return SpriteShape{frames, size, size, origin, origin, 0.0f, 0.0f, float(size - 1), float(size - 1),
                           false, false, false};
    }

    std::vector<uint8_t> image_;
    ReporterState reporter_;

    static inline CInstance* s_active = nullptr;
    static inline CInstance* s_deactivated = nullptr;
    static inline int s_roomToken = 0;
    static inline CRoom* s_tokenRoom = reinterpret_cast<CRoom*>(&s_roomToken);
    static inline std::map<int32_t, SpriteShape> s_sprites;

private:
    static bool SpriteShapeHook(int32_t sprite, SpriteShape* out)
    {
        auto it = s_sprites.find(sprite);
        if (it == s_sprites.end())
            return false;
        *out = it->second;
        return true;
    }
};
