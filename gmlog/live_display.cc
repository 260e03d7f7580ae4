#include "gmlog/live_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/condition_event.h"
#include "platform/interrupts.h"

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

// "logging to PATH" with the keys at the right, in `width` columns: a
// path too long gives up its start, so that the file name stays.
std::string first_line(const std::string& path, std::size_t width) {
  const std::string keys = "m mark  q quit";
  const std::string lead = "logging to ";
  std::size_t room = width > lead.size() + keys.size() + 2 ? width - keys.size() - 2 : 0;
  std::string left = lead + path;
  if (left.size() > room && room > lead.size() + 3) {
    left = lead + "..." + path.substr(path.size() - (room - lead.size() - 3));
  }
  if (left.size() + 2 + keys.size() > width) return fit(left, width);
  return left + std::string(width - left.size() - keys.size(), ' ') + keys;
}

bool same(ScreenSize a, ScreenSize b) { return a.columns == b.columns && a.rows == b.rows; }

}  // namespace

LiveDisplay::LiveDisplay(ConsoleDevice& screen, std::vector<int> channels, std::string header,
                         std::string log_path, std::string unit, std::string mode,
                         std::string range, MonotonicClock& clock)
    : screen_(screen),
      header_(std::move(header)),
      log_path_(std::move(log_path)),
      unit_(std::move(unit)),
      mode_(std::move(mode)),
      range_(std::move(range)),
      clock_(clock) {
  for (int c : channels) {
    Channel channel;
    channel.number = c;
    channels_.push_back(std::move(channel));
  }
  lay_out(screen_.size().columns);
  drawer_ = std::thread([this] { draw_frames(); });
}

LiveDisplay::~LiveDisplay() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  drawer_.join();
}

LiveDisplay::Channel* LiveDisplay::find(int channel) {
  for (Channel& c : channels_) {
    if (c.number == channel) return &c;
  }
  return nullptr;
}

void LiveDisplay::reading(const ReadingRecord& reading, const RunningStatistics& statistics) {
  std::lock_guard<std::mutex> lock(mutex_);
  Channel* c = find(reading.channel);
  if (c == nullptr) return;
  c->statistics = statistics;
  c->status = reading.status;
  if (reading.value) {
    double v = *reading.value;
    c->last = number(v) + " " + unit_;
    Column& column = c->ring[c->next];
    column = {v, v, true};
  } else {
    c->last = reading.raw;
    c->ring[c->next] = {};
  }
  c->next = (c->next + 1) % c->ring.size();
}

void LiveDisplay::alarm(int channel, bool in_alarm) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Channel* c = find(channel)) c->in_alarm = in_alarm;
}

void LiveDisplay::lay_out(int columns) {
  width_ = static_cast<std::size_t>(std::max(kLeastColumns, columns));
  // The margin of five and the last column kept free.
  const std::size_t chart = width_ - 6;
  for (Channel& c : channels_) {
    const std::size_t old = c.ring.size();
    if (old == chart) continue;
    // The newest `kept` columns, oldest first, from 0; the next reading
    // goes after them, and the ring is shown from there on.
    const std::size_t kept = std::min(old, chart);
    std::vector<Column> ring(chart);
    for (std::size_t i = 0; i < kept; ++i) ring[i] = c.ring[(c.next + old - kept + i) % old];
    c.ring = std::move(ring);
    c.next = kept % chart;
  }
}

namespace {

// The lowest and highest value in `ring`; false when it holds none.
template <typename Ring>
bool window_range(const Ring& ring, double* lo, double* hi) {
  bool any = false;
  for (const auto& column : ring) {
    if (!column.set) continue;
    *lo = any ? std::min(*lo, column.min) : column.min;
    *hi = any ? std::max(*hi, column.max) : column.max;
    any = true;
  }
  return any;
}

}  // namespace

std::string LiveDisplay::chart_scale(const Channel& c) const {
  double lo = 0, hi = 0;
  std::string range = window_range(c.ring, &lo, &hi)
                          ? number(lo) + " to " + number(hi) + " " + unit_
                          : std::string("no value yet");
  return "     axis " + range + "  latest " + c.last;
}

std::string LiveDisplay::chart_row(const Channel& c, int row, int rows) const {
  double lo = 0, hi = 0;
  window_range(c.ring, &lo, &hi);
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

void LiveDisplay::bell() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++bells_;
    frame_wanted_ = true;
  }
  changed_.notify_all();
}

void LiveDisplay::draw(const DisplayCounts& counts, bool force) {
  std::unique_lock<std::mutex> lock(mutex_);
  counts_ = counts;
  frame_wanted_ = true;
  forced_ = forced_ || force;
  std::uint64_t asked = ++frames_asked_;
  changed_.notify_all();
  if (force) changed_.wait(lock, [&] { return frames_written_ >= asked; });
}

void LiveDisplay::draw_frames() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Until a frame is asked for or the end comes; a terminal that changed
    // its size (looked at four times a second) asks for one itself, so that
    // a slow run does not leave a wrapped, scrolled screen for seconds.
    ConditionEvent woken(mutex_, changed_, [this] { return frame_wanted_ || ending_; });
    while (!frame_wanted_ && !ending_) {
      if (drawn_ && !same(screen_.size(), drawn_size_)) {
        frame_wanted_ = true;
        break;
      }
      if (pending_interrupt() != 0) {
        // The clock's waits return at once now: wait for the caller alone.
        changed_.wait(lock, [this] { return frame_wanted_ || ending_; });
        break;
      }
      const MonotonicClock::TimePoint look_again = clock_.now() + std::chrono::milliseconds(250);
      lock.unlock();
      clock_.wait_until(look_again, woken);
      lock.lock();
    }
    if (!frame_wanted_) return;
    // At most ten frames a second; a forced one (or the end) goes at once.
    // The wait is the clock's, without the lock, as a condition wait is.
    const MonotonicClock::TimePoint next_frame = last_draw_ + std::chrono::milliseconds(100);
    ConditionEvent hurry(mutex_, changed_, [this] { return forced_ || ending_; });
    while (!forced_ && !ending_ && clock_.now() < next_frame && pending_interrupt() == 0) {
      lock.unlock();
      clock_.wait_until(next_frame, hurry);
      lock.lock();
    }
    // A new size: the charts laid out for it, on a cleared screen (what
    // the terminal wrapped or scrolled of the last frame goes).
    const ScreenSize size = screen_.size();
    const bool resized = drawn_ && !same(size, drawn_size_);
    if (!drawn_ || resized) lay_out(size.columns);
    std::string out = (resized ? "\x1b[2J" : "") + frame(size);
    drawn_ = true;
    drawn_size_ = size;
    std::uint64_t asked = frames_asked_;
    int bells = bells_;
    frame_wanted_ = forced_ = false;
    bells_ = 0;
    last_draw_ = clock_.now();
    // The screen is written without the lock: a stalled terminal holds up
    // this thread alone.
    lock.unlock();
    if (bells > 0) screen_.bell();  // one ring for all alarms since the last frame
    screen_.write(out);
    lock.lock();
    frames_written_ = asked;
    changed_.notify_all();
  }
}

std::string LiveDisplay::frame(ScreenSize size) const {
  const DisplayCounts& counts = counts_;
  // The frame fits the screen, so that it never scrolls its top away: the
  // charts (each with its scale line) get what the fixed lines leave (the
  // last row kept free), none on a screen too small for them.
  const int channels = std::max<int>(1, static_cast<int>(channels_.size()));
  // The log file and keys, the counts, two lines a channel; the device
  // line too unless it would take the charts' last row.
  int fixed = 2 + 2 * channels;
  if (size.columns < kLeastColumns || size.rows < fixed + 1) {
    std::string text = "window too small for the display (least " + std::to_string(kLeastColumns) +
                       "x" + std::to_string(fixed + 1) + "); logging goes on";
    return "\x1b[H" + fit(text, static_cast<std::size_t>(std::max(1, size.columns - 1))) +
           "\x1b[K\x1b[J";
  }
  const bool device_line =
      (size.rows - 2 - fixed) / channels >= 1 || (size.rows - 1 - fixed) / channels == 0;
  fixed += device_line ? 1 : 0;
  const int per_channel = (size.rows - 1 - fixed) / channels;
  // The axis line comes with two chart rows or more; a single row (a
  // crowded screen) goes without it, the statistics line beside it.
  const int chart_rows = per_channel >= 2 ? std::min(8, per_channel - 1) : per_channel;
  std::string out = "\x1b[H";
  auto line = [&](const std::string& text) { out += fit(text, width_) + "\x1b[K\r\n"; };
  line(first_line(log_path_, width_ - 1));
  if (device_line) line(header_);
  char status[160];
  std::snprintf(status, sizeof status,
                "rate %.3f/s per channel  overruns %llu  failed %llu  gaps %.1f s  marks %llu",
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
    if (chart_rows > 1) line(chart_scale(c));
    for (int r = 0; r < chart_rows; ++r) out += chart_row(c, r, chart_rows) + "\x1b[K\r\n";
  }
  out += "\x1b[J";
  return out;
}

int LiveDisplay::take_key() {
  // At the end of input the console hands out Enter for ever: no key
  // will come, and none is read.
  while (!screen_.keys_ended() && screen_.key_waiting()) {
    int key = screen_.read_key();
    if (key == 'm' || key == 'M') return 'm';
    if (key == 'q' || key == 'Q') return 'q';
  }
  return 0;
}

bool LiveDisplay::hung_up() const { return screen_.hung_up(); }

}  // namespace gm::gmlog
