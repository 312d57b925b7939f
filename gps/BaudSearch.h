#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace talvik {

// The order in which a link tries line speeds to find a receiver's own:
// `first`, then the faster speeds of GpsBaudRates upwards (the speeds
// receivers start at today: 9600 and up), then the slower ones downwards.
// A receiver whose speed means nothing (a USB modem-class device, a
// Bluetooth link) is kept at `first`.
class TBaudSearch {
 public:
  TBaudSearch(std::uint32_t first, bool switchable);

  std::uint32_t Current() const { return order_[at_]; }
  bool Switchable() const { return order_.size() > 1; }
  // The next speed to try, round the order again after the last.
  std::uint32_t Next();
  // How long a speed is tried: two seconds, or two of the longest sentences
  // at a speed so slow that one takes more than a second.
  static std::chrono::milliseconds Dwell(std::uint32_t bauds);

 private:
  std::vector<std::uint32_t> order_;
  std::size_t at_ = 0;
};

// Whether the device of this kernel name ignores the line speed: a USB
// modem-class receiver (ttyACM) or a Bluetooth serial link (rfcomm), which
// carry the bytes at the speed of their own bus.
bool IgnoresLineSpeed(const std::string& kernelName);

}  // namespace talvik
