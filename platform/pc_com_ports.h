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
#include <string>
#include <vector>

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

  // One line per port whose device could not be opened or was lost during
  // the run, with what to do (device_advice.h):
  //   "cannot open /dev/ttyUSB0 (COM1): in use by minicom (pid 812); close
  //    the other program or set GM_COM1"
  //   "lost /dev/ttyUSB0 (COM1): Input/output error; check the cable and
  //    the meter, then run again"
  // `other_choice` replaces "set GM_COMn" in the advice; a program whose
  // --device chose the device passes "give another --device".
  std::vector<std::string> problems(const std::string& other_choice = "") const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gm
