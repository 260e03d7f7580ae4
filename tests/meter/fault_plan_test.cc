#include "meter/fault_plan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "meter/gaussmeter.h"
#include "platform/serial_line.h"

namespace gm::meter {
namespace {

// The meter is told the time by its caller, so a fixed instant makes due times exact without a
// clock or a sleep.
const TimePoint kT0{};

// Empties the output queue before returning, so one answer cannot run into the next. A slow reply
// is drained at once too: its delay is a stamp in the byte's due time and does not hold the byte
// back here.
std::vector<SentByte> ask(Gaussmeter& meter, const std::string& command) {
  meter.receive("\x1b" + command + "\r", kT0);
  std::vector<SentByte> out;
  while (meter.has_output()) out.push_back(meter.take_output());
  return out;
}

std::string text(const std::vector<SentByte>& bytes) {
  std::string s;
  for (const SentByte& b : bytes) s += static_cast<char>(b.value);
  return s;
}

// The defaults cover a whole run: from 1 starts at the first command, and count 0 sets no end.
ReplyFaultRule rule(ReplyFault kind, std::uint64_t from = 1, std::uint64_t count = 0) {
  ReplyFaultRule r;
  r.kind = kind;
  r.from = from;
  r.count = count;
  return r;
}

TEST(Faults, SwitchedOffAndSilentMetersAnswerNothing) {
  FaultPlan off;
  off.switched_off = true;
  Gaussmeter dead(builtin_sample_instrument(), off);
  EXPECT_EQ(text(ask(dead, "TEST")), "");
  EXPECT_FALSE(dead.test_mode());

  FaultPlan silent;
  // Commands 1 and 2 are answered; from 3 on the meter neither replies nor acts, yet
  // commands_taken() still counts them, hence 4 at the end.
  silent.silent_from = 3;
  Gaussmeter fading(builtin_sample_instrument(), silent);
  EXPECT_EQ(text(ask(fading, "TEST")), "TEST\r");
  EXPECT_EQ(text(ask(fading, "LO2")), "LO2\r");
  EXPECT_EQ(text(ask(fading, "LO1")), "");
  EXPECT_TRUE(fading.front_panel_locked());  // the third command was not carried out
  EXPECT_EQ(text(ask(fading, "TEST")), "");
  EXPECT_EQ(fading.commands_taken(), 4u);
}

TEST(Faults, RefusedAddressesAnswerE) {
  FaultPlan plan;
  // Channel 0 stands for whichever channel is asked, so probe address 146 is refused on channels 1
  // and 2 alike, while meter address 58 is refused on channel 1 alone.
  plan.refused = {{1, EepromSelect::kMeter, 58}, {0, EepromSelect::kProbe, 146}};
  Gaussmeter meter(builtin_sample_instrument(), plan);
  ask(meter, "TEST");
  EXPECT_EQ(text(ask(meter, "$*ER11057000")), "$*ER11057069\r");
  EXPECT_EQ(text(ask(meter, "$*ER11058000")), "$*ER11058ERR\r");
  // The echoed "$*ER21058" takes 9 characters, so the three data digits start at index 9.
  EXPECT_EQ(text(ask(meter, "$*ER21058000")).substr(9, 3), "127");  // other channel reads
  EXPECT_EQ(text(ask(meter, "$*ER10146000")), "$*ER10146ERR\r");
  EXPECT_EQ(text(ask(meter, "$*ER20146000")), "$*ER20146ERR\r");
}

TEST(Faults, ReplyShapes) {
  ReplyFaultRule stray = rule(ReplyFault::kStray);
  stray.character = '@';
  const struct {
    ReplyFaultRule rule;
    const char* reply;
  } cases[] = {
      {stray, "@TEST\r"},
      {rule(ReplyFault::kShort), "TES\r"},
      {rule(ReplyFault::kLong), "TESTT\r"},
      {rule(ReplyFault::kDrop), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // The fields are positional: switched_off, silent_from, refused, replies. A silent_from of 0
    // means the meter never falls silent.
    Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, {c.rule}});
    EXPECT_EQ(text(ask(meter, "TEST")), c.reply);
    EXPECT_TRUE(meter.test_mode());  // carried out even when the reply is damaged or lost
  }
}

// Each exchange says whether its reply was damaged where no check can
// see: at full length, only digits turned into other digits. Channel 1's
// meter byte 59 is 063 in the sample (0x3F); the faults hit that read.
TEST(Faults, ExchangesSayWhichDamageNoCheckSees) {
  ReplyFaultRule stray = rule(ReplyFault::kStray, 2, 1);
  ReplyFaultRule noise = rule(ReplyFault::kNoise, 2, 1);
  noise.digit_to_digit = false;
  ReplyFaultRule parity = rule(ReplyFault::kLineError, 2, 1);
  parity.line_errors = kLsrParity;
  parity.position = 11;
  const struct {
    const char* name;
    std::vector<ReplyFaultRule> rules;
    std::string reply;  // "" when any text will do
    bool hidden;
  } cases[] = {
      {"short and long",
       {rule(ReplyFault::kShort, 2, 1), rule(ReplyFault::kLong, 2, 1)},
       "$*ER11059066\r",
       true},
      {"short", {rule(ReplyFault::kShort, 2, 1)}, "$*ER1105906\r", false},
      {"long", {rule(ReplyFault::kLong, 2, 1)}, "$*ER110590633\r", false},
      {"stray", {stray}, "#$*ER11059063\r", false},
      {"parity on a digit", {parity}, "$*ER11059063\r", false},
      {"noise kept from digits", {noise}, "", false},
      {"drop", {rule(ReplyFault::kDrop, 2, 1)}, "", false},
      {"none", {}, "$*ER11059063\r", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, c.rules});
    ask(meter, "TEST");
    std::string reply = text(ask(meter, "$*ER11059000"));
    if (!c.reply.empty()) {
      EXPECT_EQ(reply, c.reply);
    }
    ASSERT_EQ(meter.history().size(), 2u);
    EXPECT_EQ(meter.history().back().hidden_damage, c.hidden) << reply;
  }
}

// Damage that repeats: one digit becomes another, and the same digit takes
// that place in the next `repeats` replies, whatever they answer; then the
// replies are whole again.
TEST(Faults, RepeatedDamageHitsTheNextRepliesTheSameWay) {
  ReplyFaultRule repeat = rule(ReplyFault::kRepeat, 2, 1);
  repeat.repeats = 2;
  Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, {repeat}});
  ask(meter, "TEST");
  std::string first = text(ask(meter, "$*ER11059000"));
  ASSERT_EQ(first.size(), 13u);
  std::size_t at = 0;
  while (at < first.size() && first[at] == std::string("$*ER11059063\r")[at]) ++at;
  ASSERT_LT(at, 12u) << first;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(first[at])));
  EXPECT_EQ(text(ask(meter, "$*ER11059000")), first);
  EXPECT_EQ(text(ask(meter, "$*ER11059000")), first);
  EXPECT_EQ(text(ask(meter, "$*ER11059000")), "$*ER11059063\r");
  for (std::size_t i = 1; i <= 3; ++i) EXPECT_TRUE(meter.history()[i].hidden_damage) << i;
  EXPECT_FALSE(meter.history()[4].hidden_damage);
}

// Damage no check of one reply sees, as fault_plan.h states it: an EEPROM
// value v becomes (v + k) mod 256, a STATUS reply loses its probe bit
// (flags '6' become '4'), and nothing else can be damaged so.
TEST(Faults, HiddenDamageChangesOnlyValues) {
  const struct {
    const char* reply;
    int k;
    const char* damaged;  // nullptr: left alone
  } cases[] = {
      {"$*ER11056200\r", 37, "$*ER11056237\r"},
      {"$*ER11056250\r", 10, "$*ER11056004\r"},  // 260 mod 256
      {"$*ER11056200\r", 255, "$*ER11056199\r"},
      {"$*ST16\r", 0, "$*ST14\r"},
      {"$*ST14\r", 0, nullptr},  // no probe bit to lose
      {"$*ER11056ERR\r", 5, nullptr},
      {"TEST\r", 5, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    std::string reply = c.reply;
    EXPECT_EQ(hidden_damage(reply, c.k), c.damaged != nullptr);
    EXPECT_EQ(reply, c.damaged != nullptr ? c.damaged : c.reply);
  }
}

// How often the replies to one EEPROM read (063) come back damaged, out of
// 400, and in how many ways.
struct Struck {
  int damaged = 0;
  std::set<std::string> ways;
};
Struck struck_readings(const std::vector<ReplyFaultRule>& rules, std::uint64_t seed) {
  Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, rules}, seed);
  ask(meter, "TEST");
  Struck s;
  for (int i = 0; i < 400; ++i) {
    std::string reply = text(ask(meter, "$*ER11059000"));
    if (reply == "$*ER11059063\r") continue;
    ++s.damaged;
    s.ways.insert(reply);
    EXPECT_TRUE(meter.history().back().hidden_damage) << reply;
  }
  return s;
}

// "same": independent strikes at the rate, the same wrong value at each;
// a hot reply is struck five times as often; which value, and whether a
// reply is hot, change from run to run (the seed).
TEST(Faults, SameResultAtEveryStrike) {
  ReplyFaultRule same = rule(ReplyFault::kSame);
  same.rate = 0.1;
  same.hot = 0.0;
  Struck cold = struck_readings({same}, 1);
  EXPECT_EQ(cold.ways.size(), 1u);
  EXPECT_GT(cold.damaged, 20);  // 40 expected
  EXPECT_LT(cold.damaged, 65);
  same.hot = 1.0;
  Struck hot = struck_readings({same}, 1);
  EXPECT_EQ(hot.ways.size(), 1u);
  EXPECT_GT(hot.damaged, 160);  // 200 expected
  EXPECT_LT(hot.damaged, 240);
  std::set<std::string> across_runs;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    Struck run = struck_readings({same}, seed);
    across_runs.insert(run.ways.begin(), run.ways.end());
  }
  EXPECT_GE(across_runs.size(), 3u);
}

// "burst": a strike damages 1 to `length` adjacent replies, all by one
// step. Struck at every chance, the replies fall into bursts back to back:
// runs of one step no longer than 3, of every length from 1 to 3.
TEST(Faults, BurstsOfAdjacentRepliesDamagedAlike) {
  ReplyFaultRule burst = rule(ReplyFault::kBurst);
  burst.length = 3;
  Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, {burst}}, 7);
  ask(meter, "TEST");
  Gaussmeter clean(builtin_sample_instrument());
  ask(clean, "TEST");
  const int meant_59 = std::stoi(text(ask(clean, "$*ER11059000")).substr(9, 3));
  const int meant_58 = std::stoi(text(ask(clean, "$*ER11058000")).substr(9, 3));
  std::set<int> lengths;
  int run = 0;
  int last_step = -1;
  for (int i = 0; i < 300; ++i) {
    // Two addresses in turn: a burst strikes whatever replies come.
    bool at_59 = i % 2 == 0;
    std::string reply = text(ask(meter, at_59 ? "$*ER11059000" : "$*ER11058000"));
    int meant = at_59 ? meant_59 : meant_58;
    int step = (std::stoi(reply.substr(9, 3)) - meant + 256) % 256;
    ASSERT_NE(step, 0) << i;
    if (step == last_step) {
      ++run;
    } else {
      if (run != 0) lengths.insert(run);
      run = 1;
      last_step = step;
    }
  }
  EXPECT_EQ(lengths, (std::set<int>{1, 2, 3}));
}

// "probe_loss": a STATUS reply loses its probe bit; no other reply changes.
TEST(Faults, ProbeLossStrikesOnlyStatusReplies) {
  Gaussmeter meter(builtin_sample_instrument(),
                   FaultPlan{false, 0, {}, {rule(ReplyFault::kProbeLoss)}});
  ask(meter, "TEST");
  EXPECT_EQ(text(ask(meter, "$*ST10")), "$*ST14\r");
  EXPECT_TRUE(meter.history().back().hidden_damage);
  EXPECT_EQ(text(ask(meter, "$*ER11059000")), "$*ER11059063\r");
}

// "reask": a damaged reply is sent again the next 1 to `repeats` times its
// exact command is asked, other commands in between or not; with a rate
// of 0 it repeats the damage of other rules ("same" here).
TEST(Faults, ReaskSendsTheDamagedReplyAgain) {
  ReplyFaultRule reask = rule(ReplyFault::kReask, 2, 1);
  reask.repeats = 1;
  Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, {reask}});
  ask(meter, "TEST");
  std::string damaged = text(ask(meter, "$*ER11059000"));
  EXPECT_NE(damaged, "$*ER11059063\r");
  EXPECT_EQ(text(ask(meter, "$*ER11058000")).substr(0, 9), "$*ER11058");
  EXPECT_EQ(text(ask(meter, "$*ER11059000")), damaged);
  EXPECT_TRUE(meter.history().back().hidden_damage);
  EXPECT_EQ(text(ask(meter, "$*ER11059000")), "$*ER11059063\r");

  ReplyFaultRule same = rule(ReplyFault::kSame, 2, 1);
  same.hot = 0.0;
  ReplyFaultRule again = rule(ReplyFault::kReask);
  again.rate = 0.0;
  again.repeats = 2;
  Gaussmeter both(builtin_sample_instrument(), FaultPlan{false, 0, {}, {same, again}});
  ask(both, "TEST");
  std::string first = text(ask(both, "$*ER11059000"));
  EXPECT_NE(first, "$*ER11059063\r");
  EXPECT_EQ(text(ask(both, "$*ER11059000")), first);  // at least once again
  for (int i = 0; i < 2; ++i) ask(both, "$*ER11059000");
  EXPECT_EQ(text(ask(both, "$*ER11059000")), "$*ER11059063\r");
}

TEST(Faults, RulesSelectByNumberAndCommand) {
  // From 2 with count 2 covers commands 2 and 3, so the fourth TEST is answered again.
  ReplyFaultRule drop = rule(ReplyFault::kDrop, 2, 2);
  ReplyFaultRule only_status = rule(ReplyFault::kShort);
  // The command text is matched as a prefix, so "$*ST" selects "$*ST10" and leaves TEST alone. The
  // undamaged reply would be "$*ST16" and a CR; kShort takes the character before the CR.
  only_status.command = "$*ST";
  Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, {drop, only_status}});
  EXPECT_EQ(text(ask(meter, "TEST")), "TEST\r");
  EXPECT_EQ(text(ask(meter, "TEST")), "");
  EXPECT_EQ(text(ask(meter, "TEST")), "");
  EXPECT_EQ(text(ask(meter, "TEST")), "TEST\r");
  EXPECT_EQ(text(ask(meter, "$*ST10")), "$*ST1\r");
}

TEST(Faults, SlowReplyIsDueLater) {
  ReplyFaultRule slow = rule(ReplyFault::kSlow);
  slow.delay = std::chrono::milliseconds(250);
  Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, {slow}});
  auto bytes = ask(meter, "TEST");
  ASSERT_EQ(text(bytes), "TEST\r");
  for (const SentByte& b : bytes) EXPECT_EQ(b.due, kT0 + std::chrono::milliseconds(250));
}

TEST(Faults, LineErrorMarksTheGivenCharacter) {
  ReplyFaultRule parity = rule(ReplyFault::kLineError);
  // The name sets the error bits. The second rule is not parsed and keeps its default bits, which
  // the check on the CR shows to be framing.
  ASSERT_TRUE(parse_reply_fault_kind("parity", &parity));
  parity.position = 2;
  // Positions count from 0, so 2 is the S of TEST and the CR is 4. Both rules act on the same
  // reply, each on its own character.
  ReplyFaultRule beyond = rule(ReplyFault::kLineError);
  beyond.position = 99;  // cut to the CR
  Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, {parity, beyond}});
  auto bytes = ask(meter, "TEST");
  ASSERT_EQ(bytes.size(), 5u);
  EXPECT_EQ(bytes[2].line_errors, kLsrParity);
  EXPECT_EQ(bytes[4].line_errors, kLsrFraming);
  EXPECT_EQ(bytes[0].line_errors | bytes[1].line_errors | bytes[3].line_errors, 0);
}

TEST(Faults, NoiseAtARateIsDeterministicFromTheSeed) {
  ReplyFaultRule noise = rule(ReplyFault::kNoise);
  noise.rate = 0.25;
  // A new meter for each run starts the random sequence afresh, so the seed is the one thing that
  // differs between runs.
  auto run = [&](std::uint64_t seed) {
    Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, {noise}}, seed);
    std::string all;
    int damaged = 0;
    for (int i = 0; i < 400; ++i) {
      std::string reply = text(ask(meter, "DI1222"));
      damaged += reply != "DI1222\r";
      // Noise replaces characters and neither adds nor removes them: six for the command and the
      // CR make 7.
      EXPECT_EQ(reply.size(), 7u);
      all += reply;
    }
    return std::make_pair(all, damaged);
  };
  auto [first, damaged] = run(7);
  EXPECT_EQ(run(7).first, first);
  EXPECT_NE(run(8).first, first);
  // A rate of 0.25 over 400 replies gives about 100 damaged ones; the bounds leave 40 either way,
  // and the fixed seed keeps the count the same from run to run.
  EXPECT_GT(damaged, 60);
  EXPECT_LT(damaged, 140);
}

TEST(Faults, NoiseKeptFromDigitsNeverMakesADigitOfADigit) {
  // Every reply damaged once; count the digits that became other digits.
  auto digit_changes = [](bool digit_to_digit) {
    ReplyFaultRule noise = rule(ReplyFault::kNoise, 2);  // TEST itself undamaged
    noise.digit_to_digit = digit_to_digit;
    Gaussmeter meter(builtin_sample_instrument(), FaultPlan{false, 0, {}, {noise}}, 3);
    // The faultless twin gets the same commands in the same order, so its replies show what each
    // damaged one should have been.
    Gaussmeter clean(builtin_sample_instrument());
    ask(meter, "TEST");
    ask(clean, "TEST");
    int changes = 0;
    for (int i = 0; i < 2000; ++i) {
      // Addresses run from 100 to 199 and so fill the three-digit field without padding: i = 105
      // gives "$*ER11105000".
      std::string command = "$*ER11" + std::to_string(100 + i % 100) + "000";
      std::string damaged = text(ask(meter, command));
      std::string reply = text(ask(clean, command));
      EXPECT_EQ(damaged.size(), reply.size());
      for (std::size_t k = 0; k < reply.size() && k < damaged.size(); ++k) {
        // Counts a position when the true character is a digit and the received one is a different
        // digit. Such damage still looks like a valid number to a reader, unlike a letter in its
        // place.
        changes += std::isdigit(static_cast<unsigned char>(reply[k])) && damaged[k] != reply[k] &&
                   std::isdigit(static_cast<unsigned char>(damaged[k]));
      }
    }
    return changes;
  };
  EXPECT_EQ(digit_changes(false), 0);
  EXPECT_GT(digit_changes(true), 0);  // plain noise does it now and then
}

TEST(FaultText, ParsesRulesAndRefusals) {
  ReplyFaultRule r;
  std::string error;
  ASSERT_TRUE(parse_reply_fault("stray,from=3,count=1,char=@,command=$*ER", &r, &error)) << error;
  EXPECT_EQ(r.kind, ReplyFault::kStray);
  EXPECT_EQ(r.from, 3u);
  EXPECT_EQ(r.count, 1u);
  EXPECT_EQ(r.character, '@');
  EXPECT_EQ(r.command, "$*ER");
  ASSERT_TRUE(parse_reply_fault("slow,delay_ms=20,rate=0.5", &r, &error)) << error;
  EXPECT_EQ(r.delay, std::chrono::milliseconds(20));
  EXPECT_EQ(r.rate, 0.5);
  ASSERT_TRUE(parse_reply_fault("noise,digits=no", &r, &error));
  EXPECT_FALSE(r.digit_to_digit);
  ASSERT_TRUE(parse_reply_fault("overrun,position=4", &r, &error));
  EXPECT_EQ(r.line_errors, kLsrOverrun);
  ASSERT_TRUE(parse_reply_fault("repeat,repeats=3,rate=0.01", &r, &error)) << error;
  EXPECT_EQ(r.kind, ReplyFault::kRepeat);
  EXPECT_EQ(r.repeats, 3u);
  ASSERT_TRUE(parse_reply_fault("same,rate=0.01,hot=0.3", &r, &error)) << error;
  EXPECT_EQ(r.kind, ReplyFault::kSame);
  EXPECT_EQ(r.hot, 0.3);
  ASSERT_TRUE(parse_reply_fault("burst,length=2", &r, &error)) << error;
  EXPECT_EQ(r.kind, ReplyFault::kBurst);
  EXPECT_EQ(r.length, 2u);
  ASSERT_TRUE(parse_reply_fault("probe_loss", &r, &error)) << error;
  EXPECT_EQ(r.kind, ReplyFault::kProbeLoss);
  ASSERT_TRUE(parse_reply_fault("reask,repeats=2", &r, &error)) << error;
  EXPECT_EQ(r.kind, ReplyFault::kReask);
  EXPECT_EQ(r.repeats, 2u);
  for (const char* bad : {"", "fire", "noise,rate=2", "drop,from=0", "slow,delay_ms=x",
                          "stray,char=ab", "drop,colour=red", "drop,from", "noise,digits=maybe",
                          "repeat,repeats=-1", "burst,length=0", "same,hot=2"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_reply_fault(bad, &r, &error));
    EXPECT_FALSE(error.empty());
  }
  RefusedAddress a;
  ASSERT_TRUE(parse_refused_address("2:probe:146", &a, &error));
  EXPECT_EQ(a, (RefusedAddress{2, EepromSelect::kProbe, 146}));
  ASSERT_TRUE(parse_refused_address("*:meter:58", &a, &error));
  EXPECT_EQ(a.channel, 0);
  for (const char* bad : {"4:meter:1", "1:disk:1", "1:meter:1000", "1:meter", "x:meter:1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_refused_address(bad, &a, &error));
  }
}

}  // namespace
}  // namespace gm::meter
