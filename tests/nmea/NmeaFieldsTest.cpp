/*
 * Pins down how SplitNmeaFields cuts receiver text into fields and how NmeaField reads past the
 * last one. One table of cases serves two tests, first without a limit and then with limits around
 * the field count. The output vector starts with a stale entry, so a call that adds to it instead
 * of replacing its content fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "gps/NmeaFields.h"

namespace talvik {
namespace {

using namespace std::string_literals;

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> fields;
};

// A comma at the very end opens one more empty field, so "a, b,,c d," gives six; a comma followed
// only by blanks does not, so "a, " gives one. The s suffix keeps the bytes after a NUL.
const SplitCase kSplitCases[] = {
    {"blanks and commas", "a, b,,c d,", {"a", "b", "", "c", "d", ""}},
    {"leading controls skipped", " \t\r a,b", {"a", "b"}},
    {"blanks around a comma", "a ,  , b", {"a", "", "b"}},
    {"lone comma", ",", {"", ""}},
    {"empty text", "", {}},
    {"comma then blanks at the end", "a, ", {"a"}},
    {"quoted comma", "\"a,b\",c", {"a,b", "c"}},
    {"doubled quote", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
    {"quoted blanks kept", "\" a b \",c", {" a b ", "c"}},
    {"empty quoted", "\"\" ,x", {"", "x"}},
    {"no closing quote", "\"open, end ,", {"open, end ,"}},
    {"text after closing quote", "\"ab\"cd,e", {"ab", "cd", "e"}},
    {"quote inside a plain field", "x\"y\",z", {"x\"y\"", "z"}},
    {"NUL is a field byte", "a\0b,c"s, {"a\0b"s, "c"}},
    {"high bytes are field bytes", "\x80\xff,\xa0x", {"\x80\xff", "\xa0x"}},
    {"sentence with padding", "$GPGSA,A, 3,,", {"$GPGSA", "A", "3", "", ""}},
};

TEST(NmeaFields, SplitsAsTheReceiverTextNeeds) {
  for (const auto& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> fields{"stale"};
    SplitNmeaFields(c.text, fields);
    EXPECT_EQ(fields, c.fields);
  }
}

TEST(NmeaFields, SplittingStopsAtTheLimitWithTheSameFields) {
  for (const auto& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    // Runs from 0, which must leave the vector empty, to one more than the field count, which must
    // change nothing: for six fields, 0 to 7.
    for (std::size_t limit = 0; limit <= c.fields.size() + 1; ++limit) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      std::vector<std::string> fields{"stale"};
      SplitNmeaFields(c.text, fields, limit);
      const std::size_t kept = std::min(limit, c.fields.size());
      EXPECT_EQ(fields, std::vector<std::string>(c.fields.begin(), c.fields.begin() + kept));
    }
  }
}

TEST(NmeaFields, MissingFieldReadsEmpty) {
  const std::vector<std::string> fields{"$GPGGA", "x"};
  EXPECT_EQ(NmeaField(fields, 1), "x");
  EXPECT_EQ(NmeaField(fields, 2), "");
  EXPECT_EQ(NmeaField(fields, 100), "");
}

}  // namespace
}  // namespace talvik
