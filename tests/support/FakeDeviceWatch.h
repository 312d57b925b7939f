#pragma once

#include "serial/SerialDeviceWatch.h"

namespace talvik::test {

// A device watch the test drives: Signal() makes its descriptor readable,
// as a device appearing or going does, and the next TakeChanges reports a
// change. Counts the times its changes were taken.
class FakeDeviceWatch : public ISerialDeviceWatch {
 public:
  FakeDeviceWatch();
  ~FakeDeviceWatch() override;
  FakeDeviceWatch(const FakeDeviceWatch&) = delete;
  FakeDeviceWatch& operator=(const FakeDeviceWatch&) = delete;

  void Signal();
  int Taken() const { return taken_; }

  int Descriptor() const override { return read_; }
  bool TakeChanges() override;

 private:
  int read_ = -1;
  int write_ = -1;
  int taken_ = 0;
};

}  // namespace talvik::test
