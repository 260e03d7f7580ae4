// Allowed: the database plumbing on the exit statuses.
#include "common/cli/exit_status.h"
