// The InfluxDB a run's records go to, over HTTP or HTTPS through libcurl:
// the write URL a user passes to curl, each batch one POST of line
// protocol (log_formats.h's influx form) with precision=ns set here.
//
//   http://HOST:PORT/write?db=DB[&rp=RP]                  InfluxDB 1.x
//   http://HOST:PORT/api/v2/write?org=ORG&bucket=BUCKET   InfluxDB 2.x
//
// Credentials never come from the URL (a user, password or token there is
// refused): 1.x takes INFLUX_USERNAME and INFLUX_PASSWORD (HTTP basic
// authentication), 2.x INFLUX_TOKEN ("Authorization: Token ..."); none of
// them is ever part of a reason or the display name. https:// verifies the
// server's certificate and name against the system's store, or against
// the lab's own authority in `ca_file` (--ca=FILE, else SSL_CERT_FILE).
//
// What the server holds of a run is the highest seq of the run's readings
// (the points tagged run=RUN_ID): InfluxQL on 1.x's /query, Flux on 2.x's
// /api/v2/query.
//
// Not on Windows: the build there leaves this file out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gmlog/delivery_target.h"

namespace gm::gmlog {

struct InfluxAccess {
  std::string username;  // 1.x
  std::string password;  // 1.x
  std::string token;     // 2.x
  std::string ca_file;   // empty: the system's store
  long connect_timeout_seconds = 10;
  long timeout_seconds = 30;  // a whole request
};

// INFLUX_USERNAME, INFLUX_PASSWORD, INFLUX_TOKEN and SSL_CERT_FILE (for
// ca_file when `ca_file` is empty), as `lookup` (std::getenv) gives them.
InfluxAccess influx_access_from(const std::function<const char*(const char*)>& lookup,
                                const std::string& ca_file);

class InfluxTarget;

// A target, or why the URL cannot be one (a line that names the word).
struct InfluxTargetOrError {
  std::unique_ptr<InfluxTarget> target;
  std::string error;
};

InfluxTargetOrError make_influx_target(const std::string& url, InfluxAccess access);

class InfluxTarget : public DeliveryTarget {
 public:
  enum class Api { kV1, kV2 };
  struct Place {
    Api api = Api::kV1;
    std::string base;  // "http://HOST:PORT"
    std::string host_port;
    std::string database, retention_policy;  // 1.x
    std::string org, bucket;                 // 2.x
  };

  InfluxTarget(Place place, InfluxAccess access);
  ~InfluxTarget() override;
  InfluxTarget(const InfluxTarget&) = delete;
  InfluxTarget& operator=(const InfluxTarget&) = delete;

  HeldOfRun held_of_run(const std::string& run_id) override;
  DeliveryResult send(std::span<const Record> records, const Record& start) override;
  std::string display_name() const override;

  struct Reply;

 private:
  Reply request(const std::string& url, const std::string& body, const std::string& content_type);
  DeliveryResult judged(const Reply& reply) const;
  std::string without_secrets(std::string text) const;

  Place place_;
  InfluxAccess access_;
  void* curl_ = nullptr;  // one CURL handle, its connection kept between batches
};

}  // namespace gm::gmlog
