// Run ids: a random one carries version 4's bits and nothing else of its
// own (the derived one, version 5, is derived_run_id_test.cc's).
#include "gmlog/run_id.h"

#include <gtest/gtest.h>

namespace gm::gmlog {
namespace {

TEST(RunId, RandomIdSetsOnlyTheVersionAndVariantBits) {
  UuidBytes ones;
  ones.fill(0xFF);
  EXPECT_EQ(random_run_id(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(random_run_id(UuidBytes{}), "00000000-0000-4000-8000-000000000000");
  UuidBytes counting{};
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(random_run_id(counting), "00010203-0405-4607-8809-0a0b0c0d0e0f");
}

TEST(RunId, KnowsTheTextForm) {
  EXPECT_TRUE(is_uuid_text("886313e1-3b8a-5372-9b90-0c9aee199e5d"));
  EXPECT_TRUE(is_uuid_text("886313E1-3B8A-5372-9B90-0C9AEE199E5D"));
  for (const char* bad :
       {"", "886313e13b8a53729b900c9aee199e5d", "886313e1-3b8a-5372-9b90-0c9aee199e5",
        "886313e1-3b8a-5372-9b90-0c9aee199e5g", "886313e1+3b8a-5372-9b90-0c9aee199e5d"}) {
    EXPECT_FALSE(is_uuid_text(bad)) << bad;
  }
}

}  // namespace
}  // namespace gm::gmlog
