#include "gmsim/prologix_emulation.h"

#include <gtest/gtest.h>

#include "meter/sample_instrument.h"
#include "tests/support/simulated_clock.h"

namespace gm::gmsim {
namespace {

class PrologixEmulationTest : public ::testing::Test {
 protected:
  std::string host(std::string_view bytes) { return emulation_.receive(bytes, now_); }
  SimulatedClock clock_;
  meter::TimePoint now_ = clock_.now();
  meter::Gaussmeter meter_{meter::builtin_sample_instrument()};
  PrologixEmulation emulation_{meter_, clock_};
};

TEST_F(PrologixEmulationTest, TheDialogueBusdemoHolds) {
  EXPECT_EQ(host("++mode 1\n++auto 0\n++eos 3\n++eoi 1\n++ifc\n++addr 15\n++llo\n"), "");
  EXPECT_TRUE(emulation_.locked_out());
  EXPECT_EQ(host("\x1b\x1bMO12\x1b\r\n"), "");  // no read after the write with ++auto 0
  EXPECT_EQ(host("++spoll 15\n"), "0\r\n");     // the reply waits for the trigger
  EXPECT_EQ(host("++trg\n++spoll 15\n"), "64\r\n");
  EXPECT_EQ(host("++read 13\n"), "MO12\r");
  EXPECT_EQ(host("++spoll 15\n"), "0\r\n");
  EXPECT_EQ(host("++loc\n"), "");
  EXPECT_FALSE(emulation_.locked_out());
  EXPECT_EQ(emulation_.complaints(), std::vector<std::string>{});
}

TEST_F(PrologixEmulationTest, TakesTheLineAsARealControllerWould) {
  host("++auto 0\n++eos 3\n++addr 15\n");
  // An unescaped CR ends the data line there: the meter never gets the
  // command's own CR and has nothing to say.
  host("\x1b\x1bMO12\r\n++trg\n");
  EXPECT_EQ(host("++spoll\n"), "0\r\n");
  // ++auto 1 reads after every write, unasked.
  EXPECT_EQ(host("++auto 1\n\x1b\x1bPE11\x1b\r\n"), "PE11\r");
  // Out of range and unknown: ignored, noted.
  host("++addr 31\n++eos 4\n++frobnicate\n");
  EXPECT_EQ(emulation_.complaints(),
            (std::vector<std::string>{"bad argument to ++addr: 31", "bad argument to ++eos: 4",
                                      "unknown command ++frobnicate"}));
  // Nobody listens at another address.
  host("++addr 7\n");
  EXPECT_EQ(host("++spoll\nhello\n"), "");
}

// A VISA client asks before it sets: each setting without a value answers
// the value in force, a refused value leaving the old one.
TEST_F(PrologixEmulationTest, SettingsWithoutAValueAnswerTheirValue) {
  host("++mode 1\n++addr 15\n++auto 0\n++eos 3\n++eoi 0\n++read_tmo_ms 1200\n++addr 31\n");
  const struct {
    const char* query;
    const char* answer;
  } cases[] = {
      {"++mode\n", "1\r\n"},   {"++addr\n", "15\r\n"}, {"++auto\n", "0\r\n"},
      {"++eos\n", "3\r\n"},    {"++eoi\n", "0\r\n"},   {"++read_tmo_ms\n", "1200\r\n"},
      {"++addr \r", "15\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(host(c.query), c.answer);
  }
  EXPECT_EQ(host("++addr 9\n++addr\n++spoll\n"), "9\r\n") << "nobody answers a poll at 9";
  EXPECT_EQ(emulation_.complaints(), std::vector<std::string>{"bad argument to ++addr: 31"});
}

// Each setting's range, from its edges (the header's list of commands:
// ++read_tmo_ms 1-3000, ++eot_char a byte, the flags 0 or 1); a value
// past an edge is refused and noted, and the edge value stays.
TEST_F(PrologixEmulationTest, SettingsTakeTheirRangeAndNothingPast) {
  host("++read_tmo_ms 3000\n++eot_char 255\n++eot_enable 1\n++mode 1\n");
  host("++read_tmo_ms 3001\n++read_tmo_ms 0\n++eot_char 256\n++eot_enable 2\n++mode -1\n");
  EXPECT_EQ(host("++read_tmo_ms\n++eot_char\n++eot_enable\n++mode\n"), "3000\r\n255\r\n1\r\n1\r\n");
  EXPECT_EQ(emulation_.complaints(),
            (std::vector<std::string>{
                "bad argument to ++read_tmo_ms: 3001", "bad argument to ++read_tmo_ms: 0",
                "bad argument to ++eot_char: 256", "bad argument to ++eot_enable: 2",
                "bad argument to ++mode: -1"}));
}

}  // namespace
}  // namespace gm::gmsim
