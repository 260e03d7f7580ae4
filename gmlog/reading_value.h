// What a MEASURE reply's eight characters say: a number in gauss, or a
// status ("OVERLOAD", "NO PROBE"), and the number in the log's unit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gm::gmlog {

enum class Unit { kGauss, kKilogauss, kMillitesla, kTesla };

// "G", "kG", "mT", "T"; nullopt for anything else.
std::optional<Unit> parse_unit(std::string_view name);
const char* unit_name(Unit unit);

struct ReadingValue {
  std::string status;           // "ok", "overload", "no_probe", "failed"
  std::optional<double> value;  // set when status is "ok"
};

// The reading in `raw` (the reply after its "MEc"), in `unit`. 1 G is
// 1e-3 kG, 0.1 mT, 1e-4 T; the conversion moves the decimal point in the
// text, so the value is the nearest double to the exact decimal (0.1 mT
// is 1 G exactly, not 1 G times a rounded 0.1). Anything that is neither
// a number nor a known status is "failed".
ReadingValue read_value(std::string_view raw, Unit unit);

// `value` in unit `from` given in unit `to`, by moving the decimal point
// of its shortest text as read_value() does (2.5 mT is 25 G exactly). Not
// a finite number: as it is.
double convert_value(double value, Unit from, Unit to);

}  // namespace gm::gmlog
