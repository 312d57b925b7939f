#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "chronyfeed/SockSample.h"
#include "gps/GpsDatePairing.h"
#include "gps/NmeaFraming.h"

namespace talvik {

// How long one byte takes on the line at `bauds` (8N1: ten bits), 4800 baud
// when the speed is not known.
std::chrono::nanoseconds ByteTime(std::uint32_t bauds);

// The silence a reporting cycle's first sentence must follow, beyond the
// time the sentence before it took on the line: what tells the first
// sentence of a burst from one in its middle, where sentences follow each
// other within a few milliseconds.
inline constexpr std::chrono::milliseconds kCycleSilence{30};

// Cuts the sentences of one opening of the link into reporting cycles (the
// sentences that carry one second's time) and gives one sample per cycle:
// taken when the first byte of the cycle's first sentence arrived, for the
// UTC second its sentences name.
//
// A cycle begins with the first time-carrying sentence (RMC, GGA) whose
// time differs from the cycle before; its first sentence is the one, among
// those since the previous cycle's last time-carrying sentence, that came
// after the longest silence (so that a GSV series sent before the RMC counts,
// and one sent after the GGA does not). A cycle whose start was not seen (the
// first of an opening) or followed no silence gives nothing.
//
// A sample needs a valid fix in the cycle (RMC status "A", or a GGA with a
// position and a fix indicator other than 0) and a date paired as the GPS
// setting pairs its own (an RMC "A" of this opening, at most a minute old,
// on the same UTC day); an RMC "V" or a GGA without a fix voids the cycle.
// Only cycles on a whole second give a sample.
class TCycleSampler {
 public:
  explicit TCycleSampler(std::chrono::nanoseconds byteTime) : byteTime_(byteTime) {}

  // The cycle's sample when this sentence (as the reader handed it over,
  // with the instants its first byte came) completes what it needs, once
  // per cycle.
  std::optional<TSockSample> Sentence(const TNmeaFrame& s);

 private:
  struct TArrival {
    std::chrono::system_clock::time_point System;
    std::chrono::steady_clock::time_point Steady;
  };

  // The silence before this sentence, and whether it is the best candidate
  // yet for the next cycle's first sentence.
  void NoteArrival(const TNmeaFrame& s);
  void StartCycle(long long msecsOfDay, bool onTheSecond);
  std::optional<TSockSample> Sample(std::chrono::steady_clock::time_point now);

  std::chrono::nanoseconds byteTime_;
  TGpsDatePairing dates_;

  // The sentence before this one: when it came and how long it took.
  std::optional<std::chrono::steady_clock::time_point> lastEnd_;
  // The candidates for the next cycle's first sentence, since the last
  // time-carrying one.
  std::optional<TArrival> candidate_;
  std::chrono::nanoseconds candidateSilence_{0};
  bool sawTimed_ = false;

  // The cycle in progress.
  std::optional<long long> cycleMsecs_;
  std::optional<TArrival> cycleStart_;
  bool cycleDone_ = true;  // sampled, voided or not usable
};

}  // namespace talvik
