#include "caldump/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/interrupts.h"
#include "tests/caldump/rig.h"
#include "tests/support/temp_dir.h"

namespace gm::caldump {
namespace {

struct CaldumpRun {
  Rig rig;
  TempDir dir{"caldump-test"};
  CaldumpSettings settings = Rig::quiet();
  CaldumpRun() {
    settings.filename_1 = dir.path("CHANNEL1.DAT");
    settings.filename_2 = dir.path("CHANNEL2.DAT");
    settings.filename_3 = dir.path("CHANNEL3.DAT");
  }
  ~CaldumpRun() { take_interrupt(); }
  int go() {
    auto cd = rig.make(settings);
    return run_caldump(*cd);
  }
  const std::vector<std::string>& commands() const { return rig.meter.commands; }
  std::ptrdiff_t count(const std::string& command) const {
    return std::count(commands().begin(), commands().end(), command);
  }
  int files() const {
    int n = 0;
    for (const auto& name : {settings.filename_1, settings.filename_2, settings.filename_3}) {
      n += std::filesystem::exists(name) ? 1 : 0;
    }
    return n;
  }
};

TEST(RunSequence, NoChannelPresent) {
  CaldumpRun r;
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.commands(),
            (std::vector<std::string>{"TEST", "TEST", "$*ST10", "$*ST20", "$*ST30", "TESX"}));
  EXPECT_EQ(r.files(), 3);
  ASSERT_EQ(r.rig.bios.calls.size(), 1u);
  EXPECT_EQ(r.rig.bios.calls[0].service, kBiosComInit);
  EXPECT_EQ(r.rig.bios.calls[0].port, 0);
  EXPECT_EQ(r.rig.bios.calls[0].al, 0xE3);
  EXPECT_EQ(r.rig.trace.entries.size(), 6u);
}

TEST(RunSequence, SelectedPortAndLineFormat) {
  CaldumpRun r;
  r.rig.meter = FakeMeter(0x2F8);
  const std::string words[] = {"com2", "4800", "e", "1"};
  parse_positional_arguments(words, r.settings);
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.rig.bios.calls.at(0).port, 1);
  EXPECT_EQ(r.rig.bios.calls.at(0).al, 0xDB);
  EXPECT_EQ(r.commands().size(), 6u);
}

TEST(RunSequence, PresentChannelsAndProbesAreUnloaded) {
  CaldumpRun r;
  r.rig.meter.flags = {kWithProbe, kChannelOnly, kAbsent | 0x02};
  put_word(r.rig.meter.meter_eeprom[0], 242, 1171);
  put_word(r.rig.meter.meter_eeprom[1], 242, 1170);
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.commands().size(), 2u + 3u + 436u + 186u + 1u);
  EXPECT_EQ(r.files(), 3);
}

TEST(RunSequence, FailureTable) {
  const struct {
    const char* name;
    std::function<void(FakeMeter&)> fault;
    int status;
    long notest;
    int files;
  } cases[] = {
      {"meter switched off", [](FakeMeter& m) { m.handler = [](auto&) { return ""; }; }, 1, 0, 0},
      {"second TEST refused",
       [](FakeMeter& m) {
         m.handler = [&m, n = 0](const std::string& c) mutable {
           return c == "TEST" && ++n > 1 ? "TESX\r" : m.meter_reply(c);
         };
       },
       1, 0, 0},
      {"STATUS of channel 2 not answered",
       [](FakeMeter& m) {
         m.handler = [&m](const std::string& c) { return c == "$*ST20" ? "" : m.meter_reply(c); };
       },
       2, 1, 0},
      {"probe model byte refused",
       [](FakeMeter& m) {
         m.flags = {kWithProbe, kWithProbe, kWithProbe};
         m.refuse = {"$*ER10146000"};
       },
       2, 1, 0},
      {"meter EEPROM float refused",
       [](FakeMeter& m) {
         m.flags = {kAbsent, kChannelOnly, kAbsent};
         m.refuse = {"$*ER21077000"};
       },
       2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaldumpRun r;
    c.fault(r.rig.meter);
    EXPECT_EQ(r.go(), c.status);
    EXPECT_EQ(r.count("TESX"), c.notest);
    EXPECT_EQ(r.files(), c.files);
  }
}

TEST(RunSequence, VerifiedStatusFlags) {
  // Channel 1's flags as the meter gives them in turn: the value two
  // readings in a row agree on decides; none alike in five is a failed
  // STATUS (error 2, NOTEST, no report).
  const struct {
    std::string flags;
    int status;
    long status_reads;
    int files;
  } cases[] = {
      {"66", 0, 2, 3},
      {"466", 0, 3, 3},
      {"46464", 2, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    CaldumpRun r;
    r.settings.verify = true;
    std::size_t n = 0;
    r.rig.meter.handler = [&](const std::string& command) {
      if (command == "$*ST10") return "$*ST1" + c.flags.substr(n++ % c.flags.size(), 1) + "\r";
      if (command.starts_with("$*ER")) return command.substr(0, 9) + "000\r";
      return r.rig.meter.meter_reply(command);
    };
    EXPECT_EQ(r.go(), c.status);
    EXPECT_EQ(r.count("$*ST10"), c.status_reads);
    EXPECT_EQ(r.count("TESX"), 1);
    EXPECT_EQ(r.files(), c.files);
  }
}

TEST(RunSequence, ProbeModelFailureStopsTheChannelLoop) {
  CaldumpRun r;
  r.rig.meter.flags = {kWithProbe, kWithProbe, kWithProbe};
  r.rig.meter.refuse = {"$*ER10146000"};
  EXPECT_EQ(r.go(), 2);
  EXPECT_EQ(r.count("$*ST20"), 0);
  EXPECT_EQ(r.commands().back(), "TESX");
}

TEST(RunSequence, UnwritableFirstReport) {
  CaldumpRun r;
  r.settings.filename_1 = r.dir.path("missing/CHANNEL1.DAT");
  EXPECT_EQ(r.go(), 3);
  EXPECT_EQ(r.count("TESX"), 1);
  EXPECT_EQ(r.files(), 0);
}

TEST(RunSequence, InterruptLeavesTestModeOnce) {
  CaldumpRun r;
  r.rig.meter.flags = {kChannelOnly, kChannelOnly, kAbsent};
  r.rig.meter.handler = [&r](const std::string& c) {
    if (c == "$*ER21100000") set_interrupt(SIGTERM);
    return r.rig.meter.meter_reply(c);
  };
  EXPECT_EQ(r.go(), 143);
  EXPECT_EQ(r.commands().back(), "TESX");
  EXPECT_EQ(r.count("TESX"), 1);
  // The reply the interrupt left unread is dropped, so NOTEST reads its own.
  EXPECT_EQ(r.rig.trace.entries.back().reply, "TESX\r");
  EXPECT_TRUE(r.rig.trace.entries.back().accepted);
  EXPECT_EQ(r.files(), 0);
  EXPECT_EQ(pending_interrupt(), 0);
}

TEST(RunSequence, InterruptBeforeTestModeSendsNoNotest) {
  CaldumpRun r;
  r.rig.meter.handler = [](const std::string&) {
    set_interrupt(SIGINT);
    return "";
  };
  EXPECT_EQ(r.go(), 130);
  EXPECT_EQ(r.commands(), std::vector<std::string>{"TEST"});
}

TEST(RunSequence, SecondInterruptCutsTheLastNotestShort) {
  CaldumpRun r;
  r.rig.meter.handler = [&r](const std::string& c) {
    if (c == "$*ST20" || c == "TESX") set_interrupt(SIGHUP);
    return c == "TESX" ? "" : r.rig.meter.meter_reply(c);
  };
  EXPECT_EQ(r.go(), 129);
  EXPECT_EQ(r.count("TESX"), 1);
}

// A clock that raises an interrupt when the writing phase reads the time.
class InterruptingClock : public RecordingClock {
 public:
  InterruptingClock() : RecordingClock(kRunTime) {}
  DosDateTime now() override {
    set_interrupt(SIGINT);
    return RecordingClock::now();
  }
};

TEST(RunSequence, InterruptBetweenReportsTouchesNoFile) {
  CaldumpRun r;
  InterruptingClock clock;
  Caldump cd(r.settings, {r.rig.meter, r.rig.bios, nullptr, clock, r.rig.trace, "fake"});
  EXPECT_EQ(run_caldump(cd), 130);
  EXPECT_EQ(r.files(), 0);
  EXPECT_EQ(r.count("TESX"), 1);
}

}  // namespace
}  // namespace gm::caldump
