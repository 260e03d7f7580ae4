#include "caldump/report_files.h"

#include <cerrno>
#include <memory>

#include "caldump/caldump.h"
#include "caldump/report_names.h"
#include "caldump/screens.h"
#include "caldump/uart_link.h"
#include "calibration/channel_report_text.h"
#include "common/cli/exit_status.h"
#include "platform/interrupts.h"
#include "platform/temporary_file.h"

namespace gm::caldump {
namespace {

// What one report's writing came to: nullopt, or what failed.
using WriteFailure = std::optional<OsError>;

void throw_if_interrupted() {
  if (int signal_number = pending_interrupt(); signal_number != 0) throw Interrupted{signal_number};
}

// A failure of `error`'s kind under the report's own context ("create"
// or "write"), for the line the person reads.
OsError as(const char* context, const OsError& error) {
  return {context, error.error_number, error.detail};
}

// An interrupt while a report is on its way: the new file goes, and the
// report's name keeps what it held.
void stop_for_interrupt(FileStore& files, std::unique_ptr<WritableFile>& file,
                        const std::string& temporary) {
  if (pending_interrupt() == 0) return;
  OsError ignored;
  if (file != nullptr) file->close(&ignored);
  files.remove(temporary, &ignored);
  throw_if_interrupted();
}

WriteFailure write_to_device(FileStore& files, const std::string& path, const std::string& text) {
  OsError error;
  std::unique_ptr<WritableFile> file = files.open_in_place(path, &error);
  if (file == nullptr) {
    // An open interrupted by a signal (a FIFO waiting for its reader) is not a file error.
    throw_if_interrupted();
    return as("create", error);
  }
  bool written = file->write(text, &error);
  // A failed close counts too (a network file system may report a lost write only there).
  OsError close_error;
  bool closed = file->close(&close_error);
  throw_if_interrupted();
  if (!written) return as("write", error);
  if (!closed) return as("write", close_error);
  return std::nullopt;
}

WriteFailure write_beside(FileStore& files, const std::string& target, const std::string& text) {
  std::string temporary;
  OsError error;
  std::unique_ptr<WritableFile> file = create_beside(files, target, &temporary, &error);
  if (file == nullptr) {
    throw_if_interrupted();
    return as("create", error);
  }
  bool written = file->write(text, &error);
  stop_for_interrupt(files, file, temporary);
  WriteFailure failure;
  if (!written || !file->sync(&error)) failure = as("write", error);
  if (!file->close(&error) && !failure) failure = as("write", error);
  file.reset();
  stop_for_interrupt(files, file, temporary);
  if (!failure && !files.replace(temporary, target, &error)) {
    // A directory that could not be synced holds the new report already,
    // but it may not survive a power cut: a failed write, as a failed sync is.
    bool renamed = error.context.starts_with("sync directory");
    failure = as(renamed ? "write" : "create", error);
    if (renamed) return failure;
  }
  if (failure) files.remove(temporary, &error);
  return failure;
}

// Writes one report; the failure's context is "create" or "write".
WriteFailure write_report(Caldump& cd, char channel, const std::string& path,
                          const DosDateTime& when) {
  throw_if_interrupted();  // between two reports: nothing to remove
  std::string text = format_channel_report(cd, channel, when);
  std::string target = report_target(path);
  // A device, a FIFO or the like has no file to replace.
  if (cd.files.kind_of(target) == FileKind::kOther) return write_to_device(cd.files, path, text);
  return write_beside(cd.files, target, text);
}

std::string channel_list(int channels, const CaldumpSettings& s) {
  if (channels == 1) return s.filename_1 + " (channel 1)";
  return s.filename_1 + " and " + s.filename_2 + " (channels 1 and 2)";
}

}  // namespace

void write_channel_files(Caldump& cd) {
  DosDateTime when = cd.clock.now();
  const std::string* names[] = {&cd.filename_1, &cd.filename_2, &cd.filename_3};
  cd.reports = {};
  for (char channel = '1'; channel <= '3'; ++channel) {
    display_file_message(cd, channel);
    const std::string& name = *names[channel - '1'];
    if (WriteFailure failure = write_report(cd, channel, name, when)) {
      failure->context += " report " + name + " (channel " + channel + ")";
      cd.reports.failure = failure;
      cd.ERROR_CODE = kExitFileError;
      report_error(cd);
      return;
    }
    ++cd.reports.complete;
  }
}

std::string report_failure_line(const ReportOutcome& outcome, const CaldumpSettings& settings) {
  std::string line = outcome.failure ? describe(*outcome.failure) : "cannot write the reports";
  if (outcome.failure) line = "cannot " + line;
  if (outcome.complete == 0) return line + "; no report of this run was written";
  return line + "; of this run only " + channel_list(outcome.complete, settings) +
         (outcome.complete == 1 ? " is" : " are") + " complete";
}

}  // namespace gm::caldump
