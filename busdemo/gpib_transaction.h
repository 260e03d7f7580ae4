// One gaussmeter command over the IEEE-488 bus (Busdemo::GM_setup, defined
// in gpib_transaction.cc): ready wait, framed OUTPUT, TRIGGER, reply wait,
// ENTER, the printed line, the echo check; repeated until the check passes.
#pragma once

#include <cstdint>

namespace gm::busdemo {

// The meter's bus address, set on the meter in its COMMUNICATIONS FORMAT menu.
inline constexpr std::int8_t kMeterAddress = 15;
// busdemo's own address as system controller (the "MAD=" of SYSCON).
inline constexpr std::int8_t kControllerAddress = 3;

// Serial poll status: 0 while the meter is idle, 64 once a reply is ready.
inline constexpr std::uint8_t kMeterIdle = 0;
inline constexpr std::uint8_t kMeterReplyReady = 64;

// Bytes ENTER asks for.
inline constexpr std::int8_t kReplyCount = 50;

}  // namespace gm::busdemo
