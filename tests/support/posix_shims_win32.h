// The few POSIX calls and the one signal number the tests use, for their
// Windows build: CMake puts this header in front of every test source
// there and links posix_shims_win32.cc into every test. The programs
// themselves use none of them.
#pragma once

#define SIGHUP 1  // the number the interrupt flag keeps for a closed console

int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
