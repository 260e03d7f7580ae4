// Allowed: the wiring knows the meter.
#include "meter/sim_line.h"
