#pragma once

#include <cstdint>

namespace talvik {

// A point in time as a count of days since 1899-12-30 00:00; the fraction is
// the time of day. Day 2.0 is 1900-01-01, the NTP epoch. Values are local time
// unless the name or the caller says UTC.
using TDateTime = double;
// Only the fraction of a TDateTime (a time of day).
using TTime = double;
// Only the whole days of a TDateTime (a date).
using TDate = double;

inline constexpr double kHoursPerDay = 24.0;
inline constexpr double kMinutesPerDay = 1440.0;
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr std::int64_t kMsecsPerDay = 86'400'000;

// Calendar fields of a TDateTime, to the millisecond.
struct TCalendarTime {
  int Year = 1899;
  int Month = 12;
  int Day = 30;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;

  friend bool operator==(const TCalendarTime&, const TCalendarTime&) = default;
};

// Proleptic Gregorian calendar, years 1 to 9999.
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False (and `out` untouched) when a field is out of range.
bool TryEncodeDate(int year, int month, int day, TDate& out);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TTime& out);
// Raise EConvertError when a field is out of range.
TDate EncodeDate(int year, int month, int day);
TTime EncodeTime(int hour, int minute, int second, int millisecond);

// Calendar fields of `t`, rounded to the nearest millisecond. For negative
// values the fraction still counts forward from midnight, as the day count's
// convention has it (-1.25 is 1899-12-29 06:00).
TCalendarTime DecodeDateTime(TDateTime t);
// Raises EConvertError when a field is out of range.
TDateTime EncodeDateTime(const TCalendarTime& c);
bool TryEncodeDateTime(const TCalendarTime& c, TDateTime& out);

// Whole days and time of day, with the same sign convention.
TDate DateOf(TDateTime t);
TTime TimeOf(TDateTime t);

// Days between 1970-01-01 and 1899-12-30: the Unix epoch is day 25569.
inline constexpr double kUnixEpochDay = 25569.0;

}  // namespace talvik
