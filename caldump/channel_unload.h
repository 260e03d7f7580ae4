// The unload of one channel: the meter block and the probe block read by
// the shared address map (calibration/eeprom_tables.h), with the
// progress messages and the bar.
#pragma once

namespace gm::caldump {

struct Caldump;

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
