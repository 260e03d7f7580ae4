// serdemo's main sequence: two help screens, COM1 set up for 9600 baud
// 7O1, the front panel locked, mode, range, peak hold and display
// programmed, measurements shown until a key is pressed, the panel
// unlocked, the screen cleared.
//
// Every command goes through serdemo.GM_setup(); the sequence goes on
// whatever the meter answers. The key that ends the measurements is left
// waiting. Standard input at end of file counts as a key always waiting,
// so such a run passes both screens and stops measuring almost at once.
//
// Returns the exit status: 0 after a normal run. Once SIGINT, SIGTERM or
// SIGHUP is pending the sequence stops at its next poll or wait, sends
// one LOCK_OFF if the panel may be locked (a single exchange, which a
// second signal cuts short) and returns 128 + the signal number.
#pragma once

#include "common/console.h"
#include "platform/bios_serial.h"
#include "serdemo/serial_link.h"

namespace gm::serdemo {

// Serial set-up byte for BIOS service 0: 9600 baud, odd parity, 1 stop
// bit, 7 data bits.
inline constexpr std::uint8_t kCom1Settings = 0xEA;

// Keys the flush before the first key wait discards at most, so that a
// keyboard that never runs dry (standard input at end of file) cannot
// hold the program there.
inline constexpr int kFlushLimit = 256;

int run_demonstration(Serdemo& serdemo, BiosSerial& bios, Console& console);

}  // namespace gm::serdemo
