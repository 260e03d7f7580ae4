// What a logging run has to tell the person running it, handed over as
// facts at the moment they happen (so that they land where they always
// have among the display's frames): each reading and event (the lines of
// --plain), the summary at the end, and what a person must act on. The
// words are main's, as every program's text for a person is. `device` is
// the link's name ("/dev/ttyUSB0", "sim").
#pragma once

#include <cstdint>
#include <string>

#include "gmlog/records.h"
#include "platform/os_error.h"

namespace gm::gmlog {

class RunNotices {
 public:
  virtual ~RunNotices() = default;
  // Each reading and event as it is written.
  virtual void reading(const ReadingRecord& reading) = 0;
  virtual void event(const EventRecord& event) = 0;
  // The run's summary (RunSummary::text()), after the stop record and the
  // display's last frame.
  virtual void summary(const std::string& text) = 0;
  // A set-up command the meter did not accept in `attempts` tries;
  // `last_reply` is the last reply's bytes as received.
  virtual void set_up_refused(const std::string& device, const std::string& command, int attempts,
                              const std::string& last_reply) = 0;
  // Contact gone for good during the run: the device (`lost`) or the
  // meter's answers; `tried_again` when a reconnect window was spent.
  virtual void contact_ended(const std::string& device, bool lost, bool tried_again) = 0;
  // LO1 not answered at the end: the front panel stays locked.
  virtual void panel_left_locked(const std::string& device) = 0;
  // After the summary: the end asked for came with not one reading
  // answered in `readings`.
  virtual void never_answered(const std::string& device, std::uint64_t readings) = 0;
  // After the summary: the end asked for came while the device was away
  // (`lost`) or the meter silent.
  virtual void away_at_the_end(const std::string& device, bool lost) = 0;
  // After the summary: the log could not be written (not for a reader of
  // standard output that went away).
  virtual void write_failed(const OsError& error) = 0;
};

}  // namespace gm::gmlog
