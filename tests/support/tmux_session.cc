#include "tests/support/tmux_session.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/file_text.h"

namespace gm {
namespace {

constexpr std::chrono::milliseconds kPollPeriod{20};

// The pane title the session's shell sets once the command ended and its
// status is kept: tmux handles a pane's output in order, so once the pane
// shows this title it has shown all the command wrote.
constexpr char kEndedTitle[] = "gm-command-ended";

}  // namespace

TmuxSession::TmuxSession(const std::string& command, const Environment& environment,
                         const std::string& directory, int columns, int rows)
    : temp_dir_("gmtmux") {
  socket_ = "gm-" + std::filesystem::path(temp_dir_.path()).filename().string();
  status_file_ = temp_dir_.path("status");

  // No status line, so the pane is the whole window; the pane stays after
  // the command ended so that its last screen can still be captured.
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string config = temp_dir_.path("tmux.conf");
  write_file(config,
             "set -g status off\nset -g remain-on-exit on\nset -g remain-on-exit-format \"\"\n"
             "set -g default-size " +
                 size + "\nset -g history-limit 0\n");

  // The wrapper shell only traps the interrupts (a trap, unlike an ignored
  // signal, is reset for the command), so a Ctrl-C ends the command and
  // still lets the wrapper record its status.
  std::string script = "trap : INT TERM HUP\n";
  for (const auto& [name, value] : environment)
    script += "export " + name + "=" + shell_quoted(value) + "\n";
  script +=
      "cd " + shell_quoted(directory.empty() ? temp_dir_.path() : directory) + " || exit 127\n";
  script += "/bin/sh -c " + shell_quoted(command) + "\n";
  script += "echo $? > " + shell_quoted(status_file_ + ".new") + " && mv " +
            shell_quoted(status_file_ + ".new") + " " + shell_quoted(status_file_) + "\n";
  script += "printf '\\033]2;%s\\007' " + std::string(kEndedTitle) + "\n";
  // The pane stays alive, so it shows the cursor as the command left it (a
  // dead pane hides it) and keys typed ahead stay unread. Not once the
  // session is gone: a hang-up the trap took while the command ran leaves
  // no terminal, and the sleep would outlive the test by a day.
  script += "trap - HUP\n[ -t 0 ] || exit 0\n";
  script += "exec sleep 86400\n";
  const std::string script_file = temp_dir_.path("run.sh");
  write_file(script_file, script);

  ChildResult started =
      tmux({"-f", config, "new-session", "-d", "-s", "gm", "-x", std::to_string(columns), "-y",
            std::to_string(rows), "/bin/sh " + shell_quoted(script_file)});
  if (started.status != 0) {
    ADD_FAILURE() << "tmux new-session failed (status " << started.status << "): " << started.out
                  << started.err;
    return;
  }
  started_ = true;
}

TmuxSession::~TmuxSession() {
  if (started_) tmux({"kill-server"});
}

ChildResult TmuxSession::tmux(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"tmux", "-L", socket_};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_child(words);
}

std::string TmuxSession::display(const std::string& format) {
  std::string text = tmux({"display-message", "-p", "-t", "gm", format}).out;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void TmuxSession::send_keys(const std::string& text) {
  if (started_) tmux({"send-keys", "-t", "gm", "-l", text});
}

void TmuxSession::send_key(const std::string& key_name) {
  if (started_) tmux({"send-keys", "-t", "gm", key_name});
}

void TmuxSession::resize(int columns, int rows) {
  ChildResult r = tmux(
      {"resize-window", "-t", "gm", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  if (r.status != 0) ADD_FAILURE() << "tmux resize-window failed: " << r.out << r.err;
}

std::string TmuxSession::capture(bool escapes) {
  if (!started_) return "";
  std::vector<std::string> arguments = {"capture-pane", "-p", "-t", "gm"};
  if (escapes) arguments.push_back("-e");
  std::string text = tmux(arguments).out;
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

void TmuxSession::hang_up() {
  if (!started_) return;
  tmux({"kill-server"});
  hung_up_ = true;
  started_ = false;
}

std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds deadline) {
  if (!started_ && !hung_up_) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!exited()) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kPollPeriod);
  }
  // The status file can be there before tmux has read the command's last
  // output from the terminal; a capture taken then would miss it.
  while (!hung_up_ && display("#{pane_title}") != kEndedTitle &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(kPollPeriod);
  }
  std::ifstream in(status_file_);
  int status = -1;
  in >> status;
  return status;
}

}  // namespace gm
