/*
 * Maps EEPROM addresses to table entries and fills one channel's row, value by value, through the
 * byte readers. Both entry points first select their EEPROM in the shared command text, then read
 * blocks in a fixed order and return at the first failure, so values stored before it remain. In
 * the meter block a layout word decides whether the later blocks are read at all.
 */
#include "calibration/eeprom_tables.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace gm {
namespace {

constexpr std::size_t kSelectPosition = 5;
constexpr std::size_t kModelLength = 12;

// Writes only the odd element, so the nominal value beside it stays.
template <std::size_t N>
void set_factor(float (&row)[N], std::size_t pair, float factor) {
  row[2 * pair + 1] = factor;
}

std::optional<float> read_word_factor(EepromReader& reader, int address) {
  std::optional<std::uint16_t> word = read_eeprom_int(reader, static_cast<std::int16_t>(address));
  if (!word) return std::nullopt;
  return word_to_factor(*word);
}

// Reads `pairs` factors of `row`, the k-th by `read(k)`; false at the
// first that fails.
template <std::size_t N, typename Read>
bool read_factors(float (&row)[N], std::size_t pairs, Read read) {
  for (std::size_t k = 0; k < pairs; ++k) {
    std::optional<float> factor = read(static_cast<int>(k));
    // Factors already stored are not undone: a failure at k leaves the row with new factors below
    // k and its former ones from k on.
    if (!factor) return false;
    set_factor(row, k, *factor);
  }
  return true;
}

}  // namespace

TablesRead read_meter_tables(EepromReader& reader, CalibrationTables& t, int c) {
  reader.command.EEPROM_READ[kSelectPosition] = '1';
  auto float_at = [&](int address) {
    return read_eeprom_float(reader, static_cast<std::int16_t>(address));
  };
  // The addresses run downwards: k = 0 reads 56 and k = 4 reads 40.
  if (!read_factors(t.chan_match[c], 5, [&](int k) { return float_at(56 - 4 * k); })) {
    return TablesRead::kValueFailed;
  }
  // Only five floats are read, so pairs 5 and 6 take pair 4's factor, element 9 of the row. This
  // has to come after the read above.
  set_factor(t.chan_match[c], 5, t.chan_match[c][2 * 4 + 1]);
  set_factor(t.chan_match[c], 6, t.chan_match[c][2 * 4 + 1]);
  if (!read_factors(t.chan_freq[c], kChanFreqPairs, [&](int k) { return float_at(76 + 4 * k); })) {
    return TablesRead::kValueFailed;
  }
  std::optional<std::uint16_t> layout = read_eeprom_int(reader, 242);
  if (!layout) return TablesRead::kValueFailed;
  // An older layout without these blocks: they keep the built-in defaults.
  if (*layout != kLayoutWordWithLinearity) return TablesRead::kOlderLayout;
  if (!read_factors(t.chan_rev[c], kRangePairs,
                    [&](int k) { return read_word_factor(reader, 366 + 2 * k); })) {
    return TablesRead::kValueFailed;
  }
  // Each table takes 11 words, 22 bytes, so the four start at 256, 278, 300 and 322, and the last
  // ends at 343, just below the block at 344.
  int first = 256;
  for (auto* table : {&t.chan_lin1, &t.chan_lin2, &t.chan_lin3, &t.chan_lin4}) {
    if (!read_factors((*table)[c], kChanLinPairs,
                      [&](int k) { return read_word_factor(reader, first + 2 * k); })) {
      return TablesRead::kValueFailed;
    }
    first += 2 * static_cast<int>(kChanLinPairs);
  }
  // Each word is read once and stored in three tables, which read_factors() cannot do as it fills
  // a single row.
  for (std::size_t k = 0; k < kChanLinPairs; ++k) {
    std::optional<float> v = read_word_factor(reader, 344 + 2 * static_cast<int>(k));
    if (!v) return TablesRead::kValueFailed;
    set_factor(t.chan_lin7[c], k, *v);
    set_factor(t.chan_lin6[c], k, *v);
    set_factor(t.chan_lin5[c], k, *v);
  }
  return TablesRead::kComplete;
}

TablesRead read_probe_tables(EepromReader& reader, CalibrationTables& t, int c) {
  reader.command.EEPROM_READ[kSelectPosition] = '0';
  // Twelve bytes go into a 20-byte text and no NUL is written here; the terminator is the zero
  // already in the row from construction.
  for (std::size_t i = 0; i < kModelLength; ++i) {
    std::optional<std::uint8_t> byte =
        read_eeprom_byte(reader, static_cast<std::uint16_t>(146 + i));
    if (!byte) return TablesRead::kModelByteFailed;
    t.probe_model[c][i] = static_cast<char>(*byte);
  }
  std::optional<std::uint16_t> lo = read_eeprom_int(reader, 2);
  if (!lo) return TablesRead::kValueFailed;
  std::optional<std::uint16_t> hi = read_eeprom_int(reader, 4);
  if (!hi) return TablesRead::kValueFailed;
  // Unsigned 32-bit arithmetic holds the largest result, 4294967295. A high word of 1 and a low
  // word of 2 give "65538".
  std::snprintf(t.probe_serial[c], kProbeTextSize, "%lu",
                static_cast<unsigned long>(std::uint32_t{*hi} * 65536u + *lo));
  // The || stops at a failed linearity word, so the frequency words from 102 are then not asked
  // for.
  if (!read_factors(t.probe_lin[c], kProbeLinPairs,
                    [&](int k) { return read_word_factor(reader, 10 + 2 * k); }) ||
      !read_factors(t.probe_freq[c], kProbeFreqPairs,
                    [&](int k) { return read_word_factor(reader, 102 + 2 * k); })) {
    return TablesRead::kValueFailed;
  }
  return TablesRead::kComplete;
}

}  // namespace gm
