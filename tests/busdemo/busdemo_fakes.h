// Fakes for busdemo's tests: a console device that records the text and
// hands out keys on a schedule, and a scripted IE-488 firmware that plays
// a meter at address 15. The clock is tests/support's RecordingClock.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/console_device.h"
#include "platform/ie488_firmware.h"
#include "tests/support/recording_clock.h"

namespace gm::busdemo::testing {

// Plain text (no terminal): every byte written is kept in `text`.
class KeyScheduleDevice : public ConsoleDevice {
 public:
  // Keys already typed when the program starts.
  std::string waiting;
  // Keys typed later: each batch arrives after `polls` more kbhit calls
  // find nothing, or at once when the program waits for a key.
  struct Batch {
    std::string keys;
    int polls = 0;
  };
  std::deque<Batch> later;
  std::string text;

  void write(std::string_view bytes) override { text += bytes; }
  bool is_terminal() const override { return false; }
  bool utf8() const override { return true; }
  ScreenSize size() const override { return {}; }
  bool key_waiting() override {
    if (waiting.empty() && !later.empty()) {
      if (later.front().polls == 0) {
        arrive();
      } else {
        --later.front().polls;
      }
    }
    return !waiting.empty();
  }
  int read_key() override {
    if (waiting.empty() && !later.empty()) arrive();
    if (waiting.empty()) {
      ADD_FAILURE() << "the program waits for a key that never comes";
      return 0;
    }
    int key = static_cast<unsigned char>(waiting.front());
    waiting.erase(0, 1);
    return key;
  }
  void bell() override {}

 private:
  void arrive() {
    waiting += later.front().keys;
    later.pop_front();
  }
};

// Plays the meter: STATUS gives 64 between a TRIGGER and the ENTER that
// follows, else 0; ENTER gives the next scripted reply, or the last
// command sent (without ESC) when none is scripted. Error words can be
// scripted per call text.
class ScriptedFirmware : public Ie488Firmware {
 public:
  struct Seen {
    std::string text;
    std::uint8_t io_length;
    std::uint16_t io_offset;
  };
  std::vector<Seen> calls;
  std::vector<std::string> outputs;  // data bytes of each OUTPUT
  std::deque<std::string> replies;   // bytes ENTER delivers, one entry per ENTER
  // Error words given to the next calls whose text starts with `prefix`.
  struct ScriptedError {
    std::string prefix;
    std::uint16_t error;
  };
  std::deque<ScriptedError> errors;
  bool drop_replies = false;          // STATUS never shows 64
  std::deque<std::uint8_t> statuses;  // status bytes given before the rule above applies
  std::function<void(const std::string& text)> on_call;

  void call(std::span<std::uint8_t> segment, Ie488Descriptor& command, Ie488Descriptor& io,
            std::uint16_t& error, std::uint16_t board) override {
    EXPECT_EQ(board, 0);
    std::string text(reinterpret_cast<const char*>(segment.data()) + command.offset(),
                     command.length());
    calls.push_back({text, io.length(), io.offset()});
    if (on_call) on_call(text);
    if (!errors.empty() && text.rfind(errors.front().prefix, 0) == 0) {
      error = errors.front().error;
      errors.pop_front();
      return;
    }
    error = 0;
    std::uint8_t* data = segment.data() + io.offset();
    if (text.rfind("STATUS", 0) == 0) {
      if (!statuses.empty()) {
        io.set_length(statuses.front());
        statuses.pop_front();
      } else {
        io.set_length(triggered_ && !drop_replies ? 64 : 0);
      }
    } else if (text.rfind("TRIGGER", 0) == 0) {
      triggered_ = true;
    } else if (text.rfind("OUTPUT", 0) == 0) {
      outputs.emplace_back(reinterpret_cast<const char*>(data), io.length());
    } else if (text.rfind("ENTER", 0) == 0) {
      std::string reply;
      if (!replies.empty()) {
        reply = replies.front();
        replies.pop_front();
      } else if (!outputs.empty() && !outputs.back().empty()) {
        reply = outputs.back().substr(1);
      }
      EXPECT_LE(reply.size(), io.length());
      std::copy(reply.begin(), reply.end(), data);
      triggered_ = false;
    }
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (const Seen& seen : calls) all.push_back(seen.text);
    return all;
  }

 private:
  bool triggered_ = false;
};

}  // namespace gm::busdemo::testing
