// How far a factor moved between two calibrations, in parts per million
// of the nominal factor 1.0: (new - old) x 1e6. The reports give factors
// to six decimals, so the change is a whole number of ppm, worked out
// exactly from the digits as written.
#pragma once

#include <optional>

#include "gmreport/report.h"

namespace gm::gmreport {

// The change from `before` to `after` in ppm; nullopt when either is
// not finite.
std::optional<double> change_ppm(const Factor& before, const Factor& after);

// Whether the factor moved by more than `tolerance_ppm`. Exactly at the
// tolerance is no move. A non-finite factor moved unless both are the
// same non-finite value (two NaNs are the same).
bool moved(const Factor& before, const Factor& after, double tolerance_ppm);

// "+200", "-15", "0"; "n/a" for nullopt.
std::string ppm_text(std::optional<double> ppm);

}  // namespace gm::gmreport
