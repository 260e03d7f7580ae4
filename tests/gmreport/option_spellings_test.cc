// Every spelling of an option that gmreport's command line accepts, as
// getopt_long's GNU rules have taken them since the first release: the
// long name or any unique prefix of it, its value after "=" or as the
// next word (whatever that word is), -o with its value in the same word
// or the next, -h and -V alone or clustered, options anywhere among the
// operands, "--" ending them. A script written against one of these must
// keep working, so a change of parser keeps this table passing unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gmreport/command_line.h"

namespace gm::gmreport {
namespace {

Invocation parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  static std::string program = "gmreport";
  argv.push_back(program.data());
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

// What a parse settled, in one line: the command, its operands and each
// option that was set, or the usage error.
std::string settled(const Invocation& in) {
  if (!in.error.empty()) return "error: " + in.error;
  std::string text = in.command_name.empty() ? "(none)" : in.command_name;
  for (const std::string& operand : in.operands) text += " [" + operand + "]";
  if (in.help) text += " help";
  if (in.version) text += " version";
  if (in.output) text += " output=" + *in.output;
  if (in.format) text += *in.format == ExportFormat::kJson ? " format=json" : " format=csv";
  if (in.tolerance_ppm != 0) text += " tolerance=" + std::to_string(in.tolerance_ppm);
  if (in.db) text += " db=" + *in.db;
  if (in.probe) text += " probe=" + *in.probe;
  if (in.meter) text += " meter=" + *in.meter;
  if (in.channel) text += " channel=" + std::to_string(*in.channel);
  if (in.since) text += " since=" + *in.since;
  if (in.to) text += " to=" + *in.to;
  if (in.table) text += " table=" + std::to_string(*in.table);
  if (in.plot) text += " plot=" + *in.plot;
  if (in.view) text += in.view == FactorView::kOverlay ? " view=overlay" : " view=deviation";
  if (in.wait.count() != 10000) text += " wait=" + std::to_string(in.wait.count()) + "ms";
  return text;
}

struct Spelling {
  std::vector<std::string> words;
  const char* settled;
};

void expect_all(const std::vector<Spelling>& cases) {
  for (const Spelling& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += " " + w;
    SCOPED_TRACE(line);
    EXPECT_EQ(settled(parse(c.words)), c.settled);
  }
}

// Each option's full name and a unique prefix, with "=VALUE" and with the
// value as the next word. The shortest prefixes are the ones no other
// option shares: --t (tolerance, table, to), --p (probe, plot) and --v
// (view, version) are not among them.
TEST(OptionSpellings, LongNamesAndTheirPrefixes) {
  expect_all({
      {{"export", "a", "--format=csv", "--output=o.csv"}, "export [a] output=o.csv format=csv"},
      {{"export", "a", "--format=csv", "--output", "o.csv"}, "export [a] output=o.csv format=csv"},
      {{"export", "a", "--format=csv", "--outp=o.csv"}, "export [a] output=o.csv format=csv"},
      {{"export", "a", "--format=csv", "--o", "o.csv"}, "export [a] output=o.csv format=csv"},
      {{"export", "a", "--form", "json"}, "export [a] format=json"},
      {{"export", "a", "--f=json"}, "export [a] format=json"},
      {{"diff", "a", "b", "--tolerance=2"}, "diff [a] [b] tolerance=2.000000"},
      {{"diff", "a", "b", "--tol", "2"}, "diff [a] [b] tolerance=2.000000"},
      {{"archive", "show", "3", "--db=x.sqlite"}, "archive show [3] db=x.sqlite"},
      {{"archive", "show", "3", "--d", "x.sqlite"}, "archive show [3] db=x.sqlite"},
      {{"archive", "list", "--probe=17"}, "archive list probe=17"},
      {{"archive", "list", "--pr", "17"}, "archive list probe=17"},
      {{"history", "--probe=17", "--table=probe_lin"}, "history probe=17 table=0"},
      {{"history", "--probe=17", "--ta", "probe_freq"}, "history probe=17 table=1"},
      {{"history", "--probe=17", "--plot=d.svg"}, "history output=d.svg probe=17 plot=d.svg"},
      {{"history", "--probe=17", "--pl", "d.svg"}, "history output=d.svg probe=17 plot=d.svg"},
      {{"archive", "list", "--wait=2.5"}, "archive list wait=2500ms"},
      {{"archive", "list", "--w", "0"}, "archive list wait=0ms"},
      {{"archive", "list", "--meter=B/7"}, "archive list meter=B/7"},
      {{"archive", "list", "--m", "B/7"}, "archive list meter=B/7"},
      {{"history", "--meter=B", "--channel=2"}, "history meter=B channel=2"},
      {{"history", "--meter=B", "--c", "2"}, "history meter=B channel=2"},
      {{"archive", "list", "--since=2024-02-29"}, "archive list since=2024-02-29"},
      {{"archive", "list", "--s", "2024-02-29"}, "archive list since=2024-02-29"},
      // "to" is a whole name, so it is never taken for a prefix of "tolerance".
      {{"archive", "copy", "--to=b.sqlite"}, "archive copy to=b.sqlite"},
      {{"archive", "copy", "--to", "b.sqlite"}, "archive copy to=b.sqlite"},
      {{"html", "a", "--view=overlay"}, "html [a] view=overlay"},
      {{"html", "a", "--vi", "deviation"}, "html [a] view=deviation"},
      {{"--help"}, "(none) help"},
      {{"--he"}, "(none) help"},
      {{"--h"}, "(none) help"},
      {{"--version"}, "(none) version"},
      {{"--vers"}, "(none) version"},
      {{"--ve"}, "(none) version"},
  });
}

TEST(OptionSpellings, ShortOptions) {
  expect_all({
      {{"export", "a", "--format=csv", "-o", "o.csv"}, "export [a] output=o.csv format=csv"},
      {{"export", "a", "--format=csv", "-oo.csv"}, "export [a] output=o.csv format=csv"},
      // The rest of the word is the value, "=" and all.
      {{"export", "a", "--format=csv", "-o=o.csv"}, "export [a] output==o.csv format=csv"},
      {{"-h"}, "(none) help"},
      {{"-V"}, "(none) version"},
      {{"-hV"}, "(none) help version"},
      {{"-Vh"}, "(none) help version"},
      {{"plot", "-h"}, "plot help"},
      {{"archive", "list", "-h"}, "archive list help"},
      {{"plot", "a", "-ho", "p.svg"}, "plot help output=p.svg"},
      {{"plot", "-hop.svg", "a"}, "plot help output=p.svg"},
  });
}

// Where the words go: options anywhere, the value of one that needs it
// taken whatever it looks like, "--" ending the options, "-" an operand,
// and the last of a repeated option kept.
TEST(OptionSpellings, OptionsAndOperands) {
  expect_all({
      {{"--format=csv", "export", "a"}, "export [a] format=csv"},
      {{"export", "--format", "csv", "a", "b"}, "export [a] [b] format=csv"},
      {{"archive", "--db=x", "list"}, "archive list db=x"},
      {{"export", "a", "--format=csv", "--output", "--help"},
       "export [a] output=--help format=csv"},
      {{"export", "a", "--format=csv", "-o", "-V"}, "export [a] output=-V format=csv"},
      {{"export", "a", "--format=csv", "--output=-"}, "export [a] output=- format=csv"},
      {{"show", "--", "-o", "--help"}, "show [-o] [--help]"},
      {{"show", "-", "a"}, "show [-] [a]"},
      {{"export", "a", "--format=json", "--format=csv"}, "export [a] format=csv"},
      {{"export", "a", "--format=csv", "-o", "x", "--output=y"}, "export [a] output=y format=csv"},
  });
}

// The spellings that are not options: a prefix that two names share, a
// value given to a flag, a value missing, a letter that is no short option.
TEST(OptionSpellings, WhatIsNoOption) {
  expect_all({
      {{"diff", "a", "b", "--t=2"}, "error: unknown option --t"},
      {{"archive", "list", "--p=17"}, "error: unknown option --p"},
      {{"html", "a", "--v"}, "error: unknown option --v"},
      {{"show", "a", "--help=yes"}, "error: option --help takes no value"},
      {{"export", "a", "--format=csv", "-o"}, "error: option -o needs a value"},
      {{"export", "a", "--format"}, "error: option --format needs a value"},
      {{"show", "-q", "a"}, "error: unknown option -q"},
      {{"show", "-hq", "a"}, "error: unknown option -q"},
      {{"show", "-1", "a"}, "error: unknown option -1"},
      {{"show", "--bogus", "a"}, "error: unknown option --bogus"},
      {{"show", "--output-file=x", "a"}, "error: unknown option --output-file"},
  });
}

}  // namespace
}  // namespace gm::gmreport
