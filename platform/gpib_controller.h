// A GPIB controller as the IE-488 firmware stand-in drives it: the bus
// operations busdemo's command texts come down to. Backed by the simulated
// bus (gpib_sim_bus.h) or a "++" adapter (prologix_controller.h).
//
// Every operation returns an IE-488 error word (ie488_firmware.h): 0 on
// success. None waits without bound: an adapter that stays silent gives
// kIe488AdapterTimeout, a lost one kIe488AdapterLost, and a pending
// interrupt cuts a wait short (the operation then fails with the timeout
// word). Addresses are 0 to 30.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/os_error.h"

namespace gm {

class GpibController {
 public:
  virtual ~GpibController() = default;

  // Become system controller and controller in charge at `my_address`;
  // interface clear.
  virtual std::uint16_t system_controller(int my_address) = 0;
  // Selected device clear.
  virtual std::uint16_t clear(int address) = 0;
  // Remote with local lockout: the device's front panel is locked.
  virtual std::uint16_t remote(int address) = 0;
  // Go to local: the front panel works again.
  virtual std::uint16_t local(int address) = 0;
  // Serial poll: the device's status byte.
  virtual std::uint16_t serial_poll(int address, std::uint8_t& status) = 0;
  // Group execute trigger to the device.
  virtual std::uint16_t trigger(int address) = 0;
  // Sends `data` to the device, EOI with the last byte.
  virtual std::uint16_t output(int address, std::span<const std::uint8_t> data) = 0;
  // Reads from the device into `buffer` until a CR (kept), EOI or a full
  // buffer; `received` is the number of bytes stored. Nothing to read yet
  // gives kIe488NotReady.
  virtual std::uint16_t enter(int address, std::span<std::uint8_t> buffer,
                              std::size_t& received) = 0;

  // "sim", "prologix:/dev/ttyUSB0", "prologix:tcp:192.0.2.7:1234".
  virtual std::string name() const = 0;

  // Once the controller's device is gone (kIe488AdapterLost), what the OS
  // said; nullopt before, and for a controller that cannot be lost.
  virtual std::optional<OsError> lost() const { return std::nullopt; }
};

}  // namespace gm
