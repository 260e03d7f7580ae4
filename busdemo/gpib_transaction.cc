#include "busdemo/gpib_transaction.h"

#include <cstring>
#include <string_view>

#include "busdemo/busdemo.h"
#include "busdemo/ie488_board.h"
#include "busdemo/report_text.h"
#include "common/gm_commands.h"

namespace gm::busdemo {

std::uint8_t Busdemo::poll_status_until(std::uint8_t wanted) {
  MonotonicClock::TimePoint start = console_.time().now();
  for (;;) {
    IEEE_488(kIeeeStatus, kMeterAddress, 1);
    std::uint8_t status = state_.GM_IO_descr.length();
    if (status == wanted) return status;
    stop_if_interrupted();
    if (console_.time().now() - start >= limits_.status_wait_limit) {
      give_up("the gaussmeter at GPIB address 15 on " + controller_ + " has not shown status " +
              std::to_string(wanted) + " for " + seconds_text(limits_.status_wait_limit) +
              " (last status " + std::to_string(status) +
              "); check that the meter is on and set to address 15");
    }
  }
}

void Busdemo::GM_setup(const char* command_string, std::uint8_t compare) {
  std::uint8_t* io = state_.segment.GM_IO_buf;
  constexpr std::size_t kIoSize = sizeof state_.segment.GM_IO_buf;
  for (int rejected = 1;; ++rejected) {
    poll_status_until(kMeterIdle);

    std::size_t& at = state_.GM_IO_buf_pointer;
    at = 0;
    io[at++] = static_cast<std::uint8_t>(kEsc);
    // Room for ESC and CR; no command of the meter comes near it.
    for (const char* c = command_string; *c != '\0' && at < kIoSize - 1; ++c) {
      io[at++] = static_cast<std::uint8_t>(*c);
    }
    io[at++] = static_cast<std::uint8_t>(kCr);
    state_.outlen = static_cast<std::int16_t>(at);
    IEEE_488(kIeeeOutput, kMeterAddress, static_cast<std::int8_t>(state_.outlen));
    console_.printf("COMMAND SENT WAS [%s]\t\t", command_string);

    IEEE_488(kIeeeTrigger, kMeterAddress, 1);
    poll_status_until(kMeterReplyReady);
    // The framed command still lies at the start of the buffer; without
    // clearing it, a reply cut short before its CR would be read on into
    // the command's own CR and shown with the command's tail.
    std::memset(io, 0, kIoSize);
    IEEE_488(kIeeeEnter, kMeterAddress, kReplyCount);

    at = 0;
    while (at < kIoSize && io[at] != kCr) ++at;
    if (at < kIoSize) {
      state_.inlen = static_cast<std::int16_t>(at + 2);
      io[at] = 0;
    } else {
      state_.inlen = 0;  // no CR at all: no reply line, never accepted
      io[kIoSize - 1] = 0;
    }
    const char* reply = reinterpret_cast<const char*>(io);
    console_.printf("GAUSSMETER RESPONSE WAS [%s]\n", reply);

    state_.match =
        compare == 1 ? std::strcmp(command_string, reply) : std::strncmp(command_string, reply, 3);
    bool accepted = state_.inlen == state_.outlen && state_.match == 0;
    record_exchange(command_string, reply, accepted);
    if (accepted) return;
    stop_if_interrupted();
    // A meter that answers, but never as the command asks, would hold the
    // run in this loop for ever.
    if (rejected >= limits_.rejected_reply_limit) {
      give_up("the gaussmeter at GPIB address 15 on " + controller_ + " answered " +
              command_string + " " + std::to_string(rejected) +
              " times in a row with a reply that does not match it (last [" + printable(reply) +
              "]); check that channel 1 is fitted and the meter has " + "V1.7A or later software");
    }
  }
}

void Busdemo::record_exchange(const char* command_string, std::string_view reply, bool accepted) {
  ExchangeRecord record;
  std::string port = controller_ + " GPIB 15";
  record.port = port;
  record.sent = command_string;
  record.reply = reply;
  record.inlen = static_cast<unsigned>(state_.inlen);
  record.outlen = static_cast<unsigned>(state_.outlen);
  record.accepted = accepted;
  trace_.record(record);
}

}  // namespace gm::busdemo
