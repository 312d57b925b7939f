#include "chronyfeed/CycleSampler.h"

#include <cmath>
#include <string>
#include <vector>

#include "common/Errors.h"
#include "gps/NmeaDecoders.h"
#include "gps/NmeaFields.h"

namespace talvik {

namespace {

using namespace std::chrono;

// The time field (field 1 of RMC and GGA) as milliseconds of the day, when
// it names the time in full: hhmmss, then optionally "." and digits.
// `onTheSecond` tells whether those digits are all zeros. Read exactly, and
// not with ParseNmeaTime, whose rule reads an empty field as midnight and
// drops a fraction of fewer than three digits ("123519.50" is 12:35:19.000
// there): a sample from either would be a cycle chronyd takes up to a day,
// or half a second, wrong.
std::optional<long long> TimeFieldMsecs(std::string_view sentence, bool& onTheSecond) {
  const std::size_t comma = sentence.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view field = sentence.substr(comma + 1);
  field = field.substr(0, field.find(','));
  if (field.size() < 6) return std::nullopt;
  int digits[6];
  for (int i = 0; i < 6; ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    digits[i] = field[i] - '0';
  }
  const int h = digits[0] * 10 + digits[1];
  const int m = digits[2] * 10 + digits[3];
  const int s = digits[4] * 10 + digits[5];
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  long long fractionMs = 0;
  onTheSecond = true;
  if (field.size() > 6) {
    if (field[6] != '.') return std::nullopt;
    long long scale = 100;
    for (std::size_t i = 7; i < field.size(); ++i) {
      if (field[i] < '0' || field[i] > '9') return std::nullopt;
      if (field[i] != '0') onTheSecond = false;
      fractionMs += (field[i] - '0') * scale;
      scale /= 10;
    }
  }
  return ((h * 60LL + m) * 60 + s) * 1000 + fractionMs;
}

// Bytes the sentence took on the line: the cut text, "*", two checksum
// digits, CR LF.
std::size_t LineBytes(std::string_view data) { return data.size() + 5; }

}  // namespace

nanoseconds ByteTime(std::uint32_t bauds) {
  return nanoseconds(10'000'000'000LL / (bauds == 0 ? 4800 : bauds));
}

void TCycleSampler::NoteArrival(const TNmeaFrame& s) {
  const nanoseconds silence =
      lastEnd_ ? duration_cast<nanoseconds>(s.ArrivedSteady - *lastEnd_) : nanoseconds::max();
  if (!candidate_ || silence > candidateSilence_) {
    candidate_ = TArrival{s.ArrivedSystem, s.ArrivedSteady};
    candidateSilence_ = silence;
  }
  lastEnd_ = s.ArrivedSteady + byteTime_ * static_cast<long long>(LineBytes(s.Data));
}

void TCycleSampler::StartCycle(long long msecsOfDay, bool onTheSecond) {
  // Only a cycle that followed one of this opening had its start seen: the
  // first may have begun before the port was open.
  const bool startSeen = sawTimed_ && candidate_ && candidateSilence_ >= kCycleSilence;
  cycleMsecs_ = msecsOfDay;
  cycleStart_ = startSeen ? candidate_ : std::nullopt;
  cycleDone_ = !startSeen || !onTheSecond;
}

std::optional<TSockSample> TCycleSampler::Sample(steady_clock::time_point now) {
  const TTime time = static_cast<double>(*cycleMsecs_) / static_cast<double>(kMsecsPerDay);
  // The sample stands for the instant its cycle came, however long the
  // sentence then waited: its age does not count here.
  const std::optional<TDateTime> paired = dates_.Gga(time, now, steady_clock::duration::zero());
  if (!paired) return std::nullopt;
  // The pairing adds a lateness of its own, less than the rest of the day
  // for a cycle on a whole second: the whole days below it are the date.
  const long long day = static_cast<long long>(std::floor(*paired - time));
  cycleDone_ = true;
  const system_clock::time_point second{duration_cast<system_clock::duration>(
      seconds((day - static_cast<long long>(kUnixEpochDay)) * 86'400) +
      milliseconds(*cycleMsecs_))};
  return MakeSockSample(cycleStart_->System, second);
}

std::optional<TSockSample> TCycleSampler::Sentence(const TNmeaFrame& s) {
  const bool rmc = s.Kind == TNmeaSentence::GPRMC;
  const bool gga = s.Kind == TNmeaSentence::GPGGA;
  bool onTheSecond = false;
  const std::optional<long long> msecs =
      rmc || gga ? TimeFieldMsecs(s.Data, onTheSecond) : std::nullopt;

  NoteArrival(s);
  if (msecs) {
    if (*msecs != cycleMsecs_) StartCycle(*msecs, onTheSecond);
    sawTimed_ = true;
    candidate_.reset();
    candidateSilence_ = nanoseconds(0);
  }

  bool fix = false;
  try {
    if (rmc) {
      const TGPRMC record = DecodeRmc(s.Data);
      dates_.Rmc(s.Data, record.Decoding && record.Status, record.DateOfPositionFix,
                 s.ArrivedSteady);
      fix = record.Decoding && record.Status;
    } else if (gga) {
      const TGPGGA record = DecodeGga(s.Data);
      fix = record.Decoding && record.PositionFixIndicator != 0;
    }
  } catch (const EConvertError&) {
    // A date or time out of range: no fix to speak of.
    if (rmc) dates_.Forget();
  }
  if (!msecs || cycleDone_) return std::nullopt;
  if (!fix) {
    cycleDone_ = true;  // a void fix voids the whole cycle
    return std::nullopt;
  }
  return Sample(s.ArrivedSteady);
}

}  // namespace talvik
