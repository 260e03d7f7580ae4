#include "common/exchange_trace.h"

#include <cerrno>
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

}  // namespace

std::unique_ptr<JsonLinesTrace> JsonLinesTrace::create(const std::string& path, std::string program,
                                                       OsError* error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    if (error != nullptr) *error = OsError{"create trace file " + path, errno, {}};
    return nullptr;
  }
  return std::unique_ptr<JsonLinesTrace>(new JsonLinesTrace(file, std::move(program)));
}

JsonLinesTrace::JsonLinesTrace(std::FILE* file, std::string program)
    : file_(file), program_(std::move(program)), start_(std::chrono::steady_clock::now()) {}

JsonLinesTrace::~JsonLinesTrace() { std::fclose(file_); }

void JsonLinesTrace::record(const ExchangeRecord& exchange) {
  std::chrono::duration<double> t = std::chrono::steady_clock::now() - start_;
  nlohmann::json line = {
      {"t", t.count()},
      {"program", program_},
      {"port", latin1_to_utf8(exchange.port)},
      {"sent", latin1_to_utf8(exchange.sent)},
      {"reply", latin1_to_utf8(exchange.reply)},
      {"inlen", exchange.inlen},
      {"outlen", exchange.outlen},
      {"comm_error", exchange.comm_error},
      {"accepted", exchange.accepted},
  };
  // ensure_ascii: every byte that is not printable ASCII shows as an escape.
  std::string text = line.dump(-1, ' ', true);
  std::fputs(text.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace gm
