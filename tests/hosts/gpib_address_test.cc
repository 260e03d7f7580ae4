/*
 * Checks parse_gpib_address against accepted addresses, compared field by field, and against
 * refused ones, which must yield no address and a non-empty error.
 */
#include "hosts/gpib_address.h"

#include <gtest/gtest.h>

namespace gm {
namespace {

TEST(GpibAddress, Forms) {
  // Fields a kind does not use stay empty, and a TCP address without a port gets "1234". Brackets
  // keep the colons of an IPv6 host apart from the port and are dropped: "[fe80::1]:99" gives
  // "fe80::1" and "99".
  const struct {
    const char* text;
    GpibAddress::Kind kind;
    const char* path;
    const char* host;
    const char* port;
  } cases[] = {
      {"sim", GpibAddress::Kind::kSimulatedBus, "", "", ""},
      {"sim:meter.toml", GpibAddress::Kind::kSimulatedBus, "meter.toml", "", ""},
      {"prologix:/dev/ttyUSB0", GpibAddress::Kind::kPrologixSerial, "/dev/ttyUSB0", "", ""},
      {"prologix:tcp:192.0.2.7", GpibAddress::Kind::kPrologixTcp, "", "192.0.2.7", "1234"},
      {"prologix:tcp:gpib.lab:4000", GpibAddress::Kind::kPrologixTcp, "", "gpib.lab", "4000"},
      {"prologix:tcp:[::1]", GpibAddress::Kind::kPrologixTcp, "", "::1", "1234"},
      {"prologix:tcp:[fe80::1]:99", GpibAddress::Kind::kPrologixTcp, "", "fe80::1", "99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    std::optional<GpibAddress> where = parse_gpib_address(c.text, &error);
    // Must stop the test on failure, since the next lines dereference the result.
    ASSERT_TRUE(where) << error;
    EXPECT_EQ(where->kind, c.kind);
    EXPECT_EQ(where->path, c.path);
    EXPECT_EQ(where->host, c.host);
    EXPECT_EQ(where->port, c.port);
  }
  // "sim" alone is accepted, but "sim:" with nothing after it is not. Ports 0 and 70000 fall
  // outside 1 to 65535.
  for (const char* bad :
       {"", "sim:", "prologix:", "prologix:tcp:", "prologix:tcp:::1", "prologix:tcp:[::1",
        "prologix:tcp:host:", "prologix:tcp:host:0", "prologix:tcp:host:70000", "gpib0"}) {
    std::string error;
    EXPECT_FALSE(parse_gpib_address(bad, &error)) << bad;
    EXPECT_NE(error, "") << bad;
  }
}

}  // namespace
}  // namespace gm
