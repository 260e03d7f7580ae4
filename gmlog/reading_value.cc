#include "gmlog/reading_value.h"

#include <cstdlib>

namespace gm::gmlog {

std::optional<Unit> parse_unit(std::string_view name) {
  if (name == "G") return Unit::kGauss;
  if (name == "kG") return Unit::kKilogauss;
  if (name == "mT") return Unit::kMillitesla;
  if (name == "T") return Unit::kTesla;
  return std::nullopt;
}

const char* unit_name(Unit unit) {
  switch (unit) {
    case Unit::kGauss:
      return "G";
    case Unit::kKilogauss:
      return "kG";
    case Unit::kMillitesla:
      return "mT";
    case Unit::kTesla:
      return "T";
  }
  return "G";
}

namespace {

// Powers of ten a value in gauss is divided by.
int unit_exponent(Unit unit) {
  switch (unit) {
    case Unit::kGauss:
      return 0;
    case Unit::kKilogauss:
      return 3;
    case Unit::kMillitesla:
      return 1;
    case Unit::kTesla:
      return 4;
  }
  return 0;
}

}  // namespace

ReadingValue read_value(std::string_view raw, Unit unit) {
  if (raw == "OVERLOAD") return {"overload", std::nullopt};
  if (raw == "NO PROBE") return {"no_probe", std::nullopt};
  // Blanks, a sign, digits with at most one point, and nothing else.
  std::size_t at = raw.find_first_not_of(' ');
  if (at == std::string_view::npos) return {"failed", std::nullopt};
  std::string digits;
  bool negative = false;
  if (raw[at] == '+' || raw[at] == '-') negative = raw[at++] == '-';
  int point = -1, count = 0;
  for (; at < raw.size(); ++at) {
    char c = raw[at];
    if (c == '.' && point < 0) {
      point = count;
    } else if (c >= '0' && c <= '9') {
      digits += c;
      ++count;
    } else {
      return {"failed", std::nullopt};
    }
  }
  if (digits.empty()) return {"failed", std::nullopt};
  int decimals = (point < 0 ? 0 : count - point) + unit_exponent(unit);
  std::string text = std::string(negative ? "-" : "") + digits + "e-" + std::to_string(decimals);
  return {"ok", std::strtod(text.c_str(), nullptr)};
}

}  // namespace gm::gmlog
