#pragma once

#include <sys/timex.h>
#include <time.h>

#include <cerrno>
#include <concepts>

#include "clockhelper/ClockRequest.h"

namespace talvik {

// Setting the clock so that the setting lasts.
//
// clock_settime sets the system clock only, and marks the kernel's clock
// unsynchronised (STA_UNSYNC, maximum error 16 s). The kernel copies the
// system time into the hardware clock (RTC) by itself, at once and then every
// 11 minutes, while the clock is marked synchronised (RTC_SYSTOHC, the
// "11 minute mode"; in the time the RTC keeps, UTC or, when the system started
// with the RTC in local time, local time). So right after a setting the
// helper tells the kernel the clock is synchronised, with the setting's own
// uncertainty as its maximum and estimated error, as a time service does
// after a step. That needs CAP_SYS_TIME alone, and no access to /dev/rtc; a
// machine without an RTC loses nothing.
//
// The kernel adds 500 µs a second to the maximum error and marks the clock
// unsynchronised once it passes 16 s (about 9 hours after a setting to the
// millisecond). A setting less sure than this is not marked at all: the
// kernel would call it synchronised for less than the 11 minutes of one
// copy, and perhaps not long enough for the first.
inline constexpr long kKernelPhaseLimitMicros = 16'000'000;
inline constexpr long kKernelErrorGrowthMicrosPerSecond = 500;
inline constexpr long kLargestMarkedUncertaintyMicros =
    kKernelPhaseLimitMicros - 11 * 60 * kKernelErrorGrowthMicrosPerSecond;

// The adjtimex request that marks the clock synchronised with an error of
// `uncertaintyMicros`, made from the state `read` just before: STA_UNSYNC
// cleared and every other status bit left as it was (a time service's
// discipline, a leap second announced), the maximum and estimated errors set.
timex SynchronisedState(const timex& read, long uncertaintyMicros);

// The system calls the helper makes, as one object that the helper's code
// receives, so that a test can put a recorder in their place. Each returns 0,
// or the errno of its refusal.
template <class T>
concept ClockSystemCalls = requires(T& calls, timespec& now, const timespec& time, timex& state) {
  { calls.ReadMonotonic(now) } -> std::same_as<int>;
  { calls.SetRealtime(time) } -> std::same_as<int>;
  { calls.Adjtimex(state) } -> std::same_as<int>;
};

// The machine's own.
struct TSystemCalls {
  int ReadMonotonic(timespec& now) { return clock_gettime(CLOCK_MONOTONIC, &now) == 0 ? 0 : errno; }
  int SetRealtime(const timespec& time) {
    return clock_settime(CLOCK_REALTIME, &time) == 0 ? 0 : errno;
  }
  // adjtimex returns the clock's state (TIME_ERROR included) or -1.
  int Adjtimex(timex& state) { return adjtimex(&state) >= 0 ? 0 : errno; }
};

// What became of the kernel's synchronised state after a setting.
enum class TKernelSync {
  NotReached,    // the clock was not set
  Marked,        // synchronised, with the setting's uncertainty
  TooUncertain,  // the uncertainty is above kLargestMarkedUncertaintyMicros: left alone
  ReadRefused,   // the kernel's state could not be read: left alone
  MarkRefused,   // the kernel refused the new state
};

struct TSettingOutcome {
  // The helper's exit status: kHelperDone once the clock is set, whatever
  // became of the marking, which changes nothing of the time just set.
  int Status = kHelperBadRequest;
  TRequestError Request = TRequestError::None;
  // errno of the call that refused, 0 when none did.
  int Error = 0;
  TKernelSync Sync = TKernelSync::NotReached;
};

// Sets CLOCK_REALTIME to `setting`, then marks the clock synchronised with
// `uncertaintyMicros` when the kernel can keep it so.
template <ClockSystemCalls Calls>
TSettingOutcome SetClockAndMarkSynchronised(Calls& calls, const timespec& setting,
                                            long uncertaintyMicros) {
  TSettingOutcome outcome;
  outcome.Error = calls.SetRealtime(setting);
  if (outcome.Error != 0) {
    outcome.Status = outcome.Error == EPERM ? kHelperNoRight : kHelperRefused;
    return outcome;
  }
  outcome.Status = kHelperDone;
  if (uncertaintyMicros < 0 || uncertaintyMicros > kLargestMarkedUncertaintyMicros) {
    outcome.Sync = TKernelSync::TooUncertain;
    return outcome;
  }
  timex state{};  // modes 0: read only
  outcome.Error = calls.Adjtimex(state);
  if (outcome.Error != 0) {
    outcome.Sync = TKernelSync::ReadRefused;
    return outcome;
  }
  timex marked = SynchronisedState(state, uncertaintyMicros);
  outcome.Error = calls.Adjtimex(marked);
  outcome.Sync = outcome.Error == 0 ? TKernelSync::Marked : TKernelSync::MarkRefused;
  return outcome;
}

// The helper's whole work, from its arguments (argv[0] excluded): the
// request is read and checked before any system call; the monotonic clock is
// read as late as it can be, just before the setting it corrects.
template <ClockSystemCalls Calls>
TSettingOutcome RunClockHelper(Calls& calls, int count, const char* const* args) {
  TSettingOutcome outcome;
  TClockRequest request;
  outcome.Request = ParseClockRequest(count, args, request);
  if (outcome.Request != TRequestError::None) return outcome;
  timespec now{-1, -1};
  outcome.Error = calls.ReadMonotonic(now);
  timespec setting{};
  outcome.Request = outcome.Error != 0
                        ? TRequestError::ClockUnreadable
                        : CorrectedSetting(request.Utc, request.Instant, now, setting);
  if (outcome.Request == TRequestError::ClockUnreadable) {
    outcome.Status = kHelperRefused;
    return outcome;
  }
  if (outcome.Request != TRequestError::None) return outcome;
  return SetClockAndMarkSynchronised(calls, setting, request.UncertaintyMicros);
}

}  // namespace talvik
