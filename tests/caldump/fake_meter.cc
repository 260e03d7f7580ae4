/*
 * Plays the meter's end of the serial line at the level of UART registers. out collects
 * transmitted bytes until a CR completes a frame, obtains the reply from the handler or from
 * meter_reply, and queues its characters in pending_. in reports from that queue whether data
 * waits and hands the characters out one at a time. Accesses to other ports fail the test.
 */
#include "tests/caldump/fake_meter.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace gm::caldump {

std::uint8_t FakeMeter::in(std::uint16_t port) {
  if (port == base_ + 5) {
    ++status_reads;
    if (pending_.empty()) return idle_status;
    // 0x61 is the idle 0x60 plus data ready. The front character is only looked at, so its error
    // bits show on every poll until it is read.
    return static_cast<std::uint8_t>(0x61 | pending_.front().errors);
  }
  // Reading data with nothing queued falls through to the failure below, so callers must poll the
  // status first.
  if (port == base_ && !pending_.empty()) {
    std::uint8_t value = pending_.front().value;
    pending_.pop_front();
    return value;
  }
  ADD_FAILURE() << "unexpected read of port " << port;
  return 0xFF;
}

void FakeMeter::out(std::uint16_t port, std::uint8_t value) {
  if (port != base_) {
    ADD_FAILURE() << "unexpected write to port " << port;
    return;
  }
  raw_sent += static_cast<char>(value);
  frame_ += static_cast<char>(value);
  if (value != '\r') return;
  // Strips ESC and CR: the six bytes of a framed TEST give substr(1, 4). Other input is marked, so
  // it matches no known command.
  std::string command = frame_.size() >= 2 && frame_[0] == '\x1B'
                            ? frame_.substr(1, frame_.size() - 2)
                            : "(unframed)" + frame_;
  frame_.clear();
  commands.push_back(command);
  std::string reply = handler ? handler(command) : meter_reply(command);
  for (std::size_t i = 0; i < reply.size(); ++i) {
    auto it = reply_errors.find(i);
    pending_.push_back({static_cast<std::uint8_t>(reply[i]),
                        it == reply_errors.end() ? std::uint8_t{0} : it->second});
  }
}

std::string FakeMeter::meter_reply(const std::string& command) {
  if (command == "TEST" || command == "TESX") return command + "\r";
  if (command.size() == 6 && command.compare(0, 4, "$*ST") == 0) {
    int c = command[4] - '1';
    // The flag becomes one digit at position 5: flags of 6 for channel 1 answer "$*ST16".
    return command.substr(0, 5) + static_cast<char>('0' | flags.at(c)) + "\r";
  }
  if (command.size() == 12 && command.compare(0, 4, "$*ER") == 0) {
    if (std::find(refuse.begin(), refuse.end(), command) != refuse.end()) {
      return command.substr(0, 9) + "E00\r";
    }
    // In "$*ER11056000" position 4 is the channel, position 5 the EEPROM and the next three digits
    // the address, 56.
    int c = command[4] - '1';
    const Image& image = command[5] == '1' ? meter_eeprom.at(c) : probe_eeprom.at(c);
    auto it = image.find(std::stoi(command.substr(6, 3)));
    // Three digits and the terminator fit exactly, as a byte never exceeds 255.
    char value[4];
    std::snprintf(value, sizeof value, "%03d", it == image.end() ? 0 : it->second);
    return command.substr(0, 9) + value + "\r";
  }
  return "?\r";
}

void put_float(FakeMeter::Image& image, int address, float value) {
  auto bits = std::bit_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) image[address + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void put_word(FakeMeter::Image& image, int address, std::uint16_t value) {
  image[address] = static_cast<std::uint8_t>(value & 0xFF);
  image[address + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace gm::caldump
