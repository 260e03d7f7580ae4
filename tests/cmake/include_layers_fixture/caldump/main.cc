// Allowed: only main asks hosts/ for backends.
#include "hosts/open_serial_line.h"
