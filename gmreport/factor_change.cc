/*
 * Measures how far a factor moved, working in whole millionths taken from the printed digits so
 * that binary rounding cannot tip a comparison with the tolerance. From 0.998100 to 0.998300 is
 * 998300 - 998100 = 200 ppm.
 */
#include "gmreport/factor_change.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace gm::gmreport {
namespace {

// The factor in millionths, from its text "-12.345678", when it fits.
std::optional<std::int64_t> micro_units(const std::string& text) {
  // The sign is kept apart because the whole part of "-0.000200" parses as 0 and would lose it.
  bool negative = text.starts_with('-');
  std::size_t point = text.find('.');
  std::size_t start = negative ? 1 : 0;
  // Twelve whole digits times 1000000 stay below 10^18, which fits in 64 bits. The digits after
  // the point are taken as millionths, so there must be six.
  if (point == std::string::npos || point - start > 12) return std::nullopt;
  std::int64_t whole = 0, fraction = 0;
  std::from_chars(text.data() + start, text.data() + point, whole);
  std::from_chars(text.data() + point + 1, text.data() + text.size(), fraction);
  std::int64_t value = whole * 1000000 + fraction;
  return negative ? -value : value;
}

}  // namespace

std::optional<double> change_ppm(const Factor& before, const Factor& after) {
  if (!before.finite() || !after.finite()) return std::nullopt;
  std::optional<std::int64_t> b = micro_units(before.text);
  std::optional<std::int64_t> a = micro_units(after.text);
  if (a && b) return static_cast<double>(*a - *b);
  return (after.value - before.value) * 1e6;  // factors too large for exact digits
}

bool moved(const Factor& before, const Factor& after, double tolerance_ppm) {
  if (std::optional<double> ppm = change_ppm(before, after)) {
    return std::fabs(*ppm) > tolerance_ppm;
  }
  // NaN differs even from itself, so two NaNs need their own test.
  if (std::isnan(before.value) && std::isnan(after.value)) return false;
  return before.value != after.value;
}

std::string ppm_text(std::optional<double> ppm) {
  if (!ppm) return "n/a";
  char text[64];
  if (*ppm == 0) return "0";
  std::snprintf(text, sizeof text, "%+.0f", *ppm);
  return text;
}

}  // namespace gm::gmreport
