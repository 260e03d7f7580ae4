/*
 * Wraps each record of a whole log with its position as seq, and works out the run's id and meter.
 * The results keep pointers into the caller's vector, so it must not be empty, and its records
 * must not change or move while the results are in use.
 */
#include "gmlog/delivery_records.h"

#include "gmlog/derived_run_id.h"
#include "gmlog/run_id.h"

namespace gm::gmlog {
namespace {

std::optional<std::string> text_member(const Record& r, const char* key) {
  if (!r.contains(key) || !r[key].is_string()) return std::nullopt;
  return r[key].get<std::string>();
}

DeliveryRecord delivery_record(const Record& r, std::int64_t seq) {
  DeliveryRecord d;
  d.seq = seq;
  d.kind = r.value("type", "");
  d.record = &r;
  d.utc = r.value("utc", "");
  if (r.contains("channel") && r["channel"].is_number_integer())
    d.channel = r["channel"].get<int>();
  if (d.kind == "reading") {
    if (r["value"].is_number()) d.value = r["value"].get<double>();
    d.raw = text_member(r, "raw");
    d.unit = text_member(r, "unit");
    d.status = text_member(r, "status");
  }
  return d;
}

}  // namespace

DeliveryRun delivery_run(const std::vector<Record>& records, LogFormat format,
                         const std::optional<std::string>& meter) {
  DeliveryRun run;
  const Record& start = records.front();
  run.description.start = &start;
  std::optional<std::string> id = text_member(start, "run_id");
  // The derived id depends on the start record's text alone, so the same old log gives the same
  // run each time.
  run.description.run_id =
      id && is_uuid_text(*id) ? *id : name_based_uuid(kRunIdNamespace, start.dump());
  run.description.meter = meter.value_or(start.value("host", "") + ":" + start.value("device", ""));
  for (std::size_t i = 0; i < records.size(); ++i) {
    run.records.push_back(delivery_record(records[i], static_cast<std::int64_t>(i + 1)));
    run.records.back().line = format_record(records[i], format, start);
    // When there are several stop records, the last one is kept.
    if (records[i].value("type", "") == "stop") run.description.stop = &records[i];
  }
  return run;
}

}  // namespace gm::gmlog
