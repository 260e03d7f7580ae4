// A derived run id is RFC 4122's version 5, checked against published
// values.
#include "gmlog/derived_run_id.h"

#include <gtest/gtest.h>

namespace gm::gmlog {
namespace {

TEST(RunId, NameBasedIdIsVersionFiveOfRfc4122) {
  // RFC 4122 appendix C's DNS namespace; the value for "python.org" is the
  // one Python's uuid module documents for uuid5(NAMESPACE_DNS, ...).
  const char kDns[] = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
  EXPECT_EQ(name_based_uuid(kDns, "python.org"), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
  // Upper-case hex names the same namespace.
  EXPECT_EQ(name_based_uuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "python.org"),
            "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

}  // namespace
}  // namespace gm::gmlog
