#include "caldump/progress_bar.h"

#include <cstdio>

#include "caldump/caldump.h"

namespace gm {
namespace {

constexpr unsigned kCells = 32;
constexpr char kDoneCell = '\xDB';  // full block
constexpr char kDueCell = '\xB0';   // light shade

bool drawing(const Caldump& cd) {
  return cd.DISPLAY_STATUS == 'Y' && cd.console != nullptr && cd.console->device().is_terminal();
}

void put_on_row(Caldump& cd, const std::string& text) {
  Console& console = *cd.console;
  console.gotoxy(1, kProgressRow);
  if (!text.empty()) console.puts_raw(text);
  console.clreol();
  console.gotoxy(1, cd.cursor_row);
  cd.progress.shown = text;
}

int seconds_left(const ProgressState& p, std::chrono::steady_clock::time_point now) {
  if (p.done == 0) return -1;
  std::chrono::duration<double> elapsed = now - p.started;
  double left = elapsed.count() / p.done * (p.due > p.done ? p.due - p.done : 0);
  return static_cast<int>(left + 0.5);
}

void draw(Caldump& cd) {
  ProgressState& p = cd.progress;
  std::string text = progress_text(cd.CHANNEL, p.done, p.due, seconds_left(p, cd.monotonic_now()));
  if (text != p.shown) put_on_row(cd, text);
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
  cd.progress = ProgressState{true, 0, due, cd.monotonic_now(), cd.progress.shown};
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

void end_progress(Caldump& cd) {
  cd.progress.active = false;
  if (!cd.progress.shown.empty() && cd.console != nullptr) put_on_row(cd, {});
}

}  // namespace gm
