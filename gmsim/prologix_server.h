// gmsim --gpib: the "++" controller emulation (prologix_emulation.h) as a
// front of the gmsim server, with the simulated meter at address 15; on
// the server's pseudo-terminal (server_link.h), as a USB adapter appears,
// or on TCP, as the Ethernet form does.
//
// TCP listens on 127.0.0.1 only: the simulated instrument is never
// reachable from another machine. One client at a time; when it leaves
// the next one is taken, and the meter keeps its settings.
#pragma once

#include <cstdio>
#include <memory>

#include "gmsim/meter_front.h"
#include "meter/gaussmeter.h"
#include "platform/monotonic_clock.h"

namespace gm::gmsim {

// The emulation in front of `meter`. What it ignores, as a real
// controller would, goes to `log`, one line each; it reads the time on
// `clock`, which must outlive it.
std::unique_ptr<MeterFront> make_prologix_front(meter::Gaussmeter meter, std::FILE* log,
                                                MonotonicClock& clock);

// Serves `front` on 127.0.0.1 at `port` (0: any free port) until SIGINT,
// SIGTERM or SIGHUP (install_interrupt_handlers() first). Once it listens
// the port is printed on one line of `out`, "port 40123", or with
// `number_alone` just "40123" for a script. Returns 0 after an interrupt,
// 74 when it cannot listen (with one line on `log`).
int serve_prologix_tcp(MeterFront& front, int port, bool number_alone, std::FILE* out,
                       std::FILE* log);

}  // namespace gm::gmsim
