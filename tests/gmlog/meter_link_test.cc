// One checked exchange against the in-process meter, with the faults that
// make a reply untrustworthy.
#include "gmlog/meter_link.h"

#include <gtest/gtest.h>

#include "hosts/kernel_waiter.h"
#include "meter/sim_line.h"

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
      : owned(meter::make_sim_line(kernel_waiter(), one_probe(), std::move(faults))),
        line(owned.get()),
        link(std::move(owned), LineFormat{}, milliseconds(100), std::chrono::microseconds(1042),
             trace) {}
  NoTrace trace;
  std::unique_ptr<meter::SimLine> owned;
  meter::SimLine* line;
  SerialMeterLink link;
};

TEST(MeterLink, ALateReplyAheadOfTheAnswerIsNotTakenForIt) {
  // Command 2's reply comes 150 ms late, after its 100 ms time-out, just
  // ahead of command 3's answer.
  meter::FaultPlan faults;
  faults.replies.push_back(fault(meter::ReplyFault::kSlow, 2));
  faults.replies.back().delay = milliseconds(150);
  Exchanges e(faults);
  EXPECT_EQ(e.link.exchange("ME100000000", false, 1).outcome, Outcome::kAnswered);
  EXPECT_EQ(e.link.exchange("ME100000000", false, 1).outcome, Outcome::kNoReply);
  ExchangeResult late = e.link.exchange("ME100000000", false, 1);
  EXPECT_EQ(late.outcome, Outcome::kNotTheAnswer);
  // The meter's own record: the reply that came was command 2's.
  EXPECT_EQ(late.reply + "\r", e.line->meter().history()[1].reply);
  // Nothing of either is left to be taken as the next answer.
  ExchangeResult next = e.link.exchange("ME100000000", false, 1);
  EXPECT_EQ(next.outcome, Outcome::kAnswered);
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

}  // namespace
}  // namespace gm::gmlog
