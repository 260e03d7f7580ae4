/*
 * Drives Busdemo from its help screens to its exit status with no real instrument, and checks what
 * the person sees, what the controller is asked to do and what reaches the problem stream. A test
 * first loads the fixture's fakes with keys, replies, errors or a hook that runs on controller
 * calls, then builds a Busdemo over them and calls run(). Time is the recording clock's, so limits
 * of 10 s and 30 s pass without a real wait. Interrupts are set through a free function rather
 * than the fixture, so the teardown has to take back one that is still pending.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "busdemo/busdemo.h"
#include "busdemo/help_screens.h"
#include "busdemo_fakes.h"
#include "common/console.h"
#include "platform/interrupts.h"

namespace gm::busdemo {
namespace {

using testing::KeyScheduleDevice;
using testing::ScriptedFirmware;

std::string exchange_line(const std::string& command, const std::string& reply) {
  return "COMMAND SENT WAS [" + command + "]\t\tGAUSSMETER RESPONSE WAS [" + reply + "]\n";
}

class DemoSequenceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // An interrupt that a test set and its run did not consume would end the next test's run at
    // its start.
    take_interrupt();
    // Closing comes first: fclose flushes and may still move the buffer, so the pointer is final
    // only afterwards.
    std::fclose(problems_);
    std::free(problems_buffer_);  // open_memstream's buffer outlives the stream
  }
  // Each call of the controller takes `duration` of the clock's time.
  void each_call_takes(std::chrono::milliseconds duration) {
    // This replaces a hook set earlier. `duration` is captured by value because the hook runs
    // after this function has returned.
    firmware_.on_call = [this, duration](const std::string&) { clock_.time.advance(duration); };
  }
  std::string problems_text() {
    // open_memstream brings the pointer and the size up to date on a flush or a close; without
    // this they could lag behind what the run wrote.
    std::fflush(problems_);
    return problems_buffer_ ? std::string(problems_buffer_, problems_size_) : "";
  }

  KeyScheduleDevice device_;
  RecordingClock clock_;
  Console console_{device_, clock_};
  ScriptedFirmware firmware_;
  NoTrace trace_;
  // The pointer and the size stand before problems_ because members are initialised in this order:
  // open_memstream stores into both, and initialisers running after it would overwrite what it
  // stored.
  char* problems_buffer_ = nullptr;
  std::size_t problems_size_ = 0;
  std::FILE* problems_ = open_memstream(&problems_buffer_, &problems_size_);
};

TEST_F(DemoSequenceTest, WholeRunAsThePersonSeesIt) {
  device_.waiting = "ab";                    // typed ahead: flushed
  device_.later = {{"xy", 1000}, {"q", 2}};  // y passes the second screen at once
  Busdemo demo(console_, firmware_, trace_, "scripted", problems_);
  ASSERT_EQ(demo.run(), 0);

  std::string expected =
      std::string(kBusdemoHelpScreen1) + kBusdemoHelpScreen2 +
      "Initializing IEEE-488 bus.\n"
      "Locking out front panel on Gaussmeter.\n"
      "Sending MODE command to Gaussmeter...\n" +
      exchange_line("MO12", "MO12") + "Sending RANGE command to Gaussmeter...\n" +
      exchange_line("RA12", "RA12") + "Sending PEAK HOLD command to Gaussmeter...\n" +
      exchange_line("PE11", "PE11") + "Sending DISPLAY FORMAT command to Gaussmeter...\n" +
      exchange_line("DI1222", "DI1222") +
      "Sending MEASURE commands to Gaussmeter...\n"
      "     Press any key to terminate.\n" +
      exchange_line("ME100000000", "ME100000000") + exchange_line("ME100000000", "ME100000000") +
      "Unlocking front panel on Gaussmeter.\n";
  EXPECT_EQ(device_.text, expected);
  // The whole list is compared, so a further pause through the clock would fail the test.
  EXPECT_EQ(clock_.delays, (std::vector<unsigned>{2000, 2000}));
  std::vector<std::string> texts = firmware_.texts();
  EXPECT_EQ(texts.front(), "SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300");
  EXPECT_EQ(texts[1], "REMOTE 15");
  EXPECT_EQ(texts.back(), "LOCAL 15");
  EXPECT_EQ(device_.waiting, "q");  // the key that ended the loop stays waiting
  EXPECT_EQ(problems_text(), "");
}

TEST_F(DemoSequenceTest, KeyPressedDuringSetupEndsTheLoopBeforeItsFirstPass) {
  device_.later = {{"x", 1}, {"y", 1}, {"q", 0}};
  Busdemo demo(console_, firmware_, trace_, "scripted", problems_);
  ASSERT_EQ(demo.run(), 0);
  // The commands in `outputs` carry their framing, ESC in front and CR behind, so MEASURE is
  // compared in that form.
  for (const std::string& out : firmware_.outputs) EXPECT_NE(out, "\x1bME100000000\r");
  EXPECT_EQ(firmware_.texts().back(), "LOCAL 15");
}

TEST_F(DemoSequenceTest, InterruptSendsTheMeterToLocalOnce) {
  device_.later = {{"xy", 1000}};
  int measures = 0;
  firmware_.on_call = [&](const std::string& text) {
    // The && keeps the count to calls with this text. SIGTERM arrives during the third, and the
    // count must still be 3 at the end: no further MEASURE goes out. The status is 128 + 15 = 143.
    if (text == "OUTPUT 15[$%,0,012]" && ++measures == 3) set_interrupt(SIGTERM);
  };
  Busdemo demo(console_, firmware_, trace_, "scripted", problems_);
  EXPECT_EQ(demo.run(), 143);
  std::vector<std::string> texts = firmware_.texts();
  EXPECT_EQ(texts.back(), "LOCAL 15");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "LOCAL 15"), 1);
  EXPECT_EQ(measures, 3);
}

TEST_F(DemoSequenceTest, InterruptAtAHelpScreenLeavesTheBusAlone) {
  device_.later = {{"x", 1000}};
  firmware_.on_call = [](const std::string&) { ADD_FAILURE() << "the bus was used"; };
  // The interrupt is pending before run() starts, so the run must end at a help screen with 128 +
  // 2 = 130 and without a single controller call.
  set_interrupt(SIGINT);
  Busdemo demo(console_, firmware_, trace_, "scripted", problems_);
  EXPECT_EQ(demo.run(), 130);
}

TEST_F(DemoSequenceTest, ControllerFailingEveryCallEndsTheRunAfterTheLimit) {
  device_.later = {{"xy", 1000}};
  // A hundred queued errors are far more than the 11 calls the run makes, so it is the time limit
  // that ends it and not an empty queue.
  for (int i = 0; i < 100; ++i) firmware_.errors.push_back({"SYSCON", 0x0011});
  // With the 250 ms pause after each shown error, a failed call takes 1 s:
  // the 11th is the first 10 s after the first.
  each_call_takes(std::chrono::milliseconds(750));
  Busdemo demo(console_, firmware_, trace_, "prologix:/dev/ttyUSB9", problems_);
  EXPECT_EQ(demo.run(), 1);
  EXPECT_EQ(problems_text(),
            "busdemo: the GPIB controller prologix:/dev/ttyUSB9 has failed every call for 10 s "
            "(last error 0x0011: adapter lost); check the controller and its cable\n");
  EXPECT_EQ(firmware_.calls.size(), 11u);  // no LOCAL: the bus never came up
}

TEST_F(DemoSequenceTest, MeterThatNeverHasAReplyEndsTheRunAfterTheLimit) {
  device_.later = {{"xy", 1000}};
  firmware_.drop_replies = true;
  each_call_takes(std::chrono::seconds(1));
  Busdemo demo(console_, firmware_, trace_, "sim", problems_);
  EXPECT_EQ(demo.run(), 1);
  EXPECT_EQ(problems_text(),
            "busdemo: the gaussmeter at GPIB address 15 on sim has not shown status 64 for "
            "30 s (last status 0); check that the meter is on and set to address 15\n");
  // Here the controller itself works and only the replies fail, so the front panel is still given
  // back, unlike in the test above.
  EXPECT_EQ(firmware_.texts().back(), "LOCAL 15");
}

// A meter that answers a set-up command, but not with its echo: the
// exchange is repeated, and the tenth failed check in a row ends the run
// with one line, the front panel given back once, status 1. Nine do not.
TEST_F(DemoSequenceTest, SetUpCommandRejectedTenTimesEndsTheRun) {
  const struct {
    int rejected;
    int status;
    std::string problems;
  } cases[] = {
      {9, 0, ""},
      {10, 1,
       "busdemo: the gaussmeter at GPIB address 15 on scripted answered MO12 10 times in a row "
       "with a reply that does not match it (last [?]); check that channel 1 is fitted and the "
       "meter has V1.7A or later software\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rejected);
    device_.later = {{"xy", 1000}, {"q", 0}};
    // A fresh firmware drops the calls and outputs of the case before, which would otherwise be
    // counted again below.
    firmware_ = ScriptedFirmware();
    for (int i = 0; i < c.rejected; ++i) firmware_.replies.push_back("?\r");
    // The problem stream is reopened too, so each case reads its own text alone.
    std::fclose(problems_);
    std::free(problems_buffer_);
    problems_buffer_ = nullptr;
    problems_ = open_memstream(&problems_buffer_, &problems_size_);
    Busdemo demo(console_, firmware_, trace_, "scripted", problems_);
    EXPECT_EQ(demo.run(), c.status);
    EXPECT_EQ(problems_text(), c.problems);
    std::vector<std::string> texts = firmware_.texts();
    EXPECT_EQ(texts.back(), "LOCAL 15");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "LOCAL 15"), 1);
    // With 9 rejections the tenth MO12 is echoed and accepted: min(9 + 1, 10) = 10. With 10 the
    // run stops before an eleventh: min(10 + 1, 10) = 10.
    EXPECT_EQ(std::count(firmware_.outputs.begin(), firmware_.outputs.end(), "\x1bMO12\r"),
              std::min(c.rejected + 1, 10));
  }
}

}  // namespace
}  // namespace gm::busdemo
