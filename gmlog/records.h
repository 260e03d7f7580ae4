// The records of a field log, one model for every file format.
//
// A log is a start record, then reading, gap and event records in the
// order they happened, then a stop record (a log continued with --append
// has a resume event and a further stop record). Each record is a JSON
// object whose first member is "type"; the members, in this order, are:
//
//   start    program, version, format_version (of the log's form:
//            log_formats.h; absent in the oldest logs), command, device, line, channels (a list of
//            { channel, mode, range, peak }), interval (seconds, 0 = as fast as
//            the line goes), unit, limits (a list of { channel, low, high,
//            hysteresis }), utc, host, run_id (a UUID, run_id.h; absent in
//            older logs, and --append keeps the log's own)
//   reading  seq (from 1, over every channel), channel, channel_seq (from 1),
//            utc, t (monotonic seconds from the start), round_trip (seconds),
//            raw (the eight characters as received), value (in the unit, or
//            null), unit, status ("ok", "overload", "no_probe", "failed")
//   gap      seq, channel (1 to 3, or null for every channel),
//            channel_seq, utc and t of its start, end_utc, end_t, reason
//   event    seq, channel (or null), channel_seq, utc, t, kind ("mark",
//            "resume", "range", "alarm_enter", "alarm_leave",
//            "clock_step"), detail
//            A gap's or event's seq and channel_seq are those of the last
//            reading before it (its channel's; 0 where there is none), so
//            that every row has them; logs of format version 3 and older
//            have neither.
//   stop     utc, t, reason, exit_status, readings, failed, overruns,
//            gap_seconds, achieved_rate (readings per second per channel),
//            min_interval, max_interval, statistics (a list of
//            { channel, count, min, max, mean, stddev, peak_to_peak })
//
// Times: utc is ISO 8601 with microseconds and Z; t and round_trip are
// whole microseconds written as seconds. Logs of format version 3 and
// older name every channel "all" where these have null.
//
// The logger makes readings, gaps and events as the typed structs below
// and turns them into a Record (to_record()) only to write them.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace gm::gmlog {

using Record = nlohmann::ordered_json;

// A record's channel: 1 to 3, or nullopt for every channel (null).
using RecordChannel = std::optional<int>;

struct ReadingRecord {
  std::uint64_t seq = 0;
  int channel = 1;
  std::uint64_t channel_seq = 0;
  std::string utc;
  double t = 0.0;
  double round_trip = 0.0;
  std::string raw;  // the bytes as received (raw_text() when written)
  std::optional<double> value;
  std::string unit;
  std::string status;
};

struct GapRecord {
  RecordChannel channel;
  std::string utc;
  double t = 0.0;
  std::string end_utc;
  double end_t = 0.0;
  std::string reason;
  // The seq of the last reading before it, and its channel's channel_seq
  // (0 before the first; channel_seq 0 for every channel).
  std::uint64_t seq = 0;
  std::uint64_t channel_seq = 0;
};

struct EventRecord {
  RecordChannel channel;
  std::string utc;
  double t = 0.0;
  std::string kind;
  std::string detail;
  std::uint64_t seq = 0;  // as GapRecord's
  std::uint64_t channel_seq = 0;
};

Record to_record(const ReadingRecord& reading);
Record to_record(const GapRecord& gap);
Record to_record(const EventRecord& event);

// "2027-01-02T13:04:05.123456Z" for `time` (truncated to microseconds).
std::string utc_text(std::chrono::system_clock::time_point time);
// The time utc_text() wrote; nullopt for any other text, and for a year
// outside 1678 to 2261, which the clock's 64-bit count of nanoseconds
// cannot hold.
std::optional<std::chrono::system_clock::time_point> parse_utc_text(std::string_view text);

// `seconds` to whole microseconds, as every t and round_trip is stored.
double whole_microseconds(double seconds);

// Each byte as the character of that code, so that any reply is valid
// UTF-8 in every format and comes back byte for byte (raw_bytes()).
std::string raw_text(std::string_view bytes);
std::string raw_bytes(std::string_view text);

}  // namespace gm::gmlog
