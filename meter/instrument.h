// What a simulated gaussmeter is: its model, its channels, and for each
// channel whether it is fitted, whether a Hall probe is plugged in, and the
// raw contents of the channel's meter EEPROM and of the probe's EEPROM.
//
// An Instrument is plain data. It is built by the sample below, by a
// description file (description_file.h) or by a test's own table, and is
// handed whole to the meter model (gaussmeter.h). EEPROM images are raw
// bytes exactly as the meter gives them out; eeprom_image.h writes values
// into them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/field_scenario.h"
#include "platform/line_format.h"

namespace gm::meter {

enum class Model : std::uint8_t {
  kSeries7400,  // three channels
  kModel7100,   // one channel
};

// Number of channels the model has: 3 or 1.
int channel_count(Model model);

// "SERIES-7400" or "MODEL-7100".
const char* model_name(Model model);

// Sizes of the two EEPROMs. The meter refuses a read at or beyond them.
inline constexpr std::size_t kMeterEepromSize = 512;
inline constexpr std::size_t kProbeEepromSize = 256;

// A byte that was never written: an erased EEPROM cell.
inline constexpr std::uint8_t kErasedByte = 0xFF;

struct Channel {
  bool present = true;           // the channel's board is fitted
  bool probe_connected = false;  // a probe is plugged in (only counts when present)
  std::vector<std::uint8_t> meter_eeprom = std::vector<std::uint8_t>(kMeterEepromSize, kErasedByte);
  std::vector<std::uint8_t> probe_eeprom = std::vector<std::uint8_t>(kProbeEepromSize, kErasedByte);
  // The field the probe sits in, in gauss, for MEASURE readings; nullopt
  // puts it at 40 % of whatever range is selected, so every range reads.
  std::optional<double> field_gauss;
  // A field that follows time (field_scenario.h); when set it replaces
  // field_gauss and the meter's own drift and noise.
  std::optional<FieldScenario> scenario;
};

struct Instrument {
  Model model = Model::kSeries7400;
  std::vector<Channel> channels;  // channel n at index n-1; as many as the model has
  // The meter's own serial format. nullopt: it follows whatever the PC
  // sets. When given and the PC sets another, characters are garbled as on
  // the wire.
  std::optional<LineFormat> line_format;
  bool pace = false;                       // send and take characters at the line's real rate
  std::string source = "built-in sample";  // names the instrument in messages
};

// An instrument of `model` with every channel present, no probes and
// erased EEPROMs: the starting point for a test's own table.
Instrument blank_instrument(Model model);

}  // namespace gm::meter
