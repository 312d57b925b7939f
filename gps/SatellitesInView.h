#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvik {

// Satellites in view from the GSV series of every talker, each system
// counted once: the sum of each talker's series total of the latest cycle
// ($GPGSV of 8 and $GLGSV of 5 give 13).
//
// A receiver may send a series per signal of a system (NMEA 4.11: the
// signal's number ends each sentence), each listing that system's
// satellites again: a talker counts the largest of its series. "GN"
// (several systems together) counts for the systems it covers: against the
// others' sum, the larger of the two counts. A series whose sentences
// change talker on the way (a Trimble sends one series of 13 as $GPGSV 1
// and 2, $GLGSV 3 and $GAGSV 4) is one series, its first sentence's. A
// cycle ends when a series
// comes again (its first sentence, from the same talker and signal); until
// the next one ends, the series of the cycle before still count, so that a
// system shows while its series of the new cycle is still to come, and one
// whose series stop goes after a cycle without them.
class TSatellitesInView {
 public:
  // One decoded GSV sentence (its cut text, for its talker, sentence number
  // and signal) with its total of satellites in view. Returns the count to
  // show.
  int Gsv(std::string_view sentence, std::uint8_t total);
  // A new opening: no series seen.
  void Forget();

 private:
  struct TSeries {
    std::string Talker;
    std::string Signal;  // empty when the sentences name none
    int Total = 0;
  };
  // Where the series going on stands: its count of sentences, the last
  // one's number, its total.
  struct TOpenSeries {
    int Sentences = 0;
    int Last = 0;
    int Total = -1;
  };
  int Count() const;

  TOpenSeries open_;
  std::vector<TSeries> current_;   // of the cycle going on
  std::vector<TSeries> previous_;  // of the cycle before
};

}  // namespace talvik
