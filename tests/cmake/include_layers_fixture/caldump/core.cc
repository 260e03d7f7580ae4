// Up the layers: a program core that picks its own backend.
#include "hosts/open_serial_line.h"
