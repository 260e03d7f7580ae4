// Placeholder entry point; the program is built up in its own files.
#include <cstdio>

int main() {
  std::puts("caldump: not built yet");
  return 0;
}
