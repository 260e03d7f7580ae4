#include "caldump/progress_bar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "caldump/caldump.h"

namespace gm::caldump {
namespace {

constexpr unsigned kCells = 32;
constexpr char kDoneCell = '\xDB';  // full block
constexpr char kDueCell = '\xB0';   // light shade

bool drawing(const Caldump& cd) {
  return cd.DISPLAY_STATUS == 'Y' && cd.console != nullptr && cd.console->device().is_terminal();
}

bool has_progress_row(const Caldump& cd) {
  return cd.console->device().size().rows >= kProgressRow;
}

// Whether `text` fits on one line without wrapping.
bool fits(const Caldump& cd, const std::string& text) {
  return cd.console->device().size().columns >= static_cast<int>(text.size());
}

// Writes `text` on row 24 over what is shown there now, blanking exactly
// the rest of what was drawn before and nothing else. Blanks stop at the
// right edge of a window made narrower since: past it they would wrap into
// row 25 and scroll the screen.
void put_on_row(Caldump& cd, const std::string& text) {
  Console& console = *cd.console;
  std::string padded = text;
  const std::size_t columns =
      static_cast<std::size_t>(std::max(0, console.device().size().columns));
  const std::size_t blank_to = std::min(cd.progress.shown.size(), columns);
  if (padded.size() < blank_to) padded.resize(blank_to, ' ');
  console.gotoxy(1, kProgressRow);
  console.puts_raw(padded);
  console.gotoxy(1, cd.cursor_row);
  cd.progress.shown = text;
  cd.progress.on_cursor_line = false;
}

// Writes `text` over the cursor's line, which is empty (every message ends
// with its line end), and leaves the cursor at its start, where the next
// message begins. No cursor addressing: it holds however the terminal
// has scrolled.
void put_on_cursor_line(Caldump& cd, const std::string& text) {
  Console& console = *cd.console;
  console.puts_raw("\r");
  console.puts_raw(text);
  console.clreol();
  console.puts_raw("\r");
  cd.progress.shown = text;
  cd.progress.on_cursor_line = !text.empty();
}

// Blanks what the bar drew. A terminal that no longer has row 24 has
// moved a bar drawn there away itself; writing blanks would land among
// the messages.
void erase(Caldump& cd) {
  if (cd.progress.on_cursor_line) {
    put_on_cursor_line(cd, {});
  } else if (has_progress_row(cd)) {
    put_on_row(cd, {});
  }
  cd.progress.shown.clear();
}

int seconds_left(const ProgressState& p, MonotonicClock::TimePoint now) {
  if (p.done == 0) return -1;
  std::chrono::duration<double> elapsed = now - p.started;
  double left = elapsed.count() / p.done * (p.due > p.done ? p.due - p.done : 0);
  return static_cast<int>(left + 0.5);
}

void draw(Caldump& cd) {
  ProgressState& p = cd.progress;
  std::string text =
      progress_text(cd.CHANNEL, p.done, p.due, seconds_left(p, cd.clock.monotonic().now()));
  if (text == p.shown) return;
  // Checked at every drawing: the terminal may be made smaller on the way.
  if (!fits(cd, text)) {
    if (!p.shown.empty()) erase(cd);
    return;
  }
  const bool on_row = has_progress_row(cd);
  if (!p.shown.empty() && on_row == p.on_cursor_line) erase(cd);
  if (on_row) {
    put_on_row(cd, text);
  } else {
    put_on_cursor_line(cd, text);
  }
}

}  // namespace

std::string progress_text(char channel, unsigned done, unsigned due, int seconds) {
  unsigned filled = due == 0 ? kCells : std::min(done, due) * kCells / due;
  std::string bar(filled, kDoneCell);
  bar.append(kCells - filled, kDueCell);
  char left[16] = "--:--";
  if (seconds >= 0) {
    std::snprintf(left, sizeof left, "%2d:%02d", std::min(seconds / 60, 99), seconds % 60);
  }
  char text[96];
  std::snprintf(text, sizeof text, "CHANNEL-%c [%s] %3u of %3u bytes, %s left", channel,
                bar.c_str(), done, due, left);
  return text;
}

void begin_progress(Caldump& cd, unsigned due) {
  if (!drawing(cd)) return;
  cd.progress = ProgressState{
      true, 0, due, cd.clock.monotonic().now(), cd.progress.shown, cd.progress.on_cursor_line};
  draw(cd);
}

void advance_progress(Caldump& cd) {
  if (!cd.progress.active) return;
  ++cd.progress.done;
  draw(cd);
}

void shrink_progress(Caldump& cd, unsigned bytes) {
  if (!cd.progress.active) return;
  cd.progress.due -= std::min(bytes, cd.progress.due);
  draw(cd);
}

bool lift_progress(Caldump& cd) {
  if (!cd.progress.on_cursor_line || cd.console == nullptr) return false;
  erase(cd);
  return true;
}

void redraw_progress(Caldump& cd) {
  if (cd.progress.active) draw(cd);
}

void end_progress(Caldump& cd) {
  cd.progress.active = false;
  if (!cd.progress.shown.empty() && cd.console != nullptr) erase(cd);
}

}  // namespace gm::caldump
