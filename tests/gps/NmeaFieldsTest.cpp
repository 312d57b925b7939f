/*
 * Table-driven checks of field splitting, field lookup by index and time parsing. The splitting
 * table feeds two tests, one without a limit and one with a growing limit, so a new row is covered
 * by both. The time table is also shared by two readings of a field: ParseNmeaTime, which returns
 * an optional, and NmeaTimeToTime, which throws EConvertError. Both must agree row by row on the
 * value or on the refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Errors.h"
#include "gps/NmeaFields.h"

namespace talvik {
namespace {

using namespace std::string_literals;

struct SplitCase {
  const char* name;
  // A std::string rather than a char pointer, so that a row can hold a NUL byte; such rows use the
  // s literal suffix, which keeps the full length.
  std::string text;
  std::vector<std::string> fields;
};

// A run of blanks separates like a comma, and blanks beside a comma belong to that one separator.
// So "a ,  , b" gives "a", "", "b", the empty field coming from the second comma. A comma as the
// last character adds an empty field, but in "a, " the blank after it removes that field.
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
    // The old content must be replaced, not appended to, even when the text yields no fields.
    std::vector<std::string> fields{"stale"};
    SplitNmeaFields(c.text, fields);
    EXPECT_EQ(fields, c.fields);
  }
}

TEST(NmeaFields, SplittingStopsAtTheLimitWithTheSameFields) {
  for (const auto& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    // The range covers zero, each cut, the exact count and one beyond it: for "a,b" the limits 0,
    // 1, 2 and 3 keep 0, 1, 2 and 2 fields.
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
  // Index 2 is the first one past the end of this two-element list.
  EXPECT_EQ(NmeaField(fields, 2), "");
  EXPECT_EQ(NmeaField(fields, 100), "");
}

struct TimeCase {
  const char* name;
  const char* field;
  std::optional<TTime> time;
};

// Parts are read by position, and a part that is no integer counts as 0: "12a519" has minutes "a5"
// and gives 12:00:19. A part that is a number but out of range refuses the whole field, as hour
// "-1" does in "-12359".
const TimeCase kTimeCases[] = {
    {"whole seconds", "123519", EncodeTime(12, 35, 19, 0)},
    {"midnight", "000000", EncodeTime(0, 0, 0, 0)},
    {"three decimals are milliseconds", "123519.500", EncodeTime(12, 35, 19, 500)},
    {"two decimals are no milliseconds", "123519.50", EncodeTime(12, 35, 19, 0)},
    {"four decimals keep three", "235959.9999", EncodeTime(23, 59, 59, 999)},
    {"empty is midnight", "", EncodeTime(0, 0, 0, 0)},
    {"short: seconds \"1.\" are no integer", "12351", EncodeTime(12, 35, 0, 0)},
    {"minutes not digits read 0", "12a519", EncodeTime(12, 0, 19, 0)},
    {"hour 24", "240000", std::nullopt},
    {"minute 60", "126000", std::nullopt},
    {"second 60", "235960", std::nullopt},
    {"negative hour", "-12359", std::nullopt},
    {"negative milliseconds", "123559.-10", std::nullopt},
};

// One reading of the time field: nothing where the decoders' form raises.
TEST(NmeaFields, TimeOrNothingAndTheDecodersError) {
  for (const auto& c : kTimeCases) {
    SCOPED_TRACE(c.name);
    const std::optional<TTime> t = ParseNmeaTime(c.field);
    // Stops the test on a mismatch, because the branch below dereferences both optionals.
    ASSERT_EQ(t.has_value(), c.time.has_value());
    if (t) {
      EXPECT_DOUBLE_EQ(*t, *c.time);
      EXPECT_DOUBLE_EQ(NmeaTimeToTime(c.field), *c.time);
    } else {
      try {
        NmeaTimeToTime(c.field);
        // Reached only when the call returns normally; an exception of another type passes the
        // handler and fails the test through the framework.
        ADD_FAILURE() << "no conversion error";
      } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Heure incorrecte");
      }
    }
  }
}

}  // namespace
}  // namespace talvik
