#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "tests/support/file_text.h"

namespace gm {

TempDir::TempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::error_code error;
  const std::string parent = base != nullptr && *base != '\0'
                                 ? std::string(base)
                                 : std::filesystem::temp_directory_path(error).generic_string();
  // As mkdtemp() does, on every host: six random letters and digits, and a
  // new name while one is taken.
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = parent + "/" + prefix + ".";
    for (int i = 0; i < 6; ++i) candidate += kLetters[pick(random)];
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
    if (error) break;  // not a name already taken: the parent itself is the problem
  }
  std::fprintf(stderr, "cannot create a temporary directory in %s: %s; check TMPDIR\n",
               parent.c_str(), error ? error.message().c_str() : "every name is taken");
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
  std::string file = path(name);
  if (!write_file(file, text)) ADD_FAILURE() << "cannot write " << file;
  return file;
}

}  // namespace gm
