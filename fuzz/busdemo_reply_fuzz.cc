// busdemo's search for the reply line in what ENTER brought: the buffer
// filled with arbitrary bytes (a reply with no CR, or one long enough to
// fill it). GM_setup repeats until a reply passes, so the second ENTER
// brings the echo. Whatever the first bytes, the exchange ends with the
// reply NUL-terminated inside the buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "busdemo/busdemo.h"
#include "common/console.h"
#include "platform/console_device.h"

namespace gm::busdemo {
namespace {

class SilentDevice : public ConsoleDevice {
 public:
  void write(std::string_view) override {}
  bool is_terminal() const override { return false; }
  bool utf8() const override { return true; }
  ScreenSize size() const override { return {}; }
  bool key_waiting() override { return false; }
  int read_key() override { return 0; }
  void bell() override {}
};

// Time stands still: a run never waits.
class StillTime : public MonotonicClock {
 public:
  TimePoint now() override { return {}; }
  WallTime wall_now() override { return {}; }
  void sleep_until(TimePoint) override {}
  void wait_until(TimePoint, WaitEvent&) override {}
};

class NoClock : public Clock {
 public:
  void delay(unsigned) override {}
  DosDateTime now() override { return {}; }
  MonotonicClock& monotonic() override { return time_; }

 private:
  StillTime time_;
};

class FuzzedMeter : public Ie488Firmware {
 public:
  FuzzedMeter(const std::uint8_t* data, std::size_t size) : first_(data, data + size) {}
  void call(std::span<std::uint8_t> segment, Ie488Descriptor& command, Ie488Descriptor& io,
            std::uint16_t& error, std::uint16_t) override {
    error = 0;
    std::string text(reinterpret_cast<const char*>(segment.data()) + command.offset(),
                     command.length());
    std::uint8_t* buffer = segment.data() + io.offset();
    std::size_t room = segment.size() - io.offset();
    if (text.starts_with("STATUS")) {
      io.set_length(triggered_ ? 64 : 0);
    } else if (text.starts_with("TRIGGER")) {
      triggered_ = true;
    } else if (text.starts_with("ENTER")) {
      std::string reply = enters_++ == 0 ? first_ : std::string("TEST\r");
      std::memcpy(buffer, reply.data(),
                  std::min(reply.size(), std::min<std::size_t>(io.length(), room)));
      triggered_ = false;
    }
  }

 private:
  std::string first_;
  bool triggered_ = false;
  int enters_ = 0;
};

}  // namespace
}  // namespace gm::busdemo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gm::busdemo::SilentDevice device;
  gm::busdemo::NoClock clock;
  gm::Console console(device, clock);
  gm::busdemo::FuzzedMeter meter(data, size);
  gm::NoTrace trace;
  std::FILE* problems = std::fopen("/dev/null", "w");
  gm::busdemo::Busdemo busdemo(console, meter, trace, "fuzz", problems);
  busdemo.GM_setup("TEST", 1);
  const auto& buffer = busdemo.state().segment.GM_IO_buf;
  if (std::memchr(buffer, 0, sizeof buffer) == nullptr) std::abort();
  std::fclose(problems);
  return 0;
}
