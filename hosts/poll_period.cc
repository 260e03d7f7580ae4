#include "hosts/poll_period.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/clock.h"

namespace gm {
namespace {

// The longest and shortest wall time one empty status poll may stand for.
constexpr std::chrono::nanoseconds kShortestPollPeriod{1};
constexpr std::chrono::nanoseconds kLongestPollPeriod{1'000'000'000};

}  // namespace

std::chrono::nanoseconds poll_period_from_environment(std::string* error) {
  error->clear();
  const char* text = std::getenv("GM_POLL_NS");
  if (text == nullptr || *text == '\0') return kDefaultPollPeriod;
  std::string_view value(text);
  long long ns = 0;
  auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), ns);
  // A period beyond a second would make one time-out last for weeks, and
  // the pacing's arithmetic overflow long before that.
  if (failure != std::errc() || end != value.data() + value.size() ||
      ns < kShortestPollPeriod.count() || ns > kLongestPollPeriod.count()) {
    *error = "GM_POLL_NS=\"" + std::string(value) +
             "\" is no poll period; give whole nanoseconds from 1 to 1000000000 (1 s), or unset it";
    return kDefaultPollPeriod;
  }
  return std::chrono::nanoseconds(ns);
}

}  // namespace gm
