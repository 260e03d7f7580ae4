// What the console's own sequences change on a terminal, noted as they
// pass so that the terminal can be given back as it was found: the
// cursor hidden or shown, its shape, high intensity.
//
// The same on every host; each terminal console keeps the state where its
// interrupt path can read it.
#pragma once

#include <optional>
#include <string_view>

namespace gm {

struct ScreenStateChange {
  std::optional<bool> cursor_hidden;   // ESC [ ? 25 l / h
  std::optional<bool> shape_changed;   // ESC [ n SP q: true unless it sets shape 0 (as found)
  std::optional<bool> high_intensity;  // ESC [ 1 m on; ESC [ 0 m or ESC [ 22 m off
};

// What `bytes` (written to the screen in one piece) changes; empty fields
// are left as they were. When one piece both sets and clears a state, the
// clearing wins, as for high intensity, and the cursor is shown.
ScreenStateChange screen_state_change(std::string_view bytes);

}  // namespace gm
