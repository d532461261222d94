// The game's manifest: every asset and code entry the game names, read from
// the JSON files of game/assets. Every kind is a list of slots from index 0;
// an entry either names its fixed index or takes the lowest free slot in file
// order, and the slots nobody names become numbered placeholders (the
// "_unnamed_N" names), so the indices the game's code uses never move.
//
// The code table is derived, never listed: script functions by script file
// then declaration, each file's top-level function, object events by object
// then event (type, then subtype), room creation routines by room in the
// rooms' catalogue order, then the layouts' routines that set placed
// instances' own variables, by room then placement. The data file and the
// compiled table are both made from that one order.
#pragma once

#include "gamedata/writer.h"
#include "gamegen/room_layout.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gamegen {

// Sets *error to text and returns false: the generator's readers fail this way.
bool Fail(std::string* error, const std::string& text);

// The files of `folder` whose extension is `extension` (".json"), sorted by
// path so that a generated file does not hang on the folder's listing order;
// none where the folder does not exist.
std::vector<std::filesystem::path> Folder_SortedFiles(const std::filesystem::path& folder, const char* extension);

// One named slot of a kind; `properties` keeps the entry's other keys as
// text (numbers, booleans and strings) for the asset makers, `json` its
// lists and objects as JSON text for the kinds that read them.
struct Asset {
    std::string name;
    bool placeholder = false;
    std::map<std::string, std::string> properties;
    std::map<std::string, std::string> json;

    int32_t Int(const std::string& key, int32_t fallback) const;
    double Real(const std::string& key, double fallback) const;
    bool Bool(const std::string& key, bool fallback) const;
    std::string Text(const std::string& key, const std::string& fallback) const;
    // A list of strings ("uniforms": ["u_pos", ...]); empty when absent.
    std::vector<std::string> Names(const std::string& key) const;
};

// An object event: "Create_0", "Alarm_3", "Other_10", "Draw_64",
// "Collision_o_Block" (the subtype an object's index)...
struct ObjectEvent {
    std::string name;   // as the code names it: "<type>_<subtype>"
    int32_t type = 0;
    int32_t subtype = 0;
};

struct ObjectAsset : Asset {
    std::string parent;              // empty: none
    std::vector<ObjectEvent> events; // sorted by type, then subtype
};

struct RoomAsset : Asset {
    std::vector<bool> routines; // creation routine n: true for Create, false for PreCreate
};

// A script file: its functions in declaration order. Its top-level code runs
// at start-up unless "init" is false, which keeps a file nobody has written
// yet out of the start (its placeholder would report on every run).
struct ScriptFile {
    std::string file;
    std::vector<std::string> functions;
    bool init = true;
};

// A room creation routine made from a table (game/rooms): its stores in order.
struct RoomRoutine {
    std::string room;
    int32_t n = 0;
    bool create = false; // from the room's routines: Create or PreCreate
    std::string object;  // the object of the instance it sets up
    std::vector<RoomStore> stores;
};

enum class EntryShape : uint8_t { Script, Event };

struct CodeEntry {
    std::string name;
    EntryShape shape;
};

// The kinds the index header names, in its order; a kind's namespace and prefix.
struct KindInfo {
    const char* file;   // game/assets/<file>.json
    const char* list;   // the key of its entry list
    const char* space;  // namespace in the index header
    const char* prefix; // of placeholder names
};
extern const KindInfo kKinds[];
constexpr int kKindCount = 8; // objects, sprites, sounds, rooms, shaders, fonts, tile sets, curves

struct Manifest {
    std::filesystem::path folder; // where the manifest was read (shader sources lie beside it)
    std::vector<ObjectAsset> objects;
    std::vector<Asset> sprites, sounds, shaders, fonts, tilesets, curves;
    std::vector<RoomAsset> rooms;
    std::vector<ScriptFile> scripts;
    Asset spriteDefaults; // "default" of sprites.json, and its "texture_groups"
    Asset soundDefaults;  // sounds.json: its "audio_groups"
    Asset fontDefaults;   // face, first, last
    Asset tilesetDefaults;
    Asset roomDefaults;   // rooms.json: "creation_code", the folder of the routine tables; "layouts", of the rooms' layouts
    // The rooms with creation routines in the order their routines stand in
    // the code table ("catalogue" of rooms.json; the room order without one).
    std::vector<int32_t> catalogue;
    std::vector<RoomRoutine> roomCode;
    // Each room's layout (rooms.json's "layouts" folder), by room index.
    std::vector<RoomLayout> layouts;
    // effects.json: the layer-effect types, by name (no index: effects are
    // found by their type name), each with its parameters.
    std::vector<Asset> effects;
    // extensions.json: the extension packages the game data names, each with
    // its library file and its functions ({"name", "args": ["number" or
    // "text", ...], "result": "number" or "text"}); the functions take ids
    // from 0 in file order, which the game's code calls as 500000 + id.
    std::vector<Asset> extensions;
    // sequences.json: the sequences, which the game finds by name, each a
    // placeholder that moves one sprite along a path: "sprite", "length" in
    // frames (looping, one a game frame), "path": [[frame, x, y], ...] eased
    // linearly from point to point.
    std::vector<Asset> sequences;

    // Kind k of kKinds, slot by slot.
    std::vector<const Asset*> KindAssets(int kind) const;
    int32_t Find(int kind, const std::string& name) const; // -1 when absent
};

// Reads game/assets (or a test's folder of the same files). False with
// `error` naming the file and entry on a fault: a bad key, an index taken
// twice, an unknown parent or event.
bool Manifest_Read(const std::filesystem::path& folder, Manifest* manifest, std::string* error);

// The code table in its order.
std::vector<CodeEntry> Manifest_CodeEntries(const Manifest& manifest);

// The event type numbers by name ("Create" 0 ... "PreCreate" 14); -1 when unknown.
int32_t EventType_FromName(const std::string& name);

// The game-data project: every slot of every kind with its placeholder
// asset, the objects' event tables bound to their code entries, the code
// entries' names, and each room's creation routines (rooms get no placed
// instances here: the tables of game/rooms and the test builders add them).
// `fontFile`: the TrueType face the fonts are rasterised from.
bool Manifest_BuildProject(const Manifest& manifest, const std::string& fontFile, gamedata::GameProject* project,
                           std::string* error);

// A streamed sound's file, written beside the data file: "<name>.ogg".
struct StreamFile {
    std::string file;
    double tone = 0;    // Hz; 0 is silence
    double seconds = 1;
};
std::vector<StreamFile> Manifest_Streams(const Manifest& manifest);

// The routine tables of a folder, checked against the manifest's rooms.
bool RoomCode_Read(const std::filesystem::path& folder, const Manifest& manifest, std::vector<RoomRoutine>* out,
                   std::string* error);
// The source of the routines the tables make.
std::string Manifest_RoomCodeSource(const Manifest& manifest);

// The header of index constants (namespaces obj, spr, snd, rm, sh, fnt, ts, ac, code).
std::string Manifest_IndexHeader(const Manifest& manifest);
// The compiled table's source: the entries' functions declared weak, with
// the kit's placeholder for those nobody wrote.
std::string Manifest_TableSource(const Manifest& manifest);
// An entry point's declarator, as the table declares it and the generated
// room code defines it: C linkage, the symbol the table's weak reference
// names whatever namespace holds the definition (game.h's forms give the
// same).
std::string Entry_Declarator(const std::string& name, EntryShape shape);

// The default face: DejaVu Sans from the Debian font package.
extern const char* const kDefaultFontFile;

} // namespace gamegen
