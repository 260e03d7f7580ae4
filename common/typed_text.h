// Text that came from the person (a file name from the command line) as
// the console shows it: in the person's own character set, byte for byte,
// not read as CP437 the way the programs' own texts are.
//
// Only what could act on the terminal is replaced, each by one '?': the
// control characters (0x00-0x1F, 0x7F), and under a UTF-8 locale a byte
// that is not part of a well-formed UTF-8 character and the C1 controls
// U+0080-U+009F; under another locale the bytes 0x80-0x9F (the C1
// controls of the ISO 8859 sets). So "ünï.dat" typed in a UTF-8 terminal
// shows as "ünï.dat", and a name holding ESC can never become a command.
#pragma once

#include <string>
#include <string_view>

namespace gm {

std::string typed_text_to_display(std::string_view text, bool utf8);

}  // namespace gm
