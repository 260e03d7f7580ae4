#include "gmreport/archive.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <thread>

#include "gmreport/postgres_archive.h"
#include "gmreport/sqlite_archive.h"

namespace gm::gmreport {

std::unique_ptr<Archive> Archive::open(const std::string& location, Access access,
                                       std::chrono::milliseconds wait, Failure* failure) {
  if (is_postgres_location(location)) {
    return open_postgres_archive(location, access, wait, failure);
  }
  return open_sqlite_archive(location, access, wait, failure);
}

std::optional<Failure> in_one_transaction(Archive& archive,
                                          const std::function<std::optional<Failure>()>& body) {
  // Enough for a handful of benches adding the same reports at once; the
  // pauses are random so that two that ran into each other do not again.
  constexpr int kAttempts = 20;
  std::minstd_rand pause(static_cast<unsigned>(::getpid()));
  std::optional<Failure> failure;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    failure = archive.begin();
    if (!failure) failure = body();
    if (!failure) failure = archive.commit();
    if (!failure) return std::nullopt;
    archive.rollback();
    if (!archive.retryable()) return failure;
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + pause() % (10 * attempt)));
  }
  return failure;
}

bool is_postgres_location(const std::string& location) {
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) return true;
  if (location.find('=') == std::string::npos) return false;
  // Any word "keyword=..." will do: with a misspelt first keyword the
  // string is still refused by libpq, naming the word, rather than taken
  // for a file name and shown whole, password and all.
  PQconninfoOption* options = PQconndefaults();
  bool known = false;
  std::size_t start = 0;
  while (!known && start < location.size()) {
    start = location.find_first_not_of(" \t", start);
    if (start == std::string::npos) break;
    std::size_t end = location.find_first_of(" \t=", start);
    std::string keyword = location.substr(start, end == std::string::npos ? end : end - start);
    std::size_t after = end == std::string::npos ? end : location.find_first_not_of(" \t", end);
    if (after != std::string::npos && location[after] == '=') {
      for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
        if (keyword == o->keyword) known = true;
      }
    }
    start = end == std::string::npos ? end : location.find_first_of(" \t", end);
  }
  PQconninfoFree(options);
  return known;
}

std::string default_archive_path() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      struct passwd* entry = getpwuid(getuid());
      home = entry != nullptr ? entry->pw_dir : "/";
    }
    base = std::string(home) + "/.local/share";
  }
  return base + "/gmtools/calibrations.sqlite";
}

}  // namespace gm::gmreport
