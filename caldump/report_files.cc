#include "caldump/report_files.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "caldump/caldump.h"
#include "caldump/screens.h"
#include "caldump/uart_link.h"
#include "common/printf_text.h"
#include "platform/interrupts.h"

namespace gm::caldump {
namespace {

struct Section {
  const char* title;
  int nominal_width;
  std::size_t pairs;
  const float* (*row)(const Caldump&, int);
};

template <auto Table>
const float* row_of(const Caldump& cd, int c) {
  return (cd.*Table)[c];
}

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

__attribute__((format(printf, 2, 3))) void append(std::string& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  text += vprintf_text(format, args).value_or("");
  va_end(args);
}

void append_factor(std::string& text, float factor) {
  double value = factor;
  if (std::isnan(value)) {
    text += "nan";
  } else if (std::isinf(value)) {
    text += value < 0 ? "-inf" : "inf";
  } else {
    append(text, "%f", value);
  }
}

// Removes the report being written if it is a plain file; an interrupted
// or failed report would otherwise look like a complete but wrong one (or
// an empty one, after a full disk). A device or a link is never removed.
void remove_if_regular(const std::string& path) {
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular) {
    std::filesystem::remove(path, error);
  }
}

void stop_for_interrupt(std::FILE* file, const std::string& path) {
  int signal_number = pending_interrupt();
  if (signal_number == 0) return;
  if (file != nullptr) std::fclose(file);
  remove_if_regular(path);
  throw Interrupted{signal_number};
}

// Writes one report. False on any failure to open, write or close it.
bool write_report(Caldump& cd, char channel, const std::string& path, const DosDateTime& when) {
  stop_for_interrupt(nullptr, {});  // between two reports: nothing to remove
  std::string text = format_channel_report(cd, channel, when);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    // An open interrupted by a signal (a FIFO waiting for its reader) is not a file error.
    stop_for_interrupt(nullptr, {});
    return false;
  }
  std::fwrite(text.data(), 1, text.size(), file);
  stop_for_interrupt(file, path);
  bool written = std::ferror(file) == 0;
  // The last buffered part goes out at the close; its failure counts too.
  bool closed = std::fclose(file) == 0;
  stop_for_interrupt(nullptr, path);
  // Opening it truncated whatever the file held: what is left of it now is
  // no report.
  if (!written || !closed) remove_if_regular(path);
  return written && closed;
}

}  // namespace

std::string format_channel_report(const Caldump& cd, char channel, const DosDateTime& when) {
  int c = channel - '1';
  std::string text;
  text.reserve(4096);
  append(text, "GAUSSMETER CHANNEL-%1c\r\n", channel);
  append(text, "DATE %02d-%02d-%d   TIME %02d:%02d\r\n", when.date.month, when.date.day,
         when.date.year, when.time.hour, when.time.minute);
  append(text, "PROBE MODEL: %s  PROBE SERIAL: %s\r\n\r\n", cd.probe_model[c], cd.probe_serial[c]);
  bool first = true;
  for (const Section& section : kSections) {
    append(text, "%s%s\r\n\r\n", first ? "" : "\r\n", section.title);
    first = false;
    const float* row = section.row(cd, c);
    for (std::size_t k = 0; k < section.pairs; ++k) {
      append(text, "%*.1f ", section.nominal_width, static_cast<double>(row[2 * k]));
      append_factor(text, row[2 * k + 1]);
      text += "\r\n";
    }
  }
  return text;
}

void write_channel_files(Caldump& cd) {
  DosDateTime when = cd.clock.now();
  const std::string* names[] = {&cd.filename_1, &cd.filename_2, &cd.filename_3};
  for (char channel = '1'; channel <= '3'; ++channel) {
    display_file_message(cd, channel);
    if (!write_report(cd, channel, *names[channel - '1'], when)) {
      cd.ERROR_CODE = 3;
      report_error(cd);
      return;
    }
  }
}

}  // namespace gm::caldump
