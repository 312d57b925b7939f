// The causes of a failed NTS exchange, as the status's tool tip tells them.
#include <gtest/gtest.h>

#include <string>

#include "nts/NtsFailure.h"

namespace talvik {
namespace {

TEST(NtsFailure, EachCauseIsSaidInFrenchStyle) {
  const TNtsFailure failures[] = {
      TNtsFailure::CertificateUntrusted,
      TNtsFailure::CertificateName,
      TNtsFailure::CertificateDates,
      TNtsFailure::Refused,
      TNtsFailure::NoAnswer,
      TNtsFailure::NotAuthentic,
      TNtsFailure::OtherRequest,
      TNtsFailure::CookieRefused,
      TNtsFailure::NoTimeReply,
  };
  EXPECT_EQ(NtsFailureText(TNtsFailure::None, 4460), "");
  for (const TNtsFailure failure : failures) {
    const std::string text = NtsFailureText(failure, 4461);
    SCOPED_TRACE(text);
    EXPECT_FALSE(text.empty());
    // A no-break space before a colon, as the window's other texts have it.
    EXPECT_EQ(text.find(" :"), std::string::npos);
  }
  EXPECT_NE(NtsFailureText(TNtsFailure::NoAnswer, 4461).find("4461"), std::string::npos);
}

}  // namespace
}  // namespace talvik
