// Which EEPROM address fills which table entry of a channel: the meter
// block and the probe block of an unload.
//
// Meter EEPROM (EEPROM_READ position 5 = '1'): range matching floats at 56,
// 52, 48, 44, 40 (3G to 30kG; 300kG and 3MG take the 30kG factor), 41
// frequency floats from 76, the layout word at 242; only when it is 1171,
// reversibility words from 366 and linearity words from 256 (3G to 3kG) and
// 344 (30kG, also used for 300kG and 3MG). Probe EEPROM ('0'): model bytes
// 146-157, serial words at 2 (low) and 4 (high), linearity words from 10,
// frequency words from 102. Words are factors times 10000.
#pragma once

#include "calibration/calibration_tables.h"
#include "calibration/eeprom_readout.h"

namespace gm {

inline constexpr unsigned kLayoutWordWithLinearity = 1171;

// Byte exchanges of a full unload (one reading a byte): a present
// channel's meter EEPROM, its part that only a layout word of 1171 brings,
// and a probe.
inline constexpr unsigned kMeterBytes = 310;
inline constexpr unsigned kMeterLayoutBytes = 124;
inline constexpr unsigned kProbeBytes = 126;

// How reading a block ended. A block that failed stops at the failed
// byte: what it had not reached keeps its contents.
enum class TablesRead {
  kComplete,
  kOlderLayout,      // meter block: the layout word is not 1171, so the
                     // blocks it brings were not read and keep their contents
  kModelByteFailed,  // probe block: a model byte failed
  kValueFailed,      // a float or a word failed
};

// Fills row `row` (channel digit - '1') of the meter's tables from the
// meter EEPROM. Sets position 5 of EEPROM_READ; the channel digit must be
// at position 4.
TablesRead read_meter_tables(EepromReader& reader, CalibrationTables& tables, int row);

// Fills row `row` of the probe's tables, its model text (the twelve bytes
// as read) and its serial text (decimal, high word * 65536 + low word)
// from the probe EEPROM. Sets position 5 of EEPROM_READ; the channel digit
// must be at position 4.
TablesRead read_probe_tables(EepromReader& reader, CalibrationTables& tables, int row);

}  // namespace gm
