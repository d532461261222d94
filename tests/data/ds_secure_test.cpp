// Device-bound map files: a map saved on this machine loads again, as a
// file and through a buffer; a text of another machine, a damaged header or
// a short file gives -1 and is never decoded.
#include "ds_support.h"
#include "sandbox_support.h"

#include "core/base64.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "platform/system.h"

#include <cctype>

namespace {

class DsSecure : public DsTest, protected SandboxFolders {
protected:
    void SetUp() override
    {
        MakeFolders();
        UseMachine("4c4c4544-0042-3510-8052-b4c04f4e3132");
    }
    void TearDown() override
    {
        PlatformMachine_SetIdFile(nullptr);
        Buffer_DeleteAll();
        RemoveFolders();
    }
    // The machine identifier the runner reads from now on.
    void UseMachine(const std::string& id)
    {
        WriteAll(root_ + "/machine-id", id + "\n");
        PlatformMachine_SetIdFile((root_ + "/machine-id").c_str());
    }
    int32_t NewMap()
    {
        const int32_t map = int32_t(Call("ds_map_create").Real());
        Call("ds_map_add", {map, "gold", 120});
        Call("ds_map_add", {map, "name", "Ayla"});
        return map;
    }
    std::string SaveFile(const char* name) { return ReadAll(save_ + "/" + name); }
};

} // namespace

TEST_F(DsSecure, SavedMapsLoadAgainOnTheSameMachineAsFilesAndBuffers)
{
    const int32_t map = NewMap();
    EXPECT_EQ(Call("ds_map_secure_save", {map, "state.dat"}).Real(), 0);
    const std::string text = SaveFile("state.dat");
    ASSERT_GT(text.size(), 80u);
    for (size_t i = 0; i < 80; ++i)
        ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i])) && !std::isupper(text[i])) << i;

    const int32_t loaded = int32_t(Call("ds_map_secure_load", {"state.dat"}).Real());
    ASSERT_GE(loaded, 0);
    EXPECT_NE(loaded, map); // always a new map
    EXPECT_EQ(Call("ds_map_find_value", {loaded, "gold"}).Real(), 120);
    EXPECT_EQ(Call("ds_map_find_value", {loaded, "name"}).Text(), "Ayla");

    // Two saves share the header whatever the maps hold; a missing map is "{ }".
    Call("ds_map_secure_save", {99, "empty.dat"});
    const std::string empty = SaveFile("empty.dat");
    EXPECT_EQ(empty.substr(0, 80), text.substr(0, 80));
    const int32_t fromEmpty = int32_t(Call("ds_map_secure_load", {"empty.dat"}).Real());
    ASSERT_GE(fromEmpty, 0);
    EXPECT_EQ(Call("ds_map_size", {fromEmpty}).Real(), 0);

    const int buffer = Buffer_Create(16, BUFFER_GROW, 1);
    EXPECT_EQ(Call("ds_map_secure_save_buffer", {map, buffer}).Real(), 0);
    Buffer_Get(buffer)->Seek(0, 0);
    const int32_t fromBuffer = int32_t(Call("ds_map_secure_load_buffer", {buffer}).Real());
    ASSERT_GE(fromBuffer, 0);
    EXPECT_EQ(Call("ds_map_find_value", {fromBuffer, "gold"}).Real(), 120);
    EXPECT_EQ(Call("ds_map_secure_load_buffer", {buffer + 5}).Real(), -1);
}

TEST_F(DsSecure, TextsOfAnotherMachineOrDamagedHeadersAreRefused)
{
    const int32_t map = NewMap();
    Call("ds_map_secure_save", {map, "state.dat"});
    const std::string text = SaveFile("state.dat");

    // The header covers nothing of the content: other data behind it loads.
    const char json[] = "{ \"gold\": 7 }";
    char encoded[64];
    ASSERT_TRUE(base64_encode(json, int(sizeof json), encoded, int(sizeof encoded)));
    WriteAll(save_ + "/changed.dat", text.substr(0, 80) + encoded);
    const int32_t changed = int32_t(Call("ds_map_secure_load", {"changed.dat"}).Real());
    ASSERT_GE(changed, 0);
    EXPECT_EQ(Call("ds_map_find_value", {changed, "gold"}).Real(), 7);

    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"header.dat", std::string(1, text[0] == 'a' ? 'b' : 'a') + text.substr(1)},
        {"short.dat", text.substr(0, 80)},
        {"tiny.dat", "abc"},
        {"nojson.dat", text.substr(0, 80) + "bm90IGpzb24A"}, // "not json"
    };
    for (const auto& r : refused) {
        WriteAll(save_ + "/" + r.name, r.bytes);
        EXPECT_EQ(Call("ds_map_secure_load", {r.name}).Real(), -1) << r.name;
    }
    EXPECT_EQ(Call("ds_map_secure_load", {"missing.dat"}).Real(), -1);

    UseMachine("0b6f4b2b9c1e4f0f8b7e0d4b3f1e2a77"); // the file travels to another machine
    EXPECT_EQ(Call("ds_map_secure_load", {"state.dat"}).Real(), -1);
    Call("ds_map_secure_save", {map, "there.dat"});
    EXPECT_NE(SaveFile("there.dat").substr(0, 80), text.substr(0, 80));
    EXPECT_GE(Call("ds_map_secure_load", {"there.dat"}).Real(), 0);
}

TEST_F(DsSecure, MutatedSecureTextsNeverCrashTheLoad)
{
    const int32_t map = NewMap();
    Call("ds_map_add", {map, "list", "[1, 2, 3]"});
    Call("ds_map_secure_save", {map, "state.dat"});
    const std::string text = SaveFile("state.dat");
    uint32_t seed = 20240613;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        std::string bytes = text;
        // Flips and cuts behind the header: the body is what a bad file can change unchecked.
        for (int n = int(next() % 4) + 1; n > 0; --n)
            bytes[80 + next() % (bytes.size() - 80)] = char(next());
        if (next() % 3 == 0)
            bytes.resize(80 + next() % (bytes.size() - 80));
        const int buffer = Buffer_Create(int(bytes.size()), BUFFER_FIXED, 1);
        Buffer_SetContent(buffer, bytes.data(), int(bytes.size()), 0, false, false);
        const double loaded = Call("ds_map_secure_load_buffer", {buffer}).Real();
        EXPECT_TRUE(loaded == -1 || loaded >= 0) << round;
        if (loaded >= 0)
            Call("ds_map_destroy", {loaded});
        Buffer_Delete(buffer);
    }
}
