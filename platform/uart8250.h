// The 8250/16450 UART as a program sees it through its I/O ports, over a
// SerialLine.
//
// Registers, by offset from the base port:
//   0 read   receive buffer: takes the waiting character; with none
//            waiting it reads the last character again, as the chip does
//   0 write  transmit holding register: sends the byte
//   5 read   line status: 0x01 data ready while a character waits; 0x02
//            overrun, 0x04 parity, 0x08 framing and 0x10 break belong to
//            that waiting character; 0x20 and 0x40 while the line's
//            transmitter is empty
// Every other register reads 0 and ignores writes: the line format is set
// through the BIOS (SerialLine::set_format), and no program here uses the
// interrupt, FIFO or modem control registers. Offsets 8 and above are no
// register of this UART and read 0xFF.
//
// Bytes written to the transmit holding register may wait in the process
// (SerialLine::send_later) while the program goes on writing; the first
// status read that follows another status read, which is how a program
// polls for the reply, hands them to the line in one go. A status read
// right after a byte was sent or taken answers from what the process
// already holds and asks the device nothing; a polling one asks it.
//
// Without a line (null) the UART is absent: every register reads 0xFF and
// writes are ignored, as on an ISA bus with nothing at the address.
//
// Empty polls are paced. A status read that finds the same value as the
// read before it, with no other register used in between, and either
// nothing waiting or the transmitter busy, is an empty poll: it stands for
// `poll_period` of wall time. The UART sleeps in the kernel and counts a
// sleep that ends with nothing changed as its length in empty polls
// already made, so a run of them costs almost no CPU; a character arriving
// ends the sleep at once. The first sleep of a run lasts 5 ms (at least one
// poll period), longer than a character takes at 2400 baud and up, and
// each further one twice as long as the one before, up to 32 ms: a long
// silence wakes the process rarely, and a poll budget overruns by at most
// one sleep. A pending interrupt makes the sleeps end at once and count in
// full, so that a program's poll budget runs out quickly and it can act on
// the interrupt.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/serial_line.h"

namespace gm {

inline constexpr int kUartRbr = 0;  // receive buffer (read)
inline constexpr int kUartThr = 0;  // transmit holding (write)
inline constexpr int kUartLsr = 5;  // line status
inline constexpr int kUartRegisters = 8;

class Uart8250 {
 public:
  // `line` is not owned and may be null (an absent UART). A `poll_period`
  // that is not positive counts as 1 ns.
  Uart8250(SerialLine* line, std::chrono::nanoseconds poll_period);

  std::uint8_t read(int offset) {
    // The hot path: a status read inside a run of empty polls already paid for.
    if (offset == kUartLsr && credit_ > 0) {
      --credit_;
      return last_status_;
    }
    return read_register(offset);
  }
  void write(int offset, std::uint8_t value);

  // The modem status lines (SerialLine::modem_status()), refreshed at most
  // once per sleep of the pacing; 0xFF when the UART is absent.
  std::uint8_t modem_status();

  // Starts a fresh run of polls, as a use of another register does: time
  // slept for the polls before does not pay for the ones after, and the
  // next status read is not an empty poll (a BIOS call other than status).
  void restart_pacing();

  SerialLine* line() const { return line_; }

 private:
  std::uint8_t read_register(int offset);
  std::uint8_t line_status();
  // `ask_device` false: only what the line already holds in the process.
  std::uint8_t current_status(bool ask_device);
  std::uint8_t pace(std::uint8_t status);
  void reset_sleeps();

  SerialLine* line_;
  std::chrono::nanoseconds poll_period_;
  std::chrono::nanoseconds first_sleep_;
  std::chrono::nanoseconds longest_sleep_;
  std::chrono::nanoseconds next_sleep_;
  std::optional<ReceivedChar> waiting_;
  std::uint8_t last_received_ = 0;
  std::uint8_t last_status_ = 0;
  bool other_access_ = true;  // a register other than the status used since the last status read
  bool moving_data_ = false;  // the last access sent a byte or took a waiting one
  std::int64_t credit_ = 0;   // empty polls already paid for by time slept
  std::optional<std::uint8_t> modem_status_;
};

}  // namespace gm
