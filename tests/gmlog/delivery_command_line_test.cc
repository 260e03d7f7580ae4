// The delivery commands' words (push, db init, runs, pull) and options:
// what each needs, and --to, --from kept to the commands that take them.
#include <gtest/gtest.h>

#include <vector>

#include "gmlog/command_line.h"

namespace gm::gmlog {
namespace {

GmlogCommandLine parse(std::vector<const char*> words) {
  words.insert(words.begin(), "gmlog");
  return parse_gmlog_command_line(static_cast<int>(words.size()), words.data(), "/dev/ttyS0");
}

TEST(DeliveryCommandLine, EachCommandWithWhatItTakes) {
  GmlogCommandLine push = parse(
      {"push", "a.csv", "b.csv", "--to=service=lab", "--to", "host=db dbname=f", "--meter=7400-W"});
  ASSERT_EQ(push.error, "");
  EXPECT_EQ(push.command, Command::kPush);
  EXPECT_EQ(push.logs, (std::vector<std::string>{"a.csv", "b.csv"}));
  EXPECT_EQ(push.targets, (std::vector<std::string>{"service=lab", "host=db dbname=f"}));
  EXPECT_EQ(push.meter, "7400-W");

  GmlogCommandLine init = parse({"db", "init", "--to=service=lab"});
  ASSERT_EQ(init.error, "");
  EXPECT_EQ(init.command, Command::kDbInit);

  GmlogCommandLine runs =
      parse({"runs", "--from=service=lab", "--format=json", "--since=2027-01-01"});
  ASSERT_EQ(runs.error, "");
  EXPECT_EQ(runs.command, Command::kRuns);
  EXPECT_TRUE(runs.runs_json);
  EXPECT_EQ(runs.since, "2027-01-01");

  GmlogCommandLine pull = parse(
      {"pull", "6038ed75-ca04-4c1d-a090-91c8dec9aec8", "--from=service=lab", "--output=run.csv"});
  ASSERT_EQ(pull.error, "");
  EXPECT_EQ(pull.command, Command::kPull);
}

TEST(DeliveryCommandLine, WhatIsMissingOrMisplacedIsAUsageError) {
  struct Case {
    std::vector<const char*> words;
    const char* error;
  };
  const Case cases[] = {
      {{"push", "--to=service=lab"}, "push needs a log file"},
      {{"push", "a.csv"}, "push needs --to=TARGET"},
      {{"db", "--to=service=lab"}, "db wants init: gmlog db init --to=TARGET"},
      {{"db", "init"}, "db needs --to=TARGET"},
      {{"runs"}, "runs needs --from=TARGET"},
      {{"runs", "--from=service=lab", "--format=csv"},
       "runs: --format wants json or text, not \"csv\""},
      {{"pull", "--from=service=lab", "--output=r.csv"},
       "pull takes one run id (gmlog runs lists them)"},
      {{"pull", "R", "--from=service=lab"}, "pull needs --output=FILE"},
      {{"stats", "a.csv", "--to=service=lab"}, "--to and --meter go with push and db init"},
      {{"stats", "a.csv", "--from=service=lab"}, "--from and --since go with runs and pull"},
      // Delivery during a run is not there yet: refused, never ignored.
      {{"--sim", "--output=a.csv", "--to=service=lab"},
       "--to is not taken while logging yet; log to a file, then: gmlog push FILE --to=TARGET"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.words).error, c.error) << c.words.front();
  }
}

}  // namespace
}  // namespace gm::gmlog
