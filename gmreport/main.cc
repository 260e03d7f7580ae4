// gmreport: reads caldump's channel reports and shows, exports, compares,
// plots and archives them. See `gmreport --help`.
#include "gmreport/commands.h"

int main(int argc, char** argv) { return gm::gmreport::run_gmreport(argc, argv); }
