// How late the link's sentences are: a receiver that fills a fast line
// keeps its positions fresh, and a position that waited never sets the
// clock. Lateness is measured from instants the test and the reader stamp
// (the receiver's write, the reader's read, the handler's decoding), never
// from how long the test ran, so the bounds hold on a loaded machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gps/GpsDatePairing.h"
#include "gps/GpsNmea.h"
#include "support/FakeClock.h"
#include "support/GpsFixtures.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using test::GpsReceiverFixture;
using test::kPatience;
using test::NmeaSentence;
using Steady = std::chrono::steady_clock;
using System = std::chrono::system_clock;

// What the receiver's sentences name: the instant `sent` less the 200 ms
// a receiver usually takes to send its position (the delay the setting adds
// back), as hhmmss.sss and ddmmyy of UTC.
struct TFixTexts {
  std::string Time;
  std::string Date;
};

TFixTexts FixTexts(System::time_point sent) {
  const auto named = sent - 200ms;
  const std::time_t seconds = System::to_time_t(named);
  const auto msecs =
      std::chrono::duration_cast<std::chrono::milliseconds>(named - System::from_time_t(seconds))
          .count();
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char time[48];
  char date[48];
  std::snprintf(time, sizeof time, "%02d%02d%02d.%03d", utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(msecs < 0 ? 0 : msecs));
  std::snprintf(date, sizeof date, "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
  return {time, date};
}

std::string FixRmc(const TFixTexts& fix) {
  return NmeaSentence("$GPRMC," + fix.Time + ",A,4807.038,N,01131.000,E,0.0,0.0," + fix.Date +
                      ",,");
}

std::string FixGga(const TFixTexts& fix) {
  return NmeaSentence("$GPGGA," + fix.Time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
}

// The GGA's time field: what tells one GGA from another.
std::string TimeField(const std::string& sentence) {
  const std::size_t from = sentence.find(',') + 1;
  return sentence.substr(from, sentence.find(',', from) - from);
}

// The link's sentences decoded as the window decodes them, on the test's
// thread (its user-interface thread): each RMC gives the pairing its date,
// each GGA that pairs sets the fake clock.
struct TDecodingWindow {
  struct TGga {
    std::string Time;
    Steady::time_point Arrived;  // the reader's stamp of its "$"
    Steady::time_point Decoded;
    std::optional<double> SetOffBy;  // seconds the setting put the clock off
  };

  void Bind(TGpsNmea& link) {
    link.SetOnGPRMC([this](TGpsNmea& sender, const std::string& data) {
      const TGPRMC rmc = sender.DecodeGPRMC(data);
      if (rmc.Decoding) pairing.Rmc(data, rmc.Status, rmc.DateOfPositionFix, Steady::now());
    });
    link.SetOnGPGGA([this](TGpsNmea& sender, const std::string& data) {
      const TGPGGA gga = sender.DecodeGPGGA(data);
      if (!gga.Decoding) return;
      TGga seen{TimeField(data), sender.RaisedSentence().ArrivedSteady, Steady::now(), {}};
      const std::optional<TDateTime> utc =
          pairing.Gga(gga.UTCtimeOfPositionFix, Steady::now(), sender.RaisedSentenceAge());
      if (utc && clock.SetUtc(DecodeDateTime(*utc), kGpsTimeUncertainty))
        seen.SetOffBy = clock.OffsetSeconds();
      ggas.push_back(seen);
    });
  }

  TGpsDatePairing pairing;
  test::FakeClock clock;
  std::vector<TGga> ggas;
};

class GpsLateness : public ::testing::Test {
 protected:
  void SetUp() override {
    rx.Attach(link);
    window.Bind(link);
    ASSERT_TRUE(link.Open());
  }

  bool AwaitGgas(std::size_t count) {
    return rx.Dispatcher.RunUntil([&] { return window.ggas.size() >= count; }, kPatience);
  }

  GpsReceiverFixture rx;
  TGpsNmea link;
  TDecodingWindow window;
};

// 11 520 bytes a second (115 200 baud, or a modem-class receiver that
// ignores the speed) of short lines, with an RMC and a GGA every second:
// every GGA is decoded within 100 ms of its writing, and every setting is
// within 250 ms of the true time.
TEST_F(GpsLateness, AFullFastLineKeepsEveryPositionFresh) {
  constexpr double kBytesPerSecond = 11'520;
  constexpr auto kRun = 5s;
  // A short line that passes its checksum and is no sentence the link hands
  // over, as receivers' VTG, TXT or proprietary lines are.
  const std::string filler = NmeaSentence("$GPTXT,01,01,02,ok");

  std::mutex mutex;
  std::map<std::string, Steady::time_point> ggaWritten;  // by time field
  bool writerFailed = false;
  std::atomic<bool> receiverDone = false;
  std::jthread receiver([&] {
    const Steady::time_point start = Steady::now();
    double sent = 0;
    Steady::time_point nextFix = start + 300ms;
    for (Steady::time_point now = start; now - start < kRun; now = Steady::now()) {
      bool ok = true;
      if (now >= nextFix) {
        const TFixTexts fix = FixTexts(System::now());
        const std::string rmc = FixRmc(fix);
        const std::string gga = FixGga(fix);
        ok = rx.Pty.Write(rmc);
        {
          std::lock_guard lock(mutex);
          ggaWritten[fix.Time] = Steady::now();
        }
        ok = ok && rx.Pty.Write(gga);
        sent += static_cast<double>(rmc.size() + gga.size());
        nextFix += 1s;
      }
      const double due = kBytesPerSecond * std::chrono::duration<double>(now - start).count();
      while (ok && sent < due) {
        ok = rx.Pty.Write(filler);
        sent += static_cast<double>(filler.size());
      }
      if (!ok) {
        std::lock_guard lock(mutex);
        writerFailed = true;
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    receiverDone = true;
    rx.Dispatcher.Post([] {});  // wakes the user-interface thread to see it
  });
  // The user-interface thread serves the link all along.
  rx.Dispatcher.RunUntil([&] { return receiverDone.load(); }, kPatience + kRun);
  receiver.join();

  std::map<std::string, Steady::time_point> written;
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(writerFailed) << "the line stopped taking bytes";
    written = ggaWritten;
  }
  ASSERT_GE(written.size(), 2u);
  ASSERT_TRUE(AwaitGgas(written.size())) << window.ggas.size() << " of " << written.size();
  ASSERT_EQ(window.ggas.size(), written.size());
  for (const TDecodingWindow::TGga& gga : window.ggas) {
    SCOPED_TRACE("GGA of " + gga.Time);
    ASSERT_TRUE(written.contains(gga.Time));
    const auto ms = [](Steady::duration d) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    EXPECT_LT(gga.Decoded - written[gga.Time], 100ms)
        << "read " << ms(gga.Arrived - written[gga.Time]) << " ms after its writing, decoded "
        << ms(gga.Decoded - gga.Arrived) << " ms after that";
    ASSERT_TRUE(gga.SetOffBy.has_value()) << "set nothing";
    EXPECT_LT(std::abs(*gga.SetOffBy), 0.250) << "the setting was off by " << *gga.SetOffBy << " s";
  }
}

// A position that waited more than a second for the user-interface thread
// sets nothing; the next one, fresh, sets the clock.
TEST_F(GpsLateness, APositionThatWaitedOverASecondSetsNothingTheNextOneDoes) {
  const Steady::time_point written = Steady::now();
  const TFixTexts late = FixTexts(System::now());
  ASSERT_TRUE(rx.Pty.Write(FixRmc(late) + FixGga(late)));
  // The user-interface thread busy elsewhere for over a second.
  std::this_thread::sleep_for(1100ms);
  ASSERT_TRUE(AwaitGgas(1));
  ASSERT_GT(window.ggas[0].Decoded - written, kGpsSentenceMaxAge);
  EXPECT_FALSE(window.ggas[0].SetOffBy.has_value()) << "a position over a second old set the clock";

  const TFixTexts fresh = FixTexts(System::now());
  ASSERT_TRUE(rx.Pty.Write(FixRmc(fresh) + FixGga(fresh)));
  ASSERT_TRUE(AwaitGgas(2));
  ASSERT_TRUE(window.ggas[1].SetOffBy.has_value()) << "the fresh position set nothing";
  EXPECT_LT(std::abs(*window.ggas[1].SetOffBy), 0.250);
  EXPECT_EQ(window.clock.Writes().size(), 1u);
}

}  // namespace
}  // namespace talvik
