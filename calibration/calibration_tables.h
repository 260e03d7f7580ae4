// The twelve factor tables of each channel and the probe's model and
// serial texts, with the nominal values built into the program.
//
// A table has one row per channel (row = channel digit - '1'); a row holds
// pairs stored flat: element 2k is the nominal value of pair k, 2k+1 its
// correction factor. Only row 0 carries the built-in contents (each nominal
// value with the factor 1.0); rows 1 and 2 are zeros until
// copy_channel_defaults() gives them the same.
#pragma once

#include <cstddef>

namespace gm {

inline constexpr int kChannels = 3;
inline constexpr std::size_t kProbeTextSize = 20;

// Pairs per row.
inline constexpr std::size_t kProbeLinPairs = 39;
inline constexpr std::size_t kProbeFreqPairs = 16;
inline constexpr std::size_t kChanFreqPairs = 41;
inline constexpr std::size_t kRangePairs = 7;  // chan_match, chan_rev: one per range
inline constexpr std::size_t kChanLinPairs = 11;

template <std::size_t Pairs>
using FactorTable = float[kChannels][2 * Pairs];

struct CalibrationTables {
  CalibrationTables();

  FactorTable<kProbeLinPairs> probe_lin;
  FactorTable<kProbeFreqPairs> probe_freq;
  FactorTable<kChanFreqPairs> chan_freq;
  FactorTable<kRangePairs> chan_match;
  FactorTable<kRangePairs> chan_rev;
  FactorTable<kChanLinPairs> chan_lin1;          // 3G range
  FactorTable<kChanLinPairs> chan_lin2;          // 30G
  FactorTable<kChanLinPairs> chan_lin3;          // 300G
  FactorTable<kChanLinPairs> chan_lin4;          // 3kG
  FactorTable<kChanLinPairs> chan_lin5;          // 30kG
  FactorTable<kChanLinPairs> chan_lin6;          // 300kG
  FactorTable<kChanLinPairs> chan_lin7;          // 3MG
  char probe_model[kChannels][kProbeTextSize];   // NUL-terminated
  char probe_serial[kChannels][kProbeTextSize];  // NUL-terminated
};

// Copies row 0 of every table, nominal values and factors, into rows 1
// and 2. The texts are left as they are.
void copy_channel_defaults(CalibrationTables& tables);

// A 2-byte EEPROM word as a factor: word / 10000 (10000 gives 1.0).
float word_to_factor(unsigned word);

}  // namespace gm
