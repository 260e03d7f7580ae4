// Channel reports for tests, written from the report format as its
// description gives it, by hand: the header lines, the twelve section
// titles, the nominal values of every section as the file prints them and
// the field width of each section. Nothing here comes from gmreport's
// tables or from caldump.
//
//   ReportText r;                         // channel 1, a probe, every factor 1.000000
//   r.factor(0, 0, "0.998100");           // section 1 (probe linearity), pair 0
//   std::string text = r.text();          // 226 lines, CR LF
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gm::gmreport::test {

struct SectionText {
  std::string title;
  int width;                          // the nominal field width: 8, 9 or 10
  std::vector<std::string> nominals;  // as printed, without the padding
};

// The twelve sections in file order.
const std::vector<SectionText>& report_sections();

class ReportText {
 public:
  ReportText& channel(char digit);
  ReportText& date(const std::string& line);  // the whole second line
  ReportText& probe(const std::string& model, const std::string& serial);
  ReportText& no_probe();  // "no probe connected" and " "
  ReportText& factor(std::size_t section, std::size_t pair, const std::string& text);
  // Every factor of `section`.
  ReportText& section_factors(std::size_t section, const std::string& text);

  std::vector<std::string> lines() const;  // without line ends
  std::string text(const char* line_end = "\r\n") const;

 private:
  char channel_ = '1';
  std::string date_ = "DATE 05-14-1990   TIME 09:05";
  std::string model_ = "HPT-4812A";
  std::string serial_ = "1042387";
  std::map<std::pair<std::size_t, std::size_t>, std::string> factors_;
};

// `lines` joined, each followed by `line_end`.
std::string join_lines(const std::vector<std::string>& lines, const char* line_end = "\r\n");

}  // namespace gm::gmreport::test
