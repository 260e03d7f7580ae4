/*
 * Decides whether a reply belongs to the command sent, from the two texts alone and without stored
 * state. The command's first four characters pick the test; each test first compares the echoed
 * part, then the form of the value behind it.
 */
#include "caldump/reply_check.h"

#include "common/gm_commands.h"

namespace gm::caldump {
namespace {

constexpr std::size_t kEepromEchoLength = 9;  // "$*ER", channel, EEPROM, three address digits
constexpr std::size_t kStatusEchoLength = 5;  // "$*ST", channel

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A text shorter than the echo fails rather than being compared in part.
bool echoes(std::string_view command, std::string_view reply, std::size_t length) {
  return command.size() >= length && reply.size() >= length &&
         reply.substr(0, length) == command.substr(0, length);
}

bool is_byte_value(std::string_view digits) {
  if (digits.size() != 3 || !is_digit(digits[0]) || !is_digit(digits[1]) || !is_digit(digits[2])) {
    return false;
  }
  int value = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
  return value <= 255;
}

bool eeprom_reply_answers(std::string_view command, std::string_view reply) {
  if (!echoes(command, reply, kEepromEchoLength) || reply.size() <= kEepromValuePosition) {
    return false;
  }
  // A refusal is still an answer to this command; read_byte_once turns it into a failed read.
  if (reply[kEepromValuePosition] == kEepromRefused) return true;
  // substr clips at the end of a short reply, so one or two digits reach is_byte_value and fail
  // its length test.
  return is_byte_value(reply.substr(kEepromValuePosition, 3));
}

bool status_reply_answers(std::string_view command, std::string_view reply) {
  if (!echoes(command, reply, kStatusEchoLength) || reply.size() <= kStatusFlagsPosition) {
    return false;
  }
  char flags = reply[kStatusFlagsPosition];
  return flags >= '0' && flags <= '7';
}

}  // namespace

bool reply_identifies_command(std::string_view command, std::string_view reply) {
  const std::string_view eeprom_read = std::string_view(EEPROM_READ).substr(0, 4);
  const std::string_view status = std::string_view(STATUS).substr(0, 4);
  if (command.starts_with(eeprom_read)) return eeprom_reply_answers(command, reply);
  if (command.starts_with(status)) return status_reply_answers(command, reply);
  return true;
}

}  // namespace gm::caldump
