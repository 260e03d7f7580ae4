// The fault soak: whole caldump unloads, in-process, against the
// simulated meter with faults on its replies, each run's reports compared
// byte for byte with those of a clean run.
//
// The one rule it checks: a run ends 0 with the clean run's reports, or
// fails with no report written. A run that ends 0 with other reports, or
// leaves a report behind a failure, is a wrong report, unless it ran
// without --verify and the meter made damage no check can see (its
// exchanges say so: Exchange::hidden_damage); such a run is counted apart,
// as hidden damage. With --verify every other report is wrong.
//
// Time-outs are the link's own counted polls. Each empty poll stands for
// kSoakPollPeriod, so the 1,000,000-poll time-out and the drain before a
// retry last no longer than the virtual UART's shortest kernel wait (5
// ms), and a run with faults takes a fraction of a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "meter/fault_plan.h"
#include "meter/instrument.h"

namespace gm::caldump {

inline constexpr std::chrono::nanoseconds kSoakPollPeriod{2};
// A slow reply's delay: beyond the time-out, and beyond the drain after it.
inline constexpr std::chrono::milliseconds kSoakSlowDelay{15};

struct SoakRun {
  std::string fault;                         // name of the fault kind, for the counts
  std::vector<meter::ReplyFaultRule> rules;  // what the meter does to its replies
  std::uint64_t seed = 1;
  bool verify = false;  // caldump --verify
  int least_lead = 0;   // --verify=N; 0: the adaptive default
};

enum class SoakOutcome {
  kSameReports,    // status 0, reports identical to the clean run's
  kFailedCleanly,  // status 2, no report file
  kWrongReport,    // status 0 with other reports, or a report left by a failure
  kHiddenDamage,   // status 0 with other reports after damage no check sees, unverified
  kOtherStatus,    // any other status
};

struct SoakResult {
  SoakOutcome outcome = SoakOutcome::kOtherStatus;
  int status = -1;
  bool recovered = false;  // status 0 after at least one attempt was refused
  int attempts = 0;        // exchanges caldump made
};

// The fault kinds the meter has, as the soak names them: stray ('#' and
// CR), short, long, drop, slow (beyond the time-out), parity, framing and
// overrun in the middle of a reply, and noise that turns no digit into
// another digit (plain noise can, and no reply shows it: see
// digit_noise_rules). Each at `rate` of the replies.
std::map<std::string, std::vector<meter::ReplyFaultRule>> soak_fault_kinds(double rate);

// Every kind of soak_fault_kinds() at once, each at `rate` / 10.
std::vector<meter::ReplyFaultRule> every_kind_at_once(double rate);

// Plain noise at `rate`: a digit may become another digit.
std::vector<meter::ReplyFaultRule> digit_noise_rules(double rate);

// Damage that repeats at `rate`: a digit becomes another digit in one
// reply and, the same way, in the reply after it (meter "repeat").
std::vector<meter::ReplyFaultRule> repeating_damage_rules(double rate);

// Damage no check of one reply sees, as a line or an adapter makes it
// (fault_plan.h), each at `rate` of the replies, by the name the soak
// gives it:
//   "same"        a value changed the same way at every independent strike,
//                 a fifth of the replies struck five times as often
//   "burst"       bursts of 1 to 3 adjacent replies damaged alike
//   "probe loss"  a STATUS reply loses its probe bit
//   "reask"       a damaged reply sent again the next 1 or 2 times its
//                 command is asked again
//   "reask same"  "same", and every damaged reply sent again so
std::map<std::string, std::vector<meter::ReplyFaultRule>> hidden_damage_kinds(double rate);

// `count` rates spread evenly on a log scale from `lowest` to `highest`
// (by default 0.1 % to 10 %).
std::vector<double> soak_rates(int count, double lowest = 0.001, double highest = 0.1);

class FaultSoak {
 public:
  // Makes the clean run in `directory` (which must exist) for `instrument`;
  // aborts if that run does not end 0 with three reports.
  FaultSoak(meter::Instrument instrument, std::string directory);

  SoakResult run(const SoakRun& soak);

 private:
  struct Reports {
    int status = -1;
    int refused_attempts = 0;
    int attempts = 0;
    bool hidden_damage = false;      // the meter made damage no check can see
    std::vector<std::string> files;  // the bytes of each report; missing ones absent
  };
  Reports unload(const SoakRun& soak);

  meter::Instrument instrument_;
  std::string directory_;
  std::vector<std::string> clean_;
};

// Tallies outcomes and prints them: per fault kind and in all.
struct SoakTally {
  std::map<std::string, std::map<SoakOutcome, int>> by_fault;
  std::map<std::string, int> recovered;
  std::map<std::string, long> attempts;  // exchanges, summed over the runs
  void add(const std::string& fault, const SoakResult& result);
  int count(SoakOutcome outcome) const;
  int recovered_runs() const;
  std::string text() const;
};

}  // namespace gm::caldump
