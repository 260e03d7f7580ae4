/*
 * Builds the text that describes one report, from its header down to single factors. show_text
 * writes a heading per table and leaves the summary of its factors to factor_range;
 * channel_description words the channel's state and can be called alone.
 */
#include "gmreport/show.h"

#include <algorithm>
#include <cmath>

#include "gmreport/archive_time.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

// "factors 0.997400 to 1.002500", over the finite factors, with the count
// of those that are not numbers.
std::string factor_range(const std::vector<Pair>& pairs) {
  // Pointers to pairs rather than values, so that the result quotes the factors as the report
  // wrote them. Both are null until the first finite factor and set from then on.
  const Pair* low = nullptr;
  const Pair* high = nullptr;
  int non_finite = 0;
  for (const Pair& pair : pairs) {
    if (!pair.factor.finite()) {
      ++non_finite;
      continue;
    }
    if (low == nullptr || pair.factor.value < low->factor.value) low = &pair;
    if (high == nullptr || pair.factor.value > high->factor.value) high = &pair;
  }
  std::string text;
  if (low == nullptr) {
    text = "no finite factor";
  } else if (low->factor.value == high->factor.value) {
    text = "every factor " + low->factor.text;
  } else {
    text = "factors " + low->factor.text + " to " + high->factor.text;
  }
  if (non_finite > 0 && low != nullptr) {
    text += ", " + std::to_string(non_finite) + " not finite";
  }
  return text;
}

}  // namespace

std::string channel_description(const Report& report) {
  switch (channel_state(report)) {
    case ChannelState::kProbe:
      // The model may hold any bytes, so it goes through printable() first.
      return "probe " + printable(report.probe_model) + ", serial " + report.probe_serial;
    case ChannelState::kNoProbe:
      return "no probe connected";
    case ChannelState::kAbsent:
      return "channel absent: no meter or probe data, every table at its defaults";
  }
  return "";
}

std::string show_text(const Report& report) {
  std::string text = report.file + ": channel " + std::to_string(report.channel) + ", unloaded " +
                     unloaded_time(report.when) + "\n";
  text += "  " + channel_description(report) + "\n";
  const auto& layouts = table_layouts();
  for (std::size_t t = 0; t < kTableCount; ++t) {
    const std::vector<Pair>& pairs = report.tables[t];
    text += std::string("  ") + layouts[t].title + ": " + std::to_string(pairs.size()) + " pairs, ";
    if (report.holds_defaults(t)) {
      text += "defaults only\n";
      continue;
    }
    // Gathered apart because the count of left-out pairs belongs on the heading line, which comes
    // before the list.
    std::string listed;
    std::size_t left_out = 0;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      if (pairs[k].factor.is_default()) {
        ++left_out;
        continue;
      }
      listed += "    " + nominal_field(layouts[t], k) + " " + pairs[k].factor.text + "\n";
    }
    // The range covers the left-out pairs too: with factors 1.000000 and 1.002500 it reads
    // "factors 1.000000 to 1.002500" though the first is not listed.
    text += factor_range(pairs);
    if (left_out > 0) {
      text += "; " + std::to_string(left_out) + (left_out == 1 ? " pair" : " pairs") +
              " at 1.000000 not listed";
    }
    text += "\n" + listed;
  }
  return text;
}

}  // namespace gm::gmreport
