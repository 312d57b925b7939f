#include "clockhelper/ClockRequest.h"

namespace talvik {
namespace {

constexpr long kNanosPerSecond = 1'000'000'000L;

// Reads exactly `digits` decimal digits at `pos`, advancing it.
bool Digits(std::string_view text, std::size_t& pos, int digits, long long& value) {
  if (pos > text.size() || text.size() - pos < static_cast<std::size_t>(digits)) return false;
  value = 0;
  for (int i = 0; i < digits; ++i, ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool Literal(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// A count of nanoseconds as the clock gives it: 0 to 999 999 999.
bool NanosInRange(const timespec& t) { return t.tv_nsec >= 0 && t.tv_nsec < kNanosPerSecond; }

bool LeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int MonthDays(long long year, long long month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil).
long long DaysFromCivil(long long y, long long m, long long d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

bool ParseUtcArgument(std::string_view text, timespec& out) {
  std::size_t pos = 0;
  long long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, pos, 4, year) || !Literal(text, pos, '-') || !Digits(text, pos, 2, month) ||
      !Literal(text, pos, '-') || !Digits(text, pos, 2, day) || !Literal(text, pos, 'T') ||
      !Digits(text, pos, 2, hour) || !Literal(text, pos, ':') || !Digits(text, pos, 2, minute) ||
      !Literal(text, pos, ':') || !Digits(text, pos, 2, second))
    return false;
  long nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int digits = 0;
    long scale = kNanosPerSecond;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 9) {
      scale /= 10;
      nanos += (text[pos] - '0') * scale;
      ++pos;
      ++digits;
    }
    if (digits == 0) return false;
  }
  if (!Literal(text, pos, 'Z') || pos != text.size()) return false;
  // A leap second (:60) has no representation in the clock's count.
  if (month < 1 || month > 12 || day < 1 || day > MonthDays(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return false;
  out.tv_sec = static_cast<time_t>(DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                                   minute * 60 + second);
  out.tv_nsec = nanos;
  return true;
}

bool ParseMonotonicArgument(std::string_view text, timespec& out) {
  const std::size_t dot = text.find('.');
  // Up to 12 digits of seconds: some 30,000 years of uptime.
  if (dot == std::string_view::npos || dot == 0 || dot > 12 || text.size() != dot + 10)
    return false;
  std::size_t pos = 0;
  long long seconds = 0, nanos = 0;
  if (!Digits(text, pos, static_cast<int>(dot), seconds) || !Literal(text, pos, '.') ||
      !Digits(text, pos, 9, nanos))
    return false;
  out.tv_sec = static_cast<time_t>(seconds);
  out.tv_nsec = static_cast<long>(nanos);
  return true;
}

TRequestError CorrectedSetting(const timespec& utc, const timespec& instant, const timespec& now,
                               timespec& setting) {
  if (!NanosInRange(utc)) return TRequestError::MalformedUtc;
  if (!NanosInRange(instant)) return TRequestError::MalformedInstant;
  if (!NanosInRange(now)) return TRequestError::ClockUnreadable;
  // The time elapsed since the instant is bounded before any sum: the
  // instants are compared as they are, and subtracted only once `now` is
  // known not to be the earlier one, in unsigned arithmetic, where the
  // difference of any two counts is exact.
  if (now.tv_sec < instant.tv_sec || (now.tv_sec == instant.tv_sec && now.tv_nsec < instant.tv_nsec))
    return TRequestError::InstantInFuture;
  unsigned long long elapsedSeconds =
      static_cast<unsigned long long>(now.tv_sec) - static_cast<unsigned long long>(instant.tv_sec);
  long elapsedNanos = now.tv_nsec - instant.tv_nsec;
  if (elapsedNanos < 0) {  // then now's seconds are the greater: borrow one
    --elapsedSeconds;
    elapsedNanos += kNanosPerSecond;
  }
  const auto longest = static_cast<unsigned long long>(kLongestDelaySeconds);
  if (elapsedSeconds > longest || (elapsedSeconds == longest && elapsedNanos > 0))
    return TRequestError::InstantTooOld;
  // At most a minute is added now, to a time below 2100 (no later time can
  // come back into range): nothing overflows. The range holds for the time
  // actually set.
  if (utc.tv_sec >= kLatestSetting) return TRequestError::UtcOutOfRange;
  long long seconds = static_cast<long long>(utc.tv_sec) + static_cast<long long>(elapsedSeconds);
  long nanos = utc.tv_nsec + elapsedNanos;
  if (nanos >= kNanosPerSecond) {
    ++seconds;
    nanos -= kNanosPerSecond;
  }
  if (seconds < kEarliestSetting || seconds >= kLatestSetting) return TRequestError::UtcOutOfRange;
  setting.tv_sec = static_cast<time_t>(seconds);
  setting.tv_nsec = nanos;
  return TRequestError::None;
}

bool ParseUncertaintyArgument(std::string_view text, long& micros) {
  if (text.empty() || text.size() > kUncertaintyDigits) return false;
  std::size_t pos = 0;
  long long value = 0;
  if (!Digits(text, pos, static_cast<int>(text.size()), value)) return false;
  micros = static_cast<long>(value);
  return true;
}

TRequestError ParseClockRequest(int count, const char* const* args, TClockRequest& request) {
  if (count != 3) return TRequestError::ArgumentCount;
  TClockRequest read;
  if (!ParseUtcArgument(args[0], read.Utc)) return TRequestError::MalformedUtc;
  if (!ParseMonotonicArgument(args[1], read.Instant)) return TRequestError::MalformedInstant;
  if (!ParseUncertaintyArgument(args[2], read.UncertaintyMicros))
    return TRequestError::MalformedUncertainty;
  request = read;
  return TRequestError::None;
}

const char* RequestErrorText(TRequestError error) {
  switch (error) {
    case TRequestError::None:
      return "";
    case TRequestError::ArgumentCount:
      return "il faut trois arguments : l'heure UTC, l'instant monotone et l'incertitude";
    case TRequestError::MalformedUtc:
      return "heure UTC illisible (attendu AAAA-MM-JJThh:mm:ss.mmmZ, une date qui existe)";
    case TRequestError::UtcOutOfRange:
      return "heure UTC hors des bornes (2000-01-01 a 2099-12-31)";
    case TRequestError::MalformedInstant:
      return "instant monotone illisible (attendu SECONDES.NNNNNNNNN)";
    case TRequestError::InstantInFuture:
      return "instant monotone dans le futur";
    case TRequestError::MalformedUncertainty:
      return "incertitude illisible (attendu des microsecondes, 1 a 9 chiffres)";
    case TRequestError::InstantTooOld:
      return "instant monotone trop ancien (plus de 60 s)";
    case TRequestError::ClockUnreadable:
      return "horloge monotone illisible";
  }
  return "demande refusee";
}

}  // namespace talvik
