// gmsim --gpib: serves the "++" controller emulation (prologix_emulation.h)
// with the simulated meter at address 15, on a new pseudo-terminal (as a
// USB adapter would appear) or on TCP (as the Ethernet form would).
//
// TCP listens on 127.0.0.1 only: the simulated instrument is never
// reachable from another machine. One client at a time; when it leaves
// the next one is taken, and the meter keeps its settings.
//
// On start one line goes to `out`: the pseudo-terminal's path, or the TCP
// port (the one chosen when port 0 was asked for), so a script can read it.
// What the emulation ignores goes to `log`, one line each. Runs until
// SIGINT, SIGTERM or SIGHUP (install_interrupt_handlers() first).
#pragma once

#include <cstdio>
#include <string>

#include "meter/gaussmeter.h"

namespace gm::meter {

struct PrologixServeOptions {
  bool tcp = false;
  int tcp_port = 1234;  // 0: any free port
  std::string link;     // pseudo-terminal: a symlink to keep pointing at it; empty = none
};

// Returns 0 after an interrupt, 1 when the pseudo-terminal or the socket
// cannot be set up (with one line on `log`).
int serve_prologix(Gaussmeter& meter, const PrologixServeOptions& options, std::FILE* out,
                   std::FILE* log);

}  // namespace gm::meter
