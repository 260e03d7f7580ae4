/*
 * Turns a reading's raw text into a status and a number in a given unit, and moves numbers between
 * units. Both paths shift the decimal exponent in text and let strtod round once, instead of
 * multiplying or dividing doubles. The shifts come from one table of powers of ten relative to
 * gauss.
 */
#include "gmlog/reading_value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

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
  // The sign is stepped over here, so a second sign, or a blank after it, fails in the loop below.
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
  // The digits are read as a whole number and scaled once: "-12.34" in kG has 2 decimals plus 3,
  // giving "-1234e-5", which is -0.01234. The sum cannot be negative, so the fixed "e-" holds.
  int decimals = (point < 0 ? 0 : count - point) + unit_exponent(unit);
  std::string text = std::string(negative ? "-" : "") + digits + "e-" + std::to_string(decimals);
  return {"ok", std::strtod(text.c_str(), nullptr)};
}

double convert_value(double value, Unit from, Unit to) {
  if (from == to || !std::isfinite(value)) return value;
  // "d.ddde+XX", the shortest text that reads back as `value`.
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  if (error != std::errc()) return value;
  std::string digits(text, end);
  std::size_t e = digits.find('e');
  // Through gauss by exponents alone: 1.5 kG to mT is "1.5e+00" with 0 + 3 - 1, so "1.5e2", 150.
  int exponent = std::atoi(digits.c_str() + e + 1) + unit_exponent(from) - unit_exponent(to);
  digits.resize(e);
  digits += "e" + std::to_string(exponent);
  return std::strtod(digits.c_str(), nullptr);
}

}  // namespace gm::gmlog
