#include "platform/pc_com_ports.h"

#include "platform/bios_parameter.h"
#include "platform/clock.h"
#include "platform/uart8250.h"

namespace gm {
namespace {

// How long BIOS services 1 and 2 wait for the transmitter or a character,
// in status polls: about one second at the default poll period, like the
// PC BIOS's default time-out.
constexpr long kBiosWaitPolls = 1'000'000;
constexpr std::uint16_t kBiosTimeout = 0x8000;

}  // namespace

struct PcComPorts::Impl {
  class Ports : public PortIo {
   public:
    explicit Ports(Impl& impl) : impl_(impl) {}
    std::uint8_t in(std::uint16_t port) override {
      // A program polls one port millions of times: find its UART once.
      if (static_cast<unsigned>(port - hot_base_) < kUartRegisters) {
        return hot_uart_->read(port - hot_base_);
      }
      return in_elsewhere(port);
    }
    void out(std::uint16_t port, std::uint8_t value) override {
      if (Uart8250* uart = find(port)) uart->write(port - hot_base_, value);
    }

   private:
    // Out of line, so that the poll above stays a few instructions with
    // nothing to save and restore.
    [[gnu::noinline]] std::uint8_t in_elsewhere(std::uint16_t port) {
      Uart8250* uart = find(port);
      return uart == nullptr ? 0xFF : uart->read(port - hot_base_);
    }
    Uart8250* find(std::uint16_t port) {
      const int index = impl_.index_at(port);
      if (index < 0) return nullptr;
      hot_base_ = kComBasePorts[index];
      hot_uart_ = &impl_.uart(index);
      return hot_uart_;
    }

    Impl& impl_;
    int hot_base_ = -100;  // no port is within reach until find() has run
    Uart8250* hot_uart_ = nullptr;
  };

  class Bios : public BiosSerial {
   public:
    explicit Bios(Impl& impl) : impl_(impl) {}
    std::uint16_t int14(std::uint8_t service, std::uint16_t port, std::uint8_t al) override {
      if (port >= kComBasePorts.size()) return kBiosTimeout;
      Uart8250& uart = impl_.uart(port);
      if (uart.line() == nullptr) return kBiosTimeout;
      // Status calls (3) come in polling loops and keep their pacing; the
      // others start a new wait.
      if (service != kBiosComStatus) uart.restart_pacing();
      switch (service) {
        case kBiosComInit: {
          uart.line()->set_format(bios_line_format(al));
          const std::uint16_t status = status_word(uart);
          // The BIOS has set the line control and divisor registers: the
          // program's first status read after it is no empty poll.
          uart.restart_pacing();
          return status;
        }
        case kBiosComSend:
          return send(uart, al);
        case kBiosComReceive:
          return receive(uart);
        case kBiosComStatus:
          return status_word(uart);
        default:
          return 0;
      }
    }

   private:
    static std::uint16_t word(std::uint8_t ah, std::uint8_t al) {
      return static_cast<std::uint16_t>(ah << 8 | al);
    }
    static std::uint16_t status_word(Uart8250& uart) {
      const std::uint8_t lsr = uart.read(kUartLsr);
      return word(lsr, uart.modem_status());
    }
    // AH is the status that let the byte go (or bit 7 on time-out); AL keeps the byte.
    static std::uint16_t send(Uart8250& uart, std::uint8_t value) {
      std::uint8_t lsr = 0;
      for (long polls = 0; polls < kBiosWaitPolls; ++polls) {
        lsr = uart.read(kUartLsr);
        if (lsr & kLsrThrEmpty) {
          uart.write(kUartThr, value);
          return word(lsr, value);
        }
      }
      return word(lsr | 0x80, value);
    }
    // AH keeps the error bits of the character (as the BIOS masks them), or bit 7 on time-out.
    static std::uint16_t receive(Uart8250& uart) {
      std::uint8_t lsr = 0;
      for (long polls = 0; polls < kBiosWaitPolls; ++polls) {
        lsr = uart.read(kUartLsr);
        if (lsr & kLsrDataReady) {
          const std::uint8_t value = uart.read(kUartRbr);
          return word(lsr & 0x1E, value);
        }
      }
      return word(lsr | 0x80, 0);
    }

    Impl& impl_;
  };

  Impl(Opener o, std::chrono::nanoseconds period) : opener(std::move(o)), poll_period(period) {}

  int index_at(std::uint16_t port) const {
    for (std::size_t i = 0; i < kComBasePorts.size(); ++i) {
      if (port >= kComBasePorts[i] && port < kComBasePorts[i] + kUartRegisters) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  Uart8250& uart(int index) {
    open(index);
    return *uarts[index];
  }
  const LineOpenResult& open(int index) {
    if (!uarts[index]) {
      results[index] = opener ? opener(index) : LineOpenResult{};
      uarts[index] = std::make_unique<Uart8250>(results[index].line.get(), poll_period);
    }
    return results[index];
  }

  Opener opener;
  std::chrono::nanoseconds poll_period;
  std::array<LineOpenResult, 4> results;
  std::array<std::unique_ptr<Uart8250>, 4> uarts;
  Ports ports{*this};
  Bios bios_services{*this};
};

PcComPorts::PcComPorts(Opener opener, std::chrono::nanoseconds poll_period)
    : impl_(std::make_unique<Impl>(std::move(opener),
                                   poll_period.count() > 0 ? poll_period : kDefaultPollPeriod)) {}

PcComPorts::~PcComPorts() = default;

PortIo& PcComPorts::port_io() { return impl_->ports; }
BiosSerial& PcComPorts::bios() { return impl_->bios_services; }

const LineOpenResult& PcComPorts::open(int com_index) {
  static const LineOpenResult kNoPort;
  if (com_index < 0 || com_index >= static_cast<int>(kComBasePorts.size())) return kNoPort;
  return impl_->open(com_index);
}

const LineOpenResult* PcComPorts::tried(int com_index) const {
  if (com_index < 0 || com_index >= static_cast<int>(kComBasePorts.size())) return nullptr;
  if (!impl_->uarts[com_index]) return nullptr;
  return &impl_->results[com_index];
}

}  // namespace gm
