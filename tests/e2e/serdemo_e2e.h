// Helpers for serdemo's end-to-end tests: where the programs are, meter
// description files, the trace a run wrote, and the screen lines a person
// should see.
#pragma once

#include <string>
#include <vector>

namespace gm::e2e {

// The built serdemo and gmsim.
std::string serdemo_path();
std::string gmsim_path();

// A fresh directory for one test's files, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// gmsim serving a meter on a new pseudo-terminal, from construction to
// destruction (SIGTERM). `arguments` are gmsim's own.
class GmsimOnPty {
 public:
  explicit GmsimOnPty(const std::vector<std::string>& arguments);
  ~GmsimOnPty();
  GmsimOnPty(const GmsimOnPty&) = delete;
  GmsimOnPty& operator=(const GmsimOnPty&) = delete;
  // The pseudo-terminal's path, "" if gmsim did not start.
  const std::string& pty() const { return pty_; }

 private:
  int pid_ = -1;
  std::string pty_;
};

// Writes `text` to `directory`/`name` and returns the path.
std::string write_file(const std::string& directory, const std::string& name,
                       const std::string& text);

// The "sent" field of every record of a JSON-lines trace, and whether
// each was accepted.
struct TracedExchange {
  std::string sent;
  std::string reply;
  bool accepted;
};
std::vector<TracedExchange> read_trace(const std::string& path);

// The commands of a trace with repeats counted: "LO2 x20", "MO12 x10".
std::vector<std::string> command_runs(const std::vector<TracedExchange>& trace);

// "Command sent = %s\t GM response = %s" as an 80-column terminal shows
// it: the tab as blanks up to the next multiple of 8, the CR invisible.
std::string exchange_row(const std::string& command, const std::string& response);

// Ten failed exchanges, each a diagnosis row and an exchange row, then
// "Gaussmeter communications failure !".
std::vector<std::string> failed_command(const std::string& diagnosis, const std::string& command,
                                        const std::string& response);

// The pane's rows 1 to 25 split out of a capture.
std::vector<std::string> rows_of(const std::string& capture);

// What a 25-row screen shows after `lines` were printed, each ended by a
// line break: the last 24 (fewer at the top when there are fewer, then
// blank rows) and the empty row the cursor waits on.
std::vector<std::string> screen_after(const std::vector<std::string>& lines);

}  // namespace gm::e2e
