/*
 * Clamps the range to 1 to 7, derives its full scale by powers of ten, and prints a reading to
 * match.
 */
#include "meter/field_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gm::meter {

double full_scale_gauss(int range) {
  range = std::clamp(range, 1, 7);
  double scale = 3.0;
  for (int r = 1; r < range; ++r) scale *= 10.0;
  return scale;
}

std::string format_reading(double gauss, int range) {
  range = std::clamp(range, 1, 7);
  // Negated so that a NaN, which fails every ordering comparison, also reads as overload. Range 4
  // shows up to 3300 gauss.
  if (!(std::fabs(gauss) <= 1.1 * full_scale_gauss(range))) return "OVERLOAD";
  int decimals = std::max(0, 6 - range);
  char text[32];
  std::snprintf(text, sizeof text, "%+8.*f", decimals, gauss);
  return text;
}

}  // namespace gm::meter
