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
  // The pending interrupt is kept outside this fixture, so one that a run did not take would
  // otherwise stop the next test's run.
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

// The BIOS initialisation byte the port is set up with, for typed words.
// Bytes by hand from the documented layout: baud in bits 7-5 (4800 0xC0,
// 9600 0xE0, 110 0x00), parity in 4-3 (even 0x18, odd 0x08), two stop bits
// 0x04, 8 data bits 0x03; "COM2 4800 E 1" is documented as 0xDB.
TEST(RunSequence, SelectedPortAndLineFormat) {
  const struct {
    std::vector<std::string> words;
    std::uint16_t base;
    std::uint16_t bios_port;
    std::uint8_t byte;
  } cases[] = {
      {{"com2", "4800", "e", "1"}, 0x2F8, 1, 0xDB},
      {{"COM2", "4800", "E", "2"}, 0x2F8, 1, 0xDF},
      {{"COM1", "9600", "N", "2"}, 0x3F8, 0, 0xE7},
      {{"COM4", "110", "O", "2"}, 0x2E8, 3, 0x0F},
      {{"COM3", "fast", "none", "two"}, 0x3E8, 2, 0xE3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1] + " " + c.words[2] + " " + c.words[3]);
    CaldumpRun r;
    r.rig.meter = FakeMeter(c.base);
    parse_positional_arguments(c.words, r.settings);
    EXPECT_EQ(r.go(), 0);
    ASSERT_EQ(r.rig.bios.calls.size(), 1u);
    EXPECT_EQ(r.rig.bios.calls[0].port, c.bios_port);
    EXPECT_EQ(r.rig.bios.calls[0].al, c.byte);
    EXPECT_EQ(r.commands().size(), 6u);
  }
}

TEST(RunSequence, PresentChannelsAndProbesAreUnloaded) {
  CaldumpRun r;
  // The extra bit 0x02 must not make channel 3 count as present.
  r.rig.meter.flags = {kWithProbe, kChannelOnly, kAbsent | 0x02};
  put_word(r.rig.meter.meter_eeprom[0], 242, 1171);
  put_word(r.rig.meter.meter_eeprom[1], 242, 1170);
  EXPECT_EQ(r.go(), 0);
  // Two TEST, three STATUS, 436 reads for channel 1 with its probe, 186 for channel 2 alone and
  // one TESX make 628; channel 3 adds no reads.
  EXPECT_EQ(r.commands().size(), 2u + 3u + 436u + 186u + 1u);
  EXPECT_EQ(r.files(), 3);
}

// Every ending after TEST has gone out takes the meter out of test mode:
// the normal end with up to ten NOTEST exchanges, a give-up that skips it
// (no link, a failed EEPROM read) with one. A meter left in test mode
// shows no readings until it is powered down.
TEST(RunSequence, FailureTable) {
  const struct {
    const char* name;
    std::function<void(FakeMeter&)> fault;
    int status;
    long notest;
    int files;
  } cases[] = {
      {"meter switched off", [](FakeMeter& m) { m.handler = [](auto&) { return ""; }; }, 1, 1, 0},
      {"second TEST refused",
       [](FakeMeter& m) {
         m.handler = [&m, n = 0](const std::string& c) mutable {
           return c == "TEST" && ++n > 1 ? "TESX\r" : m.meter_reply(c);
         };
       },
       1, 1, 0},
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
       2, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaldumpRun r;
    c.fault(r.rig.meter);
    EXPECT_EQ(r.go(), c.status);
    EXPECT_EQ(r.count("TESX"), c.notest);
    EXPECT_EQ(r.files(), c.files);
    EXPECT_EQ(r.commands().back(), "TESX");
  }
}

// The NOTEST of a give-up is one exchange, not ten, when the meter has
// stopped answering.
TEST(RunSequence, GiveUpSendsOneNotest) {
  CaldumpRun r;
  r.rig.meter.flags = {kChannelOnly, kAbsent, kAbsent};
  r.rig.meter.handler = [&r](const std::string& c) -> std::string {
    if (c == "$*ER11056000") return "$*ER11056E\r";  // refused, with a wrong length
    if (c == "TESX") return "";
    return r.rig.meter.meter_reply(c);
  };
  EXPECT_EQ(r.go(), 2);
  EXPECT_EQ(r.count("$*ER11056000"), 10);
  EXPECT_EQ(r.count("TESX"), 1);
  EXPECT_EQ(r.rig.trace.entries.back().sent, "TESX");
  EXPECT_EQ(r.rig.trace.entries.back().reply, "");
}

// The flags character of a STATUS reply is a digit '0' to '7' (three
// bits); anything else is not taken, however it ends, and the run gives up
// with error 2 after ten tries.
TEST(RunSequence, StatusFlagsOutsideTheirDigitsAreRefused) {
  const struct {
    char flags;
    int status;
    long status_reads;
  } cases[] = {
      {'0', 0, 1},  {'7', 0, 1},  // channel, probe and the unused low bit: unloaded as present
      {'8', 2, 10}, {'/', 2, 10}, {'F', 2, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    CaldumpRun r;
    r.rig.meter.handler = [&](const std::string& command) {
      if (command == "$*ST10") return std::string("$*ST1") + c.flags + "\r";
      if (command.starts_with("$*ER")) return command.substr(0, 9) + "000\r";
      return r.rig.meter.meter_reply(command);
    };
    EXPECT_EQ(r.go(), c.status);
    EXPECT_EQ(r.count("$*ST10"), c.status_reads);
    EXPECT_EQ(r.count("$*ST20"), c.status == 0 ? 1 : 0);
  }
}

// A channel status verified by the rule of verified_reading.h, three
// TESTs between two of its readings, leading by 3 more than a byte: six
// alike on a clean line; after one disagreeing reading (1 of at least 400:
// least lead 5, 2 for the reading, 3 for a status) 10 more of one value
// than of the other, 11 of 12 readings; flags
// that agree on nothing (4 5 6 7 again and again) give the run up once 13
// readings disagree, at the 18th reading: error 2, NOTEST, no report.
TEST(RunSequence, VerifiedStatusFlags) {
  const struct {
    std::string flags;
    bool cycle;
    int status;
    long status_reads;
    int files;
  } cases[] = {
      {"6", false, 0, 6, 3},
      {"46", false, 0, 12, 3},
      {"4567", true, 2, 18, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    CaldumpRun r;
    r.settings.verify = true;
    std::size_t n = 0;
    r.rig.meter.handler = [&](const std::string& command) {
      if (command == "$*ST10") {
        std::size_t i = c.cycle ? n++ % c.flags.size() : std::min(n++, c.flags.size() - 1);
        return "$*ST1" + c.flags.substr(i, 1) + "\r";
      }
      if (command.starts_with("$*ER")) return command.substr(0, 9) + "000\r";
      return r.rig.meter.meter_reply(command);
    };
    EXPECT_EQ(r.go(), c.status);
    EXPECT_EQ(r.count("$*ST10"), c.status_reads);
    // Three TESTs before every reading but the first.
    bool first = true;
    for (std::size_t i = 0; i < r.commands().size(); ++i) {
      if (r.commands()[i] != "$*ST10") continue;
      if (!first) {
        for (std::size_t k = 1; k <= 3; ++k) EXPECT_EQ(r.commands()[i - k], "TEST") << i;
      }
      first = false;
    }
    EXPECT_EQ(r.count("TESX"), 1);
    EXPECT_EQ(r.files(), c.files);
  }
}

// Values taken while the line looked clean are held to the bar the run
// earns later, before any report is written: one disagreeing reading of
// channel 1's byte 76, among the run's readings of about 430 bytes (below
// 0.11 % of them), raises the least lead to 4, so its byte 56, read first
// and taken at a lead of 3, is read once more, to lead by 4. A
// byte whose first three readings were damaged alike (000, the meter
// holds 001) loses its lead there, and the run gives up: error 2, no
// report.
TEST(RunSequence, VerifiedValuesRecheckedBeforeTheReports) {
  const struct {
    const char* name;
    std::string early_damaged;  // byte 56's first three readings
    int status;
    int files;
    int reads_of_56;
  } cases[] = {
      {"sound", "001", 0, 3, 4},
      {"taken wrong", "000", 2, 0, 6},  // 3 more readings take its lead away
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaldumpRun r;
    r.settings.verify = true;
    int reads_of_56 = 0;
    int reads_of_76 = 0;
    r.rig.meter.handler = [&](const std::string& command) {
      if (command == "$*ST10") return std::string("$*ST16\r");
      if (command == "$*ER11056000") {
        return command.substr(0, 9) + (++reads_of_56 <= 3 ? c.early_damaged : "001") + "\r";
      }
      if (command == "$*ER11076000") {
        return command.substr(0, 9) + (++reads_of_76 == 1 ? "009" : "001") + "\r";
      }
      if (command.starts_with("$*ER")) return command.substr(0, 9) + "001\r";
      return r.rig.meter.meter_reply(command);
    };
    EXPECT_EQ(r.go(), c.status);
    EXPECT_EQ(r.files(), c.files);
    EXPECT_EQ(reads_of_56, c.reads_of_56);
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
  // The directory does not exist, so opening the file fails. The other two names could be written,
  // yet no file may be left for them either.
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

// A BIOS that raises an interrupt while the port is set up, before TEST.
class InterruptingBios : public RecordingBios {
 public:
  std::uint16_t int14(std::uint8_t service, std::uint16_t port, std::uint8_t al) override {
    set_interrupt(SIGINT);
    return RecordingBios::int14(service, port, al);
  }
};

TEST(RunSequence, InterruptBeforeTestSendsNoNotest) {
  CaldumpRun r;
  InterruptingBios bios;
  Caldump cd(r.settings,
             {r.rig.meter, bios, nullptr, r.rig.clock, r.rig.trace, r.rig.files, "fake"});
  EXPECT_EQ(run_caldump(cd), 130);
  EXPECT_EQ(r.commands(), std::vector<std::string>{});
}

// TEST went out but its echo never came: the meter may have taken it.
TEST(RunSequence, InterruptDuringTheFirstTestSendsNotest) {
  CaldumpRun r;
  r.rig.meter.handler = [](const std::string& c) {
    if (c == "TEST") set_interrupt(SIGINT);
    return "";
  };
  EXPECT_EQ(r.go(), 130);
  EXPECT_EQ(r.commands(), (std::vector<std::string>{"TEST", "TESX"}));
}

TEST(RunSequence, SecondInterruptCutsTheLastNotestShort) {
  CaldumpRun r;
  r.rig.meter.handler = [&r](const std::string& c) {
    // The first signal ends the unload; the second arrives while the closing TESX goes unanswered,
    // and that TESX must not be repeated.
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
  Caldump cd(r.settings,
             {r.rig.meter, r.rig.bios, nullptr, clock, r.rig.trace, r.rig.files, "fake"});
  EXPECT_EQ(run_caldump(cd), 130);
  EXPECT_EQ(r.files(), 0);
  EXPECT_EQ(r.count("TESX"), 1);
}

}  // namespace
}  // namespace gm::caldump
