// One checked exchange against the in-process meter, with the faults that
// make a reply untrustworthy, and against the reference meter over both
// links, with replies that come late.
#include "gmlog/meter_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "gmlog/gpib_meter_link.h"
#include "hosts/host_clock.h"
#include "meter/sim_line.h"
#include "tests/support/forwarding_line.h"
#include "tests/support/reference_meter.h"

namespace gm::gmlog {
namespace {

using std::chrono::milliseconds;

meter::Instrument one_probe() {
  meter::Instrument instrument = meter::blank_instrument(meter::Model::kSeries7400);
  instrument.channels[0].probe_connected = true;
  meter::FieldScenario field;
  field.constant_gauss = 1000.0;
  field.noise_gauss = 5.0;  // every reply different
  instrument.channels[0].scenario = field;
  return instrument;
}

meter::ReplyFaultRule fault(meter::ReplyFault kind, std::uint64_t from, std::uint64_t count = 1) {
  meter::ReplyFaultRule rule;
  rule.kind = kind;
  rule.from = from;
  rule.count = count;
  return rule;
}

struct Exchanges {
  explicit Exchanges(meter::FaultPlan faults)
      : owned(meter::make_sim_line(host_clock(), one_probe(), std::move(faults))),
        line(owned.get()),
        link(std::move(owned), LineFormat{}, milliseconds(100), std::chrono::microseconds(1042),
             trace, host_clock()) {}
  NoTrace trace;
  std::unique_ptr<meter::SimLine> owned;
  meter::SimLine* line;
  SerialMeterLink link;
};

TEST(MeterLink, ALateReplyIsNotTakenForTheNextCommand) {
  // Command 2's reply comes 150 ms late, after its 100 ms time-out, where
  // command 3 would be asked at once.
  meter::FaultPlan faults;
  faults.replies.push_back(fault(meter::ReplyFault::kSlow, 2));
  faults.replies.back().delay = milliseconds(150);
  Exchanges e(faults);
  EXPECT_EQ(e.link.exchange("ME100000000", false, 1).outcome, Outcome::kAnswered);
  EXPECT_EQ(e.link.exchange("ME100000000", false, 1).outcome, Outcome::kNoReply);
  // Nothing of it is left to be taken as the next answer.
  ExchangeResult next = e.link.exchange("ME100000000", false, 1);
  EXPECT_EQ(next.outcome, Outcome::kAnswered);
  ASSERT_EQ(e.line->meter().history().size(), 3u);
  EXPECT_EQ(next.reply + "\r", e.line->meter().history().back().reply);
}

TEST(MeterLink, RepliesThatDoNotCheckAreRetriedOnADrainedLine) {
  const struct {
    meter::ReplyFault kind;
    Outcome first_alone;
  } cases[] = {
      {meter::ReplyFault::kShort, Outcome::kWrongReply},
      {meter::ReplyFault::kLong, Outcome::kWrongReply},
      {meter::ReplyFault::kStray, Outcome::kWrongReply},
      {meter::ReplyFault::kDrop, Outcome::kNoReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    meter::FaultPlan faults;
    faults.replies.push_back(fault(c.kind, 1, 2));  // commands 1 and 2
    Exchanges e(faults);
    EXPECT_EQ(e.link.exchange("ME100000000", false, 1).outcome, c.first_alone);
    ExchangeResult retried = e.link.exchange("ME100000000", false, 3);
    EXPECT_EQ(retried.outcome, Outcome::kAnswered);
    EXPECT_EQ(retried.attempts, 2);
    EXPECT_EQ(retried.reply + "\r", e.line->meter().history().back().reply);
  }
}

TEST(MeterLink, ARetryWaitsOutTheLateReplyOfTheAttemptBefore) {
  // The first attempt's reply comes 103 ms late, just after its 100 ms
  // time-out: unless the line is drained before the retry, it arrives
  // ahead of the retried answer and the reading is lost.
  meter::FaultPlan faults;
  faults.replies.push_back(fault(meter::ReplyFault::kSlow, 1));
  faults.replies.back().delay = milliseconds(103);
  Exchanges e(faults);
  ExchangeResult retried = e.link.exchange("ME100000000", false, 3);
  EXPECT_EQ(retried.outcome, Outcome::kAnswered);
  // The answer taken is the one to the last command sent (on a busy
  // machine the first attempt may yet see its own late reply).
  const auto& history = e.line->meter().history();
  EXPECT_EQ(static_cast<std::size_t>(retried.attempts), history.size());
  EXPECT_EQ(retried.reply + "\r", history.back().reply);
}

// A device as the line's contract has it: a byte given to send() is
// written at once, bytes given to send_later() wait in the process until
// flush(), a wait or a receive() hands them over. Each write is kept.
class DeviceWrites : public ForwardingLine {
 public:
  explicit DeviceWrites(std::unique_ptr<SerialLine> owned)
      : ForwardingLine(*owned), owned_(std::move(owned)) {}
  void send(std::uint8_t value) override {
    hand_over();
    writes.emplace_back(1, static_cast<char>(value));
    ForwardingLine::send(value);
  }
  void send_later(std::uint8_t value) override {
    held_ += static_cast<char>(value);
    ForwardingLine::send_later(value);
  }
  void flush() override {
    hand_over();
    ForwardingLine::flush();
  }
  std::optional<ReceivedChar> receive() override {
    hand_over();
    return ForwardingLine::receive();
  }
  void wait_for_input(std::chrono::nanoseconds timeout) override {
    hand_over();
    ForwardingLine::wait_for_input(timeout);
  }
  std::vector<std::string> writes;

 private:
  void hand_over() {
    if (!held_.empty()) writes.push_back(std::move(held_));
    held_.clear();
  }
  std::unique_ptr<SerialLine> owned_;
  std::string held_;
};

TEST(MeterLink, EachCommandGoesToTheDeviceInOneWrite) {
  auto owned = std::make_unique<DeviceWrites>(meter::make_sim_line(host_clock(), one_probe()));
  DeviceWrites& device = *owned;
  NoTrace trace;
  SerialMeterLink link(std::move(owned), LineFormat{}, milliseconds(100),
                       std::chrono::microseconds(1042), trace, host_clock());
  EXPECT_EQ(link.exchange("RA14", true, 1).outcome, Outcome::kAnswered);
  EXPECT_EQ(link.exchange("ME100000000", false, 1).outcome, Outcome::kAnswered);
  const std::vector<std::string> framed = {"\x1BRA14\r", "\x1BME100000000\r"};
  EXPECT_EQ(device.writes, framed);
}

TEST(MeterLink, SetUpCommandsMustComeBackWhole) {
  Exchanges e({});
  EXPECT_EQ(e.link.exchange("RA15", true, 1).outcome, Outcome::kAnswered);
  EXPECT_EQ(e.line->meter().settings(1).range, 5);
  // Range 9 does not exist: the meter answers "?", so the echo fails
  // every time, and so does the same length with other characters.
  ExchangeResult refused = e.link.exchange("RA19", true, 2);
  EXPECT_EQ(refused.outcome, Outcome::kWrongReply);
  EXPECT_EQ(refused.attempts, 2);
  // A MEASURE reply needs only "ME1" and the length.
  EXPECT_EQ(e.link.exchange("ME100000000", true, 1).outcome, Outcome::kWrongReply);
}

// Late replies from the reference meter, whose answers tell which command
// they answer ("ME100000007" is command 7's), a character at a time: the
// first command's reply late by up to twice the 100 ms time-out, or a
// stray line first and the reply after it.
constexpr milliseconds kTimeout{100};

ReplyPlan after(int ms) {
  ReplyPlan plan;
  plan.delay = milliseconds(ms);
  return plan;
}

ReplyPlan stray_line_then(int ms) {
  ReplyPlan plan = after(ms);
  plan.stray = "#\r";
  return plan;
}

const struct LateCase {
  const char* what;
  ReplyPlan first;   // command 1
  ReplyPlan second;  // command 2, the first asked again
  // Later than the settle waits: only the answer asked again, held up
  // behind it on the wire and so hard on its heels, shows it (on the
  // line), or a clear that takes it (on the bus).
  bool beyond_the_wait = false;
} kLateCases[] = {
    {"just beyond the time-out", after(110), {}},
    {"twice the time-out late", after(200), {}},
    // Seen in the field: the late reply comes alone, ahead of a slow answer.
    {"late, ahead of a slow answer", after(150), after(80)},
    {"a stray line, then the reply late", stray_line_then(150), after(80)},
    {"a stray line, then the reply later than it is waited for", stray_line_then(230), {}, true},
};

// The exchange took the answer to the last command sent, and the next one
// takes its own.
void expect_own_answers(MeterLink& link, const ReferenceMeter& meter) {
  ExchangeResult r = link.exchange("ME100000000", false, 3);
  EXPECT_EQ(r.outcome, Outcome::kAnswered);
  EXPECT_EQ(r.reply, meter.answer(meter.commands().size()));
  ExchangeResult next = link.exchange("ME100000000", false, 1);
  EXPECT_EQ(next.outcome, Outcome::kAnswered);
  EXPECT_EQ(next.reply, meter.answer(meter.commands().size()));
}

TEST(MeterLink, ALateReplyIsNeverTakenForALaterCommandOnTheLine) {
  for (const LateCase& c : kLateCases) {
    SCOPED_TRACE(c.what);
    ReferenceMeter meter;
    meter.plan(1, c.first);
    meter.plan(2, c.second);
    NoTrace trace;
    SerialMeterLink link(std::make_unique<ReferenceMeterLine>(meter), LineFormat{}, kTimeout,
                         std::chrono::microseconds(1042), trace, host_clock());
    expect_own_answers(link, meter);
  }
}

TEST(MeterLink, ALateReplyIsNeverTakenForALaterCommandOnTheBus) {
  for (ClearTakes clear : {ClearTakes::kEverything, ClearTakes::kWhatArrived}) {
    for (const LateCase& c : kLateCases) {
      if (c.beyond_the_wait && clear == ClearTakes::kWhatArrived) continue;
      SCOPED_TRACE(std::string(c.what) +
                   (clear == ClearTakes::kEverything ? "" : ", a clear that takes what arrived"));
      ReferenceMeter meter;
      meter.plan(1, c.first);
      meter.plan(2, c.second);
      auto owned = std::make_unique<ReferenceMeterBus>(meter, clear);
      const ReferenceMeterBus& bus = *owned;
      NoTrace trace;
      GpibMeterLink link(std::move(owned), kTimeout, trace, host_clock());
      expect_own_answers(link, meter);
      // The meter was cleared before it was asked again.
      const std::vector<std::string>& log = bus.log();
      auto asked = std::find(log.begin(), log.end(), "output ME100000000");
      ASSERT_NE(asked, log.end());
      auto cleared = std::find(asked, log.end(), "clear");
      EXPECT_LT(cleared, std::find(asked + 1, log.end(), "output ME100000000"));
    }
  }
}

TEST(MeterLink, AMeterThatDoesNotGoQuietFailsTheReading) {
  // Two seconds of noise instead of an answer, a character a millisecond:
  // far longer than three quiet waits of the 100 ms time-out.
  ReferenceMeter meter(milliseconds(1));
  ReplyPlan noise;
  noise.stray = std::string(2000, '#');
  meter.plan(1, noise);
  NoTrace trace;
  SerialMeterLink link(std::make_unique<ReferenceMeterLine>(meter), LineFormat{}, kTimeout,
                       std::chrono::microseconds(1042), trace, host_clock());
  EXPECT_NE(link.exchange("ME100000000", false, 3).outcome, Outcome::kAnswered);
  // Not asked again while it talks, by this exchange or the next; once it
  // has stopped, it is.
  EXPECT_NE(link.exchange("ME100000000", false, 3).outcome, Outcome::kAnswered);
  EXPECT_EQ(meter.commands().size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  expect_own_answers(link, meter);
}

}  // namespace
}  // namespace gm::gmlog
