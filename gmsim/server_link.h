// The gmsim server's line and its loop: a new pseudo-terminal (the client
// opens the slave side) or a real serial device (the meter's end of a
// null-modem cable), served through a MeterFront until an interrupt.
#pragma once

#include <optional>
#include <string>

#include "gmsim/meter_front.h"
#include "platform/line_format.h"
#include "platform/os_error.h"

namespace gm::gmsim {

struct ServerLine {
  int fd = -1;
  std::string path;  // the slave side of a pseudo-terminal, or the device
  bool pseudo_terminal = false;
};

// A new pseudo-terminal whose slave side starts raw at 9600,8N1.
std::optional<OsError> open_pseudo_terminal(ServerLine* line);

// `path` opened for exclusive use (TIOCEXCL and flock), raw, at `format`,
// ignoring the modem lines.
std::optional<OsError> open_serial_device(const std::string& path, const LineFormat& format,
                                          ServerLine* line);

// A symbolic link `link` to `target`, replacing an existing link (or file)
// of that name in one step.
std::optional<OsError> make_link(const std::string& link, const std::string& target);

// The line format set on a terminal device, nullopt when it cannot be read.
std::optional<LineFormat> terminal_format(int fd);

struct ServeOutcome {
  int signal = 0;                // the interrupt that ended it
  std::optional<OsError> error;  // the device failed for good
};

// Serves `front` on `line` until SIGINT, SIGTERM or SIGHUP (the caller has
// installed the interrupt handlers) or until the device fails. On a
// pseudo-terminal a client may close and reopen the slave as often as it
// likes: each close drops the meter's half-read input and unsent replies.
ServeOutcome serve(const ServerLine& line, MeterFront& front);

}  // namespace gm::gmsim
