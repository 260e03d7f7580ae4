// The link the calibration readers ask the meter through: caldump's
// GM_setup over the UART registers, later gmlog's meter link, a fake in
// tests. The readers only ask; framing, the echo rule, the reply check
// and the repeats of a refused reply are the link's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace gm {

class EepromLink {
 public:
  virtual ~EepromLink() = default;

  // Asks `command` (a command text, unframed, NUL-terminated) until a
  // reply is accepted, repeating as the link's own rule allows. The
  // accepted reply as received, its final CR included, valid until the
  // next call; nullopt when no reply was accepted (a silent or lost
  // device included). May throw what the link throws for an interrupt.
  virtual std::optional<std::string_view> setup(const char* command) = 0;

  // Exchanges made on this link so far, each repeat counted: the count by
  // which the verified rule spaces two readings of one value.
  virtual std::uint32_t exchanges() const = 0;
};

}  // namespace gm
