#include "platform/ie488_command.h"

#include <gtest/gtest.h>

#include "platform/gpib_address.h"

namespace gm {
namespace {

TEST(Ie488Command, ParsesTheTextsTheProgramComposes) {
  const struct {
    const char* text;
    Ie488Op op;
    int device;
    int transfer;
  } cases[] = {
      {"SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300", Ie488Op::kSyscon, -1, 0},
      {"STATUS 15", Ie488Op::kStatus, 15, 0},
      {"REMOTE 15", Ie488Op::kRemote, 15, 0},
      {"LOCAL 05", Ie488Op::kLocal, 5, 0},
      {"TRIGGER 15", Ie488Op::kTrigger, 15, 0},
      {"OUTPUT 15[$%,0,005]", Ie488Op::kOutput, 15, 6},
      {"OUTPUT 15[$%,0,255]", Ie488Op::kOutput, 15, 256},
      {"ENTER 15[$%,0,049]", Ie488Op::kEnter, 15, 50},
      {"EOI 7[$%,0,000]", Ie488Op::kEoi, 7, 1},
      {"CONFIG TALK=15", Ie488Op::kConfig, 15, 0},
      {"ABORT", Ie488Op::kAbort, -1, 0},
      {"REQUEST ", Ie488Op::kRequest, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Ie488Command> command = parse_ie488_command(c.text);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->op, c.op);
    EXPECT_EQ(command->device, c.device);
    EXPECT_EQ(command->transfer, c.transfer);
  }
  std::optional<Ie488Command> syscon = parse_ie488_command("SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300");
  EXPECT_EQ(syscon->my_address, 3);
  EXPECT_EQ(syscon->io_base, 0x300);
  EXPECT_FALSE(parse_ie488_command("CONFIG LISTEN=15")->talk);
}

TEST(Ie488Command, RefusesWhatTheBoardWouldNot) {
  for (const char* text : {"",
                           "STATUS",
                           "STATUS ",
                           "STATUS 1X",
                           "STATUS 31",
                           "STATUS 150",
                           "STATUS 15 ",
                           "status 15",
                           "REQUEST",
                           "ABORT ",
                           "PARPOL 15",
                           "OUTPUT 15",
                           "OUTPUT 15[$%,0,05]",
                           "OUTPUT 15[$%,0,256]",
                           "OUTPUT 15[$%,0,005",
                           "ENTER 15[$%,1,049]",
                           "SYSCON MAD=03,CIC=2",
                           "SYSCON MAD=03,XYZ=1",
                           "SYSCON MAD=03,",
                           "CONFIG 15",
                           "HELLO 15"}) {
    EXPECT_FALSE(parse_ie488_command(text)) << '"' << text << '"';
  }
}

TEST(GpibAddress, Forms) {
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
    ASSERT_TRUE(where) << error;
    EXPECT_EQ(where->kind, c.kind);
    EXPECT_EQ(where->path, c.path);
    EXPECT_EQ(where->host, c.host);
    EXPECT_EQ(where->port, c.port);
  }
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
