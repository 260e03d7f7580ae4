// Placeholder entry point; the program is built up in its own files.
#include <cstdio>

int main() {
  std::puts("serdemo: not built yet");
  return 0;
}
