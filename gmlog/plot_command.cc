#include "gmlog/plot_command.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/cli/exit_status.h"
#include "gmlog/log_tools.h"
#include "gmlog/plot_script.h"
#include "platform/temporary_file.h"

namespace gm::gmlog {
namespace {

// What of gnuplot's errors is looked at: as much as one read of them took.
constexpr std::size_t kErrorsLooked = 511;

int fail(int status, const std::string& message) {
  std::fprintf(stderr, "gmlog: %s\n", message.c_str());
  return status;
}

// gnuplot's first line that is not a warning: warnings (a flat line's
// range widened) are no failure.
std::string first_error(const std::string& errors) {
  std::string text = errors.substr(0, kErrorsLooked);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.find("arning") == std::string::npos) return line;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return {};
}

// The script in a new file of its own in /tmp; its name, or empty.
std::string write_script(FileStore& files, const std::string& script) {
  std::string path;
  OsError error;
  std::unique_ptr<WritableFile> file = create_temporary(files, "/tmp/gmlog-plot.", &path, &error);
  if (file == nullptr) return {};
  bool written = file->write(script, &error);
  if (!file->close(&error) || !written) {
    files.remove(path, &error);
    return {};
  }
  return path;
}

}  // namespace

int plot_logs(const GmlogCommandLine& c, FileStore& files, Spawner& spawner) {
  std::vector<PlottedLog> logs;
  for (const std::string& path : c.logs) {
    LoadedLog log;
    if (!load_log_for_reading(path, &log, stderr)) return log.exit_status;
    logs.push_back({path, std::move(log.parsed.records)});
  }
  std::string partial = *c.output + ".part" + (c.output->ends_with(".png") ? ".png" : ".svg");
  PlotScript plot = plot_script(logs, partial);
  if (!plot.error.empty()) return fail(kExitDataError, plot.error);
  if (plot.text.empty()) return fail(kExitDataError, "no readings with a value to plot");
  std::string script_path = write_script(files, plot.text);
  if (script_path.empty()) {
    return fail(kExitCantCreate, "cannot create a file in /tmp for gnuplot's script");
  }
  ChildOutcome outcome;
  OsError error;
  bool started = spawner.run({"gnuplot", script_path}, {}, &outcome, &error);
  OsError ignored;
  files.remove(script_path, &ignored);
  if (!started) {
    files.remove(partial, &ignored);
    return fail(kExitUnavailable, "cannot run gnuplot: " + reason(error) +
                                      "; install it (apt-get install gnuplot-nox)");
  }
  if (outcome.exit_status != 0) {
    files.remove(partial, &ignored);
    std::string line = first_error(outcome.errors);
    return fail(kExitSoftware, "gnuplot failed" + (line.empty() ? "" : ": " + line));
  }
  // What gnuplot wrote on the disk before the rename makes it the file,
  // and the rename after it (a change of the directory).
  if (!files.sync_file(partial, &error) || !files.replace(partial, *c.output, &error)) {
    if (error.context.starts_with("sync directory")) {
      return fail(kExitIoError, "cannot write " + *c.output + ": " + reason(error) +
                                    " (syncing its directory); it may not survive a power cut");
    }
    files.remove(partial, &ignored);
    return fail(kExitCantCreate, "cannot create " + *c.output + ": " + reason(error));
  }
  return 0;
}

}  // namespace gm::gmlog
