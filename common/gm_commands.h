// The gaussmeter's remote command vocabulary: the command texts by their
// names, the framing that carries them, and the echo rule by which every
// reply is checked.
//
// A command text is sent framed as ESC, the text, CR. The meter answers
// with one line ended by CR holding exactly as many characters as the
// command text. A set-up command is answered by its own text (whole echo);
// other replies need only begin with the command's first three characters.
//
// The texts are constants. A program that rewrites characters of a command
// in place (caldump's STATUS and EEPROM_READ) copies it into its own state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gm {

inline constexpr char kEsc = 0x1B;
inline constexpr char kCr = 0x0D;

inline constexpr const char* LOCK_ON = "LO2";               // lock out the front panel
inline constexpr const char* LOCK_OFF = "LO1";              // unlock the front panel
inline constexpr const char* TEST = "TEST";                 // enter test mode
inline constexpr const char* NOTEST = "TESX";               // leave test mode; reply "TES" + 1
inline constexpr const char* STATUS = "$*ST10";             // position 4: channel '1' to '3'
inline constexpr const char* EEPROM_READ = "$*ER10000000";  // 4 channel, 5 EEPROM, 6-8 address
inline constexpr const char* MODE1 = "MO12";                // mode GAUSS-DC
inline constexpr const char* PEAK1_OFF = "PE11";            // peak hold off
inline constexpr const char* DISPLAY1 = "DI1222";           // digits, bargraph and backlight on
inline constexpr const char* MEASURE1 = "ME100000000";      // one field measurement

// RANGE1 differs between the two demonstrations, so each names its own.
inline constexpr const char* RANGE1_30G = "RA12";  // busdemo: 30 G
inline constexpr const char* RANGE1_3KG = "RA14";  // serdemo: 3 kG

// Reply flags of STATUS: bits of the character at position 5.
inline constexpr std::size_t kStatusFlagsPosition = 5;
inline constexpr unsigned kChannelPresentBit = 0x04;
inline constexpr unsigned kProbePresentBit = 0x02;

// EEPROM_READ reply: the byte as three decimal digits at 9 to 11, or 'E'
// at 9 for a read the meter refuses.
inline constexpr std::size_t kEepromValuePosition = 9;
inline constexpr char kEepromRefused = 'E';

// The position of the channel digit in MODE1, RANGE1, PEAK1_OFF, DISPLAY1
// and MEASURE1: the character after the two letters.
inline constexpr std::size_t kChannelPosition = 2;

// ESC, the text, CR.
std::string frame(std::string_view command_text);

// `command_text` (one of the five above) addressed to `channel` (1 to 9):
// its channel digit set to '0' + channel. A text too short to hold the
// digit comes back as it is.
std::string on_channel(std::string_view command_text, int channel);

// How many leading characters of command and reply the echo rule
// compares: the whole text when `compare` is 1, else 3.
std::size_t echo_compare_length(std::string_view command_text, unsigned char compare);

// The echo rule: `reply` (the characters before its CR) answers
// `command_text` when it is exactly as long and begins with the whole text
// (`whole_echo`, a set-up command) or with its first three characters.
// Line errors are the link's to judge; this sees only the characters.
bool reply_echoes(std::string_view command_text, std::string_view reply, bool whole_echo);

}  // namespace gm
