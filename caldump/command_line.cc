/*
 * Turns caldump's argument list into a settings record. The shared option parser first separates
 * options from positional words, then each word goes by its place to a small parser, and the lead
 * given to --verify is checked last. The parsers for port, speed, parity and stop bits write only
 * when they recognise their word, so any other word leaves the setting as it was and raises no
 * error here. The error text comes from option mistakes alone, and the help text at the end
 * describes the same rules to the user.
 */
#include "caldump/command_line.h"

#include <cctype>

#include "calibration/verified_reading.h"
#include "common/decimal_text.h"
#include "platform/pc_com_ports.h"

namespace gm::caldump {
namespace {

// The argument kind decides whether the next word is consumed: --device and --trace may take it as
// their value, while --sim and --verify accept one only after "=", so the word after a bare --sim
// stays positional.
constexpr KnownOption kOptions[] = {
    {"device", KnownOption::Argument::kRequired}, {"sim", KnownOption::Argument::kOptional},
    {"trace", KnownOption::Argument::kRequired},  {"verify", KnownOption::Argument::kOptional},
    {"help", KnownOption::Argument::kNone},       {"version", KnownOption::Argument::kNone},
    {"list-ports", KnownOption::Argument::kNone},
};

// Pairs a speed with its code in the top three bits of the BIOS serial parameter byte.
struct BaudChoice {
  std::int16_t baud;
  std::uint8_t bits;
};
// The code is the row index shifted left by five: 1200 is row 4, giving 0x80. 9600 has no row, so
// typing it matches nothing and keeps the setting already there, which is the default.
constexpr BaudChoice kBaudChoices[] = {{110, 0x00},  {150, 0x20},  {300, 0x40}, {600, 0x60},
                                       {1200, 0x80}, {2400, 0xA0}, {4800, 0xC0}};

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a plain char can hold for bytes above 0x7F.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// COMM counts from zero, so COM3 stores 2 and takes the third base port. COM1 is not matched
// because it is the default; it leaves both fields alone, just as COM7 or a word without the
// prefix does. Both fields must change together.
void parse_com(const std::string& word, CaldumpSettings& s) {
  const int n = com_word_number(word);
  if (n >= 2 && n <= 4) {
    s.COMM = static_cast<std::int16_t>(n - 1);
    s.COMPORT = kComBasePorts[static_cast<std::size_t>(s.COMM)];
  }
}

void parse_baud(const std::string& word, CaldumpSettings& s) {
  auto n = static_cast<std::int16_t>(leading_integer(word));
  for (const BaudChoice& choice : kBaudChoices) {
    if (n == choice.baud) {
      s.BAUD = choice.baud;
      s.com_baud = choice.bits;
    }
  }
}

// Only the first letter counts, in either case, so "even" and "E" are the same. The codes lie in
// bits 3 and 4 of the BIOS parameter byte, clear of the speed bits.
void parse_parity(const std::string& word, CaldumpSettings& s) {
  char first = word.empty() ? '\0' : upper(word[0]);
  if (first == 'E') {
    s.PARITY = 'E';
    s.com_parity = 0x18;
  } else if (first == 'O') {
    s.PARITY = 'O';
    s.com_parity = 0x08;
  }
}

void parse_stop(const std::string& word, CaldumpSettings& s) {
  if (static_cast<std::uint8_t>(leading_integer(word)) == 2) {
    s.STOP = 2;
    // Bit 2 selects two stop bits and overlaps neither speed nor parity: for 4800 E 2 the three
    // codes are 0xC0, 0x18 and 0x04, together 0xDC.
    s.com_stop = 0x04;
  }
}

// The N of --verify=N: one digit from kLowestLeastLead to
// kHighestLeastLead; 0 for anything else.
int least_lead_of(const std::string& text) {
  // The length test comes first, so "10", "3x" and an empty text all give 0 instead of being read
  // by their leading digit.
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return 0;
  int n = text[0] - '0';
  return n >= kLowestLeastLead && n <= kHighestLeastLead ? n : 0;
}

}  // namespace

// Returns -1 when the word does not start with "com" in any case, which keeps it apart from a
// parsed number. The size test must stay first, since it guards the three index reads.
int com_word_number(const std::string& word) {
  if (word.size() < 3 || upper(word[0]) != 'C' || upper(word[1]) != 'O' || upper(word[2]) != 'M') {
    return -1;
  }
  // For the bare word "COM" the start equals the size, which substr allows, so the number is read
  // from an empty view.
  return static_cast<std::int16_t>(leading_integer(std::string_view(word).substr(3)));
}

// Places are fixed, so a word can't be skipped: a file name for channel 1 needs the four words
// before it. File names are stored exactly as given, and words from the ninth on are ignored here.
void parse_positional_arguments(std::span<const std::string> words, CaldumpSettings& s) {
  auto given = [&](std::size_t place) { return words.size() > place; };
  if (given(0)) parse_com(words[0], s);
  if (given(1)) parse_baud(words[1], s);
  if (given(2)) parse_parity(words[2], s);
  if (given(3)) parse_stop(words[3], s);
  if (given(4)) s.filename_1 = words[4];
  if (given(5)) s.filename_2 = words[5];
  if (given(6)) s.filename_3 = words[6];
  // The emptiness test guards the index, as an empty argument can be passed in quotes. A word
  // starting with N or n selects quiet mode; other words leave the display setting unchanged.
  if (given(7) && !words[7].empty() && upper(words[7][0]) == 'N') s.DISPLAY_STATUS = 'N';
}

CaldumpCommandLine parse_caldump_command_line(int argc, const char* const* argv) {
  CaldumpCommandLine line;
  line.options = parse_options(argc, argv, kOptions);
  line.error = line.options.error;
  // Runs even when the options were in error, so the caller must look at the error before using
  // the settings.
  parse_positional_arguments(line.options.positional, line.settings);
  line.settings.verify = line.options.has("verify");
  // An earlier option error is kept, since N is checked only while there is none. Without a value
  // the lead keeps its default.
  if (std::optional<std::string> lead = line.options.value("verify"); lead && line.error.empty()) {
    line.settings.verify_lead = least_lead_of(*lead);
    // Zero marks a refused N and stays in verify_lead alongside the error; with --verify=2, for
    // instance, the message quotes the 2 and the permitted range.
    if (line.settings.verify_lead == 0) {
      line.error = "bad --verify=" + *lead + ": N is the least lead a value must have, " +
                   std::to_string(kLowestLeastLead) + " to " + std::to_string(kHighestLeastLead);
    }
  }
  return line;
}

// The ranges, defaults and exit statuses are typed into this text, unlike the --verify error
// above, which builds its range from the constants. A change to those values has to be made here
// by hand as well.
std::string caldump_usage_text() {
  return "Usage: caldump [options] [com [baud [parity [stop [filename1 [filename2 [filename3 "
         "[display]]]]]]]]\n"
         "Unloads the calibration correction factors of every present channel and probe of\n"
         "the gaussmeter over RS-232 and writes one report per channel.\n"
         "\n"
         "Positional words, taken by place; a later one needs all those before it:\n"
         "  com        COM1 to COM4 (default COM1; anything else is COM1)\n"
         "  baud       110 150 300 600 1200 2400 4800 or 9600 (default 9600)\n"
         "  parity     E (even), O (odd); anything else is none (default none)\n"
         "  stop       2 for two stop bits; anything else is one (default 1)\n"
         "  filename1  report for channel 1 (default CHANNEL1.DAT)\n"
         "  filename2  report for channel 2 (default CHANNEL2.DAT)\n"
         "  filename3  report for channel 3 (default CHANNEL3.DAT)\n"
         "  display    N for quiet mode: nothing on standard output, the exit status\n"
         "             alone tells the outcome (default: the screens are shown)\n"
         "Characters are always 8 bits. Example: caldump COM2 4800 E 1\n"
         "A word that is not taken as typed, and a ninth or later word, is named on\n"
         "standard error, in quiet mode too.\n"
         "\n"
         "Options:\n"
         "  --device=PATH  host serial device of the selected COM port (instead of\n"
         "                 GM_COMn, default /dev/ttyS0 to /dev/ttyS3); also sim or\n"
         "                 sim:FILE\n"
         "  --sim[=FILE]   the simulated meter in-process: the built-in sample, or a\n"
         "                 meter description file\n"
         "  --trace=FILE   write one JSON line per exchange attempt to FILE\n"
         "  --verify[=N]   read every EEPROM byte and channel status until one value\n"
         "                 leads every other by N readings (3 to 9; default 3, more\n"
         "                 once the line has shown damage, and 2 more for each\n"
         "                 reading of the value that disagreed), never two readings\n"
         "                 of one value within three exchanges; every value is held\n"
         "                 to the run's final bar before a report is written; a line\n"
         "                 too noisy to agree on ends the run, status 2. About 3 times\n"
         "                 the line time on a clean line; against digits changed on\n"
         "                 the wire, which no reply shows. N = 4 or more also holds\n"
         "                 against a damaged reply sent again when its read is asked\n"
         "                 again\n"
         "  --list-ports   list the serial devices of this computer and the device of\n"
         "                 each COM port, and end\n"
         "  -h, --help     show this text and end\n"
         "  -V, --version  show the version of gmtools and end (the title screen shows\n"
         "                 the version text of the original unloader, V1.1)\n"
         "  --             end of options: every later word is positional\n"
         "-h and -V are always these options, never positional words. A value goes after\n"
         "= or as the next word (--trace t.jsonl); --sim takes a FILE only after =, so\n"
         "the word after a bare --sim is the com word.\n"
         "\n"
         "Standard input is not read. Reports are written with CR LF line ends and replace\n"
         "files of the same name; a factor that is not a finite number (an erased EEPROM)\n"
         "is written nan, inf or -inf. Each report is written beside its name and takes\n"
         "the name only once it is whole: a failed or interrupted report leaves the name\n"
         "as it was. Two names of one file (or the trace's) are refused, status 64.\n"
         "A device that cannot be opened or is lost, a meter that never answers TEST, a\n"
         "report or a trace that cannot be written each get one line on standard error,\n"
         "after the screens.\n"
         "\n"
         "Exit status:\n"
         "  0    all three reports written\n"
         "  1    no link to the gaussmeter (test mode refused, or the device cannot be\n"
         "       opened)\n"
         "  2    the gaussmeter stopped answering as expected; no report written\n"
         "  3    a report file could not be created or written\n"
         "  64   bad command line, or GM_POLL_NS out of range\n"
         "  65   bad meter description file\n"
         "  66   meter description file cannot be read\n"
         "  73   trace file cannot be created\n"
         "  129, 130, 143  ended by SIGHUP, SIGINT (Ctrl-C), SIGTERM\n"
         "\n"
         "Environment:\n"
         "  GM_COM1 to GM_COM4  the device of each COM port, in the form of --device\n"
         "  GM_POLL_NS  the wall time of one empty status poll in nanoseconds\n"
         "              (1 to 1000000000, default 1000)\n"
         "\n"
         "A USB adapter's /dev/ttyUSB0 can come back as /dev/ttyUSB1 when it is plugged\n"
         "in again; its /dev/serial/by-id/ name (see --list-ports) stays the same, so\n"
         "that is the name to put in GM_COMn.\n";
}

}  // namespace gm::caldump
