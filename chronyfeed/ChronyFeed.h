#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "chronyfeed/ChronySocket.h"
#include "chronyfeed/CycleSampler.h"

namespace talvik {

// The receiver's time handed to chronyd while the link is open: one sample
// per reporting cycle with a valid fix and a fresh date, sent to chronyd's
// socket without ever waiting. Runs on the thread that serves the link's
// sentences (the user-interface thread) and touches nothing else.
class TChronyFeed {
 public:
  explicit TChronyFeed(std::string socketPath = ChronySocketPath());

  // A new opening of the link at `bauds`: nothing of the last one is kept
  // (no cycle, no date).
  void Open(std::uint32_t bauds);
  // The receiver found again on the open link (its speed found, or back
  // after a silence), at `bauds`: the cycles start anew, and the first,
  // whose start may have come unseen, gives no sample. What became of the
  // last sample stays told.
  void Restart(std::uint32_t bauds);
  // The link closed: no sample until it opens again.
  void Close();
  bool IsOpen() const { return sampler_.has_value(); }

  // One sentence the reader handed over.
  void Sentence(const TNmeaFrame& s);

  // What became of the last sample: Idle until one was sent in this
  // opening.
  TChronyFeedState State() const { return state_; }
  const std::string& Path() const { return socket_.Path(); }
  std::uint64_t SamplesSent() const { return sent_; }
  // Called when State changes, not for each sample.
  std::function<void(TChronyFeedState)> OnStateChanged;

 private:
  void SetState(TChronyFeedState state);

  TChronySocket socket_;
  std::optional<TCycleSampler> sampler_;
  TChronyFeedState state_ = TChronyFeedState::Idle;
  std::uint64_t sent_ = 0;
};

}  // namespace talvik
