#pragma once

#include <gtest/gtest.h>

namespace talvik::test {

// True when the suite runs in continuous integration: CI is set (CI=true),
// to anything but empty, 0 or false.
bool InCi();

// How a missing prerequisite counts: a skip by hand, a failure in CI.
::testing::TestPartResult::Type MissingPrerequisiteResult();

}  // namespace talvik::test

// Ends a test that cannot run here for want of something outside the
// project (a package, the receiver captures, a locale, a kernel feature),
// with its reason streamed after it:
//
//   if (!dir) TALVIK_PREREQUISITE_MISSING() << "captures not found at " << path;
//
// By hand the test is skipped with that reason; in CI it fails with it, so
// that a machine without the prerequisite never passes the suite by
// skipping what it could not check.
#define TALVIK_PREREQUISITE_MISSING()                                                  \
  return ::testing::internal::AssertHelper(                                            \
             ::talvik::test::MissingPrerequisiteResult(), __FILE__, __LINE__,          \
             ::talvik::test::InCi() ? "prerequisite missing (fails because CI is set)" \
                                    : "prerequisite missing") = ::testing::Message()
