// The host side of the "++" GPIB controller protocol: how data bytes are
// escaped and how the adapter's answers read.
//
// The adapter takes lines from the host: a line that starts with "++" is a
// command to the adapter; any other line is data for the addressed device.
// An unescaped CR or LF ends a line, so a data byte CR (13), LF (10), ESC
// (27) or '+' (43) travels with an ESC in front of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gm {

// `data` as one data line for the adapter: each CR, LF, ESC and '+' with
// an ESC in front, then the unescaped LF that ends the line.
std::string prologix_data_line(std::span<const std::uint8_t> data);

// The status byte in a serial poll answer ("64", CR and LF taken off), or
// nullopt when the line is no decimal number from 0 to 255.
std::optional<std::uint8_t> parse_serial_poll_answer(std::string_view line);

}  // namespace gm
