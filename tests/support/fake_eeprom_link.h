// An EepromLink that plays the meter's EEPROMs at the level of accepted
// replies: an EEPROM_READ "$*ERcsaaa000" is answered with its first nine
// characters, the byte at address aaa of EEPROM s of channel c in three
// digits, and CR. An address not in the table reads 0xFF, as erased cells
// do. `damage`, when set, may change any reply (a struck digit, an 'E')
// or drop it (nullopt: the link accepted nothing); it sees every exchange
// in order. Anything but an EEPROM_READ fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calibration/eeprom_link.h"

namespace gm {

class FakeEepromLink : public EepromLink {
 public:
  using Eeprom = std::map<int, std::uint8_t>;  // byte by address

  Eeprom meter[3];  // by channel digit - '1'
  Eeprom probe[3];
  std::function<std::optional<std::string>(const std::string& reply)> damage;
  std::vector<std::string> asked;  // every command, in order

  std::optional<std::string_view> setup(const char* command) override {
    const std::string text(command);
    asked.push_back(text);
    ++exchanges_;
    if (text.size() != 12 || !text.starts_with("$*ER") || text[4] < '1' || text[4] > '3' ||
        (text[5] != '0' && text[5] != '1')) {
      ADD_FAILURE() << "not an EEPROM_READ: " << text;
      return std::nullopt;
    }
    const Eeprom& eeprom = (text[5] == '1' ? meter : probe)[text[4] - '1'];
    auto it = eeprom.find(std::stoi(text.substr(6, 3)));
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03u", it == eeprom.end() ? 0xFFu : unsigned{it->second});
    std::optional<std::string> reply = text.substr(0, 9) + digits + "\r";
    if (damage) reply = damage(*reply);
    if (!reply) return std::nullopt;
    reply_ = *reply;
    return reply_;
  }

  std::uint32_t exchanges() const override { return exchanges_; }

 private:
  std::uint32_t exchanges_ = 0;
  std::string reply_;
};

}  // namespace gm
