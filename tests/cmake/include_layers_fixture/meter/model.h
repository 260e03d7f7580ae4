// Allowed: the meter on the interfaces.
#include "platform/serial_line.h"
