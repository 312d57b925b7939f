#include "gps/SatellitesInView.h"

#include <algorithm>
#include <map>
#include <utility>

#include "common/NumberText.h"
#include "gps/NmeaFields.h"

namespace talvik {

namespace {

// "$", the talker, the kind; then the number of sentences of the series,
// this one's number, the total, four fields per satellite and, from NMEA
// 4.11 on, the signal.
constexpr std::size_t kSentenceCountField = 1;
constexpr std::size_t kSentenceNumberField = 2;
constexpr std::size_t kFirstSatelliteField = 4;
constexpr std::size_t kFieldsPerSatellite = 4;

constexpr std::string_view kCombinedTalker = "GN";

std::string SignalOf(const std::vector<std::string>& fields) {
  if (fields.size() <= kFirstSatelliteField) return {};
  const std::size_t after = fields.size() - kFirstSatelliteField;
  return after % kFieldsPerSatellite == 1 ? fields.back() : std::string();
}

}  // namespace

void TSatellitesInView::Forget() {
  open_ = {};
  current_.clear();
  previous_.clear();
}

int TSatellitesInView::Gsv(std::string_view sentence, std::uint8_t total) {
  std::vector<std::string> fields;
  SplitNmeaFields(sentence, fields);
  const int sentences = StrToIntDef(NmeaField(fields, kSentenceCountField), 1);
  const int number = StrToIntDef(NmeaField(fields, kSentenceNumberField), 1);
  // The next sentence of the series going on, whatever its talker, counts
  // for that series: its satellites are among the series' total.
  if (number > 1 && number == open_.Last + 1 && sentences == open_.Sentences &&
      total == open_.Total) {
    open_.Last = number;
    return Count();
  }
  TSeries series{std::string(sentence.substr(1, 2)), SignalOf(fields), total};
  open_ = {sentences, number, total};
  const bool first = number == 1;
  auto same = [&](const TSeries& s) {
    return s.Talker == series.Talker && s.Signal == series.Signal;
  };
  auto seen = std::find_if(current_.begin(), current_.end(), same);
  if (first && seen != current_.end()) {
    previous_ = std::move(current_);
    current_.clear();
    seen = current_.end();
  }
  if (seen != current_.end())
    seen->Total = series.Total;
  else
    current_.push_back(std::move(series));
  return Count();
}

int TSatellitesInView::Count() const {
  // Each talker's largest series: of the cycle going on, else of the one
  // before.
  std::map<std::string, int> byTalker;
  std::map<std::string, bool> inCurrent;
  for (const TSeries& s : current_) {
    int& most = byTalker[s.Talker];
    most = std::max(most, s.Total);
    inCurrent[s.Talker] = true;
  }
  for (const TSeries& s : previous_) {
    if (inCurrent.contains(s.Talker)) continue;
    int& most = byTalker[s.Talker];
    most = std::max(most, s.Total);
  }
  int combined = 0;
  int systems = 0;
  for (const auto& [talker, most] : byTalker) {
    if (talker == kCombinedTalker)
      combined = most;
    else
      systems += most;
  }
  return std::max(combined, systems);
}

}  // namespace talvik
