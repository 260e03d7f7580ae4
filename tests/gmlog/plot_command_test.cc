// gmlog plot on a store held in memory and a stand-in for gnuplot: the
// script's file, gnuplot's picture renamed into place, and what each
// failure leaves (plot_command.h). The log itself is a real file, read
// as every gmlog command reads one.
#include "gmlog/plot_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "common/cli/exit_status.h"
#include "tests/support/fake_file_store.h"
#include "tests/support/fake_spawner.h"
#include "tests/support/temp_dir.h"

namespace gm::gmlog {
namespace {

// Two readings of one channel, written by hand from records.h.
const char kLog[] =
    "# gmlog field log\n"
    "# device: sim\n"
    "# unit: G\n"
    "type,seq,channel,channel_seq,utc,t,round_trip,raw,value,unit,status,end_utc,end_t,reason,"
    "kind,detail\n"
    "reading,1,1,1,2027-01-02T13:00:00.000000Z,0.0,0.026,   +2.00,2.0,G,ok,,,,,\n"
    "reading,2,1,2,2027-01-02T13:00:00.500000Z,0.5,0.026,   +4.00,4.0,G,ok,,,,,\n"
    "# stop utc: 2027-01-02T13:00:01.000000Z\n"
    "# stop reason: count reached\n";

const char kPartial[] = "out/field.svg.part.svg";

struct Plot {
  TempDir dir{"gmlog-plot-command"};
  FakeFileStore files;
  FakeSpawner gnuplot;
  std::string script;  // what the script's file held while gnuplot ran

  Plot() {
    files.put("out/field.svg", "old");
    // gnuplot draws the picture where the script says.
    gnuplot.child = [this](const FakeSpawner::Run& run) {
      script = files.content(run.argv.at(1)).value_or("(no script)");
      files.put(kPartial, "<svg/>");
    };
  }
  int run(std::string* errors) {
    GmlogCommandLine c;
    c.logs = {dir.write("a.csv", kLog)};
    c.output = "out/field.svg";
    testing::internal::CaptureStderr();
    int status = plot_logs(c, files, gnuplot);
    *errors = testing::internal::GetCapturedStderr();
    return status;
  }
  // The effects with the script's random name shown as SCRIPT.
  std::vector<std::string> effects() const {
    const std::regex temporary(R"(/tmp/gmlog-plot\.[A-Za-z0-9]{6})");
    std::vector<std::string> effects;
    for (const std::string& effect : files.effects()) {
      effects.push_back(std::regex_replace(effect, temporary, "SCRIPT"));
    }
    return effects;
  }
};

TEST(PlotCommand, GnuplotDrawsBesideTheOutputWhichIsSyncedAndRenamed) {
  Plot p;
  std::string errors;
  ASSERT_EQ(p.run(&errors), 0) << errors;
  EXPECT_EQ(errors, "");
  ASSERT_EQ(p.gnuplot.runs.size(), 1u);
  const std::vector<std::string>& argv = p.gnuplot.runs[0].argv;
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_EQ(argv[0], "gnuplot");
  EXPECT_NE(p.script.find("set output 'out/field.svg.part.svg'"), std::string::npos) << p.script;
  std::vector<std::string> effects = p.effects();
  ASSERT_EQ(effects.size(), 7u) << testing::PrintToString(effects);
  EXPECT_EQ(effects[0], "create SCRIPT");
  EXPECT_EQ(effects[1], "write SCRIPT " + std::to_string(p.script.size()));
  EXPECT_EQ(std::vector<std::string>(effects.begin() + 2, effects.end()),
            (std::vector<std::string>{
                "close SCRIPT", "remove SCRIPT", "sync out/field.svg.part.svg",
                "rename out/field.svg.part.svg out/field.svg", "sync directory out"}));
  EXPECT_EQ(p.files.content("out/field.svg"), "<svg/>");
  EXPECT_EQ(p.files.names(), std::vector<std::string>{"out/field.svg"});
}

// Each way the drawing fails: its status and line (README: 69 without
// gnuplot, 70 when it fails), the script and the picture removed, the
// old output kept.
TEST(PlotCommand, FailedDrawingLeavesTheOldOutputAndNoFiles) {
  const struct {
    const char* what;
    int start_error;
    ChildOutcome outcome;
    const char* failing_effect;
    int status;
    const char* line;
  } cases[] = {
      {"no gnuplot",
       ENOENT,
       {},
       nullptr,
       kExitUnavailable,
       "gmlog: cannot run gnuplot: No such file or directory; install it (apt-get install "
       "gnuplot-nox)\n"},
      {"gnuplot fails",
       0,
       {1, "warning: empty x range\n\"/tmp/s\" line 9: bad\n"},
       nullptr,
       kExitSoftware,
       "gmlog: gnuplot failed: \"/tmp/s\" line 9: bad\n"},
      {"rename fails",
       0,
       {0, ""},
       "rename",
       kExitCantCreate,
       "gmlog: cannot create out/field.svg: Permission denied\n"},
      {"sync fails",
       0,
       {0, ""},
       "sync",
       kExitCantCreate,
       "gmlog: cannot create out/field.svg: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Plot p;
    p.gnuplot.start_error = c.start_error;
    p.gnuplot.outcomes = {c.outcome};
    if (c.failing_effect != nullptr) p.files.fail(c.failing_effect, EACCES);
    std::string errors;
    EXPECT_EQ(p.run(&errors), c.status);
    EXPECT_EQ(errors, c.line);
    EXPECT_EQ(p.files.content("out/field.svg"), "old");
    EXPECT_EQ(p.files.names(), std::vector<std::string>{"out/field.svg"});
  }
}

}  // namespace
}  // namespace gm::gmlog
