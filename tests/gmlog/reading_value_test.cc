// A MEASURE reading's eight characters as a status and a value in the
// log's unit: 1 G = 1e-3 kG = 0.1 mT = 1e-4 T.
#include "gmlog/reading_value.h"

#include <gtest/gtest.h>

namespace gm::gmlog {
namespace {

TEST(ReadingValue, ConvertsTheDecimalTextExactly) {
  const struct {
    const char* raw;
    Unit unit;
    const char* status;
    double value;  // the double nearest the exact decimal, as a literal gives it
  } cases[] = {
      {"+1000.00", Unit::kGauss, "ok", 1000.0},
      {"+1000.00", Unit::kMillitesla, "ok", 100.0},
      {" +120000", Unit::kKilogauss, "ok", 120.0},
      // Where multiplying by a rounded factor misses: 1.23456 * 0.1 is
      // 0.12345600000000001 in doubles, 1234.56 * 1e-3 is 1.2345599999999999,
      // 1.1 * 1e-4 is 0.00011000000000000002.
      {"+1.23456", Unit::kMillitesla, "ok", 0.123456},
      {"+1234.56", Unit::kKilogauss, "ok", 1.23456},
      {"+1.10000", Unit::kTesla, "ok", 0.00011},
      {"   -0.35", Unit::kMillitesla, "ok", -0.035},
      {"OVERLOAD", Unit::kGauss, "overload", 0},
      {"NO PROBE", Unit::kTesla, "no_probe", 0},
      {"+12.3.45", Unit::kGauss, "failed", 0},
      {"+12#3.45", Unit::kGauss, "failed", 0},
      {"        ", Unit::kGauss, "failed", 0},
      {"       +", Unit::kGauss, "failed", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    ReadingValue v = read_value(c.raw, c.unit);
    EXPECT_EQ(v.status, c.status);
    if (std::string(c.status) == "ok") {
      ASSERT_TRUE(v.value);
      EXPECT_EQ(*v.value, c.value);
    } else {
      EXPECT_FALSE(v.value);
    }
  }
}

}  // namespace
}  // namespace gm::gmlog
