// Across: the meter sharing the programs' EEPROM readers.
#include "calibration/eeprom_readout.h"
