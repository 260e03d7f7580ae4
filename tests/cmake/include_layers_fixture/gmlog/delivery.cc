// Allowed: a program on the shared database plumbing.
#include "database/connection_string.h"
