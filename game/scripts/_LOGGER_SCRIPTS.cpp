// _LOGGER_SCRIPTS: one line on the debug console per call, the time of day
// in front. No file, no level filter.
#include "game_index.h"
#include "kit/kit.h"

#include <string>

using namespace kit;

namespace {

Builtin f_date_current_datetime{"date_current_datetime"}, f_date_time_string{"date_time_string"},
    f_string_replace{"string_replace"}, f_string{"string"};

// The stamp, the mark, then the arguments' texts with one blank between them.
Value Line(Self self, Other other, const char* mark, const Args& args)
{
    std::string line = Call(code::ovl_Script_log_get_timestamp, self, other).Text() + mark;
    for (int32_t i = 0; i < args.Count(); ++i)
        line += f_string(self, args[i]).Text() + (i + 1 < args.Count() ? " " : "");
    Call(code::ovl_Script_trace, self, other, line);
    return Value();
}

} // namespace

GAME_SCRIPT(log_write) { return Line(self, other, " ", args); }
GAME_SCRIPT(log_warning) { return Line(self, other, " /!\\ ", args); }
GAME_SCRIPT(log_error) { return Line(self, other, " [!] ", args); }

// "<" + the locale's time of day + ">", its first "." made a ":" (a locale
// that writes hours.minutes.seconds keeps its second dot).
GAME_SCRIPT(log_get_timestamp)
{
    const Value time = f_date_time_string(self, f_date_current_datetime(self));
    return "<" + f_string_replace(self, time, ".", ":").Text() + ">";
}

GAME_GLOBAL_SCRIPT(_LOGGER_SCRIPTS)
{
    Globals_Bind({{"log_write", ovl_Script_log_write},
                  {"log_warning", ovl_Script_log_warning},
                  {"log_error", ovl_Script_log_error},
                  {"log_get_timestamp", ovl_Script_log_get_timestamp}});
    return Value();
}
