// The live display on a terminal: per channel the last value with its
// unit, mode and range, count, min, max, mean, standard deviation, peak to
// peak, the alarm state and a chart of the recent readings (UTF-8 block
// characters, or ASCII where the terminal is not UTF-8); above them the
// device, the log file, the achieved rate, overruns, failures and gap time.
// The first line (the log file and the keys) is laid out for 80 columns:
// a long path gives up its start (its file name last), never the keys. Over
// each chart its scale: the lowest and highest value it shows, in the
// unit, and the latest.
//
// The display follows the terminal's size: a frame at a size other than
// the last one's clears the screen and lays the charts out anew (keeping
// their newest columns); a change is looked at four times a second even
// when no frame is asked for. The device line goes on a screen where it
// would leave the charts no row. Below kLeastColumns x (the fixed lines + 1)
// the screen gets one line saying so, and the logging goes on.
//
// Redrawn at most ten times a second, as one write of the whole screen;
// its cost does not grow with the run: the chart is a fixed ring of one
// column per reading (its width the screen's), each column keeping the
// min and max of what it stands for. The frame is as tall as the screen
// at most: the charts shrink (to nothing) on a short one. Keys: 'm' and
// 'q' are handed back by take_key(), all others dropped.
//
// The screen is written by the display's own thread, never by the caller:
// reading(), alarm(), bell() and draw() only note what changed and return,
// so a terminal that stops taking output (Ctrl-S, a slow link) delays no
// reading. A frame asked for while one is being written replaces any
// other waiting one (the latest wins; nothing queues up). The destructor
// writes the last frame asked for, then ends the thread; it waits for a
// stalled terminal as any program's last output does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gmlog/records.h"
#include "gmlog/statistics.h"
#include "platform/console_device.h"
#include "platform/monotonic_clock.h"

namespace gm::gmlog {

struct DisplayCounts {
  double rate = 0.0;  // readings a second of each channel
  std::uint64_t overruns = 0;
  std::uint64_t failed = 0;
  double gap_seconds = 0.0;
  std::uint64_t marks = 0;
};

class LiveDisplay {
 public:
  static constexpr int kLeastColumns = 40;

  // Frames are paced on `clock`, which must outlive the display. `header`
  // names the device and line; `log_path` is the log's file.
  LiveDisplay(ConsoleDevice& screen, std::vector<int> channels, std::string header,
              std::string log_path, std::string unit, std::string mode, std::string range,
              MonotonicClock& clock);
  ~LiveDisplay();
  LiveDisplay(const LiveDisplay&) = delete;
  LiveDisplay& operator=(const LiveDisplay&) = delete;

  // A reading record and its channel's statistics so far.
  void reading(const ReadingRecord& reading, const RunningStatistics& statistics);
  void alarm(int channel, bool in_alarm);
  // Asks for a frame with `counts`: drawn once at least 100 ms have passed
  // since the last one. With `force` it is drawn at once, and the call
  // returns when it has been written (the run's last frame, so that what
  // is printed after it is not mixed into it).
  void draw(const DisplayCounts& counts, bool force = false);
  // 'm', 'q', or 0 when no such key was typed (and always 0 once the
  // keys have ended).
  int take_key();
  // True once the terminal hung up (ConsoleDevice::hung_up()).
  bool hung_up() const;
  // Rings the terminal's bell (an alarm entered or left) ahead of the next
  // frame; several since the last frame ring once.
  void bell();

 private:
  struct Column {
    double min = 0.0, max = 0.0;
    bool set = false;
  };
  struct Channel {
    int number = 1;
    std::string last = "-";
    std::string status;
    RunningStatistics statistics;
    bool in_alarm = false;
    std::vector<Column> ring;  // fixed size; next_ is where the next reading goes
    std::size_t next = 0;
  };
  Channel* find(int channel);
  std::string chart_row(const Channel& c, int row, int rows) const;
  std::string chart_scale(const Channel& c) const;
  // The charts laid out for `columns`, each keeping its newest columns.
  void lay_out(int columns);
  // The whole screen from the state now, for `size`; called with mutex_ held.
  std::string frame(ScreenSize size) const;
  // The drawing thread: waits for a frame asked for, paces, writes.
  void draw_frames();

  ConsoleDevice& screen_;
  std::vector<Channel> channels_;
  std::string header_, log_path_, unit_, mode_, range_;
  std::size_t width_ = 0;
  bool drawn_ = false;
  ScreenSize drawn_size_{};  // the last frame's size, once drawn_
  MonotonicClock& clock_;

  // Shared with the drawing thread, under mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  DisplayCounts counts_;
  bool frame_wanted_ = false;
  bool forced_ = false;
  int bells_ = 0;
  bool ending_ = false;
  std::uint64_t frames_asked_ = 0, frames_written_ = 0;
  MonotonicClock::TimePoint last_draw_{};
  std::thread drawer_;  // last: started once everything above is set
};

}  // namespace gm::gmlog
