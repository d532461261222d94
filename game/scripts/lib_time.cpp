// lib_time: Unix time stamps to and from the runner's date values, printed
// through %-tokens, and timing repeated calls of a function.
#include "game.h"

#include <string>
#include <utility>
#include <vector>

namespace lib_time {

using namespace kit;

namespace {

// The tables as the game stores them, "Thrusday" and "Thr" included.
struct NameTable {
    const Var* member;
    std::vector<const char*> names;
};
const NameTable kTables[] = {
    {&v__month_names,
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
      "December"}},
    {&v__month_abbr, {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
    {&v__day_names, {"Monday", "Tuesday", "Wednesday", "Thrusday", "Friday", "Saturday", "Sunday"}},
    {&v__day_abbr, {"Mon", "Tue", "Wed", "Thr", "Fri", "Sat", "Sun"}},
};

Value TwoDigits(Self self, Other other, const Value& x)
{
    return script::string_pad_left(self, other, f_string(self, x), "0", 2);
}

} // namespace

GAME_SCRIPT(now)
{
    return script::unix_timestamp(self, other, f_date_current_datetime(self));
}

// Whole seconds between the epoch and the date: a distance, never negative.
GAME_SCRIPT(unix_timestamp)
{
    const Ref epoch = Statics(ovl_Script_unix_timestamp)[v__epoch];
    if (epoch.Get().IsUndefined())
        epoch = f_floor(self, f_date_create_datetime(self, 1970, 1, 1, 0, 0, 0));
    return f_floor(self, f_date_second_span(self, epoch.Get(), args[0]));
}

GAME_SCRIPT(unix_to_datetime)
{
    return f_date_create_datetime(self, 1970, 1, 1, 0, 0, args[0]);
}

// Tokens replaced longest first, so %YYYY is never read as %YY twice; text
// matching no token ("100%") stays.
GAME_SCRIPT(unix_timestamp_format)
{
    const Self statics = Statics(ovl_Script_unix_timestamp_format);
    for (const NameTable& t : kTables)
        if (statics[*t.member].Get().IsUndefined()) {
            Value names = Value::NewArray();
            for (size_t i = 0; i < t.names.size(); ++i)
                names[int32_t(i)] = t.names[i];
            statics[*t.member] = names;
        }
    Value format = Or(args[1], "%YYYY-%MM-%DD %HH:%NN:%SS");
    const Value date = script::unix_to_datetime(self, other, args[0]);
    const Value year = f_date_get_year(self, date), month = f_date_get_month(self, date),
                day = f_date_get_day(self, date), hour = f_date_get_hour(self, date),
                minute = f_date_get_minute(self, date), second = f_date_get_second(self, date),
                weekday = f_date_get_weekday(self, date);
    // Sunday (0) is the tables' last entry.
    const Value dayEntry = Equal(weekday, 0) ? Value(6) : weekday - Value(1);
    const Value monthEntry = month - Value(1);
    auto name = [&](const Var& table, const Value& entry) { return f_array_get(self, statics[table].Get(), entry); };
    const std::pair<const char*, Value> tokens[] = {
        {"YYYY", year},
        {"YY", f_string_copy(self, f_string(self, year), 3, 2)},
        {"MM", TwoDigits(self, other, month)},
        {"DD", TwoDigits(self, other, day)},
        {"mm", name(v__month_names, monthEntry)},
        {"dd", name(v__day_names, dayEntry)},
        {"HH", TwoDigits(self, other, hour)},
        {"NN", TwoDigits(self, other, minute)},
        {"SS", TwoDigits(self, other, second)},
        {"M", month},
        {"D", day},
        {"m", name(v__month_abbr, monthEntry)},
        {"d", name(v__day_abbr, dayEntry)},
        {"H", hour},
    };
    for (size_t length : {4, 2, 1})
        for (const auto& [key, value] : tokens)
            if (std::char_traits<char>::length(key) == length)
                format = f_string_replace_all(self, format, std::string("%") + key, f_string(self, value));
    return format;
}

GAME_SCRIPT(datetime_get_timestamp)
{
    return script::unix_timestamp_format(self, other, script::now(self, other),
                "<%HH:%NN:%SS>");
}

GAME_SCRIPT(time_performance)
{
    const Value function = args[0], arguments = Or(args[1], Value::NewArray()), iterations = Or(args[2], 1);
    const Value t0 = f_get_timer(self);
    for (int64_t i = 0, n = int64_t(iterations.Real()); i < n; ++i)
        f_script_execute_ext(self, function, arguments);
    const Value ms = (f_get_timer(self) - t0) / Value(1000);
    script::trace(self, other,
         f_string(self, "[Iterations: {0}] Function {1} with arguments {2} finished in {3}ms.", iterations,
                  f_script_get_name(self, function), arguments, ms));
    return Value();
}

GAME_GLOBAL_SCRIPT(lib_time) {}

} // namespace lib_time
