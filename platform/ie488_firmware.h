// The IE-488 board's firmware call as a program sees it: a command text in
// the board's own syntax, a data buffer, an error word.
//
// The program keeps the command text and the data buffer in its data
// segment and describes each by a 3-byte descriptor: byte 0 the length (or
// count), bytes 1-2 the 16-bit offset into the data segment, low byte
// first. The firmware learns nothing but what the text and the two
// descriptors say; it resolves the offsets in the data segment the program
// hands it, and refuses a descriptor that reaches outside it.
//
// The firmware stand-in (Ie488StandIn) parses the text and drives a GPIB
// controller backend: the simulated bus or a "++" adapter on a serial
// device or TCP. A test plugs in a scripted firmware.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/os_error.h"

namespace gm {

// The 3-byte descriptor: length (or count), then the offset, low byte first.
struct Ie488Descriptor {
  std::uint8_t bytes[3] = {0, 0, 0};

  std::uint8_t length() const { return bytes[0]; }
  std::uint16_t offset() const { return static_cast<std::uint16_t>(bytes[1] | (bytes[2] << 8)); }
  void set_length(std::uint8_t length) { bytes[0] = length; }
  void set_offset(std::uint16_t offset) {
    bytes[1] = static_cast<std::uint8_t>(offset & 0xFF);
    bytes[2] = static_cast<std::uint8_t>(offset >> 8);
  }
};

// Error words the firmware leaves in `error`.
inline constexpr std::uint16_t kIe488Ok = 0x0000;
// The syntax of the command text is wrong: an unknown word, missing or
// non-decimal digits, a malformed "[$%,0,nnn]" transfer field.
inline constexpr std::uint16_t kIe488SyntaxError = 0x0001;
// A descriptor reaches outside the data segment, or the transfer count in
// the text disagrees with the data descriptor's count.
inline constexpr std::uint16_t kIe488BadDescriptor = 0x0002;
// A command this controller cannot carry out (parallel poll, passing
// control and the like on a "++" adapter).
inline constexpr std::uint16_t kIe488Unsupported = 0x0003;
// A board number other than 0: there is one board.
inline constexpr std::uint16_t kIe488NoBoard = 0x0004;
// A bus command before SYSCON made the board system controller.
inline constexpr std::uint16_t kIe488NotController = 0x0005;
// Nobody listens at that address (simulated bus: no device there).
inline constexpr std::uint16_t kIe488NoListener = 0x0006;
// The controller has nothing to read yet: ask again. Never reported to
// the person, only repeated.
inline constexpr std::uint16_t kIe488NotReady = 0x0200;
// The adapter did not answer a command within its time limit.
inline constexpr std::uint16_t kIe488AdapterTimeout = 0x0010;
// The adapter's device is gone (USB adapter pulled, TCP connection closed).
inline constexpr std::uint16_t kIe488AdapterLost = 0x0011;
// The adapter answered something a "++" controller does not say.
inline constexpr std::uint16_t kIe488AdapterProtocol = 0x0012;

// A short English name of an error word for one-line reports: "adapter lost".
const char* ie488_error_name(std::uint16_t error);

class Ie488Firmware {
 public:
  virtual ~Ie488Firmware() = default;

  // One far call into the firmware. `command` describes the command text,
  // `io` the data buffer, both in `data_segment`; `board` is the board
  // number (0). Returns when the command is done, with `error` set. After
  // a STATUS text byte 0 of `io` holds the device's status byte; after an
  // ENTER text the bytes received lie from io's offset on, the last one
  // being the CR that ended the reply (or the count is full). Like the
  // board's own firmware it may change both descriptors. A lost device
  // gives kIe488AdapterLost on every call; no call waits without bound
  // (an adapter's silence ends in kIe488AdapterTimeout), and a pending
  // interrupt cuts a wait short.
  virtual void call(std::span<std::uint8_t> data_segment, Ie488Descriptor& command,
                    Ie488Descriptor& io, std::uint16_t& error, std::uint16_t board) = 0;

  // Once calls fail with kIe488AdapterLost: what the OS said about the
  // controller's device ("the device hung up ..."), for the one line a
  // person gets; nullopt when it has not been lost or cannot tell.
  virtual std::optional<OsError> lost() const { return std::nullopt; }
};

}  // namespace gm
