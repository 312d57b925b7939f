#include "gps/BaudSearch.h"

#include <algorithm>

#include "gps/GpsNmea.h"

namespace talvik {

namespace {

using namespace std::chrono_literals;

constexpr auto kDwell = 2000ms;
// The longest sentence, CR LF included, and ten bits a character (start,
// eight data bits, stop).
constexpr std::uint64_t kLongestSentenceBits = 82 * 10;

}  // namespace

TBaudSearch::TBaudSearch(std::uint32_t first, bool switchable) {
  order_.push_back(first);
  if (!switchable) return;
  std::vector<std::uint32_t> offered;
  for (const std::string& text : GpsBaudRates) offered.push_back(std::stoul(text));
  std::sort(offered.begin(), offered.end());
  for (std::uint32_t bauds : offered)
    if (bauds > first) order_.push_back(bauds);
  for (auto it = offered.rbegin(); it != offered.rend(); ++it)
    if (*it < first) order_.push_back(*it);
}

std::uint32_t TBaudSearch::Next() {
  at_ = (at_ + 1) % order_.size();
  return Current();
}

std::chrono::milliseconds TBaudSearch::Dwell(std::uint32_t bauds) {
  if (bauds == 0) return kDwell;
  const auto twoSentences = std::chrono::milliseconds(2 * kLongestSentenceBits * 1000 / bauds);
  return std::max<std::chrono::milliseconds>(kDwell, twoSentences);
}

bool IgnoresLineSpeed(const std::string& kernelName) {
  return kernelName.starts_with("ttyACM") || kernelName.starts_with("rfcomm");
}

}  // namespace talvik
