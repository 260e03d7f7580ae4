#include "common/typed_text.h"

#include <gtest/gtest.h>

namespace gm {
namespace {

// A name typed by a person comes back byte for byte in their own
// character set; only what a terminal would act on becomes '?'.
TEST(TypedText, ShownInThePersonsCharacterSet) {
  const struct {
    const char* name;
    std::string typed;
    bool utf8;
    std::string shown;
  } cases[] = {
      {"plain", "CHANNEL1.DAT", true, "CHANNEL1.DAT"},
      {"UTF-8 letters", "\xC3\xBCn\xC3\xAF.dat", true, "\xC3\xBCn\xC3\xAF.dat"},  // ünï.dat
      {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x99\x82", true,
       "\xE2\x82\xAC\xF0\x9F\x99\x82"},
      {"ESC and DEL", "a\x1b[2J\x7f.dat", true, "a?[2J?.dat"},
      {"line end", "a\nb", true, "a?b"},
      {"stray byte", "c\xFF.dat", true, "c?.dat"},
      {"cut character", "d\xC3", true, "d?"},
      {"overlong slash", "\xC0\xAF", true, "??"},
      {"surrogate", "\xED\xA0\x80", true, "???"},
      {"C1 control as UTF-8",
       "\xC2\x9B"
       "2J",
       true, "??2J"},
      {"Latin-1 letters", "\xFCn\xEF.dat", false, "\xFCn\xEF.dat"},
      {"Latin-1 C1 control",
       "x\x9B"
       "2J",
       false, "x?2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(typed_text_to_display(c.typed, c.utf8), c.shown);
  }
}

}  // namespace
}  // namespace gm
