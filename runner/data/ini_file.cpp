#include "data/ini_file.h"

#include "core/options.h"
#include "data/file_args.h"
#include "data/sandbox.h"
#include "value/console.h"
#include "value/error.h"
#include "value/memory.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

// --- the file -----------------------------------------------------------------------------------

IniFile::IniFile(const char* name, bool load)
{
    if (name != nullptr)
        name_ = name;
    if (load)
        Parse();
}

void IniFile::InitEmpty()
{
    name_.reset();
    text_.reset();
    sections_.clear();
    changed_ = false;
}

bool IniFile::LoadFromText(const char* text)
{
    if (text == nullptr)
        return false;
    text_ = text;
    return Parse();
}

bool IniFile::Parse()
{
    if (!text_) {
        if (!name_)
            return false;
        const std::string path = LoadSave_LookupPath(name_->c_str(), false);
        if (path.empty())
            return false; // found nowhere: empty, and a later change creates it
        int size = 0;
        uint8_t* data = LoadSave_ReadFile(path.c_str(), &size);
        // A file that is there but cannot be read, or holds binary data, is no
        // INI text: writing our text over it would lose it, so it never is.
        const char* refusal = data == nullptr                       ? "cannot be read"
                              : std::memchr(data, 0, size_t(size)) ? "is not text"
                                                                    : nullptr;
        if (refusal != nullptr) {
            DebugLogConsole.Output("INI file %s %s: it reads as empty and is never written\n", name_->c_str(), refusal);
            Memory_Free(data);
            name_.reset();
            return false;
        }
        text_.emplace(reinterpret_cast<const char*>(data), size_t(size));
        Memory_Free(data);
    }
    // The parser is the one of the runner's own "options.ini"; its records
    // come in file order and go to the head of our lists.
    const OptionsIni parsed = OptionsIni_Parse(*text_);
    text_.reset();
    for (const OptionsIni::Section& section : parsed.sections) {
        sections_.push_front({section.name, {}});
        for (const auto& [key, value] : section.keys)
            sections_.front().keys.push_front({key, value});
    }
    return true;
}

IniSection* IniFile::FindSection(std::string_view section)
{
    for (IniSection& s : sections_)
        if (s.name == section)
            return &s;
    return nullptr;
}

IniKey* IniFile::FindKey(std::string_view section, std::string_view key)
{
    IniSection* s = FindSection(section);
    if (s == nullptr)
        return nullptr;
    for (IniKey& k : s->keys)
        if (k.name == key)
            return &k;
    return nullptr;
}

bool IniFile::SetValue(const char* section, const char* key, const char* value)
{
    changed_ = true;
    if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 &&
            std::strcmp(value, "NOW") == 0)
            ToText();
        return true;
    }
    if (section == nullptr || key == nullptr)
        return false;
    IniKey* k = FindKey(section, key);
    if (k == nullptr) {
        IniSection* s = FindSection(section);
        if (s == nullptr) {
            sections_.push_front({section, {}});
            s = &sections_.front();
        }
        s->keys.push_front({key, {}});
        k = &s->keys.front();
    }
    k->value = value != nullptr ? value : "";
    return true;
}

namespace {

// Unlinks the first element that matches; true when one did.
template <class T, class Match>
bool EraseFirst(std::forward_list<T>& list, Match match)
{
    for (auto before = list.before_begin(), it = list.begin(); it != list.end(); before = it++) {
        if (match(*it)) {
            list.erase_after(before);
            return true;
        }
    }
    return false;
}

} // namespace

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    IniSection* s = FindSection(section);
    if (s == nullptr || !EraseFirst(s->keys, [key](const IniKey& k) { return k.name == key; }))
        return false;
    changed_ = true;
    return true;
}

bool IniFile::DeleteSection(std::string_view section)
{
    if (!EraseFirst(sections_, [section](const IniSection& s) { return s.name == section; }))
        return false;
    changed_ = true;
    return true;
}

std::string IniFile::ToText()
{
    std::string text;
    for (const IniSection& s : sections_) {
        text.append("[").append(s.name).append("]\r\n");
        for (const IniKey& k : s.keys)
            text.append(k.name).append("=\"").append(k.value).append("\"\r\n");
    }
    if (changed_ && name_) {
        if (text.size() <= size_t(INT_MAX))
            LoadSave_WriteSaveFile(name_->c_str(), text.data(), static_cast<int>(text.size()));
        changed_ = false;
    }
    return text;
}

// --- the script's current file ------------------------------------------------------------------

namespace {

std::unique_ptr<IniFile> g_Ini;

// Writes the current file when changed and drops it; its text.
std::string CloseCurrent()
{
    if (!g_Ini)
        return std::string();
    std::string text = g_Ini->ToText();
    g_Ini.reset();
    return text;
}

// The current file, else the script error and null.
IniFile* Current(const char* message)
{
    if (!g_Ini)
        Error_Report("%s", message);
    return g_Ini.get();
}

constexpr const char* kNoFileToRead = "Trying to read from undefined INI file";
constexpr const char* kNoFileToWrite = "Trying to write to undefined INI file";
constexpr const char* kNoFileToChange = "Trying to change undefined INI file";

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = File_OptionalTextArg(argc, args, 0);
    CloseCurrent();
    g_Ini = std::make_unique<IniFile>();
    g_Ini->LoadFromText(text != nullptr ? text : "");
}

void F_IniOpen(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = RValue_GetStringArg(args, 0);
    if (name[0] == '\0')
        return;
    CloseCurrent();
    g_Ini = std::make_unique<IniFile>(name, true);
}

void F_IniClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    File_ResultText(result, CloseCurrent());
}

void F_IniReadString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Current(kNoFileToRead);
    if (ini == nullptr)
        return;
    const IniKey* key = ini->FindKey(RValue_GetStringArg(args, 0), RValue_GetStringArg(args, 1));
    File_ResultText(result, key != nullptr ? key->value.c_str() : RValue_GetStringArg(args, 2));
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Current(kNoFileToRead);
    if (ini == nullptr)
        return;
    const IniKey* key = ini->FindKey(RValue_GetStringArg(args, 0), RValue_GetStringArg(args, 1));
    File_ResultReal(result, key != nullptr ? Text_Atof(key->value.c_str()) : RValue_GetDoubleArg(args, 2));
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = Current(kNoFileToWrite))
        ini->SetValue(RValue_GetStringArg(args, 0), RValue_GetStringArg(args, 1), RValue_GetStringArg(args, 2));
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Current(kNoFileToWrite);
    if (ini == nullptr)
        return;
    // "%f" of a large number runs past any fixed text: measured, never cut.
    const double x = RValue_GetDoubleArg(args, 2);
    char small[256];
    const int length = std::snprintf(small, sizeof small, "%f", x);
    std::string text(small);
    if (length >= int(sizeof small)) {
        text.resize(size_t(length));
        std::snprintf(text.data(), size_t(length) + 1, "%f", x);
    }
    ini->SetValue(RValue_GetStringArg(args, 0), RValue_GetStringArg(args, 1), text.c_str());
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = Current(kNoFileToRead))
        File_ResultReal(result, ini->FindKey(RValue_GetStringArg(args, 0), RValue_GetStringArg(args, 1)) ? 1 : 0);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = Current(kNoFileToRead))
        File_ResultReal(result, ini->FindSection(RValue_GetStringArg(args, 0)) ? 1 : 0);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = Current(kNoFileToChange))
        ini->DeleteKey(RValue_GetStringArg(args, 0), RValue_GetStringArg(args, 1));
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = Current(kNoFileToChange))
        ini->DeleteSection(RValue_GetStringArg(args, 0));
}

} // namespace

const BuiltinFunctionDef kIniFunctions[11] = {
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};

IniFile* Ini_Current() { return g_Ini.get(); }

void Ini_Free() { g_Ini.reset(); }
