#include "builtins/date_builtins.h"

#include "code/builtin_functions.h"
#include "core/clock.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale.h>

namespace {

constexpr double kUnixEpochDay = 25569.0; // 1970-01-01 as a datetime value
constexpr double kSecondsPerDay = 86400.0;
constexpr int32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool g_DateUTC = false;

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int32_t DaysInMonth(int64_t year, int32_t month0)
{
    return month0 == 1 && IsLeapYear(year) ? 29 : kDaysInMonth[month0];
}

// The half second puts the value in the middle of its second, so that the
// way back lands on the same second.
double ToDatetime(int64_t seconds) { return (double(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDay; }

// Breaks the value down in the current zone; false for an instant the
// calendar routines refuse (before 1970 or out of their range).
bool Convert(double datetime, std::tm* out)
{
    const double seconds = (datetime - kUnixEpochDay) * kSecondsPerDay;
    if (!(seconds >= 0.0 && seconds < 9.2e18))
        return false;
    const std::time_t t = std::time_t(int64_t(seconds)); // truncated toward zero
    return (g_DateUTC ? gmtime_r(&t, out) : localtime_r(&t, out)) != nullptr;
}

// The broken-down record back to seconds in the current zone; -1 when the
// calendar routines refuse it. Daylight saving is left to the platform.
int64_t Rebuild(std::tm parts)
{
    parts.tm_isdst = -1;
    const std::time_t t = g_DateUTC ? timegm(&parts) : std::mktime(&parts);
    return t < 0 ? -1 : int64_t(t);
}

// A field plus an amount, refused (false) when the sum leaves the field's type.
bool AddToField(int* field, int64_t amount)
{
    const int64_t sum = int64_t(*field) + amount;
    if (sum < std::numeric_limits<int>::min() || sum > std::numeric_limits<int>::max())
        return false;
    *field = int(sum);
    return true;
}

double Sign(double d) { return d > 0 ? 1 : d < 0 ? -1 : 0; }

// --- making and checking ----------------------------------------------------------------------

void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&result, ToDatetime(Timing_UnixSeconds()));
}

void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm parts{};
    const int64_t year = int64_t(RValue_GetInt32Arg(args, 0)) - 1900;
    parts.tm_year = year < 0 ? 0 : int(year);
    parts.tm_mon = int(std::max<int64_t>(int64_t(RValue_GetInt32Arg(args, 1)) - 1, INT32_MIN));
    parts.tm_mday = RValue_GetInt32Arg(args, 2);
    parts.tm_hour = RValue_GetInt32Arg(args, 3);
    parts.tm_min = RValue_GetInt32Arg(args, 4);
    parts.tm_sec = RValue_GetInt32Arg(args, 5);
    const int64_t seconds = Rebuild(parts);
    if (seconds < 0) {
        Error_Report("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    RValue_FromReal(&result, ToDatetime(seconds));
}

void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int32_t f[6];
    for (int i = 0; i < 6; ++i)
        f[i] = RValue_GetInt32Arg(args, i);
    const auto [year, month, day, hour, minute, second] = f;
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month - 1) &&
                       hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    RValue_FromReal(&result, valid ? 1 : 0);
}

// --- increments ---------------------------------------------------------------------------------

template <int std::tm::*Field, int Scale>
void F_DateInc(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm parts;
    if (!Convert(RValue_GetDoubleArg(args, 0), &parts)) {
        RValue_FromReal(&result, -1);
        return;
    }
    const int64_t amount = int64_t(RValue_GetInt32Arg(args, 1)) * Scale;
    // Normalising overflow (25 hours, 31 January plus a month) is the platform's.
    const int64_t seconds = AddToField(&(parts.*Field), amount) ? Rebuild(parts) : -1;
    RValue_FromReal(&result, ToDatetime(seconds));
}

// --- fields -------------------------------------------------------------------------------------

// A field of the broken-down date; the fixed answer when it cannot be broken down.
template <double (*Read)(const std::tm&), int Failed>
void F_DateField(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm parts;
    RValue_FromReal(&result, Convert(RValue_GetDoubleArg(args, 0), &parts) ? Read(parts) : Failed);
}

double Year(const std::tm& t) { return t.tm_year + 1900; }
double Month(const std::tm& t) { return t.tm_mon + 1; }
double Day(const std::tm& t) { return t.tm_mday; }
double Hour(const std::tm& t) { return t.tm_hour; }
double Minute(const std::tm& t) { return t.tm_min; }
double Second(const std::tm& t) { return t.tm_sec; }
double Weekday(const std::tm& t) { return t.tm_wday; }
double Week(const std::tm& t) { return (t.tm_yday + 1) / 7; }
int64_t IntoYear(const std::tm& t, int32_t extraDays)
{
    return Date_SecondsIntoYear(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday + extraDays, t.tm_hour, t.tm_min, t.tm_sec);
}
double DayOfYear(const std::tm& t) { return double(IntoYear(t, 1) / 86400); }
double HourOfYear(const std::tm& t) { return double(IntoYear(t, 0) / 3600); }
double MinuteOfYear(const std::tm& t) { return double(IntoYear(t, 0) / 60); }
double SecondOfYear(const std::tm& t) { return double(IntoYear(t, 0)); }
double DaysInItsMonth(const std::tm& t) { return DaysInMonth(t.tm_year + 1900, t.tm_mon); }
double DaysInItsYear(const std::tm& t) { return IsLeapYear(t.tm_year + 1900) ? 366 : 365; }
double LeapYear(const std::tm& t) { return IsLeapYear(t.tm_year + 1900) ? 1 : 0; }
double IsToday(const std::tm& t)
{
    const std::tm now = Date_Now();
    return t.tm_year == now.tm_year && t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday ? 1 : 0;
}

// --- whole days and times of day -------------------------------------------------------------------

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm parts;
    if (!Convert(RValue_GetDoubleArg(args, 0), &parts)) {
        RValue_FromReal(&result, -1);
        return;
    }
    parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
    RValue_FromReal(&result, ToDatetime(Rebuild(parts)));
}

void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm parts;
    if (!Convert(RValue_GetDoubleArg(args, 0), &parts)) {
        RValue_FromReal(&result, -1);
        return;
    }
    parts.tm_year = 70;
    parts.tm_mon = 0;
    parts.tm_mday = 1;
    parts.tm_wday = 4;
    parts.tm_yday = 0;
    RValue_FromReal(&result, ToDatetime(Rebuild(parts)));
}

// --- comparisons and spans -------------------------------------------------------------------------

void F_DateCompareDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double a = RValue_GetDoubleArg(args, 0);
    const double b = RValue_GetDoubleArg(args, 1);
    RValue_FromReal(&result, a == b ? 0 : a > b ? 1 : -1);
}

// Compares by the broken-down fields in the current zone. A value the
// calendar routines refuse is compared by its UTC day number or its
// fraction of the day instead, so that the answer is still an ordering.
template <bool Dates>
void F_DateCompareParts(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double a = RValue_GetDoubleArg(args, 0);
    const double b = RValue_GetDoubleArg(args, 1);
    std::tm ta, tb;
    if (!Convert(a, &ta) || !Convert(b, &tb)) {
        const double fa = std::floor(a), fb = std::floor(b);
        RValue_FromReal(&result, Sign(Dates ? fa - fb : (a - fa) - (b - fb)));
        return;
    }
    auto key = [](const std::tm& t) {
        return Dates ? int64_t(t.tm_year) * 366 + t.tm_mon * 31 + t.tm_mday
                     : int64_t(t.tm_hour) * 3600 + t.tm_min * 60 + t.tm_sec;
    };
    RValue_FromReal(&result, Sign(double(key(ta) - key(tb))));
}

template <const double* Factor>
void F_DateSpan(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, std::fabs(RValue_GetDoubleArg(args, 0) - RValue_GetDoubleArg(args, 1)) * *Factor);
}
constexpr double kYearsPerDay = 0.0027378507871321013; // 1 / 365.25
constexpr double kMonthsPerDay = 0.03285420944558522;  // 12 / 365.25
constexpr double kWeeksPerDay = 1.0 / 7.0;
constexpr double kDaysPerDay = 1.0;
constexpr double kHoursPerDay = 24.0;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kSecondsPerDayFactor = 86400.0;

// --- text ----------------------------------------------------------------------------------------------

// Formats in the user's default locale through a locale object of this
// thread, so that the process locale (and every other thread) stays "C".
template <const char* Format>
void F_DateString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::tm parts;
    if (!Convert(RValue_GetDoubleArg(args, 0), &parts)) {
        RValue_SetString(&result, "invalid time");
        return;
    }
    char text[1024] = "";
    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr))
        user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (user != static_cast<locale_t>(nullptr)) {
        strftime_l(text, sizeof text, Format, &parts, user);
        freelocale(user);
    }
    RValue_SetString(&result, text);
}
constexpr char kDatetimeFormat[] = "%c";
constexpr char kDateFormat[] = "%x";
constexpr char kTimeFormat[] = "%X";

// --- the time-zone setting ------------------------------------------------------------------------------

void F_DateSetTimezone(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Date_SetUTC(RValue_GetInt32Arg(args, 0) != 0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&result, g_DateUTC ? 1 : 0);
}

constexpr BuiltinFunctionDef kDateRows[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_inc_year", F_DateInc<&std::tm::tm_year, 1>, 2},
    {"date_inc_month", F_DateInc<&std::tm::tm_mon, 1>, 2},
    {"date_inc_week", F_DateInc<&std::tm::tm_mday, 7>, 2},
    {"date_inc_day", F_DateInc<&std::tm::tm_mday, 1>, 2},
    {"date_inc_hour", F_DateInc<&std::tm::tm_hour, 1>, 2},
    {"date_inc_minute", F_DateInc<&std::tm::tm_min, 1>, 2},
    {"date_inc_second", F_DateInc<&std::tm::tm_sec, 1>, 2},
    {"date_get_year", F_DateField<Year, -1>, 1},
    {"date_get_month", F_DateField<Month, -1>, 1},
    {"date_get_day", F_DateField<Day, -1>, 1},
    {"date_get_hour", F_DateField<Hour, -1>, 1},
    {"date_get_minute", F_DateField<Minute, -1>, 1},
    {"date_get_second", F_DateField<Second, -1>, 1},
    {"date_get_weekday", F_DateField<Weekday, -1>, 1},
    {"date_get_week", F_DateField<Week, -1>, 1},
    {"date_get_day_of_year", F_DateField<DayOfYear, 0>, 1},
    {"date_get_hour_of_year", F_DateField<HourOfYear, 0>, 1},
    {"date_get_minute_of_year", F_DateField<MinuteOfYear, 0>, 1},
    {"date_get_second_of_year", F_DateField<SecondOfYear, 0>, 1},
    {"date_days_in_month", F_DateField<DaysInItsMonth, 0>, 1},
    {"date_days_in_year", F_DateField<DaysInItsYear, 365>, 1},
    {"date_leap_year", F_DateField<LeapYear, 0>, 1},
    {"date_is_today", F_DateField<IsToday, 0>, 1},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareParts<true>, 2},
    {"date_compare_time", F_DateCompareParts<false>, 2},
    {"date_year_span", F_DateSpan<&kYearsPerDay>, 2},
    {"date_month_span", F_DateSpan<&kMonthsPerDay>, 2},
    {"date_week_span", F_DateSpan<&kWeeksPerDay>, 2},
    {"date_day_span", F_DateSpan<&kDaysPerDay>, 2},
    {"date_hour_span", F_DateSpan<&kHoursPerDay>, 2},
    {"date_minute_span", F_DateSpan<&kMinutesPerDay>, 2},
    {"date_second_span", F_DateSpan<&kSecondsPerDayFactor>, 2},
    {"date_datetime_string", F_DateString<kDatetimeFormat>, 1},
    {"date_date_string", F_DateString<kDateFormat>, 1},
    {"date_time_string", F_DateString<kTimeFormat>, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};

} // namespace

void DateFunctions_Register()
{
    BuiltinFunction_RegisterAll(kDateRows);
}

std::tm Date_Now()
{
    const std::time_t now = std::time_t(Timing_UnixSeconds());
    std::tm parts{};
    if (g_DateUTC)
        gmtime_r(&now, &parts);
    else
        localtime_r(&now, &parts);
    return parts;
}

int64_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    if (year < 0)
        return 0;
    int64_t days = 0;
    for (int32_t m = 0; m + 1 < month && m < 12; ++m)
        days += DaysInMonth(year, m);
    return (days + day - 1) * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
}

void Date_SetUTC(bool utc)
{
    g_DateUTC = utc;
}

bool Date_IsUTC()
{
    return g_DateUTC;
}
