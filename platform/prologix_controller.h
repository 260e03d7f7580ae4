// A GpibController over a "++" protocol adapter (USB-serial or Ethernet),
// reached through a byte stream (SerialLine: a termios device or the TCP
// stream of prologix_tcp.h).
//
// At open the adapter is set up as controller in charge with no automatic
// read after a write (the program reads when the meter says a reply is
// ready), no terminator of its own on data (the meter's commands carry
// their CR) and EOI with the last byte:
//   ++mode 1, ++auto 0, ++eos 3, ++eoi 1, ++eot_enable 0, ++read_tmo_ms N
// then ++ver must be answered within `answer_timeout`, or open() fails.
// The operations map to: SYSCON ++ifc; REMOTE ++llo; LOCAL ++loc; STATUS
// ++spoll ADDR; TRIGGER ++trg; CLEAR ++clr; OUTPUT the escaped data line;
// ENTER ++read 13 (read until CR). ++addr is sent whenever the addressed
// device changes.
//
// Error words: kIe488AdapterTimeout when an answer (a poll's status, a
// read's first byte) does not come within its time, kIe488AdapterProtocol
// for a poll answer that is no status byte, kIe488AdapterLost once the
// stream has failed (and on every call after it).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/gpib_controller.h"
#include "platform/monotonic_clock.h"
#include "platform/serial_line.h"

namespace gm {

struct PrologixTimeouts {
  // The adapter's own read time-out, sent as ++read_tmo_ms.
  std::chrono::milliseconds adapter_read{500};
  // How long an answer from the adapter may take beyond that.
  std::chrono::milliseconds answer{2000};
};

// Why open() failed: the line to the adapter was lost (`lost`), else
// nothing answered ++ver within `waited`.
struct PrologixOpenFailure {
  std::optional<OsError> lost;
  std::chrono::milliseconds waited{0};
};

class PrologixController : public GpibController {
 public:
  // The answers are timed, and waited for, on `clock`, which must outlive
  // the controller.
  PrologixController(std::unique_ptr<SerialLine> line, std::string name, MonotonicClock& clock,
                     PrologixTimeouts timeouts = {});

  // Sets the adapter up and checks that it answers ++ver; nullopt when it
  // does, else why not.
  std::optional<PrologixOpenFailure> open();
  // What ++ver answered.
  const std::string& version() const { return version_; }

  std::uint16_t system_controller(int my_address) override;
  std::uint16_t clear(int address) override;
  std::uint16_t remote(int address) override;
  std::uint16_t local(int address) override;
  std::uint16_t serial_poll(int address, std::uint8_t& status) override;
  std::uint16_t trigger(int address) override;
  std::uint16_t output(int address, std::span<const std::uint8_t> data) override;
  std::uint16_t enter(int address, std::span<std::uint8_t> buffer, std::size_t& received) override;
  std::string name() const override { return name_; }
  std::optional<OsError> lost() const override { return line_->lost(); }

 private:
  void send_text(const std::string& text);
  std::uint16_t command(const std::string& line);
  std::uint16_t addressed_command(int address, const std::string& line);
  void address(int address);
  void drain();
  // One answer line (LF-ended, CR and LF taken off), or nullopt on a timeout.
  std::optional<std::string> answer_line(std::chrono::milliseconds timeout);
  std::uint16_t failure_word() const;

  std::unique_ptr<SerialLine> line_;
  std::string name_;
  MonotonicClock& clock_;
  PrologixTimeouts timeouts_;
  std::string version_;
  int addressed_ = -1;
};

}  // namespace gm
