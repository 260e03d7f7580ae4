// The log file's writer: each record formatted in the log's form, moved
// to the next page of the file when it would cross one (page_padded():
// a kill may cut a write where it crosses a page, never inside one), and
// appended in one write; the file is synced at least once a second of
// the clock handed in.
//
// A failure comes back from add() as the OS error (a full disk, EPIPE
// from a reader that went away, EINTR for a write held up until an
// interrupt came). After it nothing more is written, so the log ends with
// its last whole record, and add() returns nullopt: the first failure is
// the one to act on.
#pragma once

#include <optional>

#include "gmlog/log_formats.h"
#include "gmlog/records.h"
#include "platform/monotonic_clock.h"
#include "platform/record_file.h"

namespace gm::gmlog {

class RecordWriter {
 public:
  // `start` is the log's start record (the form of some records depends
  // on it); `clock` (which must outlive the writer) times the syncs, the
  // first a second after the writer is made.
  RecordWriter(RecordFile& file, LogFormat format, Record start, MonotonicClock& clock);

  std::optional<OsError> add(const Record& record);
  bool stopped() const { return stopped_; }

 private:
  RecordFile& file_;
  LogFormat format_;
  Record start_;
  MonotonicClock& clock_;
  MonotonicClock::TimePoint last_sync_;
  bool stopped_ = false;
};

}  // namespace gm::gmlog
