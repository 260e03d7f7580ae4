// The built-in sample instrument that "sim" attaches: a SERIES-7400 with
// all three channels fitted, probes on channels 1 and 2, none on channel 3,
// and calibration factors that differ from 1.0 throughout, so an unload
// shows real values.
//
//   channel 1: probe "HPT-4812A", serial 1042387 (needs both serial words)
//   channel 2: probe "HPA-2201", serial 58211 (high word 0)
//   channel 3: no probe
// Every channel has the layout word 1171 (linearity and reversibility
// tables present). The factors come from fixed integer patterns, so they
// are the same on every build.
#pragma once

#include "meter/eeprom_image.h"
#include "meter/instrument.h"

namespace gm::meter {

Instrument builtin_sample_instrument();

// The calibrations the sample writes, for tests that check an unload
// against what the meter holds. `channel` is 1 to 3.
MeterCalibration sample_meter_calibration(int channel);
ProbeCalibration sample_probe_calibration(int channel);  // channels 1 and 2

}  // namespace gm::meter
