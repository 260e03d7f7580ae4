// The six banner lines of the title screen: the maker's name in outlined
// block letters of CP437 double-line box characters (0xC9 0xCD 0xBB 0xBA
// 0xC8 0xBC) and blanks. Each line is 71 bytes: nine blanks, the letters
// with one blank column between them, blanks up to the title line's width.
#pragma once

#include <array>
#include <string>

namespace gm::caldump {

inline constexpr std::size_t kBannerRows = 6;
inline constexpr std::size_t kBannerWidth = 71;

// The lines in CP437, without line ends.
const std::array<std::string, kBannerRows>& banner_lines();

}  // namespace gm::caldump
