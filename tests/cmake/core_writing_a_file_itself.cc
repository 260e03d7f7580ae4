// A program core that writes a file through the C library itself instead
// of through the FileStore it is handed.
#include <cstdio>

namespace gm {

bool save_directly(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  return file != nullptr && std::fclose(file) == 0;
}

}  // namespace gm
