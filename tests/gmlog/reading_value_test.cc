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

// Between the log units, from the definitions 1 T = 10^4 G, 1 mT = 10 G,
// 1 kG = 10^3 G; the expected values are the decimals written out.
TEST(ReadingValue, ConvertsBetweenUnitsByTheDecimalPoint) {
  const struct {
    double value;
    Unit from, to;
    double expected;
  } cases[] = {
      {-250.0, Unit::kGauss, Unit::kMillitesla, -25.0},
      {2.5, Unit::kMillitesla, Unit::kGauss, 25.0},
      // 12345 * 1e-4 is 1.2345000000000002 in doubles, 1.1 * 0.1 is
      // 0.11000000000000001: the point moves, nothing is multiplied.
      {12345.0, Unit::kGauss, Unit::kTesla, 1.2345},
      {0.5, Unit::kTesla, Unit::kGauss, 5000.0},
      {25.0, Unit::kMillitesla, Unit::kKilogauss, 0.25},
      {1.1, Unit::kKilogauss, Unit::kTesla, 0.11},
      {0.3, Unit::kGauss, Unit::kMillitesla, 0.03},
      {7.0, Unit::kTesla, Unit::kTesla, 7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + unit_name(c.from) + " in " + unit_name(c.to));
    EXPECT_EQ(convert_value(c.value, c.from, c.to), c.expected);
  }
}

}  // namespace
}  // namespace gm::gmlog
