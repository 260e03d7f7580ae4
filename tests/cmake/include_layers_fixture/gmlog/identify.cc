// Allowed: the field logger on the shared calibration readers.
#include "calibration/eeprom_tables.h"
