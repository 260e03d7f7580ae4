#include "gmlog/plot_script.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "gmlog/reading_value.h"

namespace gm::gmlog {
namespace {

// Seconds since 1970 of a record's UTC time, for gnuplot's time axis.
std::string epoch_text(const Record& record, const char* key = "utc") {
  auto time = parse_utc_text(record.value(key, ""));
  if (!time) return "";
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(time->time_since_epoch()).count();
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1000000),
                static_cast<long long>(us % 1000000));
  return text;
}

bool is(const Record& r, const char* type) { return r.value("type", "") == type; }

// Whether a gap or event is one of `channel`'s: its own, or one of the
// whole meter ("all", or no channel named).
bool on_channel(const Record& r, int channel) {
  return r.value("channel", Record()) == channel ||
         !r.value("channel", Record()).is_number_integer();
}

// A log's unit: its start record's, else its first reading's; "" for none.
std::string log_unit(const PlottedLog& log) {
  for (const Record& r : log.records) {
    if (is(r, "start") && r.contains("unit") && r["unit"].is_string()) return r["unit"];
  }
  for (const Record& r : log.records) {
    if (is(r, "reading") && r.contains("unit") && r["unit"].is_string()) return r["unit"];
  }
  return "";
}

// Values of one log in the plot's unit.
class UnitShift {
 public:
  UnitShift(const std::string& from, const std::string& to) : from_(from), to_(to) {}
  // "" when the two units convert, else what is wrong, for `file`.
  std::string problem(const std::string& file) const {
    if (from_ == to_ || (parse_unit(from_) && parse_unit(to_))) return "";
    const std::string& unknown = parse_unit(from_) ? to_ : from_;
    return file + ": the unit \"" + unknown + "\" is not G, kG, mT or T, so " + from_ +
           " cannot be drawn in " + to_;
  }
  bool converts() const { return from_ != to_; }
  const std::string& from() const { return from_; }
  // `value` (a JSON number) in the plot's unit, as gnuplot reads it.
  std::string text(const Record& value) const {
    if (!converts()) return value.dump();
    return Record(number(value.get<double>())).dump();
  }
  double number(double value) const {
    if (!converts()) return value;
    return convert_value(value, *parse_unit(from_), *parse_unit(to_));
  }

 private:
  std::string from_, to_;
};

// The unit of the plot: the first drawn log's (one with a reading that
// has a value), else the first log's that has one.
std::string plot_unit(const std::vector<PlottedLog>& logs) {
  for (const PlottedLog& log : logs) {
    for (const Record& r : log.records) {
      if (!is(r, "reading") || !r["value"].is_number()) continue;
      if (std::string unit = r.value("unit", log_unit(log)); !unit.empty()) return unit;
    }
  }
  for (const PlottedLog& log : logs) {
    if (std::string unit = log_unit(log); !unit.empty()) return unit;
  }
  return "G";
}

// Where a log's reading or limits cannot be put in `unit`: the first
// problem, or "".
std::string unit_problem(const std::vector<PlottedLog>& logs, const std::string& unit) {
  for (const PlottedLog& log : logs) {
    std::string own = log_unit(log);
    for (const Record& r : log.records) {
      if (!is(r, "reading") || !r["value"].is_number()) continue;
      std::string problem = UnitShift(r.value("unit", own), unit).problem(log.name);
      if (!problem.empty()) return problem;
    }
    if (!own.empty()) {
      if (std::string problem = UnitShift(own, unit).problem(log.name); !problem.empty())
        return problem;
    }
  }
  return "";
}

}  // namespace

std::string gnuplot_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    if (c == '\n' || c == '\r') c = ' ';
    out += c;
  }
  return out + "'";
}

namespace {

// Where the panels sit on the page: the same for every panel, so that
// their time axes line up whatever the width of their tick labels.
constexpr double kLeftEdge = 0.09, kRightEdge = 0.97;

// Seconds since 1970 of a record's UTC time.
std::optional<double> epoch_seconds(const Record& record) {
  auto time = parse_utc_text(record.value("utc", ""));
  if (!time) return std::nullopt;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(time->time_since_epoch()).count();
  return static_cast<double>(us) / 1e6;
}

std::string number_text(double value, const char* format = "%.12g") {
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The first and last time of something drawn.
struct Span {
  double first = 0, last = 0;
  bool empty = true;
  void take(double t) {
    first = empty ? t : std::min(first, t);
    last = empty ? t : std::max(last, t);
    empty = false;
  }
};

// The limits of one start record for one channel, in the plot's unit,
// and the time of the readings they were in force for (up to the next
// start record of the log).
struct LimitRun {
  double low = 0, high = 0;
  Span span;
};

std::vector<LimitRun> limit_runs(const PlottedLog& log, int channel, const UnitShift& shift) {
  std::vector<LimitRun> runs;
  bool in_force = false;
  for (const Record& r : log.records) {
    if (is(r, "start")) {
      in_force = false;
      for (const Record& limit : r.value("limits", Record::array())) {
        if (limit["channel"] != channel) continue;
        runs.push_back({shift.number(limit["low"].get<double>()),
                        shift.number(limit["high"].get<double>()),
                        {}});
        in_force = true;
      }
    } else if (in_force && is(r, "reading")) {
      if (auto t = epoch_seconds(r)) runs.back().span.take(*t);
    }
  }
  std::erase_if(runs, [](const LimitRun& run) { return run.span.empty; });
  return runs;
}

// The y range of a panel: its values and limits, with room above and
// below so that a limit at the edge of the data is not drawn on the frame.
std::pair<double, double> value_range(double low, double high) {
  double room = high > low ? 0.08 * (high - low) : (high != 0 ? 0.01 * std::abs(high) : 1.0);
  return {low - room, high + room};
}

// What a panel without a value says: how its readings ended.
std::string no_value_text(const std::vector<PlottedLog>& logs, int channel) {
  const std::pair<const char*, const char*> kinds[] = {
      {"overload", "OVERLOAD"}, {"no_probe", "NO PROBE"}, {"failed", "failed"}};
  std::string counts;
  for (const auto& [status, shown] : kinds) {
    int n = 0;
    for (const PlottedLog& log : logs) {
      for (const Record& r : log.records) {
        n += is(r, "reading") && r["channel"] == channel && r["status"] == status;
      }
    }
    if (n > 0) counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + shown;
  }
  return "no reading with a value" + (counts.empty() ? "" : " (" + counts + ")");
}

// The UTC day or days from `from` to `to` (seconds since 1970), for the
// title: the time axis shows the time of day only.
std::string days_text(double from, double to) {
  auto day = [](double t) {
    auto days = std::chrono::floor<std::chrono::days>(
        std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(std::floor(t)))));
    std::chrono::year_month_day date{days};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return std::string(text);
  };
  return day(from) == day(to) ? day(from) : day(from) + " to " + day(to);
}

// The lines of a data block that stand alone between two breaks: a line
// draws nothing through one point, so these are drawn as points.
std::string lone_points(const std::string& data) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < data.size();) {
    std::size_t end = data.find('\n', at);
    lines.push_back(data.substr(at, end - at));
    at = end + 1;
  }
  std::string lone;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    bool alone = !lines[k].empty() && (k == 0 || lines[k - 1].empty()) &&
                 (k + 1 == lines.size() || lines[k + 1].empty());
    if (alone) lone += lines[k] + "\n";
  }
  return lone;
}

// A data block of limit lines: each edge from the first to the last
// reading it was in force for, a blank line between lines.
std::string limits_data(const std::vector<LimitRun>& runs) {
  std::string data;
  for (const LimitRun& run : runs) {
    for (double edge : {run.low, run.high}) {
      data += number_text(run.span.first, "%.6f") + " " + number_text(edge) + "\n" +
              number_text(run.span.last, "%.6f") + " " + number_text(edge) + "\n\n";
    }
  }
  return data;
}

// The key text of a log's limits: "limits -300 to -200 G", each band once.
std::string limits_key(const std::vector<LimitRun>& runs, const std::string& unit) {
  std::string texts;
  for (const LimitRun& run : runs) {
    std::string text =
        number_text(run.low, "%.10g") + " to " + number_text(run.high, "%.10g") + " " + unit;
    if (texts.find(text) == std::string::npos) texts += (texts.empty() ? "" : ", ") + text;
  }
  return "limits " + texts;
}

// A log's marks in channel `channel`'s panel: each a line across it, named
// at its top.
std::string mark_lines(const PlottedLog& log, int channel) {
  std::string s;
  for (const Record& r : log.records) {
    if (!is(r, "event") || r["kind"] != "mark" || !on_channel(r, channel)) continue;
    std::string x = epoch_text(r);
    s += "set arrow from " + x + ", graph 0 to " + x +
         ", graph 1 nohead dashtype 3 linecolor 'black' front\n";
    s += "set label " + gnuplot_quoted(("mark " + r.value("detail", "")).substr(0, 40)) + " at " +
         x + ", graph 1 offset character 0.3, character -0.8 left front\n";
  }
  return s;
}

}  // namespace

PlotScript plot_script(const std::vector<PlottedLog>& logs, const std::string& output) {
  std::set<int> channels;
  Span time;  // of every reading of every log: the time axis of every panel
  for (const PlottedLog& log : logs) {
    for (const Record& r : log.records) {
      if (!is(r, "reading") || !r["channel"].is_number_integer()) continue;
      channels.insert(r["channel"].get<int>());
      if (auto t = epoch_seconds(r)) time.take(*t);
    }
  }
  if (channels.empty()) return {};
  const std::string unit = plot_unit(logs);
  if (std::string problem = unit_problem(logs, unit); !problem.empty()) return {"", problem};
  bool png = output.size() >= 4 && output.compare(output.size() - 4, 4, ".png") == 0;
  std::string s;
  // One block of data per log and channel: "time value" lines, a blank
  // line wherever the line must break.
  std::map<std::pair<std::size_t, int>, std::string> blocks;
  std::map<int, std::pair<double, double>> values;  // each channel's least and greatest
  std::map<std::pair<std::size_t, int>, std::vector<LimitRun>> limits;  // of the drawn logs
  std::set<std::pair<std::size_t, int>> alone;  // blocks with readings that stand alone
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const std::string own = log_unit(logs[i]);
    for (int c : channels) {
      std::string data;
      bool any = false;
      for (const Record& r : logs[i].records) {
        if (is(r, "reading") && r["channel"] == c) {
          if (r["value"].is_number()) {
            UnitShift shift(r.value("unit", own), unit);
            double v = shift.number(r["value"].get<double>());
            auto [it, first] = values.try_emplace(c, v, v);
            it->second = {std::min(it->second.first, v), std::max(it->second.second, v)};
            data += epoch_text(r) + " " + shift.text(r["value"]) + "\n";
            any = true;
          } else {
            data += "\n";
          }
        } else if ((is(r, "gap") || (is(r, "event") && r["kind"] == "resume")) &&
                   on_channel(r, c)) {
          data += "\n";
        }
      }
      if (!any) continue;
      std::string name = "$log" + std::to_string(i + 1) + "ch" + std::to_string(c);
      blocks[{i, c}] = name;
      s += name + " << EOD\n" + data + "EOD\n";
      if (std::string lone = lone_points(data); !lone.empty()) {
        s += name + "lone << EOD\n" + lone + "EOD\n";
        alone.insert({i, c});
      }
      // The log's limits, over the time of the readings they were in force for.
      std::vector<LimitRun> runs =
          limit_runs(logs[i], c, UnitShift(own.empty() ? unit : own, unit));
      if (runs.empty()) continue;
      s += name + "limits << EOD\n" + limits_data(runs) + "EOD\n";
      limits[{i, c}] = std::move(runs);
    }
  }
  int panels = static_cast<int>(channels.size());
  s += png ? "set terminal pngcairo size 1000," + std::to_string(300 * panels + 60) +
                 " font 'sans,10'\n"
           : "set terminal svg size 1000," + std::to_string(300 * panels + 60) +
                 " dynamic font 'sans,10'\n";
  s += "set output " + gnuplot_quoted(output) + "\n";
  s += "set xdata time\nset timefmt '%s'\nset format x '%H:%M:%S'\n";
  // One time axis for all panels: from the first reading of any log to
  // the last (a second either side of a single instant).
  double from = time.first, to = time.last > time.first ? time.last : time.first + 1;
  if (time.last <= time.first) from -= 1;
  s += "set xrange [" + number_text(from, "%.6f") + ":" + number_text(to, "%.6f") + "]\n";
  s += "set lmargin at screen " + number_text(kLeftEdge) + "\nset rmargin at screen " +
       number_text(kRightEdge) + "\n";
  s += "set grid\nset key below left Left reverse horizontal\n";
  s += "set multiplot layout " + std::to_string(panels) + ",1 title " +
       gnuplot_quoted("Field against UTC time, " + days_text(time.first, time.last)) + "\n";
  for (int c : channels) {
    s += "unset arrow\nunset label\n";
    s += "set title " + gnuplot_quoted("Channel " + std::to_string(c)) + "\n";
    s += "set ylabel " + gnuplot_quoted("Field (" + unit + ")") + "\n";
    std::string plots;
    auto range = values.find(c);
    double low = range == values.end() ? 0 : range->second.first;
    double high = range == values.end() ? 0 : range->second.second;
    for (std::size_t i = 0; i < logs.size(); ++i) {
      s += mark_lines(logs[i], c);
      auto block = blocks.find({i, c});
      if (block == blocks.end()) continue;
      const UnitShift shift(log_unit(logs[i]).empty() ? unit : log_unit(logs[i]), unit);
      std::string line_type = "linetype " + std::to_string(i + 1);
      std::string title = logs[i].name;
      if (shift.converts()) title += " (converted from " + shift.from() + ")";
      plots += (plots.empty() ? "" : ", ") + block->second + " using 1:2 with lines " + line_type +
               " title " + gnuplot_quoted(title);
      if (alone.contains({i, c})) {
        plots += ", " + block->second + "lone using 1:2 with points " + line_type +
                 " pointtype 7 pointsize 0.5 notitle";
      }
      // Its limits in its colour, dashed.
      auto runs = limits.find({i, c});
      if (runs == limits.end()) continue;
      for (const LimitRun& run : runs->second) {
        low = std::min(low, run.low);
        high = std::max(high, run.high);
      }
      plots += ", " + block->second + "limits using 1:2 with lines " + line_type +
               " dashtype 2 title " + gnuplot_quoted(limits_key(runs->second, unit));
    }
    if (plots.empty()) {
      // A panel still, on the same time axis, saying why it is empty.
      s += "set label 1000 " + gnuplot_quoted(no_value_text(logs, c)) +
           " at graph 0.5, graph 0.5 center\n";
      s += "set yrange [0:1]\nunset ytics\nplot -1 notitle\nset ytics\n";
    } else {
      auto [bottom, top] = value_range(low, high);
      s += "set yrange [" + number_text(bottom) + ":" + number_text(top) + "]\n";
      s += "plot " + plots + "\n";
    }
  }
  s += "unset multiplot\nset output\n";
  return {s, ""};
}

}  // namespace gm::gmlog
