#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "gps/NmeaFraming.h"

namespace talvik {

// Tells the sentences a receiver sends twice in one cycle under two talkers
// ($GPRMC and $GNRMC of the same instant, $GPGGA and $GAGGA): the second is
// a double, which must not count again (a second heartbeat, a second
// setting, satellites counted twice).
//
// An RMC or a GGA is a double when the last one of its kind came from
// another talker with the same time field (the receiver's cycle); its other
// fields may differ (each talker's own satellites in use). A GSA or a GSV is
// a double when one of the sentences taken lately came from another talker
// with the same kind and the same fields. A sentence from the same talker is
// never a double: a receiver that repeats itself meant to.
class TNmeaDoubles {
 public:
  // Whether `frame` is a double; when it is not, it is taken: later
  // sentences are compared with it.
  bool IsDouble(const TNmeaFrame& frame);
  // A new opening: nothing taken yet.
  void Forget();

 private:
  struct TTaken {
    std::string Talker;
    std::string Key;  // the time field (RMC, GGA), or the kind and fields
  };
  bool IsDoubleOfLast(TTaken& last, TTaken sentence);
  bool IsDoubleOfRecent(TTaken sentence);

  TTaken rmc_;
  TTaken gga_;
  // The GSA and GSV sentences taken lately: more than a cycle's worth.
  std::deque<TTaken> recent_;
};

// How many GSA and GSV sentences a double is looked for among: a cycle of a
// receiver of four systems, each with a series per signal, holds about 40.
inline constexpr std::size_t kNmeaDoublesKept = 64;

}  // namespace talvik
