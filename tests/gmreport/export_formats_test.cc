// JSON and CSV exports read back by independent parsers: Python's json
// and csv modules, run as a child.
#include "gmreport/export_formats.h"

#include <gtest/gtest.h>

#include <ctime>

#include "gmreport/report_reader.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace gm::gmreport {
namespace {

// Unload times are shown with the offset of this process's zone.
void in_utc(ScopedEnvironment& env) {
  env.set("TZ", "UTC0");
  // The C library keeps the zone it last read, so a changed TZ counts for certain only once
  // tzset() has run.
  tzset();
}

// The first report carries odd factors: table 0 is probe_lin, 2 is chan_freq and 5 is chan_lin1 in
// the exports, so factor(2, 40, "nan") comes back as chan_freq pair 40. The second has no probe,
// which must come out as None in JSON and as an empty field in CSV.
std::vector<Report> two_reports() {
  test::ReportText first, second;
  first.factor(0, 0, "0.998100")
      .factor(2, 40, "nan")
      .factor(2, 39, "-inf")
      .factor(5, 0, "1.001200");
  second.channel('2').no_probe();
  std::vector<Report> reports;
  // The comma and quotes in the first name make both exports escape it. Pointers spare copying the
  // texts, and std::pair decays the names to const char*, giving both elements the one type a
  // braced list needs.
  for (auto [text, name] : {std::pair{&first, "a,\"b\".dat"}, std::pair{&second, "CH2.DAT"}}) {
    ReadResult result = parse_report(text->text(), name);
    EXPECT_TRUE(result.report) << result.error.message();
    // A report that fails to parse is left out after the failure is recorded, so the optional is
    // never dereferenced empty.
    if (result.report) reports.push_back(*result.report);
  }
  return reports;
}

// Runs `script` with python3 on `input` and returns what it printed.
std::string python(const std::string& script, const std::string& input) {
  // Script and data go through files, so no quoting alters their bytes; the script finds the data
  // path in sys.argv[1]. The directory need only last until the child has ended, as its output is
  // returned as a string.
  TempDir dir("gmreport-export");
  std::string data = dir.write("data", input);
  std::string program = dir.write("check.py", script);
  ChildResult result = run_child({"python3", program, data});
  // An exception in the script ends python3 with a nonzero status, and its traceback is then shown
  // from standard error.
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

TEST(ExportFormats, JsonReadByPython) {
  ScopedEnvironment env;
  // The zone must be set before the export is made, or the +00:00 expected below would depend on
  // the machine.
  in_utc(env);
  // Python dicts keep the order of the file, so the first and last keys check the order of the
  // tables. Printing whole pairs shows quotes around 'nan' and '-inf': they must be strings, since
  // JSON has no such numbers and Python would print a bare NaN without quotes.
  std::string out = python(R"(
import json, sys
reports = json.load(open(sys.argv[1], encoding="utf-8"))
print(len(reports))
for r in reports:
    print(r["file"], r["channel"], r["unloaded"], r["date_time"], r["channel_state"], r["probe_model"],
          r["probe_serial"], len(r["tables"]), sum(len(t["pairs"]) for t in r["tables"].values()))
first = reports[0]["tables"]
print(list(first)[0], list(first)[-1], first["probe_lin"]["title"])
print(first["probe_lin"]["pairs"][0], first["chan_lin1"]["pairs"][0])
print(first["chan_freq"]["pairs"][40], first["chan_freq"]["pairs"][39])
print(first["chan_rev"]["pairs"][6])
print(" ".join(name + ":" + table["unit"] for name, table in first.items()))
)",
                           json_export(two_reports()));
  // Expected from the reports above and the format's nominal values; the
  // units are those of the tables' contents: the two frequency tables in
  // hertz, every other over the field in gauss.
  EXPECT_EQ(
      out,
      "2\n"
      "a,\"b\".dat 1 1990-05-14T09:05:00+00:00 1990-05-14T09:05 probe HPT-4812A 1042387 12 187\n"
      "CH2.DAT 2 1990-05-14T09:05:00+00:00 1990-05-14T09:05 absent None None 12 187\n"
      "probe_lin chan_lin7 PROBE LINEARITY FACTORS\n"
      "{'nominal': 30000.0, 'factor': 0.9981} {'nominal': 0.3, 'factor': 1.0012}\n"
      "{'nominal': 75000.0, 'factor': 'nan'} {'nominal': 60000.0, 'factor': '-inf'}\n"
      "{'nominal': -3000000.0, 'factor': 1.0}\n"
      "probe_lin:G probe_freq:Hz chan_freq:Hz chan_match:G chan_rev:G chan_lin1:G chan_lin2:G "
      "chan_lin3:G chan_lin4:G chan_lin5:G chan_lin6:G chan_lin7:G\n");
}

TEST(ExportFormats, CsvReadByPython) {
  ScopedEnvironment env;
  in_utc(env);
  std::string csv = csv_export(two_reports());
  // The raw bytes are checked too, as a reader would hide the quoting and line ends. The inner
  // find ends the header, the outer one starts after it and ends the first row, and each + 2 takes
  // in the "\r\n".
  EXPECT_EQ(
      csv.substr(0, csv.find("\r\n", csv.find("\r\n") + 2) + 2),
      "file,channel,unloaded,probe_serial,table,title,nominal,unit,factor\r\n"
      "\"a,\"\"b\"\".dat\",1,1990-05-14T09:05:00+00:00,1042387,probe_lin,PROBE LINEARITY FACTORS,"
      "30000.0,G,0.998100\r\n");
  // strict=True makes the reader raise on malformed quoting, and newline="" leaves the line ends
  // to it. The loop keeps each distinct key and title pair once, so a title that differed between
  // the reports would print an extra line.
  std::string out = python(R"(
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8"), strict=True))
print(rows[0])
print(len(rows) - 1)
print(rows[1])
print([r for r in rows if r[4] == "chan_lin1"][0])
print(rows[-1])
keys = []
for r in rows[1:]:
    if (r[4], r[5]) not in keys:
        keys.append((r[4], r[5]))
for key, title in keys:
    print(key, title)
)",
                           csv);
  // 374 rows are two reports of 187 pairs each; the channel without a probe still has its probe
  // rows. Factors keep six decimals here, 0.998100, where JSON gives the number 0.9981.
  EXPECT_EQ(
      out,
      "['file', 'channel', 'unloaded', 'probe_serial', 'table', 'title', 'nominal', 'unit', "
      "'factor']\n"
      "374\n"
      "['a,\"b\".dat', '1', '1990-05-14T09:05:00+00:00', '1042387', 'probe_lin', 'PROBE LINEARITY "
      "FACTORS', '30000.0', 'G', '0.998100']\n"
      "['a,\"b\".dat', '1', '1990-05-14T09:05:00+00:00', '1042387', 'chan_lin1', 'METER LINEARITY "
      "FACTORS - 3G RANGE', '0.3', 'G', '1.001200']\n"
      "['CH2.DAT', '2', '1990-05-14T09:05:00+00:00', '', 'chan_lin7', 'METER LINEARITY FACTORS - "
      "3MG "
      "RANGE', '3300000.0', 'G', '1.000000']\n"
      // Each key with the title of its section in the report.
      "probe_lin PROBE LINEARITY FACTORS\n"
      "probe_freq PROBE FREQUENCY FACTORS\n"
      "chan_freq METER FREQUENCY FACTORS\n"
      "chan_match METER RANGE MATCHING FACTORS\n"
      "chan_rev METER REVERSIBILITY FACTORS\n"
      "chan_lin1 METER LINEARITY FACTORS - 3G RANGE\n"
      "chan_lin2 METER LINEARITY FACTORS - 30G RANGE\n"
      "chan_lin3 METER LINEARITY FACTORS - 300G RANGE\n"
      "chan_lin4 METER LINEARITY FACTORS - 3kG RANGE\n"
      "chan_lin5 METER LINEARITY FACTORS - 30kG RANGE\n"
      "chan_lin6 METER LINEARITY FACTORS - 300kG RANGE\n"
      "chan_lin7 METER LINEARITY FACTORS - 3MG RANGE\n");
}

TEST(ExportFormats, CsvFields) {
  EXPECT_EQ(csv_field("plain.dat"), "plain.dat");
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  // Inner quotes are doubled and the field is wrapped in a pair of its own.
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  // A line break stays as it is inside the quotes.
  EXPECT_EQ(csv_field("two\r\nlines"), "\"two\r\nlines\"");
}

}  // namespace
}  // namespace gm::gmreport
