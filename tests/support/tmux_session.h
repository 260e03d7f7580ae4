// Runs one command in a detached tmux session on a private server, so an
// end-to-end test can see the terminal exactly as a person would: an
// 80x25 pane (no status line), keys typed into it, its text captured.
//
// Every session has its own server socket (tmux -L with a unique name)
// and its own temporary directory, so tests may run in parallel. The
// command line is given to /bin/sh; its exit status is kept in a file of
// that directory, and after the command ended the pane stays as it left
// it (text, cursor, keys typed ahead and not read).
// The destructor kills the server and removes the directory.
//
//   TmuxSession session(bin + "/serdemo --device=" + pty, {{"GM_POLL_NS", "10"}});
//   ASSERT_TRUE(session.wait_for_text("Press any key to continue"));
//   session.send_keys("x");
//   ASSERT_EQ(session.wait_for_exit(), 0);
//   EXPECT_EQ(session.row(1), "...");
//
// A failure to start tmux fails the test (ADD_FAILURE) and leaves a
// session whose captures are empty.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace gm {

struct ChildResult;

class TmuxSession {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  static constexpr std::chrono::milliseconds kDeadline{20000};

  // Starts `command` (a shell command line) in a pane of `columns` x
  // `rows`, with `environment` added to the test's own environment, in
  // `directory` (the session's temporary directory when empty).
  explicit TmuxSession(const std::string& command, const Environment& environment = {},
                       const std::string& directory = "", int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types `text` literally, byte for byte.
  void send_keys(const std::string& text);
  // Sends one key by its tmux name: "Enter", "Escape", "F1", "Up", "C-c".
  void send_key(const std::string& key_name);
  // Makes the window `columns` x `rows`, as a person dragging a terminal
  // window's corner does: the command gets its SIGWINCH.
  void resize(int columns, int rows);

  // Polls the pane until it shows `text` somewhere (a row may hold it, or
  // the rows joined by "\n"); fails with the last capture after `deadline`.
  testing::AssertionResult wait_for_text(const std::string& text,
                                         std::chrono::milliseconds deadline = kDeadline);
  // The pane's text, rows joined by "\n" with trailing blanks and trailing
  // empty rows trimmed, as `capture-pane -p`; with `escapes` the
  // attributes as escape sequences (-e).
  std::string capture(bool escapes = false);
  // Row n (from 1) of the pane, trailing blanks trimmed; "" outside.
  std::string row(int n);
  // The cursor's position (column, row from 1) and whether it is shown.
  std::pair<int, int> cursor();
  bool cursor_visible();

  // The command's exit status once it ended (128 + n when a signal ended
  // it), or nullopt if it still runs after `deadline`. It returns once the
  // pane shows all the command wrote, so a capture after it is its last
  // screen.
  std::optional<int> wait_for_exit(std::chrono::milliseconds deadline = kDeadline);
  // True once the command has ended.
  bool exited();

  // Closes the terminal under the command, as a dropped ssh connection or
  // a closed terminal window does: the server is killed, the command gets
  // its hang-up. wait_for_exit() still tells how it ended (the wrapper
  // outlives the hang-up); the pane is gone, so captures are empty.
  void hang_up();

  // The session's temporary directory (removed by the destructor).
  const std::string& directory() const { return temp_dir_.path(); }

 private:
  ChildResult tmux(const std::vector<std::string>& arguments);
  std::string display(const std::string& format);

  TempDir temp_dir_;
  std::string socket_;
  std::string status_file_;
  bool started_ = false;
  bool hung_up_ = false;
};

}  // namespace gm
