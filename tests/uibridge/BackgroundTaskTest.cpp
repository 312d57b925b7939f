#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/GpsFixtures.h"
#include "uibridge/BackgroundTask.h"

namespace talvik {
namespace {

using test::kPatience;
using test::TestDispatcher;

// A gate a work waits at until the test opens it, or the task's cancel does.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  // Waits until opened; false when the patience ran out first.
  bool Pass() {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, kPatience, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Where a task's work and its end ran, and with what error.
struct Trace {
  std::thread::id WorkThread;
  std::thread::id DoneThread;
  bool Done = false;
  std::string Error;
};

std::function<void(std::exception_ptr)> Record(Trace& trace) {
  return [&trace](std::exception_ptr error) {
    trace.DoneThread = std::this_thread::get_id();
    trace.Done = true;
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      trace.Error = e.what();
    }
  };
}

TEST(BackgroundTaskTest, WorkRunsOnAThreadOfItsOwnAndItsEndComesBackHere) {
  TestDispatcher dispatcher;
  Gate gate;
  TBackgroundTask task(dispatcher, [&] { gate.Open(); });
  Trace trace;
  ASSERT_TRUE(task.Start(
      [&] {
        trace.WorkThread = std::this_thread::get_id();
        gate.Pass();
      },
      Record(trace)));
  EXPECT_TRUE(task.Running());

  // A second task while the first runs: refused, its work never runs.
  bool secondRan = false;
  EXPECT_FALSE(
      task.Start([&] { secondRan = true; }, [&](std::exception_ptr) { secondRan = true; }));
  EXPECT_TRUE(task.Running());

  gate.Open();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return trace.Done; }, kPatience));
  EXPECT_FALSE(task.Running());
  EXPECT_NE(trace.WorkThread, std::this_thread::get_id());
  EXPECT_EQ(trace.DoneThread, std::this_thread::get_id());
  EXPECT_EQ(trace.Error, "");
  EXPECT_FALSE(secondRan);

  // Once ended, the next one starts.
  Trace next;
  ASSERT_TRUE(task.Start([] {}, Record(next)));
  ASSERT_TRUE(dispatcher.RunUntil([&] { return next.Done; }, kPatience));
  EXPECT_FALSE(task.Running());
}

TEST(BackgroundTaskTest, TheWorksErrorReachesItsEnd) {
  TestDispatcher dispatcher;
  TBackgroundTask task(dispatcher, {});
  Trace trace;
  ASSERT_TRUE(
      task.Start([] { throw std::runtime_error("Erreur de socket n° 110"); }, Record(trace)));
  ASSERT_TRUE(dispatcher.RunUntil([&] { return trace.Done; }, kPatience));
  EXPECT_EQ(trace.Error, "Erreur de socket n° 110");
  EXPECT_FALSE(task.Running());
}

// An end that shows an error box runs an event loop: what arrives there (a
// tick of the automatic mode) finds the task still running.
TEST(BackgroundTaskTest, ItRunsUntilItsEndHasReturned) {
  TestDispatcher dispatcher;
  TBackgroundTask task(dispatcher, {});
  bool startedInside = true;
  bool runningInside = false;
  bool done = false;
  ASSERT_TRUE(task.Start([] {},
                         [&](std::exception_ptr) {
                           runningInside = task.Running();
                           startedInside = task.Start([] {}, [](std::exception_ptr) {});
                           done = true;
                         }));
  ASSERT_TRUE(dispatcher.RunUntil([&] { return done; }, kPatience));
  EXPECT_TRUE(runningInside);
  EXPECT_FALSE(startedInside);
  EXPECT_FALSE(task.Running());
}

// The window closes mid-exchange: the work is cancelled and waited for, and
// its end, handed over or not yet, never runs.
TEST(BackgroundTaskTest, DestroyedWhileItRunsItCancelsWaitsAndShowsNothing) {
  struct Row {
    const char* Name;
    bool WorkEndedFirst;  // the hand-over is already queued
  };
  for (const Row& r : {Row{"work in progress", false}, Row{"hand-over queued", true}}) {
    SCOPED_TRACE(r.Name);
    TestDispatcher dispatcher;
    Gate gate;
    Gate workEnded;
    bool workCancelled = false;
    int cancels = 0;
    Trace trace;
    {
      TBackgroundTask task(dispatcher, [&] {
        ++cancels;
        gate.Open();
      });
      ASSERT_TRUE(task.Start(
          [&] {
            workCancelled = !r.WorkEndedFirst;
            if (!r.WorkEndedFirst) gate.Pass();
            workEnded.Open();
          },
          Record(trace)));
      if (r.WorkEndedFirst) {
        // Queued, and left there.
        ASSERT_TRUE(workEnded.Pass());
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (dispatcher.PendingCount() == 0 && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(dispatcher.PendingCount(), 1u);
      }
    }
    // The thread has ended: what it wrote is seen without a lock.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(workCancelled, !r.WorkEndedFirst);
    dispatcher.RunPending();
    EXPECT_FALSE(trace.Done);
  }
}

// An end may close the window, and the task with it, from its error box.
TEST(BackgroundTaskTest, ItsEndMayDestroyIt) {
  TestDispatcher dispatcher;
  auto task = std::make_unique<TBackgroundTask>(dispatcher, [] {});
  bool done = false;
  ASSERT_TRUE(task->Start([] {},
                          [&](std::exception_ptr) {
                            task.reset();
                            done = true;
                          }));
  ASSERT_TRUE(dispatcher.RunUntil([&] { return done; }, kPatience));
  EXPECT_EQ(task, nullptr);
}

}  // namespace
}  // namespace talvik
