#include "platform/temporary_file.h"

#include <cerrno>
#include <random>

namespace gm {
namespace {

constexpr int kTemporaryNameTries = 100;

}  // namespace

std::unique_ptr<WritableFile> create_temporary(FileStore& files, const std::string& prefix,
                                               std::string* path, OsError* error) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    *path = prefix;
    for (int i = 0; i < 6; ++i) path->push_back(kLetters[letter(random)]);
    if (auto file = files.create_new(*path, error)) return file;
    if (error->error_number != EEXIST) return nullptr;
  }
  return nullptr;
}

std::unique_ptr<WritableFile> create_beside(FileStore& files, const std::string& target,
                                            std::string* path, OsError* error) {
  std::size_t slash = target.rfind('/');
  std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return create_temporary(files, target.substr(0, base) + "." + target.substr(base) + ".", path,
                          error);
}

}  // namespace gm
