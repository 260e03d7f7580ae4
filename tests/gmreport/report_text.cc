/*
 * Builds the text of a channel report from a fixed table of sections plus the few values a test
 * sets. The setters only store header text and factor overrides in the object and return it, so
 * calls can be chained; where two set the same value, the later one counts. lines() then walks the
 * section table and lays out the report, and text() joins its result with line ends. Nothing is
 * laid out earlier, so one object can be changed and rendered again.
 */
#include "tests/gmreport/report_text.h"

namespace gm::gmreport::test {

// Built on the first call and shared afterwards, so the reference stays valid for later callers.
// Positions in this list are the zero-based indexes that factor() takes: section 3, pair 4 is
// "30000.0" under METER RANGE MATCHING FACTORS. Reordering entries would shift the overrides in
// the tests.
const std::vector<SectionText>& report_sections() {
  static const std::vector<SectionText> kSections = {
      {"PROBE LINEARITY FACTORS",
       8,
       {"30000.0",  "27000.0",  "24000.0",  "21000.0",  "18000.0",  "15000.0",  "12000.0",
        "10000.0",  "9000.0",   "8000.0",   "7000.0",   "6000.0",   "5000.0",   "4000.0",
        "3000.0",   "2000.0",   "1000.0",   "300.0",    "30.0",     "0.0",      "-30.0",
        "-300.0",   "-1000.0",  "-2000.0",  "-3000.0",  "-4000.0",  "-5000.0",  "-6000.0",
        "-7000.0",  "-8000.0",  "-9000.0",  "-10000.0", "-12000.0", "-15000.0", "-18000.0",
        "-21000.0", "-24000.0", "-27000.0", "-30000.0"}},
      {"PROBE FREQUENCY FACTORS",
       8,
       {"50.0", "100.0", "200.0", "500.0", "1000.0", "2000.0", "5000.0", "10000.0", "15000.0",
        "20000.0", "25000.0", "30000.0", "35000.0", "40000.0", "45000.0", "50000.0"}},
      {"METER FREQUENCY FACTORS",
       8,
       {"20.0",    "25.0",    "30.0",    "35.0",    "40.0",    "45.0",    "50.0",
        "60.0",    "70.0",    "80.0",    "100.0",   "150.0",   "200.0",   "250.0",
        "300.0",   "350.0",   "400.0",   "450.0",   "500.0",   "600.0",   "700.0",
        "800.0",   "900.0",   "1000.0",  "2000.0",  "3000.0",  "4000.0",  "5000.0",
        "7000.0",  "10000.0", "15000.0", "20000.0", "25000.0", "30000.0", "35000.0",
        "40000.0", "45000.0", "50000.0", "55000.0", "60000.0", "75000.0"}},
      {"METER RANGE MATCHING FACTORS",
       9,
       {"3.0", "30.0", "300.0", "3000.0", "30000.0", "300000.0", "3000000.0"}},
      {"METER REVERSIBILITY FACTORS",
       10,
       {"-3.0", "-30.0", "-300.0", "-3000.0", "-30000.0", "-300000.0", "-3000000.0"}},
      {"METER LINEARITY FACTORS - 3G RANGE",
       8,
       {"0.3", "0.6", "0.9", "1.2", "1.5", "1.8", "2.1", "2.4", "2.7", "3.0", "3.3"}},
      {"METER LINEARITY FACTORS - 30G RANGE",
       8,
       {"3.0", "6.0", "9.0", "12.0", "15.0", "18.0", "21.0", "24.0", "27.0", "30.0", "33.0"}},
      {"METER LINEARITY FACTORS - 300G RANGE",
       8,
       {"30.0", "60.0", "90.0", "120.0", "150.0", "180.0", "210.0", "240.0", "270.0", "300.0",
        "330.0"}},
      {"METER LINEARITY FACTORS - 3kG RANGE",
       8,
       {"300.0", "600.0", "900.0", "1200.0", "1500.0", "1800.0", "2100.0", "2400.0", "2700.0",
        "3000.0", "3300.0"}},
      {"METER LINEARITY FACTORS - 30kG RANGE",
       8,
       {"3000.0", "6000.0", "9000.0", "12000.0", "15000.0", "18000.0", "21000.0", "24000.0",
        "27000.0", "30000.0", "33000.0"}},
      {"METER LINEARITY FACTORS - 300kG RANGE",
       9,
       {"30000.0", "60000.0", "90000.0", "120000.0", "150000.0", "180000.0", "210000.0", "240000.0",
        "270000.0", "300000.0", "330000.0"}},
      {"METER LINEARITY FACTORS - 3MG RANGE",
       9,
       {"300000.0", "600000.0", "900000.0", "1200000.0", "1500000.0", "1800000.0", "2100000.0",
        "2400000.0", "2700000.0", "3000000.0", "3300000.0"}},
  };
  return kSections;
}

// Takes the printed character, '2' and not 2, and puts it into the first line unchecked.
ReportText& ReportText::channel(char digit) {
  channel_ = digit;
  return *this;
}

ReportText& ReportText::date(const std::string& line) {
  date_ = line;
  return *this;
}

ReportText& ReportText::probe(const std::string& model, const std::string& serial) {
  model_ = model;
  serial_ = serial;
  return *this;
}

ReportText& ReportText::no_probe() { return probe("no probe connected", " "); }

// The text is kept as given, not parsed as a number, so a test can print "nan" or a factor with
// other digits. An index pair outside the table is stored but never printed.
ReportText& ReportText::factor(std::size_t section, std::size_t pair, const std::string& text) {
  factors_[{section, pair}] = text;
  return *this;
}

// Overwrites single factors set earlier in the section, so set an exception after this call. The
// section must be below 12, because it indexes the table directly.
ReportText& ReportText::section_factors(std::size_t section, const std::string& text) {
  for (std::size_t k = 0; k < report_sections()[section].nominals.size(); ++k) {
    factor(section, k, text);
  }
  return *this;
}

std::vector<std::string> ReportText::lines() const {
  // The first literal is wrapped in std::string because a literal plus a char would be pointer
  // arithmetic, not joining.
  std::vector<std::string> lines = {std::string("GAUSSMETER CHANNEL-") + channel_, date_,
                                    "PROBE MODEL: " + model_ + "  PROBE SERIAL: " + serial_, ""};
  const std::vector<SectionText>& sections = report_sections();
  for (std::size_t s = 0; s < sections.size(); ++s) {
    // Blank lines separate sections, with none after the last. The count is 4 header lines, 12
    // titles, 12 blanks below them, 11 separators and 187 pairs: 226.
    if (s > 0) lines.push_back("");
    lines.push_back(sections[s].title);
    lines.push_back("");
    for (std::size_t k = 0; k < sections[s].nominals.size(); ++k) {
      const std::string& nominal = sections[s].nominals[k];
      std::size_t width = static_cast<std::size_t>(sections[s].width);
      // Right-aligns the nominal: "3.0" at width 9 gets six leading spaces. The size test keeps
      // the unsigned subtraction from wrapping when a nominal is wider than its field.
      std::string field =
          nominal.size() < width ? std::string(width - nominal.size(), ' ') + nominal : nominal;
      // The map holds only what a test changed; a pair without an entry prints 1.000000.
      auto given = factors_.find({s, k});
      lines.push_back(field + " " + (given == factors_.end() ? "1.000000" : given->second));
    }
  }
  return lines;
}

std::string ReportText::text(const char* line_end) const { return join_lines(lines(), line_end); }

// The last line gets its ending too: "a" and "b" with "\n" give "a\nb\n", and an empty list gives
// an empty string.
std::string join_lines(const std::vector<std::string>& lines, const char* line_end) {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  return text;
}

}  // namespace gm::gmreport::test
