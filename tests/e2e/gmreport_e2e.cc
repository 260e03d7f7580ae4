/*
 * Runs the built gmreport and caldump as child processes in a test's directory, and makes reports
 * for them to work on. Reports come either from text composed with chosen factors, so that a test
 * can work out the changes by hand, or from a caldump run against a simulated meter. A gmreport
 * result goes back unjudged, since many tests expect a failure; a caldump run has its status
 * checked here.
 */
#include "tests/e2e/gmreport_e2e.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/gmreport/report_text.h"
#include "tests/support/built_program.h"
#include "tests/support/gmsim_server.h"

namespace gm::e2e {

ChildResult run_gmreport(const std::vector<std::string>& arguments, const std::string& directory,
                         const Environment& environment) {
  ChildSetup setup;
  setup.directory = directory;
  setup.environment = {{"XDG_DATA_HOME", directory + "/xdg"}};
  setup.environment.insert(setup.environment.end(), environment.begin(), environment.end());
  std::vector<std::string> argv = {built_program("gmreport")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_child(argv, setup);
}

void write_archive_reports(const TempDir& dir) {
  using gmreport::test::ReportText;
  dir.write("1990.dat", ReportText().factor(0, 0, "0.998100").factor(3, 2, "1.000430").text());
  // Each report starts again from the built-in factors, so 1.000430 is repeated: left out, that
  // pair would drop to 1.000000, a change of -430 ppm.
  dir.write("1991.dat", ReportText()
                            .date("DATE 05-20-1991   TIME 10:00")
                            .factor(0, 0, "0.998300")  // +200 ppm at 30000.0
                            .factor(0, 1, "0.999950")  // -50 ppm
                            .factor(3, 2, "1.000430")
                            .text());
  dir.write("1992.dat", ReportText()
                            .channel('2')
                            .date("DATE 06-01-1992   TIME 08:30")
                            .factor(0, 0, "0.998300")
                            .factor(0, 1, "0.999950")
                            .factor(3, 2, "1.000400")  // -30 ppm at 300.0
                            .text());
  dir.write("other.dat", ReportText().probe("HPS-71", "5").text());
}

bool unload_reports(const std::string& description, const std::string& directory,
                    const std::vector<std::string>& names, bool over_pty) {
  // Declared outside the branch so that the simulated meter outlives it and still serves the
  // device while caldump runs below.
  std::optional<GmsimServer> sim;
  std::vector<std::string> argv = {built_program("caldump")};
  if (over_pty) {
    sim.emplace(std::vector<std::string>{description});
    argv.push_back("--device=" + sim->where());
  } else {
    argv.push_back("--sim=" + description);
  }
  for (const char* word : {"COM1", "9600", "N", "1"}) argv.push_back(word);
  argv.insert(argv.end(), names.begin(), names.end());
  argv.push_back("N");
  ChildResult result = run_child(argv, program_setup(directory));
  // EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value; the caller
  // stops on false.
  EXPECT_EQ(result.status, 0) << result.err;
  return result.status == 0;
}

}  // namespace gm::e2e
