/*
 * Builds a three-channel instrument whose EEPROM images hold repeatable calibration values. Both
 * calibration functions start from the nominal set and overwrite its factors with numbers computed
 * from the table index and channel, with no random source. builtin_sample_instrument() encodes
 * their results into each channel's images.
 */
#include "meter/sample_instrument.h"

namespace gm::meter {
namespace {

// Cycles through 10000 - spread to 10000 + spread. With spread 20, pattern 53 gives 53 % 41 = 12
// and so 9992. The pattern must not be negative, since % would keep its sign and leave that range.
std::uint16_t word_near_10000(int pattern, int spread) {
  return static_cast<std::uint16_t>(10000 + pattern % (2 * spread + 1) - spread);
}

}  // namespace

MeterCalibration sample_meter_calibration(int channel) {
  static const float kMatching[3][kCalibratedRanges] = {
      {1.00213f, 0.99874f, 1.00051f, 0.99962f, 1.00127f},
      {0.99791f, 1.00342f, 0.99915f, 1.00068f, 0.99889f},
      {1.00406f, 1.00017f, 0.99948f, 1.00233f, 0.99701f},
  };
  MeterCalibration c = nominal_meter_calibration();
  int ch = channel - 1;
  for (std::size_t r = 0; r < kCalibratedRanges; ++r) c.matching[r] = kMatching[ch][r];
  // The response falls off with frequency, so the factors rise with it.
  for (std::size_t k = 0; k < c.frequency.size(); ++k) {
    float kf = static_cast<float>(k);
    // Starts just under 1 on channel 1 (0.9996 at k = 0) and grows with the square of k; each
    // further channel adds 0.0003.
    c.frequency[k] = 1.0f + 0.00002f * kf * kf + 0.0003f * static_cast<float>(ch) - 0.0004f;
  }
  for (std::size_t r = 0; r < kCalibratedRanges; ++r) {
    for (std::size_t k = 0; k < c.linearity[r].size(); ++k) {
      // The multipliers make neighbouring entries differ: on channel 1, range 0, the first three
      // are 9980, 10017 and 10013.
      c.linearity[r][k] = word_near_10000(static_cast<int>(k * 37 + r * 11) + ch * 5, 20);
    }
  }
  for (std::size_t k = 0; k < c.reversibility.size(); ++k) {
    c.reversibility[k] = word_near_10000(static_cast<int>(k * 13) + ch * 7, 14);
  }
  return c;
}

ProbeCalibration sample_probe_calibration(int channel) {
  ProbeCalibration c = nominal_probe_calibration();
  int ch = channel - 1;
  c.model = channel == 1 ? "HPT-4812A" : "HPA-2201";
  c.serial = channel == 1 ? 1042387u : 58211u;
  for (std::size_t k = 0; k < c.linearity.size(); ++k) {
    c.linearity[k] = word_near_10000(static_cast<int>(k * 23) + ch * 3, 30);
  }
  for (std::size_t k = 0; k < c.frequency.size(); ++k) {
    // The sum has to fit 16 bits, which it does up to k = 136.
    c.frequency[k] = static_cast<std::uint16_t>(10000 + 3 * k * k + 2 * ch);
  }
  return c;
}

Instrument builtin_sample_instrument() {
  Instrument instrument = blank_instrument(Model::kSeries7400);
  instrument.source = "built-in sample";
  for (int channel = 1; channel <= 3; ++channel) {
    Channel& ch = instrument.channels[channel - 1];
    write_meter_calibration(sample_meter_calibration(channel), ch.meter_eeprom);
    // Channel 3 still gets a meter calibration; its probe image stays as blank_instrument() left
    // it.
    ch.probe_connected = channel != 3;
    if (ch.probe_connected)
      write_probe_calibration(sample_probe_calibration(channel), ch.probe_eeprom);
  }
  instrument.channels[0].field_gauss = 12.5;
  instrument.channels[1].field_gauss = -240.0;
  return instrument;
}

}  // namespace gm::meter
