// An ExchangeTrace for tests that keeps every record it is given, in
// order, with its texts copied (a record's views end with the call).
#pragma once

#include <string>
#include <vector>

#include "common/cli/exchange_trace.h"

namespace gm {

class RecordingTrace : public ExchangeTrace {
 public:
  struct Entry {
    std::string sent, reply;
    unsigned inlen, outlen, comm_error;
    bool accepted;
  };
  void record(const ExchangeRecord& r) override {
    entries.push_back(
        {std::string(r.sent), std::string(r.reply), r.inlen, r.outlen, r.comm_error, r.accepted});
  }
  std::vector<Entry> entries;
};

}  // namespace gm
