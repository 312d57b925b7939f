#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "uibridge/UiBridge.h"

namespace talvik {

// One piece of work at a time on a thread of its own, its end handed to the
// user-interface thread: how a command that waits on the network leaves the
// window free meanwhile. All but the work itself runs on the user-interface
// thread.
class TBackgroundTask {
 public:
  // `dispatcher` hands the work's end over and must outlive this task.
  // `cancel` makes a work in progress end soon; it is called from the
  // user-interface thread while the work runs on its own.
  TBackgroundTask(IUiDispatcher& dispatcher, std::function<void()> cancel);
  // A work still running is cancelled and waited for; its end is then never
  // handed over.
  ~TBackgroundTask();
  TBackgroundTask(const TBackgroundTask&) = delete;
  TBackgroundTask& operator=(const TBackgroundTask&) = delete;

  // From Start until its `done` has returned: a `done` that shows an error
  // box keeps the task running while the box is open.
  bool Running() const { return running_; }

  // Starts `work` on a thread of its own, unless a task is running (false
  // then, nothing started). Once the work has ended, `done` runs on the
  // user-interface thread, with what the work raised (null when nothing);
  // it must not raise. Raises std::system_error, with nothing started, when
  // no thread can start.
  bool Start(std::function<void()> work, std::function<void(std::exception_ptr)> done);

 private:
  void Finish(std::exception_ptr error);

  IUiDispatcher& dispatcher_;
  std::function<void()> cancel_;
  std::function<void(std::exception_ptr)> done_;
  bool running_ = false;
  // Held by this task alone; a hand-over that finds it gone does nothing.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::thread thread_;
};

}  // namespace talvik
