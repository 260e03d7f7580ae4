// The IE-488 firmware stand-in: takes the command text and descriptors of
// one firmware call, parses the text in the board's syntax and carries it
// out on a GPIB controller backend.
//
// It knows only what the call says: the text, the two descriptors, the
// data segment they point into and the board number. Its error words:
//   0x0001  the text does not parse (ie488_command.h)
//   0x0002  a descriptor reaches outside the data segment, or a transfer
//           count in the text disagrees with the data descriptor's count
//   0x0003  CONFIG, LOCKOUT, PARPOL, PASCTL, PPCONF, PPUNCF, REQUEST and
//           RXCTL: the controllers behind it have no such operation
//   0x0004  a board number other than 0
//   0x0005  a bus command before SYSCON
//   others  as the backend reports them (gpib_controller.h)
// ABORT is an interface clear, EOI an OUTPUT (every OUTPUT ends with EOI).
#pragma once

#include "platform/gpib_controller.h"
#include "platform/ie488_firmware.h"

namespace gm {

class Ie488StandIn : public Ie488Firmware {
 public:
  explicit Ie488StandIn(GpibController& controller) : controller_(controller) {}

  void call(std::span<std::uint8_t> data_segment, Ie488Descriptor& command, Ie488Descriptor& io,
            std::uint16_t& error, std::uint16_t board) override;

 private:
  std::uint16_t carry_out(std::span<std::uint8_t> data_segment, std::string_view text,
                          Ie488Descriptor& io);

  GpibController& controller_;
  bool system_controller_ = false;
  int my_address_ = 0;
};

}  // namespace gm
