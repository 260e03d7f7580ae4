/*
 * Computes a scenario's field and noise purely from the scenario and the arguments, with no state
 * kept between calls, so the caller supplies the time and the reading number.
 */
#include "meter/field_scenario.h"

#include <cmath>
#include <numbers>

namespace gm::meter {
namespace {

// SplitMix64: one well-mixed 64-bit value per input, no state to share.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

double FieldScenario::field_at(double seconds) const {
  double field = constant_gauss + drift_gauss_per_hour * seconds / 3600.0;
  if (sine_period_seconds > 0.0) {
    field +=
        sine_amplitude_gauss * std::sin(2.0 * std::numbers::pi * seconds / sine_period_seconds);
  }
  for (const FieldStep& step : steps) {
    if (seconds >= step.at_seconds) field += step.by_gauss;
  }
  return field;
}

bool FieldScenario::unplugged_at(double seconds) const {
  for (const UnpluggedSpan& span : unplugged) {
    if (seconds >= span.from_seconds && seconds < span.until_seconds) return true;
  }
  return false;
}

double scenario_noise(std::uint64_t seed, int channel, std::uint64_t reading, double half_width) {
  if (half_width == 0.0) return 0.0;
  // Mixed after each argument, since a plain XOR would give channel 1, reading 2 the noise of
  // channel 2, reading 1.
  std::uint64_t bits = mix(mix(mix(seed) ^ static_cast<std::uint64_t>(channel)) ^ reading);
  // The top 53 bits fit a double exactly; a unit of 0.25 gives -0.5 * half_width.
  double unit = static_cast<double>(bits >> 11) * 0x1.0p-53;  // [0, 1)
  return half_width * (2.0 * unit - 1.0);
}

}  // namespace gm::meter
