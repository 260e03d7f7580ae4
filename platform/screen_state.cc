/*
 * Searches a piece of output for fixed escape sequences and reports the states they set.
 */
#include "platform/screen_state.h"

namespace gm {

ScreenStateChange screen_state_change(std::string_view bytes) {
  ScreenStateChange change;
  if (bytes.find('\x1b') == std::string_view::npos) return change;
  auto has = [bytes](std::string_view sequence) {
    return bytes.find(sequence) != std::string_view::npos;
  };
  if (has("\x1b[?25l")) change.cursor_hidden = true;
  // Tested after the hiding sequence, so showing wins wherever the two stand in the piece.
  if (has("\x1b[?25h")) change.cursor_hidden = false;
  if (has(" q")) change.shape_changed = !has("\x1b[0 q");
  if (has("\x1b[1m")) change.high_intensity = true;
  if (has("\x1b[0m") || has("\x1b[22m")) change.high_intensity = false;
  return change;
}

}  // namespace gm
