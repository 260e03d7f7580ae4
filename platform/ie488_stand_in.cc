/*
 * Runs a firmware call through a series of checks, each ending it with its own error word: board
 * number, command descriptor, syntax, controller state, data descriptor. A command that passes
 * those that apply to it goes to the GPIB controller, whose error word is handed back. A
 * successful SYSCON has to come first, since it sets the state that the other commands test.
 */
#include "platform/ie488_stand_in.h"

#include <optional>
#include <string_view>

#include "platform/ie488_command.h"

namespace gm {
namespace {

// The bytes a descriptor names, or nullopt when they reach outside the segment.
std::optional<std::span<std::uint8_t>> resolve(std::span<std::uint8_t> segment, std::size_t offset,
                                               std::size_t length) {
  // Subtracting after the first test keeps the sum from overflowing: in a 100-byte segment, offset
  // 90 with length 20 fails as 20 > 10, while offset 100 with length 0 gives an empty span.
  if (offset > segment.size() || length > segment.size() - offset) return std::nullopt;
  return segment.subspan(offset, length);
}

}  // namespace

void Ie488StandIn::call(std::span<std::uint8_t> data_segment, Ie488Descriptor& command,
                        Ie488Descriptor& io, std::uint16_t& error, std::uint16_t board) {
  if (board != 0) {
    error = kIe488NoBoard;
    return;
  }
  std::optional<std::span<std::uint8_t>> text =
      resolve(data_segment, command.offset(), command.length());
  if (!text) {
    error = kIe488BadDescriptor;
    return;
  }
  error =
      carry_out(data_segment,
                std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), io);
}

std::uint16_t Ie488StandIn::carry_out(std::span<std::uint8_t> data_segment, std::string_view text,
                                      Ie488Descriptor& io) {
  std::optional<Ie488Command> command = parse_ie488_command(text);
  if (!command) return kIe488SyntaxError;

  if (command->op == Ie488Op::kSyscon) {
    // Refused before any state changes, so an earlier SYSCON stays in force.
    if (command->controller_in_charge != 1) return kIe488Unsupported;
    std::uint16_t error = controller_.system_controller(command->my_address);
    // A failed SYSCON also withdraws the control an earlier one gained, so later bus commands get
    // kIe488NotController.
    system_controller_ = error == kIe488Ok;
    my_address_ = command->my_address;
    return error;
  }
  if (!system_controller_) return kIe488NotController;

  // Transfers: the text's count (1 to 256) and the descriptor's count
  // (0 to 255) must name the same number modulo 256.
  std::span<std::uint8_t> data;
  if (command->op == Ie488Op::kEnter || command->op == Ie488Op::kOutput ||
      command->op == Ie488Op::kEoi) {
    if ((command->transfer & 0xFF) != io.length()) return kIe488BadDescriptor;
    std::optional<std::span<std::uint8_t>> bytes = resolve(data_segment, io.offset(), io.length());
    if (!bytes) return kIe488BadDescriptor;
    data = *bytes;
  }

  int address = command->device;
  switch (command->op) {
    case Ie488Op::kAbort:
      // Repeats SYSCON's controller call with the address stored then; an error here leaves
      // system_controller_ set.
      return controller_.system_controller(my_address_);
    case Ie488Op::kClear:
      return controller_.clear(address);
    case Ie488Op::kLocal:
      return controller_.local(address);
    case Ie488Op::kRemote:
      return controller_.remote(address);
    case Ie488Op::kTrigger:
      return controller_.trigger(address);
    case Ie488Op::kStatus: {
      std::uint8_t status = 0;
      std::uint16_t error = controller_.serial_poll(address, status);
      // The status byte replaces the count in the descriptor; on an error the count stays as it
      // was.
      if (error == kIe488Ok) io.set_length(status);
      return error;
    }
    case Ie488Op::kOutput:
    case Ie488Op::kEoi:
      return controller_.output(address, data);
    case Ie488Op::kEnter: {
      std::size_t received = 0;
      std::uint16_t error = controller_.enter(address, data, received);
      // Like the board, leave the number of bytes received in the descriptor.
      if (error == kIe488Ok) io.set_length(static_cast<std::uint8_t>(received));
      return error;
    }
    default:
      // Reached only after SYSCON: before it, these commands end in kIe488NotController.
      return kIe488Unsupported;
  }
}

}  // namespace gm
