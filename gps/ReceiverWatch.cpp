#include "gps/ReceiverWatch.h"

namespace talvik {

std::string ReceiverStateName(TGpsReceiverState state) {
  switch (state) {
    case TGpsReceiverState::Searching:
      return "Searching";
    case TGpsReceiverState::Receiving:
      return "Receiving";
    case TGpsReceiverState::Mute:
      return "Mute";
    case TGpsReceiverState::Gone:
      break;
  }
  return "Gone";
}

TReceiverWatch::TReceiverWatch(TBaudSearch search, TClock::time_point start)
    : search_(std::move(search)), since_(start) {
  status_.Bauds = search_.Current();
  status_.Switchable = search_.Switchable();
}

bool TReceiverWatch::Line(bool right, TClock::time_point now) {
  if (!right) return Check(now, false);
  if (status_.State == TGpsReceiverState::Gone) return false;
  since_ = now;
  garbageSince_.reset();
  if (status_.State == TGpsReceiverState::Receiving) return false;
  // The speed at which right sentences came is kept from now on, through
  // silences too: the receiver comes back at its own speed.
  status_.State = TGpsReceiverState::Receiving;
  return true;
}

bool TReceiverWatch::Bytes(TClock::time_point now) {
  if (status_.State != TGpsReceiverState::Mute || !search_.Switchable()) return Check(now, false);
  // A stray byte long ago and another now are no stream at another speed.
  if (!garbageSince_ || now - lastGarbage_ > kGpsMuteAfter) garbageSince_ = now;
  lastGarbage_ = now;
  if (now - *garbageSince_ < TBaudSearch::Dwell(status_.Bauds)) return false;
  garbageSince_.reset();
  status_.State = TGpsReceiverState::Searching;
  status_.Bauds = search_.Next();
  since_ = now;
  return true;
}

bool TReceiverWatch::Check(TClock::time_point now, bool hungUp) {
  if (status_.State == TGpsReceiverState::Gone) return false;
  if (hungUp) {
    status_.State = TGpsReceiverState::Gone;
    return true;
  }
  const auto quiet = now - since_;
  switch (status_.State) {
    case TGpsReceiverState::Searching:
      if (search_.Switchable()) {
        if (quiet < TBaudSearch::Dwell(status_.Bauds)) return false;
        status_.Bauds = search_.Next();
        since_ = now;
        return true;
      }
      // Nothing to search: the one speed's receiver is mute.
      [[fallthrough]];
    case TGpsReceiverState::Receiving:
      if (quiet < kGpsMuteAfter) return false;
      status_.State = TGpsReceiverState::Mute;
      return true;
    case TGpsReceiverState::Mute:
    case TGpsReceiverState::Gone:
      break;
  }
  return false;
}

}  // namespace talvik
