// The developer console's shared words: its log types and message kinds (as
// the console stores them, 64-bit integers), its folder under the working
// directory, and the reads of the selected skin every console file makes.
#pragma once

#include "game.h"

#include <cstdint>

namespace console {

enum LogType : int64_t { LOG_COMMON = 0, LOG_ERROR = 1, LOG_WARNING = 2, LOG_INFO = 3 };

enum Message : int64_t {
    WELCOME = 0,
    TOO_FEW_ARGS = 1,
    TOO_MANY_ARGS = 2,
    NOT_A_COMMAND = 3,
    NO_SUCH_PARAM = 4,
    HELP_HINT = 5,
    NO_SUCH_COMMAND = 6,
    NO_CALLBACK = 7,
};

inline kit::Value Type(LogType type) { return kit::Value(int64_t(type)); }

inline constexpr const char* kFolder = "OV-ZiDevorav/";

// The skin the console uses: the member of the skin table that the selected name names.
inline kit::Value Skin(kit::Self self)
{
    return f_variable_struct_get(self, kit::global[v___ziDevorav_skins].Get(),
                                 kit::global[v___ziDevorav_skins_selected].Get());
}

// One key of the selected skin (undefined when the skin lacks it).
inline kit::Value SkinValue(kit::Self self, const char* key)
{
    return f_variable_struct_get(self, Skin(self), key);
}

// The console's log call: console_write_log(message, type).
inline void Log(kit::Self self, const kit::Value& message, LogType type)
{
    script::console_write_log(self, self, message, Type(type));
}

// console_get_message(kind, name, given, min, max).
inline kit::Value Text(kit::Self self, Message kind, const kit::Value& name = kit::Value(),
                       const kit::Value& given = kit::Value(), const kit::Value& min = kit::Value(),
                       const kit::Value& max = kit::Value())
{
    return script::console_get_message(self, self, kit::Value(int64_t(kind)), name, given, min, max);
}

} // namespace console
