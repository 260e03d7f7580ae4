/*
 * Parses a line-by-line JSON trace into exchanges, and polls a trace still being written by
 * rereading it whole.
 */
#include "tests/support/trace_file.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/file_text.h"

namespace gm {

std::vector<TracedExchange> read_trace(const std::string& path) {
  std::vector<TracedExchange> exchanges;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json record = nlohmann::json::parse(line);
    // Skipped only until the first exchange is kept; a later "start" record reaches at(), which
    // throws if a field is absent.
    if (exchanges.empty() && record.contains("start")) continue;
    exchanges.push_back({record.at("port").get<std::string>(), record.at("sent").get<std::string>(),
                         record.at("reply").get<std::string>(), record.at("accepted").get<bool>()});
  }
  return exchanges;
}

std::vector<std::string> traced_commands(const std::string& path) {
  std::vector<std::string> sent;
  for (const TracedExchange& exchange : read_trace(path)) sent.push_back(exchange.sent);
  return sent;
}

bool wait_for_trace_lines(const std::string& path, std::size_t lines) {
  // 2000 sleeps of 10 ms make the 20 s; reading the file adds to it.
  for (int i = 0; i < 2000; ++i) {
    std::string text = read_file(path);
    // Counting newlines leaves out a last line still half written: two ended lines and a fragment
    // count as 2.
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace gm
