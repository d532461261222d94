// _LOGGER_SCRIPTS: one line on the debug console per call, the time of day
// in front. No file, no level filter.
#include "game.h"

#include <string>

namespace _LOGGER_SCRIPTS {

using namespace kit;

namespace {

// The stamp, the mark, then the arguments' texts with one blank between them.
Value Line(Self self, Other other, const char* mark, const Args& args)
{
    std::string line = script::log_get_timestamp(self, other).Text() + mark;
    for (int32_t i = 0; i < args.Count(); ++i)
        line += f_string(self, args[i]).Text() + (i + 1 < args.Count() ? " " : "");
    script::trace(self, other, line);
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

GAME_GLOBAL_SCRIPT(_LOGGER_SCRIPTS) {}

} // namespace _LOGGER_SCRIPTS
