// caldump's command line: up to eight positional words
//
//   caldump [com [baud [parity [stop [filename1 [filename2 [filename3 [display]]]]]]]]
//
// and the options beside them (--device=PATH, --sim[=FILE], --trace=FILE,
// --verify[=N], --help, --version; a required value may also be the next
// word; N of --verify only after =, 3 to 9).
// Only those `--name` forms are options; every other word, "-1200" or
// "-x.dat" included, is positional, and so is the word after a bare --sim.
// Without any option the program behaves as it always has.
//
// A positional word that is not understood is never an error: it falls back
// to the default of its place (COM1, 9600 baud, no parity, one stop bit,
// display mode), as the settings table below says. The ninth and later
// words are ignored. Either is said on standard error (word_notes.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/cli/program_options.h"

namespace gm::caldump {

// The user's settings, under the names the program has always used. The
// initial values are those in force when a word is not given.
struct CaldumpSettings {
  std::int16_t COMM = 0;           // COM port index, 0 = COM1 to 3 = COM4; the BIOS port number
  std::uint16_t COMPORT = 0x3F8;   // UART base port of that COM port
  std::int16_t BAUD = 9600;        // for display
  char PARITY = 'N';               // 'N', 'E' or 'O'
  std::uint8_t STOP = 1;           // 1 or 2
  std::uint8_t LENGTH = 8;         // for display; never changed
  std::uint8_t com_baud = 0xE0;    // bits 7-5 of SETTINGS
  std::uint8_t com_parity = 0x00;  // bits 4-3
  std::uint8_t com_stop = 0x00;    // bit 2
  std::uint8_t com_length = 0x03;  // bits 1-0; never changed
  std::uint8_t SETTINGS = 0;       // the BIOS initialisation byte, formed by the run
  // Report file names. A name of any length is kept whole: cutting it
  // would write a file other than the one asked for.
  std::string filename_1 = "CHANNEL1.DAT";
  std::string filename_2 = "CHANNEL2.DAT";
  std::string filename_3 = "CHANNEL3.DAT";
  char DISPLAY_STATUS = 'Y';  // 'Y' display mode, 'N' quiet mode
  // --verify: every EEPROM byte and channel status read until enough
  // readings agree (verified_reading.h).
  bool verify = false;
  int verify_lead = 0;  // --verify=N: the least lead a value must have; 0: adaptive
};

// The number of a COM word as the command line reads it: the letters C,
// O, M in any case, then the integer that follows ("com2" 2, "COM9" 9,
// "COMx" 0); -1 for a word that does not start with COM.
int com_word_number(const std::string& word);

// Sets `settings` from the positional words, first word = `com`.
void parse_positional_arguments(std::span<const std::string> words, CaldumpSettings& settings);

// The whole command line: the options, and the settings from the
// positional words. `error` is set for a usage error (exit status 64).
struct CaldumpCommandLine {
  ParsedOptions options;
  CaldumpSettings settings;
  std::string error;
};
CaldumpCommandLine parse_caldump_command_line(int argc, const char* const* argv);

// The text of --help, ending in a line end.
std::string caldump_usage_text();

}  // namespace gm::caldump
