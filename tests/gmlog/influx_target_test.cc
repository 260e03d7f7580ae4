// InfluxTarget against a real influxd (tests/support/influx_server.h) and
// against scripted servers: a fake InfluxDB 2.x (Debian's 1.6 has no
// /api/v2/write), a proxy that loses one answer, TLS with a certificate
// made here by openssl.
#include "gmlog/influx_target.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/influx_server.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_dir.h"

namespace gm::gmlog {
namespace {

const std::string kRun = "0b6f3c52-95d3-4d5e-8f55-2f1e7b1c9a10";

// A run's start record and `count` readings, seq 1 to count, a tenth of a
// second apart from 2027-01-02T13:00:00Z.
std::vector<Record> run_records(const std::string& database, int count) {
  std::vector<Record> records = {{{"type", "start"},
                                  {"program", "gmlog"},
                                  {"device", "sim"},
                                  {"unit", "G"},
                                  {"utc", "2027-01-02T13:00:00.000000Z"},
                                  {"host", "bench"},
                                  {"meter", database},
                                  {"run_id", kRun}}};
  for (int seq = 1; seq <= count; ++seq) {
    char utc[40];
    std::snprintf(utc, sizeof utc, "2027-01-02T13:%02d:%02d.%d00000Z", seq / 600, seq / 10 % 60,
                  seq % 10);
    records.push_back({{"type", "reading"},
                       {"seq", seq},
                       {"channel", 1},
                       {"channel_seq", seq},
                       {"utc", utc},
                       {"t", seq / 10.0},
                       {"round_trip", 0.026},
                       {"raw", "   +1.00"},
                       {"value", 1.0},
                       {"unit", "G"},
                       {"status", "ok"}});
  }
  return records;
}

std::unique_ptr<InfluxTarget> target_of(const std::string& url, InfluxAccess access = {}) {
  InfluxTargetOrError made = make_influx_target(url, std::move(access));
  EXPECT_EQ(made.error, "");
  return std::move(made.target);
}

InfluxServer& influx() {
  InfluxServer& server = InfluxServer::shared();
  if (!server.running() && !without_influx_allowed()) ADD_FAILURE() << server.error();
  return server;
}

#define NEED_INFLUX(server)                                  \
  if (!(server).running()) GTEST_SKIP() << (server).error(); \
  do {                                                       \
  } while (0)

// The count and the highest of the run's seq in `database`, from influxd.
std::string counted(const std::string& database) {
  HttpReply r = InfluxServer::shared().query(
      database, "SELECT count(seq), max(seq) FROM gmlog WHERE run = '" + kRun + "'");
  Record values = Record::parse(r.body)["results"][0]["series"][0]["values"][0];
  return values[1].dump() + " " + values[2].dump();
}

TEST(InfluxTargetUrl, RefusesWhatIsNotAWriteUrlNamingTheWord) {
  const struct {
    const char* url;
    const char* named;  // in the error
  } cases[] = {
      {"localhost:8086/write?db=x", "localhost"},
      {"ftp://host/write?db=x", "ftp:"},
      {"http://host:8086/query?db=x", "/query"},
      {"http://host:8086/write", "names no database"},
      {"http://host:8086/write?db=x&colour=red", "colour="},
      {"http://host:8086/write?db=x&p=secret", "p="},
      {"http://me:secret@host:8086/write?db=x", "INFLUX_PASSWORD"},
      {"http://host:8086/api/v2/write?org=o", "names no org and bucket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    InfluxTargetOrError made = make_influx_target(c.url, {});
    EXPECT_EQ(made.target, nullptr);
    EXPECT_NE(made.error.find(c.named), std::string::npos) << made.error;
    EXPECT_EQ(made.error.find("secret"), std::string::npos) << made.error;
  }
  // 2.x needs its token; a precision in the URL gives way to gmlog's own.
  EXPECT_NE(
      make_influx_target("http://h:1/api/v2/write?org=o&bucket=b", {}).error.find("INFLUX_TOKEN"),
      std::string::npos);
  EXPECT_EQ(target_of("http://h:8086/write?db=lab&precision=s")->display_name(), "h:8086/lab");
  InfluxAccess token;
  token.token = "t0k3n";
  EXPECT_EQ(target_of("https://h:8086/api/v2/write?org=o&bucket=b", token)->display_name(),
            "h:8086/o/b");
}

// Two batches land once each; the server then says how far the run is.
TEST(InfluxTarget, ABatchSentLandsOnceAndTheServerSaysWhatItHolds) {
  InfluxServer& server = influx();
  NEED_INFLUX(server);
  ASSERT_TRUE(server.create_database("once")) << server.error();
  auto target = target_of("http://127.0.0.1:" + std::to_string(server.port()) + "/write?db=once");
  EXPECT_FALSE(target->held_of_run(kRun).highest_seq);
  std::vector<Record> records = run_records("once", 40);
  std::span<const Record> all(records);
  EXPECT_EQ(target->send(all.subspan(0, 21), records[0]).reason, "");
  EXPECT_EQ(target->held_of_run(kRun).highest_seq, 20u);
  EXPECT_EQ(target->send(all.subspan(21), records[0]).outcome, DeliveryOutcome::kDone);
  EXPECT_EQ(counted("once"), "40 40");
  EXPECT_EQ(target->held_of_run(kRun).highest_seq, 40u);
  HttpReply start = server.query("once", "SELECT count(record) FROM gmlog_run");
  EXPECT_NE(start.body.find(",1]"), std::string::npos) << start.body;
}

// Between the target and influxd a proxy passes every request on and
// loses influxd's answer to the second batch of readings. Delivered as
// gmlog delivers (on a failure, ask the server what it holds, go on after
// it), every reading is there once, and at most that one batch went twice.
TEST(InfluxTarget, ALostAcknowledgementSendsAtMostThatBatchAgain) {
  InfluxServer& server = influx();
  NEED_INFLUX(server);
  ASSERT_TRUE(server.create_database("lost")) << server.error();
  int writes = 0;
  ScriptedHttpServer proxy([&](const HttpRequest& request) -> std::optional<std::string> {
    std::string response = forward_to(server.port(), request);
    if (request.target.starts_with("/write") && ++writes == 2) return std::nullopt;
    return response;
  });
  auto target = target_of("http://127.0.0.1:" + std::to_string(proxy.port()) + "/write?db=lost");
  std::vector<Record> records = run_records("lost", 100);
  std::span<const Record> all(records);
  std::size_t next = 0;  // records[next] is the first not known delivered
  std::vector<DeliveryResult> failures;
  for (int round = 0; next < records.size() && round < 20; ++round) {
    std::span<const Record> batch = all.subspan(next, std::min<std::size_t>(25, all.size() - next));
    DeliveryResult sent = target->send(batch, records[0]);
    if (sent.outcome == DeliveryOutcome::kDone) {
      next += batch.size();
      continue;
    }
    failures.push_back(sent);
    HeldOfRun held = target->held_of_run(kRun);
    ASSERT_EQ(held.result.outcome, DeliveryOutcome::kDone) << held.result.reason;
    next = held.highest_seq ? *held.highest_seq + 1 : 0;  // records[seq] is reading seq
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].outcome, DeliveryOutcome::kTransient) << failures[0].reason;
  EXPECT_NE(failures[0].reason, "");
  EXPECT_EQ(counted("lost"), "100 100");
  EXPECT_LE(writes, 5);  // four batches of 25 and a record, at most one again
}

// Failures the world makes, as the target judges them.
TEST(InfluxTarget, FailuresAreTransientOrForGoodWithTheServersReason) {
  InfluxServer& server = influx();
  NEED_INFLUX(server);
  ASSERT_TRUE(server.create_database("typed")) << server.error();
  // seq taken as a string first, in the shard of the run's time: the
  // run's integer seq is a field type conflict there.
  ASSERT_EQ(server.post("/write?db=typed", "gmlog,meter=m seq=\"one\" 1798894800000000000").status,
            204);
  ScriptedHttpServer busy([](const HttpRequest&) {
    return http_response(503, "Service Unavailable", R"({"error":"engine busy"})");
  });
  ScriptedHttpServer unauthorized([](const HttpRequest&) {
    return http_response(401, "Unauthorized", R"({"error":"authorization failed"})");
  });
  int closed_port;
  {
    ScriptedHttpServer gone([](const HttpRequest&) { return std::nullopt; });
    closed_port = gone.port();
  }
  std::string influxd = "http://127.0.0.1:" + std::to_string(server.port());
  const struct {
    std::string url;
    DeliveryOutcome outcome;
    const char* reason;  // a part of it
  } cases[] = {
      {influxd + "/write?db=nowhere", DeliveryOutcome::kForGood, "database not found"},
      {influxd + "/write?db=typed", DeliveryOutcome::kForGood, "field type conflict"},
      {"http://127.0.0.1:" + std::to_string(unauthorized.port()) + "/write?db=x",
       DeliveryOutcome::kForGood, "HTTP 401: authorization failed"},
      {"http://127.0.0.1:" + std::to_string(busy.port()) + "/write?db=x",
       DeliveryOutcome::kTransient, "HTTP 503: engine busy"},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/write?db=x",
       DeliveryOutcome::kTransient, "onnect"},
      {"http://no-such-host.invalid:8086/write?db=x", DeliveryOutcome::kTransient, "resolve"},
  };
  std::vector<Record> records = run_records("typed", 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    DeliveryResult sent = target_of(c.url)->send(records, records[0]);
    EXPECT_EQ(sent.outcome, c.outcome);
    EXPECT_NE(sent.reason.find(c.reason), std::string::npos) << sent.reason;
  }
  // Asked what it holds, a database that is not there is refused for good.
  HeldOfRun held = target_of(influxd + "/write?db=nowhere")->held_of_run(kRun);
  EXPECT_EQ(held.result.outcome, DeliveryOutcome::kForGood);
  EXPECT_NE(held.result.reason.find("database not found"), std::string::npos);
}

// A server that takes the batch and answers only after the target's time
// for a request: a time-out, transient (the batch may be there: the next
// try asks what the server holds).
TEST(InfluxTarget, AServerThatAnswersTooLateIsTransient) {
  ScriptedHttpServer slow([](const HttpRequest&) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return http_response(204, "No Content");
  });
  InfluxAccess access;
  access.timeout_seconds = 1;
  auto target =
      target_of("http://127.0.0.1:" + std::to_string(slow.port()) + "/write?db=lab", access);
  std::vector<Record> records = run_records("slow", 2);
  DeliveryResult sent = target->send(records, records[0]);
  EXPECT_EQ(sent.outcome, DeliveryOutcome::kTransient);
  EXPECT_NE(sent.reason.find("imed out"), std::string::npos) << sent.reason;
}

// A fake 2.x server: the token goes in its header and nowhere else, even
// where the server's answer repeats it; the run's highest seq from Flux.
TEST(InfluxTarget, TheV2PathSendsTheTokenInItsHeaderAndNeverShowsIt) {
  const std::string token = "s3cr3t-T0KEN==";
  ScriptedHttpServer fake([&](const HttpRequest& request) {
    if (request.target.starts_with("/api/v2/query"))
      return http_response(200, "OK",
                           "#datatype,string,long,long\r\n,result,table,_value\r\n,_result,0,"
                           "17\r\n\r\n");
    if (request.body.find("seq=4i") != std::string::npos)
      return http_response(
          401, "Unauthorized",
          R"({"code":"unauthorized","message":"token )" + token + R"( is not valid"})");
    return http_response(204, "No Content");
  });
  InfluxAccess access;
  access.token = token;
  auto target = target_of(
      "http://127.0.0.1:" + std::to_string(fake.port()) + "/api/v2/write?org=lab&bucket=field",
      access);
  std::vector<Record> records = run_records("v2", 4);
  std::span<const Record> all(records);
  EXPECT_EQ(target->send(all.subspan(0, 4), records[0]).outcome, DeliveryOutcome::kDone);
  DeliveryResult refused = target->send(all.subspan(4), records[0]);
  EXPECT_EQ(refused.outcome, DeliveryOutcome::kForGood);
  EXPECT_NE(refused.reason.find("HTTP 401"), std::string::npos) << refused.reason;
  EXPECT_EQ(refused.reason.find(token), std::string::npos) << refused.reason;
  EXPECT_EQ(target->display_name().find(token), std::string::npos);
  EXPECT_EQ(target->held_of_run(kRun).highest_seq, 17u);

  std::vector<HttpRequest> came = fake.requests();
  ASSERT_EQ(came.size(), 3u);
  EXPECT_EQ(came[0].method, "POST");
  EXPECT_EQ(came[0].target, "/api/v2/write?org=lab&bucket=field&precision=ns");
  EXPECT_EQ(came[0].header("Authorization"), "Token " + token);
  EXPECT_TRUE(came[0].body.starts_with("gmlog_run,meter=v2,run=" + kRun + ",kind=start "))
      << came[0].body;
  EXPECT_EQ(came[0].body.find("# DML"), std::string::npos);
  EXPECT_EQ(came[0].head.find(token), came[0].head.rfind(token));  // the header alone
  EXPECT_NE(came[2].body.find("r.run == \"" + kRun + "\""), std::string::npos) << came[2].body;
}

// 1.x credentials as HTTP basic authentication, never in the URL.
TEST(InfluxTarget, TheV1PathSendsItsCredentialsAsBasicAuthentication) {
  ScriptedHttpServer fake([](const HttpRequest&) { return http_response(204, "No Content"); });
  InfluxAccess access;
  access.username = "logger";
  access.password = "pa55";
  auto target =
      target_of("http://127.0.0.1:" + std::to_string(fake.port()) + "/write?db=lab", access);
  std::vector<Record> records = run_records("v1", 1);
  ASSERT_EQ(target->send(records, records[0]).outcome, DeliveryOutcome::kDone);
  ASSERT_EQ(fake.requests().size(), 1u);
  // By hand: base64 of "logger:pa55".
  EXPECT_EQ(fake.requests()[0].header("Authorization"), "Basic bG9nZ2VyOnBhNTU=");
  EXPECT_EQ(fake.requests()[0].target, "/write?db=lab&precision=ns");
}

// A certificate made here: for 127.0.0.1 (and one for another name),
// signed by itself.
struct Certificate {
  std::string certificate, key;
};

Certificate make_certificate(TempDir& dir, const std::string& name, const std::string& alt) {
  Certificate made{dir.path(name + ".pem"), dir.path(name + ".key")};
  ChildResult r = run_child({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                             "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + alt,
                             "-keyout", made.key, "-out", made.certificate});
  EXPECT_EQ(r.status, 0) << r.err;
  return made;
}

TEST(InfluxTarget, HttpsVerifiesTheCertificateAgainstTheStoreOrTheLabsAuthority) {
  TempDir dir("influx-tls");
  Certificate own = make_certificate(dir, "bench-db", "IP:127.0.0.1");
  Certificate other = make_certificate(dir, "other", "DNS:other.example");
  ScriptedHttpServer server([](const HttpRequest&) { return http_response(204, "No Content"); },
                            {own.certificate, own.key});
  ScriptedHttpServer misnamed([](const HttpRequest&) { return http_response(204, "No Content"); },
                              {other.certificate, other.key});
  std::vector<Record> records = run_records("tls", 1);
  auto url = [](const ScriptedHttpServer& s) {
    return "https://127.0.0.1:" + std::to_string(s.port()) + "/write?db=lab";
  };
  // Signed by no authority the system knows: refused, for good.
  DeliveryResult unknown = target_of(url(server))->send(records, records[0]);
  EXPECT_EQ(unknown.outcome, DeliveryOutcome::kForGood);
  EXPECT_NE(unknown.reason.find("certificate"), std::string::npos) << unknown.reason;
  // The lab's authority given: taken.
  InfluxAccess with_ca;
  with_ca.ca_file = own.certificate;
  EXPECT_EQ(target_of(url(server), with_ca)->send(records, records[0]).reason, "");
  // A certificate the authority signed, for another name: refused.
  InfluxAccess other_ca;
  other_ca.ca_file = other.certificate;
  DeliveryResult wrong_name = target_of(url(misnamed), other_ca)->send(records, records[0]);
  EXPECT_EQ(wrong_name.outcome, DeliveryOutcome::kForGood);
  EXPECT_NE(wrong_name.reason, "");
  // SSL_CERT_FILE stands for --ca when --ca is not given.
  std::map<std::string, std::string> environment = {{"SSL_CERT_FILE", own.certificate}};
  InfluxAccess from_environment = influx_access_from(
      [&](const char* name) {
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      "");
  EXPECT_EQ(from_environment.ca_file, own.certificate);
  EXPECT_EQ(influx_access_from([](const char*) { return nullptr; }, "mine.pem").ca_file,
            "mine.pem");
  // Only the accepted handshake brought a request.
  int requests = 0;
  for (const HttpRequest& r : server.requests()) requests += r.method == "POST";
  EXPECT_EQ(requests, 1);
}

}  // namespace
}  // namespace gm::gmlog
