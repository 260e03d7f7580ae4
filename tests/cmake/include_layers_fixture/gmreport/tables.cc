// Across: the report reader sharing the writer's table text.
#include "calibration/channel_report_text.h"
