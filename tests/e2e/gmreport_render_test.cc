// gmreport's plot and page as a person sees them: rendered by headless
// Chromium to a PNG, the page loaded without a console message (a script
// error or a blocked fetch is logged there), and every plot panel drawn.
// The panels are counted in the PNG by tests/e2e/gmreport_png_panels.py.
//
// Skipped only when chromium is not installed (CI installs it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

struct Screenshot {
  ChildResult run;
  std::vector<std::string> console;  // console lines Chromium logged
};

// Runs headless Chromium on `page` with `action` (a screenshot or a
// print), in a profile of its own.
Screenshot run_chromium(const TempDir& dir, const std::string& chromium, const std::string& page,
                        const std::vector<std::string>& action, const std::string& profile) {
  std::vector<std::string> argv = {"timeout",
                                   "120",
                                   chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--hide-scrollbars",
                                   "--user-data-dir=" + dir.path("profile-" + profile),
                                   "--enable-logging=stderr",
                                   "--v=0"};
  argv.insert(argv.end(), action.begin(), action.end());
  argv.push_back("file://" + dir.path(page));
  // Chromium's sandbox refuses to run as root.
  if (geteuid() == 0) argv.insert(argv.begin() + 3, "--no-sandbox");
  ChildSetup setup;
  setup.directory = dir.path();
  setup.environment = {{"HOME", dir.path()}};
  Screenshot shot;
  shot.run = run_child(argv, setup);
  for (const std::string& line : text_lines(shot.run.err)) {
    if (line.find(":CONSOLE") != std::string::npos) shot.console.push_back(line);
  }
  return shot;
}

Screenshot render(const TempDir& dir, const std::string& chromium, const std::string& page,
                  const std::string& png, int width, int height) {
  return run_chromium(dir, chromium, page,
                      {"--window-size=" + std::to_string(width) + "," + std::to_string(height),
                       "--screenshot=" + dir.path(png)},
                      png);
}

// Coloured pixels per cell of a `columns` x `rows` grid over the band
// `top` to `bottom` (fractions of the height) of the PNG.
std::vector<int> coloured_cells(const std::string& png, int columns, int rows, double top = 0,
                                double bottom = 1) {
  ChildResult counted = run_child({"python3", GM_SOURCE_DIR "/tests/e2e/gmreport_png_panels.py",
                                   png, std::to_string(columns), std::to_string(rows),
                                   std::to_string(top), std::to_string(bottom)});
  EXPECT_EQ(counted.status, 0) << counted.err;
  std::istringstream numbers(counted.out);
  int width = 0, height = 0;
  numbers >> width >> height;
  std::vector<int> cells;
  for (int n; numbers >> n;) cells.push_back(n);
  EXPECT_EQ(cells.size(), static_cast<std::size_t>(columns * rows)) << counted.out;
  return cells;
}

class GmreportRender : public testing::Test {
 protected:
  void SetUp() override {
    chromium_ = find_on_path("chromium");
    if (chromium_.empty()) GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(unload_reports(GM_SOURCE_DIR "/meter/examples/three_probes.toml", dir_.path(),
                               {"one.dat", "two.dat", "three.dat"}));
  }
  TempDir dir_{"gmreport-render"};
  std::string chromium_;
};

TEST_F(GmreportRender, PlotShowsEveryPanel) {
  ChildResult plot =
      run_gmreport({"plot", "one.dat", "two.dat", "three.dat", "--output=plot.svg"}, dir_.path());
  ASSERT_EQ(plot.status, 0) << plot.err;
  EXPECT_EQ(plot.err, "");
  Screenshot shot = render(dir_, chromium_, "plot.svg", "plot.png", 1500, 1700);
  ASSERT_EQ(shot.run.status, 0) << shot.run.err;
  EXPECT_EQ(shot.console, std::vector<std::string>{});
  // Twelve panels, four rows of three, each with the lines of three reports.
  std::vector<int> cells = coloured_cells(dir_.path("plot.png"), 3, 4);
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_GT(cells[i], 500) << "panel " << i;

  // The PNG gnuplot draws itself, the same way.
  ChildResult png =
      run_gmreport({"plot", "one.dat", "two.dat", "--output=direct.png"}, dir_.path());
  ASSERT_EQ(png.status, 0) << png.err;
  cells = coloured_cells(dir_.path("direct.png"), 3, 4);
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_GT(cells[i], 500) << "panel " << i;
}

TEST_F(GmreportRender, PageLoadsCleanAndShowsItsPlots) {
  ChildResult html =
      run_gmreport({"html", "one.dat", "two.dat", "three.dat", "-o", "page.html"}, dir_.path());
  ASSERT_EQ(html.status, 0) << html.err;
  std::string page = read_file(dir_.path("page.html"));
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http://"), page.find("http://www.w3.org/"));  // only SVG namespaces
  // A plot's hover texts are its table's title, not the drawing tool's names.
  EXPECT_EQ(page.find("<title>gnuplot_plot_"), std::string::npos);
  EXPECT_EQ(page.find("<title>Gnuplot</title>"), std::string::npos);
  EXPECT_NE(page.find("<title>METER RANGE MATCHING FACTORS</title>"), std::string::npos);
  // Every section holds its plot, with a line for each report (gnuplot
  // names them gnuplot_plot_1 to _3; the page prefixes the ids by section).
  for (int t = 0; t < 12; ++t) {
    for (int r = 1; r <= 3; ++r) {
      std::string id = "id=\"p" + std::to_string(t) + "-gnuplot_plot_" + std::to_string(r) + "\"";
      EXPECT_NE(page.find(id), std::string::npos) << id;
    }
  }

  Screenshot shot = render(dir_, chromium_, "page.html", "page.png", 1200, 2400);
  ASSERT_EQ(shot.run.status, 0) << shot.run.err;
  EXPECT_EQ(shot.console, std::vector<std::string>{});
  // The first section's plot sits below the header table: its band holds
  // the coloured lines, left and right of the middle of the plot.
  std::vector<int> band = coloured_cells(dir_.path("page.png"), 2, 1, 0.1, 0.4);
  EXPECT_GT(band[0], 500);
  EXPECT_GT(band[1], 100);
}

// Printed, as a lab files it: A4 pages, no table split across two (the
// page with a table's title holds its last row too), so at most a page
// per table, and no contents line, which only serves the screen.
TEST_F(GmreportRender, PagePrintsOnA4WithoutSplittingATable) {
  using gmreport::test::ReportText;
  if (find_on_path("pdftotext").empty() || find_on_path("pdfinfo").empty()) {
    GTEST_SKIP() << "poppler-utils is not installed";
  }
  // The later unload's last pair of table t reads 1.0012tt: a text no
  // other row, tick or label of the page holds.
  const auto& sections = gmreport::test::report_sections();
  ReportText later;
  later.date("DATE 05-20-1991   TIME 10:00");
  std::vector<std::string> last_rows;
  for (std::size_t t = 0; t < sections.size(); ++t) {
    std::string factor = (t < 9 ? "1.00120" : "1.0012") + std::to_string(t + 1);
    later.factor(t, sections[t].nominals.size() - 1, factor);
    last_rows.push_back(factor);
  }
  dir_.write("1990.dat", ReportText().text());
  dir_.write("1991.dat", later.text());
  ChildResult html = run_gmreport({"html", "1990.dat", "1991.dat", "-o", "page.html"}, dir_.path());
  ASSERT_EQ(html.status, 0) << html.err;
  Screenshot printed =
      run_chromium(dir_, chromium_, "page.html",
                   {"--no-pdf-header-footer", "--print-to-pdf=" + dir_.path("page.pdf")}, "print");
  ASSERT_EQ(printed.run.status, 0) << printed.run.err;
  EXPECT_EQ(printed.console, std::vector<std::string>{});

  ChildResult info = run_child({"pdfinfo", dir_.path("page.pdf")});
  ASSERT_EQ(info.status, 0) << info.err;
  std::smatch pages;
  ASSERT_TRUE(std::regex_search(info.out, pages, std::regex("Pages: +([0-9]+)"))) << info.out;
  int count = std::stoi(pages[1]);
  EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;
  EXPECT_GE(count, 2);
  EXPECT_LE(count, 12);
  std::vector<std::string> page_text;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    page_text.push_back(run_child({"pdftotext", "-f", n, "-l", n, dir_.path("page.pdf"), "-"}).out);
  }
  // Every page that names a table (as a heading, a plot title, or a
  // contents line that should not be there) holds its last row.
  for (std::size_t t = 0; t < sections.size(); ++t) {
    SCOPED_TRACE(sections[t].title);
    int naming = 0;
    for (const std::string& text : page_text) {
      if (text.find(sections[t].title + "\n") == std::string::npos) continue;
      ++naming;
      EXPECT_NE(text.find(last_rows[t]), std::string::npos) << text;
    }
    EXPECT_GE(naming, 1);
  }
}

// How tall pdftotext -bbox draws a word of the page's sans-serif font at
// 8 pt: its line box, 1.1 times the size (an 11 pt heading of the page
// measures 12.3).
constexpr double kEightPointBox = 8.0 * 1.1;

// Printed with a table as wide as three reports make it, every plot still
// reads: each x-axis label ("field (G)", or "negative field, ...") of the
// ten tables over field is set at 8 pt or more, as a lab's printout needs
// (a plot squeezed beside the table shrank them below 3 pt, or to nothing).
TEST_F(GmreportRender, PrintedPlotsStayReadableBesideWideTables) {
  if (find_on_path("pdftotext").empty()) GTEST_SKIP() << "poppler-utils is not installed";
  ChildResult html =
      run_gmreport({"html", "one.dat", "two.dat", "three.dat", "-o", "page.html"}, dir_.path());
  ASSERT_EQ(html.status, 0) << html.err;
  Screenshot printed =
      run_chromium(dir_, chromium_, "page.html",
                   {"--no-pdf-header-footer", "--print-to-pdf=" + dir_.path("page.pdf")}, "print");
  ASSERT_EQ(printed.run.status, 0) << printed.run.err;
  ChildResult words = run_child({"pdftotext", "-bbox", dir_.path("page.pdf"), "-"});
  ASSERT_EQ(words.status, 0) << words.err;
  std::regex label(R"re(yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">field,?<)re");
  int labels = 0;
  for (std::sregex_iterator it(words.out.begin(), words.out.end(), label), end; it != end; ++it) {
    ++labels;
    EXPECT_GE(std::stod((*it)[2]) - std::stod((*it)[1]), kEightPointBox)
        << "x-axis label " << labels;
  }
  EXPECT_EQ(labels, 10);
}

// Printed, the first page holds the first table below the header table
// (it held the header table alone), and the plots' legends are set at
// 8 pt or more (they were about 4). Two unloads of one channel: each
// legend names the first "(the first)", a word no table holds.
TEST_F(GmreportRender, PrintUsesTheFirstPageAndSetsLegendsAtEightPoints) {
  using gmreport::test::ReportText;
  if (find_on_path("pdftotext").empty()) GTEST_SKIP() << "poppler-utils is not installed";
  dir_.write("1990.dat", ReportText().text());
  dir_.write("1991.dat", ReportText().date("DATE 05-20-1991   TIME 10:00").text());
  ChildResult html = run_gmreport({"html", "1990.dat", "1991.dat", "-o", "page.html"}, dir_.path());
  ASSERT_EQ(html.status, 0) << html.err;
  Screenshot printed =
      run_chromium(dir_, chromium_, "page.html",
                   {"--no-pdf-header-footer", "--print-to-pdf=" + dir_.path("page.pdf")}, "print");
  ASSERT_EQ(printed.run.status, 0) << printed.run.err;
  std::string first_page =
      run_child({"pdftotext", "-f", "1", "-l", "1", dir_.path("page.pdf"), "-"}).out;
  EXPECT_NE(first_page.find("Calibration reports\n"), std::string::npos) << first_page;
  EXPECT_NE(first_page.find("PROBE LINEARITY FACTORS\n"), std::string::npos) << first_page;
  ChildResult words = run_child({"pdftotext", "-bbox", dir_.path("page.pdf"), "-"});
  ASSERT_EQ(words.status, 0) << words.err;
  std::regex legend(R"re(yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">first\)<)re");
  int legends = 0;
  for (std::sregex_iterator it(words.out.begin(), words.out.end(), legend), end; it != end; ++it) {
    ++legends;
    EXPECT_GE(std::stod((*it)[2]) - std::stod((*it)[1]), kEightPointBox) << "legend " << legends;
  }
  EXPECT_GE(legends, 10);  // the tables both unloads read: all twelve
}

// Pairs that moved are drawn in colour, the rest in grey: of the meter's
// ten tables only range matching (panel 1) moved, at each of the two
// later unloads.
TEST_F(GmreportRender, DriftPlotColoursThePairsThatMoved) {
  using gmreport::test::ReportText;
  dir_.write("1990.dat", ReportText().factor(0, 0, "0.998100").text());
  dir_.write("1991.dat", ReportText()
                             .date("DATE 05-20-1991   TIME 10:00")
                             .factor(0, 0, "0.998400")
                             .factor(3, 0, "1.000200")
                             .text());
  dir_.write("1992.dat", ReportText()
                             .date("DATE 06-01-1992   TIME 08:30")
                             .factor(0, 0, "0.998400")
                             .factor(3, 0, "1.000500")
                             .text());
  ASSERT_EQ(run_gmreport({"archive", "add", "--meter=7400-A", "1990.dat", "1991.dat", "1992.dat"},
                         dir_.path())
                .status,
            0);
  // A meter channel's history: its ten tables, in four rows of three.
  ChildResult drift =
      run_gmreport({"history", "--meter=7400-A", "--channel=1", "--output=drift.svg"}, dir_.path());
  ASSERT_EQ(drift.status, 0) << drift.err;
  Screenshot shot = render(dir_, chromium_, "drift.svg", "drift.png", 1800, 2000);
  ASSERT_EQ(shot.run.status, 0) << shot.run.err;
  EXPECT_EQ(shot.console, std::vector<std::string>{});
  std::vector<int> cells = coloured_cells(dir_.path("drift.png"), 3, 4);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == 1) {
      EXPECT_GT(cells[i], 300) << "panel " << i;
    } else {
      EXPECT_EQ(cells[i], 0) << "panel " << i;
    }
  }
}

}  // namespace
}  // namespace gm::e2e
