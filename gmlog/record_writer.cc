/*
 * Formats each record, pads it against the file's end offset, appends it and syncs when due; the
 * first error from the append or the sync shuts the writer for good.
 */
#include "gmlog/record_writer.h"

#include <utility>

namespace gm::gmlog {

RecordWriter::RecordWriter(RecordFile& file, LogFormat format, Record start, MonotonicClock& clock)
    : file_(file),
      format_(format),
      start_(std::move(start)),
      clock_(clock),
      last_sync_(clock_.now()) {}

std::optional<OsError> RecordWriter::add(const Record& record) {
  if (stopped_) return std::nullopt;
  std::string text = format_record(record, format_, start_);
  // Where the file gives no end offset, the text goes out unpadded.
  if (std::optional<std::uint64_t> at = file_.end_offset()) text = page_padded(text, format_, *at);
  std::optional<OsError> error = file_.append(text);
  if (!error && clock_.now() - last_sync_ >= std::chrono::seconds(1)) {
    // On the disk at least once a second.
    last_sync_ = clock_.now();
    error = file_.sync();
  }
  if (error) stopped_ = true;
  return error;
}

}  // namespace gm::gmlog
