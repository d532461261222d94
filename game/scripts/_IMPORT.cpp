// _IMPORT: turns the external data file into the DATA folder: one member
// file per member of the data, then one record file per record of each kind.
// The data's hash makes it a cache: an unchanged file writes nothing.
#include "import_alphabets.h"
#include "kit/cache_files.h"
#include "state.h"

#include <cstdint>
#include <string>

namespace _IMPORT {

using namespace kit;

namespace {

// The list of every file the import wrote, so a new data file removes
// those and nothing else of the folder.
constexpr const char* kWrittenList = "imported";
// Present (and on disk) while an import writes: the records are a cache,
// written without a flush each, so after an import cut short by a stopped
// machine a record there may be torn, and the next import writes every
// record again in place of keeping the ones it finds.
constexpr const char* kImporting = "importing";

// Whether this import writes records that are there already.
bool g_Rewrite = false;

std::string DataFolder() { return global[v_working_directory].Text() + "DATA/"; }

void Error(Self self, std::initializer_list<Value> parts) { game::Log_Line(code::ovl_Script_log_error, self, parts); }

// A record key or member name becomes a file name: only letters, digits,
// "_" and "-" are taken, so no key reaches outside its folder.
bool SafeName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

std::string ReadFirstLine(Self self, const std::string& path)
{
    const Value file = f_file_text_open_read(self, path);
    const std::string line = f_file_text_read_string(self, file).Text();
    f_file_text_close(self, file);
    return line;
}

void WriteText(Self self, const std::string& path, const Value& text)
{
    const Value file = f_file_text_open_write(self, path);
    f_file_text_write_string(self, file, text);
    f_file_text_close(self, file);
}

// The files written since the list was last saved (relative to DATA/).
std::string g_Written;

void NoteWritten(const std::string& relative) { g_Written += relative + "\n"; }

// Adds the files just written to the import's list.
void SaveWritten(Self self)
{
    if (g_Written.empty())
        return;
    const std::string list = DataFolder() + kWrittenList;
    std::string text;
    if (f_file_exists(self, list).Bool()) {
        const Value file = f_file_text_open_read(self, list);
        text = script::file_text_read_whole(self, self, file).Text();
        f_file_text_close(self, file);
    }
    WriteText(self, list, text + g_Written);
    g_Written.clear();
}

// Removes what earlier imports wrote; files of anyone else stay.
void RemoveWritten(Self self)
{
    const std::string list = DataFolder() + kWrittenList;
    if (f_file_exists(self, list).Bool()) {
        const Value file = f_file_text_open_read(self, list);
        const Value lines = script::file_text_get_lines_array(self, self, file);
        f_file_text_close(self, file);
        for (int32_t i = 0; i < lines.Length(); ++i) {
            std::string relative = lines.At(i).Text();
            while (!relative.empty() && (relative.back() == '\n' || relative.back() == '\r'))
                relative.pop_back();
            const size_t slash = relative.find('/');
            const bool ours = slash == std::string::npos ? SafeName(relative)
                                                         : SafeName(relative.substr(0, slash)) &&
                                                               relative.size() > 4 &&
                                                               relative.substr(relative.size() - 4) == ".owo" &&
                                                               SafeName(relative.substr(slash + 1, relative.size() - slash - 5));
            if (ours)
                f_file_delete(self, DataFolder() + relative);
        }
        f_file_delete(self, list);
    }
    f_file_delete(self, DataFolder() + "hash");
}

// --- the per-kind imports -------------------------------------------------------------------------------

enum class Keys { Members, Indices, Quests };
enum class Writer { Pretty, Json2File, Quest };

struct Kind {
    const char* line;
    const char* member;
    const char* folder;
    Keys keys;
    Writer writer;
};

// The quest record: the four languages and MAIN, NPC and LVL of the entry.
Value QuestRecord(Self self, const Value& entry)
{
    Value record = Value::NewStruct();
    for (int32_t j = 0; j < 4; ++j) {
        const Value prefix = script::language_get_prefix(self, self, j);
        f_variable_struct_set(self, record, prefix, f_variable_struct_get(self, entry, prefix));
    }
    for (const Var* m : {&v_MAIN, &v_NPC, &v_LVL})
        record.Set(*m, entry.Get(*m));
    return record;
}

// Writes the records whose files are missing. A member file that is missing
// or not JSON is logged and the kind skipped; a key that is no safe file
// name is refused; an element that is no struct has no file and no line.
void ImportKind(Self self, const Kind& k)
{
    game::Log(self, {k.line});
    Value data;
    if (!game::Json_ReadFile(self, DataFolder() + k.member, &data))
        return;
    const std::string folder = std::string("DATA/") + k.folder;
    // A folder that is not there yet holds no record: its files are not looked for one by one.
    const bool folderThere = f_directory_exists(self, DataFolder() + k.folder).Bool();
    Value names;
    int32_t count = 0;
    if (k.keys == Keys::Members) {
        if (!data.IsStruct()) {
            Error(self, {"The member file", k.member, "holds no JSON object: its records are not written."});
            return;
        }
        names = script::struct_keys(self, self, data);
        count = names.Length();
    } else if (k.keys == Keys::Indices) {
        if (!data.IsArray()) {
            Error(self, {"The member file", k.member, "holds no JSON array: its records are not written."});
            return;
        }
        count = data.Length();
    } else {
        count = 100;
    }
    for (int32_t i = 0; i < count; ++i) {
        const std::string key = k.keys == Keys::Members ? names.At(i).Text() : std::to_string(i);
        if (!SafeName(key)) {
            Error(self, {"Record key", key, "of", k.member, "is not a file name: refused."});
            continue;
        }
        const std::string relative = std::string(k.folder) + key + ".owo";
        const std::string path = global[v_working_directory].Text() + folder + key + ".owo";
        if (folderThere && !g_Rewrite && f_file_exists(self, path).Bool())
            continue;
        const Value record = k.keys == Keys::Members ? f_variable_struct_get(self, data, key)
                             : k.keys == Keys::Indices ? data.At(i)
                                                       : f_variable_struct_get(self, data, key);
        if (k.writer == Writer::Pretty) {
            WriteText(self, path, f_json_stringify(self, record, true));
        } else {
            if (k.writer == Writer::Quest && !record.IsStruct()) {
                Error(self, {"Quest", key, "has no entry in the data: its record is not written."});
                continue;
            }
            const Value written = k.writer == Writer::Quest ? QuestRecord(self, record) : record;
            if (!written.IsStruct())
                continue;
            script::json2file(self, self, path, written);
        }
        NoteWritten(relative);
        game::Log(self, {"File " + path + " created!"});
    }
    SaveWritten(self);
}

const Kind kTexts{"Importing and checking dialogs...", "data_text", "DIALOGS/", Keys::Members, Writer::Pretty};
const Kind kChoices{"Importing and checking choices...", "data_choices", "CHOICES/", Keys::Members, Writer::Pretty};
const Kind kEnemies{"Importing and checking enemies...", "data_enemies", "ENEMIES/", Keys::Indices, Writer::Pretty};
const Kind kItems{"Importing and checking items...", "data_items", "ITEMS/", Keys::Indices, Writer::Json2File};
const Kind kArtifacts{"Importing and checking artifacts...", "data_artifacts", "ARTIFACTS/", Keys::Indices,
                      Writer::Json2File};
const Kind kSkills{"Importing and checking skills...", "data_skills", "SKILLS/", Keys::Indices, Writer::Json2File};
const Kind kQuests{"Importing and checking quests...", "data_quests", "QUESTS/", Keys::Quests, Writer::Quest};

// Code points 50000 to 50051: the placeholders of the substitution's first pass.
constexpr uint32_t kPlaceholderBase = 50000;

} // namespace

GAME_SCRIPT(import_texts) { ImportKind(self, kTexts); return Value(); }
GAME_SCRIPT(import_choices) { ImportKind(self, kChoices); return Value(); }
GAME_SCRIPT(import_enemies) { ImportKind(self, kEnemies); return Value(); }
GAME_SCRIPT(import_items) { ImportKind(self, kItems); return Value(); }
GAME_SCRIPT(import_artifacts) { ImportKind(self, kArtifacts); return Value(); }
GAME_SCRIPT(import_skills) { ImportKind(self, kSkills); return Value(); }
GAME_SCRIPT(import_quests) { ImportKind(self, kQuests); return Value(); }

// A missing or undecodable data file leaves the DATA folder as it is; a new
// hash removes only the files earlier imports wrote.
GAME_SCRIPT(import_data_external)
{
    game::Log(self, {"Importing all external data and creating files..."});
    const std::string source = global[v_working_directory].Text() + "data_external";
    if (!f_file_exists(self, source).Bool()) {
        Error(self, {"The external data file", source, "does not exist: nothing is imported."});
        return Value();
    }
    const Value line = script::import_decode_data(self, other, ReadFirstLine(self, source));
    Value data;
    std::string message;
    if (!game::Script_Try([&] { data = f_json_parse(self, f_base64_decode(self, line)); }, &message) ||
        !data.IsStruct()) {
        Error(self, {"The external data file does not decode:", message, "nothing is imported."});
        return Value();
    }
    const std::string folder = DataFolder();
    const bool haveFolder = f_directory_exists(self, folder).Bool();
    const bool haveHash = f_file_exists(self, folder + "hash").Bool();
    if (haveFolder && haveHash) {
        if (Equal(f_variable_struct_get(self, data, Name(v_sha256_hash)), ReadFirstLine(self, folder + "hash")))
            return Value();
        RemoveWritten(self);
    }
    // The hash is written last, once every record is on disk: a start that
    // ends half-way through leaves no hash, and the next start imports again.
    g_Rewrite = f_file_exists(self, folder + kImporting).Bool();
    WriteText(self, folder + kImporting, "");
    CacheFiles records;
    Value hash;
    const Value names = script::struct_keys(self, other, data);
    for (int32_t i = 0; i < names.Length(); ++i) {
        const std::string name = names.At(i).Text();
        if (name == v_sha256_hash.Name()) {
            hash = f_variable_struct_get(self, data, name);
            continue;
        }
        if (!SafeName(name)) {
            Error(self, {"Data member", name, "is not a file name: refused."});
            continue;
        }
        if (g_Rewrite || !f_file_exists(self, folder + name).Bool()) {
            WriteText(self, folder + name, f_json_stringify(self, f_variable_struct_get(self, data, name)));
            NoteWritten(name);
        }
    }
    SaveWritten(self);
    data = Value();
    for (const Kind* k : {&kEnemies, &kItems, &kArtifacts, &kQuests, &kTexts, &kChoices, &kSkills})
        ImportKind(self, *k);
    g_Rewrite = false;
    if (!records.Flush()) {
        Error(self, {"The imported records did not reach the disk: the next start imports again."});
        return Value();
    }
    f_file_delete(self, folder + kImporting);
    if (!hash.IsUndefined())
        WriteText(self, folder + "hash", hash);
    return Value();
}

// Every source letter becomes the target letter at its place, once; a
// placeholder character already in the text becomes its target letter too.
GAME_SCRIPT(import_decode_data)
{
    const std::string text = args[0].Text();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xEC && i + 2 < text.size()) {
            const uint32_t point = (uint32_t(c & 0x0F) << 12) | (uint32_t(text[i + 1] & 0x3F) << 6) |
                                   uint32_t(text[i + 2] & 0x3F);
            if (point >= kPlaceholderBase && point < kPlaceholderBase + 52) {
                out += game::kImportTargetAlphabet[point - kPlaceholderBase];
                i += 2;
                continue;
            }
        }
        const char* at = nullptr;
        for (int32_t k = 0; k < 52 && at == nullptr; ++k)
            if (game::kImportSourceAlphabet[k] == char(c))
                at = &game::kImportTargetAlphabet[k];
        out += at != nullptr ? *at : char(c);
    }
    return out;
}

GAME_GLOBAL_SCRIPT(_IMPORT) {}

} // namespace _IMPORT
