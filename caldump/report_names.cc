#include "caldump/report_names.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "caldump/command_line.h"

namespace gm::caldump {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path

struct NamedFile {
  std::string role;  // "the report of channel 1 (a.dat)"
  std::string name;
};

// The same file: one existing file under both names, or one path that
// both names will create. False for device files and the like, which
// several writers may share without losing anything.
// Letter case folded the way the host's file names ignore it (ASCII).
std::string folded(std::string path) {
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return path;
}

bool same_file(const std::string& a, const std::string& b, bool names_ignore_case) {
  std::error_code error;
  fs::file_status status_a = fs::status(a, error);
  fs::file_status status_b = fs::status(b, error);
  bool exists_a = fs::exists(status_a);
  bool exists_b = fs::exists(status_b);
  if (exists_a && exists_b) {
    if (!fs::is_regular_file(status_a)) return false;
    return fs::equivalent(a, b, error);
  }
  if (exists_a != exists_b) return false;
  // Neither exists yet: compare where each will be created.
  fs::path where_a = fs::weakly_canonical(fs::absolute(report_target(a), error), error);
  fs::path where_b = fs::weakly_canonical(fs::absolute(report_target(b), error), error);
  if (where_a.empty()) return false;
  // Where names ignore case, "A.DAT" would be written over "a.dat".
  if (names_ignore_case) return folded(where_a.string()) == folded(where_b.string());
  return where_a == where_b;
}

}  // namespace

std::string report_target(const std::string& path) {
  fs::path at = path;
  for (int links = 0; links < kMaxLinks; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(at, error))) break;
    fs::path next = fs::read_symlink(at, error);
    if (error) break;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at.string();
}

std::optional<std::string> report_name_clash(const CaldumpSettings& settings,
                                             const std::optional<std::string>& trace,
                                             bool names_ignore_case) {
  std::vector<NamedFile> files;
  if (trace) files.push_back({"the trace (" + *trace + ")", *trace});
  const std::string* reports[] = {&settings.filename_1, &settings.filename_2, &settings.filename_3};
  for (int c = 0; c < 3; ++c) {
    files.push_back(
        {"the report of channel " + std::to_string(c + 1) + " (" + *reports[c] + ")", *reports[c]});
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (!same_file(files[i].name, files[j].name, names_ignore_case)) continue;
      bool with_trace = trace && i == 0;
      return files[i].role + " and " + files[j].role + " are the same file; " +
             (with_trace ? "give the trace another name" : "give each report a name of its own");
    }
  }
  return std::nullopt;
}

}  // namespace gm::caldump
