#pragma once

namespace talvik {

// The one right of the system this program needs: CAP_SYS_TIME, to set the
// clock. Everything about it lives here: keeping it, telling whether the
// process has it, and raising it around the one call that needs it.

// Drops every capability except CAP_SYS_TIME from the process: from the
// bounding set (where allowed), the ambient, inheritable and effective sets,
// and from the permitted set. CAP_SYS_TIME stays permitted when it was;
// TClockRightRaised makes it effective only around the clock's call.
// Returns false when the system refused the change.
bool KeepOnlyClockRight();

// Whether the process holds CAP_SYS_TIME or may raise it (effective or
// permitted).
bool CanSetClock();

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
