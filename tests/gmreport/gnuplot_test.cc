// The pipe to gnuplot, against a stand-in on PATH that writes far more
// than a pipe holds to its standard error before it reads the script:
// gmreport must take the errors while the script is still going out, or
// each side waits for the other.
#include "gmreport/gnuplot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/spawner.h"
#include "tests/support/fake_spawner.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace gm::gmreport {
namespace {

// 256 KiB of errors first, then exit 0 only if the whole 1 MiB script came.
// The stand-in gives up after 20 s, so a deadlock ends as a failure.
const char kTalkativeGnuplot[] =
    "#!/bin/sh\n"
    "exec timeout 20 sh -c "
    "'head -c 262144 /dev/zero | tr \"\\0\" x >&2; test \"$(wc -c)\" -eq 1048576'\n";

TEST(Gnuplot, ScriptAndErrorsGoThroughTogether) {
  TempDir dir("gmreport-gnuplot");
  std::string stand_in = dir.write("gnuplot", kTalkativeGnuplot);
  ASSERT_EQ(::chmod(stand_in.c_str(), 0755), 0);
  ScopedEnvironment env;
  const char* path = std::getenv("PATH");
  env.set("PATH", dir.path() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));

  HostSpawner spawner;
  std::optional<Failure> failure = run_gnuplot(spawner, std::string(1 << 20, '#'));
  EXPECT_FALSE(failure) << failure->message;
}

// gnuplot is started without a shell, the script on its standard input;
// no gnuplot names the package to install, and a failed one its error.
TEST(Gnuplot, MissingOrFailingGnuplotIsSaidAsGnuplotHeaderSays) {
  FakeSpawner missing;
  missing.start_error = ENOENT;
  std::optional<Failure> failure = run_gnuplot(missing, "plot x\n");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status, kExitUnavailable);
  EXPECT_EQ(failure->message,
            "gnuplot not found; install the Debian package gnuplot-nox (apt-get install "
            "gnuplot-nox)");
  ASSERT_EQ(missing.runs.size(), 1u);
  EXPECT_EQ(missing.runs[0].argv, std::vector<std::string>{"gnuplot"});
  EXPECT_EQ(missing.runs[0].input, "plot x\n");

  FakeSpawner failing;
  failing.outcomes = {{1, "\n     ^\n\"-\" line 1: undefined variable: y\n\n"}};
  failure = run_gnuplot(failing, "plot y\n");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status, kExitSoftware);
  EXPECT_EQ(failure->message, "gnuplot failed: \"-\" line 1: undefined variable: y");

  FakeSpawner drawn;
  drawn.outcomes = {{0, "warning: empty y range\n"}};
  EXPECT_FALSE(run_gnuplot(drawn, "plot 1\n"));
}

// What a browser would show on hovering: gnuplot's names for its lines
// go, the image is named by what it shows, other titles stay.
TEST(Gnuplot, TidySvgDropsTheToolsHoverTexts) {
  std::string svg =
      "<svg>\n<title>Gnuplot</title>\n<desc>Produced by GNUPLOT</desc>\n"
      "<g id=\"gnuplot_plot_1a\" ><title>gnuplot_plot_1a</title>\n<path d='M0,0'/></g>\n"
      "<g><title>kept</title></g>\n</svg>\n";
  EXPECT_EQ(tidy_svg(svg, "Drift <of> probe 7"),
            "<svg>\n<title>Drift &lt;of&gt; probe 7</title>\n<desc>Produced by GNUPLOT</desc>\n"
            "<g id=\"gnuplot_plot_1a\" >\n<path d='M0,0'/></g>\n"
            "<g><title>kept</title></g>\n</svg>\n");
}

}  // namespace
}  // namespace gm::gmreport
