// Up the layers: the shared readers knowing the program that uses them.
#include "caldump/eeprom_readout.h"
