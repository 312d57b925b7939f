// Receivers of several satellite systems: every talker's sentences reach
// the same events, a sentence sent under two talkers in one cycle counts
// once, and satellites in view add up each system once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/NumberText.h"
#include "gps/GpsNmea.h"
#include "gps/NmeaDoubles.h"
#include "gps/NmeaFields.h"
#include "gps/SatellitesInView.h"
#include "support/GpsFixtures.h"
#include "support/Prerequisite.h"

namespace talvik {
namespace {

using test::EventNames;
using test::GpsReceiverFixture;
using test::kPatience;
using test::NmeaSentence;

const char* const kTalkers[] = {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "GI"};

std::string Rmc(const std::string& talker, const std::string& time) {
  return "$" + talker + "RMC," + time + ",A,4807.038,N,01131.000,E,0.0,0.0,150626,,";
}
std::string Gga(const std::string& talker, const std::string& time, const char* inUse = "08") {
  return "$" + talker + "GGA," + time + ",4807.038,N,01131.000,E,1," + inUse + ",0.9,545.4,M,,M,,";
}

// Every talker's RMC, GGA, GSA and GSV go through the pseudo-terminal to
// the link's four events, cut as a $GP sentence is, and in their order.
TEST(GnssTalkers, EveryTalkerReachesTheSameFourEvents) {
  GpsReceiverFixture rx;
  TGpsNmea link;
  rx.Attach(link);
  ASSERT_TRUE(link.Open());
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < std::size(kTalkers); ++i) {
    const std::string talker = kTalkers[i];
    // Each talker's own second: none is a double of another.
    const std::string t = "1200" + std::to_string(10 + i);
    bodies.push_back(Rmc(talker, t));
    bodies.push_back(Gga(talker, t));
    bodies.push_back("$" + talker + "GSA,A,3,04,05,,,,,,,,,,," + std::to_string(i));
    bodies.push_back("$" + talker + "GSV,1,1,03,01,40,083," + std::to_string(40 + i));
  }
  std::string bytes;
  for (const std::string& body : bodies) bytes += NmeaSentence(body);
  ASSERT_TRUE(rx.Pty.Write(bytes));
  ASSERT_TRUE(rx.Dispatcher.RunUntil([&] { return rx.Events.Sentences().size() >= bodies.size(); },
                                     kPatience));
  const std::vector<test::RecordedEvent> got = rx.Events.Sentences();
  ASSERT_EQ(got.size(), bodies.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(bodies[i]);
    EXPECT_EQ(got[i].Name, bodies[i].substr(3, 3));
    EXPECT_EQ(got[i].Data, bodies[i]);
  }
  // The decoders read them all alike.
  EXPECT_TRUE(link.DecodeGPGGA(Gga("GB", "120000")).Decoding);
  EXPECT_EQ(link.DecodeGPGSV("$GLGSV,1,1,05").TotalNumberSatellitesInView, 5);
}

// Which sentences of a stream are raised: a double (the same sentence of a
// cycle under another talker) is not.
TEST(GnssTalkers, ASentenceSentUnderTwoTalkersInOneCycleCountsOnce) {
  struct Row {
    const char* Name;
    std::vector<std::string> Stream;
    std::vector<bool> Raised;
  };
  const std::string gsv = "GSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45";
  const Row rows[] = {
      {"the same RMC as $GPRMC and $GNRMC",
       {Rmc("GP", "120000"), Rmc("GN", "120000")},
       {true, false}},
      // Each talker's own satellites in use: the fields differ, the cycle is one.
      {"GGA under GP and GA, each with its own satellites",
       {Gga("GP", "043539.00", "05"), Gga("GA", "043539.00", "01")},
       {true, false}},
      {"the next cycle is raised again",
       {Gga("GP", "120000"), Gga("GN", "120000"), Gga("GP", "120001"), Gga("GN", "120001")},
       {true, false, true, false}},
      {"RMC and GGA interleaved",
       {Gga("GP", "120000"), Rmc("GP", "120000"), Gga("GN", "120000"), Rmc("GN", "120000")},
       {true, true, false, false}},
      {"one talker repeating itself is no double",
       {Rmc("GN", "120000"), Rmc("GN", "120000")},
       {true, true}},
      {"without a time no cycle is named", {Rmc("GP", ""), Rmc("GN", "")}, {true, true}},
      {"a later second from another talker",
       {Gga("GP", "120000"), Gga("GN", "120001")},
       {true, true}},
      {"a GSV series sent under two talkers", {"$GP" + gsv, "$GN" + gsv}, {true, false}},
      {"each system's own GSV",
       {"$GP" + gsv, "$GLGSV,1,1,05,65,12,031,,70,51,062,38"},
       {true, true}},
      {"a GSA under two talkers",
       {"$GPGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1", "$GNGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1"},
       {true, false}},
      {"one GSA per system of a combined solution",
       {"$GNGSA,A,3,04,05,,,,,,,,,,,2.5,1.3,2.1", "$GNGSA,A,3,66,67,,,,,,,,,,,2.5,1.3,2.1"},
       {true, true}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TNmeaDoubles doubles;
    std::vector<bool> raised;
    for (const std::string& body : r.Stream) {
      const TNmeaFrame frame = FrameNmeaLine(NmeaSentence(body));
      ASSERT_NE(frame.Kind, TNmeaSentence::None) << body;
      raised.push_back(!doubles.IsDouble(frame));
    }
    EXPECT_EQ(raised, r.Raised);
    // A new opening has taken nothing.
    doubles.Forget();
    EXPECT_FALSE(doubles.IsDouble(FrameNmeaLine(NmeaSentence(r.Stream.back()))));
  }
}

// Through the link: the double raises nothing, so no handler sees it.
TEST(GnssTalkers, TheLinkRaisesADoubleOnceAndAgainAfterReopening) {
  GpsReceiverFixture rx;
  TGpsNmea link;
  rx.Attach(link);
  const std::string stream = NmeaSentence(Rmc("GP", "120000")) + NmeaSentence(Rmc("GN", "120000")) +
                             NmeaSentence(Gga("GP", "120000")) + NmeaSentence(Gga("GN", "120000"));
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "first opening" : "second opening");
    rx.Events.Events.clear();
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(rx.Pty.Write(stream + NmeaSentence("$GPGSV,1,1,00")));
    ASSERT_TRUE(rx.Dispatcher.RunUntil(
        [&] { return EventNames(rx.Events.Sentences()).ends_with("GSV "); }, kPatience));
    EXPECT_EQ(EventNames(rx.Events.Sentences()), "RMC GGA GSV ");
    ASSERT_TRUE(link.Close());
  }
}

// Satellites in view, after each GSV sentence of a stream.
TEST(GnssTalkers, SatellitesInViewCountEachSystemOnce) {
  struct Row {
    const char* Name;
    std::vector<std::pair<std::string, int>> Stream;  // sentence, its total
    std::vector<int> Shown;
  };
  const Row rows[] = {
      {"GPS alone", {{"$GPGSV,2,1,08", 8}, {"$GPGSV,2,2,08", 8}}, {8, 8}},
      {"GPS 8 and GLONASS 5",
       {{"$GPGSV,2,1,08", 8}, {"$GPGSV,2,2,08", 8}, {"$GLGSV,1,1,05", 5}},
       {8, 8, 13}},
      {"four systems, one series each, in the u-blox M9N's manner",
       {{"$GPGSV,4,1,16,02,11,057,,07,33,214,,11,25,071,27,18,44,103,,1", 16},
        {"$GLGSV,3,1,10,65,12,031,,70,51,062,38,71,47,159,42,79,11,201,24,1", 10},
        {"$GAGSV,3,1,10,04,48,137,41,11,39,082,37,19,12,186,,24,04,029,,7", 10},
        {"$GBGSV,2,1,07,06,03,251,,09,05,317,,21,72,048,43,33,26,122,31,1", 7}},
       {16, 26, 36, 43}},
      // Until a system's series of the new cycle comes, the last one counts:
      // the count does not dip at each cycle's start.
      {"the next cycle replaces each system's count as it comes",
       {{"$GPGSV,1,1,08", 8}, {"$GLGSV,1,1,05", 5}, {"$GPGSV,1,1,09", 9}, {"$GLGSV,1,1,04", 4}},
       {8, 13, 14, 13}},
      {"a system that stops goes after a cycle without it",
       {{"$GPGSV,1,1,08", 8}, {"$GLGSV,1,1,05", 5}, {"$GPGSV,1,1,08", 8}, {"$GPGSV,1,1,08", 8}},
       {8, 13, 13, 8}},
      // One series per signal, each listing the same satellites again.
      {"a series per signal counts the largest",
       {{"$GPGSV,1,1,03,01,40,083,46,02,17,308,41,12,07,344,39,1", 3},
        {"$GPGSV,1,1,02,01,40,083,40,02,17,308,38,6", 2},
        {"$GLGSV,1,1,01,65,12,031,,1", 1}},
       {3, 3, 4}},
      {"a combined series covers the systems",
       {{"$GPGSV,1,1,08", 8}, {"$GLGSV,1,1,05", 5}, {"$GNGSV,1,1,13", 13}},
       {8, 13, 13}},
      // One series of 13 whose sentences change talker on the way.
      {"a series across talkers, as the Trimble R2 sends it",
       {{"$GPGSV,4,1,13,21,35,047,37,8,42,311,42,5,51,192,45,27,64,349,49", 13},
        {"$GPGSV,4,2,13,14,58,086,47,2,31,252,44", 13},
        {"$GLGSV,4,3,13,76,49,025,51,77,60,243,49,75,47,327,49,80,74,114,50", 13},
        {"$GAGSV,4,4,13,17,79,352,43,2,41,223,42,6,27,311,44", 13},
        {"$GPGSV,4,1,13,21,35,047,36,8,42,311,43,5,51,192,44,27,64,349,50", 13},
        {"$GLGSV,4,3,12,76,49,025,51,77,60,243,49,75,47,327,49,80,74,114,50", 12}},
       {13, 13, 13, 13, 13, 25}},
      {"a combined series alone", {{"$GNGSV,2,1,12", 12}, {"$GNGSV,2,2,12", 12}}, {12, 12}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TSatellitesInView satellites;
    std::vector<int> shown;
    for (const auto& [sentence, total] : r.Stream)
      shown.push_back(satellites.Gsv(sentence, static_cast<std::uint8_t>(total)));
    EXPECT_EQ(shown, r.Shown);
    satellites.Forget();
    EXPECT_EQ(satellites.Gsv("$GLGSV,1,1,05", 5), 5) << "a new opening starts afresh";
  }
}

// Every real capture through the link, its GSV sentences counted as the
// window counts them: no RMC is raised twice for one cycle, and the
// satellites in view never pass the satellites the capture's GSV sentences
// list (each system's own once), the receivers of several systems showing
// their whole count and no more.
TEST(GnssTalkersOnCaptures, NoCaptureCountsAGsvOrAnRmcTwice) {
  namespace fs = std::filesystem;
  const fs::path dir = TALVIK_NMEA_DIR;
  if (!fs::is_directory(dir)) {
    TALVIK_PREREQUISITE_MISSING() << "receiver captures not found at "
                                  << dir.lexically_normal().string()
                                  << " (they sit beside the project, in ../shared/data/nmea)";
  }
  // The most the capture's satellites in view reach (each system's series
  // once): the u-blox M9N's four systems, the Trimble's series of one total
  // spread over three talkers.
  const std::map<std::string, int> largest = {
      {"gpsd-ublox-neo-m9n-nmea.log", 16 + 10 + 10 + 7},
      {"nmeaparser-TrimbleR2SampleData.txt", 14},
  };
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".log") && !name.ends_with(".txt")) continue;
    SCOPED_TRACE(name);
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});

    GpsReceiverFixture rx;
    TGpsNmea link;
    rx.Attach(link);
    ASSERT_TRUE(link.Open());
    // Written while this thread serves the link, as a window would.
    std::atomic<bool> written = false;
    std::jthread receiver(
        [&] { written = rx.Pty.Write(bytes + "\r\n" + NmeaSentence("$GPGSA,M,end")); });
    ASSERT_TRUE(rx.Dispatcher.RunUntil(
        [&] {
          const auto& events = rx.Events.Events;
          return !events.empty() && events.back().Data == "$GPGSA,M,end";
        },
        kPatience));
    receiver.join();
    ASSERT_TRUE(written);

    TSatellitesInView satellites;
    std::set<std::pair<std::string, int>> listed;  // talker and satellite number
    std::string lastRmcTime;
    int most = 0;
    for (const test::RecordedEvent& e : rx.Events.Sentences()) {
      std::vector<std::string> fields;
      SplitNmeaFields(e.Data, fields);
      if (e.Name == "RMC") {
        const std::string time = NmeaField(fields, 1);
        EXPECT_TRUE(time.empty() || time != lastRmcTime) << "RMC raised twice: " << e.Data;
        lastRmcTime = time;
      }
      if (e.Name != "GSV") continue;
      for (std::size_t i = 4; i < fields.size(); i += 4) {
        if (!fields[i].empty()) listed.insert({e.Data.substr(1, 2), StrToIntDef(fields[i], -1)});
      }
      most = std::max(most,
                      satellites.Gsv(e.Data, link.DecodeGPGSV(e.Data).TotalNumberSatellitesInView));
    }
    // A capture may start in the middle of a series: the satellites it
    // lists in all.
    EXPECT_LE(most, static_cast<int>(listed.size()));
    const auto known = largest.find(name);
    if (known != largest.end()) {
      EXPECT_EQ(most, known->second);
    }
  }
  EXPECT_EQ(files, 19u);
}

}  // namespace
}  // namespace talvik
