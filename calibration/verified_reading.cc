/*
 * Decides how many times a byte must be read before its value counts as known. read_verified()
 * gathers readings of one value until the most common one clears the bar of lead_needed(), and
 * recheck_taken_values() later holds every value taken to the bar as it then stands. Both share
 * run.state, whose totals set that bar. Readings of a value not yet taken are outside the totals
 * and are passed as the pending arguments until take() adds them.
 */
#include "calibration/verified_reading.h"

#include <algorithm>

namespace gm {
namespace {

struct Tally {
  std::uint8_t value = 0;
  int count = 0;      // readings that gave `value`, the most common one
  int runner_up = 0;  // readings of the next most common value
};

// A tie for first place leaves runner_up equal to count, a lead of 0, whichever value is held.
// Readings 5, 5, 7 give value 5, count 2, runner_up 1.
Tally tally(const ValueReadings& r) {
  Tally t;
  for (auto [value, count] : r.counts) {
    if (count > t.count) {
      t.runner_up = t.count;
      t.value = value;
      t.count = count;
    } else if (count > t.runner_up) {
      t.runner_up = count;
    }
  }
  return t;
}

// How far `value` leads every other value of `r` (0 or less: it does not).
int lead_of(const ValueReadings& r, std::uint8_t value) {
  int own = 0;
  int other = 0;
  for (auto [v, count] : r.counts) {
    if (v == value) {
      own = count;
    } else {
      other = std::max(other, count);
    }
  }
  return own - other;
}

int disagreeing_with(const ValueReadings& r, std::uint8_t value) {
  auto it = r.counts.find(value);
  return r.readings - (it == r.counts.end() ? 0 : it->second);
}

struct Share {
  std::uint64_t disagreeing;
  std::uint64_t readings;  // never below kShareFloorReadings
};

// The floor keeps one early disagreement from looking like heavy damage: 1 in 10 readings is
// weighed as 1 in 400.
Share damaged_share(const VerifyRun& run, std::uint32_t pending_disagreeing,
                    std::uint32_t pending_readings) {
  const VerifyState& state = run.state;
  return {std::uint64_t{state.readings_disagreed} + pending_disagreeing,
          std::max<std::uint64_t>(std::uint64_t{state.readings} + pending_readings,
                                  kShareFloorReadings)};
}

int user_least_lead(const VerifyRun& run) {
  return run.verify_lead != 0 ? run.verify_lead : kDefaultLeastLead;
}

// The readings of a value given up stay out of the run's totals; only values_disagreed, which
// too_noisy_line() reports, takes note of it.
void give_up(VerifyRun& run, int disagreeing) {
  run.state.too_noisy = true;
  if (disagreeing != 0) ++run.state.values_disagreed;
}

// Once this has run, the readings of `r` are in the totals and must not be passed as pending
// again.
void take(VerifyRun& run, ValueReadings r, std::uint8_t value) {
  VerifyState& state = run.state;
  int disagreeing = disagreeing_with(r, value);
  state.readings += static_cast<std::uint32_t>(r.readings);
  state.readings_disagreed += static_cast<std::uint32_t>(disagreeing);
  if (disagreeing != 0) ++state.values_disagreed;
  r.value = value;
  state.taken.push_back(std::move(r));
}

}  // namespace

int least_lead(const VerifyRun& run, std::uint32_t pending_disagreeing,
               std::uint32_t pending_readings) {
  const int least = user_least_lead(run);
  Share s = damaged_share(run, pending_disagreeing, pending_readings);
  if (s.disagreeing == 0) return least;
  for (const LeadStep& step : kLeadSteps) {
    // Multiplied out to stay in integers. For 1 disagreeing of 400, 10000 is not below 11 * 400 =
    // 4400 but is below 31 * 400 = 12400, so the step is 5.
    if (s.disagreeing * 10000 < std::uint64_t{step.below_per_10000} * s.readings) {
      return std::max(least, step.lead);
    }
  }
  return std::max(least, kTopLead);
}

int lead_needed(const VerifyRun& run, int disagreeing, std::uint32_t pending_disagreeing,
                std::uint32_t pending_readings) {
  // With the default lead, one disagreement in the first 400 readings asks for 5 + 2 = 7: 8
  // readings against 1 are enough, 7 against 1 are not.
  return least_lead(run, pending_disagreeing, pending_readings) + 2 * disagreeing;
}

bool above_damage_ceiling(const VerifyRun& run, std::uint32_t pending_disagreeing,
                          std::uint32_t pending_readings) {
  Share s = damaged_share(run, pending_disagreeing, pending_readings);
  // The ceiling itself still passes: at the floor of 400 readings, 12 disagreeing are accepted and
  // 13 are not.
  return s.disagreeing * 100 > 3 * s.readings;
}

void add_reading(const VerifyRun& run, ValueReadings& r, std::uint8_t reading) {
  ++r.counts[reading];
  ++r.readings;
  r.last_at = run.link.exchanges();
}

bool spaced(const VerifyRun& run, const ValueReadings& r) {
  return r.readings == 0 ||
         run.link.exchanges() - r.last_at >= static_cast<std::uint32_t>(kSpacing);
}

std::optional<std::uint8_t> read_verified(VerifyRun& run, ValueReadings r,
                                          const ReadOnce& read_once, const Separate& separate) {
  ++run.state.values;
  for (;;) {
    Tally t = tally(r);
    const int disagreeing = r.readings - t.count;
    const auto pending_d = static_cast<std::uint32_t>(disagreeing);
    const auto pending_r = static_cast<std::uint32_t>(r.readings);
    // Tested before the limits below, so a value that clears the bar on its 40th reading is still
    // taken. Readings kept from before can settle it without a new exchange.
    if (r.readings > 0 && t.count - t.runner_up >=
                              lead_needed(run, disagreeing, pending_d, pending_r) + r.extra_lead) {
      take(run, std::move(r), t.value);
      return t.value;
    }
    if (r.readings >= kMostReadings || above_damage_ceiling(run, pending_d, pending_r)) {
      give_up(run, disagreeing);
      return std::nullopt;
    }
    while (!spaced(run, r)) separate();
    std::optional<std::uint8_t> reading = read_once();
    if (!reading) return std::nullopt;
    add_reading(run, r, *reading);
  }
}

bool recheck_taken_values(
    VerifyRun& run, const std::function<std::optional<std::uint8_t>(const std::string&)>& read_of,
    const Separate& separate) {
  VerifyState& state = run.state;
  // Each pass measures every value again, since a disagreement met in one pass can raise the bar
  // for all. A value taken on 3 to 0 needs two more agreeing readings once the bar is 5.
  for (;;) {
    std::vector<std::size_t> short_of_bar;
    for (std::size_t i = 0; i < state.taken.size(); ++i) {
      const ValueReadings& v = state.taken[i];
      int lead = lead_of(v, v.value);
      if (lead <= 0) {
        // Another value has caught up with the one taken: nothing tells
        // which is the meter's.
        state.too_noisy = true;
        return false;
      }
      if (lead < lead_needed(run, disagreeing_with(v, v.value)) + v.extra_lead) {
        short_of_bar.push_back(i);
      }
    }
    if (short_of_bar.empty()) return true;
    if (above_damage_ceiling(run)) {
      state.too_noisy = true;
      return false;
    }
    // The values short of the bar take turns, so that each is spaced by
    // the others' readings.
    for (std::size_t i : short_of_bar) {
      // `v` refers into state.taken, so neither callback may add to that list.
      ValueReadings& v = state.taken[i];
      if (v.readings >= kMostReadings) {
        state.too_noisy = true;
        return false;
      }
      while (!spaced(run, v)) separate();
      std::optional<std::uint8_t> reading = read_of(v.read);
      if (!reading) return false;
      // Looked up before the new reading goes in, so that a value enters values_disagreed once, at
      // its first disagreement.
      const bool disagreed_before = disagreeing_with(v, v.value) != 0;
      add_reading(run, v, *reading);
      ++state.readings;
      if (*reading != v.value) {
        ++state.readings_disagreed;
        if (!disagreed_before) ++state.values_disagreed;
      }
    }
  }
}

std::string too_noisy_line(const VerifyState& state) {
  return "the line is too noisy: " + std::to_string(state.values_disagreed) + " of " +
         std::to_string(state.values) + " bytes disagreed; check the cable";
}

}  // namespace gm
