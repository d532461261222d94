#include "instance_support.h"

#include "code/calls.h"
#include "code/code_list_dump.h"
#include "mutate.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

namespace {

using ObjectsTest = InstanceTest;

constexpr int32_t kStep = 3;
constexpr int32_t kDraw = 8;
constexpr int32_t kCollision = 4;

TEST_F(ObjectsTest, ChildsOwnEventsWinAndTheRestComeFromTheNearestAncestor)
{
    // 0 G: Step, Draw, Alarm 0.  1 P (parent G): Step, Collision with 3.  2 C (parent P): Step.  3 X.
    std::vector<ObjectRecord> objects{NamedObject("G"), NamedObject("P", 0), NamedObject("C", 1), NamedObject("X")};
    AddEvent(&objects[0], kStep, 0, 10);
    AddEvent(&objects[0], kDraw, 0, 11);
    AddEvent(&objects[0], 2, 0, 12);
    AddEvent(&objects[1], kStep, 0, 20);
    AddEvent(&objects[1], kCollision, 3, 21);
    AddEvent(&objects[2], kStep, 0, 30);
    LoadObjects(objects);

    const CObject* c = Object_Lookup(2);
    const CObject* p = Object_Lookup(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FindEvent(kStep, 0)->objectIndex, 2);
    EXPECT_EQ(Event_Code(c->FindEvent(kStep, 0))->index, 30);
    EXPECT_EQ(c->FindEvent(kCollision, 3), p->FindEvent(kCollision, 3)); // the very CEvent of P
    EXPECT_EQ(c->FindEvent(kCollision, 3)->objectIndex, 1);
    EXPECT_EQ(c->FindEvent(kDraw, 0)->objectIndex, 0);
    EXPECT_EQ(p->FindEvent(kStep, 0)->objectIndex, 1);
    EXPECT_EQ(c->FindOwnEvent(kDraw, 0), nullptr);
    EXPECT_NE(c->FindOwnEvent(kStep, 0), nullptr);
    EXPECT_FALSE(c->HasEvent(kStep, 1));
    EXPECT_TRUE(Object_IsAncestor(2, 0));
    EXPECT_FALSE(Object_IsAncestor(0, 2));
}

TEST_F(ObjectsTest, CollisionEventsReachTheOtherObjectsDescendants)
{
    // 0 A: Collision with X.  1 X, 2 Y (X), 3 Z (X), 4 W (Z).
    auto load = [this](bool ownForZ) {
        std::vector<ObjectRecord> objects{NamedObject("A"), NamedObject("X"), NamedObject("Y", 1),
                                          NamedObject("Z", 1), NamedObject("W", 3)};
        AddEvent(&objects[0], kCollision, 1, 40);
        if (ownForZ)
            AddEvent(&objects[0], kCollision, 3, 41);
        LoadObjects(objects);
        return Object_Lookup(0);
    };
    const CObject* a = load(false);
    const CEvent* shared = a->FindEvent(kCollision, 1);
    for (int32_t other : {2, 3, 4})
        EXPECT_EQ(a->FindEvent(kCollision, other), shared) << other;
    EXPECT_NE(Object_Lookup(1)->flags & OBJECT_COLLISIONS_PREPARED, 0u);

    a = load(true);
    EXPECT_EQ(a->FindEvent(kCollision, 2), a->FindEvent(kCollision, 1));
    EXPECT_EQ(Event_Code(a->FindEvent(kCollision, 3))->index, 41);
    // W is skipped with Z by X's event, and reached by A's own event for Z.
    EXPECT_EQ(a->FindEvent(kCollision, 4), a->FindEvent(kCollision, 3));
}

TEST_F(ObjectsTest, AChildInheritsItsParentsExtendedCollisionEvents)
{
    // 0 A: Collision with X; 1 B (parent A); 2 X; 3 Y (X).
    std::vector<ObjectRecord> objects{NamedObject("A"), NamedObject("B", 0), NamedObject("X"), NamedObject("Y", 2)};
    AddEvent(&objects[0], kCollision, 2, 50);
    LoadObjects(objects);
    EXPECT_EQ(Object_Lookup(1)->FindEvent(kCollision, 3), Object_Lookup(0)->FindEvent(kCollision, 2));

    // Marking collision targets descends until an object that already takes part.
    Object_Lookup(3)->flags |= OBJECT_COLLISION_EVENTS;
    Object_Lookup(0)->MarkCollisionTargets();
    EXPECT_NE(Object_Lookup(0)->flags & OBJECT_COLLISION_BY_DESCENT, 0u);
    EXPECT_NE(Object_Lookup(1)->flags & OBJECT_COLLISION_BY_DESCENT, 0u);
    Object_Lookup(2)->MarkCollisionTargets();
    EXPECT_EQ(Object_Lookup(3)->flags & OBJECT_COLLISION_BY_DESCENT, 0u);
}

// What the event preparation left: every object's flags and its map, each
// key with the object that read its event and the event's code index.
std::string PreparedEvents()
{
    std::string out;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        const CObject* o = Object_Lookup(i);
        if (o == nullptr)
            continue;
        out += "object " + std::to_string(i) + " flags " + std::to_string(o->flags) + ":";
        std::map<uint64_t, std::string> keys;
        o->events.ForEach([&](const EventMap::Entry& e) {
            keys[e.key] = std::to_string(e.value->objectIndex) + "/" +
                          std::to_string(Event_Code(e.value) != nullptr ? Event_Code(e.value)->index : -1);
        });
        for (const auto& [key, event] : keys)
            out += " " + std::to_string(key >> 32) + "." + std::to_string(uint32_t(key)) + "=" + event;
        // The order a walk of the map meets the keys in, at its size.
        out += "\n  " + std::to_string(o->events.slotCount) + " slots:";
        o->events.ForEach([&](const EventMap::Entry& e) {
            out += " " + std::to_string(e.key >> 32) + "." + std::to_string(uint32_t(e.key));
        });
        out += "\n";
    }
    return out;
}

// Objects that neither read a collision event nor inherit one are prepared
// without the merge: every map, its size, the order a walk meets its keys in
// (the debugger lists events in it), and every flag are what merging every
// object gives.
// Hand-made shapes (collisions in a root, a middle and a leaf object, a
// target with descendants, children listed before their parents, a missing
// parent, a cycle), then seeded forests with events of every kind.
TEST_F(ObjectsTest, PreparingWithoutTheMergeLeavesWhatTheMergeLeaves)
{
    struct Shape {
        const char* label;
        std::vector<int32_t> parents;
        std::vector<std::array<int32_t, 3>> events; // object, type, subtype
    };
    std::vector<Shape> shapes = {
        {"no collisions", {-1, 0, 1, -1}, {{0, kStep, 0}, {2, kDraw, 0}}},
        {"a root collides with a target that has children", {-1, 0, -1, 2, 3}, {{0, kCollision, 2}, {1, kStep, 0}}},
        {"a middle object collides", {-1, 0, 1, 2, -1, 4}, {{1, kCollision, 4}, {3, kStep, 0}}},
        {"a leaf collides, its parent does not", {-1, 0, 0}, {{2, kCollision, 0}, {1, kCollision, 1}}},
        {"children before their parents", {3, 3, 0, -1, 1}, {{3, kCollision, 3}, {0, kStep, 0}}},
        {"a missing parent and a cycle", {9, 2, 1, -1}, {{1, kCollision, 3}, {3, kDraw, 0}}},
        {"a collision with an object that is not there", {-1, 0}, {{0, kCollision, 40}}},
    };
    {
        // A target with a hundred descendants, a chain whose
        // every level adds keys past a growth of the map, overrides on the way.
        Shape wide{"a target with many descendants, a deep chain with many events", {-1, -1}, {}};
        for (int32_t i = 2; i < 160; ++i)
            wide.parents.push_back(i < 100 ? 1 : i == 100 ? -1 : i - 1);
        for (int32_t o = 100; o < 160; o += 6)
            for (int32_t sub = 0; sub < 12; ++sub)
                wide.events.push_back({o, sub % 3 == 0 ? kStep : 2, sub + (o % 4)});
        wide.events.push_back({0, kCollision, 1});
        wide.events.push_back({0, kCollision, 40});
        wide.events.push_back({120, kCollision, 1});
        wide.events.push_back({159, kCollision, 30});
        shapes.push_back(wide);
    }
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % n);
    };
    for (int forest = 0; forest < 60; ++forest) {
        Shape s{"seeded", {}, {}};
        const int32_t count = 2 + next(14);
        for (int32_t i = 0; i < count; ++i)
            s.parents.push_back(next(3) == 0 ? -1 : next(uint32_t(count + 1)));
        for (int32_t e = next(uint32_t(6 * count)); e > 0; --e) {
            const int32_t type = next(3) == 0 ? kCollision : next(2) == 0 ? kStep : 2;
            s.events.push_back({next(uint32_t(count)), type, next(uint32_t(type == kCollision ? count + 1 : 12))});
        }
        shapes.push_back(s);
    }
    for (size_t k = 0; k < shapes.size(); ++k) {
        const Shape& s = shapes[k];
        std::vector<ObjectRecord> objects;
        for (size_t i = 0; i < s.parents.size(); ++i)
            objects.push_back(NamedObject("o" + std::to_string(i), s.parents[i]));
        int32_t code = 100;
        for (const auto& [object, type, subtype] : s.events)
            AddEvent(&objects[size_t(object)], type, subtype, code++);
        std::string ways[2];
        for (int fast = 0; fast < 2; ++fast) {
            Objects_SetPrepareFastPath(fast == 1);
            LoadObjects(objects);
            ways[fast] = PreparedEvents();
        }
        Objects_SetPrepareFastPath(true);
        EXPECT_EQ(ways[1], ways[0]) << "case " << k << ": " << s.label;
    }
}

// The loaded objects lie in one block made for the chunk's records, and
// their events' first blocks side by side in large ones; made one by one
// instead, every object, its fields, its events, its map and its walk order,
// the refusals and what stays after them are the same. Objects deleted,
// added and freed from the blocks end in place (the sanitizer's checks of
// the frees), and a refused record's object goes while those before stay.
TEST_F(ObjectsTest, ObjectsMadeInOneBlockAreThoseMadeOneByOne)
{
    const auto dump = [] {
        std::string out = PreparedEvents();
        for (int32_t i = 0; i < Object_Count(); ++i) {
            const CObject* o = Object_Lookup(i);
            out += o == nullptr ? "-" : std::string(Object_GetName(i)) + " " + std::to_string(o->index) + " " +
                                            std::to_string(o->spriteIndex) + " " + std::to_string(o->depth) + " " +
                                            std::to_string(o->parentIndex) + " " + std::to_string(o->vertexCount);
            for (int32_t v = 0; o != nullptr && v < o->vertexCount; ++v)
                out += " " + std::to_string(o->vertices[v].x) + "," + std::to_string(o->vertices[v].y);
            out += "\n";
        }
        return out;
    };
    ObjectRecord empty;
    empty.emptySlot = true;
    std::vector<ObjectRecord> forest{empty, NamedObject("root"), NamedObject("mid", 1), NamedObject("leaf", 2),
                                     NamedObject("other"), empty, NamedObject("last", 4)};
    AddEvent(&forest[1], kStep, 0, 10);
    AddEvent(&forest[1], kCollision, 4, 11);
    AddEvent(&forest[1], kDraw, 1, 14);
    AddEvent(&forest[2], kDraw, 0, 12);
    AddEvent(&forest[6], kStep, 0, 13);
    forest[3].vertices = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    forest[6].depth = -7;
    forest[6].sprite = 3;
    std::vector<ObjectRecord> lone{NamedObject("only")};
    std::vector<ObjectRecord> allEmpty{empty, empty};
    const std::vector<std::vector<ObjectRecord>> loads{forest, lone, allEmpty, forest};
    for (size_t k = 0; k < loads.size(); ++k) {
        SCOPED_TRACE(k);
        std::string ways[2];
        for (int block = 0; block < 2; ++block) {
            Objects_SetLoadBlock(block == 1);
            LoadObjects(loads[k]);
            ways[block] = dump();
            for (int32_t i = 0; i < Object_Count(); ++i)
                if (const CObject* o = Object_Lookup(i))
                    EXPECT_EQ(o->inLoadBlock, block == 1 && i != Object_InternalIndex()) << i;
            // Deleting and adding between loads: the next load frees the rest.
            if (Object_Count() > 2) {
                EXPECT_TRUE(Object_Delete(1));
                EXPECT_TRUE(Object_Delete(Object_InternalIndex()));
                Object_AddNew();
            }
        }
        EXPECT_EQ(ways[1], ways[0]);
    }
    // A refused record after good ones: its object goes, those read before stay.
    std::vector<ObjectRecord> three{NamedObject("a"), NamedObject("b"), NamedObject("c")};
    AddEvent(&three[2], kStep, 0, 1);
    gamedata::GameProject p;
    p.objects = three;
    std::vector<uint8_t> bad = gamedata::GameData_Build(p);
    const GameDataImage file{{bad.data(), uint32_t(bad.size())}};
    GameDataChunkWalk walk(file);
    GameDataChunk chunk;
    while (walk.Next(&chunk) && chunk.tag != GameData_Tag("OBJT")) {
    }
    uint32_t third;
    std::memcpy(&third, chunk.body.data + 12, 4);
    const uint32_t outside = 0xFFFFFF00u;
    std::memcpy(bad.data() + third, &outside, 4); // its name lies outside
    std::string refusals[2], left[2];
    for (int block = 0; block < 2; ++block) {
        Objects_SetLoadBlock(block == 1);
        refusals[block] = RefusalOf(bad);
        left[block] = dump();
        EXPECT_EQ(Object_Lookup(2), nullptr);
        ASSERT_NE(Object_Lookup(1), nullptr);
        EXPECT_EQ(Object_Lookup(1)->inLoadBlock, block == 1);
        Objects_FreeAll();
    }
    Objects_SetLoadBlock(true);
    EXPECT_NE(refusals[1].find("object 2 of OBJT: its name"), std::string::npos) << refusals[1];
    EXPECT_EQ(refusals[1], refusals[0]);
    EXPECT_EQ(left[1], left[0]);
}

// The events the object read from its record, in their order.
std::vector<const CEvent*> OwnEvents(const CObject* o)
{
    std::vector<const CEvent*> own;
    o->eventSlab.ForEach([&](const CEvent& e) { own.push_back(&e); });
    return own;
}

// Each object's own events are read into a list made at once at their
// count: none, one, several of one type, several types with empty ones between,
// and a repeated key (both entries are the object's; the later one is found).
TEST_F(ObjectsTest, EachObjectsEventListIsMadeAtItsCount)
{
    struct Event {
        int32_t type, subtype, code;
    };
    const std::vector<std::vector<Event>> kCases = {
        {},
        {{kStep, 0, 10}},
        {{2, 0, 20}, {2, 1, 21}, {2, 5, 22}},
        {{0, 0, 30}, {kStep, 0, 31}, {kStep, 2, 32}, {kDraw, 0, 33}, {kDraw, 64, 34}},
        {{kStep, 0, 40}, {kDraw, 0, 41}, {kStep, 0, 42}},
        // Event types past the first 32, most of them without events.
        {{40, 1, 50}, {2, 0, 51}, {33, 7, 52}},
    };
    std::vector<ObjectRecord> objects;
    for (size_t i = 0; i < kCases.size(); ++i) {
        objects.push_back(NamedObject(("o" + std::to_string(i)).c_str()));
        for (const Event& e : kCases[i])
            AddEvent(&objects.back(), e.type, e.subtype, e.code);
    }
    LoadObjects(objects);
    for (size_t i = 0; i < kCases.size(); ++i) {
        SCOPED_TRACE(i);
        const CObject* o = Object_Lookup(int32_t(i));
        ASSERT_NE(o, nullptr);
        const std::vector<const CEvent*> own = OwnEvents(o);
        ASSERT_EQ(own.size(), kCases[i].size());
        for (size_t e = 1; e < own.size(); ++e)
            EXPECT_EQ(own[e], own[e - 1] + 1) << e; // side by side in one block
        for (const Event& e : kCases[i]) {
            CEvent* found = o->FindEvent(e.type, e.subtype);
            ASSERT_NE(found, nullptr) << e.type << " " << e.subtype;
            if (e.code != 40) { // the earlier entry of the repeated key
                EXPECT_EQ(Event_Code(found)->index, e.code);
            }
        }
    }
    EXPECT_EQ(Event_Code(Object_Lookup(4)->FindEvent(kStep, 0))->index, 42); // the later entry of a repeated key
}

// Events and their code entries lie in blocks that the object frees with
// it: whatever the count (none, one, more than a block holds, an event with
// no actions among them), each event keeps its code entry, each entry is made
// as one made alone, and each leaves the global list of entries with its
// object, by deletion, by freeing the table and by a load over it.
TEST_F(ObjectsTest, EventsAndTheirCodeEntriesLiveAndGoWithTheirObject)
{
    const int32_t kCounts[] = {0, 1, 600, 3};
    // The list as its walks see it: every deferred entry made first.
    g_CodeListHooks.makeDeferred = Objects_MakeDeferredCode;
    const auto listLength = [] {
        int32_t n = 0;
        for (const CCode* c = CodeList_First(); c != nullptr; c = c->next)
            ++n;
        return n;
    };
    const int32_t listed = g_CodeListCount;
    std::vector<ObjectRecord> objects;
    int32_t withCode = 0;
    for (size_t i = 0; i < std::size(kCounts); ++i) {
        objects.push_back(NamedObject("o" + std::to_string(i)));
        for (int32_t e = 0; e < kCounts[i]; ++e) {
            const bool noActions = e % 7 == 3;
            AddEvent(&objects.back(), kStep, e, int32_t(1000 * i) + e);
            if (noActions)
                objects.back().events[kStep].back().codeIndex = std::nullopt;
            withCode += noActions ? 0 : 1;
        }
    }
    for (int load = 0; load < 2; ++load) { // the second over the first
        SCOPED_TRACE(load);
        LoadObjects(objects);
        EXPECT_EQ(listLength(), listed + withCode);
        EXPECT_EQ(g_CodeListCount, listed + withCode);
        for (size_t i = 0; i < std::size(kCounts); ++i) {
            const CObject* o = Object_Lookup(int32_t(i));
            ASSERT_NE(o, nullptr);
            const std::vector<const CEvent*> own = OwnEvents(o);
            ASSERT_EQ(own.size(), size_t(kCounts[i]));
            for (int32_t e = 0; e < kCounts[i]; ++e) {
                CEvent* found = o->FindEvent(kStep, e);
                ASSERT_NE(found, nullptr) << i << " " << e;
                EXPECT_EQ(found, own[size_t(e)]);
                EXPECT_EQ(found->objectIndex, int32_t(i));
                if (e % 7 == 3) {
                    EXPECT_EQ(Event_Code(found), nullptr) << i << " " << e;
                    continue;
                }
                const CCode* code = Event_Code(found);
                ASSERT_NE(code, nullptr) << i << " " << e;
                const CCode alone(int32_t(1000 * i) + e, 0);
                EXPECT_EQ(code->index, alone.index);
                EXPECT_EQ(code->kind, alone.kind);
                EXPECT_EQ(code->name, alone.name);
                EXPECT_EQ(code->compiled, alone.compiled);
                EXPECT_EQ(code->scriptStyle, alone.scriptStyle);
            }
        }
    }
    ASSERT_TRUE(Object_Delete(2));
    EXPECT_EQ(g_CodeListCount, listed + withCode - (600 - 600 / 7 - (600 % 7 > 3 ? 1 : 0)));
    EXPECT_EQ(listLength(), g_CodeListCount);
    Objects_FreeAll();
    EXPECT_EQ(g_CodeListCount, listed);
    EXPECT_EQ(listLength(), listed);
    g_CodeListHooks = {};
}

// Event entries made on their first use against entries made at load:
// every object's events (key, reader, entry) and the global list, the
// objects asked last first, on our writer's objects and on the game's data.
TEST_F(ObjectsTest, EventEntriesMadeOnFirstUseMatchTheEntriesMadeAtLoad)
{
    // 0 G: Step, Draw, Alarm 0, a Destroy without actions. 1 P (G): Step,
    // Collision with 3. 2 C (P): Step twice (the later wins). 3 X. 4 Y (X): Draw.
    std::vector<ObjectRecord> objects{NamedObject("G"), NamedObject("P", 0), NamedObject("C", 1), NamedObject("X"),
                                      NamedObject("Y", 3)};
    AddEvent(&objects[0], kStep, 0, 10);
    AddEvent(&objects[0], kDraw, 0, 11);
    AddEvent(&objects[0], 2, 0, 1);
    AddEvent(&objects[0], 1, 0, 12);
    objects[0].events[1].back().codeIndex = std::nullopt;
    AddEvent(&objects[1], kStep, 0, 20);
    AddEvent(&objects[1], kCollision, 3, 21);
    AddEvent(&objects[2], kStep, 0, 30);
    AddEvent(&objects[2], kStep, 0, 31);
    AddEvent(&objects[4], kDraw, 0, 40);
    gamedata::GameProject p;
    p.header.version = 15;
    p.objects = objects;
    std::ifstream in(GAME_DATA_FILE, std::ios::binary);
    const std::vector<uint8_t> game{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto dump = [this](const std::vector<uint8_t>& file, bool onFirstUse) {
        CodeEntries_SetOnFirstUse(onFirstUse);
        g_CodeListHooks.makeDeferred = Objects_MakeDeferredCode;
        const CCode* const before = g_pFirstCode;
        image_ = file;
        const GameDataImage whole{{image_.data(), uint32_t(image_.size())}};
        GameDataChunkWalk walk(whole);
        GameDataChunk chunk;
        while (walk.Next(&chunk))
            if (chunk.tag == GameData_Tag("GEN8"))
                chunk.body.Read(1, &g_GameData.header.version);
        const std::string refusal = RefusalOf(file);
        if (!refusal.empty()) { // the load ends the run: its words are all a game sees
            Objects_FreeAll();
            g_CodeListHooks = {};
            CodeEntries_SetOnFirstUse(true);
            return "refused " + refusal;
        }
        std::string out = "objects " + std::to_string(Object_Count());
        for (int32_t i = Object_Count() - 1; i >= 0; --i) {
            const CObject* o = Object_Lookup(i);
            if (o == nullptr)
                continue;
            out += "\n" + std::to_string(i);
            o->events.ForEach([&](const EventMap::Entry& e) {
                const CCode* c = Event_Code(e.value);
                out += " " + std::to_string(e.key >> 32) + "/" + std::to_string(uint32_t(e.key)) + ":" +
                       std::to_string(e.value->objectIndex) + ":" +
                       (c != nullptr ? std::to_string(c->index) + "," + std::to_string(c->kind) + "," +
                                           std::to_string(c->scriptStyle) + "," + (c->name != nullptr ? c->name : "-")
                                     : std::string("none"));
            });
        }
        out += "\nlist" + CodeList_Dump(before);
        Objects_FreeAll();
        g_CodeListHooks = {};
        CodeEntries_SetOnFirstUse(true);
        return out;
    };
    const struct {
        const char* note;
        std::vector<uint8_t> file;
        int32_t listed;
    } cases[] = {
        {"our writer's objects", gamedata::GameData_Build(p), 8},
        {"the game's data file", game, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_GT(c.file.size(), 16u);
        const std::string atLoad = dump(c.file, false);
        EXPECT_EQ(dump(c.file, true), atLoad);
        EXPECT_GE(CodeList_DumpLength(atLoad), c.listed) << atLoad;
        if (c.listed == 8) // the later entry of the repeated key is the one listed last
            EXPECT_NE(atLoad.find("list 40 31 30 21 20 11 10 1 (8)"), std::string::npos) << atLoad;
    }

    // Seeded damage to our objects' records (the chunk keeps its size, so
    // that the damage reaches them): refused with the same words both ways,
    // or the same objects, events and list.
    const std::vector<uint8_t> good = gamedata::GameData_Build(p);
    size_t body = 0;
    uint32_t size = 0;
    for (size_t at = 8; at + 8 <= good.size(); at += 8 + size) {
        std::memcpy(&size, good.data() + at + 4, 4);
        if (std::memcmp(good.data() + at, "OBJT", 4) == 0) {
            body = at + 8;
            break;
        }
    }
    ASSERT_NE(body, 0u);
    std::mt19937 random(76);
    int loaded = 0;
    for (int i = 0; i < 200 && !HasFailure(); ++i) {
        SCOPED_TRACE(i);
        MutatedBytes damaged(good.begin() + long(body), good.begin() + long(body + size));
        Mutate(damaged, random);
        damaged.resize(size);
        std::vector<uint8_t> f = good;
        std::copy(damaged.begin(), damaged.end(), f.begin() + long(body));
        const std::string atLoad = dump(f, false);
        EXPECT_EQ(dump(f, true), atLoad);
        loaded += atLoad.rfind("objects ", 0) == 0 ? 1 : 0;
    }
    // Both kinds of copies came up: refused ones and ones whose objects were read.
    EXPECT_GT(loaded, 20);
    EXPECT_LT(loaded, 180);
}

TEST_F(ObjectsTest, RecordFieldsByFormatVersion)
{
    ObjectRecord o = NamedObject("o_thing");
    o.sprite = int32_t(0x80000005u); // bits 28-30 clear: bit 31 is dropped
    o.visible = false;
    o.solid = true;
    o.persistent = true;
    o.managed = true;
    o.depth = -100;
    o.mask = 7;
    o.usesPhysics = true;
    o.shape = 2;
    o.density = 2.5f;
    o.collisionGroup = -3;
    o.friction = 0.75f;
    o.awake = false;
    o.kinematic = true;
    o.vertices = {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}};
    AddEvent(&o, kStep, 0, 99);
    ObjectRecord minusOne = NamedObject("o_minus");
    minusOne.sprite = -1;

    struct Case {
        uint8_t version;
        float friction;
        bool awake, kinematic, physics;
    };
    for (const Case& k : {Case{15, 0.75f, false, true, true}, Case{8, 0.2f, true, false, true},
                          Case{5, 0.2f, true, false, false}}) {
        SCOPED_TRACE(int(k.version));
        LoadObjects({o, minusOne}, k.version);
        const CObject* r = Object_Lookup(0);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name, "o_thing");
        EXPECT_EQ(r->spriteIndex, 5);
        EXPECT_EQ(Object_Lookup(1)->spriteIndex, -1);
        EXPECT_EQ(r->flags & (OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT | OBJECT_MANAGED),
                  OBJECT_SOLID | OBJECT_PERSISTENT | OBJECT_MANAGED);
        EXPECT_EQ(r->depth, -100);
        EXPECT_EQ(r->maskIndex, 7);
        EXPECT_EQ(r->usesPhysics, k.physics);
        EXPECT_EQ(r->vertexCount, k.physics ? 3 : 0);
        EXPECT_FLOAT_EQ(r->friction, k.friction);
        EXPECT_EQ(r->awake, k.awake);
        EXPECT_EQ(r->kinematic, k.kinematic);
        if (k.physics) {
            EXPECT_EQ(r->shape, 2);
            EXPECT_FLOAT_EQ(r->density, 2.5f);
            EXPECT_EQ(r->collisionGroup, -3);
            EXPECT_FLOAT_EQ(r->vertices[2].y, 6.0f);
        }
        // The event lists follow the vertices in every layout.
        ASSERT_NE(r->FindEvent(kStep, 0), nullptr);
        EXPECT_EQ(Event_Code(r->FindEvent(kStep, 0))->index, 99);
    }
    EXPECT_TRUE(g_SomeObjectManaged);
}

TEST_F(ObjectsTest, TableNamesSlotsAndTheInternalObject)
{
    ObjectRecord empty;
    empty.emptySlot = true;
    ObjectRecord unnamed;
    ObjectRecord noActions = NamedObject("twin");
    noActions.events = {{}, {ObjectEventEntry{0, std::nullopt}}};
    LoadObjects({NamedObject("first"), empty, NamedObject("twin"), unnamed, noActions});

    EXPECT_EQ(Object_Count(), 6);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_STREQ(Object_GetName(3), "<undefined>"); // an empty name gives none
    EXPECT_STREQ(Object_GetName(99), "<undefined>");
    EXPECT_EQ(Object_FindByName("twin"), 2);
    EXPECT_EQ(Object_FindByName("none"), -1);
    EXPECT_EQ(Object_InternalIndex(), 5);
    EXPECT_STREQ(Object_GetName(5), "__TBInternalObject__5");
    EXPECT_EQ(Object_AddNew(), 6);
    EXPECT_STREQ(Object_GetName(6), "__TBInternalObject__6");
    CEvent* destroy = Object_Lookup(4)->FindEvent(1, 0);
    ASSERT_NE(destroy, nullptr);
    EXPECT_EQ(Event_Code(destroy), nullptr); // no actions, no code
    EXPECT_TRUE(Object_Delete(2));
    EXPECT_FALSE(Object_Exists(2));
    EXPECT_EQ(Object_FindByName("twin"), 4);
}

TEST_F(ObjectsTest, DeletingAParentLeavesNoSharedEventBehind)
{
    std::vector<ObjectRecord> objects{NamedObject("P"), NamedObject("C", 0)};
    AddEvent(&objects[0], kStep, 0, 1);
    LoadObjects(objects);
    Object_Delete(0);
    const CObject* c = Object_Lookup(1);
    EXPECT_EQ(c->FindEvent(kStep, 0), nullptr);
    EXPECT_EQ(c->parent, nullptr);
}

TEST_F(ObjectsTest, ParentCyclesAreRefused)
{
    // 0 -> 1 -> 2 -> 0, and 3 its own parent.
    std::vector<ObjectRecord> objects{NamedObject("a", 1), NamedObject("b", 2), NamedObject("c", 0),
                                      NamedObject("d", 3)};
    AddEvent(&objects[2], kStep, 0, 5);
    LoadObjects(objects);
    int linked = 0;
    for (int32_t i = 0; i < 4; ++i)
        linked += Object_Lookup(i)->parent != nullptr;
    EXPECT_EQ(linked, 2);
    EXPECT_EQ(Object_Lookup(3)->parent, nullptr);
    EXPECT_FALSE(Object_IsAncestor(3, 3));
}

TEST_F(ObjectsTest, DamagedRecordsAreRefused)
{
    std::vector<ObjectRecord> objects{NamedObject("o_a")};
    objects[0].vertices = {{1.0f, 1.0f}};
    AddEvent(&objects[0], kStep, 0, 3);
    gamedata::GameProject p;
    p.objects = objects;
    const std::vector<uint8_t> good = gamedata::GameData_Build(p);
    ASSERT_EQ(RefusalOf(good), "");

    // Locate the record's words through the chunk.
    const GameDataImage file{{good.data(), uint32_t(good.size())}};
    GameDataChunkWalk walk(file);
    GameDataChunk chunk;
    while (walk.Next(&chunk) && chunk.tag != GameData_Tag("OBJT")) {
    }
    uint32_t record;
    std::memcpy(&record, chunk.body.data + 4, 4);
    auto patched = [&](uint32_t at, uint32_t value) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + at, &value, 4);
        return bad;
    };
    const uint32_t eventsAt = record + 84 + 8;
    uint32_t typeCount, stepList;
    std::memcpy(&typeCount, good.data() + eventsAt, 4);
    std::memcpy(&stepList, good.data() + eventsAt + 4 + 4 * kStep, 4);
    uint32_t entry;
    std::memcpy(&entry, good.data() + stepList + 4, 4);
    ASSERT_EQ(typeCount, uint32_t(kStep + 1));

    const struct {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"its record", patched(chunk.offset + 4, uint32_t(good.size()) - 8)},
        {"its name", patched(record, 0xFFFFFF00u)},
        {"its physics vertices", patched(record + 68, 0x20000000u)},
        {"its event types", patched(eventsAt, 0x40000000u)},
        {"an event list", patched(eventsAt + 4 + 4 * kStep, uint32_t(good.size()))},
        {"an action list", patched(entry + 4, 0x10000000u)},
        {"an action record", patched(entry + 8, uint32_t(good.size()) - 20)},
    };
    for (const auto& c : cases) {
        const std::string message = RefusalOf(c.image);
        EXPECT_NE(message.find(std::string("object 0 of OBJT: ") + c.what), std::string::npos) << message;
    }
    // A record whose physics words the file ends inside, after each of its
    // twelve words in turn: the refusal names the first word outside, as a
    // read a word at a time does, not the start of the words.
    for (uint32_t inside = 0; inside < 12; ++inside) {
        SCOPED_TRACE(inside);
        const std::string message = RefusalOf(patched(chunk.offset + 4, uint32_t(good.size()) - 36 - 4 * inside));
        EXPECT_NE(message.find("object 0 of OBJT: its physics fields (offset " + std::to_string(good.size()) + ")"),
                  std::string::npos) << message;
    }
    std::vector<uint8_t> truncatedList = good;
    std::memcpy(truncatedList.data() + chunk.offset, "\xff\xff\xff\x0f", 4);
    EXPECT_NE(RefusalOf(truncatedList).find("cannot hold its object list"), std::string::npos);
}

TEST_F(ObjectsTest, InstanceListsHoldEachInstanceInItsObjectAndEveryAncestor)
{
    LoadObjects({NamedObject("P"), NamedObject("C", 0), NamedObject("G", 1)});
    CInstance* p = Make(0);
    CInstance* g = Make(2);
    const CObject* po = Object_Lookup(0);
    EXPECT_EQ(po->instances.count, 1);
    EXPECT_EQ(po->allInstances.count, 2);
    EXPECT_EQ(po->allInstances.head->item, g); // new items go to the head
    EXPECT_EQ(Object_Lookup(1)->allInstances.count, 1);
    EXPECT_EQ(Object_Lookup(1)->instances.count, 0);
    Object_Lookup(2)->RemoveInstance(g);
    EXPECT_EQ(po->allInstances.count, 1);
    EXPECT_EQ(po->allInstances.tail->item, p);
    Objects_ClearInstanceLists();
    EXPECT_EQ(po->allInstances.count, 0);
    EXPECT_EQ(p->objectNodes, nullptr);
}

std::vector<TBObjectBase*> Walk(int32_t target, TBObjectBase* self, TBObjectBase* other, bool deactivated = false)
{
    std::vector<TBObjectBase*> seen;
    TargetIterator it;
    for (TargetIterator_Init(&it, target, self, other, deactivated); TBObjectBase* o = TargetIterator_Next(&it);
         TargetIterator_Advance(&it))
        seen.push_back(o);
    return seen;
}

TEST_F(ObjectsTest, TargetIterationCoversListsPendingInstancesAndSingles)
{
    LoadObjects({NamedObject("P"), NamedObject("C", 0), NamedObject("Other")});
    CInstance* p = Make(0);
    CInstance* c = Make(1);
    CInstance* changed = Make(2);
    CInstance* waking = Make(2);
    CInstance* asleep = Make(1);
    changed->ChangeObject(1); // waits on the object-change list, still in Other's lists
    waking->object_index = 1;
    waking->flags |= INSTANCE_ON_DEACTIVATED_LIST;
    g_PendingInstances.activation.Push(waking);
    ObjectLists_Leave(asleep);
    s_deactivated = asleep;
    Activate({p, c});

    EXPECT_EQ(Walk(0, nullptr, nullptr), (std::vector<TBObjectBase*>{c, p, changed, waking}));
    EXPECT_EQ(Walk(0, nullptr, nullptr, true), (std::vector<TBObjectBase*>{c, p, changed, waking, asleep}));
    EXPECT_EQ(Walk(2, nullptr, nullptr), (std::vector<TBObjectBase*>{waking, changed}));
    EXPECT_EQ(Walk(-3, nullptr, nullptr), (std::vector<TBObjectBase*>{p, c}));
    EXPECT_EQ(Walk(-1, p, c), (std::vector<TBObjectBase*>{p}));
    EXPECT_EQ(Walk(-2, p, c), (std::vector<TBObjectBase*>{c}));
    EXPECT_EQ(Walk(-5, p, c), (std::vector<TBObjectBase*>{g_pGlobalObject}));
    EXPECT_EQ(Walk(c->id, nullptr, nullptr), (std::vector<TBObjectBase*>{c}));
    EXPECT_TRUE(Walk(999999, nullptr, nullptr).empty());
    EXPECT_TRUE(Walk(77, nullptr, nullptr).empty());
    EXPECT_TRUE(Walk(-4, p, c).empty());
}

TEST_F(ObjectsTest, WithBlocksSeeTheLiveInstancesOfATarget)
{
    LoadObjects({NamedObject("P"), NamedObject("C", 0), NamedObject("Other")});
    CInstance* p = Make(0);
    CInstance* c = Make(1);
    CInstance* gone = Make(1);
    CInstance* changed = Make(2);
    gone->flags |= INSTANCE_DESTROYED;
    changed->ChangeObject(1);
    Activate({p, gone, c});
    Instances_InstallHooks();
    CGrowList<TBObjectBase*> found;
    g_WithHooks.objectInstances(0, &found);
    EXPECT_EQ(std::vector<TBObjectBase*>(found.items, found.items + found.count),
              (std::vector<TBObjectBase*>{c, p, changed}));
    found.Clear();
    g_WithHooks.roomInstances(&found);
    EXPECT_EQ(std::vector<TBObjectBase*>(found.items, found.items + found.count), (std::vector<TBObjectBase*>{p, c}));
    found.Free();
    EXPECT_EQ(g_WithHooks.findInstance(c->id), c);
    EXPECT_EQ(g_WithHooks.findInstance(gone->id), nullptr);
    EXPECT_EQ(g_ValueCodeHooks.instanceId(c), c->id);
    g_WithHooks = {};
    g_ValueCodeHooks.instanceId = nullptr;
}

} // namespace
