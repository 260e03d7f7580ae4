#include "tests/support/trace_file.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace gm {

std::vector<TracedExchange> read_trace(const std::string& path) {
  std::vector<TracedExchange> exchanges;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json record = nlohmann::json::parse(line);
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

}  // namespace gm
