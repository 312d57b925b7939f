#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>

#include "gps/BaudSearch.h"
#include "gps/NmeaFraming.h"
#include "gps/ReceiverWatch.h"

namespace talvik {

class ISerialPort;
class IUiDispatcher;

// One opening of a link, as the sentences handed over to the user-interface
// thread see it: what raises a sentence's event on the link. The link owns
// it while the opening lasts and lets go of it (on the user-interface
// thread) when the port is closed; a hand-over that runs later finds it gone
// and does nothing, even when the link itself has been released meanwhile.
struct TGpsOpening {
  std::function<void(const TNmeaFrame&)> Raise;
  // Takes the receiver's new status, in order with the sentences.
  std::function<void(const TGpsReceiverStatus&)> Report;
};

// The most a read of the port takes at once: what the driver's queue of a
// serial port holds.
inline constexpr std::size_t kGpsReadSize = 4096;

// The most sentences handed over that wait for the user-interface thread at
// once: more than a second's worth of any receiver. A sentence beyond them
// is dropped.
inline constexpr std::size_t kGpsMaxPendingHandOvers = 1024;

// The reader thread of one opening of a link: reads what the port has,
// cuts lines, keeps those with a right checksum and one of the four known
// tags, and posts each to the user-interface thread, in arrival order, where
// the opening raises the event. It never waits for that thread, so the
// user-interface thread can always stop and join it. The link decides when
// the port goes; the thread only reads it until asked to end.
//
// It also follows the receiver (TReceiverWatch): it switches the line to
// the next speed of its search while no right sentence comes, and posts the
// receiver's status each time it changes (searching, receiving, mute, gone).
// It sends nothing to the receiver.
class TGpsThread {
 public:
  // Created suspended; Start runs it.
  // `search` gives the speed the port is at and those to try after it.
  TGpsThread(ISerialPort& port, std::weak_ptr<TGpsOpening> opening, IUiDispatcher* dispatcher,
             TBaudSearch search);
  // Ends and waits for the thread.
  ~TGpsThread();
  TGpsThread(const TGpsThread&) = delete;
  TGpsThread& operator=(const TGpsThread&) = delete;

  void Start();
  // Asks the thread to end; it sees the request before its next read (the
  // lines of the read before are all handed over).
  void Terminate();
  // Returns once the thread has ended.
  void WaitFor();

 private:
  void Execute(std::stop_token stop);
  // A line collected: framed and handed over when it is a known sentence.
  void TakeLine(std::string_view line, const TNmeaArrival& arrival);
  void WaitIfHungUp(std::stop_token stop);
  void HandOver(TNmeaFrame frame);
  // Acts on a change the watch found: the line's new speed, the status
  // posted.
  void Follow(bool changed);
  void PauseUnlessStopped(std::stop_token stop, std::chrono::milliseconds pause);

  ISerialPort& port_;
  std::weak_ptr<TGpsOpening> opening_;
  IUiDispatcher* dispatcher_;
  // Made with the thread; only the thread uses it once started.
  TReceiverWatch receiver_;
  std::uint32_t lineBauds_ = 0;
  // Hand-overs posted and not yet run; shared with them, which may run after
  // this thread is gone.
  std::shared_ptr<std::atomic<std::size_t>> pending_ =
      std::make_shared<std::atomic<std::size_t>>(0);
  std::mutex pauseMutex_;
  std::condition_variable_any pauseWake_;
  std::jthread thread_;
};

}  // namespace talvik
