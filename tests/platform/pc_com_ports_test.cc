#include "platform/pc_com_ports.h"

#include <termios.h>

#include "gtest/gtest.h"
#include "platform/backends/host_serial_posix.h"
#include "tests/platform/pty_pair.h"
#include "tests/platform/scripted_line.h"

namespace gm {
namespace {

using std::chrono::nanoseconds;
using testing::PtyPair;
using testing::ScriptedLine;

// Hands out scripted lines for the ports it is given and records every
// opening; other ports have no line.
struct ScriptedPorts {
  std::array<ScriptedLine*, 4> lines{};
  std::vector<int> opened;
  PcComPorts::Opener opener() {
    return [this](int com_index) {
      opened.push_back(com_index);
      LineOpenResult result;
      if (ScriptedLine* line = lines[com_index]) {
        // The ports own their lines; the test keeps a pointer to look inside.
        result.line = std::make_unique<Forward>(*line);
      }
      return result;
    };
  }
  struct Forward : ScriptedLine {
    explicit Forward(ScriptedLine& to) : to_(to) {}
    void set_format(const LineFormat& f) override { to_.set_format(f); }
    std::optional<ReceivedChar> receive() override { return to_.receive(); }
    std::optional<ReceivedChar> receive_buffered() override { return to_.receive_buffered(); }
    void wait_for_input(nanoseconds t) override { to_.wait_for_input(t); }
    bool transmitter_empty() override { return to_.transmitter_empty(); }
    void send(std::uint8_t v) override { to_.send(v); }
    void send_later(std::uint8_t v) override { to_.send_later(v); }
    void flush() override { to_.flush(); }
    std::optional<OsError> lost() const override { return to_.lost(); }
    std::string name() const override { return "/dev/ttyUSB0"; }
    std::uint8_t modem_status() override { return to_.modem_status(); }
    ScriptedLine& to_;
  };
};

// Whether a port that was used failed to open or lost its line.
bool any_port_failed(const PcComPorts& pc) {
  for (int com = 0; com < 4; ++com) {
    const LineOpenResult* result = pc.tried(com);
    if (result != nullptr && (result->error || (result->line && result->line->lost()))) return true;
  }
  return false;
}

TEST(PcComPorts, PortSpaceReachesTheUartAtEachBase) {
  ScriptedLine com1, com3;
  ScriptedPorts ports;
  ports.lines[0] = &com1;
  ports.lines[2] = &com3;
  PcComPorts pc(ports.opener(), nanoseconds(1000));
  PortIo& io = pc.port_io();
  EXPECT_EQ(io.in(0x378), 0xFF) << "no UART there";
  EXPECT_TRUE(ports.opened.empty()) << "nothing opened before it is used";
  com3.arrive('3');
  EXPECT_EQ(io.in(0x3ED), 0x61);
  EXPECT_EQ(io.in(0x3E8), '3');
  io.out(0x3F8, 'A');
  EXPECT_EQ(com1.sent_, "A");
  EXPECT_EQ(io.in(0x3ED), 0x60) << "back to COM3, below COM1's base";
  EXPECT_EQ(io.in(0x2FD), 0xFF) << "COM2 has no line";
  io.out(0x2F8, 'B');
  EXPECT_EQ(io.in(0x3F8 + 8), 0xFF);
  EXPECT_EQ(io.in(0x3FD), 0x60);
  EXPECT_EQ(ports.opened, (std::vector<int>{2, 0, 1})) << "each port opened once";
  EXPECT_FALSE(any_port_failed(pc));
  EXPECT_EQ(pc.tried(3), nullptr) << "COM4 was never used";
}

TEST(PcComPorts, BiosServices) {
  ScriptedLine com1;
  ScriptedPorts ports;
  ports.lines[0] = &com1;
  // 1 ns a poll: a BIOS time-out of a million polls takes a millisecond.
  PcComPorts pc(ports.opener(), nanoseconds(1));
  BiosSerial& bios = pc.bios();

  EXPECT_EQ(bios.int14(kBiosComInit, 0, 0xEA), 0x6000);
  EXPECT_EQ(bios.int14(kBiosComInit, 0, 0xDB), 0x6000);
  EXPECT_EQ(com1.formats_,
            (std::vector<LineFormat>{{9600, 7, Parity::kOdd, 1}, {4800, 8, Parity::kEven, 1}}));

  EXPECT_EQ(bios.int14(kBiosComSend, 0, 'M'), 0x604D);
  EXPECT_EQ(com1.sent_, "M");

  com1.arrive('E', kLsrParity);
  EXPECT_EQ(bios.int14(kBiosComStatus, 0, 0), 0x6500);
  EXPECT_EQ(bios.int14(kBiosComReceive, 0, 0), 0x0445) << "AH keeps the error bits only";
  EXPECT_EQ(bios.int14(kBiosComReceive, 0, 0) & 0x8000, 0x8000) << "time-out";

  com1.tx_empty_ = false;
  EXPECT_EQ(bios.int14(kBiosComSend, 0, 'X'), 0x8058) << "transmitter never empties";
  EXPECT_EQ(com1.sent_, "M");

  EXPECT_EQ(bios.int14(7, 0, 0), 0) << "unknown service";
  EXPECT_EQ(bios.int14(kBiosComStatus, 4, 0), 0x8000) << "no such port";
  EXPECT_EQ(bios.int14(kBiosComStatus, 1, 0), 0x8000) << "port without a line";
}

// A pseudo-terminal keeps the speed, PARODD and CSTOPB it is given but
// forces CS8 and clears PARENB, so data bits and parity enable are checked
// through a scripted line (BiosServices) and here only what the pty keeps.
TEST(PcComPorts, BiosInitialisationSetsTheHostDevice) {
  const struct {
    std::uint8_t byte;
    int port;
    speed_t speed;
    tcflag_t odd_and_stop;
  } cases[] = {
      {0xE3, 0, B9600, 0},
      {0xDB, 1, B4800, 0},
      {0xEA, 0, B9600, PARODD},
      {0x47, 2, B300, CSTOPB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.byte});
    PtyPair pty;
    PcComPorts pc([&](int com) { return open_host_serial(pty.slave_path(), com); },
                  nanoseconds(1000));
    EXPECT_EQ(pc.bios().int14(kBiosComInit, static_cast<std::uint16_t>(c.port), c.byte), 0x6000);
    const termios t = pty.slave_termios();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), c.odd_and_stop);
  }
}

TEST(PcComPorts, UartOverAPseudoTerminal) {
  PtyPair pty;
  PcComPorts pc([&](int com) { return open_host_serial(pty.slave_path(), com); },
                nanoseconds(1000));
  PortIo& io = pc.port_io();
  EXPECT_EQ(io.in(0x3FD), 0x60);
  for (char c : std::string("\x1B"
                            "ST1\r")) {
    ASSERT_GE(io.in(0x3FD), 0x40);
    io.out(0x3F8, static_cast<std::uint8_t>(c));
  }
  // The command waits in the process until the program polls for the
  // reply (a status read after a status read), then goes out whole.
  EXPECT_EQ(io.in(0x3FD), 0x60);
  EXPECT_EQ(io.in(0x3FD), 0x60);
  EXPECT_EQ(pty.read_master(5),
            "\x1B"
            "ST1\r");
  pty.write_master("ST1\r");
  std::string reply;
  for (long polls = 0; reply.size() < 4 && polls < 5'000'000; ++polls) {
    const std::uint8_t status = io.in(0x3FD);
    if (status & 0x0F) {
      EXPECT_EQ(status, 0x61);
      reply += static_cast<char>(io.in(0x3F8));
    }
  }
  EXPECT_EQ(reply, "ST1\r");
  EXPECT_EQ(pc.bios().int14(kBiosComStatus, 0, 0), 0x6000) << "a pty has no modem lines";
  EXPECT_FALSE(any_port_failed(pc));
}

TEST(PcComPorts, BiosStatusCarriesTheModemLines) {
  // INT 14h services 0 and 3 return the line status in AH and the modem
  // status in AL: with carrier, DSR and CTS up (0x80 | 0x20 | 0x10) and an
  // idle line (transmitter empty, 0x60), the word is 0x60B0.
  ScriptedLine com2;
  com2.modem_status_ = 0xB0;
  ScriptedPorts ports;
  ports.lines[1] = &com2;
  PcComPorts pc(ports.opener(), nanoseconds(1000));
  EXPECT_EQ(pc.bios().int14(kBiosComInit, 1, 0xE3), 0x60B0);
  EXPECT_EQ(pc.bios().int14(kBiosComStatus, 1, 0), 0x60B0);
  com2.modem_status_ = 0x10;  // only CTS
  com2.arrive('A');           // and a character waiting: data ready
  EXPECT_EQ(pc.bios().int14(kBiosComStatus, 1, 0), 0x6110);
}

}  // namespace
}  // namespace gm
