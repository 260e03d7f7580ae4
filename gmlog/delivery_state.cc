/*
 * Keeps the acknowledged numbers of a run in a small JSON file beside its log. Reading falls back
 * to an empty state for the asked run when the file does not fit; writing fills a second file,
 * which replaces the first as the last step.
 */
#include "gmlog/delivery_state.h"

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace gm::gmlog {

std::string delivery_state_path(const std::string& log) { return log + ".delivered"; }

DeliveryState read_delivery_state(const std::string& log, const std::string& run_id) {
  DeliveryState state;
  state.run_id = run_id;
  std::ifstream in(delivery_state_path(log), std::ios::binary);
  if (!in) return state;
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, text that is not JSON gives a discarded value, which fails is_object()
  // below. That test comes first because value() throws on anything but an object.
  nlohmann::json cached = nlohmann::json::parse(text.str(), nullptr, false);
  if (!cached.is_object() || cached.value("run_id", "") != run_id || !cached.contains("targets") ||
      !cached["targets"].is_object()) {
    return state;
  }
  for (const auto& [name, seq] : cached["targets"].items()) {
    if (seq.is_number_integer()) state.acknowledged[name] = seq.get<std::int64_t>();
  }
  return state;
}

std::optional<OsError> write_delivery_state(FileStore& files, const std::string& log,
                                            const DeliveryState& state) {
  nlohmann::json cached = {{"run_id", state.run_id}, {"targets", nlohmann::json::object()}};
  for (const auto& [name, seq] : state.acknowledged) cached["targets"][name] = seq;
  std::string path = delivery_state_path(log);
  std::string fresh = path + ".new";
  OsError error;
  // A new file left by a push that was killed before its rename.
  if (!files.remove(fresh, &error) && error.error_number != ENOENT) return error;
  std::unique_ptr<WritableFile> file = files.create_new(fresh, &error);
  if (!file) return error;
  // The chain stops at the first failure, so the old cache is replaced only after a full write,
  // sync and close.
  if (!file->write(cached.dump() + "\n", &error) || !file->sync(&error) || !file->close(&error) ||
      !files.replace(fresh, path, &error)) {
    return error;
  }
  return std::nullopt;
}

}  // namespace gm::gmlog
