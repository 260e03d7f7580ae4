// The device behind a virtual UART: a byte stream with a line format.
//
// Backed by a host serial device through termios (a real port, a USB
// adapter, a pseudo-terminal), by the in-process simulated meter, or by a
// scripted line in tests. The UART model above it turns this into register
// reads and writes; nothing here knows about registers.
//
// No call blocks except wait_for_input(). A line whose device has gone
// (USB adapter pulled, pseudo-terminal peer closed) reads as silent from
// then on; lost() tells, once it has happened, what the OS said.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/line_format.h"
#include "platform/os_error.h"

namespace gm {

// Line status bits (the 8250's line status register) that a received
// character can carry.
inline constexpr std::uint8_t kLsrDataReady = 0x01;
inline constexpr std::uint8_t kLsrOverrun = 0x02;
inline constexpr std::uint8_t kLsrParity = 0x04;
inline constexpr std::uint8_t kLsrFraming = 0x08;
inline constexpr std::uint8_t kLsrBreak = 0x10;
inline constexpr std::uint8_t kLsrThrEmpty = 0x20;
inline constexpr std::uint8_t kLsrTxEmpty = 0x40;

// Modem status bits (the 8250's modem status register) of the four input
// lines, as modem_status() reports them; no delta bits.
inline constexpr std::uint8_t kMsrCts = 0x10;
inline constexpr std::uint8_t kMsrDsr = 0x20;
inline constexpr std::uint8_t kMsrRi = 0x40;
inline constexpr std::uint8_t kMsrDcd = 0x80;

struct ReceivedChar {
  std::uint8_t value = 0;
  std::uint8_t errors = 0;  // kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak, or 0
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Sets baud rate, parity, stop bits and data bits. A rate the device
  // cannot take is set to the nearest one it can; never fails otherwise.
  virtual void set_format(const LineFormat& format) = 0;

  // The next received character, if one has arrived; never waits.
  virtual std::optional<ReceivedChar> receive() = 0;

  // Sleeps in the kernel until a character is there to receive, the
  // timeout has passed, or a signal arrives. Returns at once when a
  // character is already waiting.
  virtual void wait_for_input(std::chrono::nanoseconds timeout) = 0;

  // True when a byte given to send() goes out without waiting behind a
  // full queue: the transmitter-empty bit of the line status register.
  virtual bool transmitter_empty() = 0;

  // Queues one byte for transmission. A byte sent to a lost line is dropped.
  virtual void send(std::uint8_t value) = 0;

  // Queues one byte as send() does, but it may wait in the process, behind
  // the bytes queued before it, until flush(), a wait, or a receive() that
  // goes to the device, so that a burst of them leaves in one system call.
  // The virtual UART sends this way. A line without such a buffer sends at
  // once (the default).
  virtual void send_later(std::uint8_t value) { send(value); }

  // Hands every byte that send_later() holds to the device now; a device
  // whose queue is full takes the rest when it has room again.
  virtual void flush() {}

  // The next received character if the process already holds one (what an
  // earlier receive() or wait_for_input() brought in); unlike receive() it
  // never asks the device. A line without its own buffer receives as
  // receive() does (the default).
  virtual std::optional<ReceivedChar> receive_buffered() { return receive(); }

  // Sleeps in the kernel until transmitter_empty() holds, the timeout has
  // passed, or a signal arrives. The default waits as wait_for_input()
  // does, which suits a line whose transmitter is never busy for long.
  virtual void wait_for_transmitter(std::chrono::nanoseconds timeout) { wait_for_input(timeout); }

  // The modem status lines in the 8250's modem status register layout:
  // kMsrCts, kMsrDsr, kMsrRi, kMsrDcd (no delta bits). 0 for a line
  // without modem lines (a pseudo-terminal, the simulated meter) and for a
  // lost one.
  virtual std::uint8_t modem_status() { return 0; }

  // Set once the device has failed for good, with the OS's reason.
  virtual std::optional<OsError> lost() const = 0;

  // "/dev/ttyUSB0", "sim" or "sim:FILE": names the device in messages.
  virtual std::string name() const = 0;
};

}  // namespace gm
