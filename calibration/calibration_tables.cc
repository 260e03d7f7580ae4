/*
 * Holds the built-in nominal values and lays them out as flat pairs of nominal value and factor.
 * Constructing a CalibrationTables fills row 0 only; copy_channel_defaults() then spreads that row
 * to the other two channels. word_to_factor() stands apart and turns a raw EEPROM word into the
 * factor stored beside a nominal value.
 */
#include "calibration/calibration_tables.h"

#include <cstring>

namespace gm {
namespace {

// Nominal values, pair 0 first. Each is the float nearest to the decimal.
constexpr float kProbeLin[kProbeLinPairs] = {
    30000, 27000,  24000,  21000,  18000,  15000,  12000,  10000,  9000,  8000,
    7000,  6000,   5000,   4000,   3000,   2000,   1000,   300,    30,    0,
    -30,   -300,   -1000,  -2000,  -3000,  -4000,  -5000,  -6000,  -7000, -8000,
    -9000, -10000, -12000, -15000, -18000, -21000, -24000, -27000, -30000};
constexpr float kProbeFreq[kProbeFreqPairs] = {50,    100,   200,   500,   1000,  2000,
                                               5000,  10000, 15000, 20000, 25000, 30000,
                                               35000, 40000, 45000, 50000};
constexpr float kChanFreq[kChanFreqPairs] = {
    20,   25,    30,    35,    40,    45,    50,    60,    70,    80,    100,   150,   200,  250,
    300,  350,   400,   450,   500,   600,   700,   800,   900,   1000,  2000,  3000,  4000, 5000,
    7000, 10000, 15000, 20000, 25000, 30000, 35000, 40000, 45000, 50000, 55000, 60000, 75000};
// Entry k belongs to the same range as row k of kChanLin, whose tenth value (100 %) equals it;
// kChanRev holds the same values negated.
constexpr float kChanMatch[kRangePairs] = {3, 30, 300, 3000, 30000, 300000, 3000000};
constexpr float kChanRev[kRangePairs] = {-3, -30, -300, -3000, -30000, -300000, -3000000};
// 10 % to 110 % of each range's value.
constexpr float kChanLin[7][kChanLinPairs] = {
    {0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f, 2.1f, 2.4f, 2.7f, 3.0f, 3.3f},
    {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33},
    {30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330},
    {300, 600, 900, 1200, 1500, 1800, 2100, 2400, 2700, 3000, 3300},
    {3000, 6000, 9000, 12000, 15000, 18000, 21000, 24000, 27000, 30000, 33000},
    {30000, 60000, 90000, 120000, 150000, 180000, 210000, 240000, 270000, 300000, 330000},
    {300000, 600000, 900000, 1200000, 1500000, 1800000, 2100000, 2400000, 2700000, 3000000,
     3300000}};

// `Pairs` is deduced from both arguments, so a nominal list whose declared length does not match
// its table fails to compile. For chan_freq, pair 1 puts 25 into element 2 and 1.0 into element 3.
template <std::size_t Pairs>
void load_nominal(FactorTable<Pairs>& table, const float (&nominal)[Pairs]) {
  for (std::size_t k = 0; k < Pairs; ++k) {
    table[0][2 * k] = nominal[k];
    table[0][2 * k + 1] = 1.0f;
  }
}

// N counts floats, twice the pairs. The array is passed by reference, so sizeof table[0] is a
// whole row (78 floats for probe_lin) and not the size of a pointer.
template <std::size_t N>
void copy_row0(float (&table)[kChannels][N]) {
  std::memcpy(table[1], table[0], sizeof table[0]);
  std::memcpy(table[2], table[0], sizeof table[0]);
}

}  // namespace

// The empty braces zero every array before row 0 is loaded. Without them rows 1 and 2 would be
// indeterminate, and the probe texts would not start as empty, terminated strings.
CalibrationTables::CalibrationTables()
    : probe_lin{},
      probe_freq{},
      chan_freq{},
      chan_match{},
      chan_rev{},
      chan_lin1{},
      chan_lin2{},
      chan_lin3{},
      chan_lin4{},
      chan_lin5{},
      chan_lin6{},
      chan_lin7{},
      probe_model{},
      probe_serial{} {
  load_nominal(probe_lin, kProbeLin);
  load_nominal(probe_freq, kProbeFreq);
  load_nominal(chan_freq, kChanFreq);
  load_nominal(chan_match, kChanMatch);
  load_nominal(chan_rev, kChanRev);
  load_nominal(chan_lin1, kChanLin[0]);
  load_nominal(chan_lin2, kChanLin[1]);
  load_nominal(chan_lin3, kChanLin[2]);
  load_nominal(chan_lin4, kChanLin[3]);
  load_nominal(chan_lin5, kChanLin[4]);
  load_nominal(chan_lin6, kChanLin[5]);
  load_nominal(chan_lin7, kChanLin[6]);
}

// Call this before any EEPROM values are read in: it overwrites whatever rows 1 and 2 hold, and it
// copies row 0 as it is at that moment, so factors read for channel 1 would spread to the others.
void copy_channel_defaults(CalibrationTables& tables) {
  copy_row0(tables.probe_lin);
  copy_row0(tables.probe_freq);
  copy_row0(tables.chan_freq);
  copy_row0(tables.chan_match);
  copy_row0(tables.chan_rev);
  copy_row0(tables.chan_lin1);
  copy_row0(tables.chan_lin2);
  copy_row0(tables.chan_lin3);
  copy_row0(tables.chan_lin4);
  copy_row0(tables.chan_lin5);
  copy_row0(tables.chan_lin6);
  copy_row0(tables.chan_lin7);
}

// The division is done in double and rounded to float once at the end: 9985 gives the float
// nearest to 0.9985. A 16-bit word reaches 6.5535 at most.
float word_to_factor(unsigned word) {
  return static_cast<float>(static_cast<double>(word) / 10000.0);
}

}  // namespace gm
