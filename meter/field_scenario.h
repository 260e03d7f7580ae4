// A field that follows time, for one channel of the simulated meter, so
// that a test of a logger knows what every reading must be.
//
// The field at t seconds (counted from the meter's first command) is
//   constant + drift_per_hour * t / 3600
//   + sine_amplitude * sin(2 pi t / sine_period)
//   + the sum of the steps whose time has come
//   + noise, uniform within +-noise, drawn from (seed, channel, reading
//     number) alone, so the same run gives the same readings whatever
//     else the meter is asked.
// All values in gauss. Between the `from` and `until` of an unplugged
// span (from <= t < until) the probe reads "NO PROBE"; a field beyond the
// selected range reads "OVERLOAD" as any other.
#pragma once

#include <cstdint>
#include <vector>

namespace gm::meter {

struct FieldStep {
  double at_seconds = 0.0;  // from this time on...
  double by_gauss = 0.0;    // ...the field is this much higher
};

struct UnpluggedSpan {
  double from_seconds = 0.0;
  double until_seconds = 0.0;
};

struct FieldScenario {
  double constant_gauss = 0.0;
  double drift_gauss_per_hour = 0.0;
  double sine_amplitude_gauss = 0.0;
  double sine_period_seconds = 0.0;  // 0: no sine
  std::vector<FieldStep> steps;
  double noise_gauss = 0.0;  // half-width of the uniform noise; 0: none
  std::vector<UnpluggedSpan> unplugged;

  // The field at `seconds`, without noise.
  double field_at(double seconds) const;
  // True while the probe is out at `seconds`.
  bool unplugged_at(double seconds) const;
};

// The noise of reading number `reading` (from 0) of `channel` (1 to 3):
// uniform in [-half_width, +half_width), the same for the same arguments
// on every platform.
double scenario_noise(std::uint64_t seed, int channel, std::uint64_t reading, double half_width);

}  // namespace gm::meter
