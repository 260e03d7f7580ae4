#include "gmlog/live_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gm::gmlog {
namespace {

// Eight heights of a block, the lowest first; ASCII in the same order.
const char* const kBlocks[] = {"\u2581", "\u2582", "\u2583", "\u2584",
                               "\u2585", "\u2586", "\u2587", "\u2588"};
const char kAscii[] = ".,:-=+*#";

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8g", value);
  return text;
}

// `text` cut or padded to `width` columns (ASCII text only).
std::string fit(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace

LiveDisplay::LiveDisplay(ConsoleDevice& screen, std::vector<int> channels, std::string header,
                         std::string unit, std::string mode, std::string range)
    : screen_(screen),
      header_(std::move(header)),
      unit_(std::move(unit)),
      mode_(std::move(mode)),
      range_(std::move(range)) {
  width_ = static_cast<std::size_t>(std::max(20, screen_.size().columns));
  for (int c : channels) {
    Channel channel;
    channel.number = c;
    channel.ring.resize(width_ - 6);
    channels_.push_back(std::move(channel));
  }
}

LiveDisplay::Channel* LiveDisplay::find(int channel) {
  for (Channel& c : channels_) {
    if (c.number == channel) return &c;
  }
  return nullptr;
}

void LiveDisplay::reading(const Record& reading, const RunningStatistics& statistics) {
  Channel* c = find(reading["channel"].get<int>());
  if (c == nullptr) return;
  c->statistics = statistics;
  c->status = reading["status"].get<std::string>();
  if (reading["value"].is_number()) {
    double v = reading["value"].get<double>();
    c->last = number(v) + " " + unit_;
    Column& column = c->ring[c->next];
    column = {v, v, true};
  } else {
    c->last = raw_bytes(reading["raw"].get<std::string>());
    c->ring[c->next] = {};
  }
  c->next = (c->next + 1) % c->ring.size();
}

void LiveDisplay::alarm(int channel, bool in_alarm) {
  if (Channel* c = find(channel)) c->in_alarm = in_alarm;
}

std::string LiveDisplay::chart_row(const Channel& c, int row, int rows) const {
  double lo = 0, hi = 0;
  bool any = false;
  for (const Column& column : c.ring) {
    if (!column.set) continue;
    lo = any ? std::min(lo, column.min) : column.min;
    hi = any ? std::max(hi, column.max) : column.max;
    any = true;
  }
  std::string line = "     ";
  bool utf8 = screen_.utf8();
  for (std::size_t i = 0; i < c.ring.size(); ++i) {
    const Column& column = c.ring[(c.next + i) % c.ring.size()];
    if (!column.set) {
      line += ' ';
      continue;
    }
    // Height in eighths of a row, over all the chart's rows; row 0 is the top.
    double span = hi > lo ? (column.max - lo) / (hi - lo) : 0.5;
    int eighths = 1 + static_cast<int>(span * (rows * 8 - 1));
    int below = (rows - 1 - row) * 8;
    int here = std::clamp(eighths - below, 0, 8);
    if (here == 0) {
      line += ' ';
    } else if (utf8) {
      line += kBlocks[here - 1];
    } else {
      line += kAscii[here - 1];
    }
  }
  return line;
}

void LiveDisplay::draw(const DisplayCounts& counts, bool force) {
  auto now = std::chrono::steady_clock::now();
  if (!force && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  ScreenSize size = screen_.size();
  int rows = std::max(25, size.rows);
  int fixed = 2 + 2 * static_cast<int>(channels_.size());
  int chart_rows =
      std::clamp((rows - 1 - fixed) / std::max<int>(1, static_cast<int>(channels_.size())), 1, 8);
  std::string out = "\x1b[H";
  auto line = [&](const std::string& text) { out += fit(text, width_) + "\x1b[K\r\n"; };
  line(header_);
  char status[160];
  std::snprintf(status, sizeof status,
                "rate %.3f/s per channel  overruns %llu  failed %llu  gaps %.1f s  marks %llu"
                "   m mark  q quit",
                counts.rate, static_cast<unsigned long long>(counts.overruns),
                static_cast<unsigned long long>(counts.failed), counts.gap_seconds,
                static_cast<unsigned long long>(counts.marks));
  line(status);
  for (const Channel& c : channels_) {
    std::string head = "ch" + std::to_string(c.number) + "  " + c.last + "  " + c.status +
                       "  mode " + mode_ + "  range " + range_ + (c.in_alarm ? "  ALARM" : "");
    line(head);
    const RunningStatistics& s = c.statistics;
    if (s.count() == 0) {
      line("     n 0");
    } else {
      line("     n " + std::to_string(s.count()) + "  min " + number(s.min()) + "  max " +
           number(s.max()) + "  mean " + number(s.mean()) + "  sd " + number(s.stddev()) +
           "  p-p " + number(s.peak_to_peak()));
    }
    for (int r = 0; r < chart_rows; ++r) out += chart_row(c, r, chart_rows) + "\x1b[K\r\n";
  }
  out += "\x1b[J";
  screen_.write(out);
}

int LiveDisplay::take_key() {
  while (screen_.key_waiting()) {
    int key = screen_.read_key();
    if (key == 'm' || key == 'M') return 'm';
    if (key == 'q' || key == 'Q') return 'q';
  }
  return 0;
}

}  // namespace gm::gmlog
