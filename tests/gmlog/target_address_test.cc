// --to's grammar: which strings are which kind of target, and that a
// string that does not read is refused naming the word, never showing a
// password.
#include "gmlog/target_address.h"

#include <gtest/gtest.h>

namespace gm::gmlog {
namespace {

TEST(TargetAddress, KnowsEachKindOfTarget) {
  struct Case {
    const char* text;
    TargetKind kind;
  };
  const Case cases[] = {
      {"postgresql://db.lab/field", TargetKind::kPostgres},
      {"postgres://logger@db.lab:5433/field?sslmode=verify-full", TargetKind::kPostgres},
      {"host=db.lab dbname=field", TargetKind::kPostgres},
      {"service=lab", TargetKind::kPostgres},
      {"host = db.lab dbname = 'field logs'", TargetKind::kPostgres},
      // As curl is given them (the InfluxDB 1.x and 2.x write APIs).
      {"http://localhost:8086/write?db=field", TargetKind::kInfluxV1},
      {"https://influx.lab/write?db=field&rp=month", TargetKind::kInfluxV1},
      {"http://influx.lab:8086/api/v2/write?org=lab&bucket=field", TargetKind::kInfluxV2},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<TargetAddress> target = parse_target("--to", c.text, &error);
    ASSERT_TRUE(target) << c.text << ": " << error;
    EXPECT_EQ(target->kind, c.kind) << c.text;
    EXPECT_EQ(target->text, c.text);
  }
}

TEST(TargetAddress, RefusesWhatDoesNotReadNamingTheWord) {
  struct Case {
    const char* text;
    const char* named;  // in the message
  };
  const Case cases[] = {
      {"", "needs a target"},
      {"field.db", "\"field.db\" is not a PostgreSQL connection string"},
      {"host=db.lab field", "\"field\" is not a keyword=value word"},
      {"ftp://influx.lab/write?db=x", "\"ftp://\" is not"},
      {"host=db.lab dbname='field", "\"'\" is not a keyword=value word"},
      {"http://influx.lab:80x/write?db=f", "port \"80x\""},
      {"http://influx.lab:70000/write?db=f", "port \"70000\""},
      {"http://:8086/write?db=f", "names no host"},
      {"http://influx.lab:8086/query?db=f", "path \"/query\""},
      {"http://influx.lab:8086/write", "\"/write\" needs db=NAME"},
      {"http://influx.lab:8086/write?db=", "\"/write\" needs db=NAME"},
      {"http://influx.lab/api/v2/write?org=lab", "needs bucket=NAME"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_target("--to", c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.text << ": " << error;
    EXPECT_EQ(error.rfind("--to", 0), 0u) << error;
  }
}

TEST(TargetAddress, RefusesInfluxCredentialsWithoutShowingThem) {
  for (const char* text : {"http://admin:s3cret@influx.lab:8086/write?db=f",
                           "http://influx.lab:8086/write?db=f&u=admin&p=s3cret"}) {
    std::string error;
    EXPECT_FALSE(parse_target("--to", text, &error)) << text;
    EXPECT_NE(error.find("INFLUX_PASSWORD"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }
  // A word that does not read, and may be a password, is not shown either.
  std::string error;
  EXPECT_FALSE(parse_target("--to", "logger:s3cret@db.lab", &error));
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

}  // namespace
}  // namespace gm::gmlog
