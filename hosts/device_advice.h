// What a person can do about a device that cannot be opened, by the OS
// error, worded the same in every program:
//
//   EBUSY                   "; close the other program or " + other_choice
//   EACCES, EPERM           "; get access to the device (the dialout group) or " + ...
//   ENOENT, ENODEV, ENXIO   "; plug the device in or " + ...
//   any other               "; check the device or " + ...
//   0 (no OS error)         ""
//
// `other_choice` is the other way out, as the device was chosen: "set
// GM_COM1" when the environment or the default chose it, "give another
// --device" when the option did.
#pragma once

#include <string>

namespace gm {

std::string open_advice(int error_number, const std::string& other_choice);

}  // namespace gm
