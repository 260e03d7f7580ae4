#include "tests/e2e/caldump_e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace gm::e2e {
namespace {

int wait_status(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::string caldump_bin() { return GM_BIN_DIR "/caldump"; }
std::string gmsim_bin() { return GM_BIN_DIR "/gmsim"; }
std::string example_file(const std::string& name) {
  return GM_SOURCE_DIR "/meter/examples/" + name;
}

CaldumpDir::CaldumpDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "caldump-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  root_ = pattern;
}

CaldumpDir::~CaldumpDir() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string CaldumpDir::write(const std::string& name, const std::string& text) const {
  std::ofstream(path(name), std::ios::binary) << text;
  return path(name);
}

Gmsim::Gmsim(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  std::vector<std::string> words = {gmsim_bin()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    std::vector<char*> argv = argv_of(words);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') pty_ += c;
  close(out[0]);
  if (pty_.empty()) ADD_FAILURE() << "gmsim printed no pseudo-terminal";
}

Gmsim::~Gmsim() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  wait_status(pid_);
}

RunResult run_caldump(const std::vector<std::string>& arguments, const std::string& directory,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
  std::string out_path = directory + "/.stdout", err_path = directory + "/.stderr";
  std::vector<std::string> words = {caldump_bin()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    setenv("GM_POLL_NS", "20", 1);
    for (int n = 1; n <= 4; ++n) unsetenv(("GM_COM" + std::to_string(n)).c_str());
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv = argv_of(words);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  result.status = wait_status(pid);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start != text.size()) lines.push_back("(no line end) " + text.substr(start));
  return lines;
}

std::vector<std::string> traced_commands(const std::string& trace_path) {
  std::vector<std::string> sent;
  std::ifstream in(trace_path);
  for (std::string line; std::getline(in, line);) {
    sent.push_back(nlohmann::json::parse(line).at("sent").get<std::string>());
  }
  return sent;
}

}  // namespace gm::e2e
