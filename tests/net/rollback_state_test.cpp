// The rollback state's value codec inside a running writer-made game: a
// graph of structs and arrays with shared parts and a cycle written and read
// back, the encodings the readers rely on, and the faults it reports.
#include "core/game_run_support.h"
#include "value/value_support.h"
#include "net/rollback_support.h"

#include "core/event_dispatch.h"
#include "core/instance.h"
#include "data/buffer.h"
#include "net/rollback_state.h"
#include "value/array.h"
#include "value/exception.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

namespace {

// The value written into a fresh buffer and read back; the bytes in *bytes.
RValue RoundTrip(const RValue& v, std::vector<uint8_t>* bytes = nullptr, std::vector<int32_t> ids = {})
{
    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    StateWriter writer({});
    EXPECT_TRUE(SerialiseRValue(writer, &buffer, nullptr, &v));
    if (bytes != nullptr)
        bytes->assign(buffer.data, buffer.data + buffer.position);
    buffer.Seek(0, 0);
    StateReader reader(std::move(ids));
    RValue back;
    RValue_InitUnset(&back);
    EXPECT_TRUE(DeserialiseRValue(reader, &buffer, nullptr, nullptr, &back));
    return back;
}

void Codec(TBObjectBase*, TBObjectBase*)
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    TBObjectBase *root = NewObject(), *shared = NewObject();
    shared->AddReal("x", 1, 0);
    root->AddReal("n", 1.5, 0);
    root->AddString("s", "hi", 0);
    root->AddInt64("big", int64_t(1) << 40, 0);
    root->AddBool("yes", true, 0);
    RValue i32, ref, undefined, null;
    RValue_Set(&i32, KIND_INT32, 0);
    i32.i32 = -7;
    RValue_Set(&ref, KIND_REF, int64_t(uint64_t(100001) | 0x7FF8000000000000ull));
    RValue_Set(&undefined, KIND_UNDEFINED, 0);
    RValue_Set(&null, KIND_NULL, 0);
    root->AddValue("i", &i32, 0);
    root->AddValue("who", &ref, 0);
    root->AddValue("u", &undefined, 0);
    root->AddValue("z", &null, 0);
    RValue inner = ArrayOf({RValue{}});
    RValue_FromReal(RefArray_Item(inner.arr, 0), 2);
    RValue list = ArrayOf({inner, inner});
    root->AddValue("list", &list, 0);
    RValue_FreeIfRef(&list);
    RValue_FreeIfRef(&inner);
    root->AddObject("a", shared, 0);
    root->AddObject("b", shared, 0);
    root->AddObject("me", root, 0); // a cycle
    const RValue value = ObjectValue(root);
    std::vector<uint8_t> bytes;
    RValue back = RoundTrip(value, &bytes);
    std::printf("before %s\n", Dump(value).c_str());
    std::printf("after  %s\n", Dump(back).c_str());
    std::printf("class %s new %d\n", back.obj->className, back.obj != root);
    // The shared struct is one again: a change through one member shows through the other.
    RValue* a = TBObjectBase_FindMember(back.obj, "a");
    a->obj->AddReal("x", 9, 0);
    std::printf("shared %s\n", Dump(*TBObjectBase_FindMember(back.obj, "b")).c_str());
    // Releasing one holder of the shared array leaves the other intact.
    RValue* backList = TBObjectBase_FindMember(back.obj, "list");
    RValue* first = RefArray_Item(backList->arr, 0);
    RValue_FreeIfRef(first);
    RValue_FromReal(first, 0);
    std::printf("kept %s held %d\n", Dump(*backList).c_str(), RefArray_Item(backList->arr, 1)->arr->count);
    RValue_FreeIfRef(&back);

    // A string without text is 04 00 and reads back as that one character;
    // an array value without an array is byte 3 and s32 0.
    RValue noText, noArray;
    RValue_Set(&noText, KIND_STRING, 0);
    RValue_Set(&noArray, KIND_ARRAY, 0);
    for (RValue* v : {&noText, &noArray}) {
        RValue r = RoundTrip(*v, &bytes);
        std::printf("bytes");
        for (uint8_t byte : bytes)
            std::printf(" %02x", byte);
        std::printf(" -> %s\n", Dump(r).c_str());
        RValue_FreeIfRef(&r);
    }

    // Faults.
    std::printf("vec3: %s\n", RaisedMessage([] {
                    Buffer_Standard buffer(16, BUFFER_GROW, 1);
                    StateWriter writer({});
                    RValue v;
                    RValue_Set(&v, KIND_VEC3, 0);
                    SerialiseRValue(writer, &buffer, nullptr, &v);
                }).c_str());
    std::printf("range: %s\n", RaisedMessage([&] {
                    RValue r = RoundTrip(ref, nullptr, {100001});
                    RValue_FreeIfRef(&r);
                }).c_str());
    std::printf("refid: %s\n", RaisedMessage([] {
                    Buffer_Standard buffer(16, BUFFER_GROW, 1);
                    const uint8_t state[] = {2, 0, 0, 0, 1, 4, 0, 0, 0}; // an array seen as reference 4
                    buffer.Write(state, 1, sizeof state);
                    buffer.Seek(0, 0);
                    StateReader reader({});
                    RValue v;
                    RValue_InitUnset(&v);
                    DeserialiseRValue(reader, &buffer, nullptr, nullptr, &v);
                }).c_str());
    std::printf("length: %s\n", RaisedMessage([] {
                    Buffer_Standard buffer(16, BUFFER_GROW, 1);
                    const uint8_t state[] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
                    buffer.Write(state, 1, sizeof state);
                    buffer.Seek(0, 0);
                    StateReader reader({});
                    RValue v;
                    RValue_InitUnset(&v);
                    DeserialiseRValue(reader, &buffer, nullptr, nullptr, &v);
                    RValue_FreeIfRef(&v);
                }).c_str());
    Object_SetRoot(root, false);
    Object_SetRoot(shared, false);
}

// The printed lines by their first word: the rest of each, one per line.
std::map<std::string, std::string> Printed(const std::string& output)
{
    std::istringstream in(output);
    std::map<std::string, std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(' ');
        if (at != std::string::npos)
            lines[line.substr(0, at)] += line.substr(at + 1) + "\n";
    }
    return lines;
}

std::string InstanceText(CInstance* i)
{
    char fields[160];
    std::snprintf(fields, sizeof fields, "x %g y %g angle %g alarm3 %d persistent %d path %d members ", i->x, i->y,
                  i->image_angle, i->alarm[3], (i->flags & INSTANCE_PERSISTENT) ? 1 : 0, i->pathState != nullptr);
    return fields + Dump(ObjectValue(i));
}

// Saved, changed in every way, and read back into itself.
void InstanceRecord(TBObjectBase* self, TBObjectBase*)
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    auto* inst = static_cast<CInstance*>(self);
    inst->x = 10;
    inst->alarm[3] = 7;
    inst->image_angle = 45;
    inst->AddReal("hp", 5, 0);
    inst->AddString("tag", "red", 0);
    RValue bag = ArrayOf({RValue{}, RValue{}});
    RValue_FromReal(RefArray_Item(bag.arr, 1), 2);
    inst->AddValue("bag", &bag, 0);
    RValue_FreeIfRef(&bag);
    RValue ref;
    RValue_Set(&ref, KIND_REF, int64_t(uint64_t(uint32_t(inst->id)) | 0x7FF8000000000000ull));
    inst->AddValue("ref", &ref, 0);
    inst->AddObject("me", inst, 0);
    std::printf("saved %s\n", InstanceText(inst).c_str());

    Buffer_Standard buffer(16, BUFFER_GROW, 1);
    StateWriter writer({inst});
    SerialiseInstance(writer, &buffer, inst);
    inst->x = 99;
    inst->alarm[3] = 0;
    inst->image_angle = 0;
    inst->flags |= INSTANCE_PERSISTENT;
    inst->AddReal("hp", 1, 0);
    inst->AddString("tag", "blue", 0); // a string of another text: the record's comes back
    inst->AddString("bag", "gone", 0);
    inst->AddReal("me", 0, 0);
    inst->PathState()->path_speed = 3; // no path saved: left as it is
    std::printf("changed %s\n", InstanceText(inst).c_str());
    buffer.Seek(0, 0);
    StateReader reader({inst->id});
    DeserialiseInstance(reader, &buffer, inst, false);
    std::printf("loaded %s path speed %g\n", InstanceText(inst).c_str(), inst->pathState->path_speed);
}

// The bytes of a record written in place into a plain block, and written
// through the typed access of a buffer that is not plain (a wrap buffer of
// alignment 1 large enough never to wrap); each read back the other way.
void BothWays(TBObjectBase* self, TBObjectBase*)
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    auto* inst = static_cast<CInstance*>(self);
    inst->x = -3.25f;
    inst->alarm[11] = -1;
    inst->image_blend = 0xFFFFFFFFu;
    inst->mouseHover = 0xFFFF;
    inst->PathState()->path_index = 2;
    inst->pathState->path_position = 0.5f;
    inst->pathState->timeline_speed = -2;
    inst->AddReal("hp", -0.1, 0);
    inst->AddString("name", "unit", 0);
    inst->AddInt64("big", -(int64_t(1) << 40), 0);
    inst->AddBool("yes", true, 0);
    RValue i32 = ArrayOf({RValue{}, RValue{}});
    RValue_Set(RefArray_Item(i32.arr, 0), KIND_INT32, 0);
    RefArray_Item(i32.arr, 0)->i32 = -7;
    inst->AddValue("list", &i32, 0);
    RValue_FreeIfRef(&i32);
    TBObjectBase* bag = NewObject();
    bag->AddReal("inside", 4, 0);
    inst->AddObject("bag", bag, 0);
    inst->AddObject("me", inst, 0);
    const std::string saved = InstanceText(inst);

    Buffer_Standard plain(16, BUFFER_GROW, 1), typed(4096, BUFFER_WRAP, 1);
    for (Buffer_Standard* b : {&plain, &typed}) {
        StateWriter writer({inst});
        SerialiseInstance(writer, b, inst);
    }
    const bool same = plain.position == typed.position && std::equal(plain.data, plain.data + plain.position, typed.data);
    std::printf("same %d %d\n", same, plain.position);
    for (Buffer_Standard* b : {&typed, &plain}) {
        inst->x = 0;
        inst->mouseHover = 0;
        inst->AddReal("hp", 0, 0);
        inst->AddReal("name", 0, 0);
        b->Seek(0, 0);
        StateReader reader({inst->id});
        DeserialiseInstance(reader, b, inst, false);
        std::printf("read %d\n", InstanceText(inst) + " hover " + std::to_string(inst->mouseHover) == saved + " hover 65535");
    }
    // A record cut short reports where the typed read would.
    std::printf("short: %s\n", RaisedMessage([&] {
                    Buffer_Standard cut;
                    cut.InitOverData(plain.data, plain.position - 3, BUFFER_FIXED, 1, false);
                    StateReader reader({inst->id});
                    DeserialiseInstance(reader, &cut, inst, false);
                }).c_str());
    Object_SetRoot(bag, false);
}

// One frame of a game whose one instance runs `step` in its Step event.
GameFrame RunStep(void (*step)(TBObjectBase*, TBObjectBase*))
{
    gamedata::GameProject p = Game_OneDrawer("Rollback", 32, 32);
    p.objects[0].events[EVENT_STEP].push_back(gamedata::ObjectEventEntry{0, 1});
    return Game_Run(p, {{"draw", [](TBObjectBase*, TBObjectBase*) {}}, {"step", step}}, 1);
}

TEST(RollbackState, AnInstanceRecordRestoresFieldsAndMembers)
{
    const GameFrame f = RunStep(InstanceRecord);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    std::map<std::string, std::string> lines = Printed(f.output);
    std::string saved = lines["saved"];
    ASSERT_NE(saved.find("x 10 "), std::string::npos) << f.output;
    EXPECT_NE(saved.find("me:#1"), std::string::npos) << saved;
    EXPECT_NE(lines["changed"], saved);
    saved.pop_back();
    EXPECT_EQ(lines["loaded"], saved.replace(saved.find("path 0"), 6, "path 1") + " path speed 3\n") << f.output;
}

TEST(RollbackState, ValuesStructsAndArraysComeBackWithTheirSharingAndFaultsAreReported)
{
    const GameFrame f = RunStep(Codec);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    std::map<std::string, std::string> lines = Printed(f.output);
    const std::string before = lines["before"], after = lines["after"];
    ASSERT_FALSE(before.empty()) << f.output;
    EXPECT_EQ(after.substr(1), before) << f.output; // "after" is printed one blank wider
    EXPECT_NE(before.find("me:#1"), std::string::npos) << before;
    EXPECT_NE(before.find("b:#2 "), std::string::npos) << before;
    EXPECT_EQ(lines["class"], "___struct___ new 1\n");
    EXPECT_EQ(lines["shared"], "#1{x:number:9 }\n");
    EXPECT_EQ(lines["kept"], "#1[number:0,#2[number:2]] held 1\n");
    EXPECT_EQ(lines["bytes"], "01 00 00 00 04 00 -> \"\x04\"\n02 00 00 00 03 00 00 00 00 -> #1[]\n");
    EXPECT_EQ(lines["vec3:"], "Can't serialize RValue with kind=4 (vec3).\n");
    EXPECT_EQ(lines["range:"],
              "Instance mapping is enabled but we tried to deserialise an out of range index. 100001 is not in [0, "
              "1].\n");
    EXPECT_EQ(lines["refid:"], "RefID 4 has no object (malformed input?).\n");
    EXPECT_EQ(lines["length:"], "Invalid RValue in deserialisation.\n");
}

TEST(RollbackState, RecordsWrittenInPlaceMatchTheTypedBytesBothWays)
{
    const GameFrame f = RunStep(BothWays);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    std::map<std::string, std::string> lines = Printed(f.output);
    ASSERT_EQ(lines["same"].substr(0, 2), "1 ") << f.output;
    EXPECT_EQ(lines["read"], "1\n1\n") << f.output;
    EXPECT_EQ(lines["short:"], "Invalid RValue in deserialisation.\n") << f.output;
}

} // namespace
