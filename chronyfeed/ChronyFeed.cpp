#include "chronyfeed/ChronyFeed.h"

namespace talvik {

TChronyFeed::TChronyFeed(std::string socketPath) : socket_(std::move(socketPath)) {}

void TChronyFeed::Open(std::uint32_t bauds) {
  sampler_.emplace(ByteTime(bauds));
  SetState(TChronyFeedState::Idle);
}

void TChronyFeed::Restart(std::uint32_t bauds) {
  if (sampler_) sampler_.emplace(ByteTime(bauds));
}

void TChronyFeed::Close() {
  sampler_.reset();
  SetState(TChronyFeedState::Idle);
}

void TChronyFeed::Sentence(const TNmeaFrame& s) {
  if (!sampler_) return;
  const std::optional<TSockSample> sample = sampler_->Sentence(s);
  if (!sample) return;
  const TChronyFeedState state = socket_.Send(*sample);
  if (state == TChronyFeedState::Sent) ++sent_;
  SetState(state);
}

void TChronyFeed::SetState(TChronyFeedState state) {
  if (state == state_) return;
  state_ = state;
  if (OnStateChanged) OnStateChanged(state);
}

}  // namespace talvik
