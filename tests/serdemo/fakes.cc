/*
 * Plays the serial BIOS with a meter behind it, and the screen and keyboard, for tests of the
 * demonstration. In int14(), ESC starts a command afresh and CR completes it and queues the
 * answer, which status calls announce and receive calls take one character at a time. Calls out of
 * turn, such as receiving with nothing waiting, fail the running test.
 */
#include "tests/serdemo/fakes.h"

#include <gtest/gtest.h>

#include "platform/interrupts.h"

namespace gm::serdemo::testing {

std::vector<ReplyChar> clean(const std::string& text) {
  std::vector<ReplyChar> reply;
  for (char c : text) reply.push_back({c});
  return reply;
}

std::uint16_t ScriptedMeter::int14(std::uint8_t service, std::uint16_t port, std::uint8_t al) {
  if (port != 0) ADD_FAILURE() << "INT 14h on port index " << port;
  switch (service) {
    case kBiosComInit:
      init_bytes.push_back(al);
      events.push_back("init");
      return 0x6000;
    case kBiosComSend:
      if (!told_empty_) ADD_FAILURE() << "character sent while the transmitter was busy";
      told_empty_ = false;
      busy_ = busy_polls_after_send;
      sent += static_cast<char>(al);
      if (al == 0x1B) {
        framing_.clear();
      } else if (al == 0x0D) {
        commands.push_back(framing_);
        events.push_back(framing_);
        reply_.clear();
        if (answer) {
          for (const ReplyChar& c : answer(framing_)) reply_.push_back(c);
        }
      } else {
        framing_ += static_cast<char>(al);
      }
      return 0x6000;
    case kBiosComReceive: {
      if (reply_.empty() || reply_.front().gap > 0) {
        ADD_FAILURE() << "receive with nothing waiting";
        return 0x8000;
      }
      char c = reply_.front().value;
      reply_.pop_front();
      // commands has an entry here, because a reply is queued only after its command was recorded.
      if (reply_.empty() && on_reply_taken) on_reply_taken(commands.back());
      return static_cast<std::uint8_t>(c);
    }
    case kBiosComStatus: {
      std::uint16_t word = 0x0000;
      // Each send needs a fresh status read that found the transmitter empty. With
      // busy_polls_after_send at 2, two reads show it busy and the third gives 0x6000.
      told_empty_ = busy_ == 0;
      if (told_empty_) word |= 0x6000;
      if (busy_ > 0) --busy_;
      if (!reply_.empty()) {
        if (reply_.front().gap > 0) {
          // A gap of 2 hides the character from two status reads; the third reports it.
          --reply_.front().gap;
        } else {
          word |= reply_.front().nibble;
        }
      }
      return word;
    }
    default:
      ADD_FAILURE() << "unknown INT 14h service " << int{service};
      return 0;
  }
}

void RecordingDevice::write(std::string_view bytes) {
  int clears = screen.clears();
  screen.write(bytes);
  if (screen.clears() != clears) {
    output += "<CLS>";
  } else {
    output += bytes;
  }
}

bool RecordingDevice::key_waiting() { return !waiting.empty() || (at_eof && typed.empty()); }

int RecordingDevice::read_key() {
  // An interrupt returns before any key is used up or logged.
  if (pending_interrupt() != 0) return 0;
  if (waiting.empty() && !typed.empty()) {
    // One entry of typed arrives as a burst: for "ab" this read returns 'a' and leaves 'b'
    // waiting.
    for (char c : typed.front()) waiting.push_back(static_cast<unsigned char>(c));
    typed.pop_front();
  }
  int key = 0x0D;  // end of file
  if (!waiting.empty()) {
    key = waiting.front();
    waiting.pop_front();
  } else if (!at_eof) {
    ADD_FAILURE() << "the program waits for a key that never comes";
  }
  std::size_t line_start = output.rfind('\n');
  read_behind.push_back(output.substr(line_start == std::string::npos ? 0 : line_start + 1));
  keys_read.push_back(key);
  return key;
}

}  // namespace gm::serdemo::testing
