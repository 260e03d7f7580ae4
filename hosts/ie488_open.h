// Opening the GPIB controller that a controller text names (gpib_address.h), alone (what
// gmlog's main() calls) or with the IE-488 firmware stand-in in front of it (busdemo's).
#pragma once

#include <memory>
#include <string>

#include "platform/gpib_controller.h"
#include "platform/ie488_firmware.h"

namespace gm {

struct Ie488OpenResult {
  std::unique_ptr<Ie488Firmware> firmware;  // null when the controller could not be opened
  std::string name;   // the controller in messages: "sim", "prologix:/dev/ttyUSB0"
  std::string error;  // why not, one line without the program's name
  // 1 for a controller that cannot be opened or a controller text that is wrong, 66
  // for a description file that cannot be read, 65 for a malformed one, 73
  // for a GM_SIM_LOG that cannot be created (hosts/simulated_meter.h).
  int exit_status = 0;
};

// Opens the controller `where` names. A "++" adapter on a serial device is
// taken for exclusive use; one on TCP gets 5 s to accept the connection;
// either must answer ++ver within 2 s. A serial device that cannot be
// opened gets the advice of device_advice.h, with `other_choice` as the
// other way out ("set GM_GPIB" when empty; "give another --gpib").
Ie488OpenResult open_ie488_firmware(const std::string& where, const std::string& other_choice = "");

// The controller alone, opened as above.
struct GpibOpenResult {
  std::unique_ptr<GpibController> controller;  // null when it could not be opened
  std::string name;
  std::string error;
  int exit_status = 0;
};
GpibOpenResult open_gpib_controller(const std::string& where, const std::string& other_choice = "");

}  // namespace gm
