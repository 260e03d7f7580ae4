// The two help screens serdemo shows before it touches the port, each a
// single text for one printf("%s"): its lines with their leading and
// trailing blanks, a line break between two lines and none after the
// last, so the cursor waits behind the prompt. Both fit an 80x25 screen
// without wrapping.
#pragma once

namespace gm::serdemo {

// What the program is for, what it needs and the cable; ends with
// "Press any key to continue.....".
extern const char* const kHelpScreen1;

// The fixed line settings and the steps the program takes; ends with
// "Press any key to start.....".
extern const char* const kHelpScreen2;

}  // namespace gm::serdemo
