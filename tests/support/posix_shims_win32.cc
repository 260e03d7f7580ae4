#include "tests/support/posix_shims_win32.h"

#include <cstdlib>

int setenv(const char* name, const char* value, int overwrite) {
  if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value removes the variable on Windows.
int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
