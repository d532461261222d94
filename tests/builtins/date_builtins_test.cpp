// Datetime values: making, breaking down, shifting, comparing, measuring
// and formatting them in UTC and in a fixed local zone.
#include "builtins_support.h"

#include "builtins/date_builtins.h"
#include "value/object.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::date_builtins_test {

namespace {

// Sets an environment variable for a scope (TZ, LC_ALL) and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
        tzset();
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
        tzset();
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class DateTest : public ::testing::Test {
protected:
    DateTest()
    {
        BuiltinFunction_FreeTable();
        DateFunctions_Register();
        Date_SetUTC(true);
    }
    ~DateTest() override
    {
        Date_SetUTC(false);
        BuiltinFunction_FreeTable();
    }

    static double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return Call("date_create_datetime", {y, mo, d, h, mi, s}).Real();
    }

    ScopedEnv zone_{"TZ", "EST5"}; // local time is UTC - 5, without daylight saving
    ReporterState reporter_;
};

constexpr double kHalfSecond = 0.5 / 86400;

} // namespace

TEST_F(DateTest, MakingAValue)
{
    EXPECT_EQ(Make(1970, 1, 1), 25569 + kHalfSecond);
    EXPECT_EQ(Call("date_get_second", {Make(1970, 1, 1)}).Real(), 0.0);
    EXPECT_EQ(Make(2000, 13, 1), Make(2001, 1, 1)); // fields outside their ranges are normalised
    EXPECT_EQ(Raised("date_create_datetime", {1969, 12, 31, 23, 59, 59}),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    // In local time the first UTC instant is 1969-12-31 19:00.
    Date_SetUTC(false);
    EXPECT_EQ(Make(1969, 12, 31, 19, 0, 0), 25569 + kHalfSecond);
    EXPECT_NE(Raised("date_create_datetime", {1969, 12, 31, 18, 59, 59}), "");

    const struct {
        int f[6];
        int valid;
    } cases[] = {
        {{2000, 2, 29, 0, 0, 0}, 1},  {{1900, 2, 29, 0, 0, 0}, 0}, {{2001, 2, 29, 0, 0, 0}, 0},
        {{2020, 1, 1, 24, 0, 0}, 0},  {{2020, 12, 31, 23, 59, 59}, 1}, {{1969, 12, 31, 0, 0, 0}, 0},
        {{2020, 0, 1, 0, 0, 0}, 0},   {{2020, 4, 31, 0, 0, 0}, 0},   {{2020, 4, 30, 0, 60, 0}, 0},
        {{1970, 1, 1, 0, 0, 0}, 1},   {{2020, 1, 0, 0, 0, 0}, 0},   {{2020, 1, 1, 0, 0, -1}, 0},
    };
    for (const auto& c : cases) {
        std::vector<Val> args;
        for (int f : c.f)
            args.emplace_back(f);
        EXPECT_EQ(Call("date_valid_datetime", args).Real(), c.valid) << c.f[0] << "-" << c.f[1] << "-" << c.f[2];
    }
}

TEST_F(DateTest, FieldsOfADate)
{
    const double thursday = Make(2021, 1, 7, 5, 30, 15);
    const double newYear = Make(2021, 1, 1, 5, 30, 0);
    const double leapDay = Make(2020, 2, 29, 12, 0, 0);
    const struct {
        const char* name;
        double date;
        double expected;
    } cases[] = {
        {"date_get_year", thursday, 2021},          {"date_get_month", thursday, 1},
        {"date_get_day", thursday, 7},              {"date_get_hour", thursday, 5},
        {"date_get_minute", thursday, 30},          {"date_get_second", thursday, 15},
        {"date_get_weekday", thursday, 4},          {"date_get_week", thursday, 1},
        {"date_get_week", Make(2021, 1, 6), 0},     {"date_get_week", newYear, 0},
        {"date_get_day_of_year", thursday, 7},      {"date_get_day_of_year", newYear, 1},
        {"date_get_day_of_year", Make(2020, 12, 31), 366},
        {"date_get_hour_of_year", thursday, 149},   {"date_get_hour_of_year", newYear, 5},
        {"date_get_minute_of_year", thursday, 8970}, {"date_get_second_of_year", thursday, 538215},
        {"date_get_hour_of_year", Make(2020, 3, 1), (31 + 29) * 24},
        {"date_days_in_month", thursday, 31},       {"date_days_in_month", leapDay, 29},
        {"date_days_in_month", Make(2021, 2, 3), 28},
        {"date_days_in_year", thursday, 365},       {"date_days_in_year", leapDay, 366},
        {"date_leap_year", thursday, 0},            {"date_leap_year", leapDay, 1},
        {"date_leap_year", Make(2100, 6, 1), 0},    {"date_leap_year", Make(2000, 6, 1), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(c.name, {c.date}).Real(), c.expected) << c.name << " " << c.date;
}

TEST_F(DateTest, ValuesTheCalendarRefusesGiveFixedAnswers)
{
    const double before1970 = 20000; // 1954
    const struct {
        const char* name;
        double expected;
    } cases[] = {
        {"date_get_year", -1},         {"date_get_month", -1},        {"date_get_day", -1},
        {"date_get_hour", -1},         {"date_get_minute", -1},       {"date_get_second", -1},
        {"date_get_weekday", -1},      {"date_get_week", -1},         {"date_get_day_of_year", 0},
        {"date_get_hour_of_year", 0},  {"date_get_minute_of_year", 0}, {"date_get_second_of_year", 0},
        {"date_days_in_month", 0},     {"date_days_in_year", 365},    {"date_leap_year", 0},
        {"date_is_today", 0},          {"date_date_of", -1},          {"date_time_of", -1},
    };
    for (double value : {before1970, std::nan(""), 1e300})
        for (const auto& c : cases)
            EXPECT_EQ(Call(c.name, {value}).Real(), c.expected) << c.name << " " << value;
    for (const char* name : {"date_inc_day", "date_inc_year"})
        EXPECT_EQ(Call(name, {before1970, 1}).Real(), -1.0) << name;
    for (const char* name : {"date_datetime_string", "date_date_string", "date_time_string"})
        EXPECT_EQ(Call(name, {before1970}).Text(), "invalid time") << name;
    // An increment whose rebuild is refused gives the value for -1 seconds.
    EXPECT_EQ(Call("date_inc_year", {Make(1971, 1, 1), -2}).Real(), (-1 + 0.5) / 86400 + 25569);
    EXPECT_EQ(Call("date_inc_year", {Make(1971, 1, 1), std::numeric_limits<int32_t>::max()}).Real(),
              (-1 + 0.5) / 86400 + 25569);
}

TEST_F(DateTest, IncrementsLeaveNormalisingToTheCalendar)
{
    const double jan31 = Make(2021, 1, 31, 6, 0, 0);
    const struct {
        const char* name;
        double date;
        int amount;
        double expected;
    } cases[] = {
        {"date_inc_month", jan31, 1, Make(2021, 3, 3, 6, 0, 0)},
        {"date_inc_year", Make(2020, 2, 29), 1, Make(2021, 3, 1)},
        {"date_inc_week", jan31, 1, Make(2021, 2, 7, 6, 0, 0)},
        {"date_inc_day", jan31, -31, Make(2020, 12, 31, 6, 0, 0)},
        {"date_inc_hour", jan31, 25, Make(2021, 2, 1, 7, 0, 0)},
        {"date_inc_minute", jan31, 90, Make(2021, 1, 31, 7, 30, 0)},
        {"date_inc_second", jan31, 3600 * 18, Make(2021, 2, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(c.name, {c.date, c.amount}).Real(), c.expected) << c.name;

    const double t = Make(2021, 1, 7, 5, 30, 15);
    EXPECT_EQ(Call("date_date_of", {t}).Real(), Make(2021, 1, 7));
    EXPECT_EQ(Call("date_time_of", {t}).Real(), Make(1970, 1, 1, 5, 30, 15));
}

TEST_F(DateTest, ComparisonsAndSpans)
{
    const double morning = Make(2021, 1, 7, 3, 0, 0);
    const double evening = Make(2021, 1, 6, 23, 0, 0);
    const struct {
        const char* name;
        double a, b;
        double expected;
    } cases[] = {
        {"date_compare_datetime", 5, 5, 0},   {"date_compare_datetime", 6, 5, 1},
        {"date_compare_datetime", 5, 6, -1},  {"date_compare_datetime", std::nan(""), 5, -1},
        {"date_compare_date", morning, evening, 1}, {"date_compare_date", evening, morning, -1},
        {"date_compare_date", morning, Make(2021, 1, 7, 22, 0, 0), 0},
        {"date_compare_time", morning, evening, -1}, {"date_compare_time", morning, Make(1999, 5, 5, 3, 0, 0), 0},
        // Values the calendar refuses compare by their day and time of day.
        {"date_compare_date", 20000.75, 20000.25, 0}, {"date_compare_date", 20001.1, 20000.9, 1},
        {"date_compare_time", 20000.75, 20000.25, 1},
        {"date_year_span", 100, 100 + 365.25, 1},   {"date_month_span", 100 + 365.25, 100, 12},
        {"date_week_span", 3, 17, 2},               {"date_day_span", 3, 1.5, 1.5},
        {"date_hour_span", 0, 0.5, 12},             {"date_minute_span", 1, 0, 1440},
        {"date_second_span", 0, 1, 86400},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Call(c.name, {c.a, c.b}).Real(), c.expected, 1e-12) << c.name << " " << c.a << " " << c.b;

    // The same instants in local time (UTC - 5) lie on one day.
    Date_SetUTC(false);
    EXPECT_EQ(Call("date_compare_date", {morning, evening}).Real(), 0.0);
}

TEST_F(DateTest, TheZoneSettingChangesFieldsNotInstants)
{
    EXPECT_EQ(Call("date_get_timezone").Real(), 1.0);
    const double t = Make(2021, 1, 7, 3, 0, 0);
    const double nowUTC = Call("date_current_datetime").Real();
    EXPECT_EQ(Call("date_get_hour", {t}).Real(), 3.0);
    Call("date_set_timezone", {0});
    EXPECT_EQ(Call("date_get_timezone").Real(), 0.0);
    EXPECT_FALSE(Date_IsUTC());
    EXPECT_EQ(Call("date_get_hour", {t}).Real(), 22.0);
    EXPECT_EQ(Call("date_get_day", {t}).Real(), 6.0);
    EXPECT_NEAR(Call("date_current_datetime").Real(), nowUTC, 2.0 / 86400);
    Call("date_set_timezone", {7});
    EXPECT_EQ(Call("date_get_timezone").Real(), 1.0);

    // Today, in the current zone.
    EXPECT_EQ(Call("date_is_today", {nowUTC}).Real(), 1.0);
    EXPECT_EQ(Call("date_is_today", {nowUTC - 1}).Real(), 0.0);
    const std::tm now = Date_Now();
    const std::time_t seconds = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    EXPECT_EQ(now.tm_yday, utc.tm_yday);
}

TEST_F(DateTest, TextInTheUsersLocale)
{
    ScopedEnv locale("LC_ALL", "C");
    const double t = Make(2021, 1, 7, 5, 30, 15);
    EXPECT_EQ(Call("date_datetime_string", {t}).Text(), "Thu Jan  7 05:30:15 2021");
    EXPECT_EQ(Call("date_date_string", {t}).Text(), "01/07/21");
    EXPECT_EQ(Call("date_time_string", {t}).Text(), "05:30:15");
}

TEST(DateHelpers, SecondsIntoTheYear)
{
    EXPECT_EQ(Date_SecondsIntoYear(2020, 3, 1, 0, 0, 0), (31 + 29) * 86400);
    EXPECT_EQ(Date_SecondsIntoYear(2021, 3, 1, 0, 0, 0), (31 + 28) * 86400);
    EXPECT_EQ(Date_SecondsIntoYear(2021, 1, 1, 1, 2, 3), 3723);
    EXPECT_EQ(Date_SecondsIntoYear(-1, 6, 1, 0, 0, 0), 0);
}

} // namespace builtintest::date_builtins_test
