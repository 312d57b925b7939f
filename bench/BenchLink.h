#pragma once

#include <string>

#include "gps/GpsNmea.h"
#include "support/GpsFixtures.h"
#include "support/SysfsFixture.h"

namespace talvik::bench {

// The program's link reading a receiver on `device` (a pseudo-terminal's
// device side) listed as ttyUSB0 = COM33 in a private sysfs tree, at 4800
// baud, its hand-overs posted to `dispatcher` and decoded there as the
// window's handlers decode them, each counted.
class TBenchLink {
 public:
  TBenchLink(const std::string& device, test::TestDispatcher& dispatcher);
  TGpsNmea& Link() { return link_; }
  // Sentence events raised so far.
  long long Sentences() const { return sentences_; }

 private:
  test::SysfsFixture sysfs_;
  TGpsNmea link_;
  long long sentences_ = 0;
};

}  // namespace talvik::bench
