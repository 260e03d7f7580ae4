/*
 * Maps an error code to a fixed phrase; the phrases are string literals, so the pointer stays
 * valid for the whole run and must not be freed.
 */
#include "platform/ie488_firmware.h"

namespace gm {

const char* ie488_error_name(std::uint16_t error) {
  switch (error) {
    case kIe488Ok:
      return "success";
    case kIe488SyntaxError:
      return "command text not understood";
    case kIe488BadDescriptor:
      return "descriptor outside the data segment";
    case kIe488Unsupported:
      return "command not supported by this controller";
    case kIe488NoBoard:
      return "no such board";
    case kIe488NotController:
      return "board is not system controller";
    case kIe488NoListener:
      return "no device at that address";
    case kIe488NotReady:
      return "not ready yet";
    case kIe488AdapterTimeout:
      return "adapter did not answer";
    case kIe488AdapterLost:
      return "adapter lost";
    case kIe488AdapterProtocol:
      return "adapter answered out of protocol";
    // The code arrives as a plain 16-bit number, so values without a name are possible; they get a
    // phrase too, never null.
    default:
      return "unknown error";
  }
}

}  // namespace gm
