// The unload of one channel: which EEPROM address fills which table entry.
//
// Meter EEPROM (EEPROM_READ position 5 = '1'): range matching floats at 56,
// 52, 48, 44, 40 (3G to 30kG; 300kG and 3MG take the 30kG factor), 41
// frequency floats from 76, the layout word at 242; only when it is 1171,
// reversibility words from 366 and linearity words from 256 (3G to 3kG) and
// 344 (30kG, also used for 300kG and 3MG). Probe EEPROM ('0'): model bytes
// 146-157, serial words at 2 (low) and 4 (high), linearity words from 10,
// frequency words from 102. Words are factors times 10000.
#pragma once

namespace gm::caldump {

struct Caldump;

inline constexpr unsigned kLayoutWordWithLinearity = 1171;

// Byte exchanges of a full unload, for progress: a present channel's meter
// EEPROM, its part that only a layout word of 1171 brings, and a probe.
inline constexpr unsigned kMeterBytes = 310;
inline constexpr unsigned kMeterLayoutBytes = 124;
inline constexpr unsigned kProbeBytes = 126;

// Fills the rows of channel CHANNEL from its EEPROMs: the meter block when
// `channel_present`, then the probe block when the probe is present too;
// shows the progress messages in display mode. An absent probe (or any
// probe of an absent channel) gets the model text "no probe connected" and
// the serial text " ". What is not read keeps its contents.
//
// A failed probe model byte sets ERROR_CODE to 2 and returns at once. A
// failed float or integer read never returns (ImmediateStop).
// Precondition: the channel digit is at position 4 of EEPROM_READ.
void unload_channel(Caldump& cd, bool channel_present, bool probe_present);

}  // namespace gm::caldump
