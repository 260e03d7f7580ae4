// gmlog's log readers fed arbitrary bytes in each of the four forms: they
// never abort or crash, an error names its line and keeps no records, a
// tail left out starts after a line end, and a log they read whole is
// written again in the same form to the same records.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gmlog/log_reader.h"

namespace {

std::string dumped(const std::vector<gm::gmlog::Record>& records) {
  std::string text;
  for (const auto& r : records)
    text += r.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using gm::gmlog::LogFormat;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (LogFormat format :
       {LogFormat::kCsv, LogFormat::kTsv, LogFormat::kJsonl, LogFormat::kInflux}) {
    gm::gmlog::ParsedLog log = gm::gmlog::parse_log(text, format);
    if (!log.error.empty()) {
      if (log.error_line == 0 || !log.records.empty()) std::abort();
      continue;
    }
    // What is left out is only a tail after the last line end.
    if (log.whole_length > size || (log.cut_last_line != (log.whole_length < size)) ||
        (log.whole_length > 0 && text[log.whole_length - 1] != '\n'))
      std::abort();
    // JSON Lines holds any record; written back it must read the same.
    if (format != LogFormat::kJsonl) continue;
    gm::gmlog::Record start = gm::gmlog::Record::object();
    std::string again;
    for (const auto& r : log.records) again += gm::gmlog::format_record(r, format, start);
    gm::gmlog::ParsedLog back = gm::gmlog::parse_log(again, format);
    if (!back.error.empty() || dumped(back.records) != dumped(log.records)) std::abort();
  }
  return 0;
}
