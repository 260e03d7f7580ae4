#include "tests/e2e/serdemo_e2e.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace gm::e2e {

std::string serdemo_path() { return std::string(GM_BIN_DIR) + "/serdemo"; }
std::string gmsim_path() { return std::string(GM_BIN_DIR) + "/gmsim"; }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "serdemo-e2e.XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

GmsimOnPty::GmsimOnPty(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return;
  std::vector<std::string> words = {gmsim_path()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  // gmsim prints the path alone on its first line once it serves.
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') pty_ += c;
  close(out[0]);
}

GmsimOnPty::~GmsimOnPty() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
}

std::string write_file(const std::string& directory, const std::string& name,
                       const std::string& text) {
  std::string path = directory + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::vector<TracedExchange> read_trace(const std::string& path) {
  std::vector<TracedExchange> exchanges;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    nlohmann::json record = nlohmann::json::parse(line);
    exchanges.push_back({record.at("sent"), record.at("reply"), record.at("accepted")});
  }
  return exchanges;
}

std::vector<std::string> command_runs(const std::vector<TracedExchange>& trace) {
  std::vector<std::string> runs;
  std::string last;
  int count = 0;
  auto flush = [&] {
    if (count > 0) runs.push_back(last + " x" + std::to_string(count));
  };
  for (const TracedExchange& exchange : trace) {
    if (exchange.sent != last) {
      flush();
      last = exchange.sent;
      count = 0;
    }
    ++count;
  }
  flush();
  return runs;
}

std::string exchange_row(const std::string& command, const std::string& response) {
  std::string row = "Command sent = " + command;
  row.append(8 - row.size() % 8, ' ');
  row += " GM response = " + response;
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::vector<std::string> failed_command(const std::string& diagnosis, const std::string& command,
                                        const std::string& response) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) {
    lines.push_back(diagnosis);
    lines.push_back(exchange_row(command, response));
  }
  lines.push_back("Gaussmeter communications failure !");
  return lines;
}

std::vector<std::string> rows_of(const std::string& capture) {
  std::vector<std::string> rows;
  std::istringstream in(capture);
  std::string row;
  while (std::getline(in, row)) rows.push_back(row);
  rows.resize(25);
  return rows;
}

std::vector<std::string> screen_after(const std::vector<std::string>& lines) {
  std::vector<std::string> rows(lines.size() > 24 ? lines.end() - 24 : lines.begin(), lines.end());
  rows.resize(25);
  return rows;
}

}  // namespace gm::e2e
