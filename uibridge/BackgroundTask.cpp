#include "uibridge/BackgroundTask.h"

#include <utility>

namespace talvik {

TBackgroundTask::TBackgroundTask(IUiDispatcher& dispatcher, std::function<void()> cancel)
    : dispatcher_(dispatcher), cancel_(std::move(cancel)) {}

TBackgroundTask::~TBackgroundTask() {
  alive_.reset();
  if (thread_.joinable()) {
    if (cancel_) cancel_();
    thread_.join();
  }
}

bool TBackgroundTask::Start(std::function<void()> work,
                            std::function<void(std::exception_ptr)> done) {
  if (running_) return false;
  // A hand-over queued before the task ended is the last of the thread's
  // acts: whoever runs it may join the thread at once.
  thread_ = std::thread([this, work = std::move(work), alive = std::weak_ptr(alive_),
                         &dispatcher = dispatcher_]() mutable {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // What the work holds goes on this thread, before the hand-over.
    work = nullptr;
    dispatcher.Post([this, alive = std::move(alive), error = std::move(error)] {
      if (!alive.expired()) Finish(error);
    });
  });
  done_ = std::move(done);
  running_ = true;
  return true;
}

void TBackgroundTask::Finish(std::exception_ptr error) {
  thread_.join();
  const std::function<void(std::exception_ptr)> done = std::move(done_);
  done_ = nullptr;
  // `done` may run an event loop (an error box), in which this task may be
  // destroyed.
  const std::weak_ptr<const bool> alive = alive_;
  done(std::move(error));
  if (!alive.expired()) running_ = false;
}

}  // namespace talvik
