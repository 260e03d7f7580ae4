/*
 * Asks Windows for the computer's DNS host name; failure gives "".
 */
#include <windows.h>

#include "platform/host_name.h"

namespace gm {

std::string host_name() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return "";
  return std::string(name, size);
}

}  // namespace gm
