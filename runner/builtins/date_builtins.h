// Dates for scripts: one number per moment, the datetime value (days since
// 1899-12-30 00:00 UTC, the time of day as the fraction), broken into
// calendar fields in local time or in UTC as the time-zone setting says.
// The platform's calendar routines refuse instants before 1970-01-01 UTC;
// every built-in has a result for a value they refuse.
#pragma once

#include <cstdint>
#include <ctime>

// The date rows of the misc group, in its order.
void DateFunctions_Register();

// Now, broken down in the current zone (the current_* variables read it).
std::tm Date_Now();

// Seconds from the start of the year to the moment: months before the
// month (1..12, February leap-aware), days, hours, minutes, seconds; 0 for a
// negative year.
int64_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// The time-zone setting: false local time (the start), true UTC.
void Date_SetUTC(bool utc);
bool Date_IsUTC();
