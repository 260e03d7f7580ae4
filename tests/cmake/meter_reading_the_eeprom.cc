// Meter code that shares the programs' EEPROM reader instead of answering
// with its own model: a fault in the reader would then hide on both sides.
#include "calibration/eeprom_readout.h"

namespace gm::meter {

std::optional<std::uint8_t> read_like_a_program(EepromReader& reader) {
  return read_eeprom_byte(reader, 146);
}

}  // namespace gm::meter
