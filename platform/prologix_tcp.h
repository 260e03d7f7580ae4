// The Ethernet form of a "++" GPIB controller: its TCP stream as a
// SerialLine, so the same PrologixController drives both forms.
//
// set_format() does nothing (there is no line format on TCP) and
// modem_status() is 0. A connection the peer closes, or that fails, is
// lost for good: lost() tells what the OS said, the line reads silent and
// sends are dropped.
#pragma once

#include <chrono>
#include <string>

#include "platform/line_open.h"

namespace gm {

// Connects to `host` (a name, an IPv4 address or an IPv6 address without
// brackets) at `port`, giving up after `timeout`. On failure the result
// has no line and an OsError {"connect to HOST port PORT", errno} (or a
// detail from the resolver for a name that does not resolve).
LineOpenResult open_prologix_tcp(const std::string& host, const std::string& port,
                                 std::chrono::milliseconds timeout);

}  // namespace gm
