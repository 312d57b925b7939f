// libFuzzer target: the clock helper's whole work on one request, its system
// calls answered by a recorder. The input is the monotonic clock's "now"
// (8 bytes of seconds, 8 of nanoseconds, as the machine stores them, any
// value) and then the helper's arguments, separated by NUL bytes.
//
// The property, computed here in 128-bit arithmetic from the arguments as
// read again here: the clock is set exactly when the request is well formed,
// its instant is not ahead of now nor more than 60 s behind it, and the time
// it comes to is within 2000-2099; then to exactly the UTC argument plus the
// time elapsed since the instant, that is within [utc, utc + 60 s]; and the
// kernel is told the request's own uncertainty, when it is small enough.
#include <sys/timex.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "clockhelper/ClockRequest.h"
#include "clockhelper/ClockSetting.h"

namespace {

using Int128 = __int128;
constexpr Int128 kNanos = 1'000'000'000;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "clock request check failed: %s\n", what);
  std::abort();
}

// The system as the helper sees it, with "now" from the input.
struct Recorder {
  timespec Now{};
  int Gets = 0;
  int Sets = 0;
  int Reads = 0;
  int Writes = 0;
  timespec SetTo{};
  timex Marked{};

  int ReadMonotonic(timespec& now) {
    ++Gets;
    now = Now;
    return 0;
  }
  int SetRealtime(const timespec& time) {
    ++Sets;
    SetTo = time;
    return 0;
  }
  int Adjtimex(timex& state) {
    if (state.modes == 0) {
      ++Reads;
      state.status = STA_UNSYNC | STA_PLL;
      return 0;
    }
    ++Writes;
    Marked = state;
    return 0;
  }
};

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

long long DigitsValue(std::string_view text) {
  long long value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

// The arguments read again, another way: the UTC time by the C library's
// timegm, the numbers by their digits.
struct Expected {
  bool WellFormed = false;
  Int128 UtcNanos = 0;
  Int128 InstantNanos = 0;
  long Uncertainty = 0;
};

bool ReadUtc(const std::string& text, Int128& nanos) {
  // YYYY-MM-DDTHH:MM:SS, then .f (1 to 9 digits) or nothing, then Z.
  if (text.size() < 20 || text.back() != 'Z') return false;
  const std::string_view t(text);
  const auto digitsAt = [&](std::size_t at, std::size_t n) { return AllDigits(t.substr(at, n)); };
  if (!digitsAt(0, 4) || t[4] != '-' || !digitsAt(5, 2) || t[7] != '-' || !digitsAt(8, 2) ||
      t[10] != 'T' || !digitsAt(11, 2) || t[13] != ':' || !digitsAt(14, 2) || t[16] != ':' ||
      !digitsAt(17, 2))
    return false;
  long long fraction = 0;
  if (text.size() != 20) {
    if (t[19] != '.') return false;
    const std::string_view f = t.substr(20, text.size() - 21);
    if (f.size() < 1 || f.size() > 9 || !AllDigits(f)) return false;
    fraction = DigitsValue(f);
    for (std::size_t i = f.size(); i < 9; ++i) fraction *= 10;
  }
  tm fields{};
  fields.tm_year = static_cast<int>(DigitsValue(t.substr(0, 4))) - 1900;
  fields.tm_mon = static_cast<int>(DigitsValue(t.substr(5, 2))) - 1;
  fields.tm_mday = static_cast<int>(DigitsValue(t.substr(8, 2)));
  fields.tm_hour = static_cast<int>(DigitsValue(t.substr(11, 2)));
  fields.tm_min = static_cast<int>(DigitsValue(t.substr(14, 2)));
  fields.tm_sec = static_cast<int>(DigitsValue(t.substr(17, 2)));
  const tm asked = fields;
  const time_t seconds = timegm(&fields);
  // timegm normalises: a date that does not exist comes back changed.
  if (fields.tm_year != asked.tm_year || fields.tm_mon != asked.tm_mon ||
      fields.tm_mday != asked.tm_mday || fields.tm_hour != asked.tm_hour ||
      fields.tm_min != asked.tm_min || fields.tm_sec != asked.tm_sec)
    return false;
  nanos = Int128(seconds) * kNanos + fraction;
  return true;
}

Expected ReadAgain(const std::vector<std::string>& args) {
  Expected e;
  if (args.size() != 3) return e;
  if (!ReadUtc(args[0], e.UtcNanos)) return e;
  const std::string& instant = args[1];
  const std::size_t dot = instant.find('.');
  if (dot == std::string::npos || dot < 1 || dot > 12 || instant.size() != dot + 10 ||
      !AllDigits(std::string_view(instant).substr(0, dot)) ||
      !AllDigits(std::string_view(instant).substr(dot + 1)))
    return e;
  e.InstantNanos = Int128(DigitsValue(std::string_view(instant).substr(0, dot))) * kNanos +
                   DigitsValue(std::string_view(instant).substr(dot + 1));
  const std::string& uncertainty = args[2];
  if (uncertainty.empty() || uncertainty.size() > 9 || !AllDigits(uncertainty)) return e;
  e.Uncertainty = static_cast<long>(DigitsValue(uncertainty));
  e.WellFormed = true;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;
  std::memcpy(&seconds, data, 8);
  std::memcpy(&nanos, data + 8, 8);
  std::vector<std::string> args;
  if (size > 16) {
    std::string rest(reinterpret_cast<const char*>(data + 16), size - 16);
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = rest.find('\0', start);
      args.push_back(rest.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());

  Recorder system;
  system.Now.tv_sec = static_cast<time_t>(seconds);
  system.Now.tv_nsec = static_cast<long>(nanos);
  const talvik::TSettingOutcome outcome =
      talvik::RunClockHelper(system, static_cast<int>(argv.size()), argv.data());

  const Expected e = ReadAgain(args);
  Check(e.WellFormed == (system.Gets == 1), "a malformed request read the clock, or a good one not");
  if (!e.WellFormed) {
    Check(outcome.Status == talvik::kHelperBadRequest, "a malformed request's status");
    Check(system.Sets == 0 && system.Reads == 0 && system.Writes == 0,
          "a malformed request reached the system");
    return 0;
  }
  if (nanos < 0 || nanos >= kNanos) {
    Check(outcome.Request == talvik::TRequestError::ClockUnreadable &&
              outcome.Status == talvik::kHelperRefused && system.Sets == 0,
          "an impossible clock reading was used");
    return 0;
  }
  const Int128 elapsed = Int128(seconds) * kNanos + nanos - e.InstantNanos;
  const Int128 setting = e.UtcNanos + elapsed;
  const Int128 earliest = Int128(talvik::kEarliestSetting) * kNanos;
  const Int128 latest = Int128(talvik::kLatestSetting) * kNanos;
  const bool accept = elapsed >= 0 && elapsed <= Int128(talvik::kLongestDelaySeconds) * kNanos &&
                      setting >= earliest && setting < latest;
  Check(accept == (system.Sets == 1), "the clock set against the rule, or refused against it");
  if (!accept) {
    Check(outcome.Status == talvik::kHelperBadRequest, "a refused request's status");
    return 0;
  }
  const Int128 set = Int128(system.SetTo.tv_sec) * kNanos + system.SetTo.tv_nsec;
  Check(system.SetTo.tv_nsec >= 0 && system.SetTo.tv_nsec < kNanos, "nanoseconds out of range");
  Check(set == setting, "the time set is not the UTC time plus the time elapsed");
  Check(set >= e.UtcNanos && set - e.UtcNanos <= Int128(60) * kNanos,
        "the time set is not within [utc, utc + 60 s]");
  Check(set >= earliest && set < latest, "the time set is outside 2000-2099");
  Check(outcome.Status == talvik::kHelperDone, "a setting's status");
  const bool marked = e.Uncertainty <= talvik::kLargestMarkedUncertaintyMicros;
  Check(system.Writes == (marked ? 1 : 0), "the kernel told against the rule");
  if (marked) {
    Check(system.Marked.maxerror == e.Uncertainty && system.Marked.esterror == e.Uncertainty,
          "the kernel was not told the request's uncertainty");
    Check((system.Marked.status & STA_UNSYNC) == 0 && (system.Marked.status & STA_PLL) != 0,
          "the kernel's status changed beyond STA_UNSYNC");
  }
  return 0;
}
