// Writes calibration values into raw EEPROM images at the addresses the
// meter keeps them, in the meter's byte order (little-endian; floats are
// IEEE singles). This is the meter's own writer: it shares no code with
// the programs that read the images back, so a fault in one shows up
// against the other.
//
// Meter EEPROM: matching factors (float) for the 30kG, 3kG, 300G, 30G and
// 3G ranges at 40, 44, 48, 52, 56; 41 frequency factors (float) at 76+4k;
// the layout word at 242 (1171: the linearity and reversibility tables
// below are there); linearity words for 3G, 30G, 300G, 3kG, 30kG at 256,
// 278, 300, 322, 344 (+2k, 11 each); reversibility words at 366+2k (7).
// Probe EEPROM: serial number (32-bit) at 2; 39 linearity words at 10+2k;
// 16 frequency words at 102+2k; model text, 12 bytes, at 146.
// A word holds factor x 10000.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gm::meter {

inline constexpr std::uint16_t kLayoutWithTables = 1171;

// Meter EEPROM addresses.
inline constexpr std::size_t kMatchingAddress30kG = 40;  // then 3kG 44, 300G 48, 30G 52, 3G 56
inline constexpr std::size_t kFrequencyAddress = 76;
inline constexpr std::size_t kLayoutAddress = 242;
inline constexpr std::size_t kLinearityAddress = 256;  // 3G; each range 22 bytes on
inline constexpr std::size_t kReversibilityAddress = 366;
// Probe EEPROM addresses.
inline constexpr std::size_t kSerialAddress = 2;
inline constexpr std::size_t kProbeLinearityAddress = 10;
inline constexpr std::size_t kProbeFrequencyAddress = 102;
inline constexpr std::size_t kModelAddress = 146;
inline constexpr std::size_t kModelLength = 12;

// Ranges that carry their own matching and linearity factors, in this
// order: 3G, 30G, 300G, 3kG, 30kG.
inline constexpr std::size_t kCalibratedRanges = 5;

struct MeterCalibration {
  std::array<float, kCalibratedRanges> matching;  // 3G .. 30kG
  std::array<float, 41> frequency;
  std::uint16_t layout = kLayoutWithTables;
  std::array<std::array<std::uint16_t, 11>, kCalibratedRanges> linearity;  // words, 3G .. 30kG
  std::array<std::uint16_t, 7> reversibility;                              // words
};

struct ProbeCalibration {
  std::string model;  // up to 12 characters; shorter ones end with a zero byte
  std::uint32_t serial = 0;
  std::array<std::uint16_t, 39> linearity;  // words
  std::array<std::uint16_t, 16> frequency;  // words
};

// Every factor 1.0 (floats 1.0, words 10000), layout 1171.
MeterCalibration nominal_meter_calibration();
ProbeCalibration nominal_probe_calibration();

// factor x 10000 rounded to the nearest word; nullopt when that falls
// outside 0 to 65535 (or the factor is not a number).
std::optional<std::uint16_t> factor_word(double factor);

// Little-endian stores. A value that would run past the end of `image` is
// cut at the end (the bytes that fit are written).
void put_word(std::vector<std::uint8_t>& image, std::size_t address, std::uint16_t value);
void put_u32(std::vector<std::uint8_t>& image, std::size_t address, std::uint32_t value);
void put_float(std::vector<std::uint8_t>& image, std::size_t address, float value);
// `length` bytes: the text, then zero bytes; a longer text is cut.
void put_text(std::vector<std::uint8_t>& image, std::size_t address, const std::string& text,
              std::size_t length);

void write_meter_calibration(const MeterCalibration& calibration,
                             std::vector<std::uint8_t>& meter_eeprom);
void write_probe_calibration(const ProbeCalibration& calibration,
                             std::vector<std::uint8_t>& probe_eeprom);

}  // namespace gm::meter
