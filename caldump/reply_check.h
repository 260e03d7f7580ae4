// What a STATUS or EEPROM_READ reply must show, beyond the echo rule, to
// count as the answer to the command just sent.
//
// The echo rule alone compares three characters and the length, so the
// late reply of an earlier read ("$*ER11152027" for "$*ER11153000") or a
// value damaged on the wire would pass. Here:
//   $*ER...  positions 0-8 equal the command's (read command, channel,
//            EEPROM select, address), and 9-11 are three decimal digits
//            from 000 to 255, or an 'E' at 9 (the meter's refusal)
//   $*ST...  positions 0-4 equal the command's (command and channel), and
//            the flags character at 5 is '0' to '7'
// Every other command's reply is judged by the echo rule alone. `reply`
// is the reply as received; a reply too short for the positions fails.
#pragma once

#include <string_view>

namespace gm::caldump {

bool reply_identifies_command(std::string_view command, std::string_view reply);

}  // namespace gm::caldump
