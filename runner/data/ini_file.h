// INI files: a text parsed into sections of keys, looked up, changed and
// written back whole. Files are read through the read lookup (save area
// first, then the game directory) and written to the save area.
//
// Both lists grow at their head, so when a file repeats a section or a key
// the last one in the file is found, and a file read and written back has
// its sections, and the keys of each, in reverse order.
#pragma once

#include "code/builtin_functions.h"

#include <forward_list>
#include <optional>
#include <string>
#include <string_view>

struct IniKey {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    std::forward_list<IniKey> keys;
};

class IniFile {
public:
    // Keeps the name; with load, reads and parses the file (empty when it
    // exists nowhere, so a later change creates it).
    IniFile(const char* name, bool load);
    IniFile() { InitEmpty(); }
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Empty and nameless.
    void InitEmpty();
    // Parses the text; false when there is none.
    bool LoadFromText(const char* text);
    // Reads the file when no text is held, then parses; false when the file exists nowhere.
    bool Parse();

    IniKey* FindKey(std::string_view section, std::string_view key);
    IniSection* FindSection(std::string_view section);
    // True; false when the section or key name is missing. The section
    // "SYSTEM_COMMAND" stores nothing: its key "INI_FILE_FLUSH" with the
    // value "NOW" writes the file at once.
    bool SetValue(const char* section, const char* key, const char* value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);
    // The whole file as text (lines end in CR LF, values quoted); writes it
    // to the save area first when changed and named.
    std::string ToText();

    const std::optional<std::string>& Name() const { return name_; }
    bool Changed() const { return changed_; }

private:
    std::optional<std::string> name_; // none for a file opened from a text, or one that must not be written
    std::optional<std::string> text_; // the text awaiting parsing
    std::forward_list<IniSection> sections_;
    bool changed_ = false;
};

// The ini_* built-ins, in registration order, and the script's current file.
extern const BuiltinFunctionDef kIniFunctions[11];
// The current file, or null.
IniFile* Ini_Current();
// Drops the current file without writing it (the end of the process).
void Ini_Free();
