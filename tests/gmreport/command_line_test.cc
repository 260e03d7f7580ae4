// gmreport's command line: what each command accepts, and the words of
// every usage error.
#include "gmreport/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace gm::gmreport {
namespace {

// Builds an argv like the one main() gets. The pointers lead into `words`, which is taken by value
// to be writable and dies on return. The tests read the Invocation after that, so it must own its
// strings.
Invocation parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  static std::string program = "gmreport";
  argv.push_back(program.data());
  for (std::string& w : words) argv.push_back(w.data());
  // The closing null is part of the argv convention but not of argc, hence size() - 1 below.
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

TEST(CommandLine, Commands) {
  Invocation diff = parse({"diff", "--tolerance", "2.5", "old.dat", "new.dat"});
  EXPECT_EQ(diff.error, "");
  EXPECT_EQ(diff.command, Command::kDiff);
  EXPECT_EQ(diff.tolerance_ppm, 2.5);
  EXPECT_EQ(diff.operands, (std::vector<std::string>{"old.dat", "new.dat"}));

  Invocation exported = parse({"export", "a.dat", "--format=csv", "-o", "out.csv", "--", "-b"});
  EXPECT_EQ(exported.error, "");
  EXPECT_EQ(exported.format, ExportFormat::kCsv);
  EXPECT_EQ(exported.output, "out.csv");
  EXPECT_EQ(exported.operands, (std::vector<std::string>{"a.dat", "-b"}));

  Invocation history = parse({"history", "--meter=7400-0815", "--channel", "2", "--table=chan_lin3",
                              "--wait=0.25", "--format=json"});
  EXPECT_EQ(history.error, "");
  EXPECT_EQ(history.meter, "7400-0815");
  EXPECT_EQ(history.channel, 2);
  EXPECT_EQ(history.table, 7u);
  EXPECT_EQ(history.wait.count(), 250);
  EXPECT_EQ(history.listing, ListingFormat::kJson);

  Invocation list = parse({"archive", "list", "--since=2024-02-29", "--meter", "B/7"});
  EXPECT_EQ(list.error, "");
  EXPECT_EQ(list.since, "2024-02-29");
  EXPECT_EQ(list.meter, "B/7");
  EXPECT_EQ(list.listing, ListingFormat::kText);

  Invocation copy = parse({"archive", "copy", "--to", "postgresql://lab@db/calibrations"});
  EXPECT_EQ(copy.command, Command::kArchiveCopy);
  EXPECT_EQ(copy.to, "postgresql://lab@db/calibrations");

  // history draws its plot to --output, or to --plot, its older name.
  for (const char* option : {"--output", "--plot", "-o"}) {
    SCOPED_TRACE(option);
    Invocation drawn = parse({"history", "--probe=7", option, "drift.svg"});
    EXPECT_EQ(drawn.error, "");
    EXPECT_EQ(drawn.output, "drift.svg");
  }
  EXPECT_EQ(parse({"plot", "a", "-o", "a.svg", "--view", "overlay"}).view, FactorView::kOverlay);
  EXPECT_EQ(parse({"html", "a", "--view=deviation"}).view, FactorView::kDeviation);
  EXPECT_EQ(parse({"plot", "a", "-o", "a.svg"}).view, std::nullopt);

  // show and html: stored reports beside the files, in the order given.
  Invocation stored = parse({"show", "a.dat", "--id=3", "--id", "7", "--db=x.sqlite"});
  EXPECT_EQ(stored.error, "");
  EXPECT_EQ(stored.operands, (std::vector<std::string>{"a.dat"}));
  EXPECT_EQ(stored.ids, (std::vector<long long>{3, 7}));
  EXPECT_EQ(stored.db, "x.sqlite");
  EXPECT_EQ(parse({"html", "--id=12", "-o", "p.html"}).ids, (std::vector<long long>{12}));

  Invocation show = parse({"archive", "show", "12", "--db=x.sqlite"});
  EXPECT_EQ(show.command, Command::kArchiveShow);
  EXPECT_EQ(show.id, 12);
  EXPECT_EQ(show.db, "x.sqlite");

  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"show", "--version"}).version);
}

TEST(CommandLine, UsageErrors) {
  const struct {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"archive"}, "archive needs a command: add, list, show, export or copy"},
      {{"archive", "copy"}, "archive copy needs --to=ARCHIVE"},
      {{"archive", "copy", "--meter=A", "--to=b"}, "--meter is not an option of archive copy"},
      {{"archive", "add", "--meter=bench 7", "a"},
       "--meter takes a meter id (1 to 64 visible characters, no spaces), not 'bench 7'"},
      {{"archive", "add", "--meter=", "a"},
       "--meter takes a meter id (1 to 64 visible characters, no spaces), not ''"},
      {{"archive", "list", "--format=csv"},
       "archive list writes a table, or JSON with --format=json; not csv"},
      {{"archive", "list", "--since=2023-02-29"},
       "--since takes a date, YYYY-MM-DD, not '2023-02-29'"},  // not a leap year
      {{"archive", "list", "--since=1900-02-29"},
       "--since takes a date, YYYY-MM-DD, not '1900-02-29'"},  // century years only by 400
      {{"archive", "list", "--since=2024-13-01"},
       "--since takes a date, YYYY-MM-DD, not '2024-13-01'"},
      {{"archive", "list", "--since=24-01-01"}, "--since takes a date, YYYY-MM-DD, not '24-01-01'"},
      {{"history", "--meter=A", "--channel=4"},
       "--channel takes a channel number, 1 to 3, not '4'"},
      {{"history", "--meter=A"}, "history needs --probe=SERIAL, or --meter=ID with --channel=N"},
      {{"history", "--probe=1", "--meter=A", "--channel=1"},
       "history takes --probe=SERIAL or --meter=ID --channel=N, not both"},
      {{"history", "--probe=1", "--table=chan_freq"},
       "--table=chan_freq is a table of the meter; history --probe shows the probe's own tables "
       "(probe_lin, probe_freq)"},
      {{"history", "--meter=A", "--channel=1", "--table=probe_lin"},
       "--table=probe_lin is a table of the probe; history --meter shows the meter's own tables"},
      {{"archive", "drop"}, "unknown archive command 'drop'"},
      {{"show"}, "show takes one or more report files or --id=ID"},
      {{"html", "--db=a.sqlite"}, "html takes one or more report files or --id=ID"},
      {{"show", "--id=0"}, "--id takes an archive id (a number from archive list), not '0'"},
      {{"show", "--id=3x"}, "--id takes an archive id (a number from archive list), not '3x'"},
      {{"export", "--format=csv", "--id=3"}, "--id is not an option of export"},
      {{"diff", "a"}, "diff takes two report files, OLD and NEW"},
      {{"export", "a"}, "export needs --format=json or --format=csv"},
      {{"export", "--format=xml", "a"}, "--format takes json or csv, not 'xml'"},
      {{"plot", "a"}, "plot needs --output=OUT.svg or --output=OUT.png"},
      {{"diff", "--tolerance=-1", "a", "b"},
       "--tolerance takes a number of ppm, 0 or more, not '-1'"},
      {{"diff", "--tolerance=1e", "a", "b"},
       "--tolerance takes a number of ppm, 0 or more, not '1e'"},
      {{"show", "--tolerance=3", "a"}, "--tolerance is not an option of show"},
      {{"history"}, "history needs --probe=SERIAL, or --meter=ID with --channel=N"},
      {{"history", "--probe=HX-1"}, "--probe takes a probe serial number, not 'HX-1'"},
      {{"archive", "show", "0"},
       "archive show takes an archive id (a number from archive list), not '0'"},
      {{"archive", "list", "extra"}, "archive list takes no operands"},
      {{"show", "--bogus", "a"}, "unknown option --bogus"},
      {{"show", "--help=yes", "a"}, "option --help takes no value"},
      {{"show", "-q", "a"}, "unknown option -q"},
      {{"export", "a", "--output"}, "option --output needs a value"},
      {{"plot", "--view=stacked", "a", "-o", "a.svg"},
       "--view takes deviation or overlay, not 'stacked'"},
      {{"show", "--view=overlay", "a"}, "--view is not an option of show"},
      {{"history", "--probe=1", "--output=a.svg", "--plot=b.svg"},
       "history draws one plot: give --output or --plot, not both"},
      {{"history", "--probe=1", "--table=lin"},
       "--table takes one of probe_lin, probe_freq, chan_freq, chan_match, chan_rev, chan_lin1, "
       "chan_lin2, chan_lin3, chan_lin4, chan_lin5, chan_lin6, chan_lin7, not 'lin'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(parse(c.words).error, c.error);
  }
}

// "gmreport COMMAND --help": the command's line of the usage and only the
// options it takes.
TEST(CommandLine, HelpOfOneCommand) {
  EXPECT_EQ(parse({"plot", "--help"}).command_name, "plot");
  EXPECT_EQ(parse({"archive", "list", "-h"}).command_name, "archive list");
  EXPECT_EQ(parse({"--help"}).command_name, "");
  const struct {
    const char* command;
    const char* usage;
    std::vector<std::string> options;
  } cases[] = {
      {"plot",
       "Usage: gmreport plot FILE... --output=OUT.svg|OUT.png\n  one panel per table",
       {"output", "view", "help", "version"}},
      {"show",
       "Usage: gmreport show FILE... [--id=ID]...\n  channel, date, probe",
       {"id", "db", "wait", "help", "version"}},
      {"archive export",
       "Usage: gmreport archive export ID\n  a stored report's file",
       {"output", "db", "wait", "help", "version"}},
      {"history",
       "Usage: gmreport history --probe=SERIAL [--output=OUT.svg|OUT.png]\n",
       {"output", "format", "db", "meter", "channel", "probe", "table", "plot", "wait", "help",
        "version"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string help = command_usage_text(c.command);
    EXPECT_EQ(help.rfind(c.usage, 0), 0u) << help;
    // The long name of every option entry: a line whose first character
    // but blanks, within its first seven columns, is a dash.
    std::vector<std::string> options;
    std::istringstream lines(help.substr(help.find("\nOptions:\n")));
    for (std::string line; std::getline(lines, line);) {
      std::size_t first = line.find_first_not_of(' ');
      std::size_t dashes = line.find("--");
      if (first > 6 || line[first] != '-' || dashes == std::string::npos) continue;
      options.push_back(line.substr(dashes + 2, line.find_first_of("= ", dashes) - dashes - 2));
    }
    std::sort(options.begin(), options.end());
    std::vector<std::string> expected = c.options;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(options, expected) << help;
  }
}

}  // namespace
}  // namespace gm::gmreport
