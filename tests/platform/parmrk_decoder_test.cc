/*
 * Checks how ParmrkDecoder turns a byte stream with 0xFF marks into characters paired with error
 * bits. The decode() helper passes each string as one read to a single decoder, so the split cases
 * show that a mark begun in one read is finished by the next.
 */
#include "platform/parmrk_decoder.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace gm {
namespace {

std::vector<std::pair<int, int>> decode(const std::vector<std::string>& reads,
                                        std::uint8_t marked = kLsrParity) {
  ParmrkDecoder decoder;
  std::deque<ReceivedChar> out;
  for (const std::string& r : reads) {
    decoder.decode(reinterpret_cast<const std::uint8_t*>(r.data()), r.size(), marked, out);
  }
  std::vector<std::pair<int, int>> got;
  for (const ReceivedChar& c : out) got.emplace_back(c.value, c.errors);
  return got;
}

using Chars = std::vector<std::pair<int, int>>;
constexpr int kBreak = kLsrBreak | kLsrFraming;

// Cases holding a 0x00 byte give std::string a length, because conversion from a bare literal
// would stop there. The 0xFF escape is kept apart from a following A or C, which it would
// otherwise absorb as a hex digit.
TEST(ParmrkDecoder, Marks) {
  const struct {
    const char* what;
    std::vector<std::string> reads;
    Chars chars;
  } cases[] = {
      {"plain", {"AB"}, {{'A', 0}, {'B', 0}}},
      {"doubled 0xFF is a clean 0xFF",
       {"\xFF\xFF"
        "C"},
       {{0xFF, 0}, {'C', 0}}},
      {"marked character", {std::string("A\xFF\0Z", 4)}, {{'A', 0}, {'Z', kLsrParity}}},
      {"break", {std::string("\xFF\0\0", 3)}, {{0, kBreak}}},
      {"mark split after 0xFF", {"A\xFF", std::string("\0Z", 2)}, {{'A', 0}, {'Z', kLsrParity}}},
      {"mark split after 0xFF 0x00", {std::string("\xFF\0", 2), "Z"}, {{'Z', kLsrParity}}},
      {"doubled 0xFF split", {"\xFF", "\xFF"}, {{0xFF, 0}}},
      {"0xFF before another byte",
       {"\xFF"
        "A"},
       {{0xFF, 0}, {'A', 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.reads), c.chars);
  }
}

// 0xFF 0x00 only says that the next character is bad; its error bits come from the `marked`
// argument.
TEST(ParmrkDecoder, MarkedErrorIsTheCallers) {
  EXPECT_EQ(decode({std::string("\xFF\0Z", 3)}, kLsrFraming), (Chars{{'Z', kLsrFraming}}));
}

// A lone 0xFF may begin a doubled 0xFF, a marked character or a break, so nothing can be output
// yet.
TEST(ParmrkDecoder, HoldsAPartialMark) {
  ParmrkDecoder decoder;
  std::deque<ReceivedChar> out;
  const std::uint8_t mark = 0xFF;
  decoder.decode(&mark, 1, kLsrParity, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(decoder.partial());
}

}  // namespace
}  // namespace gm
