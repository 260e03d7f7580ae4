/*
 * Fills EEPROM images from calibration structs. The nominal_ functions give a full set of factors
 * to start from, factor_word() converts a factor to its stored word, and the two write_ functions
 * place each field by address through the put_ functions. Those check the image size byte by byte,
 * and the image is not resized.
 */
#include "meter/eeprom_image.h"

#include <cmath>
#include <cstring>

namespace gm::meter {
namespace {

// Stores the lowest byte first, whatever the host's byte order: the word 1171 (0x0493) at 242 puts
// 0x93 there and 0x04 at 243.
void put_bytes(std::vector<std::uint8_t>& image, std::size_t address, std::uint32_t value,
               int count) {
  for (int i = 0; i < count; ++i) {
    std::size_t at = address + static_cast<std::size_t>(i);
    if (at >= image.size()) return;
    image[at] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

MeterCalibration nominal_meter_calibration() {
  MeterCalibration c;
  c.matching.fill(1.0f);
  c.frequency.fill(1.0f);
  for (auto& range : c.linearity) range.fill(10000);
  c.reversibility.fill(10000);
  return c;
}

ProbeCalibration nominal_probe_calibration() {
  ProbeCalibration c;
  c.linearity.fill(10000);
  c.frequency.fill(10000);
  return c;
}

std::optional<std::uint16_t> factor_word(double factor) {
  // Rounding comes before the range test, so 6.55354 is still accepted, as 65535.
  double word = std::round(factor * 10000.0);
  if (!(word >= 0.0 && word <= 65535.0)) return std::nullopt;  // also catches NaN
  return static_cast<std::uint16_t>(word);
}

void put_word(std::vector<std::uint8_t>& image, std::size_t address, std::uint16_t value) {
  put_bytes(image, address, value, 2);
}

void put_u32(std::vector<std::uint8_t>& image, std::size_t address, std::uint32_t value) {
  put_bytes(image, address, value, 4);
}

void put_float(std::vector<std::uint8_t>& image, std::size_t address, float value) {
  static_assert(sizeof(float) == 4);
  std::uint32_t bits = 0;
  // memcpy copies the bit pattern without breaking the aliasing rules, as a pointer cast would.
  std::memcpy(&bits, &value, sizeof bits);
  put_bytes(image, address, bits, 4);
}

void put_text(std::vector<std::uint8_t>& image, std::size_t address, const std::string& text,
              std::size_t length) {
  for (std::size_t i = 0; i < length && address + i < image.size(); ++i) {
    image[address + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

void write_meter_calibration(const MeterCalibration& c, std::vector<std::uint8_t>& image) {
  // The matching factors run from the 30kG range at the lowest address
  // down to the 3G range at the highest.
  for (std::size_t r = 0; r < kCalibratedRanges; ++r) {
    // For 3G, r = 0 gives 40 + 4 * 4 = 56; for 30kG, r = 4 gives 40.
    put_float(image, kMatchingAddress30kG + 4 * (kCalibratedRanges - 1 - r), c.matching[r]);
  }
  for (std::size_t k = 0; k < c.frequency.size(); ++k) {
    put_float(image, kFrequencyAddress + 4 * k, c.frequency[k]);
  }
  put_word(image, kLayoutAddress, c.layout);
  for (std::size_t r = 0; r < kCalibratedRanges; ++r) {
    for (std::size_t k = 0; k < c.linearity[r].size(); ++k) {
      // 22 bytes are 11 words. The last one, r = 4 and k = 10, lands at 256 + 88 + 20 = 364, right
      // below the reversibility words at 366.
      put_word(image, kLinearityAddress + 22 * r + 2 * k, c.linearity[r][k]);
    }
  }
  for (std::size_t k = 0; k < c.reversibility.size(); ++k) {
    put_word(image, kReversibilityAddress + 2 * k, c.reversibility[k]);
  }
}

void write_probe_calibration(const ProbeCalibration& c, std::vector<std::uint8_t>& image) {
  put_u32(image, kSerialAddress, c.serial);
  for (std::size_t k = 0; k < c.linearity.size(); ++k) {
    put_word(image, kProbeLinearityAddress + 2 * k, c.linearity[k]);
  }
  for (std::size_t k = 0; k < c.frequency.size(); ++k) {
    put_word(image, kProbeFrequencyAddress + 2 * k, c.frequency[k]);
  }
  // A 12-character model fills the field and leaves no zero byte at its end.
  put_text(image, kModelAddress, c.model, kModelLength);
}

}  // namespace gm::meter
