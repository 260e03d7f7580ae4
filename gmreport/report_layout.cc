#include "gmreport/report_layout.h"

#include <cstdio>

namespace gm::gmreport {
namespace {

// Probe linearity in gauss: the steps shrink to 300 and 30 next to zero;
// the list is symmetric about its middle pair.
constexpr double kProbeLin[] = {
    30000, 27000,  24000,  21000,  18000,  15000,  12000,  10000,  9000,   8000,
    7000,  6000,   5000,   4000,   3000,   2000,   1000,   300,    30,     0,
    -30,   -300,   -1000,  -2000,  -3000,  -4000,  -5000,  -6000,  -7000,  -8000,
    -9000, -10000, -12000, -15000, -18000, -21000, -24000, -27000, -30000,
};
// Probe frequency response in hertz.
constexpr double kProbeFreq[] = {50,    100,   200,   500,   1000,  2000,  5000,  10000,
                                 15000, 20000, 25000, 30000, 35000, 40000, 45000, 50000};
// Meter frequency response in hertz: 80 is followed by 100, 5000 by 7000,
// 60000 by 75000.
constexpr double kChanFreq[] = {
    20,   25,    30,    35,    40,    45,    50,    60,    70,    80,    100,   150,   200,   250,
    300,  350,   400,   450,   500,   600,   700,   800,   900,   1000,  2000,  3000,  4000,  5000,
    7000, 10000, 15000, 20000, 25000, 30000, 35000, 40000, 45000, 50000, 55000, 60000, 75000,
};
// One pair per measuring range, 3G to 3MG; reversibility the same negated.
constexpr double kChanMatch[] = {3, 30, 300, 3000, 30000, 300000, 3000000};
constexpr double kChanRev[] = {-3, -30, -300, -3000, -30000, -300000, -3000000};
// Linearity from 10 % to 110 % of each range's value.
constexpr double kChanLin1[] = {0.3, 0.6, 0.9, 1.2, 1.5, 1.8, 2.1, 2.4, 2.7, 3.0, 3.3};
constexpr double kChanLin2[] = {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33};
constexpr double kChanLin3[] = {30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330};
constexpr double kChanLin4[] = {300, 600, 900, 1200, 1500, 1800, 2100, 2400, 2700, 3000, 3300};
constexpr double kChanLin5[] = {3000,  6000,  9000,  12000, 15000, 18000,
                                21000, 24000, 27000, 30000, 33000};
constexpr double kChanLin6[] = {30000,  60000,  90000,  120000, 150000, 180000,
                                210000, 240000, 270000, 300000, 330000};
constexpr double kChanLin7[] = {300000,  600000,  900000,  1200000, 1500000, 1800000,
                                2100000, 2400000, 2700000, 3000000, 3300000};

// The probe and meter frequency tables are in hertz; every other table is
// over the field, in gauss: the ranges 3G to 3MG, their linearity points
// and the probe's linearity points.
const std::array<TableLayout, kTableCount> kTables = {{
    {"probe_lin", "PROBE LINEARITY FACTORS", 8, kProbeLin, false, "G"},
    {"probe_freq", "PROBE FREQUENCY FACTORS", 8, kProbeFreq, true, "Hz"},
    {"chan_freq", "METER FREQUENCY FACTORS", 8, kChanFreq, true, "Hz"},
    {"chan_match", "METER RANGE MATCHING FACTORS", 9, kChanMatch, true, "G"},
    {"chan_rev", "METER REVERSIBILITY FACTORS", 10, kChanRev, true, "G"},
    {"chan_lin1", "METER LINEARITY FACTORS - 3G RANGE", 8, kChanLin1, false, "G"},
    {"chan_lin2", "METER LINEARITY FACTORS - 30G RANGE", 8, kChanLin2, false, "G"},
    {"chan_lin3", "METER LINEARITY FACTORS - 300G RANGE", 8, kChanLin3, false, "G"},
    {"chan_lin4", "METER LINEARITY FACTORS - 3kG RANGE", 8, kChanLin4, false, "G"},
    {"chan_lin5", "METER LINEARITY FACTORS - 30kG RANGE", 8, kChanLin5, false, "G"},
    {"chan_lin6", "METER LINEARITY FACTORS - 300kG RANGE", 9, kChanLin6, false, "G"},
    {"chan_lin7", "METER LINEARITY FACTORS - 3MG RANGE", 9, kChanLin7, false, "G"},
}};

}  // namespace

const std::array<TableLayout, kTableCount>& table_layouts() { return kTables; }

int table_index(const std::string& name) {
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    if (name == kTables[i].name) return static_cast<int>(i);
  }
  return -1;
}

std::string nominal_field(const TableLayout& table, std::size_t pair) {
  // The meter's software holds single-precision values and widens them
  // for printing; 0.3 as a float still prints as 0.3 with one decimal.
  float stored = static_cast<float>(table.nominals[pair]);
  char text[32];
  std::snprintf(text, sizeof text, "%*.1f", table.nominal_width, static_cast<double>(stored));
  return text;
}

std::string nominal_text(double nominal) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(static_cast<float>(nominal)));
  return text;
}

}  // namespace gm::gmreport
