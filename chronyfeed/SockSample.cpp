#include "chronyfeed/SockSample.h"

namespace talvik {

TSockSample MakeSockSample(std::chrono::system_clock::time_point at,
                           std::chrono::system_clock::time_point trueTime) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(at.time_since_epoch());
  const auto seconds = floor<std::chrono::seconds>(sinceEpoch);
  TSockSample s{};
  s.tv.tv_sec = static_cast<time_t>(seconds.count());
  s.tv.tv_usec = static_cast<suseconds_t>((sinceEpoch - seconds).count());
  // Both instants as whole microseconds of the epoch first: the difference
  // of two such counts is exact, where a difference of seconds as doubles
  // would keep only a few of their digits.
  const system_clock::time_point stamped{duration_cast<system_clock::duration>(sinceEpoch)};
  s.offset = duration<double>(trueTime - stamped).count();
  s.pulse = 0;
  s.leap = 0;
  s.magic = kSockSampleMagic;
  return s;
}

}  // namespace talvik
