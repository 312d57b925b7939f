#include "support/Prerequisite.h"

#include <cstdlib>
#include <string_view>

namespace talvik::test {

bool InCi() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string_view value(ci);
  return !value.empty() && value != "0" && value != "false";
}

::testing::TestPartResult::Type MissingPrerequisiteResult() {
  return InCi() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

}  // namespace talvik::test
