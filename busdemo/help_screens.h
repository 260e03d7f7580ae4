// The two help screens busdemo shows before it touches the bus, each
// ending with its prompt (no line end).
#pragma once

namespace gm::busdemo {

extern const char* const kBusdemoHelpScreen1;
extern const char* const kBusdemoHelpScreen2;

}  // namespace gm::busdemo
