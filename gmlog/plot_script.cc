#include "gmlog/plot_script.h"

#include <chrono>
#include <cstdio>
#include <map>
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

bool on_channel(const Record& r, int channel) {
  return r["channel"] == channel || r["channel"] == "all";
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

PlotScript plot_script(const std::vector<PlottedLog>& logs, const std::string& output) {
  std::set<int> channels;
  for (const PlottedLog& log : logs) {
    for (const Record& r : log.records) {
      if (is(r, "reading") && r["channel"].is_number_integer())
        channels.insert(r["channel"].get<int>());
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
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const std::string own = log_unit(logs[i]);
    for (int c : channels) {
      std::string data;
      bool any = false;
      for (const Record& r : logs[i].records) {
        if (is(r, "reading") && r["channel"] == c) {
          if (r["value"].is_number()) {
            data +=
                epoch_text(r) + " " + UnitShift(r.value("unit", own), unit).text(r["value"]) + "\n";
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
    }
  }
  int panels = static_cast<int>(channels.size());
  s += png ? "set terminal pngcairo size 1000," + std::to_string(260 * panels + 60) +
                 " font 'sans,10'\n"
           : "set terminal svg size 1000," + std::to_string(260 * panels + 60) +
                 " dynamic font 'sans,10'\n";
  s += "set output " + gnuplot_quoted(output) + "\n";
  s += "set xdata time\nset timefmt '%s'\nset format x '%H:%M:%S'\n";
  s += "set grid\nset key outside right top\n";
  s += "set multiplot layout " + std::to_string(panels) + ",1 title " +
       gnuplot_quoted("Field against UTC time") + "\n";
  for (int c : channels) {
    s += "unset arrow\n";
    s += "set title " + gnuplot_quoted("Channel " + std::to_string(c)) + "\n";
    s += "set ylabel " + gnuplot_quoted("Field (" + unit + ")") + "\n";
    s += "set xlabel " + gnuplot_quoted("UTC time") + "\n";
    std::string plots, limit_lines;
    for (std::size_t i = 0; i < logs.size(); ++i) {
      const UnitShift shift(log_unit(logs[i]).empty() ? unit : log_unit(logs[i]), unit);
      for (const Record& r : logs[i].records) {
        if (is(r, "start") && r.contains("limits")) {
          for (const Record& limit : r["limits"]) {
            if (limit["channel"] != c) continue;
            // As lines of the plot, so that the axis takes them in.
            for (const char* edge : {"low", "high"}) {
              char value[32];
              std::snprintf(value, sizeof value, "%.10g", shift.number(limit[edge].get<double>()));
              limit_lines += ", " + shift.text(limit[edge]) +
                             " with lines dashtype 2 linecolor 'red' title " +
                             gnuplot_quoted(std::string(edge) + " limit " + value + " " + unit);
            }
          }
        }
        if (is(r, "event") && r["kind"] == "mark" && on_channel(r, c)) {
          std::string x = epoch_text(r);
          s += "set arrow from " + x + ", graph 0 to " + x +
               ", graph 0.08 nohead linecolor 'black'\n";
        }
      }
      auto block = blocks.find({i, c});
      if (block == blocks.end()) continue;
      if (!plots.empty()) plots += ", ";
      std::string title = logs[i].name;
      if (shift.converts()) title += " (converted from " + shift.from() + ")";
      plots += block->second + " using 1:2 with lines title " + gnuplot_quoted(title);
    }
    if (plots.empty()) {
      // A panel still, saying why it is empty (OVERLOAD, NO PROBE, failures).
      s += "set label 1 " + gnuplot_quoted("no reading with a value") +
           " at graph 0.5, graph 0.5 center\n";
      s += "set xrange [0:1]\nset yrange [0:1]\nplot -1 notitle\n";
      s += "unset label 1\nset autoscale\n";
    } else {
      s += "plot " + plots + limit_lines + "\n";
    }
  }
  s += "unset multiplot\nset output\n";
  return {s, ""};
}

}  // namespace gm::gmlog
