// The PC's four COM ports: a virtual 8250 UART at each base port (0x3F8,
// 0x2F8, 0x3E8, 0x2E8), seen through direct port I/O (PortIo) and through
// the BIOS serial services (BiosSerial).
//
// Each port's line is opened on first use (or by open()); a port whose
// line cannot be opened, or was never given one, behaves as an absent
// UART: its registers read 0xFF and the BIOS reports time-outs.
//
// Empty status polls are paced: each stands for `poll_period` of wall
// time, and the backend sleeps in the kernel across runs of them, waking
// at once when a byte arrives or an interrupt is pending.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/bios_serial.h"
#include "platform/line_open.h"
#include "platform/port_io.h"

namespace gm {

inline constexpr std::array<std::uint16_t, 4> kComBasePorts = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

class PcComPorts {
 public:
  using Opener = std::function<LineOpenResult(int com_index)>;

  PcComPorts(Opener opener, std::chrono::nanoseconds poll_period);
  ~PcComPorts();

  PortIo& port_io();
  BiosSerial& bios();

  // Opens COM port `com_index` (0 to 3) now unless already tried, and
  // returns the outcome; a later use does not try again.
  const LineOpenResult& open(int com_index);

  // What opening COM port `com_index` (0 to 3) gave, or nullptr while
  // nothing has used the port (or `com_index` is out of range). The line,
  // when there is one, tells through lost() whether it was lost during the
  // run. The words for a person are the programs' (hosts/).
  const LineOpenResult* tried(int com_index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gm
