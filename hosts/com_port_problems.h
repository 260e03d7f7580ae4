// The COM ports' failures as a person reads them on standard error, each
// with what to do (hosts/device_advice.h):
//   "cannot open /dev/ttyUSB0 (COM1): in use by minicom (pid 812); close
//    the other program or set GM_COM1"
//   "lost /dev/ttyUSB0 (COM1): Input/output error; check the cable and
//    the meter, then run again"
#pragma once

#include <string>
#include <vector>

#include "platform/pc_com_ports.h"

namespace gm {

// One line per port of `ports` whose device could not be opened or was
// lost during the run, COM1 first; none for a port nothing used.
// `other_choice` replaces "set GM_COMn" in the advice; a program whose
// --device chose the device passes "give another --device".
std::vector<std::string> com_port_problems(const PcComPorts& ports,
                                           const std::string& other_choice = "");

}  // namespace gm
