#include "hosts/device_advice.h"

#include <cerrno>

namespace gm {

std::string open_advice(int error_number, const std::string& other_choice) {
  switch (error_number) {
    case 0:
      return "";
    case EBUSY:
      return "; close the other program or " + other_choice;
    case EACCES:
    case EPERM:
      return "; get access to the device (the dialout group) or " + other_choice;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "; plug the device in or " + other_choice;
    default:
      return "; check the device or " + other_choice;
  }
}

}  // namespace gm
