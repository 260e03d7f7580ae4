// The page around the plots: ids of several inline SVGs kept apart, text
// from the reports escaped, nothing that could fetch or run.
#include "gmreport/html_page.h"

#include <gtest/gtest.h>

#include <ctime>

#include "gmreport/report_reader.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/scoped_environment.h"

namespace gm::gmreport {
namespace {

// Unload times are shown with the offset of this process's zone.
void in_utc(ScopedEnvironment& env) {
  env.set("TZ", "UTC0");
  tzset();
}

TEST(HtmlPage, InlineSvgDropsThePrologAndPrefixesIds) {
  // Has ids in both quote styles and references through xlink:href, href and url(). An id and its
  // references must get the same prefix, or the reference would point at nothing or into another
  // plot.
  std::string svg =
      "<?xml version=\"1.0\"?>\n<svg viewBox=\"0 0 10 10\">\n<defs><circle id='gpDot'/>"
      "<clipPath id=\"c1\"/></defs><use xlink:href='#gpDot'/><g clip-path=\"url(#c1)\"/>"
      "<use href=\"#c1\"/></svg>\n";
  EXPECT_EQ(inline_svg(svg, "p3-"),
            "<svg viewBox=\"0 0 10 10\">\n<defs><circle id='p3-gpDot'/><clipPath "
            "id=\"p3-c1\"/></defs><use xlink:href='#p3-gpDot'/><g clip-path=\"url(#p3-c1)\"/>"
            "<use href=\"#p3-c1\"/></svg>\n");
}

TEST(HtmlPage, ReportTextIsEscaped) {
  // Hostile characters enter by both routes, the probe model and the file name. The model stays
  // within the format's 12 characters, or parsing would refuse it.
  ReadResult result =
      parse_report(test::ReportText().probe("<b>&'\"", "7").factor(0, 0, "0.998100").text(),
                   "<script>alert(1)</script>.dat");
  ASSERT_TRUE(result.report) << result.error.message();
  std::string page = html_page({*result.report}, {});
  // Left without its closing bracket, so that a script tag with attributes would be found too.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;.dat"), std::string::npos);
  EXPECT_NE(page.find("probe &lt;b&gt;&amp;&#39;&quot;, serial 7"), std::string::npos);
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\""),
            std::string::npos);
  // 0.998100 differs from the default 1.000000, which earns the cell its "moved" class.
  EXPECT_NE(page.find("<td class=\"number moved\">0.998100</td>"), std::string::npos);
}

Report read(const test::ReportText& text, const char* name) {
  ReadResult result = parse_report(text.text(), name);
  EXPECT_TRUE(result.report) << result.error.message();
  return result.report ? *result.report : Report{};
}

// The text of section `name` of `page`.
std::string section_of(const std::string& page, const std::string& name) {
  std::size_t start = page.find("<section id=\"" + name + "\">");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find("</section>", start) - start);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A channel with a probe beside one without: the probe tables show the
// first alone and say what the second lacks; the meter tables show both.
// Units from the tables' contents: the frequency tables in hertz, the
// rest over the field in gauss.
TEST(HtmlPage, ColumnsUnitsAndChannelsWithoutFactors) {
  ScopedEnvironment env;
  in_utc(env);
  Report probe = read(test::ReportText().factor(0, 0, "0.998100"), "a/CHANNEL1.DAT");
  Report no_probe = read(test::ReportText()
                             .channel('2')
                             .date("DATE 05-20-1991   TIME 10:00")
                             .no_probe()
                             .factor(2, 0, "1.000300"),
                         "a/CHANNEL2.DAT");
  std::string page = html_page({probe, no_probe}, std::vector<std::string>(12, "<svg></svg>"));
  const char* first =
      "<th class=\"number\">channel 1<br>probe 1042387<br>unloaded 1990-05-14T09:05:00+00:00</th>";
  const char* second =
      "<th class=\"number\">channel 2<br>no probe<br>unloaded 1991-05-20T10:00:00+00:00</th>";
  const char* lacks =
      "No factors read (channel 2 unloaded 1991-05-20T10:00:00+00:00, no probe connected).";
  const struct {
    const char* section;
    const char* unit;
    bool second_column;
  } cases[] = {
      {"probe_lin", "G", false}, {"probe_freq", "Hz", false}, {"chan_freq", "Hz", true},
      {"chan_match", "G", true}, {"chan_rev", "G", true},     {"chan_lin1", "G", true},
      {"chan_lin7", "G", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    std::string section = section_of(page, c.section);
    EXPECT_EQ(count(section, std::string("<th class=\"number\">nominal (") + c.unit + ")</th>"),
              1u);
    EXPECT_EQ(count(section, first), 1u);
    EXPECT_EQ(count(section, second), c.second_column ? 1u : 0u);
    EXPECT_EQ(count(section, lacks), c.second_column ? 0u : 1u);
    EXPECT_EQ(count(section, "<svg"), 1u);
  }
  EXPECT_EQ(page.find("CHANNEL1.DAT</th>"), std::string::npos);
  // The contents line names the sections by the titles they are headed by
  // (the report's own, line 158 of a report), not by table keys.
  EXPECT_NE(page.find("<a href=\"#chan_lin3\">METER LINEARITY FACTORS - 300G RANGE</a>"),
            std::string::npos);
  EXPECT_EQ(page.find(">chan_lin3</a>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"moved\">Shaded</span> factors differ from 1.000000"),
            std::string::npos);

  // Alone, the channel without a probe draws no probe table at all.
  std::string alone = html_page({no_probe}, std::vector<std::string>(12, "<svg></svg>"));
  std::string section = section_of(alone, "probe_lin");
  EXPECT_EQ(section.find("<table"), std::string::npos) << section;
  EXPECT_EQ(section.find("<svg"), std::string::npos) << section;
  EXPECT_NE(section.find(lacks), std::string::npos) << section;
  EXPECT_NE(section_of(alone, "chan_freq").find("<td class=\"number moved\">1.000300</td>"),
            std::string::npos);
}

}  // namespace
}  // namespace gm::gmreport
