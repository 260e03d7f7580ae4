/*
 * Turns one channel's row of the calibration tables into report text. A static list of sections
 * gives title, column width, pair count and a way to reach the row; append_sections() walks that
 * list and prints the pairs. The full report puts a heading before all sections, while
 * format_probe_tables() runs the same code over the leading ones, which is what keeps the two
 * texts identical byte for byte.
 */
#include "calibration/channel_report_text.h"

#include <cmath>
#include <cstdarg>
#include <span>

#include "common/printf_text.h"

namespace gm {
namespace {

struct Section {
  const char* title;
  int nominal_width;
  // Must match the table `row` reaches, because the pointer it returns no longer carries the row's
  // length.
  std::size_t pairs;
  const float* (*row)(const CalibrationTables&, int);
};

// The tables have different array types, so the member pointer is a template argument: each table
// gets its own function, and all of them share the one signature that Section can store.
template <auto Table>
const float* row_of(const CalibrationTables& tables, int c) {
  return (tables.*Table)[c];
}

// The order here is the order in the text. The widths fit the longest nominal value: "-30000.0"
// takes 8 columns, "3300000.0" takes 9 and "-3000000.0" takes 10.
const Section kSections[] = {
    {"PROBE LINEARITY FACTORS", 8, kProbeLinPairs, row_of<&CalibrationTables::probe_lin>},
    {"PROBE FREQUENCY FACTORS", 8, kProbeFreqPairs, row_of<&CalibrationTables::probe_freq>},
    {"METER FREQUENCY FACTORS", 8, kChanFreqPairs, row_of<&CalibrationTables::chan_freq>},
    {"METER RANGE MATCHING FACTORS", 9, kRangePairs, row_of<&CalibrationTables::chan_match>},
    {"METER REVERSIBILITY FACTORS", 10, kRangePairs, row_of<&CalibrationTables::chan_rev>},
    {"METER LINEARITY FACTORS - 3G RANGE", 8, kChanLinPairs, row_of<&CalibrationTables::chan_lin1>},
    {"METER LINEARITY FACTORS - 30G RANGE", 8, kChanLinPairs,
     row_of<&CalibrationTables::chan_lin2>},
    {"METER LINEARITY FACTORS - 300G RANGE", 8, kChanLinPairs,
     row_of<&CalibrationTables::chan_lin3>},
    {"METER LINEARITY FACTORS - 3kG RANGE", 8, kChanLinPairs,
     row_of<&CalibrationTables::chan_lin4>},
    {"METER LINEARITY FACTORS - 30kG RANGE", 8, kChanLinPairs,
     row_of<&CalibrationTables::chan_lin5>},
    {"METER LINEARITY FACTORS - 300kG RANGE", 9, kChanLinPairs,
     row_of<&CalibrationTables::chan_lin6>},
    {"METER LINEARITY FACTORS - 3MG RANGE", 9, kChanLinPairs,
     row_of<&CalibrationTables::chan_lin7>},
};
// Counts the probe's entries at the head of kSections, so those must stay first and this number
// must follow any change to them.
constexpr std::size_t kProbeSections = 2;

// The attribute lets the compiler check the arguments against the format. When vprintf_text()
// yields no value, nothing is appended.
__attribute__((format(printf, 2, 3))) void append(std::string& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  text += vprintf_text(format, args).value_or("");
  va_end(args);
}

void append_factor(std::string& text, float factor) {
  double value = factor;
  // printf may write a NaN with a sign, as "-nan", so the non-finite forms are spelled out here.
  if (std::isnan(value)) {
    text += "nan";
  } else if (std::isinf(value)) {
    text += value < 0 ? "-inf" : "inf";
  } else {
    append(text, "%f", value);
  }
}

// The sections, an empty line between two.
void append_sections(std::string& text, const CalibrationTables& tables, int c,
                     std::span<const Section> sections) {
  bool first = true;
  for (const Section& section : sections) {
    // The separator goes before each section but the first, so the text ends with the last pair's
    // CR LF and no empty line.
    append(text, "%s%s\r\n\r\n", first ? "" : "\r\n", section.title);
    first = false;
    const float* row = section.row(tables, c);
    for (std::size_t k = 0; k < section.pairs; ++k) {
      append(text, "%*.1f ", section.nominal_width, static_cast<double>(row[2 * k]));
      append_factor(text, row[2 * k + 1]);
      text += "\r\n";
    }
  }
}

}  // namespace

std::string format_channel_report(const CalibrationTables& tables, char channel,
                                  const DosDateTime& when) {
  // '1' gives row 0. The digit is not checked, so the caller must pass '1' to '3'.
  int c = channel - '1';
  std::string text;
  text.reserve(4096);
  append(text, "GAUSSMETER CHANNEL-%1c\r\n", channel);
  append(text, "DATE %02d-%02d-%d   TIME %02d:%02d\r\n", when.date.month, when.date.day,
         when.date.year, when.time.hour, when.time.minute);
  append(text, "PROBE MODEL: %s  PROBE SERIAL: %s\r\n\r\n", tables.probe_model[c],
         tables.probe_serial[c]);
  append_sections(text, tables, c, kSections);
  return text;
}

std::string format_probe_tables(const CalibrationTables& tables, char channel) {
  std::string text;
  append_sections(text, tables, channel - '1', std::span(kSections).first(kProbeSections));
  return text;
}

}  // namespace gm
