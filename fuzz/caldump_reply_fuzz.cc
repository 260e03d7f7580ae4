// caldump's reply handling fed arbitrary bytes and line status bits.
//
// The input is what the line brings while a reply is awaited: each byte
// below 0xF0 is a character that arrives cleanly; 0xF0 is a quiet line for
// as long as the drain before a repeated attempt waits (kQuietBeforeRetry
// polls that find nothing), so that repeated attempts are reached within a
// short input. Four of them are all the quiet an input gets: it ends there,
// which keeps each run short (a time-out, at kPollBudget polls, is left to
// the unit tests); a byte
// 0xF1 to 0xFF sets the line nibble of the next status poll to its low
// four bits (2, 4, 8: overrun, parity, framing) and the byte after it is
// the character read. Sending always finds the
// transmitter empty. The run: TEST, STATUS of channel 1, and reads of
// EEPROM bytes, verified and not, until the input is used up. Whatever the
// bytes, a reply that is accepted must be the command's own.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "caldump/caldump.h"
#include "caldump/eeprom_readout.h"
#include "caldump/uart_link.h"
#include "common/gm_commands.h"

namespace gm::caldump {
namespace {

struct InputUsedUp {};

class FuzzedLine : public PortIo {
 public:
  FuzzedLine(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t in(std::uint16_t port) override {
    // The transmitter is always empty, so the gate before each character
    // sent opens at once; only the low nibble tells of the line.
    if (port == 0x3FD) return sending_ ? 0x60 : static_cast<std::uint8_t>(0x60 | status());
    return take();
  }
  void out(std::uint16_t, std::uint8_t value) override {
    if (value == 0x1B) sending_ = true;
    if (value == 0x0D) sending_ = false;
  }

 private:
  static constexpr std::uint8_t kMarker = 0xF0;
  static constexpr int kMostQuietStretches = 4;
  std::uint8_t take() {
    if (next_ == size_) throw InputUsedUp{};
    return data_[next_++];
  }
  std::uint8_t status() {
    if (quiet_left_ > 0) {
      --quiet_left_;
      return 0x00;
    }
    if (next_ == size_) throw InputUsedUp{};
    if (data_[next_] < kMarker) return 0x01;  // a clean character waits
    if (data_[next_] == kMarker) {
      ++next_;
      if (++quiet_stretches_ > kMostQuietStretches) throw InputUsedUp{};
      quiet_left_ = kQuietBeforeRetry - 1;
      return 0x00;
    }
    return static_cast<std::uint8_t>(take() & 0x0F);
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
  std::uint32_t quiet_left_ = 0;  // empty polls still to come of a quiet 0xF0
  int quiet_stretches_ = 0;
  bool sending_ = false;
};

class NoBios : public BiosSerial {
 public:
  std::uint16_t int14(std::uint8_t, std::uint16_t, std::uint8_t) override { return 0; }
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

// The reports are never written here: every file service fails.
class NoFiles : public FileStore {
 public:
  FileKind kind_of(const std::string&) override { return FileKind::kMissing; }
  std::unique_ptr<WritableFile> create_new(const std::string&, OsError* error) override {
    return refuse("create", error);
  }
  std::unique_ptr<WritableFile> open_in_place(const std::string&, OsError* error) override {
    return refuse("open", error);
  }
  bool sync_file(const std::string&, OsError* error) override { return !refuse("sync", error); }
  bool replace(const std::string&, const std::string&, OsError* error) override {
    return !refuse("rename", error);
  }
  bool remove(const std::string&, OsError* error) override { return !refuse("remove", error); }

 private:
  static std::unique_ptr<WritableFile> refuse(const char* context, OsError* error) {
    *error = {context, EROFS, {}};
    return nullptr;
  }
};

void check(bool holds) {
  if (!holds) std::abort();
}

void exercise(Caldump& cd) {
  GM_setup(cd, TEST, 1);
  cd.STATUS[4] = '1';
  if (GM_setup(cd, cd.STATUS, 0) == 0) {
    check(std::strncmp(cd.GM_response, "$*ST1", 5) == 0);
    check(cd.GM_response[5] >= '0' && cd.GM_response[5] <= '7');
  }
  cd.EEPROM_READ[4] = '2';
  cd.EEPROM_READ[5] = '0';
  for (std::uint16_t address = 0;; ++address) {
    cd.verify = address % 2 == 1;
    std::optional<std::uint8_t> byte = read_eeprom_byte(cd, address % 1000);
    check(cd.inlen <= kResponseCapacity);
    if (!byte) continue;
    // The accepted reply echoed this very read, and its digits are the byte.
    check(std::strncmp(cd.GM_response, cd.EEPROM_READ, 9) == 0);
    int value = (cd.GM_response[9] - '0') * 100 + (cd.GM_response[10] - '0') * 10 +
                (cd.GM_response[11] - '0');
    check(value == *byte);
  }
}

}  // namespace
}  // namespace gm::caldump

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gm::caldump::FuzzedLine line(data, size);
  gm::caldump::NoBios bios;
  gm::caldump::NoClock clock;
  gm::NoTrace trace;
  gm::caldump::NoFiles files;
  gm::caldump::CaldumpSettings settings;
  settings.DISPLAY_STATUS = 'N';
  gm::caldump::Caldump cd(settings, {line, bios, nullptr, clock, trace, files, "fuzz"});
  try {
    gm::caldump::exercise(cd);
  } catch (const gm::caldump::InputUsedUp&) {
  }
  return 0;
}
