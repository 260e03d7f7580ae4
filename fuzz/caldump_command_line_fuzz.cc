// caldump's command line: the input split at NUL bytes into words.
// Whatever the words, the settings are ones the program can use.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "caldump/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words = {"caldump"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  // The last word has no NUL after it: "a", NUL, "b" gives caldump, a, b, and empty input still
  // gives one empty word.
  words.push_back(word);
  std::vector<const char*> argv;
  // Pointers are taken only once the list is complete, since a growing vector moves its strings.
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  gm::caldump::CaldumpCommandLine line =
      gm::caldump::parse_caldump_command_line(static_cast<int>(words.size()), argv.data());
  const gm::caldump::CaldumpSettings& s = line.settings;
  static const std::uint16_t kBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  // The range test on COMM must come first, as it guards the index into kBases. The masks keep
  // baud in bits 5-7, parity in 3-4 and stop in 2, so the three never overlap.
  bool sound = s.COMM >= 0 && s.COMM <= 3 && s.COMPORT == kBases[s.COMM] &&
               (s.PARITY == 'N' || s.PARITY == 'E' || s.PARITY == 'O') &&
               (s.STOP == 1 || s.STOP == 2) &&
               (s.DISPLAY_STATUS == 'Y' || s.DISPLAY_STATUS == 'N') && (s.com_baud & 0x1F) == 0 &&
               (s.com_parity & ~0x18) == 0 && (s.com_stop & ~0x04) == 0;
  if (!sound) std::abort();
  return 0;
}
