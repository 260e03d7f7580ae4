// The few POSIX calls and the one signal number the tests use, for their
// Windows build: CMake puts this header in front of every test source
// there and links posix_shims_win32.cc into every test. The programs
// themselves use none of them.
#pragma once

#define SIGHUP 1  // the number the interrupt flag keeps for a closed console

int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
// Creates a directory named by `name_template`, whose last six characters
// "XXXXXX" it replaces; returns `name_template`, or nullptr.
char* mkdtemp(char* name_template);
