// prepare_standard_streams() on Windows: a closed standard descriptor is
// opened on NUL. There is no SIGPIPE: a write to a pipe whose reader has
// gone fails, which the console takes as a screen that cannot be written.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/standard_streams.h"

namespace gm {

void prepare_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    const int null = _open("NUL", _O_RDWR | _O_BINARY);
    if (null < 0) continue;  // nowhere to say so
    if (null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
}

bool standard_output_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace gm
