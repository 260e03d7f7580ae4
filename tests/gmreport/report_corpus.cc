/*
 * Writes report i from arithmetic on i and probes alone, so equal arguments give equal reports;
 * probes must not be zero, since it is a divisor.
 */
#include "tests/gmreport/report_corpus.h"

#include <cstdio>

namespace gm::gmreport::test {

std::string numbered_probe(std::size_t i, std::size_t probes) {
  return std::to_string(2000000 + i % probes);
}

ReportText numbered_report(std::size_t i, std::size_t probes) {
  char date[96], factor[32];
  // Report 335 is dated 12-28-1990, report 336 01-01-1991.
  std::snprintf(date, sizeof date, "DATE %02zu-%02zu-%04zu   TIME 08:00", i / 28 % 12 + 1,
                i % 28 + 1, 1990 + i / 336);
  std::snprintf(factor, sizeof factor, "0.99%04zu", i % 10000);
  return ReportText().date(date).probe("HPT-4812A", numbered_probe(i, probes)).factor(0, 0, factor);
}

}  // namespace gm::gmreport::test
