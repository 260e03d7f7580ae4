// The page around the plots: ids of several inline SVGs kept apart, text
// from the reports escaped, nothing that could fetch or run.
#include "gmreport/html_page.h"

#include <gtest/gtest.h>

#include "gmreport/report_reader.h"
#include "tests/gmreport/report_text.h"

namespace gm::gmreport {
namespace {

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

}  // namespace
}  // namespace gm::gmreport
