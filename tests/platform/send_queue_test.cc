#include "platform/send_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace gm {
namespace {

std::string held(const SendQueue& q) {
  return std::string(reinterpret_cast<const char*>(q.data()), q.size());
}

// The limits are the serial backends' documented ones: a write once 256
// bytes are held, and no more than 4096 waiting.
TEST(SendQueue, WritesAtTheHoldLimitAndDropsPastTheMostUnsent) {
  SendQueue q;
  for (int i = 1; i < 256; ++i) ASSERT_FALSE(q.hold('a')) << i;
  EXPECT_TRUE(q.hold('a')) << "the 256th byte";
  for (int i = 257; i <= 4096; ++i) q.hold('b');
  EXPECT_TRUE(q.full());
  q.hold('c');
  EXPECT_EQ(q.size(), 4096u) << "a byte past 4096 is dropped";
  EXPECT_EQ(held(q).find('c'), std::string::npos);
}

TEST(SendQueue, KeepsOrderAcrossPartialWritesAndHandsOver) {
  SendQueue q;
  for (char c : std::string("ME1\r")) q.hold(static_cast<std::uint8_t>(c));
  q.taken(2);
  EXPECT_EQ(held(q), "1\r") << "a short write leaves the rest, in order";
  q.hold('X');
  std::vector<std::uint8_t> in_flight = {'o', 'l', 'd'};
  q.hand_over(&in_flight);
  EXPECT_EQ(std::string(in_flight.begin(), in_flight.end()), "1\rX");
  EXPECT_TRUE(q.empty());
  EXPECT_FALSE(q.full());
}

}  // namespace
}  // namespace gm
