/*
 * Reduces what a serdemo run leaves behind to lists that a test can compare whole, and builds the
 * lists to expect. A trace becomes counted runs of commands. Expected lines grow from exchange_row
 * through failed_command to screen_after, which pads them to the same 25 rows that rows_of makes
 * of a capture.
 */
#include "tests/e2e/serdemo_e2e.h"

#include <sstream>

#include "tests/support/built_program.h"

namespace gm::e2e {

std::string serdemo_path() { return built_program("serdemo"); }

std::vector<std::string> command_runs(const std::vector<TracedExchange>& trace) {
  std::vector<std::string> runs;
  std::string last;
  int count = 0;
  auto flush = [&] {
    if (count > 0) runs.push_back(last + " x" + std::to_string(count));
  };
  for (const TracedExchange& exchange : trace) {
    if (exchange.sent != last) {
      flush();
      last = exchange.sent;
      count = 0;
    }
    ++count;
  }
  // The last run has no change of command after it to end it.
  flush();
  return runs;
}

std::string exchange_row(const std::string& command, const std::string& response) {
  std::string row = "Command sent = " + command;
  // "LO2" makes 18 characters, so six blanks reach 24; a row already at a multiple of 8 gets
  // eight, as a tab there would give.
  row.append(8 - row.size() % 8, ' ');
  row += " GM response = " + response;
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::vector<std::string> failed_command(const std::string& diagnosis, const std::string& command,
                                        const std::string& response) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) {
    lines.push_back(diagnosis);
    lines.push_back(exchange_row(command, response));
  }
  lines.push_back("Gaussmeter communications failure !");
  return lines;
}

std::vector<std::string> rows_of(const std::string& capture) {
  std::vector<std::string> rows;
  std::istringstream in(capture);
  std::string row;
  while (std::getline(in, row)) rows.push_back(row);
  rows.resize(25);
  return rows;
}

std::vector<std::string> screen_after(const std::vector<std::string>& lines) {
  std::vector<std::string> rows(lines.size() > 24 ? lines.end() - 24 : lines.begin(), lines.end());
  rows.resize(25);
  return rows;
}

}  // namespace gm::e2e
