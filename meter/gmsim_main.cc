// Placeholder entry point; the simulated meter is built up in its own files.
#include <cstdio>

int main() {
  std::puts("gmsim: not built yet");
  return 0;
}
