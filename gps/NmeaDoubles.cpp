#include "gps/NmeaDoubles.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "gps/NmeaFields.h"

namespace talvik {

namespace {

// "$", the talker, the kind: the talker is characters 2 and 3.
std::string TalkerOf(std::string_view sentence) { return std::string(sentence.substr(1, 2)); }

// Field 1, as the decoders split it.
std::string TimeFieldOf(std::string_view sentence) {
  std::vector<std::string> fields;
  SplitNmeaFields(sentence, fields, 2);
  return NmeaField(fields, 1);
}

}  // namespace

void TNmeaDoubles::Forget() {
  rmc_ = {};
  gga_ = {};
  recent_.clear();
}

bool TNmeaDoubles::IsDouble(const TNmeaFrame& frame) {
  const std::string_view data = frame.Data;
  if (data.size() < 6) return false;
  switch (frame.Kind) {
    case TNmeaSentence::GPRMC:
      return IsDoubleOfLast(rmc_, {TalkerOf(data), TimeFieldOf(data)});
    case TNmeaSentence::GPGGA:
      return IsDoubleOfLast(gga_, {TalkerOf(data), TimeFieldOf(data)});
    case TNmeaSentence::GPGSA:
    case TNmeaSentence::GPGSV:
      return IsDoubleOfRecent({TalkerOf(data), std::string(data.substr(3))});
    case TNmeaSentence::None:
      break;
  }
  return false;
}

// A sentence without a time names no cycle: never a double.
bool TNmeaDoubles::IsDoubleOfLast(TTaken& last, TTaken sentence) {
  if (!sentence.Key.empty() && sentence.Key == last.Key && sentence.Talker != last.Talker)
    return true;
  last = std::move(sentence);
  return false;
}

bool TNmeaDoubles::IsDoubleOfRecent(TTaken sentence) {
  const bool twice = std::any_of(recent_.begin(), recent_.end(), [&](const TTaken& taken) {
    return taken.Key == sentence.Key && taken.Talker != sentence.Talker;
  });
  if (twice) return true;
  recent_.push_back(std::move(sentence));
  if (recent_.size() > kNmeaDoublesKept) recent_.pop_front();
  return false;
}

}  // namespace talvik
