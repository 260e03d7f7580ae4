/*
 * Turns a list of stored unloads into a history, as text for people or JSON for scripts. Both
 * forms walk the entries in order and compare each with the one before it through largest_change,
 * so the entries must come sorted by unload time. The last entry counts as the latest and names
 * the probe's model. The indexes in `tables` select from table_layouts() and from a report's own
 * tables alike, so the two must keep the same order.
 */
#include "gmreport/history.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "gmreport/factor_change.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

// For fields that may be empty, so that a line reads "meter unknown" rather than showing a gap.
std::string or_unknown(const std::string& text) {
  return text.empty() ? "unknown" : printable(text);
}

std::string heading(const HistorySubject& subject, const std::vector<HistoryEntry>& entries) {
  // The changes listed are from the unload before, as the drift plot
  // draws them: said once, here.
  std::string count = entries.size() == 1
                          ? "1 unload"
                          : std::to_string(entries.size()) + " unloads, " + kChangesFrom;
  if (subject.probe_serial) {
    // back() needs at least one entry; history_text returns before calling this when there is
    // none.
    const Report& latest = entries.back().report;
    return "probe " + printable(latest.probe_model) + ", serial " + latest.probe_serial + ": " +
           count + "\n";
  }
  return "meter " + printable(subject.meter) + ", channel " + std::to_string(subject.channel) +
         ": " + count + "\n";
}

// Where the unload was made (a probe's history) or what was on the
// channel (a channel's).
std::string whereabouts(const HistorySubject& subject, const HistoryEntry& entry,
                        const Report& latest) {
  if (subject.probe_serial) {
    std::string text = "meter " + or_unknown(entry.stored.meter) + "  channel " +
                       std::to_string(entry.report.channel);
    // The heading names only the latest model, so an unload stored under another one says so on
    // its own line.
    if (entry.report.probe_model != latest.probe_model) {
      text += "  (model " + printable(entry.report.probe_model) + ")";
    }
    return text;
  }
  if (!entry.report.probe_connected()) return "no probe";
  return "probe " + printable(entry.report.probe_model) + " " + entry.report.probe_serial;
}

// Empty text becomes null, which lets a script tell a missing value from a real one.
nlohmann::json optional_text(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

}  // namespace

// Pairs are matched by position, so both tables must list the same nominals in the same order. An
// empty `before` table gives kNone.
TableChange largest_change(const Report& before, const Report& after, std::size_t table) {
  TableChange largest;
  for (std::size_t k = 0; k < before.tables[table].size(); ++k) {
    const Pair& b = before.tables[table][k];
    const Pair& a = after.tables[table][k];
    std::optional<double> ppm = change_ppm(b.factor, a.factor);
    if (!ppm) {
      // Without a ppm number the pair counts only if moved() finds a difference at tolerance 0.
      // The first such pair ends the search, whatever ppm was found before it; a pair that did not
      // move is skipped.
      if (moved(b.factor, a.factor, 0)) return {TableChange::kNotFinite, 0, b.nominal};
      continue;
    }
    // The sign is kept but sizes are compared, and only a strictly larger one replaces the last.
    // Changes of +150, -200 and +200 give -200 at its nominal, and a change of 0 leaves the kind
    // at kNone.
    if (std::fabs(*ppm) > std::fabs(largest.ppm)) largest = {TableChange::kPpm, *ppm, b.nominal};
  }
  return largest;
}

std::string change_text(const TableChange& change) {
  switch (change.kind) {
    case TableChange::kNone:
      return "0 ppm";
    case TableChange::kPpm:
      return ppm_text(change.ppm) + " ppm at " + nominal_text(change.nominal);
    case TableChange::kNotFinite:
      return "not finite at " + nominal_text(change.nominal);
  }
  // Each kind returns above; this covers a value outside the enum.
  return "";
}

std::string history_text(const HistorySubject& subject, const std::vector<HistoryEntry>& entries,
                         const std::vector<std::size_t>& tables) {
  if (entries.empty()) return "";
  const Report& latest = entries.back().report;
  std::string text = heading(subject, entries);
  const auto& layouts = table_layouts();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HistoryEntry& entry = entries[i];
    text += "id " + std::to_string(entry.stored.id) + "  unloaded " + entry.stored.unloaded_at +
            "  " + whereabouts(subject, entry, latest) + "  " + printable(entry.stored.file_name) +
            "\n";
    // The first unload has nothing before it to compare with, so it gets no change lines.
    if (i == 0) continue;
    for (std::size_t t : tables) {
      std::string title = layouts[t].title;
      std::string change = change_text(largest_change(entries[i - 1].report, entry.report, t));
      std::size_t width = 40;
      // Pads the title to 40 columns so the changes line up: "PROBE LINEARITY FACTORS" has 23
      // characters and gets 17 spaces. A title of 40 or more still gets one space.
      text += "  " + title + std::string(title.size() < width ? width - title.size() : 1, ' ') +
              change + "\n";
    }
  }
  return text;
}

std::string history_json(const HistorySubject& subject, const std::vector<HistoryEntry>& entries,
                         const std::vector<std::size_t>& tables) {
  nlohmann::json document;
  if (subject.probe_serial) {
    document["probe_serial"] = *subject.probe_serial;
    // Unlike the text form, an empty history still gives an object, with an empty model and an
    // empty "unloads" array.
    document["probe_model"] = entries.empty() ? "" : entries.back().report.probe_model;
  } else {
    document["meter"] = subject.meter;
    document["channel"] = subject.channel;
  }
  nlohmann::json& unloads = document["unloads"] = nlohmann::json::array();
  const auto& layouts = table_layouts();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const StoredReport& s = entries[i].stored;
    nlohmann::json unload = {{"id", s.id},
                             {"unloaded", s.unloaded_at},
                             {"added", s.added_at},
                             {"meter", optional_text(s.meter)},
                             {"channel", s.channel},
                             {"probe_model", optional_text(s.probe_model)},
                             {"probe_serial", optional_text(s.probe_serial)},
                             {"file", s.file_name}};
    if (i > 0) {
      // `changes` refers into `unload`, so it has to be filled before push_back copies `unload`
      // into the array. The first unload has no "changes" key at all.
      nlohmann::json& changes = unload["changes"] = nlohmann::json::object();
      for (std::size_t t : tables) {
        TableChange change = largest_change(entries[i - 1].report, entries[i].report, t);
        // JSON has no number for infinity or NaN, so a non-finite change has a null "ppm" and
        // "not_finite" true. A table where nothing moved has "ppm" 0.
        nlohmann::json entry = {
            {"ppm", change.kind == TableChange::kNotFinite ? nlohmann::json(nullptr)
                                                           : nlohmann::json(change.ppm)},
            {"not_finite", change.kind == TableChange::kNotFinite}};
        // Null when nothing moved, because the nominal 0 in an unset TableChange is no real place.
        entry["at"] = change.kind == TableChange::kNone ? nlohmann::json(nullptr)
                                                        : nlohmann::json(change.nominal);
        changes[layouts[t].name] = entry;
      }
    }
    unloads.push_back(unload);
  }
  // Names that are not UTF-8 come out with U+FFFD instead of failing.
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace gm::gmreport
