// Reading the exchange trace a program wrote with --trace=FILE: one JSON
// object a line; after the first, which names the run ("start"), one line
// an exchange attempt.
//
// A file that does not exist or is empty holds no exchanges. A later line
// that is not a record with "port", "sent", "reply" and "accepted" throws
// nlohmann::json::exception, which fails the test that read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gm {

struct TracedExchange {
  std::string port;   // the device or bus address, decoded from the JSON
  std::string sent;   // the command text
  std::string reply;  // the bytes received
  bool accepted;      // whether the program took the reply
};

// Every exchange of the trace at `path`, in order.
std::vector<TracedExchange> read_trace(const std::string& path);

// The command of every exchange of the trace at `path`, in order.
std::vector<std::string> traced_commands(const std::string& path);

// Waits, up to 20 s, until the trace a running program writes at `path`
// holds at least `lines` lines (its first line and the exchanges after
// it); false when it never did.
bool wait_for_trace_lines(const std::string& path, std::size_t lines);

}  // namespace gm
