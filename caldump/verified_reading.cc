/*
 * Settles the value of one byte by reading it until one value has enough votes, or gives up.
 * read_verified() counts the votes with tally() and asks readings_needed() for the bar. The bar
 * depends on damage seen in the whole run, kept in cd, so trouble with one value makes later ones
 * harder to accept.
 */
#include "caldump/verified_reading.h"

#include <algorithm>
#include <map>

#include "caldump/caldump.h"

namespace gm::caldump {
namespace {

struct Tally {
  std::uint8_t value = 0;
  int count = 0;      // readings that gave `value`, the most common one
  int runner_up = 0;  // readings of the next most common value
};

Tally tally(const std::vector<std::uint8_t>& readings) {
  std::map<std::uint8_t, int> counts;
  for (std::uint8_t r : readings) ++counts[r];
  Tally t;
  for (auto [value, count] : counts) {
    // A new leader passes its predecessor's count to runner_up. On a tie the lower value stays in
    // front with runner_up equal to count, which read_verified() refuses.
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

}  // namespace

int readings_needed(const Caldump& cd, std::uint32_t pending) {
  std::uint64_t damaged =
      std::uint64_t{cd.refused_attempts} + cd.verifying.readings_disagreed + pending;
  // One damaged reading needs 51 attempts to get the bar of 3; at 50, exactly 2 %, it is 4.
  if (damaged == 0) return 2;
  // Under 2 % of the attempts damaged.
  if (damaged * 50 < cd.attempts) return 3;
  return 4;
}

std::optional<std::uint8_t> read_verified(
    Caldump& cd, std::vector<std::uint8_t> readings, bool adjacent,
    const std::function<std::optional<std::uint8_t>()>& read_once,
    const std::function<void()>& separate) {
  VerifyState& state = cd.verifying;
  ++state.values;
  for (;;) {
    Tally t = tally(readings);
    // Readings that disagree with the leader raise the bar at once, but join the run's total only
    // on acceptance, so no round counts them twice. Readings 5, 7, 5, 5 with a bar of 3 give 5,
    // with one disagreement.
    auto pending =
        static_cast<std::uint32_t>(readings.size()) - static_cast<std::uint32_t>(t.count);
    int needed = readings_needed(cd, pending);
    if (t.count >= needed && t.count > t.runner_up) {
      state.readings_disagreed += pending;
      if (pending != 0) ++state.values_disagreed;
      return t.value;
    }
    // With a bar of 3 the limit is five readings, enough for a majority between two values.
    if (static_cast<int>(readings.size()) >= 2 * needed - 1) {
      state.too_noisy = true;
      if (pending != 0) ++state.values_disagreed;
      return std::nullopt;
    }
    // Damage that repeats hits consecutive replies: never read the same
    // value twice in a row.
    if (adjacent) separate();
    std::optional<std::uint8_t> reading = read_once();
    // A failed reading leaves too_noisy unset, which tells it apart from giving up above.
    if (!reading) return std::nullopt;
    readings.push_back(*reading);
    adjacent = true;
  }
}

std::string too_noisy_line(const VerifyState& state) {
  return "the line is too noisy: " + std::to_string(state.values_disagreed) + " of " +
         std::to_string(state.values) + " bytes disagreed; check the cable";
}

}  // namespace gm::caldump
