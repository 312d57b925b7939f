/*
 * Converts between calendar fields and a day count held in a double, by way of whole days since
 * 1970-01-01. Encoding checks the fields, then joins a day number and a fraction of a day;
 * decoding splits the two and rounds to the millisecond. DateOf and TimeOf decode and encode
 * again, so they share that rounding.
 */
#include "common/DateTime.h"

#include <cmath>
#include <cstdlib>

#include "common/Errors.h"

namespace talvik {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day comes last and needs no case of its own: for
  // 2000-03-01, yoe and doy are 0, and 5 * 146097 - 719468 gives 11017.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365: the last day of an era, doe 146096, gives
  // 145999 / 365 = 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

constexpr std::int64_t kDay0FromUnix = -25569;  // 1899-12-30

[[noreturn]] void RaiseBadDate() { throw EConvertError("Date incorrecte"); }
[[noreturn]] void RaiseBadTime() { throw EConvertError("Heure incorrecte"); }

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDate& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                          static_cast<unsigned>(day)) -
                            kDay0FromUnix);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TTime& out) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 ||
      second >= 60 || millisecond < 0 || millisecond >= 1000)
    return false;
  // Whole milliseconds keep the sum exact until the one division: 06:00 is 21600000 / 86400000 =
  // 0.25.
  const std::int64_t ms =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  out = static_cast<double>(ms) / static_cast<double>(kMsecsPerDay);
  return true;
}

TDate EncodeDate(int year, int month, int day) {
  TDate d = 0;
  if (!TryEncodeDate(year, month, day, d)) RaiseBadDate();
  return d;
}

TTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TTime t = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, t)) RaiseBadTime();
  return t;
}

TCalendarTime DecodeDateTime(TDateTime t) {
  // Whole days carry the sign; the fraction always counts forward from
  // midnight of that day.
  double whole = std::trunc(t);
  std::int64_t ms = std::llround(std::fabs(t - whole) * static_cast<double>(kMsecsPerDay));
  if (ms >= kMsecsPerDay) {
    // A fraction within half a millisecond of 1 rounds to a full day; left in, Hour would be 24.
    ms -= kMsecsPerDay;
    whole += t < 0 ? -1.0 : 1.0;
  }
  TCalendarTime c;
  CivilFromDays(static_cast<std::int64_t>(whole) + kDay0FromUnix, c.Year, c.Month, c.Day);
  c.Millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  c.Second = static_cast<int>(ms % 60);
  ms /= 60;
  c.Minute = static_cast<int>(ms % 60);
  c.Hour = static_cast<int>(ms / 60);
  return c;
}

bool TryEncodeDateTime(const TCalendarTime& c, TDateTime& out) {
  TDate d = 0;
  TTime t = 0;
  if (!TryEncodeDate(c.Year, c.Month, c.Day, d) ||
      !TryEncodeTime(c.Hour, c.Minute, c.Second, c.Millisecond, t))
    return false;
  // Below day 0 the time is subtracted: 1899-12-29 06:00 is -1 - 0.25 = -1.25, which
  // DecodeDateTime reads back.
  out = d < 0 ? d - t : d + t;
  return true;
}

TDateTime EncodeDateTime(const TCalendarTime& c) {
  TDateTime out = 0;
  if (!TryEncodeDateTime(c, out)) {
    TDate d = 0;
    // Tried again to pick the message: a bad date is reported first, even when the time is bad
    // too.
    if (!TryEncodeDate(c.Year, c.Month, c.Day, d)) RaiseBadDate();
    RaiseBadTime();
  }
  return out;
}

TDate DateOf(TDateTime t) {
  // Goes through the rounded fields, so 1.9999999999 gives 2, where truncation would give 1.
  const TCalendarTime c = DecodeDateTime(t);
  return EncodeDate(c.Year, c.Month, c.Day);
}

TTime TimeOf(TDateTime t) {
  // Never negative: -1.25 gives 0.25, since the sign stays with the date.
  const TCalendarTime c = DecodeDateTime(t);
  return EncodeTime(c.Hour, c.Minute, c.Second, c.Millisecond);
}

}  // namespace talvik
