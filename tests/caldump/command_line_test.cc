/*
 * Checks how caldump turns its command line into settings, from plain positional words up to the
 * full argv with options. Positional words have fixed places: com port, baud, parity, stop bits,
 * three report names and the display word. A word that cannot be used falls back to a default
 * instead of failing, while a bad option gives an error text. The last test covers word_notes,
 * which compares the typed words with the settings parsed from them and says where the two differ.
 */
#include "caldump/command_line.h"

#include <gtest/gtest.h>

#include "caldump/word_notes.h"

namespace gm::caldump {
namespace {

// Parsing starts from default settings, so a field that no word reaches shows its default.
CaldumpSettings parse(std::vector<std::string> words) {
  CaldumpSettings s;
  parse_positional_arguments(words, s);
  return s;
}

TEST(CommandLine, NoWordsGiveTheDefaults) {
  CaldumpSettings s = parse({});
  EXPECT_EQ(s.COMM, 0);
  EXPECT_EQ(s.COMPORT, 0x3F8);
  EXPECT_EQ(s.BAUD, 9600);
  // The four com_ fields are parts of one BIOS serial settings byte, joined by OR: rate in the top
  // three bits, then two of parity, one of stop bits and two of length. 0xE3 is 111 00 0 11: 9600,
  // none, 1 stop bit, 8 data bits.
  EXPECT_EQ(s.com_baud | s.com_parity | s.com_stop | s.com_length, 0xE3);
  EXPECT_EQ(s.PARITY, 'N');
  EXPECT_EQ(s.STOP, 1);
  EXPECT_EQ(s.LENGTH, 8);
  EXPECT_EQ(s.filename_1, "CHANNEL1.DAT");
  EXPECT_EQ(s.filename_3, "CHANNEL3.DAT");
  EXPECT_EQ(s.DISPLAY_STATUS, 'Y');
}

// COMM counts from 0, so COM2 gives 1. The number after COM may have a blank or a plus sign before
// it and other text behind it: "COM+2x" is 2. A number outside 1 to 4, or a word without COM in
// front, gives COM1.
TEST(CommandLine, ComWord) {
  const struct {
    const char* word;
    int comm;
    int base;
  } cases[] = {
      {"COM1", 0, 0x3F8},     {"com2", 1, 0x2F8},  {"CoM3", 2, 0x3E8},   {"COM4", 3, 0x2E8},
      {"COM5", 0, 0x3F8},     {"COM0", 0, 0x3F8},  {"COM", 0, 0x3F8},    {"PORT2", 0, 0x3F8},
      {"2", 0, 0x3F8},        {"COM 3", 2, 0x3E8}, {"COM+2x", 1, 0x2F8}, {"COM-2", 0, 0x3F8},
      {"COM65538", 1, 0x2F8},  // kept in 16 bits: 65538 becomes 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    CaldumpSettings s = parse({c.word});
    EXPECT_EQ(s.COMM, c.comm);
    EXPECT_EQ(s.COMPORT, c.base);
  }
}

// Parity goes by the first letter in either case, and anything but E or O means none. A rate that
// is not offered, such as 19200, becomes 9600, and a stop word other than 1 or 2 becomes 1. The
// settings byte must agree: 4800, even, 1 stop bit is 110 11 0 11, which is 0xDB.
TEST(CommandLine, LineFormatWords) {
  const struct {
    const char* baud;
    const char* parity;
    const char* stop;
    int BAUD;
    char PARITY;
    int STOP;
    int settings;
  } cases[] = {
      {"4800", "e", "1", 4800, 'E', 1, 0xDB},
      {"110", "Odd", "2", 110, 'O', 2, 0x0F},
      {"300", "even", "two", 300, 'E', 1, 0x5B},
      {"9600", "M", "0", 9600, 'N', 1, 0xE3},
      {"fast", "none", "3", 9600, 'N', 1, 0xE3},
      {"19200", "", "258", 9600, 'N', 2, 0xE7},  // stop kept in 8 bits: 258 is 2
      {"66736", "o", "02", 1200, 'O', 2, 0x8F},  // baud kept in 16 bits: 66736 is 1200
      {" +2400", "x", "-2", 2400, 'N', 1, 0xA3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    CaldumpSettings s = parse({"COM2", c.baud, c.parity, c.stop});
    EXPECT_EQ(s.BAUD, c.BAUD);
    EXPECT_EQ(s.PARITY, c.PARITY);
    EXPECT_EQ(s.STOP, c.STOP);
    EXPECT_EQ(s.com_baud | s.com_parity | s.com_stop | s.com_length, c.settings);
  }
}

TEST(CommandLine, FileNamesAndDisplayWord) {
  const std::string long_name = "a-report-name-of-thirty-chars.dat";
  const struct {
    const char* display;
    // Just a first letter N, in either case, turns the display off; other words and an empty one
    // leave it on.
    char mode;
  } cases[] = {{"n", 'N'}, {"No", 'N'}, {"Y", 'Y'}, {"X", 'Y'}, {"1", 'Y'}, {"", 'Y'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    // A single leading dash does not make an option, so "-x.dat" serves as a file name, and the
    // ninth word changes no setting.
    CaldumpSettings s = parse(
        {"COM1", "9600", "N", "1", "-x.dat", long_name, "c", c.display, "ignored ninth word"});
    EXPECT_EQ(s.filename_1, "-x.dat");
    EXPECT_EQ(s.filename_2, long_name);  // kept whole
    EXPECT_EQ(s.filename_3, "c");
    EXPECT_EQ(s.DISPLAY_STATUS, c.mode);
  }
}

TEST(CommandLine, OptionsBesideThePositionalWords) {
  // With the program name, the two options and the bare "--" taken out, the positional words are
  // COM2, -1200, -x.dat and --sim. So "-x.dat" lands in the parity place and gives N.
  const char* argv[] = {"caldump",        "COM2",   "-1200", "--device=/dev/ttyUSB0",
                        "--trace=t.json", "-x.dat", "--",    "--sim"};
  CaldumpCommandLine line = parse_caldump_command_line(8, argv);
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.settings.COMM, 1);
  EXPECT_EQ(line.settings.BAUD, 9600);  // "-1200" is a baud word, and not one of the rates
  EXPECT_EQ(line.settings.PARITY, 'N');
  EXPECT_EQ(line.settings.STOP, 1);  // "--sim" after "--" is the stop word
  EXPECT_EQ(*line.options.value("device"), "/dev/ttyUSB0");
  EXPECT_EQ(*line.options.value("trace"), "t.json");
  EXPECT_FALSE(line.settings.verify);
  const char* verified[] = {"caldump", "--verify", "COM3"};
  EXPECT_TRUE(parse_caldump_command_line(3, verified).settings.verify);

  // An option that needs a value is an error when it is the last word.
  const char* bad[] = {"caldump", "--trace"};
  EXPECT_NE(parse_caldump_command_line(2, bad).error, "");
  const char* unknown[] = {"caldump", "--quiet"};
  EXPECT_EQ(parse_caldump_command_line(2, unknown).error, "unknown option --quiet");
}

// --verify=N: N only after "=", one of 3 to 9; the word after a bare
// --verify stays positional (here the com word).
TEST(CommandLine, VerifyLeastLead) {
  // The % is a placeholder that the loop fills with the value given, so one text serves all the
  // refused cases.
  const std::string bad = "bad --verify=%: N is the least lead a value must have, 3 to 9";
  const struct {
    std::vector<const char*> words;
    int lead;
    std::int16_t com;   // COMM: 0 = COM1
    std::string error;  // % stands for the value given
    const char* given;
  } cases[] = {
      {{"--verify"}, 0, 0, "", ""},
      {{"--verify=3"}, 3, 0, "", ""},
      {{"--verify=9", "COM2"}, 9, 1, "", ""},
      {{"--verify", "4"}, 0, 0, "", ""},  // "4" is the com word: COM1
      {{"--verify", "COM3"}, 0, 2, "", ""},
      {{"--verify=2"}, 0, 0, bad, "2"},
      {{"--verify=10"}, 0, 0, bad, "10"},
      {{"--verify=x"}, 0, 0, bad, "x"},
      {{"--verify=-4"}, 0, 0, bad, "-4"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"caldump"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(c.words[0]);
    CaldumpCommandLine line =
        parse_caldump_command_line(static_cast<int>(argv.size()), argv.data());
    std::string error = c.error;
    if (auto at = error.find('%'); at != std::string::npos) error.replace(at, 1, c.given);
    EXPECT_EQ(line.error, error);
    // After an error the settings are not compared; the lead and com columns of those rows are
    // fillers.
    if (!error.empty()) continue;
    EXPECT_TRUE(line.settings.verify);
    EXPECT_EQ(line.settings.verify_lead, c.lead);
    EXPECT_EQ(line.settings.COMM, c.com);
  }
}

// The words not taken as typed, beyond those the end-to-end test shows:
// each says what was used instead, and a word that means what it says
// gives no line.
TEST(WordNotes, SayWhatWasTakenInstead) {
  // An empty list means every word was taken as typed: "Even" passes without a note, while
  // "Eleven" also counts as E but is reported. 65646 is reported as 110 because 65646 - 65536 =
  // 110.
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> notes;
  } cases[] = {
      {{"COM2", "110", "Even", "2", "a", "b", "c", "yes"}, {}},
      {{"com4", "2400", "o", "1"}, {}},
      {{"COM2x", "65646", "Eleven", "two"},
       {"COM2x is taken as COM2", "65646 is taken as 110", "Eleven is taken as E (even parity)",
        "two is not a number of stop bits the meter offers (1 or 2); using 1"}},
      {{"/dev/ttyUSB0", "-9600", "Odd", "258"},
       {"/dev/ttyUSB0 is not COM1 to COM4; using COM1",
        "-9600 is not a rate the meter offers; using 9600", "258 is taken as 2"}},
      {{"COM1", "9600", "N", "1", "a", "b", "c", "1", "x"},
       {"1 is not Y or N; the screens are shown", "ignored after the eighth word: x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    CaldumpSettings settings;
    // The settings must come from these same words, since word_notes sets the one against the
    // other.
    parse_positional_arguments(c.words, settings);
    EXPECT_EQ(word_notes(c.words, settings), c.notes);
  }
}

}  // namespace
}  // namespace gm::caldump
