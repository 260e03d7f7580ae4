#include "tests/support/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace gm {
namespace {

constexpr std::chrono::milliseconds kPollPeriod{20};

// 'text' for /bin/sh, whatever it holds.
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/gmtmux.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory from " << pattern << ": "
                  << std::strerror(errno);
    return "";
  }
  return pattern;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const Environment& environment,
                         const std::string& directory, int columns, int rows)
    : temp_dir_(make_temp_dir()) {
  if (temp_dir_.empty()) return;
  socket_ = "gm-" + std::filesystem::path(temp_dir_).filename().string();
  status_file_ = temp_dir_ + "/status";

  // No status line, so the pane is the whole window; the pane stays after
  // the command ended so that its last screen can still be captured.
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string config = temp_dir_ + "/tmux.conf";
  write_file(config,
             "set -g status off\nset -g remain-on-exit on\nset -g remain-on-exit-format \"\"\n"
             "set -g default-size " +
                 size + "\nset -g history-limit 0\n");

  // The wrapper shell only traps the interrupts (a trap, unlike an ignored
  // signal, is reset for the command), so a Ctrl-C ends the command and
  // still lets the wrapper record its status.
  std::string script = "trap : INT TERM HUP\n";
  for (const auto& [name, value] : environment)
    script += "export " + name + "=" + shell_quote(value) + "\n";
  script += "cd " + shell_quote(directory.empty() ? temp_dir_ : directory) + " || exit 127\n";
  script += "/bin/sh -c " + shell_quote(command) + "\n";
  script += "echo $? > " + shell_quote(status_file_ + ".new") + " && mv " +
            shell_quote(status_file_ + ".new") + " " + shell_quote(status_file_) + "\n";
  // The pane stays alive, so it shows the cursor as the command left it (a
  // dead pane hides it) and keys typed ahead stay unread.
  script += "exec sleep 86400\n";
  const std::string script_file = temp_dir_ + "/run.sh";
  write_file(script_file, script);

  int status = 0;
  std::string output =
      tmux({"-f", config, "new-session", "-d", "-s", "gm", "-x", std::to_string(columns), "-y",
            std::to_string(rows), "/bin/sh " + shell_quote(script_file)},
           &status);
  if (status != 0) {
    ADD_FAILURE() << "tmux new-session failed (status " << status << "): " << output;
    return;
  }
  started_ = true;
}

TmuxSession::~TmuxSession() {
  if (started_) tmux({"kill-server"});
  if (!temp_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temp_dir_, ignored);
  }
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments, int* status) {
  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return "";
  }
  std::vector<std::string> words = {"tmux", "-L", socket_};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    execvp("tmux", argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int wait_status = 0;
  while (child > 0 && waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  int result = child < 0 ? -1 : WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (status != nullptr) *status = result;
  return output;
}

std::string TmuxSession::display(const std::string& format) {
  std::string text = tmux({"display-message", "-p", "-t", "gm", format});
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void TmuxSession::send_keys(const std::string& text) {
  if (started_) tmux({"send-keys", "-t", "gm", "-l", text});
}

void TmuxSession::send_key(const std::string& key_name) {
  if (started_) tmux({"send-keys", "-t", "gm", key_name});
}

std::string TmuxSession::capture(bool escapes) {
  if (!started_) return "";
  std::vector<std::string> arguments = {"capture-pane", "-p", "-t", "gm"};
  if (escapes) arguments.push_back("-e");
  std::string text = tmux(arguments);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string TmuxSession::row(int n) {
  std::istringstream lines(capture());
  std::string line;
  for (int i = 1; std::getline(lines, line); ++i) {
    if (i == n) return line;
  }
  return "";
}

std::pair<int, int> TmuxSession::cursor() {
  std::istringstream fields(display("#{cursor_x} #{cursor_y}"));
  int x = -1;
  int y = -1;
  fields >> x >> y;
  return {x + 1, y + 1};
}

bool TmuxSession::cursor_visible() { return display("#{cursor_flag}") == "1"; }

testing::AssertionResult TmuxSession::wait_for_text(const std::string& text,
                                                    std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  std::string screen;
  do {
    screen = capture();
    if (screen.find(text) != std::string::npos) return testing::AssertionSuccess();
    std::this_thread::sleep_for(kPollPeriod);
  } while (std::chrono::steady_clock::now() < end);
  return testing::AssertionFailure() << "the pane never showed \"" << text << "\"; it shows:\n"
                                     << screen;
}

bool TmuxSession::exited() { return std::filesystem::exists(status_file_); }

std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds deadline) {
  if (!started_) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!exited()) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kPollPeriod);
  }
  std::ifstream in(status_file_);
  int status = -1;
  in >> status;
  return status;
}

}  // namespace gm
