// gmsim's command line: what to serve, where, and with which faults.
//
//   gmsim [OPTIONS] [FILE]
//
// FILE is a meter description (description_file.h); without it the
// built-in sample. Options are GNU style: --name=VALUE, or --name VALUE
// for those that need a value. --trace=FILE names the exchange log, as in
// the other programs; --log=FILE is its other name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "meter/fault_plan.h"
#include "platform/line_format.h"

namespace gm::gmsim {

// The fronts gmsim can put on the meter: the plain RS-232 one, and the
// "++" GPIB controller with the meter at address 15 (--gpib).
enum class FrontKind { kSerial, kGpib };

struct GmsimConfig {
  std::string description;         // empty = the built-in sample
  std::string link;                // --link: a symlink to keep pointing at the pty
  std::string device;              // --device: serve on this serial device instead
  std::optional<LineFormat> line;  // --line: the meter's line format
  bool pace = false;
  std::optional<std::uint64_t> seed;
  meter::FaultPlan faults;             // added to the description's own
  std::string log;                     // --trace or --log: exchange trace file
  std::string log_option = "--trace";  // the name it was given under, for messages
  FrontKind front = FrontKind::kSerial;
  std::optional<int> tcp_port;  // --tcp: --gpib on 127.0.0.1 at this port (0: any)
  bool print_port = false;      // --print-port: the port alone, without "port "
  bool list_ports = false;      // --list-ports: list the host's serial devices and end
  bool help = false;
  bool version = false;
};

struct GmsimCommandLine {
  GmsimConfig config;
  std::string error;  // a usage error (exit status 64) when not empty
};

GmsimCommandLine parse_gmsim_command_line(int argc, const char* const* argv);

// The --help text.
const char* gmsim_usage();

}  // namespace gm::gmsim
