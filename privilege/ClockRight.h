#pragma once

#include <string>

namespace talvik {

// The one right of the system this program needs: CAP_SYS_TIME, to set the
// clock. Everything about it lives here: dropping every right from the
// window, telling whether a process or a file has it, and raising it around
// the one call that needs it.

// Drops every capability from the process: the effective, permitted,
// inheritable and ambient sets, and from the bounding set (where allowed)
// all but CAP_SYS_TIME, which a helper started from here must still be able
// to gain. Returns false when the system refused the change.
bool DropCapabilities();

// Whether a program started from this process may still gain CAP_SYS_TIME
// (it is in the bounding set).
bool ClockRightInBoundingSet();

// Whether the file at `path` carries CAP_SYS_TIME, permitted and effective.
bool FileHasClockRight(const std::string& path);

// Raises CAP_SYS_TIME into the effective set for this object's lifetime and
// puts back the previous capability state afterwards.
class TClockRightRaised {
 public:
  TClockRightRaised();
  ~TClockRightRaised();
  TClockRightRaised(const TClockRightRaised&) = delete;
  TClockRightRaised& operator=(const TClockRightRaised&) = delete;

  // 0 when the right is held, else the errno of the refusal.
  int Error() const { return error_; }

 private:
  void* previous_ = nullptr;  // the capability state before, a cap_t
  int error_ = 0;
};

}  // namespace talvik
