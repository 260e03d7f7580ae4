// Across: the report reader sharing the writer's code.
#include "caldump/report_files.h"
