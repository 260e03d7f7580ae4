#include "common/cli/exchange_trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace gm {
namespace {

// Line bytes are not UTF-8: each byte becomes the code point of the same
// value, so the JSON string shows it exactly ("\u00ff" for 0xFF).
std::string latin1_to_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// The local time `now` in ISO 8601 with milliseconds and the UTC offset.
// The offset is worked out from the local date and time rather than taken
// from strftime's %z, which some C libraries (Windows') fill with the
// zone's name.
std::string iso8601_local(MonotonicClock::WallTime now) {
  using namespace std::chrono;
  std::time_t since_epoch = system_clock::to_time_t(now);
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()) % seconds(1);
  std::tm local{};
  localtime_r(&since_epoch, &local);
  const sys_days day = year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday;
  const seconds wall =
      day.time_since_epoch() + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec);
  // Zones lie within a day of UTC.
  const int offset_minutes = static_cast<int>(std::clamp<long long>(
      duration_cast<minutes>(wall - seconds(since_epoch)).count(), -1439, 1439));
  const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d%c%02d:%02d", date, static_cast<int>(millis.count()),
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

// A port as given: a path is bytes of the person's locale, most often
// UTF-8 already, which JSON carries as they are.
std::string port_text(std::string_view bytes) {
  nlohmann::json probe = std::string(bytes);
  try {
    (void)probe.dump();  // throws on bytes that are not UTF-8
    return std::string(bytes);
  } catch (const nlohmann::json::type_error&) {
    return latin1_to_utf8(bytes);
  }
}

}  // namespace

std::unique_ptr<JsonLinesTrace> JsonLinesTrace::create(const std::string& path, std::string program,
                                                       const std::string& device,
                                                       MonotonicClock& clock, OsError* error) {
  // Binary: one LF a line on every host, as JSON lines are read.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    if (error != nullptr) *error = OsError{"create trace file " + path, errno, {}};
    return nullptr;
  }
  std::unique_ptr<JsonLinesTrace> trace(new JsonLinesTrace(file, path, program, clock));
  nlohmann::ordered_json first = {
      {"program", program},
      {"version", GM_VERSION},
      {"device", port_text(device)},
      {"start", iso8601_local(clock.wall_now())},
  };
  trace->write_line(first.dump(-1, ' ', true));
  return trace;
}

JsonLinesTrace::JsonLinesTrace(std::FILE* file, std::string path, std::string program,
                               MonotonicClock& clock)
    : file_(file),
      path_(std::move(path)),
      program_(std::move(program)),
      clock_(clock),
      start_(clock.now()) {}

JsonLinesTrace::~JsonLinesTrace() {
  if (file_ != nullptr) std::fclose(file_);
}

void JsonLinesTrace::note_failure(int error_number) {
  if (!failure_) failure_ = OsError{"write trace file " + path_, error_number, {}};
}

std::optional<OsError> JsonLinesTrace::finish() {
  if (file_ != nullptr) {
    if (std::fclose(file_) != 0) note_failure(errno);
    file_ = nullptr;
  }
  return failure_;
}

void JsonLinesTrace::record(const ExchangeRecord& exchange) {
  // After a failed write the file ends in a cut line; more would only
  // hide where.
  if (failure_ || file_ == nullptr) return;
  std::chrono::duration<double> t = clock_.now() - start_;
  nlohmann::ordered_json line = {
      {"program", program_},
      {"port", port_text(exchange.port)},
      {"sent", latin1_to_utf8(exchange.sent)},
      {"reply", latin1_to_utf8(exchange.reply)},
      {"inlen", exchange.inlen},
      {"outlen", exchange.outlen},
      {"comm_error", exchange.comm_error},
      {"accepted", exchange.accepted},
  };
  // The JSON library writes a double in its shortest form (3.6e-05); a
  // reader scanning the times wants them all alike, so t is put in front
  // as text of its own. ensure_ascii: every byte that is not printable
  // ASCII shows as an escape.
  char time_field[48];
  std::snprintf(time_field, sizeof time_field, "{\"t\":%.6f,", t.count());
  write_line(time_field + line.dump(-1, ' ', true).substr(1));
}

void JsonLinesTrace::write_line(const std::string& text) {
  errno = 0;
  if (std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF ||
      std::fflush(file_) != 0) {
    note_failure(errno != 0 ? errno : EIO);
  }
}

std::string trace_create_failure(const OsError& error, const std::string& option) {
  return "cannot " + describe(error) + "; give " + option + " a file in a writable directory";
}

std::string trace_write_failure(const OsError& error, const std::string& noun) {
  return "cannot " + describe(error) + "; the " + noun + " is incomplete";
}

}  // namespace gm
