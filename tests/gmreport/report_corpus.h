// Many distinct channel reports, for tests and benchmarks that need an
// archive of some size: report i is unloaded on its own day (08:00, one
// day after another from 1990-01-01, 28 days a month), by probe
// 2000000 + i % probes, with a probe linearity factor that follows i.
#pragma once

#include <cstddef>
#include <string>

#include "tests/gmreport/report_text.h"

namespace gm::gmreport::test {

ReportText numbered_report(std::size_t i, std::size_t probes);

// The serial of the probe of report i.
std::string numbered_probe(std::size_t i, std::size_t probes);

}  // namespace gm::gmreport::test
