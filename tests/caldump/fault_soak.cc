/*
 * Unloads a simulated meter through the real caldump run while its replies are damaged by chosen
 * rules, and judges each run by the report files it leaves. The functions at the top build the
 * rule sets and the rates. FaultSoak first makes a clean unload and keeps its reports as the
 * yardstick; run() then repeats the unload with faults and sorts the result into an outcome.
 * SoakTally adds up these results by fault name and prints them as a table.
 */
#include "tests/caldump/fault_soak.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "caldump/caldump.h"
#include "caldump/run_sequence.h"
#include "hosts/host_clock.h"
#include "meter/sim_line.h"
#include "platform/pc_com_ports.h"
#include "platform/serial_line.h"
#include "tests/caldump/fake_meter.h"
#include "tests/support/file_text.h"

namespace gm::caldump {
namespace {

// Each unload's clock starts here and not at the host's time, because reports are compared byte
// for byte with the clean ones.
constexpr DosDateTime kSoakTime = {{1990, 14, 5}, {5, 9, 0, 0}};

meter::ReplyFaultRule rule(meter::ReplyFault kind, double rate) {
  meter::ReplyFaultRule r;
  r.kind = kind;
  r.rate = rate;
  return r;
}

// The rule comes in by value, so `change` edits a private copy and the result can stand directly
// in a braced list.
meter::ReplyFaultRule with(meter::ReplyFaultRule r, auto change) {
  change(r);
  return r;
}

// Counts the attempts, and those the link refused.
class RefusalCount : public ExchangeTrace {
 public:
  void record(const ExchangeRecord& r) override {
    ++attempts;
    refused += r.accepted ? 0 : 1;
  }
  int attempts = 0;
  int refused = 0;
};

}  // namespace

// Each entry is a rule set to be used alone, and its one rule carries the full rate.
std::map<std::string, std::vector<meter::ReplyFaultRule>> soak_fault_kinds(double rate) {
  using meter::ReplyFault;
  // The middle of a thirteen-character EEPROM reply; a shorter reply has
  // the error on its CR.
  constexpr std::size_t kMiddle = 6;
  auto line_error = [&](std::uint8_t errors) {
    return with(rule(ReplyFault::kLineError, rate), [&](auto& r) {
      r.line_errors = errors;
      r.position = kMiddle;
    });
  };
  return {
      {"stray", {with(rule(ReplyFault::kStray, rate), [](auto& r) { r.character = '#'; })}},
      {"stray CR", {with(rule(ReplyFault::kStray, rate), [](auto& r) { r.character = '\r'; })}},
      {"short", {rule(ReplyFault::kShort, rate)}},
      {"long", {rule(ReplyFault::kLong, rate)}},
      {"drop", {rule(ReplyFault::kDrop, rate)}},
      {"slow", {with(rule(ReplyFault::kSlow, rate), [](auto& r) { r.delay = kSoakSlowDelay; })}},
      {"parity", {line_error(kLsrParity)}},
      {"framing", {line_error(kLsrFraming)}},
      {"overrun", {line_error(kLsrOverrun)}},
      {"noise", {with(rule(ReplyFault::kNoise, rate), [](auto& r) { r.digit_to_digit = false; })}},
  };
}

std::vector<meter::ReplyFaultRule> every_kind_at_once(double rate) {
  std::vector<meter::ReplyFaultRule> all;
  // The divisor is the number of kinds in soak_fault_kinds, each with one rule, so the rates add
  // up to `rate`: 0.2 becomes ten rules of 0.02. A kind added there needs a new divisor here.
  for (const auto& [name, rules] : soak_fault_kinds(rate / 10)) {
    all.insert(all.end(), rules.begin(), rules.end());
  }
  return all;
}

std::vector<meter::ReplyFaultRule> digit_noise_rules(double rate) {
  // digit_to_digit keeps its default here, whereas the "noise" kind above sets it to false.
  return {rule(meter::ReplyFault::kNoise, rate)};
}

std::vector<meter::ReplyFaultRule> repeating_damage_rules(double rate) {
  return {rule(meter::ReplyFault::kRepeat, rate)};
}

std::map<std::string, std::vector<meter::ReplyFaultRule>> hidden_damage_kinds(double rate) {
  using meter::ReplyFault;
  auto reask = [](double r) {
    return with(rule(ReplyFault::kReask, r), [](auto& x) { x.repeats = 2; });
  };
  // "reask same" is the one set with two rules: kSame gets the whole rate and the kReask rule 0.0,
  // so the sum is still `rate`.
  return {
      {"same", {rule(ReplyFault::kSame, rate)}},
      {"burst", {with(rule(ReplyFault::kBurst, rate), [](auto& r) { r.length = 3; })}},
      {"probe loss", {rule(ReplyFault::kProbeLoss, rate)}},
      {"reask", {reask(rate)}},
      {"reask same", {rule(ReplyFault::kSame, rate), reask(0.0)}},
  };
}

std::vector<double> soak_rates(int count, double lowest, double highest) {
  std::vector<double> rates;
  for (int i = 0; i < count; ++i) {
    // A single rate has no interval to divide, and count - 1 would be 0; the step 0 then gives
    // `lowest`.
    double step = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
    // The rates grow by a constant factor: 3 rates from 0.001 to 0.1 are 0.001, 0.01 and 0.1.
    // `lowest` must be above 0, as it is a divisor.
    rates.push_back(lowest * std::pow(highest / lowest, step));
  }
  return rates;
}

// The clean unload uses both members, so they are set first. Without a status of 0 and three files
// there is nothing to compare later runs with, and the program aborts.
FaultSoak::FaultSoak(meter::Instrument instrument, std::string directory)
    : instrument_(std::move(instrument)), directory_(std::move(directory)) {
  Reports clean = unload({});
  if (clean.status != 0 || clean.files.size() != 3) {
    std::fprintf(stderr, "fault soak: the clean run ended %d\n", clean.status);
    std::abort();
  }
  clean_ = clean.files;
}

FaultSoak::Reports FaultSoak::unload(const SoakRun& soak) {
  std::vector<std::string> names;
  for (const char* name : {"CHANNEL1.DAT", "CHANNEL2.DAT", "CHANNEL3.DAT"}) {
    names.push_back(directory_ + "/" + name);
    // Old reports go first, so a file found after the run was written by this run.
    std::filesystem::remove(names.back());
  }
  meter::FaultPlan faults;
  faults.replies = soak.rules;
  // This pointer only watches the line. `ports` takes ownership through the opener, so `ports`
  // must live until the history has been read below, and the opener must have run by then.
  meter::SimLine* sim = nullptr;
  PcComPorts ports(
      [&](int) {
        LineOpenResult opened;
        auto line = meter::make_sim_line(host_clock(), instrument_, faults, soak.seed);
        // The pointer is taken before the move, which leaves `line` empty.
        sim = line.get();
        opened.line = std::move(line);
        return opened;
      },
      kSoakPollPeriod);
  // Index 0 is COM1, which is also what the settings below select, since their com fields stay at
  // the defaults.
  ports.open(0);
  CaldumpSettings settings;
  settings.DISPLAY_STATUS = 'N';
  settings.verify = soak.verify;
  settings.verify_lead = soak.least_lead;
  settings.filename_1 = names[0];
  settings.filename_2 = names[1];
  settings.filename_3 = names[2];
  RecordingClock clock(kSoakTime);
  RefusalCount trace;
  HostFileStore files;
  Reports reports;
  {
    // The inner block destroys the Caldump before its counts and files are read.
    Caldump cd(settings, {ports.port_io(), ports.bios(), nullptr, clock, trace, files, "sim"});
    reports.status = run_caldump(cd);
  }
  reports.refused_attempts = trace.refused;
  reports.attempts = trace.attempts;
  for (const meter::Exchange& exchange : sim->meter().history()) {
    reports.hidden_damage = reports.hidden_damage || exchange.hidden_damage;
  }
  for (const std::string& name : names) {
    // A report that was not written is skipped, so an empty list means the run left no file at
    // all.
    if (std::filesystem::exists(name)) reports.files.push_back(read_file(name));
  }
  return reports;
}

// A run that ends with status 0 is judged by its files. With another status any file left behind
// counts as a wrong report, since a failed run must leave none; status 2 without files is a clean
// failure. Other statuses without files keep the outcome SoakResult starts with.
SoakResult FaultSoak::run(const SoakRun& soak) {
  Reports reports = unload(soak);
  SoakResult result;
  result.status = reports.status;
  result.attempts = reports.attempts;
  if (reports.status == 0) {
    // Without --verify nothing can catch damage no check sees; with it,
    // catching that is the point.
    SoakOutcome other = !soak.verify && reports.hidden_damage ? SoakOutcome::kHiddenDamage
                                                              : SoakOutcome::kWrongReport;
    result.outcome = reports.files == clean_ ? SoakOutcome::kSameReports : other;
    // Equal reports count as recovered only if the link refused at least one attempt; otherwise
    // the faults may not have touched the run.
    result.recovered = result.outcome == SoakOutcome::kSameReports && reports.refused_attempts > 0;
  } else if (!reports.files.empty()) {
    result.outcome = SoakOutcome::kWrongReport;
  } else if (reports.status == 2) {
    result.outcome = SoakOutcome::kFailedCleanly;
  }
  return result;
}

void SoakTally::add(const std::string& fault, const SoakResult& result) {
  ++by_fault[fault][result.outcome];
  // A fault gets an entry here only once a run has recovered, so text() looks it up with find and
  // takes 0 when there is none.
  if (result.recovered) ++recovered[fault];
  attempts[fault] += result.attempts;
}

int SoakTally::count(SoakOutcome outcome) const {
  int n = 0;
  for (const auto& [fault, outcomes] : by_fault) {
    if (auto it = outcomes.find(outcome); it != outcomes.end()) n += it->second;
  }
  return n;
}

int SoakTally::recovered_runs() const {
  int n = 0;
  for (const auto& [fault, runs] : recovered) n += runs;
  return n;
}

std::string SoakTally::text() const {
  auto of = [](const std::map<SoakOutcome, int>& outcomes, SoakOutcome o) {
    auto it = outcomes.find(o);
    return it == outcomes.end() ? 0 : it->second;
  };
  std::string out = "fault          same  failed  wrong  hidden  other  recovered  exchanges/run\n";
  char line[128];
  // The average is a whole number, rounded down: 100 exchanges in 3 runs show as 33. An empty
  // tally still prints the "all" row, with 0 runs, hence the guard against dividing by 0.
  auto row = [&](const std::string& name, const std::map<SoakOutcome, int>& o, int rec,
                 long exchanges) {
    int runs = 0;
    for (const auto& [outcome, n] : o) runs += n;
    std::snprintf(line, sizeof line, "%-13s %5d %7d %6d %7d %6d %10d %14ld\n", name.c_str(),
                  of(o, SoakOutcome::kSameReports), of(o, SoakOutcome::kFailedCleanly),
                  of(o, SoakOutcome::kWrongReport), of(o, SoakOutcome::kHiddenDamage),
                  of(o, SoakOutcome::kOtherStatus), rec, runs == 0 ? 0L : exchanges / runs);
    out += line;
  };
  std::map<SoakOutcome, int> all;
  long all_attempts = 0;
  for (const auto& [fault, outcomes] : by_fault) {
    auto it = recovered.find(fault);
    auto at = attempts.find(fault);
    long exchanges = at == attempts.end() ? 0 : at->second;
    row(fault, outcomes, it == recovered.end() ? 0 : it->second, exchanges);
    // The totals are summed from the same rows that are printed, so the "all" row agrees with the
    // lines above it.
    for (const auto& [o, n] : outcomes) all[o] += n;
    all_attempts += exchanges;
  }
  row("all", all, recovered_runs(), all_attempts);
  return out;
}

}  // namespace gm::caldump
