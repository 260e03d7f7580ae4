/*
 * Builds the title banner by setting box-drawn letters side by side, row by row, and turning their
 * UTF-8 into CP437 on the way. draw() walks the letters of kName for each of the six rows and
 * to_cp437() takes one character at a time from the row's text. banner_lines() keeps the finished
 * result for later calls.
 */
#include "caldump/banner.h"

#include <string_view>

namespace gm::caldump {
namespace {

// The letters as drawn, in UTF-8 for the reader; turned into CP437 below.
constexpr std::string_view kLetterT[kBannerRows] = {"╔═════╗", "╚═╗ ╔═╝", "  ║ ║  ",
                                                    "  ║ ║  ", "  ║ ║  ", "  ╚═╝  "};
constexpr std::string_view kLetterE[kBannerRows] = {"╔════╗", "║ ╔══╝", "║ ╚═╗ ",
                                                    "║ ╔═╝ ", "║ ╚══╗", "╚════╝"};
constexpr std::string_view kLetterR[kBannerRows] = {"╔═══╗ ", "║ ╔╗╚╗", "║ ╚╝╔╝",
                                                    "║ ╔╗╚╗", "║ ║║ ║", "╚═╝╚═╝"};
constexpr std::string_view kLetterA[kBannerRows] = {"╔════╗", "║ ╔╗ ║", "║ ╚╝ ║",
                                                    "║ ╔╗ ║", "║ ║║ ║", "╚═╝╚═╝"};
constexpr std::string_view kLetterV[kBannerRows] = {"╔═╗ ╔═╗", "║ ║ ║ ║", "║ ║ ║ ║",
                                                    "╚╗╚═╝╔╝", " ╚╗ ╔╝ ", "  ╚═╝  "};
constexpr std::string_view kLetterL[kBannerRows] = {"╔═╗   ", "║ ║   ", "║ ║   ",
                                                    "║ ║   ", "║ ╚══╗", "╚════╝"};

constexpr const std::string_view* kName[] = {kLetterT, kLetterE, kLetterR, kLetterA,
                                             kLetterV, kLetterA, kLetterL, kLetterE};

// Each box character is three UTF-8 bytes, E2 95 xx.
char to_cp437(std::string_view utf8, std::size_t& i) {
  // Moves i past what it read, one byte for a blank and three for a box character, which is why
  // the loop in draw() has no increment of its own.
  if (utf8[i] != '\xE2') return utf8[i++];
  char last = utf8[i + 2];
  i += 3;
  switch (static_cast<unsigned char>(last)) {
    case 0x94:
      return '\xC9';  // ╔
    case 0x90:
      return '\xCD';  // ═
    case 0x97:
      return '\xBB';  // ╗
    case 0x91:
      return '\xBA';  // ║
    case 0x9A:
      return '\xC8';  // ╚
    // Takes any other last byte as the corner ╝, so a new box character in the letters needs its
    // own case.
    default:
      return '\xBC';  // ╝
  }
}

std::array<std::string, kBannerRows> draw() {
  std::array<std::string, kBannerRows> lines;
  for (std::size_t row = 0; row < kBannerRows; ++row) {
    std::string& line = lines[row];
    line.assign(9, ' ');
    for (const std::string_view* letter : kName) {
      if (line.size() > 9) line += ' ';
      for (std::size_t i = 0; i < letter[row].size();) line += to_cp437(letter[row], i);
    }
    // The letters take 50 columns and the gaps 7, so a line is 9 + 57 = 66 bytes here and gets 5
    // blanks.
    line.resize(kBannerWidth, ' ');
  }
  return lines;
}

}  // namespace

const std::array<std::string, kBannerRows>& banner_lines() {
  static const std::array<std::string, kBannerRows> lines = draw();
  return lines;
}

}  // namespace gm::caldump
