// --verify: every EEPROM byte and channel status read until one value
// leads every other by a margin, since nothing in a reply shows a digit
// changed on the wire. A sequential test per value. caldump's --verify,
// and any reader of the calibration that must not misread a digit, over
// the EepromLink it asks through (eeprom_link.h).
//
// Terms:
// - A reading is an accepted reply that gives a value. A re-ask after a
//   refused or garbled reply (GM_setup's own retries) is a reading only
//   when it gives one.
// - The lead of a value is how many more readings gave it than gave the
//   next most common value; a value's disagreeing readings are those that
//   gave another value.
// - Spacing: at least kSpacing other exchanges lie between two readings of
//   one value, so a burst of up to kSpacing damaged replies strikes at most
//   one of them. For an EEPROM byte those exchanges are readings of the
//   next addresses, kept for when they are read; for a channel status they
//   are TESTs.
//
// The rule (the lead a value must have, lead_needed()):
// - The run's least lead: N of --verify=N (3 to 9; 3 by default) until
//   some reading of the run has disagreed; from then on the larger of N
//   and the step of kLeadSteps for the run's damaged share s of readings
//   (disagreeing readings over all readings, counting no fewer than
//   kShareFloorReadings readings): 4 below 0.11 %, 5 below 0.31 %, 6
//   below 0.61 %, 7 below 0.98 %, 8 below 1.39 %, 9 below 1.81 %, 10 below
//   2.23 %, 11 below 2.63 %, 12 up to 3 %. Each step is the least lead L
//   with r^L at most 10^-9, r = 5s / (1 - 5s) at the step's top share: the
//   chance that the wrong value's readings ever lead the right one's by L
//   when a value is struck five times as often as the line's share and
//   every strike gives the same wrong value.
// - A value is taken when it leads by the least lead plus 2 for each of
//   its own disagreeing readings, and a channel status by kStatusExtraLead
//   (3) more. Readings taken ahead count as readings,
//   never as a lower bar: the bar is always the one in force when the
//   value is taken.
// - Before the reports are written, every value taken is read again until
//   it clears the bar then in force (recheck_taken_values()): a value taken
//   before the line showed damage is held to the bar the whole run earned.
//   A value that loses its lead there gives the run up.
// - The run gives up ("too noisy", status 2) when a value has had
//   kMostReadings readings without being taken, when a value taken loses
//   its lead, or when more than 3 % of the readings (of at least
//   kShareFloorReadings) have disagreed.
//
// What it is sound against, and what not: damage at independent strikes,
// whether each strike gives a new wrong value or always the same one, with
// some values struck five times as often as the rest; bursts of up to
// three adjacent replies damaged alike; a lost probe bit. The bound it
// keeps, computed from those models by bench/verify_bound.cc (every strike
// giving the same wrong value): below 1 in 10^6 runs with a wrong report at
// every rate, about 7 in 10^12 at 1 % of readings struck uniformly, at
// worst about 1 in 10^7 (0.03 % with hot values, where a run can end
// without one disagreeing reading). It cannot see damage that the meter or
// an adapter repeats every time one command is asked again: a reply struck
// once and sent again on the next asks looks like agreement. --verify=N
// raises the least lead for a lab that fears it (4 holds against one
// strike sent again up to twice; 7 where such a repeat also gives the same
// result at every strike, as the fault soak shows).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calibration/eeprom_link.h"

namespace gm {

inline constexpr int kSpacing = 3;
inline constexpr int kDefaultLeastLead = 3;
inline constexpr int kLowestLeastLead = 3;
inline constexpr int kHighestLeastLead = 9;
inline constexpr int kMostReadings = 40;
// A channel status must lead by this much more than a byte: a STATUS reply
// can be damaged only one way (its probe bit lost), so its damaged
// readings always agree, and with three a run its readings cost little.
inline constexpr int kStatusExtraLead = 3;
inline constexpr std::uint32_t kShareFloorReadings = 400;

// The step of the least lead for a damaged share below `below_per_10000`
// (in units of 0.01 %) of the readings.
struct LeadStep {
  std::uint32_t below_per_10000;
  int lead;
};
inline constexpr LeadStep kLeadSteps[] = {{11, 4},  {31, 5},  {61, 6},   {98, 7},
                                          {139, 8}, {181, 9}, {223, 10}, {263, 11}};
// The least lead above the last step, up to the ceiling (3 %).
inline constexpr int kTopLead = 12;

// The readings of one value.
struct ValueReadings {
  std::string read;                    // the command that reads it (EEPROM_READ or STATUS)
  std::map<std::uint8_t, int> counts;  // readings by value
  int readings = 0;
  std::uint32_t last_at = 0;  // the run's exchange count after its last reading; 0: none yet
  std::uint8_t value = 0;     // once taken: the value taken
  int extra_lead = 0;         // added to the lead it must have (kStatusExtraLead)
};

// What --verify has seen in this run.
struct VerifyState {
  std::uint32_t values = 0;                    // values read, the one being read included
  std::uint32_t values_disagreed = 0;          // of them, those with a disagreeing reading
  std::uint32_t readings = 0;                  // readings of the values taken
  std::uint32_t readings_disagreed = 0;        // of them, those that disagreed with the value taken
  std::vector<ValueReadings> taken;            // every value taken, for the recheck
  std::map<std::string, ValueReadings> ahead;  // readings of EEPROM bytes not yet read
  bool too_noisy = false;                      // the run gave up on the line
};

// One run's verified reading: what it has seen, the least lead asked for
// and the link whose exchanges (repeats included) space the readings.
struct VerifyRun {
  VerifyState& state;
  int verify_lead;  // --verify=N (3 to 9); 0: kDefaultLeastLead
  const EepromLink& link;
};

// The run's least lead, and the lead a value with `disagreeing` readings
// of its own must have, with `pending_disagreeing` readings of values not
// yet taken counted in the share.
int least_lead(const VerifyRun& run, std::uint32_t pending_disagreeing = 0,
               std::uint32_t pending_readings = 0);
int lead_needed(const VerifyRun& run, int disagreeing, std::uint32_t pending_disagreeing = 0,
                std::uint32_t pending_readings = 0);

// Whether the run's damaged share is above the ceiling (3 %).
bool above_damage_ceiling(const VerifyRun& run, std::uint32_t pending_disagreeing = 0,
                          std::uint32_t pending_readings = 0);

// Takes one reading (nullopt: the exchange failed or the meter refused).
using ReadOnce = std::function<std::optional<std::uint8_t>()>;
// Makes one exchange that goes between two readings of the value.
using Separate = std::function<void()>;

// Adds `reading` to `r`, taken now.
void add_reading(const VerifyRun& run, ValueReadings& r, std::uint8_t reading);

// Whether `r` may be read now: no reading yet, or kSpacing exchanges since.
bool spaced(const VerifyRun& run, const ValueReadings& r);

// Reads the value of `r` (readings kept from before included) by the rule
// above and records it as taken. The value, or nullopt: a reading failed
// (too_noisy stays false), or the run gave up on the line (too_noisy set).
std::optional<std::uint8_t> read_verified(VerifyRun& run, ValueReadings r,
                                          const ReadOnce& read_once, const Separate& separate);

// Reads every value taken again until it clears the bar in force, values
// needing readings taking turns, TESTs (`separate`) between them where
// fewer than kSpacing + 1 need one. `read_of(read)` takes one reading of
// the value that the command `read` reads. False when a reading failed
// or the run gave up (too_noisy set).
bool recheck_taken_values(
    VerifyRun& run, const std::function<std::optional<std::uint8_t>(const std::string&)>& read_of,
    const Separate& separate);

// "the line is too noisy: 3 of 212 bytes disagreed; check the cable"
std::string too_noisy_line(const VerifyState& state);

}  // namespace gm
