#include "common/exchange_trace.h"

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
std::string iso8601_local(std::chrono::system_clock::time_point now) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) %
                std::chrono::seconds(1);
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  char offset[8];  // "+0100": strftime has no form with the colon ISO 8601 writes
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(offset, sizeof offset, "%z", &local);
  char text[48];
  std::snprintf(text, sizeof text, "%s.%03d%.3s:%.2s", date, static_cast<int>(millis.count()),
                offset, offset + 3);
  return text;
}

}  // namespace

std::unique_ptr<JsonLinesTrace> JsonLinesTrace::create(const std::string& path, std::string program,
                                                       const std::string& device, OsError* error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    if (error != nullptr) *error = OsError{"create trace file " + path, errno, {}};
    return nullptr;
  }
  std::unique_ptr<JsonLinesTrace> trace(new JsonLinesTrace(file, program));
  nlohmann::ordered_json first = {
      {"program", program},
      {"version", GM_VERSION},
      {"device", latin1_to_utf8(device)},
      {"start", iso8601_local(std::chrono::system_clock::now())},
  };
  trace->write_line(first.dump(-1, ' ', true));
  return trace;
}

JsonLinesTrace::JsonLinesTrace(std::FILE* file, std::string program)
    : file_(file), program_(std::move(program)), start_(std::chrono::steady_clock::now()) {}

JsonLinesTrace::~JsonLinesTrace() { std::fclose(file_); }

void JsonLinesTrace::record(const ExchangeRecord& exchange) {
  std::chrono::duration<double> t = std::chrono::steady_clock::now() - start_;
  nlohmann::ordered_json line = {
      {"program", program_},
      {"port", latin1_to_utf8(exchange.port)},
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
  std::fputs(text.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace gm
